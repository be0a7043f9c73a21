#pragma once
// One row per program file for `tarn batch` and `tarn watch`: the row and
// how one file is analysed into it (with its HTML report), and the console's
// table of the rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarn/cli/atomic_write.hpp"
#include "tarn/cli/session_args.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/session.hpp"

namespace tarn::cli {

// The bytes a program file held when it was read: their number and their
// 64-bit FNV-1a. A watch compares them on its next start to learn whether
// the file it finds is the version it already has a row for.
struct ContentStamp {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;

    friend bool operator==(const ContentStamp&, const ContentStamp&) = default;
};

// 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
std::uint64_t content_hash(std::string_view bytes);

struct BatchRow {
    std::string program;             // the path as collected
    std::vector<std::string> notes;  // in the order they were found
    std::optional<std::string> error;  // the file could not be analysed: no numbers, no notes
    double total_seconds = 0.0;
    double cut_seconds = 0.0;
    double rapid_seconds = 0.0;
    double idle_seconds = 0.0;
    std::uint32_t tool_changes = 0;
    std::uint64_t blocks_executed = 0;
    std::uint64_t rapid_segments = 0;
    std::uint64_t error_count = 0;
    std::uint64_t warning_count = 0;
    bool cut_short = false;  // a bound ended the run early: the time covers only a part
    bool left_out = false;   // the run left machining out of its time (the notes say what)
    bool left_out_longer = false;  // and the real time is surely longer (else it may differ)
    bool endless_loop = false;     // a loop did not end: the time holds its passes up to the limit
    bool html_unwritten = false;  // an HTML report was asked for and not written (see the notes)
    // The report's write failed with this system error (a full disk, a folder
    // that may not be written): unlike a refused report, a later try may
    // write it.
    std::optional<std::string> html_failure;
    std::optional<ContentStamp> content;  // the bytes read, when the file could be read
    bool out_of_range = false;  // a time beyond what can be computed: `error` says where
};

// Runs `analyse` for the row of `program`. Anything thrown on the way (out of
// memory, for one) becomes the row's error "分析失敗：{}", so one program never
// ends the run.
BatchRow guarded_row(const std::string& program, const std::function<BatchRow()>& analyse);

// "<stem>.html", or "report.html" when the file name has no stem or the stem
// is not UTF-8.
std::string html_file_name(std::string_view path);

// The name of a program's report below the HTML folder: "<stem>.html" for a
// file named on the command line or lying directly in a root folder; for one
// found deeper, the folders between the root and the file, then
// "<stem>.html" ("OP10/O1000.html"). The folders come only from the folder
// listing, so the name never leads out of the HTML folder.
std::string mirrored_html_name(std::string_view path, std::span<const std::string> roots);

struct HtmlReportName {
    std::string name;      // below the HTML folder, "/" between folders
    bool renamed = false;  // an earlier program of the command took the plain name
};

// The report names of one command, unique among themselves: a name already
// taken (ASCII letters compared without regard to case) becomes
// "<stem>~2.html", "~3", ... in the order programs are named. A program
// keeps its name for as long as the object lives.
class HtmlReportNames {
public:
    explicit HtmlReportNames(std::vector<std::string> roots) : roots_(std::move(roots)) {}
    const HtmlReportName& name_for(const std::string& path);

private:
    std::vector<std::string> roots_;
    std::unordered_map<std::string, HtmlReportName> by_path_;
    std::unordered_set<std::string> taken_;  // folded names
};

// Where one program's HTML report goes.
struct HtmlTarget {
    std::string folder;  // "--html-dir" as typed
    HtmlReportName name;
    // Files the report must never replace: the command's program files and
    // machine file. A report that would land on one of them is not written.
    std::span<const host::FileIdentity> inputs;
    host::BeforeRenameHook before_rename = host::BeforeRenameHook{};  // test hook of the atomic write
};

// What writing one HTML report came to: the note for the row, if any,
// whether the report is written, and the system error of a write that
// failed (absent when it was written or refused).
struct HtmlOutcome {
    std::optional<std::string> note;
    bool written = false;
    std::optional<std::string> failure;
};

// The row's note of a report whose write failed: "HTML 寫入失敗：{error}".
std::string html_failed_note(std::string_view error);

// Writes `html` as the report of `target`, replacing the whole file at once;
// a report that would replace an input is refused.
HtmlOutcome write_html_report(const HtmlTarget& target, std::string_view html);

// How batch and watch read each file's controller (file_controller): the
// one "--controller" names for every file, else the one the file tells by
// its text or extension, else the machine's.
class RunProcs;
struct ControllerChoice {
    ControllerFamily named = ControllerFamily::None;
    ControllerFamily machine = ControllerFamily::None;
    // The other files of the run, whose PROC programs may make a file read
    // for want of a sign Siemens's (none: each file is decided alone).
    RunProcs* procs = nullptr;
};

// The PROC programs of the files of a run that reads each file alone (a
// batch's files, the files of a watched folder's scan): a file whose
// controller waits on them (waits_on_proc_calls), calling PROC programs of
// the other files by name, is read as Siemens, as a set of the same files
// reads it. Only such a file costs a reading of its calls, and a file is read
// for its PROC programs once, only when it may hold one (may_hold_procs).
class RunProcs {
public:
    // A run that reads the files it is given, when a file first needs their
    // PROC programs (a watched folder's scan).
    RunProcs(std::vector<std::string> others, ControllerChoice choice)
        : others_(std::move(others)), choice_(choice), in_turn_(false) {}
    // A run that reads every file in turn (a batch): a file that waits is
    // read as it decides alone and listed (waiting); the PROC programs of all
    // files are noted as they are read.
    RunProcs() = default;
    // The family the file at `path` with `text` is read in, its own
    // decision being `controller`.
    ControllerFamily family_of(std::string_view path, std::string_view text, const FileController& controller);
    // The files that waited, in a run that reads every file in turn.
    std::span<const std::string> waiting() const { return waiting_; }
    // Some file noted or read holds a PROC program.
    bool holds_procs() const { return !procs_.empty(); }
    // Once every file is read: whether the file at `path` with `text` (one
    // that waited) calls a PROC program of another file.
    bool calls_procs(std::string_view path, std::string_view text);

private:
    void add_procs(std::string_view text, const FileController& controller);
    void gather(std::string_view path);

    std::vector<std::string> others_;
    ControllerChoice choice_;
    bool in_turn_ = true;
    std::vector<std::string> waiting_;
    bool gathered_ = false;           // the other files were read for their PROC programs
    std::vector<std::string> procs_;  // sorted
};

// Sets the Session's controller to the one the file at `path` with `text`
// is read in; answers what its text signs (signature_family), read once.
ControllerFamily choose_controller(Session& session, const ControllerChoice& choice, std::string_view path,
                                   std::string_view text);

// Reads the file and estimates it with the Session's machine and the
// controller `choice` gives it (the Session's own without one).
// With an HTML target the HTML report is written below its folder, replacing
// the whole file at once; a failed write, a report that would replace an
// input and a report that had to be renamed each leave a note on the row.
BatchRow analyse_program_file(const std::string& path, Session& session, const std::optional<HtmlTarget>& html,
                              const std::optional<ControllerChoice>& choice = std::nullopt);

// The row of a program text that was read: program-end note, the numbers of
// the Session's last analysis, the error-count and travel notes. Line ends
// of carriage returns alone are rewritten in the text first. A text without
// program words is no program: a row with that reason and no time. `signs`,
// when given, is what the text signs, read already.
BatchRow analyse_program_text(const std::string& program, std::string& text, Session& session, bool html,
                              std::optional<ControllerFamily> signs = std::nullopt);
// ---- Console ---------------------------------------------------------------

// "  {i}/{n}…" and a line feed before file i of n when n > 20 and i is a
// multiple of 20; empty otherwise.
std::string progress_line(std::size_t index, std::size_t count);

// The sum of the times of the rows without an error.
double batch_total(std::span<const BatchRow> rows);

// Said under the total line when the rows add up to 2^53 s or more: the
// sum is no time, and the batch fails.
inline constexpr std::string_view kBatchSumOutOfRange =
    "⚠ 這些程式的工時加起來超出算得出來的範圍（2^53 秒以上）—— 合計不是工時，請檢查各檔的暫停時間等數值。";

// The table of the batch: blank line, header, one row per file, blank line
// and the total line (and the line above when the total is no time).
std::string batch_table(std::span<const BatchRow> rows, std::span<const std::string> roots);

// "⚠ " and what the machine will not do (its controller word names no
// controller; each file is then read as if it named none) with a line feed;
// empty for a machine that says nothing.
std::string machine_start_note(const Machine& machine);

// The start line "機台 {}（{}）· {} 支程式".
std::string batch_start_line(const Machine& machine, std::size_t files);
}  // namespace tarn::cli

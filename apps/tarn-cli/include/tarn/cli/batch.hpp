#pragma once
// `tarn batch`: many program files, one machine, one row per file. The pieces
// `tarn watch` shares live here too: finding program files, the short names of
// the console, the row of one file and the CSV table.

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
#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"
#include "tarn/cli/session_args.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn::cli {

// ---- Finding program files -------------------------------------------------

// nc, cnc, tap, eia, min, mpf, ptp, txt.
std::vector<std::string> default_extensions();

// The extensions of the first "--ext" value: split at every comma (empty
// pieces kept), each piece trimmed, stripped of its leading dots and
// lower-cased. Without a value: the default list.
std::vector<std::string> extensions_from_args(Args args);
std::vector<std::string> parse_extensions(std::string_view value);

// The extension of a file name: the text after its last dot; none when the
// name has no dot or its only dot is the first character.
std::optional<std::string_view> file_extension(std::string_view name);

// Folders below a path named on the command line are searched this deep.
inline constexpr unsigned kMaxSearchDepth = 16;

// What a search passed over without looking inside: entries whose name is
// not UTF-8, folders that could not be listed, folders deeper than the
// search goes and paths too long to open.
struct SkippedPaths {
    static constexpr std::size_t kShown = 3;
    std::uint64_t count = 0;
    std::vector<std::string> first;  // the first kShown paths

    void add(std::string path);
    friend bool operator==(const SkippedPaths&, const SkippedPaths&) = default;
};

// "另有 {n} 個檔案略過：{paths}" and a line feed (the first paths, joined with
// "、", then "…" when there are more); empty when nothing was skipped.
std::string skipped_line(const SkippedPaths& skipped);

// Appends the program files found at `path`. Depth 0 is a path named on the
// command line: it is followed when it is a symbolic link, and taken whatever
// its extension when it is not a folder. Deeper down, symbolic links are
// skipped and only regular files whose extension is one of `extensions`
// (ASCII letters without regard to case) and whose name is UTF-8 are taken.
// Paths that cannot be read or listed are left out and counted in `skipped`
// when one is given.
void collect_program_files(const std::string& path, std::span<const std::string> extensions,
                           std::vector<std::string>& out, unsigned depth, SkippedPaths* skipped = nullptr);

// Orders paths component by component (repeated separators count as one) and
// drops the second of two paths that name the same components.
int compare_paths(std::string_view a, std::string_view b);
void sort_program_files(std::vector<std::string>& files);

// ---- Console names ---------------------------------------------------------

// The shortest remainder of `path` below one of the roots, or the whole path
// when it lies below none of them. A root only matches at a component
// boundary: "dir" is not a prefix of "dir2/x.nc".
std::string relative_display_name(std::string_view path, std::span<const std::string> roots);

// The text itself when it is at most `width` columns wide; otherwise "…" and
// the longest tail that fits in the remaining columns.
std::string truncate_display(std::string_view text, std::size_t width);

// Spaces in front up to `width` columns; a wider text is left as it is.
std::string align_right(std::string_view text, std::size_t width);

// ---- One row per program file ----------------------------------------------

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
};

// The error text of a file that is not UTF-8.
inline constexpr std::string_view kNotUtf8Reason = "檔案不是 UTF-8 編碼";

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

// Reads the file and estimates it with the Session's machine and controller.
// With an HTML target the HTML report is written below its folder, replacing
// the whole file at once; a failed write, a report that would replace an
// input and a report that had to be renamed each leave a note on the row.
BatchRow analyse_program_file(const std::string& path, Session& session, const std::optional<HtmlTarget>& html);

// The row of a program text that was read: program-end note, the numbers of
// the Session's last analysis, the error-count and travel notes.
BatchRow analyse_program_text(const std::string& program, std::string_view text, Session& session,
                              bool html);

// ---- CSV table -------------------------------------------------------------

inline constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kCsvHeader =
    "程式,總秒數,切削秒數,快速移動秒數,停等秒數,換刀次數,程式段數,快速移動段數,錯誤,警告,備註,機台,校正等級,軟體版本\n";

// The field in double quotes (inner quotes doubled) when it holds a comma, a
// double quote or a control character (carriage return and line feed among
// them); otherwise unchanged. A field that a spreadsheet would take for a
// formula (starting with "=", "+", "-", "@", TAB or CR) is quoted with a "'"
// in front.
std::string csv_field(std::string_view field);

// One CSV line with its line feed.
std::string write_csv_row(const BatchRow& row, const Machine& machine);

// Byte-order mark, header and one line per row, replacing the whole file at
// `path` at once. Returns the system's error text on failure; the file is
// then left as it was.
std::optional<std::string> write_batch_csv(const std::string& path, std::span<const BatchRow> rows,
                                           const Machine& machine,
                                           const host::BeforeRenameHook& hook = host::BeforeRenameHook{});

// ---- Console ---------------------------------------------------------------

// "  {i}/{n}…" and a line feed before file i of n when n > 20 and i is a
// multiple of 20; empty otherwise.
std::string progress_line(std::size_t index, std::size_t count);

// The table of the batch: blank line, header, one row per file, blank line
// and the total line.
std::string batch_table(std::span<const BatchRow> rows, std::span<const std::string> roots);

// The start line "機台 {}（{}）· {} 支程式".
std::string batch_start_line(const Machine& machine, std::size_t files);

// What `tarn batch` works on once its arguments are read.
struct BatchPlan {
    std::vector<std::string> roots;  // the path arguments as typed
    std::vector<std::string> files;  // sorted, no duplicates, at least one
    SkippedPaths skipped;            // passed over by the search
    std::optional<std::string> html_dir;
    std::optional<std::string> csv_path;
    std::optional<std::string> machine_file;  // "--machine" when it names a file
};

// The path arguments: every word after the command word that does not begin
// with "--", skipping the word after each option that takes a value.
std::vector<std::string> path_arguments(Args args);

// The folder of "--html-dir" that the HTML reports go to.
std::optional<std::string> html_dir_option(Args args);

// Creates the "--html-dir" folder and its parents. On failure writes
// "無法建立 {}：{}" and gives status 1.
std::optional<ExitStatus> create_html_dir(const std::optional<std::string>& html_dir, Streams io);

// The identities of the files that exist among the program files and the
// machine file: what no report of the command may replace.
std::vector<host::FileIdentity> input_identities(std::span<const std::string> programs,
                                                 const std::optional<std::string>& machine_file);

// Everything after the machine, the HTML folder and the Session are set up:
// one row per file with progress, the table and the CSV file.
ExitStatus batch_files(const BatchPlan& plan, Session& session, const Machine& machine, Streams io);

// The Session of a batch or a watch: default settings, the machine, the
// family of its controller word when it names one, then "--controller"
// (status 2 for a word it does not know).
OrStatus<Session> batch_session(const Machine& machine, Args args, Streams io);

// `tarn batch <folders|files...>`: status 0 also when some files fail; 1 when
// no file is found, the HTML folder cannot be made, the CSV not written or a
// bound cut the run of some file short;
// 2 for usage errors and an unknown controller.
ExitStatus run_batch(Args args, Streams io);

}  // namespace tarn::cli

#pragma once
// A set of program files as every front end hands it to the engine: the
// files in order, where each lies in the joined line space, which of them end
// the program, whether they make one program (a main program with its
// subprogram files) or several operations, and the run of the set on a
// Session in either mode.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/left_out.hpp"
#include "tarn/core/result.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/report/file_map_entry.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/requirements.hpp"
#include "tarn/session/session.hpp"
#include "tarn/session/set_file.hpp"

namespace tarn {

struct SetGraph;
// Per file, by its place as added: the programs it holds, read when needed.
using HeldPrograms = std::map<std::size_t, std::vector<std::string>>;

// What a run on no file at all answers.
inline constexpr std::string_view kNoProgramFile = "沒有可分析的檔案";
// The engine addresses a program with 32-bit byte offsets.
inline constexpr std::size_t kMaxProgramBytes = 0xFFFFFFFFu;
inline constexpr std::string_view kProgramTooLarge = "這些檔案合起來超過 4 GiB，無法分析";

// How a set runs: one program (the files joined, the main program first) or
// each file as an operation of its own, summed.
enum class ProgramSetMode : std::uint8_t { Program = 0, Operations = 1 };

struct ProgramSetRow {
    std::string name;
    std::size_t given = 0;  // the file's place in the order the files were added
    double seconds = 0.0;
    bool errors = false;  // the operation's run found an error-level diagnostic
    LeftOutMachining left_out;  // what the operation's run left out of its time
    // The files its run reads, as places in the set's order: its own file,
    // then the subprogram files it calls (directly or through another) in
    // the set's order. The same files as one program give the same time.
    std::vector<std::size_t> files;
};

// What a run of a set leaves besides the Session's last Analysis, whose
// trajectory is the toolpath of the whole set in the joined line space.
struct ProgramSetRun {
    ProgramSetMode mode = ProgramSetMode::Program;
    std::vector<ProgramSetRow> rows;  // one per operation; empty for one program
    double total = 0.0;               // s, the rows added up
};

class ProgramSet {
public:
    explicit ProgramSet(ControllerFamily family) : family_(family), syntax_(dialect_options(family).syntax) {}

    // A file with its bytes; its lines, program end, calls and the programs
    // it holds are read from them, in the syntax of `family` (the set's own
    // when None: the front end's controller, as one named on the console).
    void add(std::string name, std::string text, ControllerFamily family = ControllerFamily::None);
    // The same with the controller file_controller decided for it: read in
    // its family, and called as a file written for what it tells.
    void add(std::string name, std::string text, FileController controller);
    // The same, unless the set already holds a file of the same name and the
    // same text (a byte-order mark aside): a front end that knows
    // files only by name and text was given that file again, and it is read
    // once; repeated_texts counts it, and the files added after it keep their
    // places as given. Answers whether the file was added.
    bool add_once(std::string name, std::string text, ControllerFamily family = ControllerFamily::None);
    // Files add_once left out.
    std::size_t repeated_texts() const { return repeated_texts_; }
    // The place, in the current order, of the file read for what was handed
    // over at `given` (counting files add_once left out, which are read as
    // the file they repeat); none beyond what was handed over.
    std::optional<std::size_t> file_given_at(std::size_t given) const;
    // A file known only by its line count (saturating at 4294967295; at
    // least 1), whether it ends the program, the programs it calls and the
    // programs it holds (read_program of its text, when its reader
    // knows them).
    void add_described(std::string name, std::uint64_t lines, bool ends_program,
                       std::vector<std::string> calls = {}, std::vector<std::string> held = {});

    // A file named again (`again`: the same spelling, another one, or a link
    // to the file added as `first`): it is not read again; the set's note
    // says so.
    struct Repeat {
        std::string again;
        std::string first;
    };
    void add_repeat(std::string again, std::string first) {
        repeats_.push_back(Repeat{std::move(again), std::move(first)});
    }
    std::span<const Repeat> repeats() const { return repeats_; }
    // The file at `index` (in the current order) was given under the name
    // `again` too: calls reach it by that name as well.
    void add_alias(std::size_t index, std::string again);

    std::span<const ProgramSetFile> files() const { return files_; }
    ControllerFamily family() const { return family_; }
    std::size_t size() const { return files_.size(); }
    bool empty() const { return files_.empty(); }

    std::size_t program_end_count() const;
    // Per file in the current order: it is a subprogram file. A file is one
    // when another file calls it by a name it is reached by (its file name,
    // or an O word or PROC header it holds); a file calling itself does not
    // count, and files calling one another in a ring count as called only
    // when a file outside the ring calls into it. Then, when a file nobody
    // calls ends the program, every other file nobody calls that does not
    // end the program is a subprogram file too (it may be called through a
    // variable); it is never an operation of its own. A file that holds no
    // program words is never an operation either. A name held by files of
    // several controllers reaches those of the caller's own controller.
    std::vector<bool> called_files() const;
    // Per file in the current order: no run in `mode` reaches it through
    // the calls the scan finds (for one program, a run from the first file;
    // for operations, from any operation); a file without program words is
    // never reached. Such a file keeps its lines in the line space, empty:
    // it is neither read nor timed in the run, and changes nothing in it.
    // None while a file is known only by its description.
    std::vector<bool> unreached_files(ProgramSetMode mode) const;
    // Per file: a run in `mode` (the program, or an operation) calls it
    // from a file read in another controller, by a name only files of
    // another controller hold, and so does not reach it: the place of one
    // such caller. A run never reads a file in another controller's words;
    // those calls are left out.
    std::vector<std::optional<std::size_t>> foreign_callers(ProgramSetMode mode) const;
    // A warning per unreached file, at its first line in the run's line
    // space, with the time it takes alone, read in its own controller (a
    // file without program words: that it is no program; a file called from
    // another controller: that its calls are machining left out).
    std::vector<Diagnostic> unreached_findings(const Session& session, ProgramSetMode mode) const;

    // The controller the file at `index` is read in.
    ControllerFamily family_of(std::size_t index) const;
    // What the text of the file at `index` signs of its controller, once
    // read (signature_family; none before): a file that signs none, read in
    // another controller than Siemens, whose named calls are PROC programs
    // of the set's files written for Siemens (calls_siemens_procs) signs
    // Siemens, as the set read file by file reads it.
    std::optional<ControllerFamily> signs_of(std::size_t index) const;

    // The main program: the one file that is no subprogram file, if only
    // one is not.
    std::optional<std::size_t> main_file() const;
    // One file, or a main program: one program. Otherwise one operation per
    // file that is no subprogram file, each run with the subprogram files.
    ProgramSetMode default_mode() const;

    // A name some file calls that reaches more than one file: the files in
    // the current order; a call runs the first of them.
    struct SharedName {
        std::string name;
        std::vector<std::size_t> files;
    };
    std::vector<SharedName> shared_names() const;
    // Some file calls another by name (of its own controller or not).
    bool calls_by_name() const;

    // Moves file `index` to the front, the others keeping their order. An
    // index out of range changes nothing.
    void put_first(std::size_t index);
    // The main file first, when there is one.
    void put_main_first();
    // Puts the files in the order a run in the chosen mode (the set's own
    // default when none) takes: for one program the file `main` first (an
    // index into the current order), or the main file when no main is
    // chosen; for operations the files no other file calls first, the
    // subprogram files after them, each group in its order. Answers the mode.
    ProgramSetMode arrange(std::optional<ProgramSetMode> chosen, std::optional<std::size_t> main);

    // The first line of every file in the joined line space, from 1,
    // saturating at 4294967295.
    std::vector<std::uint32_t> start_lines() const;
    // The same in a run in `mode`: for operations, the operations' lines
    // first, then the subprogram files'.
    std::vector<std::uint32_t> operations_start_lines(ProgramSetMode mode) const;
    FileMap file_map() const;

    // The files one after another, each ended by a line feed where it has
    // none (an empty file gives one empty line). Every file must have text.
    std::string joined_text() const;
    // The same with the files marked in `blank` (by place) left empty, their
    // lines kept.
    std::string joined_text(const std::vector<bool>& blank) const;

    // Runs the set in `mode` in the order the files stand: the file map goes
    // to the Session, then one `estimate` over the joined text (a single
    // file's text as it is) read in the main file's controller, the
    // unreached files empty, or one
    // `analyze_ops` over the files with their toolpaths merged into the
    // joined line space; each operation is read in its file's controller.
    // For operations, the subprogram files
    // (called_files) get no row: each operation runs with them after its
    // own text, and the line space holds the operations first, then them.
    // Fails, leaving the Session as it was, when there is no file, a file
    // has no text, a text is larger than the engine addresses or no file
    // holds program words (no_program_refusal).
    Result<ProgramSetRun> run(Session& session, ProgramSetMode mode, std::optional<double> cam_seconds,
                              RunOutputs outputs) const;

    // Why the set is no program to run: not one of its files holds program
    // words (is_program_text); each named as not_a_program_text says, one a
    // line. None when a file holds some or is known only by its description.
    std::optional<std::string> no_program_refusal(Lang lang) const;

    // The syntax the file at `index` is read in.
    SyntaxOptions syntax_of(std::size_t index) const;

    // What the set refers to before it runs, read as `run` in `mode` would
    // read it: the joined text (a single file's as it is) with the set's
    // file map, or each operation with the subprogram files after it, the
    // operations' records merged as their run merges them
    // (scan_operations). Fails as `run` does, the Session untouched.
    Result<Requirements> scan(const Session& session, ProgramSetMode mode) const;

private:
    // add, the text's byte-order mark dropped and its line ends mended.
    void add_mended(std::string name, std::string text, ControllerFamily family,
                    std::optional<FileController> controller = std::nullopt);
    // What `file` is and what it calls, from its text, read once.
    void read_file(ProgramSetFile& file);
    // A file read in the caller's controller for want of a sign, settled
    // once the file at `index` is read (settle_fallback_family).
    void settle_fallback_family(std::size_t index);
    // The PROC programs the file at `index` holds when it is written for
    // Siemens (read in Siemens, or written so and read as a Siemens text),
    // sorted; none for any other file.
    std::vector<std::string> siemens_procs_of(std::size_t index) const;
    // The file at `index` signs no controller, and some name it calls, read
    // as a Siemens name, is a PROC program of another file (siemens_procs_of):
    // the one rule that makes such a main program Siemens's.
    bool calls_siemens_procs(std::size_t index) const;
    // The call graph of the files in their current order: made at the first
    // question once the set is complete, dropped when a file is added or
    // the order changes.
    const SetGraph& graph() const;

    ControllerFamily family_;
    SyntaxOptions syntax_;
    std::vector<ProgramSetFile> files_;
    std::vector<Repeat> repeats_;
    std::size_t given_ = 0;  // files handed over so far, those left out included
    std::vector<std::size_t> read_as_;  // per place handed over, the `given` of the file read for it
    std::size_t repeated_texts_ = 0;
    mutable std::shared_ptr<const SetGraph> graph_;
    mutable HeldPrograms held_read_;
};

// "{file} is not an NC program (it holds no program words) — it is not read"
// in `lang`: what every route says of a file without program words.
std::string not_a_program_text(std::string_view file, Lang lang);
// The text holds program words (holds_program_words), read in the syntax
// of `family`, its lines ended by LF, CR LF or CR alone (mend_cr_line_ends).
bool is_program_text(std::string_view text, ControllerFamily family);

// The one rule that makes a main program saved without a sign Siemens's,
// shared by a set and by the routes that read each file alone (a batch, a
// watched folder): a file read in the caller's controller for want of any
// sign (waits_on_proc_calls) is read as a Siemens program when some name it
// calls, read as a Siemens name (siemens_calls), is a PROC program of
// another file of the same run written for Siemens (siemens_procs).
inline bool waits_on_proc_calls(const FileController& controller) {
    return controller.fallback && controller.family != ControllerFamily::Siemens;
}
// The names `text` calls, read as a Siemens text.
std::vector<std::string> siemens_calls(std::string_view text);
// The text holds the letters of PROC, in any case, somewhere: a text
// without them holds no PROC program, and is not read for one.
bool may_hold_procs(std::string_view text);
// The PROC programs a file holds when it is read in Siemens (`read_in`) or
// written for it (`written`): its PROC headers' names, read as a Siemens
// text, sorted; none for any other file.
std::vector<std::string> siemens_procs(std::string_view text, ControllerFamily read_in, ControllerFamily written);
// Some name of `calls` (a choice "A|B" too) is one of `procs` (sorted).
bool calls_answered_by(std::span<const std::string> calls, std::span<const std::string> procs);

// Lines of a file in a joined text: its line feeds, plus one when it does
// not end with one; an empty file takes one line; saturates at 4294967295.
std::uint32_t program_line_count(std::string_view text);

}  // namespace tarn

#include "tarn/session/program_set_note.hpp"

#pragma once
// The Session: the engine's state between runs and the one object every
// front end drives. A front end builds one with default settings, sets the
// machine, controller family, language, program name, file map and report
// options on it, and calls Session::estimate; the Analysis of the run stays
// in the Session as its last analysis until the next run replaces it.
//
// Its state is read through the accessors and changed only through the
// setters; the machine, its hash and the controller change together.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/result.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/motion/planner.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/file_map_entry.hpp"
#include "tarn/report/operation_view.hpp"
#include "tarn/report/options.hpp"
#include "tarn/session/analysis.hpp"
#include "tarn/session/machine_hash.hpp"
#include "tarn/session/run_records.hpp"

namespace tarn {

struct RecordedRun;

struct ParsedProgram;

class Session {
public:
    Session() = default;

    // ---- State between runs (defaults: nothing installed, Fanuc, Chinese) --
    // Of the last run; absent before the first.
    const std::optional<Analysis>& last_analysis() const { return last_analysis_; }
    // Absent: every run uses the built-in template kDefaultTemplateId.
    const std::optional<Machine>& machine() const { return machine_; }
    bool has_machine() const { return machine_.has_value(); }
    // The configuration hash (16 lower-case hexadecimal digits) of the
    // machine text last installed; empty until the first set_machine of a
    // text, set_template or clear_machine, and after installing a machine
    // that came without its text.
    const std::string& machine_hash() const { return machine_hash_; }
    const FileMap& file_map() const { return file_map_; }
    const ReportOptions& report_options() const { return report_options_; }
    // Of the last several-operation run.
    const std::vector<Operation>& operations() const { return operations_; }
    const std::optional<std::string>& program_name() const { return program_name_; }
    ControllerFamily controller() const { return controller_; }
    Lang lang() const { return lang_; }
    // What the last run handed the report writers; absent before the first.
    const std::optional<ReportInputs>& report_inputs() const { return report_inputs_; }

    // Reads a machine file. On failure nothing changes and the reader's
    // message comes back ("{context}：{detail}", or the detail alone). On
    // success the machine is installed, the controller follows its
    // controller word when that names a family, and the hash is that of the
    // text.
    Result<Unit> set_machine(std::string_view text);

    // Installs a machine read already, the controller as above. Its text is
    // not known here, so the hash becomes empty.
    void set_machine(Machine machine);

    // Installs the built-in template of `id` (a kind, optionally "+" and a
    // size class), named in the Session language. Errors and the controller
    // as for set_machine; the hash is that of the kind's catalogue text, so
    // the size class does not change it.
    Result<Unit> set_template(std::string_view id);

    // Drops the installed machine; runs use the default template again. The
    // controller family stays; the hash becomes default_template_hash().
    void clear_machine();

    // The machine runs use now: a copy of the installed one, else the
    // default template named in Traditional Chinese, or why that failed.
    Result<Machine> machine_in_force() const;

    // The family of the next run's dialect, set as it is.
    void set_controller(ControllerFamily family) { controller_ = family; }

    // The language of texts made from now on.
    void set_lang(Lang lang) { lang_ = lang; }

    // The same from a language tag: white space trimmed, the first two
    // characters lower-cased; "en" is English, "ja" Japanese, anything else
    // Traditional Chinese.
    void set_language(std::string_view tag);

    void set_report_options(ReportOptions options) { report_options_ = std::move(options); }

    // Pairs the snapshots with the operations of the last several-operation
    // run, in order: a text replaces the operation's snapshot, an absent one
    // removes it. Extra snapshots are dropped; operations past the end of the
    // list keep theirs.
    void set_op_pngs(std::span<const std::optional<std::string>> pngs);

    // Replaces the toolpath samples of the last analysis (those of several
    // operations merged into one line space). Does nothing before a run.
    void set_last_trajectory(std::vector<std::uint8_t> samples);

    // Keeps an Analysis made elsewhere as the last one, without operations
    // or report inputs (so rerender leaves it as it is).
    void set_last_analysis(Analysis analysis);

    // Renders the HTML report and the workbook of the last run again with the
    // machine in force, the language and the report options now; the text
    // report stays as the run made it. Does nothing before a run that kept
    // its report inputs, or when the machine in force cannot be built.
    void rerender();

    // Adds findings about the last run as a whole (not about one of its
    // blocks) to its diagnostics, and renders again the reports the run
    // made, so that they list them too. Does nothing before a run.
    void add_findings(std::vector<Diagnostic> findings);

    void set_program_name(std::optional<std::string> name);

    // Reads the file-map text (one "name TAB first-line TAB line-count" line
    // per file). All or nothing: after an error the previous map stays.
    Result<Unit> set_file_map(std::string_view text);

    // Takes the entries as they are, except that a TAB, CR or LF in a name
    // becomes a space, as when they are written as text and read back.
    void set_file_map(FileMap entries);

    // Runs one program: empties `operations`, analyses the text and keeps
    // the Analysis as `last_analysis`. Never fails: problems of the program
    // or the machine end up inside the Analysis. `program_end`, when given,
    // is has_program_end of the text in the controller's syntax, known
    // already: the run does not scan the text again; so is `lines`, the
    // text's count_lines.
    //
    // `set_findings`, findings about the set of files the text was joined
    // from, are reported with the run's own. `family`: the controller the
    // text is read in (None: the Session's); the Session's stays as it is.
    // `signs`, when given, is signature_family of the text, read already;
    // `file_signs`, per file of the file map, what its own text signs, when
    // read already.
    void estimate(std::string_view text, std::optional<double> cam_seconds, RunOutputs outputs,
                  std::optional<bool> program_end = std::nullopt, std::optional<std::uint64_t> lines = std::nullopt,
                  std::span<const Diagnostic> set_findings = {}, ControllerFamily family = ControllerFamily::None,
                  std::optional<ControllerFamily> signs = std::nullopt,
                  std::span<const std::optional<ControllerFamily>> file_signs = {});

    // The total seconds `estimate` finds for the text, with no report made
    // and no Analysis kept: for callers that time many programs and read
    // nothing else (the calibration fits). `last_analysis` and the
    // operations stay as they are.
    double estimate_seconds(std::string_view text);

    // Estimates several programs that run one after another, one operation
    // each: every text is analysed by itself (one Operation record each,
    // named after the file-map entry at its position), all but the last are
    // merged into one summary, and the last is run again with the reports
    // and the summary carried, so the last Analysis covers every operation.
    // The CAM seconds and the report outputs go to that last run only; the
    // toolpath is recorded for every operation when asked for. No text
    // gives no operations and an empty Analysis.
    //
    // `subprograms`, the subprogram files the operations call, run with
    // every operation, after its own text: the file map then lists the
    // operations first and those files after them, in that order, and their
    // findings keep their own place in its line space.
    //
    // `families`, when given, names the controller each text is read in
    // (None: the Session's); the Session's controller is the same after.
    //
    // `reached`, when given, says per operation which of the subprogram
    // files it calls (directly or through another): only those run with it;
    // the others keep their lines in its line space, blank. `set_findings`
    // go with the findings of the sum.
    void analyze_ops(std::span<const std::string_view> texts, std::optional<double> cam_seconds,
                     RunOutputs outputs, std::span<const std::string_view> subprograms = {},
                     std::span<const ControllerFamily> families = {},
                     std::span<const std::vector<bool>> reached = {}, std::span<const Diagnostic> set_findings = {});

    // How one pass of the estimate pipeline is asked for.
    struct AnalyzeOptions {
        std::optional<double> cam_seconds = std::nullopt;  // the CAM estimate to compare with
        RunOutputs outputs = {};
        // The combined result of the earlier operations of a several-operation
        // run, whose Breakdown, diagnostics, operation times and line offset
        // this run continues.
        const Analysis* carried = nullptr;
        bool several_operations = false;
        ReportInputs* inputs = nullptr;  // receives what the report writers were handed
        bool render_reports = true;      // without it not even the text report is made
        std::optional<bool> program_end = std::nullopt;  // has_program_end of the text, when known already
        std::optional<std::uint64_t> lines = std::nullopt;  // count_lines of the text, when known already
        // signature_family of the text (under its first file's name), when known already.
        std::optional<ControllerFamily> signs = std::nullopt;
        // Per file of the file map, what its own text signs, when read already.
        std::span<const std::optional<ControllerFamily>> file_signs = {};
        // The files of this text for its calls to reach; the Session's file
        // map when absent.
        const FileMap* files = nullptr;
        // The controller the text is read in; None: the Session's.
        ControllerFamily family = ControllerFamily::None;
        // An operation run with subprogram files after its own text: the
        // lines its own text takes; the carried findings' line space holds
        // the subprogram files' lines after `shared_line_offset`.
        std::optional<std::uint32_t> own_lines = std::nullopt;
        std::uint32_t shared_line_offset = 0;
        // Every piece of every arc is queued by the interpreter and goes
        // through the planner, even where a stretch of them provably cruises
        // at one cap: the reference the stretches and the pieces made on
        // demand are checked against.
        bool plan_every_piece = false;
        // The planner's buffers, lent for the run and handed back after it:
        // many runs keep their memory instead of returning it to the system
        // and asking for it again. Only capacity carries over; no run sees
        // what an earlier one planned. None: the run allocates its own.
        PlannerBuffers* buffers = nullptr;
        // A program read before for the expansion path (or nothing), taken
        // in place of reading the text when read from the same text, and
        // replaced by the one read now otherwise (see Expander). None: the
        // run reads the text.
        std::shared_ptr<const ParsedProgram>* parsed = nullptr;
        // Findings about the set of files the text comes from, reported with
        // the run's own.
        std::span<const Diagnostic> set_findings = {};
        // A run being kept (State::Kept): every block the interpreter hands
        // the motion stage is copied into it (see RecordedRun). None: nothing
        // is kept.
        RecordedRun* record = nullptr;
        // Loops the run takes once (keys an earlier run of the same text
        // gave): set by analyze itself when a loop reaches its pass limit.
        std::span<const std::uint64_t> loops_taken_once = {};
    };

    // The estimate pipeline over one program text. Reads the Session and
    // writes nothing into it.
    Analysis analyze(std::string_view text, const AnalyzeOptions& options) const;

    // A short text about the last run that carries no program text: the
    // configuration hash, the program's size, the semantic disclosures (in
    // Traditional Chinese whatever the language) and the count of stored
    // diagnostics per code and severity. Lines "HASH", "SCALE", "SEM",
    // "DIAG", each TAB-separated and ended by LF.
    std::string diagnosis() const;

private:
    // Every install: the machine, its hash, and the controller its
    // controller word names, if any.
    void install(Machine machine, std::string hash);

    std::optional<Analysis> last_analysis_;
    std::optional<Machine> machine_;
    std::string machine_hash_;
    FileMap file_map_;
    ReportOptions report_options_;
    std::vector<Operation> operations_;
    std::optional<std::string> program_name_;
    ControllerFamily controller_ = ControllerFamily::Fanuc;
    Lang lang_ = Lang::ZhHant;
    std::optional<ReportInputs> report_inputs_;
    // Lent to every run of this Session (see AnalyzeOptions::buffers).
    PlannerBuffers planner_buffers_;
    // The texts estimate_seconds ran lately, the oldest first, each with the
    // program read from it (see AnalyzeOptions::parsed) and what its last
    // run kept (see estimate_seconds).
    struct KeptProgram {
        std::string text;
        std::shared_ptr<const ParsedProgram> parsed;
        std::shared_ptr<RecordedRun> run;
        // signature_family of the text under `signs_name`, once read.
        std::optional<ControllerFamily> signs;
        std::string signs_name;

        KeptProgram(std::string text_read, std::shared_ptr<const ParsedProgram> read)
            : text(std::move(text_read)), parsed(std::move(read)) {}
        // A copied Session keeps runs of its own: the copy starts without.
        KeptProgram(const KeptProgram& other)
            : text(other.text), parsed(other.parsed), signs(other.signs), signs_name(other.signs_name) {}
        KeptProgram& operator=(const KeptProgram& other) {
            text = other.text;
            parsed = other.parsed;
            signs = other.signs;
            signs_name = other.signs_name;
            run.reset();
            return *this;
        }
        KeptProgram(KeptProgram&&) = default;
        KeptProgram& operator=(KeptProgram&&) = default;
        ~KeptProgram() = default;
    };
    std::vector<KeptProgram> read_programs_;
};

}  // namespace tarn

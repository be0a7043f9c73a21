// The run of a set on a Session, as one program or as operations, with the
// findings the set adds of its own (files no run reaches, files called from
// another controller, names several files hold), and the scan of what the
// set refers to before it runs.

#include <algorithm>
#include <limits>
#include <utility>

#include "tarn/core/text.hpp"
#include "tarn/macro/program_reading.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/pipeline.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/scan.hpp"
#include "tarn/toolpath/merge.hpp"
#include "dialect_check.hpp"
#include "kept_warning.hpp"
#include "line_count.hpp"
#include "set_layout.hpp"
#include "set_note.hpp"

namespace tarn {

namespace {

// The same as findings of the run, each on the first line of the first file
// the name does not reach (the others' first lines after it); `starts` are
// the files' first lines in the run's line space.
std::vector<Diagnostic> shared_name_findings(const ProgramSet& set, const std::vector<std::uint32_t>& starts,
                                             Lang lang) {
    std::vector<Diagnostic> findings;
    for (const ProgramSet::SharedName& shared : set.shared_names()) {
        Diagnostic d;
        d.message = shared_name_note(set, shared, lang);
        d.code = kSharedNameCode;
        d.severity = Severity::Warning;
        d.pos.line = starts[shared.files[1]];
        for (std::size_t k = 2; k < shared.files.size(); ++k) d.also.push_back(starts[shared.files[k]]);
        findings.push_back(std::move(d));
    }
    return findings;
}

constexpr std::string_view kNotAProgramCode = "set.not-a-program";
constexpr LocalizedText kNotAProgram{
    "{file} 不是 NC 程式（裡面沒有任何程式字）—— 沒有讀進去",
    "{file} is not an NC program (it holds no program words) — it is not read",
    "{file} は NC プログラムではありません（プログラムワードがありません）—— 読み込みません"};
constexpr std::string_view kOtherControllerCode = "set.called-in-other-controller";
constexpr LocalizedText kOtherController{
    "{file} 是 {its} 的程式，呼叫它的 {caller} 是當 {theirs} 讀的 —— 不能用 {theirs} 的字讀它，"
    "呼叫它的地方的加工沒有計入（它單獨跑 {time}）",
    "{file} is a {its} program, but {caller}, which calls it, is read as {theirs} — it cannot be read in "
    "{theirs} words, so the machining of its calls is not counted in (alone it runs {time})",
    "{file} は {its} のプログラムですが、呼び出し元の {caller} は {theirs} として読んでいます —— {theirs} の語では"
    "読めないため、その呼び出しの加工は計上していません（単独では {time}）"};
constexpr std::string_view kNotCalledCode = "set.file-not-called";
constexpr LocalizedText kNotCalled{
    "{file} 沒有被呼叫到 —— 它單獨跑 {time}，沒有算進去",
    "{file} is not called — alone it runs {time}, which is not counted in",
    "{file} はどこからも呼び出されていません —— 単独では {time} かかりますが、合計に入っていません"};

}  // namespace

std::string not_a_program_text(std::string_view file, Lang lang) {
    return render_message(lang, kNotAProgram, {{"file", std::string(file)}});
}

bool is_program_text(std::string_view text, ControllerFamily family) {
    const SyntaxOptions syntax = dialect_options(family).syntax;
    // Read in lines as the run reads it, whoever hands the text over.
    std::string mended;
    return holds_program_words(cr_mended(text, mended), syntax);
}

std::optional<std::string> ProgramSet::no_program_refusal(Lang lang) const {
    std::string refusal;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const ProgramSetFile& file = files_[i];
        if (!file.text) return std::nullopt;
        // Its text was mended when it was added.
        if (file.read ? file.program : holds_program_words(*file.text, syntax_of(i))) return std::nullopt;
        if (!refusal.empty()) refusal.push_back('\n');
        refusal += not_a_program_text(file.name, lang);
    }
    if (refusal.empty()) return std::nullopt;
    return refusal;
}

std::vector<Diagnostic> ProgramSet::unreached_findings(const Session& session, ProgramSetMode mode) const {
    std::vector<Diagnostic> findings;
    const std::vector<bool> unreached = unreached_files(mode);
    const std::vector<std::optional<std::size_t>> foreign = foreign_callers(mode);
    const std::vector<std::uint32_t> starts = operations_start_lines(mode);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if ((!unreached[i] && !foreign[i]) || !files_[i].text) continue;
        if (!files_[i].program) {
            findings.push_back(kept_warning(not_a_program_text(files_[i].name, session.lang()), kNotAProgramCode,
                                            starts[i]));
            continue;
        }
        // What the file takes when it runs alone, read as it would be.
        const FileMap alone{FileMapEntry{files_[i].name, 1, files_[i].lines}};
        ControllerFamily family = files_[i].family == ControllerFamily::None ? family_ : files_[i].family;
        // One called from another controller is timed in the words it is
        // written in, whatever controller the set was read in.
        if (foreign[i] && files_[i].written != ControllerFamily::None) family = files_[i].written;
        Session::AnalyzeOptions options{.render_reports = false, .files = &alone, .family = family};
        const double seconds = session.analyze(*files_[i].text, options).total_seconds;
        if (const std::optional<std::size_t> caller = foreign[i]) {
            // Called, but by a program read in other words: its calls are
            // machining the total leaves out.
            Diagnostic d = kept_warning(render_message(session.lang(), kOtherController,
                                                       {{"file", files_[i].name},
                                                        {"its", controller_display_name(family)},
                                                        {"caller", files_[*caller].name},
                                                        {"theirs", controller_display_name(family_of(*caller))},
                                                        {"time", format_duration(seconds, session.lang())}}),
                                        kOtherControllerCode, starts[i]);
            // The call itself finds no program of its own controller and is
            // counted as left out where it stands; this names the file only.
            d.subject = files_[i].name;
            findings.push_back(std::move(d));
        } else {
            findings.push_back(kept_warning(
                render_message(session.lang(), kNotCalled,
                               {{"file", files_[i].name}, {"time", format_duration(seconds, session.lang())}}),
                kNotCalledCode, starts[i]));
        }
    }
    return findings;
}

Result<ProgramSetRun> ProgramSet::run(Session& session, ProgramSetMode mode, std::optional<double> cam_seconds,
                                      RunOutputs outputs) const {
    const std::vector<bool> called =
        mode == ProgramSetMode::Operations ? called_files() : std::vector<bool>(files_.size(), false);
    if (const std::optional<std::string_view> why = unrunnable(files_, mode, called)) {
        return make_error(std::string(*why));
    }
    if (std::optional<std::string> refusal = no_program_refusal(session.lang())) return make_error(std::move(*refusal));

    ProgramSetRun result;
    result.mode = mode;
    const std::vector<Diagnostic> findings = unreached_findings(session, mode);
    if (mode == ProgramSetMode::Program) {
        session.set_file_map(file_map());
        // The program is read in its main file's controller; the files no
        // run reaches keep their lines, empty, so they change nothing.
        const ControllerFamily family = family_of(0);
        if (files_.size() == 1) {
            // A single file runs as it is: its lines were counted when it
            // was added (an empty text counts as one line there, and a count
            // may be saturated), and it is not copied.
            const ProgramSetFile& file = files_.front();
            const bool counted = !file.text->empty() && file.lines < std::numeric_limits<std::uint32_t>::max();
            session.estimate(*file.text, cam_seconds, outputs, file.ends_program,
                             counted ? std::optional<std::uint64_t>(file.lines) : std::nullopt, {}, family, file.signs);
        } else {
            const std::vector<bool> blank = unreached_files(mode);
            // The joined text ends the program when any file it runs does.
            bool ends = false;
            for (std::size_t i = 0; i < files_.size(); ++i) ends = ends || (!blank[i] && files_[i].ends_program);
            // The joined text signs what its own lines sign, unless only the
            // set tells its main program's controller.
            const std::optional<ControllerFamily> main_signs = signs_of(0);
            const bool set_signs = main_signs != files_.front().signs;
            std::vector<std::optional<ControllerFamily>> file_signs;
            file_signs.reserve(files_.size());
            for (std::size_t i = 0; i < files_.size(); ++i) file_signs.push_back(i == 0 ? main_signs : signs_of(i));
            session.estimate(joined_text(blank), cam_seconds, outputs, ends, std::nullopt, findings, family,
                             set_signs ? main_signs : std::nullopt, file_signs);
        }
        session.add_findings(shared_name_findings(*this, start_lines(), session.lang()));
        return result;
    }

    OperationsLayout layout = operations_layout(files_, graph(), family_);
    const std::vector<const ProgramSetFile*>& operations = layout.operations;
    const std::vector<const ProgramSetFile*>& subprograms = layout.subprograms;
    session.set_file_map(std::move(layout.map));
    session.analyze_ops(layout.texts, cam_seconds, outputs, layout.shared, layout.families, layout.reached, findings);
    session.add_findings(shared_name_findings(*this, operations_start_lines(mode), session.lang()));

    std::uint64_t shared_offset = 0;
    for (const ProgramSetFile* file : operations) shared_offset += file->lines;
    std::vector<TrajectoryPart> parts;
    const std::vector<Operation>& done = session.operations();
    parts.reserve(done.size());
    std::uint64_t offset = 0;
    for (std::size_t k = 0; k < done.size(); ++k) {
        const Operation& op = done[k];
        const bool errors = std::any_of(op.diagnostics.records.begin(), op.diagnostics.records.end(),
                                        [](const Diagnostic& d) { return d.severity >= Severity::Error; });
        ProgramSetRow row{operations[k]->name, operations[k]->given, op.total, errors,
                          left_out_machining(op.diagnostics), {}};
        row.files.push_back(static_cast<std::size_t>(operations[k] - files_.data()));
        for (std::size_t j = 0; j < subprograms.size(); ++j) {
            if (k >= layout.reached.size() || layout.reached[k][j]) {
                row.files.push_back(static_cast<std::size_t>(subprograms[j] - files_.data()));
            }
        }
        result.rows.push_back(std::move(row));
        result.total += op.total;
        TrajectoryPart part{op.trajectory, saturated_lines(offset)};
        if (!subprograms.empty()) {
            part.own_lines = operations[k]->lines;
            part.shared_offset = saturated_lines(shared_offset);
        }
        parts.push_back(part);
        offset += operations[k]->lines;
    }
    if (outputs.trajectory) session.set_last_trajectory(merge_trajectories(parts));
    return result;
}

Result<Requirements> ProgramSet::scan(const Session& session, ProgramSetMode mode) const {
    const std::vector<bool> called =
        mode == ProgramSetMode::Operations ? called_files() : std::vector<bool>(files_.size(), false);
    if (const std::optional<std::string_view> why = unrunnable(files_, mode, called)) {
        return make_error(std::string(*why));
    }
    if (mode == ProgramSetMode::Program) {
        return files_.size() == 1 ? scan_requirements(session, *files_.front().text, file_map(), family_of(0))
                                  : scan_requirements(session, joined_text(unreached_files(mode)), file_map(), family_of(0));
    }
    const OperationsLayout layout = operations_layout(files_, graph(), family_);
    return scan_operations(session, layout.texts, layout.shared, layout.map, layout.families, layout.reached);
}

}  // namespace tarn

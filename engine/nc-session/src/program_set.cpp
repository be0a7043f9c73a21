#include "tarn/session/program_set.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "tarn/toolpath/merge.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/session/file_map.hpp"
#include "tarn/session/pipeline.hpp"

namespace tarn {
namespace {

constexpr std::uint32_t kMaxLine = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturated(std::uint64_t lines) { return lines > kMaxLine ? kMaxLine : static_cast<std::uint32_t>(lines); }

bool needs_line_feed(std::string_view text) { return text.empty() || text.back() != '\n'; }

// Why the files cannot run, if they cannot: none at all, one without its
// text, one the engine cannot address.
std::optional<std::string_view> unrunnable(std::span<const ProgramSetFile> files, ProgramSetMode mode) {
    if (files.empty()) return kNoProgramFile;
    std::uint64_t joined = 0;
    for (const ProgramSetFile& file : files) {
        if (!file.text) return kNoProgramFile;
        const std::uint64_t own = file.text->size() + (needs_line_feed(*file.text) ? 1 : 0);
        joined = mode == ProgramSetMode::Program ? joined + own : std::max<std::uint64_t>(joined, file.text->size());
        if (joined > kMaxProgramBytes) return kProgramTooLarge;
    }
    return std::nullopt;
}

}  // namespace

std::uint32_t program_line_count(std::string_view text) {
    if (text.empty()) return 1;
    return saturated(count_lines(text));
}

void ProgramSet::add(std::string name, std::string text) {
    mend_cr_line_ends(text);
    ProgramSetFile file;
    file.name = std::move(name);
    file.lines = program_line_count(text);
    file.ends_program = has_program_end(text, syntax_);
    file.text = std::move(text);
    file.given = files_.size();
    files_.push_back(std::move(file));
}

void ProgramSet::add_described(std::string name, std::uint64_t lines, bool ends_program) {
    ProgramSetFile file;
    file.name = std::move(name);
    file.lines = std::max<std::uint32_t>(1, saturated(lines));
    file.ends_program = ends_program;
    file.given = files_.size();
    files_.push_back(std::move(file));
}

std::size_t ProgramSet::program_end_count() const {
    return static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const ProgramSetFile& f) { return f.ends_program; }));
}

std::optional<std::size_t> ProgramSet::main_file() const {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!files_[i].ends_program) continue;
        if (found) return std::nullopt;
        found = i;
    }
    return found;
}

ProgramSetMode ProgramSet::default_mode() const {
    if (files_.size() == 1 || main_file()) return ProgramSetMode::Program;
    return ProgramSetMode::Operations;
}

void ProgramSet::put_first(std::size_t index) {
    if (index >= files_.size()) return;
    std::rotate(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(index),
                files_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

void ProgramSet::put_main_first() {
    if (const std::optional<std::size_t> main = main_file()) put_first(*main);
}

ProgramSetMode ProgramSet::arrange(std::optional<ProgramSetMode> chosen, std::optional<std::size_t> main) {
    const ProgramSetMode mode = chosen.value_or(default_mode());
    if (mode == ProgramSetMode::Program) {
        if (main) {
            put_first(*main);
        } else {
            put_main_first();
        }
    }
    return mode;
}

std::vector<std::uint32_t> ProgramSet::start_lines() const {
    std::vector<std::uint32_t> starts;
    starts.reserve(files_.size());
    std::uint64_t next = 1;
    for (const ProgramSetFile& file : files_) {
        starts.push_back(saturated(next));
        next += file.lines;
    }
    return starts;
}

FileMap ProgramSet::file_map() const {
    const std::vector<std::uint32_t> starts = start_lines();
    FileMap map;
    map.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) map.push_back(FileMapEntry{files_[i].name, starts[i], files_[i].lines});
    return map;
}

std::string ProgramSet::file_map_text() const { return tarn::file_map_text(file_map()); }

std::string ProgramSet::joined_text() const {
    std::size_t total = 0;
    for (const ProgramSetFile& file : files_) total += (file.text ? file.text->size() : 0) + 1;
    std::string joined;
    joined.reserve(total);
    for (const ProgramSetFile& file : files_) {
        if (!file.text) continue;
        joined += *file.text;
        if (needs_line_feed(*file.text)) joined.push_back('\n');
    }
    return joined;
}

Result<ProgramSetRun> ProgramSet::run(Session& session, ProgramSetMode mode, std::optional<double> cam_seconds,
                                      RunOutputs outputs) const {
    if (const std::optional<std::string_view> why = unrunnable(files_, mode)) return make_error(std::string(*why));
    if (Result<Unit> mapped = session.set_file_map(file_map_text()); !mapped.ok()) return mapped.error();

    ProgramSetRun result;
    result.mode = mode;
    if (mode == ProgramSetMode::Program) {
        // The joined text ends the program when any of its files does. A
        // single file runs as it is: its lines are the same, and it is not
        // copied.
        const bool ends = program_end_count() > 0;
        if (files_.size() == 1) {
            // Its lines were counted when it was added (an empty text counts
            // as one line there, and a count may be saturated).
            const ProgramSetFile& file = files_.front();
            const bool counted = !file.text->empty() && file.lines < std::numeric_limits<std::uint32_t>::max();
            session.estimate(*file.text, cam_seconds, outputs, ends,
                             counted ? std::optional<std::uint64_t>(file.lines) : std::nullopt);
        } else {
            session.estimate(joined_text(), cam_seconds, outputs, ends);
        }
        return result;
    }

    std::vector<std::string_view> texts;
    texts.reserve(files_.size());
    for (const ProgramSetFile& file : files_) texts.push_back(*file.text);
    session.analyze_ops(texts, cam_seconds, outputs);

    std::vector<TrajectoryPart> parts;
    parts.reserve(session.operations.size());
    std::uint64_t offset = 0;
    for (std::size_t k = 0; k < session.operations.size(); ++k) {
        const Operation& op = session.operations[k];
        result.rows.push_back(ProgramSetRow{files_[k].name, op.total});
        result.total += op.total;
        parts.push_back(TrajectoryPart{op.trajectory, saturated(offset)});
        offset += files_[k].lines;
    }
    if (outputs.trajectory) session.last_analysis->trajectory = merge_trajectories(parts);
    return result;
}

std::string program_set_description(const ProgramSet& set, ProgramSetMode mode) {
    const bool program = mode == ProgramSetMode::Program;
    std::string out = program ? "MODE\tprogram\nMAIN\t" : "MODE\toperations\nMAIN\t";
    if (program && !set.empty()) out += format_uint(set.files().front().given);
    out.push_back('\n');
    const std::vector<std::uint32_t> starts = set.start_lines();
    for (std::size_t i = 0; i < set.size(); ++i) {
        const ProgramSetFile& file = set.files()[i];
        out += "FILE\t";
        out += format_uint(starts[i]);
        out.push_back('\t');
        out += format_uint(file.lines);
        out += file.ends_program ? "\t1\t" : "\t0\t";
        out += format_uint(file.given);
        out.push_back('\n');
    }
    return out;
}

}  // namespace tarn

// The order of a set's files and the line space they share: the main
// program first or the operations before the subprogram files, each
// file's first line, the file map and the joined text a run reads.

#include "set_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "tarn/session/program_set.hpp"
#include "line_count.hpp"

namespace tarn {

std::optional<std::string_view> unrunnable(std::span<const ProgramSetFile> files, ProgramSetMode mode,
                                           const std::vector<bool>& called) {
    if (files.empty()) return kNoProgramFile;
    std::uint64_t joined = 0;
    std::uint64_t shared = 0;
    std::uint64_t longest = 0;       // an operation's text with its line feed
    std::uint64_t longest_text = 0;  // as it is, which an operation alone runs
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ProgramSetFile& file = files[i];
        if (!file.text) return kNoProgramFile;
        const std::uint64_t own = file.text->size() + (needs_line_feed(*file.text) ? 1 : 0);
        joined += own;
        if (called[i]) {
            shared += own;
        } else {
            longest = std::max<std::uint64_t>(longest, own);
            longest_text = std::max<std::uint64_t>(longest_text, file.text->size());
        }
    }
    const std::uint64_t largest = mode == ProgramSetMode::Program ? joined
                                  : shared > 0                  ? longest + shared
                                                                : longest_text;
    if (largest > kMaxProgramBytes) return kProgramTooLarge;
    return std::nullopt;
}

OperationsLayout operations_layout(std::span<const ProgramSetFile> files, const SetGraph& graph,
                                   ControllerFamily set_family) {
    const std::vector<bool>& called = graph.called;
    OperationsLayout out;
    for (std::size_t i = 0; i < files.size(); ++i) (called[i] ? out.subprograms : out.operations).push_back(&files[i]);
    out.map.reserve(files.size());
    std::uint64_t next = 1;
    const auto& foreign = graph.foreign_callers[static_cast<std::size_t>(ProgramSetMode::Operations)];
    for (const auto* group : {&out.operations, &out.subprograms}) {
        for (const ProgramSetFile* file : *group) {
            const auto index = static_cast<std::size_t>(file - files.data());
            out.map.push_back(FileMapEntry{file->name, saturated_lines(next), file->lines, file->aliases,
                                           index < foreign.size() && foreign[index].has_value()});
            next += file->lines;
        }
    }
    out.texts.reserve(out.operations.size());
    out.families.reserve(out.operations.size());
    for (const ProgramSetFile* file : out.operations) {
        out.texts.push_back(*file->text);
        out.families.push_back(file->family == ControllerFamily::None ? set_family : file->family);
    }
    out.shared.reserve(out.subprograms.size());
    for (const ProgramSetFile* file : out.subprograms) out.shared.push_back(*file->text);
    if (!out.subprograms.empty()) {
        std::vector<std::size_t> subprogram_at;  // the place of each file among the subprogram files
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (called[i]) subprogram_at.push_back(i);
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (called[i]) continue;
            const std::size_t root[] = {i};
            const std::vector<bool> reached = reached_from(root, graph, files);
            std::vector<bool> own(subprogram_at.size());
            for (std::size_t j = 0; j < subprogram_at.size(); ++j) own[j] = reached[subprogram_at[j]];
            out.reached.push_back(std::move(own));
        }
    }
    return out;
}

void ProgramSet::put_first(std::size_t index) {
    if (index >= files_.size()) return;
    if (index > 0) graph_.reset();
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
        return mode;
    }
    const std::vector<bool> called = called_files();
    graph_.reset();
    std::vector<ProgramSetFile> operations;
    std::vector<ProgramSetFile> subprograms;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        (called[i] ? subprograms : operations).push_back(std::move(files_[i]));
    }
    files_ = std::move(operations);
    for (ProgramSetFile& file : subprograms) files_.push_back(std::move(file));
    return mode;
}

std::vector<std::uint32_t> ProgramSet::start_lines() const {
    std::vector<std::uint32_t> starts;
    starts.reserve(files_.size());
    std::uint64_t next = 1;
    for (const ProgramSetFile& file : files_) {
        starts.push_back(saturated_lines(next));
        next += file.lines;
    }
    return starts;
}

std::vector<std::uint32_t> ProgramSet::operations_start_lines(ProgramSetMode mode) const {
    if (mode == ProgramSetMode::Program) return start_lines();
    const std::vector<bool>& called = graph().called;
    std::vector<std::uint32_t> starts(files_.size(), 1);
    std::uint64_t next = 1;
    for (const bool group : {false, true}) {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (called[i] != group) continue;
            starts[i] = saturated_lines(next);
            next += files_[i].lines;
        }
    }
    return starts;
}

FileMap ProgramSet::file_map() const {
    const std::vector<std::uint32_t> starts = start_lines();
    // The files a caller of another controller reaches are not run there.
    const std::vector<std::optional<std::size_t>> foreign = foreign_callers(ProgramSetMode::Program);
    FileMap map;
    map.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        map.push_back(FileMapEntry{files_[i].name, starts[i], files_[i].lines, files_[i].aliases,
                                   i < foreign.size() && foreign[i].has_value()});
    }
    return map;
}

std::string ProgramSet::joined_text() const { return joined_text({}); }

std::string ProgramSet::joined_text(const std::vector<bool>& blank) const {
    std::size_t total = 0;
    for (const ProgramSetFile& file : files_) total += (file.text ? file.text->size() : 0) + 1;
    std::string joined;
    joined.reserve(total);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const ProgramSetFile& file = files_[i];
        if (!file.text) continue;
        if (i < blank.size() && blank[i]) {
            // Its lines stay in the line space, empty: nothing in it runs,
            // is read or is reported.
            joined.append(file.lines, '\n');
            continue;
        }
        joined += *file.text;
        if (needs_line_feed(*file.text)) joined.push_back('\n');
    }
    return joined;
}

}  // namespace tarn

#pragma once
// The layout of a set's run: whether its files can run at all, and how a
// run as operations lays out the operations and the subprogram files each
// runs with in one line space.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tarn/report/file_map_entry.hpp"
#include "tarn/session/program_set.hpp"
#include "set_graph.hpp"

namespace tarn {

// A file's text takes a line feed of its own in a joined text.
inline bool needs_line_feed(std::string_view text) { return text.empty() || text.back() != '\n'; }

// Why the files cannot run, if they cannot: none at all, one without its
// text, one the engine cannot address. An operation's text holds the
// subprogram files (`called`) after its own.
std::optional<std::string_view> unrunnable(std::span<const ProgramSetFile> files, ProgramSetMode mode,
                                           const std::vector<bool>& called);

// The files of a run as operations: the operations first, the subprogram
// files after them (the order of the line space and of the file map), and
// the texts of each group. Every file has its text.
struct OperationsLayout {
    std::vector<const ProgramSetFile*> operations;
    std::vector<const ProgramSetFile*> subprograms;
    FileMap map;
    std::vector<std::string_view> texts;
    std::vector<std::string_view> shared;
    std::vector<ControllerFamily> families;  // the controller each operation is read in
    // Per operation, per subprogram file: the operation calls it.
    std::vector<std::vector<bool>> reached;
};

OperationsLayout operations_layout(std::span<const ProgramSetFile> files, const SetGraph& graph,
                                   ControllerFamily set_family);

}  // namespace tarn

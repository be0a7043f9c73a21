#pragma once
// The call graph of a program set: who calls whom among its files, made once
// when the set is complete and read by every question about the set (which
// files are subprogram files, which a run reaches, which are called from
// another controller, which files an operation runs with).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarn/session/program_set.hpp"

namespace tarn {

struct SetGraph {
    // Per file, the other files it calls by name.
    std::vector<std::vector<std::size_t>> callees;
    // Per file: it calls a program its text does not name (a P given through
    // a variable), which may be any file of its controller.
    std::vector<bool> any;
    bool named = false;  // some file calls another by name
    // Per file, the files of another controller it calls by name where no
    // file of its own controller has that name: they make it a caller all
    // the same (the main program stays the main program), but a run never
    // follows such a call, since the caller's words cannot read that file.
    std::vector<std::vector<std::size_t>> foreign;
    // Per file, the controller it is read in.
    std::vector<ControllerFamily> families;
    // Per file: a subprogram file (ProgramSet::called_files).
    std::vector<bool> called;
    // Per mode (Program, Operations), per file: no run reaches it, and the
    // place of a caller in another controller whose call does not reach it
    // (ProgramSet::unreached_files, ProgramSet::foreign_callers).
    std::vector<bool> unreached[2];
    std::vector<std::optional<std::size_t>> foreign_callers[2];
    // Names some file calls that reach several files, as calls find them.
    std::vector<ProgramSet::SharedName> shared;
};

// The graph of `files`, each read in its own controller or the set's; the
// programs held by files read without them (ProgramSetFile::held_unread)
// are read into `held`, by the file's place as added, when a file calls.
SetGraph make_set_graph(std::span<const ProgramSetFile> files, ControllerFamily set_family, HeldPrograms& held);

// The files a run that starts in `roots` can reach through the calls, the
// roots among them.
std::vector<bool> reached_from(std::span<const std::size_t> roots, const SetGraph& graph,
                               std::span<const ProgramSetFile> files);

}  // namespace tarn

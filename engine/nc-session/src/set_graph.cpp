// The call graph of a program set and what it answers: the files each file
// calls, the subprogram files, the files a run reaches and the calls into
// another controller's files.

#include "set_graph.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "tarn/dialect/dialect.hpp"
#include "tarn/macro/program_reading.hpp"
#include "tarn/macro/scan.hpp"

namespace tarn {

namespace {

using FilesByName = std::unordered_map<std::string, std::vector<std::size_t>>;

// Per name, the files it reaches, in the current order: by the names each
// file was read with and, when some file calls a program, by the programs
// the files read without their holdings hold.
FilesByName files_by_name(std::span<const ProgramSetFile> files, std::span<const ControllerFamily> families,
                          HeldPrograms& held) {
    const bool calls = std::any_of(files.begin(), files.end(), [](const ProgramSetFile& f) { return !f.calls.empty(); });
    FilesByName by_name;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::vector<std::string> names = files[i].names;
        if (calls && files[i].held_unread && files[i].text) {
            auto found = held.find(files[i].given);
            if (found == held.end()) {
                const ProgramReading reading = read_program(*files[i].text, dialect_options(families[i]).syntax);
                found = held.emplace(files[i].given, reading.held).first;
            }
            names.insert(names.end(), found->second.begin(), found->second.end());
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
        }
        for (const std::string& name : names) by_name[name].push_back(i);
    }
    return by_name;
}

// Of the files a name reaches, those a call from `caller` runs: the program
// files of the caller's controller, and of them those written for it (by
// extension or text) when there are any. A file of another controller is
// never run in the caller's words; when the name reaches only such files,
// they are left in `foreign`.
void preferred_callees(std::span<const ProgramSetFile> files, std::span<const ControllerFamily> families,
                       const std::vector<std::size_t>& found, std::size_t caller, std::vector<std::size_t>& out,
                       std::vector<std::size_t>* foreign = nullptr) {
    out.clear();
    const ControllerFamily own = families[caller];
    // A file written for another controller (by extension or text) is not
    // the caller's, even where one controller was named for every file; one
    // whose name and text tell no controller is read in its caller's.
    const auto runs_as_caller = [&](std::size_t j) {
        return files[j].written == ControllerFamily::None || (families[j] == own && files[j].written == own);
    };
    for (const std::size_t j : found) {
        if (j != caller && files[j].program && runs_as_caller(j)) out.push_back(j);
    }
    if (out.empty()) {
        if (foreign != nullptr) {
            for (const std::size_t j : found) {
                if (j != caller && files[j].program) foreign->push_back(j);
            }
        }
        return;
    }
    const auto written = [&](std::size_t j) { return files[j].written == own; };
    if (std::any_of(out.begin(), out.end(), written) && !std::all_of(out.begin(), out.end(), written)) {
        std::erase_if(out, [&](std::size_t j) { return !written(j); });
    }
}

// The strongly connected parts of the call graph (Kosaraju's two passes,
// without recursion): calls inside one part go round a ring.
std::vector<std::size_t> call_rings(const std::vector<std::vector<std::size_t>>& callees) {
    const std::size_t n = callees.size();
    std::vector<std::vector<std::size_t>> callers(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::size_t j : callees[i]) callers[j].push_back(i);
    }
    std::vector<std::size_t> finished;
    finished.reserve(n);
    std::vector<bool> seen(n, false);
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t root = 0; root < n; ++root) {
        if (seen[root]) continue;
        seen[root] = true;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next < callees[node].size()) {
                const std::size_t to = callees[node][next++];
                if (!seen[to]) {
                    seen[to] = true;
                    stack.emplace_back(to, 0);
                }
                continue;
            }
            finished.push_back(node);
            stack.pop_back();
        }
    }
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> part(n, kNone);
    std::vector<std::size_t> todo;
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        if (part[*it] != kNone) continue;
        part[*it] = *it;
        todo.push_back(*it);
        while (!todo.empty()) {
            const std::size_t node = todo.back();
            todo.pop_back();
            for (const std::size_t from : callers[node]) {
                if (part[from] != kNone) continue;
                part[from] = *it;
                todo.push_back(from);
            }
        }
    }
    return part;
}

// Per file, the files it calls by a name they are reached by; a name that
// reaches files of the caller's own controller reaches those only (SLOT from
// a Siemens program runs SLOT.SPF, not SLOT.H). A file never calls itself,
// and a file that holds no program words calls and is called by none. The
// names that reach several files go to `graph.shared`.
void link_calls(std::span<const ProgramSetFile> files, SetGraph& graph, HeldPrograms& held) {
    const auto by_name = files_by_name(files, graph.families, held);
    // Whether the text of file j holds the program `name` (an O word, a
    // PROC header), not only its file name.
    const auto holds = [&](std::size_t j, const std::string& name) {
        const std::vector<std::string>* list = &files[j].held;
        if (files[j].held_unread) {
            const auto read = held.find(files[j].given);
            if (read != held.end()) list = &read->second;
        }
        return std::binary_search(list->begin(), list->end(), name);
    };
    // The files a name reaches: a call finds a program by the O word or
    // PROC header that starts it first, as the run's index does, and a file
    // by its name only when no program file's text holds the program
    // (2000.nc holding O1000 answers to 1000; P2000 runs O2000.nc beside it).
    std::vector<std::size_t> holders;
    const auto reached_by = [&](const std::string& name) -> const std::vector<std::size_t>* {
        const auto found = by_name.find(name);
        if (found == by_name.end()) return nullptr;
        const std::vector<std::size_t>& all = found->second;
        if (all.size() < 2) return &all;
        holders.clear();
        bool program = false;
        for (const std::size_t j : all) {
            if (!holds(j, name)) continue;
            holders.push_back(j);
            program = program || files[j].program;
        }
        return program && holders.size() < all.size() ? &holders : &all;
    };
    const std::size_t n = files.size();
    graph.callees.resize(n);
    graph.foreign.resize(n);
    graph.any.assign(n, false);
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < n; ++i) {
        if (!files[i].program) continue;
        for (const std::string& called : files[i].calls) {
            if (called == kAnyProgram) {
                graph.any[i] = true;
                continue;
            }
            // "12345|2345": the first a program file holds, as the run
            // looks the call up, else the last.
            const std::string* name_of_call = &called;
            std::string part;
            if (called.find(kCallOr) != std::string::npos) {
                std::size_t from = 0;
                while (true) {
                    const std::size_t bar = called.find(kCallOr, from);
                    part = called.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
                    if (bar == std::string::npos) break;
                    const std::vector<std::size_t>* found = reached_by(part);
                    if (found != nullptr &&
                        std::any_of(found->begin(), found->end(), [&](std::size_t j) { return files[j].program; })) {
                        break;
                    }
                    from = bar + 1;
                }
                name_of_call = &part;
            }
            const std::string& name = *name_of_call;
            const std::vector<std::size_t>* reached = reached_by(name);
            if (reached == nullptr) continue;
            const std::vector<std::size_t>& found_files = *reached;
            if (found_files.size() >= 2 &&
                std::none_of(graph.shared.begin(), graph.shared.end(),
                             [&](const ProgramSet::SharedName& s) { return s.name == name; })) {
                preferred_callees(files, graph.families, found_files, i, own);
                if (own.size() >= 2) graph.shared.push_back(ProgramSet::SharedName{name, own});
            }
            preferred_callees(files, graph.families, found_files, i, own, &graph.foreign[i]);
            for (const std::size_t j : own) {
                if (j == i || !files[j].program) continue;
                graph.callees[i].push_back(j);
                graph.named = true;
            }
        }
        graph.named = graph.named || !graph.foreign[i].empty();
    }
}

// A file is a subprogram file when a file outside its ring calls it (a call
// of a file of another controller counts, though no run follows it); when a
// file nobody calls ends the program, so is every file that does not; a
// file without program words is never a program of its own.
std::vector<bool> called_files(std::span<const ProgramSetFile> files, const SetGraph& graph) {
    const std::size_t n = files.size();
    std::vector<bool> called(n, false);
    if (n < 2) return called;
    std::vector<std::vector<std::size_t>> callees = graph.callees;
    for (std::size_t i = 0; i < n; ++i) {
        callees[i].insert(callees[i].end(), graph.foreign[i].begin(), graph.foreign[i].end());
    }
    if (graph.named) {
        const std::vector<std::size_t> part = call_rings(callees);
        std::vector<bool> part_called(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            for (const std::size_t j : callees[i]) {
                if (part[i] != part[j]) part_called[part[j]] = true;
            }
        }
        for (std::size_t i = 0; i < n; ++i) called[i] = part_called[part[i]];
    }
    bool ending_root = false;
    for (std::size_t i = 0; i < n; ++i) ending_root = ending_root || (!called[i] && files[i].ends_program);
    if (ending_root) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!files[i].ends_program) called[i] = true;
        }
    }
    for (std::size_t i = 0; i < n; ++i) called[i] = called[i] || !files[i].program;
    return called;
}

// The runs of a mode, by their first files: the program from the first
// file, or each operation from its own.
std::vector<std::size_t> run_roots(ProgramSetMode mode, const std::vector<bool>& called) {
    std::vector<std::size_t> roots;
    if (mode == ProgramSetMode::Program) {
        roots.push_back(0);
    } else {
        for (std::size_t i = 0; i < called.size(); ++i) {
            if (!called[i]) roots.push_back(i);
        }
    }
    return roots;
}

// What no run in `mode` reaches, and the callers in another controller of
// the files that stay unreached.
void reach(std::span<const ProgramSetFile> files, ProgramSetMode mode, SetGraph& graph) {
    const std::size_t n = files.size();
    std::vector<bool>& unreached = graph.unreached[static_cast<std::size_t>(mode)];
    std::vector<std::optional<std::size_t>>& callers = graph.foreign_callers[static_cast<std::size_t>(mode)];
    unreached.assign(n, false);
    callers.assign(n, std::nullopt);
    // Files described by their reader alone may have calls it did not tell.
    if (n < 2 || std::any_of(files.begin(), files.end(), [](const ProgramSetFile& f) { return !f.text; })) return;
    const std::vector<std::size_t> roots = run_roots(mode, graph.called);
    const std::vector<bool> reached = reached_from(roots, graph, files);
    for (std::size_t i = 0; i < n; ++i) unreached[i] = !reached[i] || !files[i].program;
    if (std::all_of(graph.foreign.begin(), graph.foreign.end(), [](const auto& f) { return f.empty(); })) return;
    // Per run (one program, or each operation with the files it calls): a
    // file of another controller that a file of the run calls, and that the
    // run does not reach.
    for (const std::size_t root : roots) {
        const std::size_t one[] = {root};
        const std::vector<bool> run = mode == ProgramSetMode::Program ? reached : reached_from(one, graph, files);
        for (std::size_t c = 0; c < n; ++c) {
            if (!run[c]) continue;
            for (const std::size_t j : graph.foreign[c]) {
                if (!run[j] && !callers[j]) callers[j] = c;
            }
        }
    }
}

}  // namespace

SetGraph make_set_graph(std::span<const ProgramSetFile> files, ControllerFamily set_family, HeldPrograms& held) {
    SetGraph graph;
    graph.families.reserve(files.size());
    for (const ProgramSetFile& file : files) {
        graph.families.push_back(file.family == ControllerFamily::None ? set_family : file.family);
    }
    link_calls(files, graph, held);
    graph.called = called_files(files, graph);
    reach(files, ProgramSetMode::Program, graph);
    reach(files, ProgramSetMode::Operations, graph);
    return graph;
}

// A file calling through a variable may reach every program file of its
// own controller; that is followed once per controller.
std::vector<bool> reached_from(std::span<const std::size_t> roots, const SetGraph& graph,
                               std::span<const ProgramSetFile> files) {
    const std::size_t n = graph.callees.size();
    std::vector<bool> reached(n, false);
    std::vector<std::size_t> todo;
    for (const std::size_t root : roots) {
        if (root >= n || reached[root]) continue;
        reached[root] = true;
        todo.push_back(root);
    }
    std::vector<ControllerFamily> everything;  // the controllers whose every file is reached
    while (!todo.empty()) {
        const std::size_t at = todo.back();
        todo.pop_back();
        const ControllerFamily own = graph.families[at];
        if (graph.any[at] && std::find(everything.begin(), everything.end(), own) == everything.end()) {
            everything.push_back(own);
            for (std::size_t j = 0; j < n; ++j) {
                if (reached[j] || !files[j].program) continue;
                if (graph.families[j] != own && files[j].written != ControllerFamily::None) continue;
                reached[j] = true;
                todo.push_back(j);
            }
        }
        for (const std::size_t next : graph.callees[at]) {
            if (reached[next]) continue;
            reached[next] = true;
            todo.push_back(next);
        }
    }
    return reached;
}

// ---------------------------------------------------------------------------
// The questions about a set, each read from its graph

const SetGraph& ProgramSet::graph() const {
    if (!graph_) graph_ = std::make_shared<const SetGraph>(make_set_graph(files_, family_, held_read_));
    return *graph_;
}

std::vector<bool> ProgramSet::called_files() const { return graph().called; }

std::vector<bool> ProgramSet::unreached_files(ProgramSetMode mode) const {
    return graph().unreached[static_cast<std::size_t>(mode)];
}

std::vector<std::optional<std::size_t>> ProgramSet::foreign_callers(ProgramSetMode mode) const {
    return graph().foreign_callers[static_cast<std::size_t>(mode)];
}

std::vector<ProgramSet::SharedName> ProgramSet::shared_names() const { return graph().shared; }

bool ProgramSet::calls_by_name() const { return graph().named; }

std::optional<std::size_t> ProgramSet::main_file() const {
    const std::vector<bool>& called = graph().called;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (called[i]) continue;
        if (found) return std::nullopt;
        found = i;
    }
    return found;
}

ProgramSetMode ProgramSet::default_mode() const {
    if (files_.size() == 1 || main_file()) return ProgramSetMode::Program;
    return ProgramSetMode::Operations;
}

}  // namespace tarn

#include "tarn/session/program_set.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "tarn/toolpath/merge.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/dialect_signs.hpp"
#include "tarn/session/pipeline.hpp"
#include "tarn/session/scan.hpp"
#include "dialect_check.hpp"
#include "line_count.hpp"

namespace tarn {
namespace {

bool needs_line_feed(std::string_view text) { return text.empty() || text.back() != '\n'; }

// Why the files cannot run, if they cannot: none at all, one without its
// text, one the engine cannot address. An operation's text holds the
// subprogram files (`called`) after its own.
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

// Who calls whom among the files of a set.
struct CallGraph {
    // Per file, the other files it calls by name.
    std::vector<std::vector<std::size_t>> callees;
    // Per file: it calls a program its text does not name (a P given through
    // a variable), which may be any file.
    std::vector<bool> any;
    bool named = false;  // some file calls another by name
    // Per file, the files of another controller it calls by name where no
    // file of its own controller has that name: they make it a caller all
    // the same (the main program stays the main program), but a run never
    // follows such a call, since the caller's words cannot read that file.
    std::vector<std::vector<std::size_t>> foreign;
    // Per file, the controller it is read in.
    std::vector<ControllerFamily> families;
};
CallGraph call_graph(std::span<const ProgramSetFile> files, ControllerFamily set_family);
std::vector<bool> reached_from(std::span<const std::size_t> roots, const CallGraph& graph,
                               std::span<const ProgramSetFile> files);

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

OperationsLayout operations_layout(std::span<const ProgramSetFile> files, const std::vector<bool>& called,
                                   ControllerFamily set_family) {
    OperationsLayout out;
    for (std::size_t i = 0; i < files.size(); ++i) (called[i] ? out.subprograms : out.operations).push_back(&files[i]);
    out.map.reserve(files.size());
    std::uint64_t next = 1;
    for (const auto* group : {&out.operations, &out.subprograms}) {
        for (const ProgramSetFile* file : *group) {
            out.map.push_back(FileMapEntry{file->name, saturated_lines(next), file->lines, file->aliases});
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
        const CallGraph graph = call_graph(files, set_family);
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

}  // namespace

std::uint32_t program_line_count(std::string_view text) {
    if (text.empty()) return 1;
    return saturated_lines(count_lines(text));
}

SyntaxOptions ProgramSet::syntax_of(std::size_t index) const {
    const ControllerFamily family = index < files_.size() ? files_[index].family : ControllerFamily::None;
    return family == ControllerFamily::None ? syntax_ : dialect_options(family).syntax;
}

namespace {

// A byte-order mark is no part of the program: it would hide the file's
// first word from the call scan and show as a stray character. Lone CR line
// ends are mended as every text is.
void mend_program_text(std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    mend_cr_line_ends(text);
}

}  // namespace

bool ProgramSet::add_once(std::string name, std::string text, ControllerFamily family) {
    mend_program_text(text);
    for (const ProgramSetFile& file : files_) {
        if (file.name == name && file.text && *file.text == text) {
            ++repeated_texts_;
            read_as_.push_back(file.given);
            ++given_;
            return false;
        }
    }
    add_mended(std::move(name), std::move(text), family);
    return true;
}

void ProgramSet::add(std::string name, std::string text, ControllerFamily family) {
    mend_program_text(text);
    add_mended(std::move(name), std::move(text), family);
}

namespace {

// The names calls reach a file by: those of its own syntax and, whatever
// that is, its name as a named call writes it (a subprogram saved under
// ".nc" beside a Siemens main program is called by its stem).
std::vector<std::string> file_call_names(std::string_view name, std::span<const std::string> held,
                                         const SyntaxOptions& syntax) {
    std::vector<std::string> names = program_file_call_names(name, held, syntax);
    if (!syntax.identifiers && !syntax.heidenhain_syntax) {
        const std::vector<std::string> named = program_file_call_names(name, {}, siemens_syntax());
        names.insert(names.end(), named.begin(), named.end());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    return names;
}

bool is_ascii_letter_byte(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool continues_word(unsigned char c) { return is_ascii_digit(c) || is_ascii_letter_byte(c) || c == '_'; }

}  // namespace

bool holds_program_words(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    const std::size_t n = text.size();
    const auto digit = [&](std::size_t at) { return at < n && is_ascii_digit(static_cast<unsigned char>(text[at])); };
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '(') {
            const std::size_t close = text.find_first_of(")\n", i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
            continue;
        }
        if (c == ';') {
            const std::size_t feed = text.find('\n', i + 1);
            if (feed == std::string_view::npos) return false;
            i = feed;
            continue;
        }
        if (c == '#' && digit(i + 1)) return true;
        if (!is_ascii_letter_byte(c) || (i > 0 && continues_word(static_cast<unsigned char>(text[i - 1])))) continue;
        std::size_t at = i + 1;
        if (at < n && (text[at] == '+' || text[at] == '-' || text[at] == '.')) ++at;
        if (digit(at)) return true;
        if (text.substr(i, 9) == "BEGIN PGM") return true;
    }
    return false;
}

void ProgramSet::add_mended(std::string name, std::string text, ControllerFamily family) {
    ProgramSetFile file;
    file.program = holds_program_words(text);
    file.written = family_of_extension(name);
    if (file.written == ControllerFamily::None && file.program) file.written = signature_family(text, name);
    const SyntaxOptions syntax = family == ControllerFamily::None ? syntax_ : dialect_options(family).syntax;
    file.lines = program_line_count(text);
    file.ends_program = file.program && has_program_end(text, syntax);
    ProgramCalls calls = file.program ? scan_program_calls(text, syntax) : ProgramCalls{};
    file.calls = std::move(calls.calls);
    file.names = file_call_names(name, calls.held, syntax);
    file.name = std::move(name);
    file.text = std::move(text);
    file.family = family == family_ ? ControllerFamily::None : family;
    read_as_.push_back(given_);
    file.given = given_++;
    files_.push_back(std::move(file));
}

void ProgramSet::add_described(std::string name, std::uint64_t lines, bool ends_program,
                               std::vector<std::string> calls, std::vector<std::string> held) {
    ProgramSetFile file;
    file.lines = std::max<std::uint32_t>(1, saturated_lines(lines));
    file.ends_program = ends_program;
    file.calls = std::move(calls);
    file.names = file_call_names(name, held, syntax_);
    file.name = std::move(name);
    read_as_.push_back(given_);
    file.given = given_++;
    files_.push_back(std::move(file));
}

std::optional<std::size_t> ProgramSet::file_given_at(std::size_t given) const {
    if (given >= read_as_.size()) return std::nullopt;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].given == read_as_[given]) return i;
    }
    return std::nullopt;
}

void ProgramSet::add_alias(std::size_t index, std::string again) {
    if (index >= files_.size()) return;
    ProgramSetFile& file = files_[index];
    const std::vector<std::string> more = file_call_names(again, {}, syntax_of(index));
    file.names.insert(file.names.end(), more.begin(), more.end());
    std::sort(file.names.begin(), file.names.end());
    file.names.erase(std::unique(file.names.begin(), file.names.end()), file.names.end());
    file.aliases.push_back(std::move(again));
}

ControllerFamily ProgramSet::family_of(std::size_t index) const {
    const ControllerFamily family = index < files_.size() ? files_[index].family : ControllerFamily::None;
    return family == ControllerFamily::None ? family_ : family;
}

std::size_t ProgramSet::program_end_count() const {
    return static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const ProgramSetFile& f) { return f.ends_program; }));
}

namespace {

// Per name, the files it reaches, in the current order.
std::unordered_map<std::string, std::vector<std::size_t>> files_by_name(std::span<const ProgramSetFile> files) {
    std::unordered_map<std::string, std::vector<std::size_t>> by_name;
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const std::string& name : files[i].names) by_name[name].push_back(i);
    }
    return by_name;
}

// Of the files a name reaches, those a call from `caller` runs: the program
// files of the caller's controller, and of them those written for it (by
// extension or text) when there are any. A file of another controller is
// never run in the caller's words; when the name reaches only such files,
// they are left in `foreign`.
template <typename Family>
const std::vector<std::size_t>& preferred_callees(std::span<const ProgramSetFile> files,
                                                  const std::vector<std::size_t>& found, std::size_t caller,
                                                  const Family& family, std::vector<std::size_t>& out,
                                                  std::vector<std::size_t>* foreign = nullptr) {
    out.clear();
    const ControllerFamily own = family(caller);
    // A file written for another controller (by extension or text) is not
    // the caller's, even where one controller was named for every file.
    const auto runs_as_caller = [&](std::size_t j) {
        return family(j) == own && (files[j].written == ControllerFamily::None || files[j].written == own);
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
        return out;
    }
    const auto written = [&](std::size_t j) { return files[j].written == own; };
    if (std::any_of(out.begin(), out.end(), written) && !std::all_of(out.begin(), out.end(), written)) {
        std::erase_if(out, [&](std::size_t j) { return !written(j); });
    }
    return out;
}

// Per file, the files it calls by a name they are reached by; a name that
// reaches files of the caller's own controller reaches those only (SLOT from
// a Siemens program runs SLOT.SPF, not SLOT.H). A file never calls itself,
// and a file that holds no program words calls and is called by none.
CallGraph call_graph(std::span<const ProgramSetFile> files, ControllerFamily set_family) {
    const auto by_name = files_by_name(files);
    const auto family = [&](std::size_t i) {
        return files[i].family == ControllerFamily::None ? set_family : files[i].family;
    };
    CallGraph graph;
    graph.callees.resize(files.size());
    graph.foreign.resize(files.size());
    graph.any.assign(files.size(), false);
    graph.families.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) graph.families.push_back(family(i));
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].program) continue;
        for (const std::string& name : files[i].calls) {
            if (name == kAnyProgram) {
                graph.any[i] = true;
                continue;
            }
            const auto found = by_name.find(name);
            if (found == by_name.end()) continue;
            const std::vector<std::size_t>& named =
                preferred_callees(files, found->second, i, family, own, &graph.foreign[i]);
            for (const std::size_t j : named) {
                if (j == i || !files[j].program) continue;
                graph.callees[i].push_back(j);
                graph.named = true;
            }
        }
        graph.named = graph.named || !graph.foreign[i].empty();
    }
    return graph;
}

// The files a run that starts in `roots` can reach through the calls, the
// roots among them. A file calling through a variable may reach every
// program file of its own controller; that is followed once per controller.
std::vector<bool> reached_from(std::span<const std::size_t> roots, const CallGraph& graph,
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
                if (reached[j] || !files[j].program || graph.families[j] != own) continue;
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

}  // namespace

std::vector<bool> ProgramSet::unreached_files(ProgramSetMode mode) const {
    const std::size_t n = files_.size();
    std::vector<bool> unreached(n, false);
    if (n < 2) return unreached;
    // Files described by their reader alone may have calls it did not tell.
    if (std::any_of(files_.begin(), files_.end(), [](const ProgramSetFile& f) { return !f.text; })) return unreached;
    const CallGraph graph = call_graph(files_, family_);
    std::vector<std::size_t> roots;
    if (mode == ProgramSetMode::Program) {
        roots.push_back(0);
    } else {
        const std::vector<bool> called = called_files();
        for (std::size_t i = 0; i < n; ++i) {
            if (!called[i]) roots.push_back(i);
        }
    }
    const std::vector<bool> reached = reached_from(roots, graph, files_);
    for (std::size_t i = 0; i < n; ++i) unreached[i] = !reached[i] || !files_[i].program;
    return unreached;
}

std::vector<std::optional<std::size_t>> ProgramSet::foreign_callers(ProgramSetMode mode) const {
    std::vector<std::optional<std::size_t>> callers(files_.size());
    if (files_.size() < 2) return callers;
    if (std::any_of(files_.begin(), files_.end(), [](const ProgramSetFile& f) { return !f.text; })) return callers;
    const CallGraph graph = call_graph(files_, family_);
    if (std::all_of(graph.foreign.begin(), graph.foreign.end(), [](const auto& f) { return f.empty(); })) {
        return callers;
    }
    // Per run (one program, or each operation with the files it calls): a
    // file of another controller that a file of the run calls, and that the
    // run does not reach.
    std::vector<std::vector<std::size_t>> runs;
    if (mode == ProgramSetMode::Program) {
        runs.push_back({0});
    } else {
        const std::vector<bool> called = called_files();
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (!called[i]) runs.push_back({i});
        }
    }
    for (const std::vector<std::size_t>& roots : runs) {
        const std::vector<bool> reached = reached_from(roots, graph, files_);
        for (std::size_t c = 0; c < files_.size(); ++c) {
            if (!reached[c]) continue;
            for (const std::size_t j : graph.foreign[c]) {
                if (!reached[j] && !callers[j]) callers[j] = c;
            }
        }
    }
    return callers;
}

std::vector<bool> ProgramSet::called_files() const {
    const std::size_t n = files_.size();
    std::vector<bool> called(n, false);
    if (n < 2) return called;
    const CallGraph graph = call_graph(files_, family_);
    // A call of a file of another controller makes it a subprogram file all
    // the same, though no run follows it.
    std::vector<std::vector<std::size_t>> callees = graph.callees;
    for (std::size_t i = 0; i < n; ++i) {
        callees[i].insert(callees[i].end(), graph.foreign[i].begin(), graph.foreign[i].end());
    }
    if (graph.named) {
        // A ring is called as a whole when a file outside it calls into it.
        const std::vector<std::size_t> part = call_rings(callees);
        std::vector<bool> part_called(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            for (const std::size_t j : callees[i]) {
                if (part[i] != part[j]) part_called[part[j]] = true;
            }
        }
        for (std::size_t i = 0; i < n; ++i) called[i] = part_called[part[i]];
    }
    // A file nobody calls and that does not end the program, beside one
    // that does: a subprogram file reached in a way the scan cannot follow.
    bool ending_root = false;
    for (std::size_t i = 0; i < n; ++i) ending_root = ending_root || (!called[i] && files_[i].ends_program);
    if (ending_root) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!files_[i].ends_program) called[i] = true;
        }
    }
    // A file without program words is never a program of its own.
    for (std::size_t i = 0; i < n; ++i) called[i] = called[i] || !files_[i].program;
    return called;
}

std::vector<ProgramSet::SharedName> ProgramSet::shared_names() const {
    std::vector<SharedName> shared;
    const auto by_name = files_by_name(files_);
    std::vector<std::size_t> reached;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!files_[i].program) continue;
        for (const std::string& name : files_[i].calls) {
            const auto found = by_name.find(name);
            if (found == by_name.end() || found->second.size() < 2) continue;
            if (std::any_of(shared.begin(), shared.end(), [&](const SharedName& s) { return s.name == name; })) continue;
            // As a call finds them: the caller's own controller first.
            preferred_callees(files_, found->second, i, [&](std::size_t j) { return family_of(j); }, reached);
            if (reached.size() >= 2) shared.push_back(SharedName{name, reached});
        }
    }
    return shared;
}

std::optional<std::size_t> ProgramSet::main_file() const {
    const std::vector<bool> called = called_files();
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
        return mode;
    }
    const std::vector<bool> called = called_files();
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
    const std::vector<bool> called = called_files();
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
    FileMap map;
    map.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        map.push_back(FileMapEntry{files_[i].name, starts[i], files_[i].lines, files_[i].aliases});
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

namespace {

constexpr LocalizedText kNoteShared{
    "{name} 在 {files} 都有 —— 呼叫的是 {first}。",
    "{name} is in {files} — calls run the one in {first}.",
    "{name} は {files} にあります —— 呼び出すのは {first} のものです。"};
// The finding of a name that reaches several files of a set.
constexpr std::string_view kSharedNameCode = "macro.program-in-several-files";

// Which file of a set a name held by several of them reaches, in `lang`.
std::string shared_name_note(const ProgramSet& set, const ProgramSet::SharedName& shared, Lang lang) {
    const std::string_view joiner = lang == Lang::En ? ", " : "、";
    std::string files;
    for (const std::size_t i : shared.files) {
        if (!files.empty()) files += joiner;
        files += set.files()[i].name;
    }
    const bool numbered =
        !set.syntax_of(shared.files.front()).identifiers && !set.syntax_of(shared.files.front()).heidenhain_syntax;
    const std::string name = numbered ? "O" + shared.name : shared.name;
    return render_message(lang, kNoteShared,
                          {{"name", name}, {"files", files}, {"first", set.files()[shared.files.front()].name}});
}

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

std::vector<Diagnostic> ProgramSet::unreached_findings(const Session& session, ProgramSetMode mode) const {
    std::vector<Diagnostic> findings;
    const std::vector<bool> unreached = unreached_files(mode);
    const std::vector<std::optional<std::size_t>> foreign = foreign_callers(mode);
    const std::vector<std::uint32_t> starts = operations_start_lines(mode);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if ((!unreached[i] && !foreign[i]) || !files_[i].text) continue;
        if (!files_[i].program) {
            Diagnostic d;
            d.message = render_message(session.lang(), kNotAProgram, {{"file", files_[i].name}});
            d.code = kNotAProgramCode;
            d.severity = Severity::Warning;
            d.pos.line = starts[i];
            d.count = 1;
            d.always_kept = true;
            findings.push_back(std::move(d));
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
        Diagnostic d;
        if (const std::optional<std::size_t> caller = foreign[i]) {
            // Called, but by a program read in other words: its calls are
            // machining the total leaves out.
            d.message = render_message(session.lang(), kOtherController,
                                       {{"file", files_[i].name},
                                        {"its", controller_display_name(family)},
                                        {"caller", files_[*caller].name},
                                        {"theirs", controller_display_name(family_of(*caller))},
                                        {"time", format_duration(seconds, session.lang())}});
            d.code = kOtherControllerCode;
            // The call itself finds no program of its own controller and is
            // counted as left out where it stands; this names the file only.
            d.subject = files_[i].name;
        } else {
            d.message = render_message(session.lang(), kNotCalled,
                                       {{"file", files_[i].name}, {"time", format_duration(seconds, session.lang())}});
            d.code = kNotCalledCode;
        }
        d.severity = Severity::Warning;
        d.pos.line = starts[i];
        d.count = 1;
        d.always_kept = true;
        findings.push_back(std::move(d));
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
                             counted ? std::optional<std::uint64_t>(file.lines) : std::nullopt, {}, family);
        } else {
            const std::vector<bool> blank = unreached_files(mode);
            // The joined text ends the program when any file it runs does.
            bool ends = false;
            for (std::size_t i = 0; i < files_.size(); ++i) ends = ends || (!blank[i] && files_[i].ends_program);
            session.estimate(joined_text(blank), cam_seconds, outputs, ends, std::nullopt, findings, family);
        }
        session.add_findings(shared_name_findings(*this, start_lines(), session.lang()));
        return result;
    }

    OperationsLayout layout = operations_layout(files_, called, family_);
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

namespace {

constexpr LocalizedText kNoteProgram{
    "偵測到 {n} 個檔案，{main} 是主程式，{subs} 是子程式檔 —— 串接後分析。",
    "{n} files: {main} is the main program, {subs} the subprogram files it runs — joined and analysed as one program.",
    "{n} 個のファイル：{main} がメインプログラム、{subs} がサブプログラムのファイル —— 連結して解析します。"};
constexpr LocalizedText kNoteProgramOneSub{
    "偵測到 {n} 個檔案，{main} 是主程式，{subs} 是子程式檔 —— 串接後分析。",
    "{n} files: {main} is the main program, {subs} the subprogram file it runs — joined and analysed as one program.",
    "{n} 個のファイル：{main} がメインプログラム、{subs} がサブプログラムのファイル —— 連結して解析します。"};
constexpr LocalizedText kNoteProgramByEnd{
    "偵測到 {n} 個檔案，其中只有一個含程式結束 —— 視為一支主程式加子程式檔，串接後分析。",
    "{n} files, only one of them ending the program — taken as a main program with subprogram files, joined and "
    "analysed.",
    "{n} 個のファイル、プログラム終了を含むのは 1 つだけ —— メインプログラムとサブプログラムのファイルとして連結して解析します。"};
constexpr LocalizedText kNoteProgramAlone{
    "偵測到 {n} 個檔案，{main} 排在最前面當主程式 —— 串接後分析。",
    "{n} files: {main} runs first as the main program — joined and analysed as one program.",
    "{n} 個のファイル：{main} を先頭のメインプログラムとして —— 連結して解析します。"};
constexpr LocalizedText kNoteOpsWithSubs{
    "偵測到 {n} 個檔案，{k} 道工序（{ops}），{subs} 是子程式檔 —— 各道工序連同它呼叫的子程式檔逐一分析後加總。",
    "{n} files: {k} operations ({ops}); {subs} the subprogram files — each operation analysed with those it calls, then summed.",
    "{n} 個のファイル：{k} 工程（{ops}）、{subs} はサブプログラムのファイル —— 各工程を呼び出すものと一緒に解析して合計します。"};
constexpr LocalizedText kNoteOpsWithOneSub{
    "偵測到 {n} 個檔案，{k} 道工序（{ops}），{subs} 是子程式檔 —— 各道工序連同它呼叫的子程式檔逐一分析後加總。",
    "{n} files: {k} operations ({ops}); {subs} the subprogram file — each operation analysed with it where it calls it, then summed.",
    "{n} 個のファイル：{k} 工程（{ops}）、{subs} はサブプログラムのファイル —— 各工程をそれと一緒に解析して合計します。"};
constexpr LocalizedText kNoteOpsAllEnd{
    "偵測到 {n} 個檔案，各自含程式結束 —— 視為獨立工序，逐一分析後加總。",
    "{n} files, each ending the program — analysed as separate operations, then summed.",
    "{n} 個のファイル、それぞれプログラム終了を含む —— 独立した工程として解析して合計します。"};
constexpr LocalizedText kNoteOpsSomeEnd{
    "偵測到 {n} 個檔案，其中 {ends} 個含程式結束（{words}）—— 視為獨立工序，逐一分析後加總。",
    "{n} files, {ends} of them ending the program ({words}) — analysed as separate operations, then summed.",
    "{n} 個のファイル、うち {ends} 個がプログラム終了（{words}）を含む —— 独立した工程として解析して合計します。"};
constexpr LocalizedText kNoteOpsNoEnd{
    "偵測到 {n} 個檔案，沒有一個含程式結束（{words}）—— 視為各自獨立的工序程式{kind}，逐一分析後加總。",
    "{n} files, none ending the program ({words}) — each taken as an operation of its own{kind}, analysed and summed.",
    "{n} 個のファイル、どれもプログラム終了（{words}）を含まない —— それぞれ独立した工程{kind}として解析して合計します。"};
// How a program that does not end the program ends instead, per controller.
constexpr LocalizedText kEndsWithM99{"（以 M99 收尾的那一種）", " (the kind ending with M99)", "（M99 で終わる種類）"};
constexpr LocalizedText kEndsWithM17{"（以 M17／RET 收尾的那一種）", " (the kind ending with M17 / RET)",
                                     "（M17／RET で終わる種類）"};

constexpr LocalizedText kNoteRepeated{
    "{again} 和 {first} 是同一個檔案 —— 只讀一次。",
    "{again} is the same file as {first} — read once.",
    "{again} と {first} は同じファイルです —— 一度だけ読みます。"};
constexpr LocalizedText kNoteRepeatedSame{
    "{again} 給了不只一次 —— 只讀一次。",
    "{again} is given more than once — read once.",
    "{again} が複数回指定されています —— 一度だけ読みます。"};
constexpr LocalizedText kNoteUnreached{
    "{files} 沒有被呼叫到 —— 沒有算進去。",
    "Nothing calls {files} — not counted in.",
    "{files} はどこからも呼び出されません —— 合計に入りません。"};

constexpr LocalizedText kNoteOtherController{
    "{files} 寫給的控制器和呼叫它的程式不同，讀不懂 —— 呼叫它的地方的加工沒有算進去。",
    "{files}: written for another controller than the program calling it — the machining of its calls is not "
    "counted in.",
    "{files} は呼び出し元とは別の制御装置向けで読めません —— その呼び出しの加工は合計に入りません。"};

constexpr LocalizedText kNoteNotAProgram{
    "{files} 不是 NC 程式 —— 沒有讀進去。",
    "{files}: not an NC program — not read.",
    "{files} は NC プログラムではありません —— 読み込みません。"};

// Appends one sentence to another: English puts a blank between them,
// Chinese and Japanese follow their full stop without one.
void append_sentence(std::string& text, std::string_view sentence, Lang lang) {
    if (sentence.empty()) return;
    if (!text.empty() && lang == Lang::En) text.push_back(' ');
    text += sentence;
}

// The program-end words of a controller.
std::string_view end_words(ControllerFamily family) {
    return family == ControllerFamily::Heidenhain ? "END PGM" : "M02／M30";
}

}  // namespace

std::string program_set_note(const ProgramSet& set, ProgramSetMode mode, Lang lang) {
    std::string repeated;
    for (const ProgramSet::Repeat& repeat : set.repeats()) {
        append_sentence(repeated,
                        render_message(lang, repeat.again == repeat.first ? kNoteRepeatedSame : kNoteRepeated,
                                       {{"again", repeat.again}, {"first", repeat.first}}),
                        lang);
    }
    if (set.size() < 2) return repeated;
    const std::vector<bool> called = set.called_files();
    const std::string_view joiner = lang == Lang::En ? ", " : "、";
    const auto names_of = [&](auto keep) {
        std::string names;
        for (std::size_t i = 0; i < set.size(); ++i) {
            if (!keep(i)) continue;
            if (!names.empty()) names += joiner;
            names += set.files()[i].name;
        }
        return names;
    };
    const std::string n = format_uint(set.size());
    const auto program = [&](std::size_t i) { return set.files()[i].program; };
    const std::string subs = names_of([&](std::size_t i) { return called[i] && program(i); });
    std::string note;
    if (mode == ProgramSetMode::Program) {
        // The main program runs first.
        const std::string main = set.files().front().name;
        // The subprogram files it runs: not those no run reaches, named below.
        const std::vector<bool> idle = set.unreached_files(mode);
        const std::string others = names_of([&](std::size_t i) { return i > 0 && program(i) && !idle[i]; });
        // No file calls another, one alone ends the program and runs first.
        const bool calls = call_graph(set.files(), set.family()).named;
        const bool by_end = !calls && set.program_end_count() == 1 && set.files().front().ends_program;
        note = render_message(lang, by_end                         ? kNoteProgramByEnd
                                    : others.empty() || called[0] ? kNoteProgramAlone
                                    : others.find(joiner) == std::string::npos ? kNoteProgramOneSub
                                                                : kNoteProgram,
                              {{"n", n}, {"main", main}, {"subs", others}});
    } else if (!subs.empty()) {
        const std::size_t operations = static_cast<std::size_t>(std::count(called.begin(), called.end(), false));
        std::size_t sub_count = 0;
        for (std::size_t i = 0; i < set.size(); ++i) sub_count += called[i] && program(i) ? 1 : 0;
        note = render_message(lang, sub_count == 1 ? kNoteOpsWithOneSub : kNoteOpsWithSubs,
                              {{"n", n},
                               {"k", format_uint(operations)},
                               {"ops", names_of([&](std::size_t i) { return !called[i]; })},
                               {"subs", subs}});
    } else {
        const std::size_t ends = set.program_end_count();
        // The words of the controllers the files are read in, each once.
        ControllerFamily family = set.files().front().family;
        std::string words;
        for (const ProgramSetFile& file : set.files()) {
            if (file.family != family) family = ControllerFamily::None;
            const std::string_view own = end_words(file.family == ControllerFamily::None ? set.family() : file.family);
            if (words.find(own) != std::string::npos) continue;
            if (!words.empty()) words += joiner;
            words += own;
        }
        if (family == ControllerFamily::None) family = set.family();
        const std::string kind = family == ControllerFamily::Heidenhain ? std::string()
                                 : family == ControllerFamily::Siemens  ? render_message(lang, kEndsWithM17)
                                                                        : render_message(lang, kEndsWithM99);
        const LocalizedText& text = ends == set.size() ? kNoteOpsAllEnd : ends > 0 ? kNoteOpsSomeEnd : kNoteOpsNoEnd;
        note = render_message(lang, text, {{"n", n}, {"ends", format_uint(ends)}, {"words", words}, {"kind", kind}});
    }
    append_sentence(note, repeated, lang);
    const std::vector<bool> unreached = set.unreached_files(mode);
    const std::vector<std::optional<std::size_t>> foreign = set.foreign_callers(mode);
    const std::string idle = names_of([&](std::size_t i) { return unreached[i] && program(i) && !foreign[i]; });
    if (!idle.empty()) append_sentence(note, render_message(lang, kNoteUnreached, {{"files", idle}}), lang);
    const std::string other = names_of([&](std::size_t i) { return foreign[i].has_value(); });
    if (!other.empty()) append_sentence(note, render_message(lang, kNoteOtherController, {{"files", other}}), lang);
    const std::string stray = names_of([&](std::size_t i) { return !program(i) && set.files()[i].text.has_value(); });
    if (!stray.empty()) append_sentence(note, render_message(lang, kNoteNotAProgram, {{"files", stray}}), lang);
    for (const ProgramSet::SharedName& shared : set.shared_names()) {
        append_sentence(note, shared_name_note(set, shared, lang), lang);
    }
    return note;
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
    const OperationsLayout layout = operations_layout(files_, called, family_);
    return scan_operations(session, layout.texts, layout.shared, layout.map, layout.families, layout.reached);
}

namespace {

// A file given again is counted once per repeat.
constexpr LocalizedText kRepeatedOne{"有一個檔案給了兩次 —— 只讀一次。", "One file was given twice — it is read once.",
                                     "同じファイルが 2 回渡されました —— 1 回だけ読みます。"};
constexpr LocalizedText kRepeatedMany{"有檔案重複給了 {n} 次 —— 同一個檔案只讀一次。",
                                      "Files were given again {n} times — each file is read once.",
                                      "同じファイルが重複して {n} 回渡されました —— 各ファイルは 1 回だけ読みます。"};

}  // namespace

std::string program_set_repeats_note(std::size_t repeated, Lang lang) {
    if (repeated == 0) return {};
    return render_message(lang, repeated == 1 ? kRepeatedOne : kRepeatedMany, {{"n", format_uint(repeated)}});
}

std::string program_set_description(const ProgramSet& set, ProgramSetMode mode, Lang lang, std::size_t repeated) {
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
    out += "NOTE\t";
    std::string note = program_set_note(set, mode, lang);
    append_sentence(note, program_set_repeats_note(repeated + set.repeated_texts(), lang), lang);
    for (const char c : note) out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
    out.push_back('\n');
    return out;
}

}  // namespace tarn

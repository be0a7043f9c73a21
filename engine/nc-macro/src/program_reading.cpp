// What a program file is and what it calls, from the parser's blocks: the
// call forms as the expander reads them (fanuc_calls.cpp, call_forms.cpp),
// without running anything.

#include "tarn/macro/program_reading.hpp"

#include "tarn/macro/expander.hpp"

#include <map>
#include <set>
#include <span>
#include <string>

#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/parse/parser.hpp"
#include "call_names.hpp"
#include "expander_detail.hpp"
#include "names.hpp"
#include "subprograms.hpp"

namespace tarn {

// Named apart: the call forms of the expander keep helpers of these names.
namespace program_reading {

class Names {
public:
    void add(std::string name) {
        if (name.empty() || names_.size() >= kMaxCalledNames) return;
        names_.insert(std::move(name));
    }
    std::vector<std::string> take() { return std::vector<std::string>(names_.begin(), names_.end()); }

private:
    std::set<std::string, std::less<>> names_;
};

bool is_word_byte(unsigned char c) { return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_'; }

// The word's letter stands at the start of a word and its number follows
// it at once (padding bytes, which the lexer passes over, aside): G1, X-10., R1=5; not T 12 nor the T of
// "part12".
bool written_with_number(const Word& word, std::string_view text) {
    const std::size_t at = word.start;
    if (at >= text.size() || word.letter == 0) return false;
    if (at > 0 && is_word_byte(static_cast<unsigned char>(text[at - 1]))) return false;
    std::size_t next = at + 1;
    while (next < text.size() && is_padding_byte(static_cast<unsigned char>(text[next]))) ++next;
    if (next < text.size() && (text[next] == '+' || text[next] == '-' || text[next] == '.')) ++next;
    return next < text.size() && is_ascii_digit(static_cast<unsigned char>(text[next]));
}

bool block_holds_program_words(const Block& block, std::string_view text, const SyntaxOptions& options) {
    if (block.o) return true;
    // A PROC header starts a program, whatever its body holds (a stub that
    // only returns is called all the same).
    if (options.identifiers && proc_header_name(block.items, text)) return true;
    for (const BlockItem& item : block.items) {
        if (const Word* word = item.word()) {
            if (options.heidenhain_syntax || written_with_number(*word, text)) return true;
        } else if (item.statement() && !options.identifiers) {
            return true;
        }
    }
    return false;
}

// Fanuc: G65 and G66 call the program of the block's last P, as do M98 and
// M198; an M98 alone without L calls the program of its whole P when one is
// loaded, else reads its P as m98_call_target does (P31000 calls 1000):
// "31000|1000". A P that is no written program number (an expression, a
// variable) or none may reach any program.
void fanuc_calls(const Block& block, Names& calls, Names& held) {
    if (block.o) {
        if (const auto key = program_key(*block.o)) held.add(format_uint(*key));
    }
    bool call = false;
    bool m98_alone = true;
    bool has_l = false;
    const Word* p = nullptr;
    for (const BlockItem& item : block.items) {
        const Word* word = item.word();
        if (!word) continue;
        if (word->letter == 'P') p = word;
        if (word->letter == 'L') has_l = true;
        const NumberLiteral* number = word->number();
        if (!number || word->negative || (word->letter != 'G' && word->letter != 'M')) continue;
        const std::optional<double> value = number->optional_value();
        if (!value) continue;
        const auto code = code_integer(*value);
        if (!code || *value != static_cast<double>(*code)) continue;
        if (word->letter == 'G' ? (*code == 65 || *code == 66) : (*code == 98 || *code == 198)) {
            call = true;
            if (word->letter == 'G' || *code == 198) m98_alone = false;
        }
    }
    if (!call) return;
    std::optional<std::uint32_t> program;
    std::optional<std::uint32_t> otherwise;
    if (p && p->number() && !p->negative) {
        if (const std::optional<double> value = p->number()->optional_value()) {
            program = program_key(*value);
            if (program && m98_alone && !has_l) {
                const auto target = m98_call_target(*value, std::nullopt);
                if (target && target->program != *program) otherwise = target->program;
            }
        }
    }
    if (!program) {
        calls.add(std::string(kAnyProgram));
    } else if (otherwise) {
        calls.add(format_uint(*program) + kCallOr + format_uint(*otherwise));
    } else {
        calls.add(format_uint(*program));
    }
}

std::span<const std::uint32_t> argument_nodes(const Block& block, const NamedCall& call) {
    if (call.args.empty() || call.args.end > block.call_args.size()) return {};
    return std::span<const std::uint32_t>(block.call_args).subspan(call.args.start, call.args.end - call.args.start);
}

// The first quoted text after `from` on its line, without its quotes.
std::optional<std::string> quoted_after(std::string_view text, std::size_t from) {
    std::size_t at = from;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    const std::size_t close = text.find_first_of("\"\n", at + 1);
    if (close == std::string_view::npos || text[close] != '"') return std::nullopt;
    return std::string(text.substr(at + 1, close - at - 1));
}

// The texts a Siemens program sets its text variables to (PRG="SUB1"),
// every one of them, and the variables it calls through (CALL PRG): after
// the last block such a call reaches each program the variable is ever set
// to, as a run may; a variable never set is a program's own name.
struct TextVariables {
    std::map<std::string, std::set<std::string>, std::less<>> values;
    std::set<std::string, std::less<>> called;

    void note_assignment(const Block& block, std::string_view text) {
        for (const BlockItem& item : block.items) {
            const Statement* statement = item.statement();
            const Statement::Assign* assign = statement ? statement->get<Statement::Assign>() : nullptr;
            if (!assign || assign->target >= block.exprs.size() || assign->value >= block.exprs.size()) continue;
            const Expr& target = block.exprs[assign->target];
            const Expr& value = block.exprs[assign->value];
            if (target.kind != ExprKind::Name || value.kind != ExprKind::Text) continue;
            values[fold_name(TextSpan{target.name.start, target.name.end}.view(text))].insert(
                std::string(value.text.view(text)));
        }
    }
    void resolve(Names& calls) const {
        for (const std::string& key : called) {
            const auto found = values.find(key);
            if (found == values.end()) {
                calls.add(file_stem_program_name(key));
                continue;
            }
            for (const std::string& value : found->second) calls.add(file_stem_program_name(value));
        }
    }
};

// CALL's name is a quoted text of its own (CALL "SUB1"), not a variable.
bool names_a_text(const Block& block, const NamedCall& call) {
    const NamedCall::Range args = call.args;
    if (args.end <= args.start || args.end - args.start != 1 || args.start >= block.call_args.size()) return false;
    const std::uint32_t node = block.call_args[args.start];
    return node < block.exprs.size() && block.exprs[node].kind == ExprKind::Text;
}

// Siemens, as the expander's named call forms read a block.
void siemens_calls(const Block& block, std::string_view text, Names& calls, Names& held, TextVariables& texts) {
    static const StringVariables kNoTexts;
    texts.note_assignment(block, text);
    std::vector<const NamedCall*> named;
    for (const BlockItem& item : block.items) {
        if (const NamedCall* call = item.named_call()) named.push_back(call);
    }
    const auto name_of = [&](const NamedCall& call) { return span_program_name(call.name, text); };
    const auto keyword = [&](std::size_t i, std::string_view word) {
        return i < named.size() && named[i]->args.empty() && name_of(*named[i]) == word;
    };
    if (!named.empty()) {
        const std::string head = name_of(*named[0]);
        // SETINT names an interrupt routine that runs only when its input
        // fires; REPEAT and REPEATB run a section of this program.
        if (head == "RET" || head == "EXTERNAL" || head == "EXTERN" || head == "CALLPATH" || head == "ISOCALL" ||
            head == "SETINT" || head == "REPEAT" || head == "REPEATB" || is_siemens_structure_word(head)) {
            return;
        }
        if (head == "PROC") {
            if (const auto span = proc_header_name(block.items, text)) held.add(normalise_subprogram_name(span->view(text)));
            return;
        }
        if (head == "CALL") {
            if (named.size() > 1 && !keyword(1, "BLOCK")) {
                const std::string name = resolve_call_name(*named[1], block.exprs, block.call_args, text, kNoTexts);
                if (names_a_text(block, *named[1])) {
                    calls.add(file_stem_program_name(name));
                } else {
                    texts.called.insert(name);  // the variable's key, read with the run's names
                }
            }
            return;
        }
        if (head == "PCALL" && named.size() > 1) {
            calls.add(name_of(*named.back()));
            return;
        }
        if (head == "MCALL") {
            if (named.size() > 1) {
                calls.add(name_of(*named[1]));
            } else if (const auto name = l_word_program_name(block.items, text)) {
                calls.add(*name);
            }
            return;
        }
        if (head == "EXTCALL") {
            const auto nodes = argument_nodes(block, *named[0]);
            auto path = nodes.empty() ? std::nullopt : text_value_of(block.exprs, nodes[0], text, kNoTexts);
            if (!path) path = quoted_after(text, named[0]->name.end);
            if (path) calls.add(file_stem_program_name(*path));
            return;
        }
    }
    // Any named command that is no word of the dialect's own may name a
    // program; an L with digits calls one.
    for (const NamedCall* call : named) {
        if (!is_siemens_word(call->name.view(text))) calls.add(name_of(*call));
    }
    if (const auto name = l_word_program_name(block.items, text)) calls.add(*name);
}

// HEIDENHAIN: CALL PGM and %name with the program's path, its extension
// kept when written.
void heidenhain_calls(const Block& block, std::string_view text, Names& calls) {
    static const StringVariables kNoTexts;
    for (const BlockItem& item : block.items) {
        const NamedCall* call = item.named_call();
        if (!call || !is_program_call(call->name.view(text))) continue;
        const auto nodes = argument_nodes(block, *call);
        const auto path = nodes.empty() ? std::nullopt : text_value_of(block.exprs, nodes[0], text, kNoTexts);
        if (path) calls.add(file_program_name(*path));
        return;
    }
}

}  // namespace program_reading

ProgramReading read_program(std::string_view text, const SyntaxOptions& options) {
    using namespace program_reading;
    ProgramReading out;
    Names calls;
    Names held;
    TextVariables texts;
    Parser parser(text, options, Lang::En);
    while (const Block* block = parser.next_block()) {
        out.program_words = out.program_words || block_holds_program_words(*block, text, options);
        if (options.heidenhain_syntax) {
            heidenhain_calls(*block, text, calls);
        } else if (options.identifiers) {
            siemens_calls(*block, text, calls, held, texts);
        } else {
            fanuc_calls(*block, calls, held);
        }
    }
    texts.resolve(calls);
    out.calls = calls.take();
    out.held = held.take();
    return out;
}

bool holds_program_words(std::string_view text, const SyntaxOptions& options) {
    Parser parser(text, options, Lang::En);
    while (const Block* block = parser.next_block()) {
        if (program_reading::block_holds_program_words(*block, text, options)) return true;
    }
    return false;
}

}  // namespace tarn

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
#include "call_recognition.hpp"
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

// The word is written as an assignment to its address: its letter or name,
// the number of an indexed address, then '=' (X=10, X=IC(5), AP=90, A2=0).
bool written_as_assignment(const Word& word, std::string_view text) {
    std::size_t at = word.start;
    if (at >= text.size() || word.letter == 0) return false;
    if (at > 0 && is_word_byte(static_cast<unsigned char>(text[at - 1]))) return false;
    const auto letter = [&](std::size_t i) {
        return (static_cast<unsigned>(static_cast<unsigned char>(text[i]) | 0x20) - 'a') < 26u;
    };
    if (!letter(at)) return false;
    while (at < text.size() && letter(at)) ++at;
    while (at < text.size() && is_ascii_digit(static_cast<unsigned char>(text[at]))) ++at;
    while (at < text.size() && is_blank_byte(static_cast<unsigned char>(text[at]))) ++at;
    return at < text.size() && text[at] == '=';
}

// A Siemens block that runs or calls something by name: an assignment
// (R1=5, NAME=…), RET, a call form (CALL, PCALL, MCALL, EXTCALL), or a
// command written with its arguments (CYCLE81(…), MSG(…)). Prose holds none.
bool siemens_statement(const Block& block, std::string_view text) {
    for (const BlockItem& item : block.items) {
        const Statement* statement = item.statement();
        if (statement && statement->get<Statement::Assign>()) return true;
        const NamedCall* named = item.named_call();
        if (named && !named->args.empty()) return true;
    }
    using F = SiemensCallForm;
    switch (recognise_siemens_call(CallBlockView{block.items, block.exprs, block.call_args}, text).form) {
        case F::Return:
        case F::Call:
        case F::PCall:
        case F::ModalCall:
        case F::ExtCall: return true;
        default: return false;
    }
}

bool block_holds_program_words(const Block& block, std::string_view text, const SyntaxOptions& options) {
    if (block.o) return true;
    // A PROC header starts a program, whatever its body holds (a stub that
    // only returns is called all the same).
    if (options.identifiers && proc_header_name(block.items, text)) return true;
    for (const BlockItem& item : block.items) {
        if (const Word* word = item.word()) {
            if (options.heidenhain_syntax || written_with_number(*word, text)) return true;
            if (options.identifiers && written_as_assignment(*word, text)) return true;
        } else if (item.statement() && !options.identifiers) {
            return true;
        }
    }
    return options.identifiers && !options.heidenhain_syntax && siemens_statement(block, text);
}

// The name a call reaches a program by: "12345", or for a call of choices
// "12345|2345" (the first that a file holds, else the next).
std::string choice_names(std::span<const ProgramChoice> programs) {
    std::string name;
    for (const ProgramChoice& choice : programs) {
        if (!name.empty()) name += kCallOr;
        name += format_uint(choice.program);
    }
    return name;
}

// A word's value as the text writes it: a number, or a value only a run
// knows (an expression, a variable).
KnownValue written_value(const Word& word) {
    KnownValue out{true, std::nullopt};
    if (const NumberLiteral* number = word.number()) {
        if (const std::optional<double> value = number->optional_value()) out.value = word.negative ? -*value : *value;
    }
    return out;
}

// Fanuc: what the run's call words would call, with the values the text
// writes; a P the text does not write as a number may reach any program.
void fanuc_calls(const Block& block, Names& calls, Names& held, std::vector<double>& m_codes) {
    if (block.o) {
        if (const auto key = program_key(*block.o)) held.add(format_uint(*key));
    }
    FanucCallWords words;
    m_codes.clear();
    const Word* p = nullptr;
    const Word* l = nullptr;
    for (const BlockItem& item : block.items) {
        const Word* word = item.word();
        if (!word) continue;
        if (word->letter == 'P') p = word;
        if (word->letter == 'L') l = word;
        if (word->letter != 'G' && word->letter != 'M') continue;
        const std::optional<double> value = written_value(*word).value;
        if (!value) continue;
        if (word->letter == 'M') {
            m_codes.push_back(*value);
            continue;
        }
        words.g65 = words.g65 || *value == 65.0;
        words.g66 = words.g66 || *value == 66.0;
    }
    // Only G65, G66 and M words call.
    if (!words.g65 && !words.g66 && m_codes.empty()) return;
    if (p) words.p = written_value(*p);
    if (l) words.l = written_value(*l);
    words.m_codes = m_codes;
    // Read as one file of several: M198 reaches another file.
    const FanucCall call = recognise_fanuc_call(words, FanucCallRules{false, false, true});
    if (call.form == FanucCallForm::None || call.form == FanucCallForm::Return) return;
    if (call.any_program) {
        calls.add(std::string(kAnyProgram));
    } else if (!call.programs().empty()) {
        calls.add(choice_names(call.programs()));
    }
}

// The numbers a text joined with "<<" takes where the text writes them;
// a variable's value only a run knows.
class WrittenNumbers final : public TextNumbers {
public:
    std::optional<double> number(std::span<const Expr> pool, std::uint32_t node) const override {
        if (node >= pool.size() || !pool[node].is_number()) return std::nullopt;
        return pool[node].number.optional_value();
    }
};

// The text a text node stands for where the text writes it (`texts`: the
// text variables as far as the text tells them); kAnyProgram for a joined
// text whose value only a run knows.
std::string written_text(const Block& block, std::uint32_t node, std::string_view text,
                         const StringVariables& texts) {
    static const WrittenNumbers kNumbers;
    if (const auto value = text_value_of(block.exprs, node, text, texts, &kNumbers)) return *value;
    return std::string(kAnyProgram);
}

std::string written_text(const Block& block, std::uint32_t node, std::string_view text) {
    static const StringVariables kNoTexts;
    return written_text(block, node, text, kNoTexts);
}

// The texts a program sets its text variables to (PRG="SUB1", QS10 =
// "SUB.H"), every one of them, and the variables it calls through (CALL
// PRG, CALL PGM QS10): after the last block such a call reaches each
// program the variable is ever set to, as a run may; a Siemens variable
// never set is a program's own name, a QS parameter never set names none.
// A text joined from values only a run knows may reach any program.
struct TextVariables {
    std::map<std::string, std::set<std::string>, std::less<>> values;
    std::set<std::string, std::less<>> called;        // reached by the stem (Siemens)
    std::set<std::string, std::less<>> called_paths;  // reached by the whole name (CALL PGM)
    // Each variable's text from its last assignment, where the text tells it.
    StringVariables last;

    void note_assignment(const Block& block, std::string_view text) {
        for (const BlockItem& item : block.items) {
            const Statement* statement = item.statement();
            const Statement::Assign* assign = statement ? statement->get<Statement::Assign>() : nullptr;
            if (!assign || assign->target >= block.exprs.size() || assign->value >= block.exprs.size()) continue;
            const Expr& target = block.exprs[assign->target];
            const Expr& value = block.exprs[assign->value];
            if (target.kind != ExprKind::Name) continue;
            const std::string_view name = TextSpan{target.name.start, target.name.end}.view(text);
            // QS10 = QS1 takes the text of QS1.
            const bool copied = value.kind == ExprKind::Name && is_text_parameter(name);
            if (value.kind != ExprKind::Text && !copied) continue;
            std::string key = fold_name(name);
            std::string written = written_text(block, assign->value, text, last);
            if (written == kAnyProgram) {
                last.erase(key);
            } else {
                last[key] = written;
            }
            values[std::move(key)].insert(std::move(written));
        }
    }
    void resolve(Names& calls) const {
        for (const std::string& key : called) {
            const auto found = values.find(key);
            if (found == values.end()) {
                calls.add(file_stem_program_name(key));
                continue;
            }
            for (const std::string& value : found->second) {
                calls.add(value == kAnyProgram ? value : file_stem_program_name(value));
            }
        }
        for (const std::string& key : called_paths) {
            const auto found = values.find(key);
            if (found == values.end()) continue;
            for (const std::string& value : found->second) {
                calls.add(value == kAnyProgram ? value : file_program_name(value));
            }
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

CallBlockView view_of(const Block& block) { return CallBlockView{block.items, block.exprs, block.call_args}; }

// Siemens: what the run's named call forms would call.
void siemens_calls(const Block& block, std::string_view text, Names& calls, Names& held, TextVariables& texts) {
    static const StringVariables kNoTexts;
    texts.note_assignment(block, text);
    const CallBlockView view = view_of(block);
    const SiemensCall call = recognise_siemens_call(view, text);
    using F = SiemensCallForm;
    switch (call.form) {
        case F::ProcHeader:
            if (const auto span = proc_header_name(block.items, text)) held.add(normalise_subprogram_name(span->view(text)));
            return;
        case F::Call:
            if (!call.target) return;  // a section of this program
            if (names_a_text(block, *call.target)) {
                const std::string name = written_text(block, block.call_args[call.target->args.start], text);
                calls.add(name == kAnyProgram ? name : file_stem_program_name(name));
            } else {
                // The variable's key, read with the run's names.
                texts.called.insert(resolve_call_name(*call.target, block.exprs, block.call_args, text, kNoTexts));
            }
            return;
        case F::PCall: calls.add(span_program_name(call.target->name, text)); return;
        case F::ModalCall:
            if (call.target) {
                calls.add(span_program_name(call.target->name, text));
            } else if (const auto name = l_word_program_name(block.items, text)) {
                calls.add(*name);
            }
            return;
        case F::ExtCall:
            if (const auto path = siemens_extcall_path(*call.head, view, text, kNoTexts)) {
                calls.add(file_stem_program_name(*path));
            }
            return;
        case F::ByName: break;
        default: return;
    }
    // The run calls the first of the block's names that is loaded, else its
    // L word's program: "NAME|L10".
    std::string choices;
    const auto add_choice = [&choices](const std::string& name) {
        if (!choices.empty()) choices += kCallOr;
        choices += name;
    };
    for (const BlockItem& item : block.items) {
        const NamedCall* named = item.named_call();
        if (named && may_name_subprogram(*named, text)) add_choice(span_program_name(named->name, text));
    }
    if (const auto name = l_word_program_name(block.items, text)) add_choice(*name);
    calls.add(std::move(choices));
}

// HEIDENHAIN: CALL PGM and %name with the program's path, its extension
// kept when written; CALL PGM QS10 with each text QS10 is set to.
void heidenhain_calls(const Block& block, std::string_view text, Names& calls, TextVariables& texts) {
    static const StringVariables kNoTexts;
    texts.note_assignment(block, text);
    const CallBlockView view = view_of(block);
    if (const NamedCall* call = heidenhain_program_call(view, text)) {
        if (const auto parameter = program_parameter(*call, view, text)) {
            texts.called_paths.insert(*parameter);
        } else if (const auto name = heidenhain_callee(*call, view, text, kNoTexts)) {
            calls.add(*name);
        }
    }
}

}  // namespace program_reading

ProgramReading read_program(std::string_view text, const SyntaxOptions& options) {
    using namespace program_reading;
    ProgramReading out;
    Names calls;
    Names held;
    TextVariables texts;
    std::vector<double> m_codes;
    Parser parser(text, options, Lang::En);
    while (const Block* block = parser.next_block()) {
        out.program_words = out.program_words || block_holds_program_words(*block, text, options);
        if (options.heidenhain_syntax) {
            heidenhain_calls(*block, text, calls, texts);
        } else if (options.identifiers) {
            siemens_calls(*block, text, calls, held, texts);
        } else {
            fanuc_calls(*block, calls, held, m_codes);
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

#include "call_recognition.hpp"

#include <algorithm>

#include "tarn/core/text.hpp"
#include "tarn/macro/expander.hpp"
#include "tarn/macro/scan.hpp"
#include "call_names.hpp"
#include "expander_detail.hpp"
#include "names.hpp"
#include "subprograms.hpp"

namespace tarn {

namespace {

// The programs a P names for `form`, in lookup order.
void choose_programs(FanucCall& call, const FanucCallWords& words) {
    if (!words.p.written) return;
    if (!words.p.value) {
        call.any_program = true;
        return;
    }
    const std::optional<std::uint32_t> whole = program_key(*words.p.value);
    if (!whole) return;
    const auto add = [&call](std::uint32_t program, std::uint32_t passes) {
        call.choices[call.choice_count++] = ProgramChoice{program, passes};
    };
    if (words.l.written) {
        // An L counts the passes; one only the run knows leaves them at 1 here.
        const auto target = m98_call_target(*words.p.value, words.l.value.value_or(1.0));
        add(*whole, target ? target->passes : 1);
        return;
    }
    if (call.form != FanucCallForm::Subprogram) {
        add(*whole, 1);
        return;
    }
    // M98 without L: a P that names a loaded program calls it once (O12345
    // on a control of five-digit program numbers); only otherwise do its
    // leading digits count the passes of the program of its last four.
    const std::optional<SubprogramCallTarget> split = m98_call_target(*words.p.value, std::nullopt);
    if (split && split->program != *whole) add(*whole, 1);
    if (split) add(split->program, split->passes);
}

// The M word's call form, None for any other M code.
FanucCallForm m_form(double m, const FanucCallRules& rules, const FanucCallWords& words) {
    const auto code = code_integer(m);
    if (!code) return FanucCallForm::None;
    if (*code == 98 && !rules.heidenhain_syntax) return FanucCallForm::Subprogram;
    if (*code == 99 && !rules.heidenhain_syntax) return FanucCallForm::Return;
    if (*code == 198 && rules.numbered_files && !rules.heidenhain_syntax) {
        // An M198 without a usable P is passed over.
        if (!words.p.written) return FanucCallForm::None;
        if (words.p.value && !program_key(*words.p.value)) return FanucCallForm::None;
        return FanucCallForm::FileSubprogram;
    }
    return FanucCallForm::None;
}

}  // namespace

FanucCall recognise_fanuc_call(const FanucCallWords& words, const FanucCallRules& rules) {
    FanucCall call;
    if (words.g65) {
        call.form = FanucCallForm::Macro;
    } else if (words.g66) {
        call.form = FanucCallForm::ModalMacro;
    } else {
        call.cancels_modal = words.g67;
        // Siemens programs return with M2, M17 and M30; HEIDENHAIN reads M99
        // as a cycle call.
        if (rules.named_calls) return call;
        for (const double m : words.m_codes) {
            call.form = m_form(m, rules, words);
            if (call.form != FanucCallForm::None) break;
        }
    }
    if (call.form != FanucCallForm::None && call.form != FanucCallForm::Return) choose_programs(call, words);
    return call;
}

std::span<const std::uint32_t> call_argument_nodes(const CallBlockView& block, const NamedCall& call) {
    if (call.args.empty() || call.args.end > block.call_args.size()) return {};
    return block.call_args.subspan(call.args.start, call.args.end - call.args.start);
}

namespace {

// A keyword item (BLOCK, TO) counts only without arguments.
bool is_keyword(const NamedCall* call, std::string_view word, std::string_view text) {
    return call != nullptr && call->args.empty() && span_program_name(call->name, text) == word;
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

}  // namespace

SiemensCall recognise_siemens_call(const CallBlockView& block, std::string_view text) {
    SiemensCall call;
    const NamedCall* named[3] = {nullptr, nullptr, nullptr};
    const NamedCall* last = nullptr;
    std::size_t count = 0;
    for (const BlockItem& item : block.items) {
        const NamedCall* n = item.named_call();
        if (!n) continue;
        if (count < 3) named[count] = n;
        last = n;
        ++count;
    }
    if (count == 0) return call;
    call.head = named[0];
    const std::string head = span_program_name(named[0]->name, text);
    using F = SiemensCallForm;
    if (head == "RET") {
        call.form = F::Return;
    } else if (head == "PROC") {
        call.form = F::ProcHeader;
    } else if (head == "EXTERNAL" || head == "EXTERN" || head == "CALLPATH" || head == "SETINT" ||
               is_siemens_structure_word(head)) {
        // SETINT names an interrupt routine, which runs only when its input
        // fires: the name is no call.
        call.form = F::Declaration;
    } else if (head == "SETAL") {
        call.form = F::Alarm;
    } else if (head == "ISOCALL") {
        call.form = F::IsoCall;
    } else if (head == "REPEAT" || head == "REPEATB") {
        call.form = F::Repeat;
        call.line = head == "REPEATB";
    } else if (head == "CALL") {
        call.form = F::Call;
        if (count > 1 && !is_keyword(named[1], "BLOCK", text)) {
            call.target = named[1];
            call.section = is_keyword(named[2], "BLOCK", text);
        } else {
            call.section = count > 1;
        }
    } else if (head == "PCALL" && count > 1) {
        call.form = F::PCall;
        call.target = last;
    } else if (head == "MCALL") {
        call.form = F::ModalCall;
        call.target = named[1];
    } else if (head == "EXTCALL") {
        call.form = F::ExtCall;
        call.target = named[0];
    }
    return call;
}

std::string siemens_call_callee(const NamedCall& target, const CallBlockView& block, std::string_view text,
                                const StringVariables& texts, const TextNumbers* numbers) {
    return file_stem_program_name(resolve_call_name(target, block.exprs, block.call_args, text, texts, numbers));
}

std::optional<std::string> siemens_extcall_path(const NamedCall& head, const CallBlockView& block, std::string_view text,
                                                const StringVariables& texts) {
    const auto nodes = call_argument_nodes(block, head);
    auto path = nodes.empty() ? std::nullopt : text_value_of(block.exprs, nodes[0], text, texts);
    // EXTCALL "NAME" without parentheses: the quoted text after it.
    if (!path) path = quoted_after(text, head.name.end);
    return path;
}

bool may_name_subprogram(const NamedCall& call, std::string_view text) { return !is_siemens_word(call.name.view(text)); }

const NamedCall* heidenhain_program_call(const CallBlockView& block, std::string_view text) {
    for (const BlockItem& item : block.items) {
        const NamedCall* call = item.named_call();
        if (call && is_program_call(call->name.view(text))) return call;
    }
    return nullptr;
}

std::optional<std::string> heidenhain_callee(const NamedCall& call, const CallBlockView& block, std::string_view text,
                                             const StringVariables& texts) {
    const auto nodes = call_argument_nodes(block, call);
    const auto path = nodes.empty() ? std::nullopt : text_value_of(block.exprs, nodes[0], text, texts);
    // Written with its extension, the call reaches the file of that whole
    // name only (CALL PGM SLOT.H never runs SLOT.SPF).
    if (!path) return std::nullopt;
    return file_program_name(*path);
}

std::optional<std::string> program_parameter(const NamedCall& call, const CallBlockView& block, std::string_view text) {
    const auto nodes = call_argument_nodes(block, call);
    if (nodes.empty() || nodes[0] >= block.exprs.size() || block.exprs[nodes[0]].kind != ExprKind::Name) {
        return std::nullopt;
    }
    const NameExpr& name = block.exprs[nodes[0]].name;
    return fold_name(TextSpan{name.start, name.end}.view(text));
}

}  // namespace tarn

// The call forms of the Siemens and Heidenhain dialects: subprograms called
// by name, by L number, with CALL, PCALL, EXTCALL and the modal MCALL; the
// section calls CALL BLOCK ... TO ...; RET; the declarations passed over; the
// refused ISOCALL; the Heidenhain label calls CALL LBL (as a subprogram call
// returning at LBL 0, or with REP as a section repeat) and the program calls
// CALL PGM and %name.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/macro/scan.hpp"
#include "call_names.hpp"
#include "call_recognition.hpp"
#include "expander_core.hpp"
#include "expander_messages.hpp"
#include "flow_messages.hpp"
#include "names.hpp"
#include "subprograms.hpp"
#include "expander_detail.hpp"

namespace tarn {

namespace {

// The named calls of a block, in order: the first few kept, the last one
// and the count, without allocating.
struct NamedCalls {
    static constexpr std::size_t kKept = 6;
    std::array<const NamedCall*, kKept> kept{};
    const NamedCall* last = nullptr;
    std::size_t count = 0;

    explicit NamedCalls(const BufferedBlock& block) {
        for (const BlockItem& item : block.items) {
            const NamedCall* call = item.named_call();
            if (!call) continue;
            if (count < kKept) kept[count] = call;
            last = call;
            ++count;
        }
    }
    // Item i (0-based), or nothing.
    const NamedCall* at(std::size_t i) const { return i < count && i < kKept ? kept[i] : nullptr; }
};

std::optional<BlockOutcome> as_block_outcome(StatementOutcome outcome) {
    switch (outcome) {
        case StatementOutcome::Consumed: return BlockOutcome::Consumed;
        case StatementOutcome::EndExpansion: return BlockOutcome::EndExpansion;
        case StatementOutcome::Continue: break;
    }
    return std::nullopt;
}

CallBlockView view_of(const BufferedBlock& block) { return CallBlockView{block.items, block.exprs, block.call_args}; }

std::span<const std::uint32_t> argument_nodes(const BufferedBlock& block, const NamedCall& call) {
    return call_argument_nodes(view_of(block), call);
}

}  // namespace

// CALL PGM (the two words in capitals) or one word starting with "%".
bool is_program_call(std::string_view name) {
    if (!name.empty() && name[0] == '%') return split_white_space(name).size() == 1;
    if (name.size() < 8 || name.substr(0, 4) != "CALL") return false;
    const std::vector<std::string_view> words = split_white_space(name);
    return words.size() == 2 && words[0] == "CALL" && words[1] == "PGM";
}

class CallForms {
public:
    // ---- Siemens -------------------------------------------------------

    static std::optional<BlockOutcome> siemens(ExpanderCore& e, const BufferedBlock& block, std::uint64_t index) {
        const SourcePos pos = e.current_.pos;
        const SiemensCall call = recognise_siemens_call(view_of(block), e.text_);
        using F = SiemensCallForm;
        switch (call.form) {
            case F::Return: return e.leave_subprogram() ? BlockOutcome::Consumed : BlockOutcome::EndExpansion;
            // A PROC header reached by running into it, declarations, and
            // the structure words of programs written at the machine
            // (GROUP_BEGIN ... GROUP_END around a step, WORKPIECE naming the
            // blank): none of them takes time.
            case F::ProcHeader: {
                const NamedCalls calls(block);
                if (e.call_stack_.empty() && calls.count > 1) {
                    e.declare_parameters_not_given(block, calls.at(1)->name.view(e.text_), pos);
                }
                return BlockOutcome::Consumed;
            }
            case F::Declaration: return BlockOutcome::Consumed;
            case F::Alarm: return raise_alarm(e, block, *call.head, FlowMessages::setal_alarm, pos);
            case F::IsoCall:
                e.diagnostics_.report(FlowMessages::isocall_unsupported, pos);
                return BlockOutcome::Consumed;
            case F::Repeat: return as_block_outcome(repeat(e, block, NamedCalls(block), call.line, index, pos));
            case F::Call: return as_block_outcome(call_form(e, block, call, pos));
            case F::PCall: return as_block_outcome(pcall(e, block, *call.target, pos));
            case F::ModalCall: return as_block_outcome(mcall(e, block, call, pos));
            case F::ExtCall: return as_block_outcome(extcall(e, block, *call.head, pos));
            case F::ByName: break;
        }
        return as_block_outcome(plain_call(e, block, pos));
    }

    // An alarm the program raises (SETAL(n), FN 14: ERROR = n): the run
    // ends here with the alarm number, the call's first argument.
    static BlockOutcome raise_alarm(ExpanderCore& e, const BufferedBlock& block, const NamedCall& call,
                                    const MessageDef& message, SourcePos pos) {
        const auto nodes = argument_nodes(block, call);
        const std::vector<MacroValue> values = e.eval_arguments(block.exprs, nodes.first(std::min<std::size_t>(nodes.size(), 1)), pos);
        const double number = !values.empty() && values[0].has_number() ? values[0].number : 0.0;
        e.diagnostics_.report(message, pos, {{"alarm", format_shortest(number)}});
        return BlockOutcome::EndExpansion;
    }

    // ---- Heidenhain ----------------------------------------------------

    // FN 14: ERROR = n (D14 P01 n in ISO programs), kept by the parser as
    // the call "FN 14" ("D14") with n.
    static std::optional<BlockOutcome> heidenhain_error(ExpanderCore& e, const BufferedBlock& block) {
        for (const BlockItem& item : block.items) {
            const NamedCall* call = item.named_call();
            if (!call) continue;
            const std::string_view name = call->name.view(e.text_);
            if (name.size() < 3 || (name[0] != 'F' && name[0] != 'f' && name[0] != 'D' && name[0] != 'd')) {
                return std::nullopt;
            }
            const std::vector<std::string_view> words = split_white_space(name);
            // FN 14 may be written glued (FN14: ERROR = n), as the control reads it.
            const bool fn14 = (words.size() == 2 && ascii_iequals(words[0], "FN") && words[1] == "14") ||
                              (words.size() == 1 && ascii_iequals(words[0], "FN14"));
            const bool d14 = words.size() == 1 && (words[0] == "D14" || words[0] == "d14");
            if (!fn14 && !d14) return std::nullopt;
            return raise_alarm(e, block, *call, FlowMessages::fn14_error, e.current_.pos);
        }
        return std::nullopt;
    }

    // FN 18: SYSREAD ..., kept by the parser as the call "FN 18": a read of
    // the control's live data, named once per read however often it runs.
    static std::optional<BlockOutcome> heidenhain_system_read(ExpanderCore& e, const BufferedBlock& block) {
        for (const BlockItem& item : block.items) {
            const NamedCall* call = item.named_call();
            if (!call) continue;
            const std::string_view name = call->name.view(e.text_);
            if (name.size() < 4 || (name[0] != 'F' && name[0] != 'f')) return std::nullopt;
            // "FN 18", or "FN18" as the number is glued to the word.
            const std::vector<std::string_view> words = split_white_space(name);
            const bool spaced = words.size() == 2 && ascii_iequals(words[0], "FN") && words[1] == "18";
            const bool glued = words.size() == 1 && ascii_iequals(words[0], "FN18");
            if (!spaced && !glued) return std::nullopt;
            const SourcePos pos = e.current_.pos;
            // The parameter read into keeps its value, 0 when it had none.
            const auto nodes = argument_nodes(block, *call);
            if (!nodes.empty() && nodes[0] < block.exprs.size() && block.exprs[nodes[0]].kind == ExprKind::Name) {
                const NameExpr& target = block.exprs[nodes[0]].name;
                const std::string_view parameter = TextSpan{target.start, target.end}.view(e.text_);
                e.variables_.define_unknown(parameter);
            }
            // The read as written on its line, up to its comment: the name it
            // is shown by.
            std::string_view read = call->name.start < e.text_.size() ? e.text_.substr(call->name.start) : name;
            read = read.substr(0, std::min(read.find('\n'), read.find(';')));
            while (!read.empty() && (read.back() == ' ' || read.back() == '\t' || read.back() == '\r' ||
                                     read.back() == '\n' || read.back() == '~')) {
                read.remove_suffix(1);
            }
            const std::string shown = replace_invalid_utf8(read);
            if (e.variables_.first_input_read(input_key(shown))) {
                e.diagnostics_.report(FlowMessages::system_read, pos, {{"read", shown}});
            }
            return BlockOutcome::Consumed;
        }
        return std::nullopt;
    }

    static std::optional<BlockOutcome> heidenhain_program_call(ExpanderCore& e, const BufferedBlock& block) {
        const NamedCall* call = tarn::heidenhain_program_call(view_of(block), e.text_);
        if (!call) return std::nullopt;
        const SourcePos pos = e.current_.pos;
        const std::optional<std::string> name = heidenhain_callee(*call, view_of(block), e.text_, e.string_variables_);
        if (!name) {
            // A QS parameter that holds no text names no program.
            if (const std::optional<std::string> parameter = program_parameter(*call, view_of(block), e.text_)) {
                e.diagnostics_.report(FlowMessages::program_name_unknown, pos, {{"name", *parameter}});
            } else {
                report_subprogram_not_found(e, "?", pos);
            }
            return BlockOutcome::Consumed;
        }
        // The parser takes every "%name" but the text's first one for a
        // call; in a program of several files, the header and end lines of a
        // file name that file itself.
        if (call->name.view(e.text_)[0] == '%' && names_own_file(e, *name)) return std::nullopt;
        return as_block_outcome(call_by_name(e, *name, {}, 1, pos));
    }

    static StatementOutcome call_label(ExpanderCore& e, const BufferedBlock& block, const Statement::CallLabel& statement,
                                       std::uint64_t index, SourcePos pos) {
        std::string_view label = statement.label.view(e.text_);
        if (!e.string_variables_.empty()) {
            // A QS parameter may name the label.
            const auto it = e.string_variables_.find(fold_name(label));
            if (it != e.string_variables_.end()) label = it->second;
        }
        std::uint32_t count = 0;
        if (statement.repeat) {
            const MacroValue value = e.eval(block.exprs, statement.repeat.value, pos);
            if (value.has_number()) {
                const double r = std::round(value.number);
                count = r <= 0.0 ? 0u : r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
            }
        }
        const auto [first, last] = e.program_of(index);
        const auto target = e.find_label(label, first, last);
        if (!target) {
            const std::string shown = replace_invalid_utf8(label);
            e.diagnostics_.report(FlowMessages::call_label_not_found, pos, {{"label", shown}});
            return StatementOutcome::Consumed;
        }

        if (count > 0) {
            // Repeat the section from the label: CALL LBL 1 REP 2 runs it
            // three times in all, then goes on after this block.
            const auto it = e.repeat_counts_.try_emplace(index, count).first;
            if (it->second == 0) {
                e.repeat_counts_.erase(it);
                return StatementOutcome::Continue;
            }
            --it->second;
            if (*target < index && e.count_pass(~*target, pos, false) == StatementOutcome::EndExpansion) {
                return StatementOutcome::EndExpansion;
            }
            e.pc_ = *target;
            return StatementOutcome::Consumed;
        }

        // Call the labelled section; it returns at the next LBL 0.
        CallFrame frame;
        frame.label_call = true;
        frame.body_start = *target + 1;
        return enter_section_call(e, frame, pos);
    }

    // Runs blocks `first` to `last` (both included) as a call, `repeats`
    // times over.
    static StatementOutcome enter_block_range_call(ExpanderCore& e, std::uint64_t first, std::uint64_t last,
                                                   SourcePos pos, std::uint32_t repeats = 1) {
        CallFrame frame;
        frame.end_block = last;
        frame.body_start = first;  // the labelled block itself runs first
        return enter_section_call(e, frame, pos, repeats);
    }

    // The section repeats, block `index` holding them:
    //   REPEATB label P=n          the labelled line;
    //   REPEAT label P=n           from the label, written before, to the
    //                              line before REPEAT, or to the first
    //                              ENDLABEL after the label;
    //   REPEAT label1 label2 P=n   from label1 to label2, both included.
    // A label written before the REPEAT is the nearest one before it;
    // otherwise the first after it (for REPEAT label, only with an ENDLABEL
    // after it). The section runs n times (once without P), then the run goes
    // on after the REPEAT: what it runs through on its way counts as the
    // control runs it, before or after.
    static StatementOutcome repeat(ExpanderCore& e, const BufferedBlock& block, const NamedCalls& calls, bool line,
                                   std::uint64_t index, SourcePos pos) {
        const NamedCall* from_call = calls.at(1);
        if (!from_call) {
            e.diagnostics_.report(FlowMessages::repeat_label_not_found, pos, {{"label", "?"}});
            return StatementOutcome::Consumed;
        }
        const std::optional<std::uint32_t> repeats = repeat_count(e, block, pos);
        if (!repeats) return StatementOutcome::Consumed;

        const auto [first, last] = e.program_of(index);
        const std::string from_label =
            resolve_call_name(*from_call, block.exprs, block.call_args, e.text_, e.string_variables_);
        const std::optional<std::uint64_t> before = e.find_last_label(from_label, first, index);
        const std::optional<std::uint64_t> start = before ? before : e.find_label(from_label, index + 1, last);
        std::optional<std::uint64_t> end;
        std::string missing = from_label;
        if (start && line) {
            end = start;
        } else if (start && calls.count > 2) {
            missing = resolve_call_name(*calls.at(2), block.exprs, block.call_args, e.text_, e.string_variables_);
            end = e.find_label(missing, *start + 1, last);
        } else if (start) {
            end = e.find_label("ENDLABEL", *start + 1, before ? index : last);
            if (!end && before) end = index - 1;
            if (!end) missing = "ENDLABEL";
        }
        if (!end) {
            const std::string shown = replace_invalid_utf8(missing);
            e.diagnostics_.report(FlowMessages::repeat_label_not_found, pos, {{"label", shown}});
            return StatementOutcome::Consumed;
        }
        return enter_block_range_call(e, *start, *end, pos, *repeats);
    }

    // The P word of a REPEAT: a count of 1 or more (P=R1 evaluated), at
    // most as many as a call repeats (a larger one is said); none, with a
    // finding, for a count the control refuses.
    static std::optional<std::uint32_t> repeat_count(ExpanderCore& e, const BufferedBlock& block, SourcePos pos) {
        for (const BlockItem& item : block.items) {
            const Word* word = item.word();
            if (!word || word->letter != 'P') continue;
            double value = 0.0;
            if (const NumberLiteral* number = word->number()) {
                value = number->optional_value().value_or(0.0);
                if (word->negative) value = -value;
            } else if (const ExprRef* expr = word->expr()) {
                const MacroValue v = e.eval(block.exprs, expr->index, pos);
                value = v.has_number() ? v.number : 0.0;
                if (word->negative) value = -value;
            }
            if (!(value >= 1.0)) {
                const std::string shown = format_shortest(value);
                e.diagnostics_.report(FlowMessages::repeat_count_invalid, pos, {{"p", shown}});
                return std::nullopt;
            }
            if (std::trunc(value) > static_cast<double>(kMaxCallRepeats)) {
                const std::string shown = format_shortest(std::trunc(value));
                const std::string cap = format_uint(kMaxCallRepeats);
                e.diagnostics_.report(FlowMessages::repeat_count_cut, pos, {{"p", shown}, {"cap", cap}});
                return kMaxCallRepeats;
            }
            return static_cast<std::uint32_t>(std::trunc(value));
        }
        return 1;
    }

private:
    // True when `name` is the file the running block belongs to.
    static bool names_own_file(const ExpanderCore& e, std::string_view name) {
        return e.subprograms_.starts_at(name, e.current_segment().first);
    }

    // Calls a section of this program that names no subprogram (a label
    // section or a block range), `repeats` times, from `frame.body_start`;
    // refused at the depth limit, which ends the expansion.
    static StatementOutcome enter_section_call(ExpanderCore& e, CallFrame frame, SourcePos pos,
                                               std::uint32_t repeats = 1) {
        if (e.call_stack_.size() >= e.limits_.max_call_depth) {
            const std::string cap = format_uint(e.limits_.max_call_depth);
            e.diagnostics_.report(ExpanderMessages::subprogram_depth_limit, pos, {{"cap", cap}});
            return StatementOutcome::EndExpansion;
        }
        frame.return_pc = e.pc_;
        frame.repeats_left = repeats;
        frame.parent_call_site = e.current_call_site_;
        frame.callee = kNoCallee;
        e.call_stack_.push_back(frame);
        e.current_call_site_ =
            e.push_site(e.current_call_site_, CallSiteCall{CallSiteCall::kCall, kNoCallee, pos.line, 0});
        e.pc_ = frame.body_start;
        return StatementOutcome::Consumed;
    }

    static void report_subprogram_not_found(ExpanderCore& e, std::string_view name, SourcePos pos) {
        const std::string shown = replace_invalid_utf8(name);
        e.diagnostics_.report(e.is_other_controller_program(name) ? FlowMessages::program_other_controller
                                                                  : FlowMessages::subprogram_not_found,
                              pos, {{"name", shown}});
    }

    // Calls the subprogram `name` when the index has it; otherwise reports it.
    static StatementOutcome call_by_name(ExpanderCore& e, std::string_view name, std::span<const MacroValue> arguments,
                                         std::uint32_t repeats, SourcePos pos) {
        const auto index = e.subprograms_.find(name);
        if (!index) {
            report_subprogram_not_found(e, name, pos);
            return StatementOutcome::Consumed;
        }
        return e.enter_subprogram(*index, arguments, repeats, pos, false, std::nullopt);
    }

    static std::string written_name(const ExpanderCore& e, const NamedCall& call) {
        return span_program_name(call.name, e.text_);
    }

    // A keyword item (BLOCK, TO) counts only without arguments.
    static bool is_keyword(const ExpanderCore& e, const NamedCall* call, std::string_view word) {
        return call && call->args.empty() && written_name(e, *call) == word;
    }

    // A block naming a subprogram among its named calls, or by its L word.
    static StatementOutcome plain_call(ExpanderCore& e, const BufferedBlock& block, SourcePos pos) {
        if (!e.subprograms_.empty() || !e.other_controller_programs_.empty()) {
            for (const BlockItem& item : block.items) {
                const NamedCall* call = item.named_call();
                if (!call) continue;
                // A command of the dialect's own is never a program's name.
                if (!may_name_subprogram(*call, e.text_)) continue;
                const std::string name = written_name(e, *call);
                const auto index = e.subprograms_.find(name);
                if (!index) {
                    // A file of the set the program cannot read: its call
                    // is left out here, not taken for a command.
                    if (!e.is_other_controller_program(name)) continue;
                    e.diagnostics_.report(FlowMessages::program_other_controller_by_name, pos,
                                          {{"name", replace_invalid_utf8(name)}});
                    return StatementOutcome::Consumed;
                }
                const std::vector<MacroValue> arguments =
                    e.eval_arguments(block.exprs, argument_nodes(block, *call), pos);
                return e.enter_subprogram(*index, arguments, repetitions_from_p(block.items), pos, false,
                                          std::nullopt);
            }
        }
        const auto name = l_word_program_name(block.items, e.text_);
        if (!name) return StatementOutcome::Continue;  // commands for the interpreter, cycles among them
        return call_by_name(e, *name, {}, repetitions_from_p(block.items), pos);
    }

    static StatementOutcome call_form(ExpanderCore& e, const BufferedBlock& block, const SiemensCall& call,
                                      SourcePos pos) {
        if (!call.target) {
            if (!call.section) return StatementOutcome::Consumed;
            // CALL BLOCK a TO b: a section of this program.
            const auto [first, last] = e.current_program();
            return block_range(e, block, NamedCalls(block), 2, first, last, std::nullopt, pos);
        }
        const ExpanderCore::TextNumbersAt numbers(e, pos);
        const std::string callee =
            siemens_call_callee(*call.target, view_of(block), e.text_, e.string_variables_, &numbers);
        if (!call.section) return call_by_name(e, callee, {}, 1, pos);

        // CALL name BLOCK a TO b: a section of the subprogram.
        const auto index = e.subprograms_.find(callee);
        if (!index) {
            report_subprogram_not_found(e, callee, pos);
            return StatementOutcome::Consumed;
        }
        const NamedSubprogram& subprogram = e.subprograms_[*index];
        const std::uint64_t first = subprogram.proc_block.value_or(subprogram.body_start);
        const std::uint64_t last = e.program_of(first).second;
        return block_range(e, block, NamedCalls(block), 3, first, last, index, pos);
    }

    // The labels at items `at` and `at` + 2 with TO between them, searched
    // in [first, last); `callee` set for CALL name BLOCK.
    static StatementOutcome block_range(ExpanderCore& e, const BufferedBlock& block, const NamedCalls& calls,
                                        std::size_t at, std::uint64_t first, std::uint64_t last,
                                        std::optional<std::uint64_t> callee, SourcePos pos) {
        const NamedCall* from_call = calls.at(at);
        const NamedCall* to_call = calls.at(at + 2);
        if (!from_call || !to_call || !is_keyword(e, calls.at(at + 1), "TO")) {
            e.diagnostics_.report(FlowMessages::block_label_not_found, pos, {{"label", "BLOCK … TO …"}});
            return StatementOutcome::Consumed;
        }
        const std::string from_label =
            resolve_call_name(*from_call, block.exprs, block.call_args, e.text_, e.string_variables_);
        const std::string to_label =
            resolve_call_name(*to_call, block.exprs, block.call_args, e.text_, e.string_variables_);
        const auto from = e.find_label(from_label, first, last);
        const auto to = e.find_label(to_label, first, last);
        if (from && to && *to >= *from) {
            if (!callee) return enter_block_range_call(e, *from, *to, pos);
            return e.enter_subprogram(*callee, {}, 1, pos, false, std::make_pair(*from, *to));
        }
        const std::string shown = replace_invalid_utf8(from ? to_label : from_label);
        e.diagnostics_.report(FlowMessages::block_label_not_found, pos, {{"label", shown}});
        return StatementOutcome::Consumed;
    }

    static StatementOutcome pcall(ExpanderCore& e, const BufferedBlock& block, const NamedCall& callee, SourcePos pos) {
        const std::string name = written_name(e, callee);
        const auto index = e.subprograms_.find(name);
        if (!index) {
            report_subprogram_not_found(e, name, pos);
            return StatementOutcome::Consumed;
        }
        const std::vector<MacroValue> arguments = e.eval_arguments(block.exprs, argument_nodes(block, callee), pos);
        return e.enter_subprogram(*index, arguments, repetitions_from_p(block.items), pos, false,
                                  std::nullopt);
    }

    static StatementOutcome extcall(ExpanderCore& e, const BufferedBlock& block, const NamedCall& call, SourcePos pos) {
        const std::optional<std::string> path = siemens_extcall_path(call, view_of(block), e.text_, e.string_variables_);
        if (!path) {
            report_subprogram_not_found(e, "EXTCALL", pos);
            return StatementOutcome::Consumed;
        }
        return call_by_name(e, file_stem_program_name(*path), {}, 1, pos);
    }

    // MCALL name makes a subprogram modal, MCALL alone switches it off.
    static StatementOutcome mcall(ExpanderCore& e, const BufferedBlock& block, const SiemensCall& call, SourcePos pos) {
        if (call.target) {
            const NamedCall& target = *call.target;
            const auto index = e.subprograms_.find(written_name(e, target));
            if (!index) {
                // A name that is no subprogram (a cycle): off, and the block
                // goes on to the interpreter.
                e.mcall_target_.reset();
                return StatementOutcome::Continue;
            }
            e.mcall_target_ =
                ModalSubprogramCall{*index, e.eval_arguments(block.exprs, argument_nodes(block, target), pos)};
            return StatementOutcome::Consumed;
        }
        if (const auto name = l_word_program_name(block.items, e.text_)) {
            if (const auto index = e.subprograms_.find(*name)) {
                e.mcall_target_ = ModalSubprogramCall{*index, {}};
            } else {
                report_subprogram_not_found(e, *name, pos);
            }
            return StatementOutcome::Consumed;
        }
        e.mcall_target_.reset();
        return StatementOutcome::Continue;
    }
};

std::optional<BlockOutcome> ExpanderCore::run_named_commands(const BufferedBlock& block, std::uint64_t index) {
    if (named_calls_) {
        if (const auto outcome = CallForms::siemens(*this, block, index)) return outcome;
    }
    if (heidenhain_calls_) {
        if (const auto outcome = CallForms::heidenhain_error(*this, block)) return outcome;
        if (const auto outcome = CallForms::heidenhain_system_read(*this, block)) return outcome;
        return CallForms::heidenhain_program_call(*this, block);
    }
    return std::nullopt;
}

StatementOutcome ExpanderCore::execute_call_label(const BufferedBlock& block, const Statement& statement,
                                              std::uint64_t index, SourcePos pos) {
    const Statement::CallLabel* call = statement.get<Statement::CallLabel>();
    if (!call) return StatementOutcome::Continue;
    return CallForms::call_label(*this, block, *call, index, pos);
}

}  // namespace tarn

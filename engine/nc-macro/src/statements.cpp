// Macro statements: assignments, IF, WHILE ... DO, END, GOTO, and the pass
// counting that bounds every loop.

#include <algorithm>
#include <cmath>
#include <string>

#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/macro/feed_words.hpp"
#include "expander_core.hpp"
#include "expander_messages.hpp"
#include "messages.hpp"
#include "expander_detail.hpp"
#include "names.hpp"

namespace tarn {

namespace {

// Writing the alarm variable stops the control with that alarm.
bool is_alarm_variable(double number) { return std::fabs(number - 3000.0) <= 1e-6; }

// The text of the block's first comment without its brackets, as the
// control shows it beside the alarm number.
std::string_view alarm_text(const BufferedBlock& block, std::string_view text) {
    for (const BlockItem& item : block.items) {
        const BlockItem::Comment* comment = item.comment();
        if (!comment || comment->end > text.size() || comment->start > comment->end) continue;
        std::string_view body = text.substr(comment->start, comment->end - comment->start);
        if (!body.empty() && body.front() == '(') body.remove_prefix(1);
        if (!body.empty() && body.back() == ')') body.remove_suffix(1);
        return trim_white_space(body);
    }
    return {};
}

}  // namespace

void declare_named(VariableStore& store, std::string_view name) {
    if (!store.lookup_named(name)) store.define_named(name, MacroValue::of(0.0));
}

StatementOutcome ExpanderCore::execute_statement(const BufferedBlock& block, const Statement& statement,
                                             std::uint64_t index, SourcePos pos) {
    switch (statement.kind()) {
        case StatementKind::Assign:
            return execute_assign(block, *statement.get<Statement::Assign>(), pos);
        case StatementKind::If:
            return execute_if(block, *statement.get<Statement::If>(), pos);
        case StatementKind::While:
            return execute_while(block, *statement.get<Statement::While>(), index, pos);
        case StatementKind::End:
            return execute_end(*statement.get<Statement::End>(), pos);
        case StatementKind::Goto:
            return goto_sequence_number(eval(block.exprs, statement.get<Statement::Goto>()->target, pos), pos);
        case StatementKind::Popen:
        case StatementKind::Pclos:
        case StatementKind::Print:
            return execute_output_statement(block, statement, index, pos);
        case StatementKind::CallLabel:
            return execute_call_label(block, statement, index, pos);
        default:
            break;
    }
    if (is_control(statement.kind())) return execute_control_statement(block, statement, index, pos);
    return StatementOutcome::Continue;
}

std::optional<double> ExpanderCore::TextNumbersAt::number(std::span<const Expr> pool, std::uint32_t node) const {
    DiagnosticList quiet(core_->diagnostics_.lang);
    EvalContext silent = core_->eval_context(pos_, 0, quiet, true);
    const MacroValue value = eval_expr(pool, node, silent);
    core_->evaluated_nodes_ += silent.evaluated_nodes;
    if (silent.alarm || value.is_null()) return std::nullopt;
    return value.number;
}

StatementOutcome ExpanderCore::execute_assign(const BufferedBlock& block, const Statement::Assign& assign,
                                          SourcePos pos) {
    const std::span<const Expr> pool = block.exprs;
    if (assign.target < pool.size() && pool[assign.target].kind == ExprKind::Name) {
        const NameExpr& target = pool[assign.target].name;
        const std::string_view name = TextSpan{target.start, target.end}.view(text_);
        if (assign.value < pool.size() && pool[assign.value].kind == ExprKind::Text) {
            const TextNumbersAt numbers(*this, pos);
            auto value = text_value_of(pool, assign.value, text_, string_variables_, &numbers);
            // A string formula of a parameter that holds no text gives none.
            if (!value && options_.heidenhain_syntax) {
                string_variables_.erase(fold_name(name));
                return StatementOutcome::Continue;
            }
            if (!value) value = std::string(pool[assign.value].text.view(text_));
            string_variables_[fold_name(name)] = std::move(*value);
            return StatementOutcome::Continue;
        }
        // QS10 = QS1: a string formula of one parameter takes its text.
        if (options_.heidenhain_syntax && assign.value < pool.size() && pool[assign.value].kind == ExprKind::Name &&
            is_text_parameter(name)) {
            if (auto value = text_value_of(pool, assign.value, text_, string_variables_)) {
                string_variables_[fold_name(name)] = std::move(*value);
                return StatementOutcome::Continue;
            }
        }
        const MacroValue value = assigned_value(pool, assign.value, pos);
        if (target.dollar) {
            if (is_tool_data(name) || is_setting_data(name)) return StatementOutcome::Continue;
            if (is_frame_data(name)) {
                diagnostics_.report(kMacroFrameWriteNotApplied, pos, {{"name", replace_invalid_utf8(name)}});
            } else if (!is_machine_output(name)) {
                diagnostics_.report(ExpanderMessages::assign_system_variable_unsupported, pos, {{"name", name}});
            } else if (variables_.first_output_write(input_key(name))) {
                // Once per output and run, however often a loop sets it.
                diagnostics_.report(kMacroMachineOutputWrite, pos, {{"name", replace_invalid_utf8(name)}});
            }
            return StatementOutcome::Continue;
        }
        if (!ascii_iequals(name, "LIMS")) note_undeclared_assignment(name, pos);
        if (ascii_iequals(name, "LIMS")) {
            // The interpreter receives LIMS = v as the command LIMS(v).
            const std::uint32_t first = saturate_u32(current_.argument_values.size());
            current_.argument_values.push_back(value);
            current_.call_arguments.push_back(CallArguments{target.start, target.end, first,
                                                            saturate_u32(current_.argument_values.size()),
                                                            target.start, target.end});
        }
        variables_.define_named(name, value);
        return StatementOutcome::Continue;
    }
    if (const auto number = resolve_assignment_target(pool, assign.target, pos)) {
        const MacroValue value = eval(pool, assign.value, pos);
        if (is_alarm_variable(*number)) return raise_alarm(block, value, pos);
        variables_.write_variable(*number, value, pos, diagnostics_);
    }
    return StatementOutcome::Continue;
}

// The value a name is given. A HEIDENHAIN parameter takes a feed word in
// place of a number (Q208= MAX, Q206= FAUTO) unless a variable has that name.
MacroValue ExpanderCore::assigned_value(std::span<const Expr> pool, std::uint32_t node, SourcePos pos) {
    if (options_.heidenhain_syntax && node < pool.size() && pool[node].kind == ExprKind::Name &&
        !pool[node].name.dollar) {
        const std::string_view word = TextSpan{pool[node].name.start, pool[node].name.end}.view(text_);
        if (const auto feed = feed_word_value(word); feed && !variables_.lookup_named(word)) {
            return MacroValue::of(*feed);
        }
    }
    return eval(pool, node, pos);
}

// A name the 840D does not know, assigned: said once per name. R
// parameters (R1) are the control's own.
void ExpanderCore::note_undeclared_assignment(std::string_view name, SourcePos pos) {
    if (!named_calls_ || declaring_ || options_.heidenhain_syntax || variables_.lookup_named(name)) return;
    const bool r_parameter = name.size() > 1 && (name[0] == 'R' || name[0] == 'r') &&
                             std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (r_parameter || !is_valid_utf8(name)) return;
    if (!undeclared_assigned_.insert(fold_name(name)).second) return;
    diagnostics_.report(kMacroUndeclaredAssignment, pos, {{"name", name}});
}

StatementOutcome ExpanderCore::raise_alarm(const BufferedBlock& block, MacroValue value, SourcePos pos) {
    // A vacant value raises alarm 0, as the control reads it.
    const std::string alarm = format_shortest(value.has_number() ? value.number : 0.0);
    const std::string_view text = alarm_text(block, text_);
    if (text.empty()) {
        diagnostics_.report(ExpanderMessages::alarm_without_text, pos, {{"alarm", alarm}});
    } else {
        const std::string shown = replace_invalid_utf8(text);
        diagnostics_.report(ExpanderMessages::alarm, pos, {{"alarm", alarm}, {"text", shown}});
    }
    return StatementOutcome::EndExpansion;
}

std::optional<double> ExpanderCore::resolve_assignment_target(std::span<const Expr> pool, std::uint32_t node,
                                                          SourcePos pos) {
    if (node >= pool.size() || pool[node].kind != ExprKind::Variable) {
        diagnostics_.report(ExpanderMessages::bad_assign_target, pos);
        return std::nullopt;
    }
    const MacroValue number = eval(pool, pool[node].unary.operand, pos);
    if (number.is_null()) {
        diagnostics_.report(ExpanderMessages::assign_null_variable_index, pos);
        return std::nullopt;
    }
    return number.number;
}

StatementOutcome ExpanderCore::execute_if(const BufferedBlock& block, const Statement::If& statement, SourcePos pos) {
    if (!eval(block.exprs, statement.condition, pos).truth()) return StatementOutcome::Continue;
    if (statement.action.kind == IfAction::Kind::Goto) {
        return goto_sequence_number(eval(block.exprs, statement.action.target, pos), pos);
    }
    if (const auto number = resolve_assignment_target(block.exprs, statement.action.variable, pos)) {
        const MacroValue value = eval(block.exprs, statement.action.value, pos);
        if (is_alarm_variable(*number)) return raise_alarm(block, value, pos);
        variables_.write_variable(*number, value, pos, diagnostics_);
    }
    return StatementOutcome::Continue;
}

StatementOutcome ExpanderCore::goto_sequence_number(MacroValue target, SourcePos pos) {
    const auto number = target.has_number() ? sequence_key(target.number) : std::nullopt;
    if (!number) {
        diagnostics_.report(ExpanderMessages::bad_goto_target, pos);
        return StatementOutcome::EndExpansion;
    }
    const auto block = find_sequence_number_in_program(*number);
    if (!block) {
        const std::string n = format_uint(*number);
        diagnostics_.report(ExpanderMessages::label_not_found, pos, {{"n", n}});
        return StatementOutcome::EndExpansion;
    }
    // A jump to this block or back is one pass of a loop, so a condition
    // that never changes cannot keep the run going for ever.
    if (*block <= running_block_) {
        // A loop that waits on the world: on past the jump after one pass.
        if (stop_after_pass(~*block, *block, pos)) return StatementOutcome::Continue;
        if (count_pass(~*block, pos) == StatementOutcome::EndExpansion) return StatementOutcome::EndExpansion;
    }
    pc_ = *block;
    return StatementOutcome::Consumed;
}

StatementOutcome ExpanderCore::count_pass(std::uint64_t key, SourcePos pos, bool wait) {
    std::uint32_t& count = pass_counts_[key];
    if (count < 4294967295u) ++count;
    if (count <= limits_.max_loop_iterations) return StatementOutcome::Continue;
    if (wait && !loop_at_limit_) loop_at_limit_ = key;
    const std::string cap = format_uint(limits_.max_loop_iterations);
    diagnostics_.report(ExpanderMessages::loop_iteration_limit, pos, {{"cap", cap}});
    return StatementOutcome::EndExpansion;
}

StatementOutcome ExpanderCore::execute_while(const BufferedBlock& block, const Statement::While& statement,
                                         std::uint64_t index, SourcePos pos) {
    const bool condition = eval(block.exprs, statement.condition, pos).truth();
    // A WHILE with no open loop of its own is told without walking the
    // stack, however deep the loops are nested.
    std::size_t k = do_loops_.size();
    if (k > 0 && do_loops_.back().block == index && do_loops_.back().do_id == statement.id) {
        k = do_loops_.size() - 1;  // the innermost loop, again: the usual case
    } else if (open_do_blocks_.count(index) != 0) {
        k = 0;
        while (k < do_loops_.size() && !(do_loops_[k].do_id == statement.id && do_loops_[k].block == index)) ++k;
    }

    if (k < do_loops_.size()) {
        DoLoopFrame& frame = do_loops_[k];
        if (!condition) {
            current_call_site_ = frame.entry_call_site;
            close_do_loops(k);
            return skip_past_end(index, statement.id, pos);
        }
        const std::uint64_t pass = static_cast<std::uint64_t>(frame.passes) + 1;
        if (pass > limits_.max_loop_iterations) {
            const std::string id = format_uint(statement.id);
            const std::string cap = format_uint(limits_.max_loop_iterations);
            diagnostics_.report(ExpanderMessages::do_iteration_limit, pos, {{"id", id}, {"cap", cap}});
            if (!loop_at_limit_) loop_at_limit_ = index;
            close_do_loops(k);
            return StatementOutcome::EndExpansion;
        }
        frame.passes = static_cast<std::uint32_t>(pass);
        current_call_site_ = push_site(frame.entry_call_site,
                                       CallSiteCall{CallSiteCall::kLoopPass, statement.id, 0, frame.passes});
        return StatementOutcome::Continue;
    }

    if (!condition) return skip_past_end(index, statement.id, pos);
    do_loops_.push_back(DoLoopFrame{index, 0, current_call_site_, statement.id});
    open_do_blocks_.insert(index);
    current_call_site_ =
        push_site(current_call_site_, CallSiteCall{CallSiteCall::kLoopPass, statement.id, 0, 0});
    return StatementOutcome::Continue;
}

void ExpanderCore::close_do_loops(std::size_t k) {
    for (std::size_t i = k; i < do_loops_.size(); ++i) open_do_blocks_.erase(do_loops_[i].block);
    do_loops_.resize(k);
}

StatementOutcome ExpanderCore::skip_past_end(std::uint64_t from, std::uint8_t id, SourcePos pos) {
    std::uint64_t depth = 0;
    for (std::uint64_t b = from; b < program_->blocks.size(); ++b) {
        for (const BlockItem& item : statement_items(b)) {
            const Statement* statement = item.statement();
            if (!statement) continue;
            if (const auto* loop = statement->get<Statement::While>()) {
                if (loop->id == id) ++depth;
            } else if (const auto* end = statement->get<Statement::End>()) {
                if (end->id != id) continue;
                if (depth <= 1) {
                    pc_ = b + 1;
                    return StatementOutcome::Consumed;
                }
                --depth;
            }
        }
    }
    const std::string text = format_uint(id);
    diagnostics_.report(ExpanderMessages::missing_end, pos, {{"id", text}});
    return StatementOutcome::EndExpansion;
}

StatementOutcome ExpanderCore::execute_end(const Statement::End& statement, SourcePos pos) {
    for (std::size_t k = do_loops_.size(); k-- > 0;) {
        if (do_loops_[k].do_id == statement.id) {
            const DoLoopFrame frame = do_loops_[k];
            if (stop_after_pass(frame.block, frame.block, pos)) {
                // On after the END, as when the condition turns false.
                current_call_site_ = frame.entry_call_site;
                close_do_loops(k);
                return StatementOutcome::Continue;
            }
            pc_ = frame.block;
            return StatementOutcome::Consumed;
        }
    }
    const std::string id = format_uint(statement.id);
    diagnostics_.report(ExpanderMessages::end_without_do, pos, {{"id", id}});
    return StatementOutcome::Continue;
}

// ---------------------------------------------------------------------------
// Loops the run cannot end

bool ExpanderCore::pass_changed_nothing(std::uint64_t head) {
    if (head >= last_run_.size()) return false;
    const std::uint64_t since = last_run_[head].step;
    if (since == 0 || variables_.changes != last_run_[head].changes) return false;
    // A move changes what the loop sees only when it reads the position.
    return last_read_step_ < since || last_motion_step_ < since;
}

// stop_after_pass in a run that takes some loops once.
bool ExpanderCore::stop_capped_pass(std::uint64_t key, std::uint64_t head, SourcePos pos, bool quiet) {
    const bool capped = capped_loops_.count(key) != 0;
    if (!capped && !pass_changed_nothing(head)) {
        if (!exit_unchanged(key, head)) return false;
        end_loop(key, head, pos, quiet, true);
        return true;
    }
    end_loop(key, head, pos, quiet, false);
    return true;
}

void ExpanderCore::end_loop(std::uint64_t key, std::uint64_t head, SourcePos pos, bool quiet, bool two_passes) {
    // Two passes ran: a run made again takes the loop once.
    if (two_passes && !loop_at_limit_) loop_at_limit_ = key;
    if (!quiet && loops_said_.insert(key).second) say_wait_loop(head, pos);
}

namespace {

// How many blocks of a loop are read for the values its exit waits on, how
// many in a whole run (loops nested a million deep are said without
// reading them all again), and how many of those values are named.
constexpr std::uint64_t kLoopBlocksRead = 256;
constexpr std::uint64_t kRunLoopBlocksRead = 1 << 20;
constexpr std::size_t kWaitNamesShown = 3;

// The condition of a statement that decides whether a loop goes on.
std::optional<std::uint32_t> condition_of(const Statement& statement) {
    if (const auto* s = statement.get<Statement::If>()) return s->condition;
    if (const auto* s = statement.get<Statement::While>()) return s->condition;
    if (const auto* s = statement.get<Statement::WhileBlock>()) return s->condition;
    if (const auto* s = statement.get<Statement::IfBlock>()) return s->condition;
    if (const auto* s = statement.get<Statement::Until>()) return s->condition;
    if (const auto* s = statement.get<Statement::Jump>()) {
        if (s->condition) return s->condition.value;
    }
    return std::nullopt;
}

// The variables and names a condition reads, as written, into `names`.
bool add_read_names(std::span<const Expr> pool, std::uint32_t root, std::string_view text,
                    std::vector<std::string>& names) {
    bool fixed = true;  // every variable read has a number written out
    std::vector<std::uint32_t> stack{root};
    std::size_t visited = 0;
    while (!stack.empty() && names.size() < 64 && ++visited < 4096) {
        const std::uint32_t node = stack.back();
        stack.pop_back();
        if (node >= pool.size()) continue;
        const Expr& e = pool[node];
        std::string name;
        switch (e.kind) {
            case ExprKind::Variable: {
                const std::uint32_t operand = e.unary.operand;
                if (operand < pool.size() && pool[operand].is_number() && pool[operand].number.has_value) {
                    name = "#" + format_shortest(pool[operand].number.value);
                } else {
                    fixed = false;
                    stack.push_back(operand);
                }
                break;
            }
            case ExprKind::Name:
                name = (e.name.dollar ? "$" : "") + replace_invalid_utf8(TextSpan{e.name.start, e.name.end}.view(text));
                break;
            case ExprKind::Neg:
            case ExprKind::Not:
            case ExprKind::Defined:
                stack.push_back(e.unary.operand);
                break;
            case ExprKind::Binary:
                stack.push_back(e.binary.right);
                stack.push_back(e.binary.left);
                break;
            case ExprKind::Call:
                if (e.call.second) stack.push_back(e.call.second.value);
                stack.push_back(e.call.first);
                break;
            default:
                break;
        }
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    return fixed && stack.empty();
}

}  // namespace

// What the exits of the loop from `head` to the running block read, and
// what sets those within it, unchanged since the last pass: the exits decide
// as they did, whatever else the passes change (a count nothing tests).
bool ExpanderCore::exit_unchanged(std::uint64_t key, std::uint64_t head) {
    const std::uint64_t since = head < last_run_.size() ? last_run_[head].step : 0;
    if (since == 0 || !(last_read_step_ < since || last_motion_step_ < since)) return false;
    return exit_values_unchanged(key, head);
}

ExpanderCore::LoopWatch& ExpanderCore::loop_watch(std::uint64_t key, std::uint64_t head) {
    LoopWatch& watch = loop_watches_[key];
    if (!watch.built) {
        watch.built = true;
        watch.usable = watch_exit_values(head, watch.names);
        for (std::size_t i = 0; i < watch.names.size(); ++i) {
            watch.slots.push_back(watched_slot(watch.names[i], static_cast<std::uint32_t>(i)));
        }
        watch.values.resize(watch.names.size());
    }
    return watch;
}

// The names the exits of the loop read and those the loop's assignments to
// them read in turn; false when they cannot be told (an index computed at
// run time, a text variable, too many names or blocks).
bool ExpanderCore::watch_exit_values(std::uint64_t head, std::vector<std::string>& names) {
    constexpr std::size_t kMostWatched = 8;
    const std::uint64_t first = std::min(head, running_block_);
    const std::uint64_t last = std::max(head, running_block_);
    if (last - first > kLoopBlocksRead || loop_blocks_read_ >= kRunLoopBlocksRead) return false;
    loop_blocks_read_ += last - first + 1;
    std::vector<BlockItem> items;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> assignments;  // targets, sources
    for (std::uint64_t b = first; b <= last && b < program_->blocks.size(); ++b) {
        const BufferedBlock block = buffered_block(b, items);
        for (const BlockItem& item : block.items) {
            const Statement* statement = item.statement();
            if (!statement) continue;
            if (const auto condition = condition_of(*statement)) {
                if (!add_read_names(block.exprs, *condition, text_, names)) return false;
            }
            if (const auto* assign = statement->get<Statement::Assign>()) {
                auto& [targets, sources] = assignments.emplace_back();
                if (!add_read_names(block.exprs, assign->target, text_, targets)) return false;
                if (!add_read_names(block.exprs, assign->value, text_, sources)) return false;
            }
        }
    }
    // What sets a watched name is watched too, until nothing is added.
    for (bool grew = true; grew && names.size() <= kMostWatched;) {
        grew = false;
        for (const auto& [targets, sources] : assignments) {
            const bool sets_watched = std::any_of(targets.begin(), targets.end(), [&](const std::string& t) {
                return std::find(names.begin(), names.end(), t) != names.end();
            });
            if (!sets_watched) continue;
            for (const std::string& source : sources) {
                if (std::find(names.begin(), names.end(), source) != names.end()) continue;
                names.push_back(source);
                grew = true;
            }
        }
    }
    if (names.empty() || names.size() > kMostWatched) return false;
    for (const std::string& name : names) {
        if (name[0] != '#' && name[0] != '$' && string_variables_.count(fold_name(name)) != 0) return false;
    }
    return true;
}

// Where the value of a name as a loop's condition writes it is kept ("#1",
// "#100", "R12"); `index` is the name's place among the watched names.
ExpanderCore::WatchedSlot ExpanderCore::watched_slot(std::string_view name, std::uint32_t index) {
    using Kind = WatchedSlot::Kind;
    if (name.empty() || name[0] == '$') return {Kind::None, 0};
    if (name[0] != '#') return {Kind::Named, index};
    std::uint64_t n = 0;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9' || n > 100000) return {Kind::None, 0};
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n >= 1 && n <= kLocalSlots) return {Kind::Local, static_cast<std::uint32_t>(n - 1)};
    if (n >= 100 && n < 100 + kCommonCount) return {Kind::Common, static_cast<std::uint32_t>(n - 100)};
    if (n >= 500 && n < 500 + kRetainedCount) return {Kind::Retained, static_cast<std::uint32_t>(n - 500)};
    return {Kind::None, 0};
}

// A value the program itself has set, as a loop's condition names it
// ("#100", "R12", "$A_IN[1]"): a number the store holds, a name it defines
// other than one the control fills in. The control's own data never is.
bool ExpanderCore::holds_own_value(std::string_view name) const {
    if (name.empty() || name[0] == '$') return false;
    if (name[0] != '#') return variables_.lookup_named(name).has_value() && !variables_.is_unknown(name);
    std::uint64_t n = 0;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9' || n > 100000) return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const MacroValue* value = nullptr;
    if (n >= 1 && n <= kLocalSlots) {
        if (const LocalFrame* frame = variables_.current_frame()) value = &frame->values[n - 1];
    } else if (n >= 100 && n < 100 + kCommonCount) {
        value = &variables_.common[n - 100];
    } else if (n >= 500 && n < 500 + kRetainedCount) {
        value = &variables_.retained[n - 500];
    }
    return value != nullptr && value->has_number();
}

// The loop from `head` to the running block waits on what its conditions
// read and nothing in the program sets; a loop without any has no exit the
// program reaches.
void ExpanderCore::say_wait_loop(std::uint64_t head, SourcePos pos) {
    const std::uint64_t first = std::min(head, running_block_);
    std::uint64_t last = std::min<std::uint64_t>(std::max(head, running_block_), first + kLoopBlocksRead);
    if (loop_blocks_read_ >= kRunLoopBlocksRead) last = first;
    loop_blocks_read_ += last - first + 1;
    std::vector<std::string> names;
    std::vector<std::string> written;  // what the loop sets itself waits on nothing outside
    std::vector<BlockItem> items;
    for (std::uint64_t b = first; b <= last && b < program_->blocks.size(); ++b) {
        const BufferedBlock block = buffered_block(b, items);
        for (const BlockItem& item : block.items) {
            const Statement* statement = item.statement();
            if (!statement) continue;
            if (const auto condition = condition_of(*statement)) add_read_names(block.exprs, *condition, text_, names);
            if (const auto* assign = statement->get<Statement::Assign>()) {
                add_read_names(block.exprs, assign->target, text_, written);
                written.resize(std::min(written.size(), kWaitNamesShown));
            }
        }
    }
    std::erase_if(names, [&](const std::string& name) {
        return holds_own_value(name) || std::any_of(written.begin(), written.end(), [&](const std::string& w) {
                   return ascii_iequals(w, name);
               });
    });
    if (names.size() > kWaitNamesShown) names.resize(kWaitNamesShown);
    if (names.empty()) {
        diagnostics_.report(ExpanderMessages::endless_loop_once, pos);
        return;
    }
    std::string shown;
    for (const std::string& name : names) {
        if (!shown.empty()) shown += ", ";
        shown += name;
    }
    diagnostics_.report(ExpanderMessages::wait_loop, pos, {{"names", shown}});
}

}  // namespace tarn

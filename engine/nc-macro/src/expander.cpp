// The expander's two paths, its main loop and its finishing.

#include "expander_core.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "tarn/core/numbers.hpp"
#include "expander_messages.hpp"
#include "tarn/macro/scan.hpp"
#include "expander_detail.hpp"

namespace tarn {

namespace {


bool is_motion_letter(char c) {
    switch (c) {
        case 'A': case 'B': case 'C': case 'U': case 'V': case 'W': case 'X': case 'Y': case 'Z':
            return true;
        default:
            return false;
    }
}

}  // namespace

ExpanderCore::ExpanderCore(std::string_view text, const SyntaxOptions& options, ExpanderLimits limits, Lang lang,
                           std::shared_ptr<const ParsedProgram>* shared)
    : text_(text), options_(options), limits_(limits), diagnostics_(lang) {
    if (has_macro_statements(text_, options_)) {
        path_ = ExpanderPath::Expansion;
        read_whole_program(lang, shared);
        last_run_.assign(program_->blocks.size(), LastRun{});
    } else {
        path_ = ExpanderPath::Fast;
        program_ = std::make_shared<const ParsedProgram>();
        parser_.emplace(text_, options_, lang);
    }
}

void ExpanderCore::read_whole_program(Lang lang, std::shared_ptr<const ParsedProgram>* shared) {
    if (shared == nullptr || *shared == nullptr || !(*shared)->read_from(text_, options_, limits_, lang)) {
        auto program = std::make_shared<ParsedProgram>();
        if (shared != nullptr) {
            program->text = std::string(text_);
            program->options = options_;
            program->max_raw_blocks = limits_.max_raw_blocks;
            program->shareable = true;
        }
        read_blocks(*program, lang);
        program_ = std::move(program);
        if (shared != nullptr) *shared = program_;
    } else {
        program_ = *shared;
    }
    diagnostics_ = program_->findings;
}

void ExpanderCore::read_blocks(ParsedProgram& program, Lang lang) {
    Parser parser(text_, options_, lang);
    std::optional<std::uint32_t> cut_at;  // the line of the first block that did not fit
    // About one block per line: the buffer is not copied as it grows.
    const auto lines = static_cast<std::uint64_t>(std::count(text_.begin(), text_.end(), '\n')) + 1;
    program.blocks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(lines, limits_.max_raw_blocks)));
    while (const Block* block = parser.next_block()) {
        if (program.blocks.size() == limits_.max_raw_blocks) {
            cut_at = block->pos.line;
            break;
        }
        store_block(program, *block);
    }
    // The lexer's and parser's findings come first.
    DiagnosticList& findings = program.findings;
    findings = DiagnosticList(lang);
    findings.append(parser.finish());
    if (cut_at) {
        const std::string cap = format_uint(limits_.max_raw_blocks);
        const std::string line = format_uint(*cut_at);
        findings.report(ExpanderMessages::program_too_large, SourcePos{0, 0, *cut_at, 0},
                        {{"cap", cap}, {"line", line}});
    }
    build_indexes(program);
}

namespace {

// Narrows a difference to a byte; false when it does not fit.
bool byte_of(std::uint64_t value, std::uint8_t& out) {
    if (value > 255) return false;
    out = static_cast<std::uint8_t>(value);
    return true;
}

}  // namespace

std::optional<CompactItem> CompactItem::of(const BlockItem& item) {
    CompactItem c;
    if (const BlockItem::Comment* comment = item.comment()) {
        c.flags = kComment;
        c.start = comment->start;
        c.int_start = comment->end;
        return c;
    }
    const Word* word = item.word();
    if (word == nullptr || word->index) return std::nullopt;
    const NumberLiteral* number = word->number();
    if (number == nullptr) return std::nullopt;
    c.start = word->start;
    c.int_start = number->int_start;
    c.letter = word->letter;
    c.flags = static_cast<std::uint8_t>((word->negative ? kNegative : 0) | (number->has_point ? kHasPoint : 0) |
                                        (static_cast<std::uint8_t>(word->mode) << kModeShift));
    if (number->int_end < number->int_start || !byte_of(number->int_end - number->int_start, c.int_len)) {
        return std::nullopt;
    }
    if (number->frac_start == 0 && number->frac_end == 0) {
        c.flags |= kNoFraction;
    } else if (number->frac_start < number->int_end || number->frac_end < number->frac_start ||
               !byte_of(number->frac_start - number->int_end, c.frac_gap) ||
               !byte_of(number->frac_end - number->frac_start, c.frac_len)) {
        return std::nullopt;
    }
    const std::uint32_t number_end = number->span().end;
    if (word->end < number_end || !byte_of(word->end - number_end, c.end_gap) || !byte_of(number->digits, c.digits)) {
        return std::nullopt;
    }
    // Every field was checked to come back exactly: differences that fit,
    // the flags, no index.
    return c;
}

void CompactItem::decode(BlockItem& out, std::string_view text) const {
    if ((flags & kComment) != 0) {
        out.value.emplace<BlockItem::Comment>(BlockItem::Comment{start, int_start});
        return;
    }
    Word& word = out.value.emplace<Word>();
    NumberLiteral& number = word.value.emplace<NumberLiteral>();
    number.int_start = int_start;
    number.int_end = int_start + int_len;
    number.has_point = (flags & kHasPoint) != 0;
    if ((flags & kNoFraction) == 0) {
        number.frac_start = number.int_end + frac_gap;
        number.frac_end = number.frac_start + frac_len;
    }
    number.digits = digits;
    const std::optional<double> value = number_value(number, text);
    number.has_value = value.has_value();
    number.value = value.value_or(0.0);
    word.start = start;
    word.end = number.span().end + end_gap;
    word.negative = (flags & kNegative) != 0;
    word.mode = static_cast<WordMode>(flags >> kModeShift);
    word.letter = letter;
}

void ExpanderCore::store_block(ParsedProgram& program, const Block& block) {
    // Only conversational programs write roundings as blocks of their own;
    // the parser marks a block that may be one.
    if (block.corner_code) program.may_cut_corners = true;
    StoredBlock stored;
    if (block.n) {
        stored.n = *block.n;
        stored.flags |= StoredBlock::kHasN;
    }
    if (block.o) {
        stored.o = *block.o;
        stored.flags |= StoredBlock::kHasO;
    }
    if (block.block_skip) stored.flags |= StoredBlock::kBlockSkip;
    stored.start = block.pos.start;
    stored.end = block.pos.end;
    stored.line = block.pos.line;

    // Words with numbers and comments only: the compact form.
    bool compact = block.exprs.empty() && block.call_args.empty() && !block.label &&
                   block.items.size() <= StoredBlock::kMaxCompactItems;
    std::vector<CompactItem>& items = compact_items_;
    items.clear();
    for (std::size_t i = 0; compact && i < block.items.size(); ++i) {
        const std::optional<CompactItem> item = CompactItem::of(block.items[i]);
        if (item) {
            items.push_back(*item);
        } else {
            compact = false;
        }
    }
    if (compact) {
        stored.count = static_cast<std::uint8_t>(items.size());
        if (stored.count > 0) stored.where = program.compact_store.append(items);
    } else {
        stored.flags |= StoredBlock::kFull;
        stored.where = static_cast<std::uint32_t>(program.full_blocks.size());
        program.full_blocks.push_back(FullBlockLists{program.item_store.append(block.items),
                                                     program.expr_store.append(block.exprs),
                                                     program.arg_store.append(block.call_args), block.label});
    }
    program.blocks.push_back(stored);
}

BufferedBlock ExpanderCore::buffered_block(std::uint64_t index, std::vector<BlockItem>& scratch) const {
    const StoredBlock& stored = program_->blocks[index];
    BufferedBlock block;
    block.n = stored.n_value();
    block.o = stored.o_value();
    block.pos = stored.pos();
    block.block_skip = (stored.flags & StoredBlock::kBlockSkip) != 0;
    if (stored.full()) {
        const FullBlockLists& lists = program_->full_blocks[stored.where];
        block.items = lists.items;
        block.exprs = lists.exprs;
        block.call_args = lists.call_args;
        block.label = lists.label;
        return block;
    }
    scratch.resize(stored.count);
    if (stored.count > 0) {
        const CompactItem* items = program_->compact_store.at(stored.where);
        for (std::size_t i = 0; i < stored.count; ++i) items[i].decode(scratch[i], text_);
    }
    block.items = scratch;
    return block;
}

std::span<const BlockItem> ExpanderCore::statement_items(std::uint64_t index) const {
    const StoredBlock& stored = program_->blocks[index];
    return stored.full() ? program_->full_blocks[stored.where].items : std::span<const BlockItem>();
}

std::optional<TextSpan> ExpanderCore::block_label(std::uint64_t index) const {
    const StoredBlock& stored = program_->blocks[index];
    return stored.full() ? program_->full_blocks[stored.where].label : std::nullopt;
}

namespace {

// Sorts (number, block) entries by number and keeps the first block of each.
template <typename Key>
void sort_first_per_number(std::vector<std::pair<Key, std::uint64_t>>& index) {
    std::sort(index.begin(), index.end());
    index.erase(std::unique(index.begin(), index.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                index.end());
    index.shrink_to_fit();
}

template <typename Key>
std::optional<std::uint64_t> find_in(const std::vector<std::pair<Key, std::uint64_t>>& index, Key number) {
    const auto it = std::lower_bound(index.begin(), index.end(), number,
                                     [](const auto& entry, Key key) { return entry.first < key; });
    if (it == index.end() || it->first != number) return std::nullopt;
    return it->second;
}

}  // namespace

// Program numbers are looked up by calls at any time; sequence numbers only
// by jumps, whose index (every number of every program) is built at the
// first jump.
void ExpanderCore::build_indexes(ParsedProgram& program) {
    for (std::uint64_t i = 0; i < program.blocks.size(); ++i) {
        if (const auto o = program.blocks[i].o_value()) {
            if (const auto key = program_key(*o)) program.o_index.emplace_back(*key, i);
        }
    }
    sort_first_per_number(program.o_index);
}

std::optional<std::uint64_t> ExpanderCore::find_program_number(std::uint32_t number) const {
    return find_in(program_->o_index, number);
}

std::optional<std::uint64_t> ExpanderCore::find_program_body(std::uint32_t number) const {
    if (const auto o_block = find_program_number(number)) return *o_block + 1;
    // A program kept in a file of its own, named O and the number.
    if (!numbered_files_) return std::nullopt;
    const std::optional<std::uint64_t> index = subprograms_.find(format_uint(number));
    if (!index) return std::nullopt;
    return subprograms_[*index].body_start;
}

std::size_t ExpanderCore::buffered_bytes() const {
    const ParsedProgram& program = *program_;
    std::size_t bytes =
        program.blocks.capacity() * sizeof(StoredBlock) + program.full_blocks.capacity() * sizeof(FullBlockLists);
    bytes += program.compact_store.bytes() + program.item_store.bytes() + program.expr_store.bytes() +
             program.arg_store.bytes();
    bytes += program.o_index.capacity() * sizeof(program.o_index[0]);
    return bytes;
}

// ---------------------------------------------------------------------------
// Evaluation

EvalContext ExpanderCore::eval_context(SourcePos pos, char letter) {
    return eval_context(pos, letter, diagnostics_, prm_warned_);
}

EvalContext ExpanderCore::eval_context(SourcePos pos, char letter, DiagnosticList& into, bool prm_warned) {
    return EvalContext{
        .text = text_,
        .linear_increment = limits_.linear_increment,
        .rotary_increment = limits_.rotary_increment,
        .feed_increment = limits_.feed_increment,
        .snapshot = lazy_snapshot(),
        .store = variables_,
        .diagnostics = into,
        .position = pos,
        .in_address = letter != 0,
        .address_letter = letter,
        .prm_warned = prm_warned,
        .heidenhain_syntax = options_.heidenhain_syntax,
    };
}

MacroValue ExpanderCore::eval(std::span<const Expr> pool, std::uint32_t node, SourcePos pos) {
    // A number written out (the usual variable number, #1=): its value, one
    // node evaluated, as the evaluator gives it.
    if (node < pool.size() && pool[node].is_number()) {
        ++evaluated_nodes_;
        const Expr& e = pool[node];
        return e.number.has_value && std::isfinite(e.number.value) ? MacroValue::of(e.number.value) : MacroValue::null();
    }
    return eval_address(pool, node, 0, pos);
}

MacroValue ExpanderCore::eval_address(std::span<const Expr> pool, std::uint32_t node, char letter, SourcePos pos) {
    EvalContext context = eval_context(pos, letter);
    const MacroValue value = eval_expr(pool, node, context);
    take_back(context);
    return value;
}

std::vector<MacroValue> ExpanderCore::eval_arguments(std::span<const Expr> pool,
                                                 std::span<const std::uint32_t> argument_nodes, SourcePos pos) {
    EvalContext context = eval_context(pos, 0);
    std::vector<MacroValue> values = ::tarn::eval_arguments(pool, argument_nodes, context);
    take_back(context);
    return values;
}

// What an evaluation leaves for the run: the warn-once flag, the work done,
// and an alarm, which ends the stream at the block being run.
void ExpanderCore::take_back(const EvalContext& context) {
    prm_warned_ = context.prm_warned;
    evaluated_nodes_ += context.evaluated_nodes;
    if (context.alarm) end_stream();
}

// ---------------------------------------------------------------------------
// The stream

const ExpandedBlock* ExpanderCore::next_fast() {
    const Block* block = parser_ ? parser_->next_block() : nullptr;
    if (!block) return nullptr;

    current_.n = block->n;
    current_.o = block->o;
    current_.words.clear();
    current_.comments.clear();
    current_.call_arguments.clear();
    current_.argument_values.clear();
    current_.cycle_parameters.clear();
    current_.pos = block->pos;
    current_.pos.call_site = 0;
    current_.block_skip = block->block_skip;

    for (const BlockItem& item : block->items) {
        switch (item.kind()) {
            case BlockItemKind::Word: {
                const Word& word = *item.word();
                // Built in its slot, and taken back when it is dropped.
                ExpandedWord& out = current_.words.emplace_back();
                copy_word_fields(out, word);
                if (const NumberLiteral* number = word.number()) {
                    out.value = number->has_value ? number->value : 0.0;
                    out.has_decimal_point = number->has_point;
                } else {
                    const std::uint32_t root = word.expr()->index;
                    // A value the parser could not read is a fault of the
                    // program that the parser has reported already: the word
                    // is dropped without blaming the software for it.
                    if (root < block->exprs.size() && block->exprs[root].kind == ExprKind::Error) {
                        current_.words.pop_back();
                        continue;
                    }
                    if (root >= block->exprs.size() || block->exprs[root].kind != ExprKind::Constant) {
                        current_.words.pop_back();
                        // An address assigned as another control writes it
                        // (R1=100): the program's fault, not the software's.
                        if (word.index) {
                            const char letter[1] = {word.letter};
                            const std::string written = std::string(letter, 1) + format_shortest(*word.index);
                            diagnostics_.report(ExpanderMessages::address_assignment, current_.pos, {{"word", written}});
                            continue;
                        }
                        // The pre-scan should have sent this program down the
                        // expansion path.
                        if (!fast_path_reported_) {
                            fast_path_reported_ = true;
                            const char letter[1] = {word.letter};
                            diagnostics_.report(ExpanderMessages::fast_path_expr, current_.pos,
                                                {{"addr", std::string_view(letter, 1)}});
                        }
                        continue;
                    }
                    out.value = block->exprs[root].constant;
                    out.from_expression = true;
                }
                if (word.negative) out.value = -out.value;
                break;
            }
            case BlockItemKind::Statement:
                if (!fast_path_reported_) {
                    fast_path_reported_ = true;
                    diagnostics_.report(ExpanderMessages::fast_path_statement, current_.pos);
                }
                break;
            case BlockItemKind::Comment: {
                const BlockItem::Comment& comment = *item.comment();
                current_.comments.push_back(TextSpan{comment.start, comment.end});
                break;
            }
            case BlockItemKind::NamedCall: {
                const NamedCall& call = *item.named_call();
                record_call_arguments(current_, block->exprs, block->call_args, call.name, call.args, text_);
                break;
            }
        }
    }
    ++expanded_count_;
    return &current_;
}

bool ExpanderCore::spend_step() {
    if (executed_count_ >= limits_.max_executed_blocks) {
        const std::string cap = format_uint(limits_.max_executed_blocks);
        diagnostics_.report(ExpanderMessages::execution_limit, current_.pos, {{"cap", cap}});
        end_stream();
        return false;
    }
    if (evaluated_nodes_ >= limits_.max_evaluated_nodes) {
        const std::string cap = format_uint(limits_.max_evaluated_nodes);
        diagnostics_.report(ExpanderMessages::work_limit, current_.pos, {{"cap", cap}});
        end_stream();
        return false;
    }
    ++executed_count_;
    return true;
}

const ExpandedBlock* ExpanderCore::next_block() {
    if (path_ == ExpanderPath::Fast) return next_fast();
    if (stopped_) return nullptr;
    if (!end_pgm_checked_) {
        // Once the files are indexed, before the first block runs.
        end_pgm_checked_ = true;
        if (options_.heidenhain_syntax) report_blocks_after_end_pgm();
    }

    while (true) {
        if (expanded_count_ >= limits_.max_expanded_blocks) {
            end_stream();
            const std::string cap = format_uint(limits_.max_expanded_blocks);
            diagnostics_.report(ExpanderMessages::output_limit, SourcePos{}, {{"cap", cap}});
            return nullptr;
        }
        // The previous block ended the program.
        if (end_requested_) {
            end_requested_ = false;
            end_stream();
            return nullptr;
        }
        const std::optional<bool> returned = return_as_requested();
        if (!returned) return nullptr;
        if (!*returned) {
            if (pc_ < program_->blocks.size()) {
                if (!enter_pending_call()) {
                    if (!spend_step()) return nullptr;
                    const BlockOutcome outcome = run_block_at_pc();
                    // A block whose evaluation raised an alarm never runs.
                    if (outcome == BlockOutcome::Emit && !stopped_) {
                        note_emitted_block();
                        return &current_;
                    }
                    if (outcome != BlockOutcome::Consumed) {
                        end_stream();
                        return nullptr;
                    }
                }
            } else {
                // The end of the text returns from an open call. A return
                // that runs no block still counts against the budget, so
                // endless repetitions of an empty body end too.
                if (call_stack_.empty()) {
                    end_stream();
                    return nullptr;
                }
                if (!spend_step()) return nullptr;
                leave_subprogram();
            }
        }
        if (stopped_) return nullptr;
    }
}

// A return the previous block asked for, or the end of the file segment it
// closed: true when it left a call, false when there was none to take,
// nothing when the stream ended.
std::optional<bool> ExpanderCore::return_as_requested() {
    if (return_pending_) {
        return_pending_ = false;
        segment_end_ = false;
        mcall_pending_ = false;
        if (!leave_subprogram()) {
            end_stream();
            return std::nullopt;
        }
        return true;
    }
    if (segment_end_) {
        segment_end_ = false;
        if (leave_subprogram()) return true;
        if (main_from_file_map_) {
            end_stream();
            return std::nullopt;
        }
    }
    return false;
}

// The calls that fire after a motion block: a pending modal macro call, then
// a modal subprogram call. True when one was due.
bool ExpanderCore::enter_pending_call() {
    if (pending_modal_) {
        const std::uint64_t entry = *pending_modal_;
        pending_modal_.reset();
        enter_modal_call(entry);
        return true;
    }
    if (mcall_pending_) {
        mcall_pending_ = false;
        if (mcall_target_) {
            const ModalSubprogramCall target = *mcall_target_;
            enter_subprogram(target.index, target.arguments, 1, current_.pos, true, std::nullopt);
        }
        return true;
    }
    return false;
}

// Runs the block at pc and moves pc past it. A block that neither jumped nor
// called may end a segment, or the call it is the last block of.
BlockOutcome ExpanderCore::run_block_at_pc() {
    const std::uint64_t index = pc_;
    const std::size_t depth = call_stack_.size();
    pc_ = index + 1;
    last_in_order_ = index;
    // The changes counted so far were made before this block ran.
    last_run_[index] = LastRun{executed_count_, variables_.changes};
    const BlockOutcome outcome = run_block(index);
    if (pc_ == last_in_order_ + 1 && call_stack_.size() == depth) {
        if (std::binary_search(segment_starts_.begin(), segment_starts_.end(), pc_)) {
            segment_end_ = true;
        }
        if (!call_stack_.empty() && call_stack_.back().end_block == last_in_order_) {
            return_pending_ = true;
        }
    }
    return outcome;
}

// Counts a block handed out; one that moves makes the modal calls due.
void ExpanderCore::note_emitted_block() {
    ++expanded_count_;
    bool motion = false;
    for (const ExpandedWord& word : current_.words) {
        if (is_motion_letter(word.letter)) {
            motion = true;
            break;
        }
    }
    if (motion) {
        last_motion_step_ = executed_count_;
        if (modal_depth_ < modal_calls_.size()) {
            pending_modal_ = modal_calls_.size() - modal_depth_ - 1;
        }
        if (mcall_target_ && mcall_depth_ == 0 && !return_pending_) mcall_pending_ = true;
    }
}

void ExpanderCore::enter_modal_call(std::uint64_t entry) {
    if (entry >= modal_calls_.size()) return;
    const ModalCall& call = modal_calls_[entry];
    const auto body = find_program_body(call.program);
    if (!body) {
        const std::string prog = format_uint(call.program);
        diagnostics_.report(ExpanderMessages::modal_subprogram_not_found, current_.pos, {{"prog", prog}});
        modal_calls_.resize(entry);
        return;
    }
    if (call_stack_.size() >= limits_.max_call_depth) {
        const std::string cap = format_uint(limits_.max_call_depth);
        diagnostics_.report(ExpanderMessages::modal_call_depth_limit, current_.pos, {{"cap", cap}});
        return;
    }
    CallFrame frame;
    frame.modal = true;
    frame.modal_entry = entry;
    frame.return_pc = pc_;
    frame.body_start = *body;
    frame.repeats_left = call.repeats;
    frame.parent_call_site = current_call_site_;
    frame.callee = call.program;
    frame.pass = 0;
    frame.pop_locals = true;
    call_stack_.push_back(frame);
    variables_.push_local_frame(call.locals.values, call.locals.adp_factors);
    ++modal_depth_;
    current_call_site_ =
        push_site(current_call_site_, CallSiteCall{CallSiteCall::kCall, call.program, current_.pos.line, 0});
    pc_ = *body;
}

std::pair<DiagnosticList, DprntOutput> ExpanderCore::finish() && {
    DiagnosticList result(diagnostics_.lang);
    if (parser_) {
        result = parser_->finish();
        result.append(std::move(diagnostics_));
        parser_.reset();
    } else {
        result = std::move(diagnostics_);
    }
    DprntOutput dprnt = std::move(dprnt_output_);

    stopped_ = true;
    program_ = std::make_shared<const ParsedProgram>();
    call_stack_.clear();
    call_sites_.clear();
    call_sites_.shrink_to_fit();
    modal_calls_.clear();
    saved_variables_.clear();
    warned_once_.clear();
    subprograms_.clear();
    segment_starts_.clear();
    variables_ = VariableStore();
    string_variables_.clear();
    do_loops_.clear();
    open_do_blocks_.clear();
    pass_counts_.clear();
    for_loops_.clear();
    structure_cache_.clear();
    structure_partners_ = StructurePartners{};
    repeat_counts_.clear();
    jump_targets_ = JumpTargetIndex{};
    last_run_.clear();
    last_run_.shrink_to_fit();
    capped_loops_.clear();
    loops_said_.clear();
    loop_watches_.clear();
    last_watch_ = nullptr;
    return {std::move(result), std::move(dprnt)};
}

DiagnosticList expand_all(std::string_view text, const SyntaxOptions& options) {
    ExpanderCore expander(text, options, ExpanderLimits{}, Lang::ZhHant);
    while (expander.next_block() != nullptr) {
    }
    return std::move(expander).finish().first;
}

Expander::Expander(std::string_view text, const SyntaxOptions& options, ExpanderLimits limits, Lang lang,
                   std::shared_ptr<const ParsedProgram>* shared)
    : core_(std::make_unique<ExpanderCore>(text, options, limits, lang, shared)) {}
Expander::~Expander() = default;
Expander::Expander(Expander&&) noexcept = default;
Expander& Expander::operator=(Expander&&) noexcept = default;

const ExpandedBlock* Expander::next_block() { return core_->next_block(); }
std::pair<DiagnosticList, DprntOutput> Expander::finish() && { return std::move(*core_).finish(); }
ExpanderPath Expander::path() const { return core_->path(); }
bool Expander::may_cut_corners() const { return core_->may_cut_corners(); }
std::uint64_t Expander::blocks_read() const { return core_->blocks_read(); }
std::uint64_t Expander::blocks_executed() const { return core_->executed_count(); }
void Expander::set_snapshot(const SystemSnapshot& snapshot) { core_->set_snapshot(snapshot); }
void Expander::set_snapshot_source(SnapshotSource source) { core_->set_snapshot_source(source); }
void Expander::snapshot_changed() { core_->snapshot_changed(); }
void Expander::index_named_subprograms(std::span<const ProgramFile> files) { core_->index_named_subprograms(files); }
void Expander::index_heidenhain_files(std::span<const ProgramFile> files) { core_->index_heidenhain_files(files); }
void Expander::index_numbered_files(std::span<const ProgramFile> files) { core_->index_numbered_files(files); }
void Expander::cap_loops(std::span<const std::uint64_t> keys) { core_->cap_loops(keys); }
std::optional<std::uint64_t> Expander::loop_at_limit() const { return core_->loop_at_limit(); }

ExpanderCore& core_of(Expander& expander) { return *expander.core_; }

}  // namespace tarn

#pragma once
// The macro expander's working parts behind the public Expander: the buffer
// of the expansion path, the variables, the call stack and the loops, and one
// member per step of a block (statements, call forms, evaluation, DPRNT).
// The library's sources and its tests include this header; callers use
// Expander.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "call_recognition.hpp"
#include "expander_frames.hpp"
#include "subprogram_index.hpp"
#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/macro/eval.hpp"
#include "tarn/macro/expander.hpp"
#include "tarn/macro/expander_types.hpp"
#include "tarn/macro/value.hpp"
#include "tarn/macro/vars.hpp"
#include "tarn/parse/block.hpp"
#include "tarn/parse/parser.hpp"

namespace tarn {

// One block of the expansion path as the steps that run it see it: the
// parsed block, its lists borrowed from the expander's storage (or, for a
// block held in compact form, from a decoding buffer of the caller's).
struct BufferedBlock {
    std::optional<double> n;
    std::optional<double> o;
    std::optional<TextSpan> label;
    SourcePos pos;  // call_site 0
    bool block_skip = false;
    std::span<const BlockItem> items;
    std::span<const Expr> exprs;               // the block's expression pool
    std::span<const std::uint32_t> call_args;  // pool indices of named-call arguments
};

// One item of a block held in compact form: an address word whose value is
// a number as written, or a comment. Every field of the parsed item comes
// back from it exactly (the number's value converted again from the text);
// an item that does not fit is never compacted.
struct CompactItem {
    std::uint32_t start = 0;      // word: its start; comment: its start
    std::uint32_t int_start = 0;  // word: the number's first digit; comment: its end
    std::uint8_t int_len = 0;     // int_end - int_start
    std::uint8_t frac_gap = 0;    // frac_start - int_end (with a decimal point)
    std::uint8_t frac_len = 0;    // frac_end - frac_start (with a decimal point)
    std::uint8_t end_gap = 0;     // the word's end after the number's end
    std::uint8_t digits = 0;
    char letter = 0;
    std::uint8_t flags = 0;  // kComment, kNegative, kHasPoint, kNoFraction, mode << kModeShift
    std::uint8_t unused = 0;

    static constexpr std::uint8_t kComment = 1;
    static constexpr std::uint8_t kNegative = 2;
    static constexpr std::uint8_t kHasPoint = 4;
    static constexpr std::uint8_t kNoFraction = 8;  // frac_start and frac_end are 0
    static constexpr int kModeShift = 4;

    // The compact form of an item, when it has one.
    static std::optional<CompactItem> of(const BlockItem& item);
    // The item again, into `out`; `text` is the program text.
    void decode(BlockItem& out, std::string_view text) const;
};

// One block of the expansion path's buffer, as stored. Most blocks hold only
// words with numbers and comments: those keep their items in compact form
// and are decoded when they run. Any other block keeps its parsed lists
// (`FullBlockLists`). The buffer never changes during a run.
struct StoredBlock {
    double n = 0.0;  // valid with kHasN
    double o = 0.0;  // valid with kHasO
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t line = 0;
    std::uint32_t where = 0;  // the first compact item, or the index among the full blocks
    std::uint8_t count = 0;   // compact items
    std::uint8_t flags = 0;

    static constexpr std::uint8_t kHasN = 1;
    static constexpr std::uint8_t kHasO = 2;
    static constexpr std::uint8_t kBlockSkip = 4;
    static constexpr std::uint8_t kFull = 8;
    static constexpr std::size_t kMaxCompactItems = 255;

    bool full() const { return (flags & kFull) != 0; }
    std::optional<double> n_value() const { return (flags & kHasN) != 0 ? std::optional<double>(n) : std::nullopt; }
    std::optional<double> o_value() const { return (flags & kHasO) != 0 ? std::optional<double>(o) : std::nullopt; }
    SourcePos pos() const { return SourcePos{start, end, line, 0}; }
};

// Compact items in chunks of a fixed size that never move; a block's items
// lie in one chunk, and an item is found by its number.
class CompactItemStore {
public:
    static constexpr std::size_t kChunk = 4096;

    // Stores the items and answers the number of the first.
    std::uint32_t append(std::span<const CompactItem> items) {
        if (chunks_.empty() || kChunk - used_ < items.size()) {
            // Reserved, not filled: a short program uses a sliver of its
            // first chunk, and clearing the rest cost more than reading it.
            chunks_.emplace_back();
            chunks_.back().reserve(kChunk);
            used_ = 0;
        }
        const std::size_t first = (chunks_.size() - 1) * kChunk + used_;
        chunks_.back().insert(chunks_.back().end(), items.begin(), items.end());
        used_ += items.size();
        return static_cast<std::uint32_t>(first);
    }
    const CompactItem* at(std::uint32_t first) const { return chunks_[first / kChunk].data() + first % kChunk; }
    std::size_t bytes() const {
        return chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * kChunk * sizeof(CompactItem);
    }
    void clear() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        used_ = 0;
    }

private:
    // Each chunk holds at most kChunk items and never grows past its
    // reserve, so the items never move.
    std::vector<std::vector<CompactItem>> chunks_;
    std::size_t used_ = 0;
};

// The parsed lists of a block that is not held in compact form.
struct FullBlockLists {
    std::span<const BlockItem> items;
    std::span<const Expr> exprs;
    std::span<const std::uint32_t> call_args;
    std::optional<TextSpan> label;
};

// Append-only storage for the lists of buffered blocks. Elements are kept in
// chunks that never move, so a block's span stays valid, and growing the
// buffer never copies what is already stored.
template <class T>
class ChunkedStore {
public:
    std::span<const T> append(std::span<const T> items) {
        if (items.empty()) return {};
        if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < items.size()) {
            next_chunk_ = next_chunk_ < kMaxChunk ? next_chunk_ * 2 : kMaxChunk;
            chunks_.emplace_back();
            chunks_.back().reserve(items.size() > next_chunk_ ? items.size() : next_chunk_);
        }
        std::vector<T>& chunk = chunks_.back();
        const std::size_t at = chunk.size();
        chunk.insert(chunk.end(), items.begin(), items.end());
        return std::span<const T>(chunk.data() + at, items.size());
    }
    // Bytes held, unused chunk capacity included.
    std::size_t bytes() const {
        std::size_t total = chunks_.capacity() * sizeof(std::vector<T>);
        for (const std::vector<T>& chunk : chunks_) total += chunk.capacity() * sizeof(T);
        return total;
    }
    void clear() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        next_chunk_ = kFirstChunk;
    }

private:
    static constexpr std::size_t kFirstChunk = 128;
    static constexpr std::size_t kMaxChunk = 16384;
    std::vector<std::vector<T>> chunks_;
    std::size_t next_chunk_ = kFirstChunk;
};

// The expansion path's buffer: the program read whole, its first block per
// program number and the findings made while reading it (the lexer's and
// parser's, then the cut). Nothing changes it once read, so the runs of one
// text may share it.
struct ParsedProgram {
    // What it was read from, kept only in a buffer made to be shared: a
    // run takes it only for the same text read the same way.
    std::string text;
    SyntaxOptions options;
    std::uint64_t max_raw_blocks = 0;
    bool shareable = false;

    DiagnosticList findings;
    std::vector<StoredBlock> blocks;
    std::vector<FullBlockLists> full_blocks;
    CompactItemStore compact_store;
    ChunkedStore<BlockItem> item_store;
    ChunkedStore<Expr> expr_store;
    ChunkedStore<std::uint32_t> arg_store;
    // Sorted by number, each with its first block: no allocation per entry.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> o_index;
    // Conversational syntax: some block carries a G word that may be a
    // rounding or chamfer code.
    bool may_cut_corners = false;

    // Made from `text` read with these options, limits and language.
    bool read_from(std::string_view text, const SyntaxOptions& options, const ExpanderLimits& limits, Lang lang) const {
        return shareable && findings.lang == lang && max_raw_blocks == limits.max_raw_blocks &&
               this->options == options && this->text == text;
    }
};

class ExpanderCore {
public:
    // Parses the text whole when it holds macro statements (the expansion
    // path, with the lexer's and parser's findings taken over at once), else
    // prepares to stream it. `lang` renders every finding, the lexer's and
    // parser's included; the standalone expander uses Traditional Chinese.
    // The text must outlive the expander.
    // `shared`, when given, is a program read before: taken in place of
    // reading the text when read from the same text the same way, and else
    // replaced by the one read now.
    ExpanderCore(std::string_view text, const SyntaxOptions& options, ExpanderLimits limits = ExpanderLimits{},
             Lang lang = Lang::ZhHant, std::shared_ptr<const ParsedProgram>* shared = nullptr);

    ExpanderCore(const ExpanderCore&) = delete;
    ExpanderCore& operator=(const ExpanderCore&) = delete;
    ExpanderCore(ExpanderCore&&) = default;
    ExpanderCore& operator=(ExpanderCore&&) = default;
    ~ExpanderCore() = default;

    // The next block for the interpreter, valid until the next call; nothing
    // once the program has ended or a limit stopped it (and for ever after).
    const ExpandedBlock* next_block();

    // The findings (the lexer's and parser's first, then the expander's) and
    // the DPRNT lines. Everything else is released.
    std::pair<DiagnosticList, DprntOutput> finish() &&;

    // ---- For the pipeline ------------------------------------------------

    ExpanderPath path() const { return path_; }
    bool may_cut_corners() const {
        return path_ == ExpanderPath::Fast || !options_.heidenhain_syntax || program_->may_cut_corners;
    }
    const ExpanderLimits& limits() const { return limits_; }

    // The interpreter state that system variables read, refreshed by the
    // caller before each block.
    void set_snapshot(const SystemSnapshot& snapshot) {
        snapshot_ = snapshot;
        snapshot_source_ = {};
    }
    void set_snapshot_source(SnapshotSource source) {
        snapshot_source_ = source;
        snapshot_.reset();
    }
    void snapshot_changed() {
        if (snapshot_source_.make != nullptr) snapshot_.reset();
    }
    void clear_snapshot() { snapshot_.reset(); }
    const SystemSnapshot* snapshot() const {
        if (!snapshot_ && snapshot_source_.make != nullptr) snapshot_ = snapshot_source_.make(snapshot_source_.context);
        return snapshot_ ? &*snapshot_ : nullptr;
    }
    // The same, made only when a system number is read.
    SnapshotRef lazy_snapshot() const {
        return SnapshotRef(this, [](const void* core) { return static_cast<const ExpanderCore*>(core)->read_snapshot(); });
    }
    // The snapshot, as a read of it by the running block.
    const SystemSnapshot* read_snapshot() const {
        last_read_step_ = executed_count_;
        return snapshot();
    }

    // Siemens: subprograms by name. Indexes PROC headers and, with a file
    // map, every file under its stem; chooses the main program among the
    // files when exactly one of them ends with M2 or M30. Bare names then
    // call subprograms.
    void index_named_subprograms(std::span<const ProgramFile> files);
    // Heidenhain: the same index and main-program choice, for CALL PGM and
    // the label calls only; bare names call nothing.
    void index_heidenhain_files(std::span<const ProgramFile> files);
    // Both: every file under its stem, with `whole_names` under its whole
    // name as well.
    void index_files_by_name(std::span<const ProgramFile> files, bool whole_names);
    // Fanuc with a file map: every file named O followed by digits becomes
    // the subprogram of that number, for M198.
    void index_numbered_files(std::span<const ProgramFile> files);

    // ---- Block execution -------------------------------------------------

    // Runs buffered block `index` into the current expanded block.
    BlockOutcome run_block(std::uint64_t index);
    bool block_declares(const BufferedBlock& block) const;
    std::optional<BlockOutcome> run_block_items(const BufferedBlock& block, std::uint64_t index, SourcePos pos,
                                                bool declaring);
    std::optional<BlockOutcome> end_of_call_or_program();
    bool running_in_main();
    // A HEIDENHAIN END PGM block: a called program returns after it, the
    // main program ends after it. Never an outcome of its own.
    std::optional<BlockOutcome> end_of_heidenhain_program(const BufferedBlock& block);
    // The blocks after the main program's END PGM in its file, which never
    // run: named once, at the first of them.
    void report_blocks_after_end_pgm();
    // next_block's steps.
    std::optional<bool> return_as_requested();
    bool enter_pending_call();
    BlockOutcome run_block_at_pc();
    void note_emitted_block();

    // Appends one CallArguments entry and the preview of its argument values:
    // numbers as written, a one-letter name as its upper-case character code,
    // constants, and negated numbers and constants; null for anything else.
    static void record_call_arguments(ExpandedBlock& out, std::span<const Expr> exprs,
                                      std::span<const std::uint32_t> call_args, TextSpan name,
                                      NamedCall::Range args, std::string_view text);
    // Gives the arguments of the call just recorded that the preview left
    // null the value they evaluate to now, without findings.
    void evaluate_call_arguments(const BufferedBlock& block, NamedCall::Range args, SourcePos pos);

    // ---- Evaluation ------------------------------------------------------

    MacroValue eval(std::span<const Expr> pool, std::uint32_t node, SourcePos pos);
    // The numbers of a text joined with "<<", evaluated now at `pos`
    // without findings (a text moves nothing): nothing for a value without
    // one, and the text stays as written.
    class TextNumbersAt final : public TextNumbers {
    public:
        TextNumbersAt(ExpanderCore& core, SourcePos pos) : core_(&core), pos_(pos) {}
        std::optional<double> number(std::span<const Expr> pool, std::uint32_t node) const override;

    private:
        ExpanderCore* core_;
        SourcePos pos_;
    };
    // The value of an address word's expression (ROUND rounds to the
    // letter's increment); letter 0 evaluates outside any address.
    MacroValue eval_address(std::span<const Expr> pool, std::uint32_t node, char letter, SourcePos pos);
    std::vector<MacroValue> eval_arguments(std::span<const Expr> pool,
                                           std::span<const std::uint32_t> argument_nodes, SourcePos pos);

    // ---- Statements ------------------------------------------------------

    StatementOutcome execute_statement(const BufferedBlock& block, const Statement& statement, std::uint64_t index,
                                       SourcePos pos);
    // Jumps to the first block carrying N`target` in the running program; a
    // jump to this block or back counts as a loop pass of its target.
    StatementOutcome goto_sequence_number(MacroValue target, SourcePos pos);
    // A write of `value` to the alarm variable #3000: the control stops with
    // that alarm, its text the block's comment; ends the expansion.
    StatementOutcome raise_alarm(const BufferedBlock& block, MacroValue value, SourcePos pos);
    void note_undeclared_assignment(std::string_view name, SourcePos pos);
    // The variable number an assignment writes to, or nothing (reported).
    std::optional<double> resolve_assignment_target(std::span<const Expr> pool, std::uint32_t node, SourcePos pos);
    // One more pass of a loop or backward jump keyed by `key`; ends the
    // expansion past `max_loop_iterations`. `wait` for a loop that may wait
    // on the world (not a FOR loop or a counted repeat): its key is kept
    // for a run that takes it once.
    StatementOutcome count_pass(std::uint64_t key, SourcePos pos, bool wait = true);
    // At the block that would start another pass of the loop keyed by
    // `key`, whose pass began at block `head`: true when the run takes no
    // more passes — the loop is one the caller asked to run once, or this
    // pass changed nothing the loop can see (no variable, and no position
    // that it reads), so that every later pass would run the same way and
    // only the world outside the program could end it. Says so once per
    // loop unless `quiet`. Asked on every pass: the usual answer (no loop
    // asked to run once, the pass changed what the exits see) is found
    // here, without a call.
    bool stop_after_pass(std::uint64_t key, std::uint64_t head, SourcePos pos, bool quiet = false) {
        if (!capped_loops_.empty()) return stop_capped_pass(key, head, pos, quiet);
        const LastRun run = head < last_run_.size() ? last_run_[head] : LastRun{};
        const std::uint64_t since = run.step;
        // Not run before, or a move whose position the loop reads.
        if (since == 0 || !(last_read_step_ < since || last_motion_step_ < since)) return false;
        const bool changed = variables_.changes != run.changes;
        if (changed && !exit_values_unchanged(key, head)) return false;
        end_loop(key, head, pos, quiet, changed);
        return true;
    }
    // Loops the run takes once (their keys), and the loop of the first
    // pass limit reached (a DO loop's WHILE block, another loop's key) or
    // taken once only after a second pass.
    void cap_loops(std::span<const std::uint64_t> keys) { capped_loops_.insert(keys.begin(), keys.end()); }
    std::optional<std::uint64_t> loop_at_limit() const { return loop_at_limit_; }

    // ---- Call stack ------------------------------------------------------

    // Calls named subprogram `index`: binds its PROC parameters from
    // `arguments`, pushes a frame and moves the program counter to its body
    // (or to `range`'s first block, returning after its last). Consumed when
    // made (or when the index is unknown), EndExpansion when refused at the
    // depth limit.
    StatementOutcome enter_subprogram(std::uint64_t index, std::span<const MacroValue> arguments,
                                      std::uint32_t repeats, SourcePos pos, bool mcall,
                                      std::optional<std::pair<std::uint64_t, std::uint64_t>> range);
    // Returns from the innermost call, or starts its next repetition; false
    // when no call is open.
    bool leave_subprogram();
    static const NamedCall* proc_parameters(const BufferedBlock& header);
    void declare_parameters_not_given(const BufferedBlock& header, std::string_view proc_name, SourcePos pos);
    // Pushes a warning once per (key, code).
    void warn_once(std::uint64_t key, const MessageDef& def, SourcePos pos, std::initializer_list<MessageArg> args);
    // Appends a call-site record and answers its id; once the table is full,
    // 4294967295 without a record.
    std::uint32_t push_site(std::uint32_t parent, CallSiteCall call);

    // ---- Fanuc call forms and DPRNT ------------------------------------

    // The locals a G65 or G66 block passes to its macro: each address word
    // in its slot (argument specification I, or II when I, J and K repeat or
    // come out of order), a number written without a decimal point scaled
    // by its address's input increment (the factor ADP divides by).
    LocalFrame assign_g65_arguments(std::span<const ExpandedWord> words, SourcePos pos);
    // M98 in the current block: calls O<P>, <L> times, in the same level of
    // locals. A block with words besides the call's own is handed out first,
    // without the M98, P and L words.
    BlockOutcome call_m98(SourcePos pos, const FanucCall& call);
    // The G66 calls in force, the oldest first.
    std::span<const ModalCall> modal_calls() const { return modal_calls_; }
    // POPEN is in force.
    bool output_open() const { return output_open_; }

    // ---- Reading the state -----------------------------------------------

    std::string_view text() const { return text_; }
    const SyntaxOptions& options() const { return options_; }
    const DiagnosticList& diagnostics() const { return diagnostics_; }
    std::size_t buffered_block_count() const { return program_->blocks.size(); }
    // Buffered block `index` (below the count); a compact block's items are
    // decoded into `scratch`, which the result borrows.
    BufferedBlock buffered_block(std::uint64_t index, std::vector<BlockItem>& scratch) const;
    // The items of buffered block `index` that may hold statements: none
    // for a compact block, which holds only words and comments.
    std::span<const BlockItem> statement_items(std::uint64_t index) const;
    std::optional<TextSpan> block_label(std::uint64_t index) const;
    // Bytes the buffer of the expansion path holds: the records, their lists
    // and the indexes (estimated from their entries).
    std::size_t buffered_bytes() const;
    std::uint64_t pc() const { return pc_; }
    std::uint64_t expanded_count() const { return expanded_count_; }
    // Blocks read from the text so far: all of them on the expansion path
    // (read whole up front), those handed out on the fast path.
    std::uint64_t blocks_read() const { return path_ == ExpanderPath::Fast ? expanded_count_ : program_->blocks.size(); }
    std::uint64_t executed_count() const { return executed_count_; }
    std::uint64_t evaluated_nodes() const { return evaluated_nodes_; }
    bool stopped() const { return stopped_; }
    std::uint32_t current_call_site() const { return current_call_site_; }
    std::span<const CallSite> call_sites() const { return call_sites_; }
    std::span<const CallFrame> call_stack() const { return call_stack_; }
    std::span<const NamedSubprogram> named_subprograms() const { return subprograms_.entries(); }
    std::span<const std::uint64_t> file_segment_starts() const { return segment_starts_; }
    std::span<const DoLoopFrame> do_loops() const { return do_loops_; }
    const VariableStore& variables() const { return variables_; }
    VariableStore& variables() { return variables_; }
    const StringVariables& string_variables() const { return string_variables_; }
    bool named_calls() const { return named_calls_; }
    bool numbered_files() const { return numbered_files_; }
    bool heidenhain_calls() const { return heidenhain_calls_; }
    bool main_from_file_map() const { return main_from_file_map_; }
    // The first block carrying N`number` in the whole text.
    std::optional<std::uint64_t> find_sequence_number(std::uint64_t number);
    // The first block carrying N`number` in the program of the running block.
    std::optional<std::uint64_t> find_sequence_number_in_program(std::uint64_t number);
    // The first block carrying O`number`.
    std::optional<std::uint64_t> find_program_number(std::uint32_t number) const;
    // The first block of the body of program `number`: after its O block, or
    // the start of the file named O and that number.
    std::optional<std::uint64_t> find_program_body(std::uint32_t number) const;

    // ---- Labels and file segments ------------------------------------------

    // The blocks of the file the running block belongs to: [first, last).
    std::pair<std::uint64_t, std::uint64_t> current_segment() const;
    // The blocks of the program that block `index` belongs to: its file, cut
    // further at each O block (Fanuc) and PROC header (Siemens). A jump or a
    // label call searches only the program that is running, as the control
    // does: a label of the same name in the main program or in another
    // subprogram is never its target.
    std::pair<std::uint64_t, std::uint64_t> program_of(std::uint64_t index);
    // The program of the running block.
    std::pair<std::uint64_t, std::uint64_t> current_program() { return program_of(pc_ == 0 ? 0 : pc_ - 1); }
    // The first block in [from, to) whose label equals `label` (trimmed)
    // under ASCII case folding.
    std::optional<std::uint64_t> find_label(std::string_view label, std::uint64_t from, std::uint64_t to);
    // The last block in [from, to) with that label.
    std::optional<std::uint64_t> find_last_label(std::string_view label, std::uint64_t from, std::uint64_t to);
    // The running Siemens FOR loops.
    std::span<const ForLoopFrame> for_loops() const { return for_loops_; }

private:
    const ExpandedBlock* next_fast();
    // The context of one evaluation at `pos`; `letter` is the address whose
    // value is computed, 0 outside addresses. The caller copies
    // `prm_warned` back.
    EvalContext eval_context(SourcePos pos, char letter);
    // The same, with the findings going to `into` and the "no data" warning
    // marked as given (a silent evaluation).
    EvalContext eval_context(SourcePos pos, char letter, DiagnosticList& into, bool prm_warned);
    void read_whole_program(Lang lang, std::shared_ptr<const ParsedProgram>* shared);
    void read_blocks(ParsedProgram& program, Lang lang);
    static void build_indexes(ParsedProgram& program);
    void store_block(ParsedProgram& program, const Block& block);
    void end_stream() { stopped_ = true; }
    void take_back(const EvalContext& context);
    // Counts one step of the expansion against `max_executed_blocks`; false
    // (after the finding) once that budget or the budget of evaluated
    // expression nodes is spent.
    bool spend_step();
    void enter_modal_call(std::uint64_t entry);
    void prepare_current(const BufferedBlock& block);
    bool resolve_word(const BufferedBlock& block, const Word& word, SourcePos pos);
    bool is_heidenhain_cycle_call() const;
    bool is_pattern_cycle_definition() const;
    bool is_parameter_line(const BufferedBlock& block) const;
    void run_definition_parameters(std::uint64_t index);
    void collect_cycle_parameters();
    void declare_block(const BufferedBlock& block);
    StatementOutcome execute_assign(const BufferedBlock& block, const Statement::Assign& assign, SourcePos pos);
    MacroValue assigned_value(std::span<const Expr> pool, std::uint32_t node, SourcePos pos);
    StatementOutcome execute_if(const BufferedBlock& block, const Statement::If& statement, SourcePos pos);
    StatementOutcome execute_while(const BufferedBlock& block, const Statement::While& statement,
                                   std::uint64_t index, SourcePos pos);
    StatementOutcome execute_end(const Statement::End& statement, SourcePos pos);
    StatementOutcome skip_past_end(std::uint64_t from, std::uint8_t id, SourcePos pos);
    std::optional<std::uint64_t> first_block_of(std::span<const ProgramFile> files, std::size_t index) const;
    // One name a file of the program is reached by, at the file's first
    // block; `main`: the name is the main program's own, which no call
    // reaches.
    struct IndexedFile {
        std::optional<std::string> name;
        std::uint64_t start = 0;
        bool main = false;
    };
    void finish_file_index(std::vector<IndexedFile> files, bool proc_headers);
    void clear_file_index();

    // Hooks of the call forms and of the statements that other parts of the
    // expander carry out; until those exist they pass the block or the
    // statement over.
    // Siemens named commands (RET, PROC, CALL, PCALL, MCALL, ...) and the
    // Heidenhain program calls (CALL PGM, %name): an outcome when the block
    // was such a call form.
    std::optional<BlockOutcome> run_named_commands(const BufferedBlock& block, std::uint64_t index);
    // Fanuc call words (G65, G66, G67, M98, M99, M198): an outcome when one
    // of them made or refused a call.
    std::optional<BlockOutcome> run_call_words(const BufferedBlock& block, std::uint64_t index);
    // POPEN, PCLOS, DPRNT, BPRNT.
    StatementOutcome execute_output_statement(const BufferedBlock& block, const Statement& statement,
                                              std::uint64_t index, SourcePos pos);
    // The structured control flow and jumps of Siemens and Heidenhain.
    StatementOutcome execute_control_statement(const BufferedBlock& block, const Statement& statement,
                                               std::uint64_t index, SourcePos pos);
    // Heidenhain CALL LBL.
    StatementOutcome execute_call_label(const BufferedBlock& block, const Statement& statement,
                                        std::uint64_t index, SourcePos pos);

    // The Siemens and Heidenhain call forms and the structured control flow
    // work on the expander's state through these.
    friend class CallForms;
    friend class StructuredFlow;
    void ensure_jump_targets();

    // The text and how to read it.
    std::string_view text_;
    SyntaxOptions options_;
    ExpanderLimits limits_;
    ExpanderPath path_ = ExpanderPath::Fast;

    // Output.
    ExpandedBlock current_;
    DiagnosticList diagnostics_;
    DprntOutput dprnt_output_;
    // Made on first use from snapshot_source_ when one is set.
    mutable std::optional<SystemSnapshot> snapshot_;
    SnapshotSource snapshot_source_;

    // Fast path: the streaming parser.
    std::optional<Parser> parser_;

    // Expansion path: the buffer and its indexes (first block per number).
    // Never null: empty on the fast path and once finished.
    std::shared_ptr<const ParsedProgram> program_;

    // Variables.
    VariableStore variables_;
    StringVariables string_variables_;
    // Names assigned without a declaration, each said once.
    std::unordered_set<std::string> undeclared_assigned_;
    bool declaring_ = false;  // the block run is a declaration (DEF REAL A=1)

    // Calls.
    std::vector<CallFrame> call_stack_;
    std::vector<CallSite> call_sites_;
    std::uint32_t current_call_site_ = 0;
    SubprogramIndex subprograms_;
    // The names of the files of the set written for another controller: a
    // call of one leaves its machining out.
    std::vector<std::string> other_controller_programs_;
    bool is_other_controller_program(std::string_view name) const;
    std::vector<std::uint64_t> segment_starts_;  // sorted, no duplicates, never 0
    std::vector<std::vector<SavedVariable>> saved_variables_;
    std::unordered_set<WarnedOnce, WarnedOnce::Hash> warned_once_;
    std::vector<ModalCall> modal_calls_;  // at most 5
    std::optional<std::uint64_t> pending_modal_;
    std::optional<ModalSubprogramCall> mcall_target_;

    // Loops.
    std::vector<DoLoopFrame> do_loops_;
    std::unordered_set<std::uint64_t> open_do_blocks_;  // the WHILE blocks of do_loops_
    // Closes the open DO loops from position k on.
    void close_do_loops(std::size_t k);
    std::unordered_map<std::uint64_t, std::uint32_t> pass_counts_;
    std::vector<ForLoopFrame> for_loops_;
    // Key: block index << 5 | search code.
    std::unordered_map<std::uint64_t, StructureMatch> structure_cache_;
    StructurePartners structure_partners_;
    // CALL LBL ... REP blocks: repeats still to do.
    std::unordered_map<std::uint64_t, std::uint32_t> repeat_counts_;
    JumpTargetIndex jump_targets_;

    // Loop passes that change nothing: the step each buffered block last
    // ran at (0: never) with the count of variable changes made before it,
    // and the steps of the last move handed out and the last read of the
    // control's state. A pass changed a variable when the count has grown
    // since its head block ran: two stores a block, no test.
    struct LastRun {
        std::uint64_t step = 0;
        std::uint64_t changes = 0;
    };
    std::vector<LastRun> last_run_;
    std::uint64_t last_motion_step_ = 0;
    mutable std::uint64_t last_read_step_ = 0;
    // Loops taken once at the caller's request, loops said, and the loop
    // of the first pass limit reached.
    std::unordered_set<std::uint64_t> capped_loops_;
    std::unordered_set<std::uint64_t> loops_said_;
    std::uint64_t loop_blocks_read_ = 0;  // blocks read for what loops wait on
    std::optional<std::uint64_t> loop_at_limit_;
    bool pass_changed_nothing(std::uint64_t head);
    bool stop_capped_pass(std::uint64_t key, std::uint64_t head, SourcePos pos, bool quiet);
    // The loop takes no more passes; `two_passes` when it took a second
    // to tell.
    void end_loop(std::uint64_t key, std::uint64_t head, SourcePos pos, bool quiet, bool two_passes);
    void say_wait_loop(std::uint64_t head, SourcePos pos);
    bool holds_own_value(std::string_view name) const;
    // Where a watched value is kept, found once from its name as written:
    // a slot of the local frame in force, of the common or retained
    // variables, a name of the store (`index` into the names), or nothing
    // the program holds (the control's own data).
    struct WatchedSlot {
        enum class Kind : std::uint8_t { None, Local, Common, Retained, Named };
        Kind kind = Kind::None;
        std::uint32_t index = 0;
    };
    // The values the exits of one loop read, at its last pass.
    struct LoopWatch {
        bool built = false;
        bool usable = false;
        bool has_values = false;
        std::vector<std::string> names;
        std::vector<WatchedSlot> slots;
        std::vector<MacroValue> values;
    };
    std::unordered_map<std::uint64_t, LoopWatch> loop_watches_;  // nodes never move
    LoopWatch* last_watch_ = nullptr;
    std::uint64_t last_watch_key_ = 0;
    bool exit_unchanged(std::uint64_t key, std::uint64_t head);
    // exit_unchanged for a pass known to have run its head since the
    // position last changed what the loop reads.
    bool exit_values_unchanged(std::uint64_t key, std::uint64_t head) {
        // A loop asks on every pass: the last one asked is at hand.
        if (last_watch_ == nullptr || last_watch_key_ != key) {
            last_watch_ = &loop_watch(key, head);
            last_watch_key_ = key;
        }
        LoopWatch& watch = *last_watch_;
        if (!watch.usable) return false;
        // Compared and kept in place: nothing is allocated per pass.
        bool same = watch.has_values;
        for (std::size_t i = 0; i < watch.slots.size(); ++i) {
            const MacroValue value = watched_value(watch, i);
            if (value == watch.values[i]) continue;
            same = false;
            watch.values[i] = value;
        }
        watch.has_values = true;
        return same;
    }
    // The watch of the loop keyed by `key`, built on its first pass.
    [[gnu::noinline]] LoopWatch& loop_watch(std::uint64_t key, std::uint64_t head);
    bool watch_exit_values(std::uint64_t head, std::vector<std::string>& names);
    static WatchedSlot watched_slot(std::string_view name, std::uint32_t index);
    // The value of a watched name, read without a finding: the control's
    // own data reads as nothing.
    MacroValue watched_value(const LoopWatch& watch, std::size_t i) const {
        const WatchedSlot slot = watch.slots[i];
        switch (slot.kind) {
            case WatchedSlot::Kind::Local: {
                const LocalFrame* frame = variables_.current_frame();
                return frame ? frame->values[slot.index] : MacroValue::null();
            }
            case WatchedSlot::Kind::Common: return variables_.common[slot.index];
            case WatchedSlot::Kind::Retained: return variables_.retained[slot.index];
            case WatchedSlot::Kind::Named:
                return variables_.lookup_named(watch.names[slot.index]).value_or(MacroValue::null());
            case WatchedSlot::Kind::None: break;
        }
        return MacroValue::null();
    }

    // Scratch of run_block, kept for its capacity.
    std::vector<double> m_values_;

    // Counters.
    std::uint64_t pc_ = 0;
    std::uint64_t expanded_count_ = 0;
    std::uint64_t executed_count_ = 0;
    std::uint64_t evaluated_nodes_ = 0;  // expression nodes of every evaluation so far
    std::uint64_t modal_depth_ = 0;
    std::uint64_t mcall_depth_ = 0;
    std::uint64_t running_block_ = 0;  // the block run_block is running
    // The last block run_block_at_pc ran in order: the block at pc, or the
    // parameter lines of a cycle definition that it ran with it.
    std::uint64_t last_in_order_ = 0;
    // Decoding buffers of compact blocks: one for the block being run, one
    // for the searches and indexes that read other blocks meanwhile.
    std::vector<BlockItem> run_items_;
    std::vector<BlockItem> scan_items_;
    std::vector<BlockItem> parameter_items_;  // the parameter lines after a cycle definition
    std::vector<CompactItem> compact_items_;  // the block being stored

    // Flags.
    bool stopped_ = false;
    bool end_requested_ = false;
    bool return_pending_ = false;
    bool segment_end_ = false;
    bool mcall_pending_ = false;
    bool fast_path_reported_ = false;
    bool named_calls_ = false;
    bool numbered_files_ = false;
    bool main_from_file_map_ = false;
    bool end_pgm_checked_ = false;
    // HEIDENHAIN: the first block after the main program's END PGM line (none:
    // past every block).
    std::uint64_t main_end_block_ = ~std::uint64_t{0};
    bool heidenhain_calls_ = false;
    bool prm_warned_ = false;
    bool g65_ = false;  // the block run has a G65, G66 or G67 word
    bool g66_ = false;
    bool g67_ = false;

    // Fanuc call words and DPRNT output (fanuc_calls.cpp, dprnt.cpp).
    BlockOutcome call_g65(SourcePos pos, const FanucCall& call);
    // G65 (with a level of locals bound from the block's words), M98 and an
    // M198 that reaches a program by its O word: calls the first loaded
    // program of the call's choices as often as it says. Nothing when the
    // call was made; Consumed when P names no program or none is loaded,
    // EndExpansion at the depth limit (reported).
    std::optional<BlockOutcome> call_program(SourcePos pos, const FanucCall& call);
    BlockOutcome call_g66(SourcePos pos, const FanucCall& call);
    std::optional<BlockOutcome> call_g67(SourcePos pos);
    BlockOutcome call_m99(SourcePos pos);
    std::optional<BlockOutcome> jump_in_main(std::uint32_t number, BlockOutcome rest, SourcePos pos);
    BlockOutcome call_m198(SourcePos pos, const FanucCall& call);
    // What becomes of a block whose call word `m` made, refused or skipped a
    // call: consumed when it holds only L, M and P words, else handed out
    // without the call's own words.
    BlockOutcome rest_of_call_block(double m);
    bool output_open_ = false;
    bool bprnt_warned_ = false;
    bool dprnt_warned_ = false;
    std::string dprnt_line_;  // scratch, kept for its capacity
};

// Enters `name` into the named variables with the value 0 unless it is there.
void declare_named(VariableStore& store, std::string_view name);

// The working parts of `expander`.
ExpanderCore& core_of(Expander& expander);

}  // namespace tarn

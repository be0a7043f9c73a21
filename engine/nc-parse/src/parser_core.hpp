#pragma once
// The parser's working parts: the block parser behind Parser (see
// tarn/parse/parser.hpp). It pulls Tokens from the Lexer and fills one Block
// at a time. It never stops on bad input: each problem becomes one finding in
// the parser's own DiagnosticList, the construct is replaced by an Error node
// (or an id 0, or nothing) and parsing goes on. Two tokens of look-ahead, no
// backtracking, and the Block's lists keep their capacity from block to
// block, so streaming a program allocates only when a block is larger than
// every block before it.
//
// Internal to nc-parse (and its tests, which reach the parser's state through
// ParserCore); callers use Parser.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/lex/lexer.hpp"
#include "tarn/parse/block.hpp"
#include "tarn/parse/messages.hpp"
#include "tarn/parse/parser.hpp"

namespace tarn {

// GOTOF, GOTOB, GOTO, GOTOC (either case) and nothing else.
std::optional<JumpKind> jump_kind(std::string_view text);

// The path functions of Heidenhain conversational blocks, by kind number.
enum class PathFunction : std::uint8_t {
    Line = 0,              // L, LN; also APPR and DEP
    Circle = 1,            // C
    CircleRadius = 2,      // CR
    CircleTangential = 3,  // CT
    CircleCentre = 4,      // CC
    Rounding = 5,          // RND
    Chamfer = 6,           // CHF
    PolarLine = 7,         // LP; also APPR and DEP with a P word
    PolarCircle = 8,       // CP
    PolarTangential = 9,   // CTP
};

class ParserCore {
public:
    static constexpr std::uint32_t kMaxExprDepth = Parser::kMaxExprDepth;
    static constexpr std::uint32_t kMaxExprNodes = Parser::kMaxExprNodes;
    static constexpr std::uint32_t kMaxBlockItems = Parser::kMaxBlockItems;

    // The text must outlive the parser; a UTF-8 byte-order mark is skipped.
    // `lang` renders the findings of both the lexer and the parser.
    ParserCore(std::string_view text, const SyntaxOptions& options, Lang lang = Lang::ZhHant);

    // The next non-empty block, or nothing at the end of the text. The block
    // stays valid until the next call; keep a copy to keep it longer.
    const Block* next_block();

    // Reports every DO still open (outermost first) and returns the lexer's
    // findings followed by the parser's. The parser hands out no further
    // blocks afterwards.
    DiagnosticList finish();

    // ---- Items -----------------------------------------------------------

    // The rest of an address word whose letter token was just taken.
    void parse_word(char letter, std::uint32_t letter_start, std::uint32_t letter_end, WordMode mode);
    std::optional<WordMode> coordinate_mode(const Token& t) const;
    // The rest of a word after its letter, sign and number (`number` null
    // without one); `word` holds the letter, start, mode and sign.
    void finish_word(Word& word, std::uint32_t letter_end, const Token* number, bool signed_value);
    // One item at the current token. Takes at least one token unless the
    // current token is an end of block or the text has ended.
    void parse_statement();
    // Takes the tokens up to (not including) the next end of block, keeping
    // comments as Comment items.
    void skip_block();

    // ---- Expressions -----------------------------------------------------

    // One expression; every caller passes 0.
    std::uint32_t parse_binary(std::uint8_t min_precedence);
    std::uint32_t parse_unary();
    std::uint32_t parse_primary();
    // A '#' variable (assignment targets).
    std::uint32_t parse_variable();
    // "[" expression "]".
    std::uint32_t parse_bracketed();
    void expect_rbracket();
    void expect_rparen();

    // ---- Statements ------------------------------------------------------

    void parse_assignment();
    void parse_if();
    void parse_goto();
    void parse_while();
    void parse_end();
    void parse_print();
    // The id after DO or END: 1 to 3, or 0 after a finding.
    std::uint8_t parse_loop_id(std::string_view keyword);
    // An item that starts with an identifier.
    void parse_identifier();
    bool parse_frame_value();
    bool parse_control_word(std::string_view name);
    void parse_structured_if();
    void parse_for_loop();
    bool parse_block_end_word(std::string_view name);
    void parse_name_assignment(TextSpan name);
    void skip_brackets();
    void push_axis_call(TextSpan name, TextSpan letter);
    bool parse_name_brackets(TextSpan name);
    JumpTarget parse_jump_target();

    // ---- Heidenhain conversational forms ---------------------------------

    // Block start under Heidenhain syntax, after the block number: tries the
    // conversational forms (Q assignments, L/CALL LBL, D and FN functions,
    // path functions, TOOL CALL, CYCL DEF, LBL, ...). Answers true when a
    // form applied; the current token is then wherever the form stopped.
    bool parse_heidenhain_block_form();
    std::optional<bool> parse_iso_address_form();
    bool parse_path_function_form(TextSpan word);
    bool parse_program_bounds_form();
    void parse_tool_form();
    bool parse_approach_form();
    void parse_call_form();
    void parse_cycle_form();
    void parse_label_form();
    // '%' under Heidenhain syntax: the program name, its end, or a call.
    void parse_program_delimiter();
    // A Q, QL, QR or QS parameter at the current token: takes it and answers
    // its span; nothing (and nothing taken) otherwise.
    std::optional<TextSpan> parse_q_parameter();
    // The rest of a Q-parameter assignment after the parameter `q`:
    // "= e", "= e LEN e", "= e ANG e", "SET [UNDEFINED]".
    void parse_q_assignment(TextSpan q);
    // Takes up to `count` command words (the first may be an address
    // letter, the others are identifiers) and appends a NamedCall over them;
    // after PGM the program name becomes its one argument. Answers the
    // name's span.
    TextSpan keyword_command(std::uint32_t count);
    // The rest of a path block whose function word `word` was taken: its
    // coordinates, radius compensation, feed and M words, and the G word of
    // the path function, inserted where the path function stands.
    void parse_path_block(PathFunction kind, TextSpan word);
    struct PathWords;
    bool parse_path_address(const Token& token, PathWords& path);
    bool parse_path_ident(const Token& token, PathWords& path);

    // ---- Tokens ----------------------------------------------------------

    // The current token (nothing at the end of the text).
    const Token* peek() { return peek_[0] ? &*peek_[0] : fill_peek(); }
    // The token after the current one.
    const Token* peek_second();
    // Takes the current token.
    void advance();
    // Same kind and, for ADDRESS and KEYWORD, the same payload byte; for
    // NUMBER, COMMENT, STRING and IDENT the same spans.
    static bool token_eq(const Token& a, const Token& b);

    bool at(TokenKind kind) {
        const Token* t = peek();
        return t && t->kind == kind;
    }
    bool at_keyword(Keyword keyword);
    bool at_address(char letter);
    // The token is an IDENT whose text equals `upper` in either case.
    bool ident_is(const Token& token, std::string_view upper) const;
    // The current token is an IDENT or ADDRESS whose text equals `upper` in
    // either case.
    bool word_is(std::string_view upper);
    // Span and line of the current token; all zero at the end of the text.
    SourcePos current_pos();
    // Both look-ahead slots are empty, so the lexer's position is the
    // parser's (for raw words read straight from the lexer).
    bool lookahead_empty() const { return !peek_[0] && !peek_[1]; }
    // End of the last token taken.
    std::uint32_t last_end() const { return last_end_; }

    // ---- Building the block ----------------------------------------------

    // Appends a node and answers its index (saturated). A node that would
    // make its expression deeper than kMaxExprDepth or larger than
    // kMaxExprNodes is replaced by an Error node, with a finding, and the
    // rest of that part of the expression is skipped.
    std::uint32_t push_expr(const Expr& expr);
    // The same for one node kind each, with plain arguments.
    std::uint32_t push_number(const Token& number);
    std::uint32_t push_constant(double value);
    std::uint32_t push_unary(ExprKind kind, std::uint32_t operand);
    std::uint32_t push_binary(std::uint32_t left, std::uint32_t right, BinaryOp op);
    // `second` counts only with `has_second`.
    std::uint32_t push_call(std::uint32_t first, std::uint32_t second, bool has_second, Keyword function);
    std::uint32_t push_prm(std::uint32_t number, std::uint32_t second, bool has_second, PrmForm form);
    std::uint32_t push_name(std::uint32_t start, std::uint32_t end, bool dollar);
    std::uint32_t push_text(std::uint32_t start, std::uint32_t end);
    std::uint32_t push_empty();
    std::uint32_t push_error();
    std::uint32_t push_call_arg(std::uint32_t expr);
    std::uint32_t push_word(const Word& word);
    std::uint32_t push_statement(Statement::Value statement);
    std::uint32_t push_named_call(TextSpan name, NamedCall::Range args);
    std::uint32_t push_comment(std::uint32_t start, std::uint32_t end);
    // A NamedCall over `name` with no arguments.
    std::uint32_t push_bare_call(TextSpan name);

    void report(ParseMessage which, SourcePos pos, std::initializer_list<MessageArg> args = {});
    // A block past kMaxBlockItems: the item over the bound is taken back,
    // one finding names the block, and the tokens up to its end are skipped
    // without building anything. True when the text ended there.
    bool refuse_rest_of_block();

    // ---- Reading the state -----------------------------------------------

    const Block& block() const { return block_; }
    Block& block() { return block_; }
    Lexer& lexer() { return lexer_; }
    const Lexer& lexer() const { return lexer_; }
    std::string_view text() const { return text_; }
    bool identifiers() const { return identifiers_; }
    bool heidenhain() const { return heidenhain_; }
    // Siemens syntax: identifiers without the Heidenhain forms.
    bool siemens() const { return identifiers_ && !heidenhain_; }
    const std::optional<TextSpan>& program_name() const { return program_name_; }
    void set_program_name(TextSpan name) { program_name_ = name; }
    const DiagnosticList& diagnostics() const { return diagnostics_; }
    // The DO loops still open, outermost first: (id, line of the WHILE).
    std::vector<std::pair<std::uint8_t, std::uint32_t>> open_loops() const;
    bool finished() const { return finished_; }

private:
    struct OpenLoop {
        std::uint8_t id = 0;
        std::uint32_t line = 0;
        bool closed = false;  // removed out of order; trimmed once on top
    };
    struct NodeMeasure {
        std::uint32_t depth = 1;
        std::uint32_t size = 1;
    };

    const Token* fill_peek();
    // Without identifiers and Heidenhain forms, and with nothing looked
    // ahead: the next address word, or the end of the block, read in one
    // step of the lexer (see Lexer::next_plain_word) and taken; None, with
    // nothing taken, for any other token. `first` sets the block's position.
    // BM_ParseFanucProgram: 5 % more instructions and 8 % more time without
    // the always_inline of these two.
    [[gnu::always_inline]] inline PlainWordStep take_plain_word(bool first);
    [[gnu::always_inline]] inline void push_plain_word(const PlainWord& word);
    void note_repeated_address(char letter, std::uint32_t start, std::uint32_t end);
    void clear_block();
    void finish_heidenhain_block();
    // The expression parser recurses once per written level. Its recursive
    // functions keep their frames small (no node or position temporaries:
    // those live in the push and report helpers), since a WebAssembly stack
    // is small.
    std::uint32_t binary_operator(const Token& token) const;
    std::uint32_t parse_primary_at();
    std::uint32_t parse_leaf();
    std::uint32_t parse_prm();
    bool parse_system_assignment();
    // End of a system name with the bracketed index that follows it, if any.
    std::uint32_t system_name_index(std::uint32_t name_end);
    std::uint32_t parse_function(Keyword function);
    bool is_not_word(const Token& token) const;
    int formula_function(const Token& token) const;
    std::uint32_t parse_formula_function(int which);
    bool at_number_text();
    std::uint32_t parse_number_text();
    int siemens_function(const Token& token);
    bool is_concatenation(const Token& lt);
    std::uint32_t parse_concatenation(std::uint32_t start);
    // "<<" binds looser than every operator but the comparisons.
    static constexpr std::uint8_t kConcatPrecedence = 0;
    std::uint32_t parse_siemens_function(int which);
    std::uint32_t signed_angle(std::uint32_t angle, double half_turn);
    std::uint32_t fail_here(ParseMessage which);
    std::uint32_t too_deep();
    void skip_expression_rest();
    // ADDRESS R directly followed by a NUMBER without a point (Siemens
    // R parameters read as names); answers the span over both.
    std::optional<TextSpan> siemens_r_parameter();
    void parse_proc_header(TextSpan name);
    void parse_call_arguments(TextSpan name);
    // Heidenhain conversational forms.
    bool at_q_parameter();
    bool value_follows();
    bool empty_word();
    void parse_retract_word(TextSpan span);
    std::optional<TextSpan> read_label_token();
    bool split_label_repeat();
    std::optional<TextSpan> read_program_name();
    void drop_value();
    void push_constant_word(char letter, double value, TextSpan span);
    void parse_label_call(bool iso);
    void parse_fn_function();
    void parse_iso_function();
    bool take_p_letter();
    bool read_p_operand(std::uint32_t& value);
    // After "a IS": DEFINED (or nothing) gives Defined(a), UNDEFINED its Not.
    std::uint32_t parse_is_defined(std::uint32_t a);
    // The length of the vector (a, b): SQRT(a * a + b * b).
    std::uint32_t push_vector_length(std::uint32_t a, std::uint32_t b);
    void parse_tool_call();
    // The end of one pass of the path-block and TOOL CALL loops: a token the
    // form did not take is a comment or read as a statement, and a pass that
    // took nothing skips its token, so the loop always reaches the block end.
    void finish_block_token(const Token& token, bool taken, std::uint64_t before);
    void parse_cycle_definition(std::size_t call_item);
    void skip_cycle_name();
    bool skip_glued_name();
    void parse_program_bounds(bool begin);
    void read_m_words_only();
    void push_open_loop(std::uint8_t id, std::uint32_t line);
    void close_loop(std::uint8_t id, std::uint32_t line);
    void trim_open_loops();
    std::size_t live_loops() const;

    // The fields of the parser proper.
    Block block_;
    Lexer lexer_;
    std::vector<OpenLoop> open_loops_;  // innermost last
    DiagnosticList diagnostics_;
    std::string_view text_;
    std::optional<TextSpan> program_name_;
    std::optional<Token> peek_[2];
    bool identifiers_ = false;
    bool heidenhain_ = false;
    bool plain_words_ = false;  // neither identifiers nor Heidenhain forms
    bool finished_ = false;

    // Open loops by id (indices into open_loops_), so no search walks the list.
    std::array<std::vector<std::uint32_t>, 4> loops_by_id_;

    // Per-block bookkeeping, reset by clear_block.
    std::array<std::uint64_t, 4> word_letters_{};  // letters of the block's words so far
    std::optional<TextSpan> last_call_name_;        // the most recent NamedCall
    bool def_seen_ = false;                         // a NamedCall DEF
    bool pcall_seen_ = false;                       // a NamedCall PCALL
    // Heidenhain syntax only:
    bool g28_ = false;                              // a plain G28 word
    bool g98_ = false;                              // a plain G98 word
    bool g200_ = false;                             // a plain G word of 200 or more
    bool bare_axes_ = false;                        // bare axis letters read as 1.0 (CYCL DEF)

    // Expression bookkeeping: one measure per pool node.
    std::vector<NodeMeasure> measures_;
    std::uint32_t nesting_ = 0;
    bool deep_reported_ = false;

    std::uint32_t last_end_ = 0;
    std::uint64_t taken_ = 0;  // tokens taken so far
};

}  // namespace tarn

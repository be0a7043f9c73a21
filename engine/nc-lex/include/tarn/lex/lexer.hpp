#pragma once
// The block lexer: turns NC program text into Tokens, one at a time, under the
// SyntaxOptions of a controller family. It knows no grammar. Every token is a
// pair of byte offsets into the text as handed over (a skipped byte-order mark
// counts); nothing is copied and numbers are converted only on demand by
// `number_value`. Problems become findings in the lexer's own DiagnosticList;
// the lexer always produces a token and never stops early.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"

namespace tarn {

// The 31 token kinds, in their fixed order.
enum class TokenKind : std::uint8_t {
    Address = 0,     // one address letter
    Number = 1,      // digits with an optional point
    Hash = 2,        // '#'
    LBracket = 3,    // '['
    RBracket = 4,    // ']'
    Plus = 5,        // '+'
    Minus = 6,       // '-'
    Star = 7,        // '*'
    Slash = 8,       // '/' not at block start
    Assign = 9,      // '='
    Comma = 10,      // ','
    Colon = 11,      // ':' (identifiers on)
    Lt = 12,         // '<' (identifiers on)
    Le = 13,         // "<="
    Gt = 14,         // '>' (identifiers on)
    Ge = 15,         // ">="
    EqEq = 16,       // "==" (identifiers on)
    Ne = 17,         // "<>"
    Caret = 18,      // '^' (Heidenhain syntax)
    Keyword = 19,    // a macro keyword
    Comment = 20,    // a comment
    BlockSkip = 21,  // '/' at block start
    ProgDelim = 22,  // '%'
    Eob = 23,        // end of block: a line feed, or ';' where ';' opens no comment
    PrintArgs = 24,  // the bracketed arguments after DPRNT or BPRNT, brackets included
    LParen = 25,     // '(' where it opens no comment
    RParen = 26,     // ')' where '(' opens no comment
    Dollar = 27,     // '$' (identifiers on)
    String = 28,     // a text literal between quotation marks
    Ident = 29,      // an identifier (identifiers on)
    Unknown = 30,    // a character no rule takes
};

inline constexpr std::size_t kTokenKindCount = 31;

// The label the lexer dump prints: "ADDRESS", "NUMBER", ... "UNKNOWN".
std::string_view token_kind_label(TokenKind kind);

// The 38 macro keywords, in their fixed order; the value is the keyword index.
enum class Keyword : std::uint8_t {
    If = 0, Then, Goto, While, Do, End, And, Or, Xor, Eq, Ne, Gt, Lt, Ge, Le,
    Sin, Cos, Tan, Asin, Acos, Atan, Sqrt, Abs, Ln, Exp, Pow, Round, Fix, Fup, Mod,
    Bin, Bcd, Popen, Pclos, Dprnt, Bprnt, Adp, Prm,
};

inline constexpr std::size_t kKeywordCount = 38;

// The upper-case spelling of a keyword: "IF", "THEN", ... "PRM".
std::string_view keyword_name(Keyword keyword);

// Up to 8 upper-case letters (the view's size is their count). Finds the 38
// spellings and the short forms ATN, RND and SQR; only counts 2 to 5 match.
std::optional<Keyword> lookup_keyword(std::string_view upper_letters);

// A byte span [start, end) of the text.
struct TextSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    std::string_view view(std::string_view text) const {
        if (start > end || end > text.size()) return {};
        return text.substr(start, end - start);
    }
};

// A number as written: the digits before the point, the digits after it
// (meaningful only with a point), the count of digits on both sides, and
// whether a point was written. The lexer's NUMBER tokens carry one, and the
// parser keeps it in words and expressions; its value is `number_value`,
// converted on demand.
struct NumberLiteral {
    std::uint32_t int_start = 0;
    std::uint32_t int_end = 0;
    std::uint32_t frac_start = 0;
    std::uint32_t frac_end = 0;
    std::uint32_t digits = 0;
    bool has_point = false;

    // The bytes the number was written with (blanks inside it included).
    TextSpan span() const { return TextSpan{int_start, has_point ? frac_end : int_end}; }
};

// What a token carries besides its kind and span; which fields are meaningful
// depends on the kind.
struct TokenPayload {
    // NUMBER: its digit spans.
    NumberLiteral number;
    // ADDRESS: the letter, upper case ('_' for a lone low line under identifiers).
    char letter = 0;
    // KEYWORD: which one.
    Keyword keyword = Keyword::If;
    // COMMENT, STRING, IDENT: the text without delimiters. PRINTARGS: the
    // whole token, brackets included.
    std::uint32_t text_start = 0;
    std::uint32_t text_end = 0;
};

struct Token {
    TokenKind kind = TokenKind::Unknown;
    TokenPayload payload;
    std::uint32_t start = 0;  // byte span of the whole token; end >= start
    std::uint32_t end = 0;
    std::uint32_t line = 0;   // line on which the token starts, 1-based

    // The bytes of the whole token.
    std::string_view source(std::string_view text) const { return TextSpan{start, end}.view(text); }
    // The text of a COMMENT, STRING or IDENT without delimiters.
    std::string_view body(std::string_view text) const {
        return TextSpan{payload.text_start, payload.text_end}.view(text);
    }
    SourcePos pos() const { return SourcePos{start, end, line, 0}; }
};

class Lexer {
public:
    // Borrows the text (it must outlive the lexer) and copies the options.
    // Skips a UTF-8 byte-order mark (the first spans then start at 3). Spans
    // are 32-bit, so a text longer than 4294967295 bytes is read up to there.
    Lexer(std::string_view text, const SyntaxOptions& options, Lang lang = Lang::ZhHant);

    // The next token, or nothing at the end of the text. No end-of-block
    // token is made up at the end.
    std::optional<Token> next_token();
    // The same, built in `slot` (emptied at the end of the text).
    void next_token(std::optional<Token>& slot);
    // Like next_token when the next token is a number that starts with an ASCII
    // digit or point, or a '+' or '-' straight before such a number: reads
    // the number into `token`, the sign (or 0) into `sign`, and answers
    // true. Otherwise reads nothing (blanks aside) and answers false.
    bool next_number(Token& token, char& sign);

    // For statements whose operands are raw words (Heidenhain program names):
    // skips blanks as next_token does, then takes the span up to the first
    // tab, line feed, carriage return, blank or ';' ('*' too under Heidenhain
    // syntax) or the end of the text.
    TextSpan raw_word();
    // The same from the current position, without skipping blanks.
    TextSpan raw_word_no_skip();

    std::string_view text() const { return text_; }
    const SyntaxOptions& options() const { return options_; }
    std::uint32_t pos() const { return pos_; }
    std::uint32_t line() const { return line_; }
    bool at_block_start() const { return at_block_start_; }

    const DiagnosticList& diagnostics() const { return diagnostics_; }
    DiagnosticList& diagnostics() { return diagnostics_; }
    // Moves the findings out (the lexer keeps an empty list in the same Lang).
    DiagnosticList take_diagnostics();

private:
    struct Unit;  // one character, full-width forms read as their half-width ASCII

    Unit unit_at(std::uint32_t at) const;
    std::uint32_t inline_blank_len(std::uint32_t at) const;
    void note_folded(std::uint32_t at, std::uint32_t line);
    void report(std::size_t which, std::uint32_t start, std::uint32_t end,
                std::initializer_list<MessageArg> args = {});
    void skip_blanks();
    bool star_ends_line(std::uint32_t after) const;

    void make(Token& token, TokenKind kind, std::uint32_t start, std::uint32_t end) const;
    void make_text(Token& token, TokenKind kind, std::uint32_t start, std::uint32_t end,
                   std::uint32_t body_start, std::uint32_t body_end) const;
    std::uint32_t find_closing(std::uint32_t from, unsigned open, unsigned close, std::uint32_t& close_len) const;
    bool dispatch(Token& token);  // false for a dropped Heidenhain '*'
    void read_print_args(Token& token, std::uint32_t open_len);
    void read_line_comment(Token& token, std::uint32_t start, std::uint32_t body_start);
    void read_paren_comment(Token& token, std::uint32_t open_len);
    void read_string(Token& token, std::uint32_t open_len);
    void read_number(Token& token);
    std::uint32_t digit_run(std::uint32_t at, std::uint32_t& digits);
    void read_word(Token& token);
    void read_identifier(Token& token);
    void read_unknown(Token& token);

    std::string_view text_;
    SyntaxOptions options_;
    DiagnosticList diagnostics_;
    std::uint32_t pos_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t token_line_ = 1;
    bool at_block_start_ = true;
    bool full_width_warned_ = false;
    bool print_args_expected_ = false;
    // True while everything on the current line so far is blanks, tabs and
    // digits (a Heidenhain block number), so a '*' need not look back.
    bool line_is_number_only_ = true;
};

// The value of a number literal from its digit spans: the digits are joined
// (at most 40 characters, else nothing) and read as a decimal, independent of
// the process locale. A lone point gives 0. Nothing for spans outside the
// text.
std::optional<double> number_value(const NumberLiteral& number, std::string_view text);

// The value of a NUMBER token's literal; nothing for other kinds.
std::optional<double> number_value(const Token& token, std::string_view text);

// The lexer's findings: code, severity and three-language text of each.
std::span<const MessageDef> lex_catalogue();

}  // namespace tarn

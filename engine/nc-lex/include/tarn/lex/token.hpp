#pragma once
// The lexer's tokens: the token kinds, the byte spans every token and number
// is made of, and the value of a number as written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/lex/keyword.hpp"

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
    Concat = 31,     // "||" joining texts (Heidenhain syntax)
};

inline constexpr std::size_t kTokenKindCount = 32;

// The label the lexer dump prints: "ADDRESS", "NUMBER", ... "UNKNOWN".
std::string_view token_kind_label(TokenKind kind);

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
// (meaningful only with a point), the count of digits on both sides, whether
// a point was written, the power of ten written after it (840D `EX`), and the
// value `number_value` gives, set by the lexer (the parser keeps the literal
// in words and expressions).
struct NumberLiteral {
    std::uint32_t int_start = 0;
    std::uint32_t int_end = 0;
    std::uint32_t frac_start = 0;
    std::uint32_t frac_end = 0;
    std::uint32_t digits = 0;
    bool has_point = false;
    bool has_value = false;  // false when number_value gives none
    // The power of ten written after the digits (0.5EX2), the token
    // reaching past them: 2 x exponent + 1, 0 when none is written (beside
    // the flags the literal stays 32 bytes and a fresh one all zeros).
    std::int16_t exponent_code = 0;
    double value = 0.0;

    bool has_exponent() const { return exponent_code != 0; }
    int exponent() const { return (exponent_code - 1) / 2; }
    void set_exponent(int e) { exponent_code = static_cast<std::int16_t>(2 * e + 1); }  // |e| <= 1000
    // The bytes the number was written with (blanks inside it included).
    TextSpan span() const { return TextSpan{int_start, has_point ? frac_end : int_end}; }
    std::optional<double> optional_value() const { return has_value ? std::optional<double>(value) : std::nullopt; }
};
static_assert(sizeof(NumberLiteral) == 32, "a literal is copied with every number token and word");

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

// The value of a number literal from its digit spans and exponent: the
// digits are joined (at most 40 characters, else nothing) and read as a
// decimal, independent of the process locale, then scaled by the power of
// ten. A lone point gives 0. Nothing for spans outside the text or a value
// out of range.
std::optional<double> number_value(const NumberLiteral& number, std::string_view text);

// The value of a NUMBER token's literal; nothing for other kinds.
std::optional<double> number_value(const Token& token, std::string_view text);

}  // namespace tarn

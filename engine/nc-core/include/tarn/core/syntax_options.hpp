#pragma once
// The lexer's and parser's switches of one controller family.

#include <cstdint>

namespace tarn {

// Fanuc 0, Siemens 1, Heidenhain 2; 255 for none.
enum class ControllerFamily : std::uint8_t {
    Fanuc = 0,
    Siemens = 1,
    Heidenhain = 2,
    None = 255,
};

struct SyntaxOptions {
    std::uint64_t max_digits = 24;   // most digits a number may have
    bool semicolon_comment = false;  // ';' opens a comment; otherwise it ends the block
    bool blanks_in_numbers = true;   // blanks and tabs may stand inside a number
    bool fold_full_width = true;     // full-width ASCII and U+3000 read as half-width
    bool paren_comment = true;       // '(' ... ')' is a comment; otherwise brackets
    bool strings = false;            // '"' opens a text literal
    bool identifiers = false;        // names, '$', ':' and relational operators are tokens
    bool heidenhain_syntax = false;  // '*' comment lines, '^' power, '~' continuation

    friend bool operator==(const SyntaxOptions&, const SyntaxOptions&) = default;
};

inline constexpr SyntaxOptions fanuc_syntax() { return SyntaxOptions{}; }

inline constexpr SyntaxOptions siemens_syntax() {
    SyntaxOptions o;
    o.semicolon_comment = true;
    o.paren_comment = false;
    o.strings = true;
    o.identifiers = true;
    return o;
}

inline constexpr SyntaxOptions heidenhain_syntax() {
    SyntaxOptions o;
    o.semicolon_comment = true;
    o.blanks_in_numbers = false;
    o.paren_comment = false;
    o.strings = true;
    o.identifiers = true;
    o.heidenhain_syntax = true;
    return o;
}

}  // namespace tarn

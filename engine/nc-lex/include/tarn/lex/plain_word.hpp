#pragma once
// The usual address word as the lexer reads it in one step for the parser
// (Lexer::next_plain_word): a letter, perhaps a sign and a number, or the
// line feed that ends the block.

#include <cstdint>

#include "tarn/lex/token.hpp"

namespace tarn {

// Without member initializers: the caller keeps it on its stack, and only
// the fields the step names are set.
struct PlainWord {
    // After Letter and Word: the letter token [letter_start, letter_start +
    // 1), upper case, on `line`. After Eob: the line feed's offset and line.
    std::uint32_t letter_start;
    std::uint32_t line;
    char letter;
    // After Word: the sign (or 0) and the number as Lexer::next_number reads
    // them (its token on `number_line`) ...
    char sign;
    NumberLiteral number;
    std::uint32_t number_line;
    // ... and false when the token after the number is certainly no '='
    // (its blanks are skipped already, as next_token skips them).
    bool may_assign;
};

enum class PlainWordStep : std::uint8_t {
    None,    // nothing read but blanks: the next token is neither an address
             // letter as next_token makes it nor a line feed
    Letter,  // the letter token only (next_number declined what follows it)
    Word,    // the letter and its number
    Eob,     // a line feed, as next_token takes it
};

}  // namespace tarn

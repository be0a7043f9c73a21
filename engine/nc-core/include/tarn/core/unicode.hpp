#pragma once
// Small UTF-8 helpers shared by the readers: decoding one scalar value,
// Unicode White_Space, trimming and splitting at white space.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

struct DecodedChar {
    char32_t value = 0;      // U+FFFD for an invalid or cut-off sequence
    std::size_t length = 0;  // bytes taken: 1 for an invalid byte, 0 at the end
    bool valid = false;
};

// Decodes the scalar value starting at `at`. Never reads past the text.
DecodedChar decode_utf8(std::string_view text, std::size_t at);

// The bytes as UTF-8 text: each maximal subpart of an ill-formed sequence
// becomes one U+FFFD, as web browsers decode (so "E2 82 41" gives U+FFFD "A"
// and the surrogate "ED A0 80" three U+FFFD). A byte-order mark is kept.
std::string decode_utf8_lossy(std::string_view bytes);

// A program file's bytes as the text every route hands to the engine: the
// result of decode_utf8_lossy, but well-formed bytes (by far the usual case)
// are handed back without a copy.
std::string decode_program_bytes(std::string bytes);

// Whether the bytes are well-formed UTF-8: the byte ranges of the Unicode
// standard's table of well-formed sequences, so no overlong form, surrogate,
// cut-off sequence or value above U+10FFFF passes. Exactly the texts that
// decode_utf8_lossy hands back unchanged.
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t value);

// Unicode White_Space: TAB, LF, VT, FF, CR, blank, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t value);

// Whether the text ends in a well-formed character that is not white space:
// then no trim of trailing white space takes anything off it, whatever lies
// before (an ill-formed byte is never white space, and a well-formed last
// character is the same read from either end).
bool ends_in_non_white_space(std::string_view text);

// The text without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text);

// Pieces between runs of Unicode white space; empty pieces are dropped.
std::vector<std::string_view> split_white_space(std::string_view text);

// Number of Unicode scalar values (an invalid byte counts as one).
std::size_t count_chars(std::string_view text);

}  // namespace tarn

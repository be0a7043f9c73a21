#pragma once
// Small byte-text helpers for every component: ASCII digits, ASCII upper
// case and case-blind comparison, and joining pieces with a separator.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarn {

// The ASCII digits 0-9. Takes a byte or a wider character code, so that no
// code above 255 passes for a digit.
inline constexpr bool is_ascii_digit(unsigned c) { return c >= '0' && c <= '9'; }

// An ASCII letter a-z as A-Z; every other byte (UTF-8 included) as it is.
inline constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The same for every byte of a text.
inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// `text` equals `upper` (written in upper case) in either ASCII case.
inline constexpr bool ascii_iequals(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_upper(text[i]) != upper[i]) return false;
    }
    return true;
}

// Appends the pieces in order, `separator` between each two: also next to
// an empty piece, never before the first or after the last. `text_of` gives
// a piece's text (anything `std::string` appends).
template <class Range, class TextOf>
void append_joined(std::string& out, const Range& pieces, std::string_view separator, TextOf text_of) {
    bool first = true;
    for (const auto& piece : pieces) {
        if (!first) out.append(separator);
        first = false;
        out += text_of(piece);
    }
}

template <class Range, class TextOf>
std::string joined(const Range& pieces, std::string_view separator, TextOf text_of) {
    std::string out;
    append_joined(out, pieces, separator, text_of);
    return out;
}

// The same for pieces that are texts themselves.
template <class Range>
std::string joined(const Range& pieces, std::string_view separator) {
    return joined(pieces, separator, [](const auto& piece) -> const auto& { return piece; });
}

}  // namespace tarn

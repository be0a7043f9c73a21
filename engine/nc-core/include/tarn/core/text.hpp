#pragma once
// Small byte-text helpers for every component: ASCII upper case and joining
// pieces with a separator.

#include <string>
#include <string_view>

namespace tarn {

// ASCII letters a-z as A-Z; every other byte (UTF-8 included) as it is.
inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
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

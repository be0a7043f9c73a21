#pragma once
// ASCII case folding for the parser's word comparisons.

#include <string_view>

namespace tarn {

inline constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// `text` equals `upper` (written in upper case) in either case.
inline constexpr bool ascii_iequals(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_upper(text[i]) != upper[i]) return false;
    }
    return true;
}

}  // namespace tarn

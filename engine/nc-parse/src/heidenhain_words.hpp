#pragma once
// Small text tests shared by the Heidenhain conversational forms.

#include <cstdint>
#include <string_view>

#include "tarn/core/text.hpp"

namespace tarn::conversational {

inline constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A, B, C and U to Z: the letters of coordinate words.
inline constexpr bool is_axis_letter(char c) {
    c = ascii_upper(c);
    return c == 'A' || c == 'B' || c == 'C' || (c >= 'U' && c <= 'Z');
}

// QL, QR or QS followed by one or more digits (either case).
inline constexpr bool is_q_name(std::string_view text) {
    if (text.size() < 3 || ascii_upper(text[0]) != 'Q') return false;
    const char kind = ascii_upper(text[1]);
    if (kind != 'L' && kind != 'R' && kind != 'S') return false;
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (!is_ascii_digit(text[i])) return false;
    }
    return true;
}

// Two texts equal in either case.
inline constexpr bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

}  // namespace tarn::conversational

#pragma once
// Small text helpers the backend's sources share.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarn::desktop::detail {

// The parts, one after the other: "{a}{b}{c}..." without a format library
// (messages here are short).
inline std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view p : parts) out.append(p);
    return out;
}

// The value of a hexadecimal digit, or -1 for any other character.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace tarn::desktop::detail

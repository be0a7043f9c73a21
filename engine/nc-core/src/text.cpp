#include "tarn/core/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarn {

namespace {

// A carriage return at `i` that no line feed follows.
bool lone_cr(const char* data, std::size_t size, std::size_t i) {
    return data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n');
}

}  // namespace

bool has_cr_line_ends(std::string_view text) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    // Most texts hold no carriage return at all: one search settles them.
    if (size == 0 || std::memchr(data, '\r', size) == nullptr) return false;
    std::uint64_t feeds = 0;
    std::uint64_t lone = 0;
    for (std::size_t i = 0; i < size; ++i) {
        feeds += data[i] == '\n' ? 1 : 0;
        lone += lone_cr(data, size, i) ? 1 : 0;
    }
    return lone > feeds;
}

CrInsideLines cr_inside_lines(std::string_view text, std::size_t keep) {
    CrInsideLines found;
    if (text.empty() || std::memchr(text.data(), '\r', text.size()) == nullptr || has_cr_line_ends(text)) return found;
    std::uint64_t line = 1;
    bool after_cr = false;  // a lone carriage return earlier on this line, blanks since
    bool counted = false;   // this line is already among the found
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            after_cr = false;
            counted = false;
        } else if (c == '\r') {
            after_cr = after_cr || lone_cr(text.data(), text.size(), i);
        } else if (after_cr && c != ' ' && c != '\t' && !counted) {
            counted = true;
            if (found.lines.size() < keep) found.lines.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX)));
            ++found.count;
        }
    }
    return found;
}

bool mend_cr_line_ends(std::span<char> text) {
    if (!has_cr_line_ends(std::string_view(text.data(), text.size()))) return false;
    // Left to right: the byte after a carriage return is still the one read.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lone_cr(text.data(), text.size(), i)) text[i] = '\n';
    }
    return true;
}

}  // namespace tarn

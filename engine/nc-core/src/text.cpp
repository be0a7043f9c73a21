#include "tarn/core/text.hpp"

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

bool mend_cr_line_ends(std::span<char> text) {
    if (!has_cr_line_ends(std::string_view(text.data(), text.size()))) return false;
    // Left to right: the byte after a carriage return is still the one read.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lone_cr(text.data(), text.size(), i)) text[i] = '\n';
    }
    return true;
}

}  // namespace tarn

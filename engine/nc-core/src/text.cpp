#include "tarn/core/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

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
    constexpr std::uint64_t kLastLine = std::numeric_limits<std::uint32_t>::max();
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::uint64_t line = 1;
    std::size_t counted_to = 0;  // line feeds before here are in `line`
    std::uint64_t last_found = 0;
    // From one carriage return to the next; the line feeds between them
    // counted in one go.
    for (const void* at = std::memchr(data, '\r', size); at != nullptr;) {
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(at) - data);
        line += static_cast<std::uint64_t>(std::count(data + counted_to, data + i, '\n'));
        counted_to = i;
        if (lone_cr(data, size, i) && line != last_found) {
            std::size_t next = i + 1;
            while (next < size && (data[next] == ' ' || data[next] == '\t' || data[next] == '\r')) ++next;
            if (next < size && data[next] != '\n') {
                last_found = line;
                if (found.lines.size() < keep) {
                    found.lines.push_back(static_cast<std::uint32_t>(std::min(line, kLastLine)));
                }
                ++found.count;
            }
        }
        at = i + 1 < size ? std::memchr(data + i + 1, '\r', size - i - 1) : nullptr;
    }
    return found;
}

std::string_view cr_mended(std::string_view text, std::string& store) {
    if (!has_cr_line_ends(text)) return text;
    store.assign(text);
    mend_cr_line_ends(store);
    return store;
}

bool mend_cr_line_ends(std::span<char> text) {
    if (!has_cr_line_ends(std::string_view(text.data(), text.size()))) return false;
    mend_lone_crs(text);
    return true;
}

void mend_lone_crs(std::span<char> text) {
    // Left to right: the byte after a carriage return is still the one read.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lone_cr(text.data(), text.size(), i)) text[i] = '\n';
    }
}

}  // namespace tarn

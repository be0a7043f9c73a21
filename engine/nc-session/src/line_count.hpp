#pragma once
// Line numbers and counts of a run are 32-bit and saturate at the largest.

#include <cstdint>
#include <limits>

namespace tarn {

inline constexpr std::uint32_t kMaxLine = std::numeric_limits<std::uint32_t>::max();

// The count, or kMaxLine when it does not fit.
inline std::uint32_t saturated_lines(std::uint64_t lines) {
    return lines > kMaxLine ? kMaxLine : static_cast<std::uint32_t>(lines);
}

inline std::uint32_t add_lines(std::uint64_t a, std::uint64_t b) { return saturated_lines(a + b); }

}  // namespace tarn

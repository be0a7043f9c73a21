#include "tarn/desktop/merge.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "tarn/core/trajectory.hpp"
#include "tarn/session/operations.hpp"

namespace tarn::desktop {

namespace {

// Byte positions inside one TrajectorySample.
constexpr std::size_t kKindAt = 12;
constexpr std::size_t kLineAt = 14;
constexpr std::size_t kSecondsAt = 18;
constexpr std::size_t kDistanceAt = 22;
constexpr std::uint8_t kNonMotion = 2;

constexpr std::uint32_t kMaxLine = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    return b > kMaxLine - a ? kMaxLine : a + b;
}

std::uint32_t read_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void write_u32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Raises the line of the sample at `p` by `offset` unless it is 0 (unknown).
void shift_line(std::uint8_t* p, std::uint32_t offset) {
    const std::uint32_t line = read_u32(p + kLineAt);
    if (line != 0 && offset != 0) write_u32(p + kLineAt, saturating_add(line, offset));
}

std::size_t whole_samples(const Operation& op) { return op.trajectory.size() / TRAJECTORY_STRIDE; }

}  // namespace

std::vector<std::uint32_t> operation_line_offsets(std::span<const std::string> texts) {
    std::vector<std::uint32_t> offsets;
    offsets.reserve(texts.size());
    std::uint32_t next = 0;
    for (const std::string& text : texts) {
        offsets.push_back(next);
        next = saturating_add(next, operation_line_count(text));
    }
    return offsets;
}

std::vector<std::uint8_t> merge_operation_toolpaths(std::span<const Operation> operations,
                                                    std::span<const std::uint32_t> offsets) {
    const std::size_t count = std::min(operations.size(), offsets.size());
    // One buffer at its final size: the whole samples plus one separator per
    // later operation that has any.
    std::size_t samples = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t own = whole_samples(operations[k]);
        samples += own + (k > 0 && own > 0 ? 1 : 0);
    }
    std::vector<std::uint8_t> merged(samples * TRAJECTORY_STRIDE);
    std::uint8_t* out = merged.data();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t own = whole_samples(operations[k]);
        if (own == 0) continue;
        const std::uint8_t* in = operations[k].trajectory.data();
        const std::uint32_t offset = offsets[k];
        if (k > 0) {
            std::memcpy(out, in, TRAJECTORY_STRIDE);
            out[kKindAt] = kNonMotion;
            std::memset(out + kSecondsAt, 0, 4);
            std::memset(out + kDistanceAt, 0, 4);
            shift_line(out, offset);
            out += TRAJECTORY_STRIDE;
        }
        const std::size_t bytes = own * TRAJECTORY_STRIDE;
        std::memcpy(out, in, bytes);
        if (offset != 0) {
            for (std::size_t i = 0; i < own; ++i) shift_line(out + i * TRAJECTORY_STRIDE, offset);
        }
        out += bytes;
    }
    return merged;
}

}  // namespace tarn::desktop

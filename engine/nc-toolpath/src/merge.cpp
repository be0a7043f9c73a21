/*
 * Joins several encoded toolpaths into one buffer, working on the raw record bytes without
 * decoding whole samples. A first pass counts the records so the buffer is allocated once; a
 * second copies each part, puts a separator before every kept part but the first, and rewrites
 * line numbers in place. Both passes must skip the same parts, or the writes would not match the
 * size.
 */
#include "tarn/toolpath/merge.hpp"

#include <cstring>

#include "tarn/toolpath/layout.hpp"

namespace tarn {
namespace {

std::uint32_t read_line(const std::uint8_t* record) {
    const std::uint8_t* p = record + kSampleLineAt;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint32_t raised(std::uint32_t line, std::uint32_t offset) {
    return offset > 0xFFFFFFFFu - line ? 0xFFFFFFFFu : line + offset;
}

// Moves the record's line to the part's place in the joined line space
// unless it is 0 (unknown).
void shift_line(std::uint8_t* record, const TrajectoryPart& part) {
    const std::uint32_t line = read_line(record);
    if (line == 0) return;
    const std::uint32_t shifted =
        line <= part.own_lines ? raised(line, part.line_offset) : raised(line - part.own_lines, part.shared_offset);
    if (shifted == line) return;
    for (std::size_t i = 0; i < 4; ++i) record[kSampleLineAt + i] = static_cast<std::uint8_t>(shifted >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> merge_trajectories(std::span<const TrajectoryPart> parts) {
    // One buffer at its final size: the whole records plus one separator per
    // kept part after the first.
    std::size_t records = 0;
    std::size_t kept = 0;
    for (const TrajectoryPart& part : parts) {
        const std::size_t own = part.bytes.size() / TRAJECTORY_STRIDE;
        if (own == 0) continue;
        // Parts of 3, 0 and 2 records need 3 + (2 + 1) = 6.
        records += own + (kept > 0 ? 1 : 0);
        ++kept;
    }
    std::vector<std::uint8_t> merged(records * TRAJECTORY_STRIDE);
    std::uint8_t* out = merged.data();
    bool first = true;
    for (const TrajectoryPart& part : parts) {
        const std::size_t own = part.bytes.size() / TRAJECTORY_STRIDE;
        if (own == 0) continue;
        if (!first) {
            std::memcpy(out, part.bytes.data(), TRAJECTORY_STRIDE);
            out[kSampleKindAt] = kNonMotionSampleKind;
            std::memset(out + kSampleSecondsAt, 0, 4);
            std::memset(out + kSampleDistanceAt, 0, 4);
            // The separator gets the same shift as the record it copies, so both name the same
            // line.
            shift_line(out, part);
            out += TRAJECTORY_STRIDE;
        }
        first = false;
        const std::size_t bytes = own * TRAJECTORY_STRIDE;
        std::memcpy(out, part.bytes.data(), bytes);
        // With a zero offset and no split of the line range, the copied lines are left as they are
        // and the loop is spared.
        if (part.line_offset != 0 || part.own_lines != kAllLines) {
            for (std::size_t i = 0; i < own; ++i) shift_line(out + i * TRAJECTORY_STRIDE, part);
        }
        out += bytes;
    }
    return merged;
}

}  // namespace tarn

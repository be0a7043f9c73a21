#pragma once
// Several operations' toolpaths joined into one stream of sample records.

#include <cstdint>
#include <span>
#include <vector>

namespace tarn {

inline constexpr std::uint32_t kAllLines = 0xFFFFFFFFu;

// One operation's records and the line its file starts after in the joined
// line space (0 for the first file). An operation run with subprogram files
// after its own text: its lines past `own_lines` are theirs, which follow
// `shared_offset` in the joined line space.
struct TrajectoryPart {
    std::span<const std::uint8_t> bytes;
    std::uint32_t line_offset = 0;
    std::uint32_t own_lines = kAllLines;
    std::uint32_t shared_offset = 0;
};

// The operations' toolpaths as one stream in the joined line space. Parts
// without a whole record are left out; every kept part but the first is
// preceded by a separator, a copy of its first record made a non-motion
// sample with zero seconds and distance, so no path joins one operation's
// last point to the next one's first. Every non-zero line is raised by its
// part's offset, or past `own_lines` moved to follow `shared_offset`
// (saturating at 4294967295); nothing else changes. Bytes past
// a part's last whole record are dropped. No record at all gives an empty
// stream.
std::vector<std::uint8_t> merge_trajectories(std::span<const TrajectoryPart> parts);

}  // namespace tarn

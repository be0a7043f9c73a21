// The several-operation toolpath merge on hand-made records: line offsets,
// separators, partial records, saturation.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarn/toolpath/layout.hpp"
#include "tarn/toolpath/merge.hpp"

namespace tarn {
namespace {

constexpr std::size_t kStride = TRAJECTORY_STRIDE;

// A sample with the fields the merge looks at, and x to tell samples apart.
std::vector<std::uint8_t> sample(float x, std::uint8_t kind, std::uint32_t line, float seconds = 0.5f,
                                 float distance = 2.0f) {
    TrajectorySample s;
    s.x = x;
    s.y = 2.0f * x;
    s.kind = kind;
    s.limit = 3;
    s.line = line;
    s.seconds = seconds;
    s.distance = distance;
    s.tool = 7;
    s.feed = 1200.0f;
    s.rpm = 8000.0f;
    s.motion_mode = 1;
    s.plane = 17;
    s.axis_z = 32767;
    std::vector<std::uint8_t> bytes(kStride);
    write_trajectory_sample(s, std::span<std::uint8_t, kStride>(bytes.data(), kStride));
    return bytes;
}

std::vector<std::uint8_t> records(const std::vector<std::vector<std::uint8_t>>& samples) {
    std::vector<std::uint8_t> out;
    for (const auto& s : samples) out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The parts of `paths` with their offsets, in order.
std::vector<std::uint8_t> merge(const std::vector<std::vector<std::uint8_t>>& paths,
                                const std::vector<std::uint32_t>& offsets) {
    std::vector<TrajectoryPart> parts;
    for (std::size_t i = 0; i < paths.size(); ++i) parts.push_back(TrajectoryPart{paths[i], offsets[i]});
    return merge_trajectories(parts);
}

std::vector<std::uint8_t> sample_at(const std::vector<std::uint8_t>& path, std::size_t i) {
    return {path.begin() + static_cast<std::ptrdiff_t>(i * kStride),
            path.begin() + static_cast<std::ptrdiff_t>((i + 1) * kStride)};
}

std::uint32_t line_of(const std::vector<std::uint8_t>& s) {
    std::uint32_t line = 0;
    for (int i = 3; i >= 0; --i) line = line << 8 | s[14 + static_cast<std::size_t>(i)];
    return line;
}

// The sample with its line replaced (little-endian), nothing else changed.
std::vector<std::uint8_t> with_line(std::vector<std::uint8_t> s, std::uint32_t line) {
    for (int i = 0; i < 4; ++i) s[14 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(line >> (8 * i));
    return s;
}

// What a separator copied from `first` must be: kind 2, zero seconds and
// distance, the line shifted; every other byte as in `first`.
std::vector<std::uint8_t> separator_of(const std::vector<std::uint8_t>& first, std::uint32_t line) {
    std::vector<std::uint8_t> s = with_line(first, line);
    s[12] = 2;
    std::memset(s.data() + 18, 0, 8);
    return s;
}

TEST(TrajectoryMerge, LaterOperationsAreShiftedAndSeparated) {
    const auto a0 = sample(1, 1, 1), a1 = sample(2, 0, 2), a2 = sample(3, 0, 0);
    const auto c0 = sample(10, 0, 3), c1 = sample(11, 1, 0);
    const std::vector<std::vector<std::uint8_t>> ops = {records({a0, a1, a2}), {}, records({c0, c1})};
    const std::vector<std::uint8_t> merged = merge(ops, {0, 40, 55});

    ASSERT_EQ(merged.size(), 6 * kStride);
    // The first operation is copied unchanged; B adds nothing.
    EXPECT_EQ(sample_at(merged, 0), a0);
    EXPECT_EQ(sample_at(merged, 1), a1);
    EXPECT_EQ(sample_at(merged, 2), a2);
    // C: a separator copied from its first sample, then its samples with line
    // 3 of the third file at 58 and the unknown line left at 0.
    EXPECT_EQ(sample_at(merged, 3), separator_of(c0, 58));
    EXPECT_EQ(sample_at(merged, 4), with_line(c0, 58));
    EXPECT_EQ(sample_at(merged, 5), c1);
    EXPECT_EQ(line_of(sample_at(merged, 5)), 0u);
    // The operations themselves are not touched.
    EXPECT_EQ(ops[2].size(), 2 * kStride);
    EXPECT_EQ(line_of(sample_at(ops[2], 0)), 3u);
}

// The first part with records starts the stream: no separator before it,
// whichever operations before it came out empty.
TEST(TrajectoryMerge, TheFirstKeptPartHasNoSeparator) {
    const auto b0 = sample(5, 0, 4), b1 = sample(6, 0, 5);
    const std::vector<std::uint8_t> merged = merge({{}, records({b0, b1}), {}}, {0, 1, 3});
    ASSERT_EQ(merged.size(), 2 * kStride);
    EXPECT_EQ(sample_at(merged, 0), with_line(b0, 5));
    EXPECT_EQ(sample_at(merged, 1), with_line(b1, 6));
}

TEST(TrajectoryMerge, PartialSamplesAreDropped) {
    const auto a0 = sample(1, 0, 1), b0 = sample(2, 0, 1), b1 = sample(3, 0, 2);
    std::vector<std::uint8_t> a = records({a0});
    a.insert(a.end(), 20, 0xAB);  // a partial trailing sample
    const std::vector<std::uint8_t> short_only(kStride - 1, 0x11);  // no whole sample: no separator either
    std::vector<std::uint8_t> b = records({b0, b1});
    b.push_back(0xCD);
    const std::vector<std::uint8_t> merged = merge({a, short_only, b}, {0, 10, 20});
    ASSERT_EQ(merged.size(), 4 * kStride);
    EXPECT_EQ(sample_at(merged, 0), a0);
    EXPECT_EQ(sample_at(merged, 1), separator_of(b0, 21));
    EXPECT_EQ(sample_at(merged, 2), with_line(b0, 21));
    EXPECT_EQ(sample_at(merged, 3), with_line(b1, 22));
}

TEST(TrajectoryMerge, LinesSaturateInsteadOfWrapping) {
    const auto a0 = sample(1, 0, 9), b0 = sample(2, 0, 4), b1 = sample(3, 0, 6), b2 = sample(4, 0, 0);
    const std::vector<std::uint8_t> merged = merge({records({a0}), records({b0, b1, b2})}, {0, 4294967290u});
    ASSERT_EQ(merged.size(), 5 * kStride);
    EXPECT_EQ(line_of(sample_at(merged, 1)), 4294967294u);
    EXPECT_EQ(line_of(sample_at(merged, 2)), 4294967294u);
    EXPECT_EQ(line_of(sample_at(merged, 3)), 4294967295u);
    EXPECT_EQ(line_of(sample_at(merged, 4)), 0u);
}

TEST(TrajectoryMerge, NothingToMerge) {
    EXPECT_TRUE(merge_trajectories({}).empty());
    EXPECT_TRUE(merge({{}, {}, std::vector<std::uint8_t>(kStride - 1, 7)}, {0, 1, 2}).empty());
}

}  // namespace
}  // namespace tarn

#pragma once
// The toolpath's byte layout: TrajectorySample records of TRAJECTORY_STRIDE
// bytes each (little-endian, no padding), written from the recorder's kept
// points.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarn {

class DecimatedTrajectory;

// Size of one TrajectorySample record in bytes. Readers take the stride from
// here (reported at run time) and never assume it.
inline constexpr std::size_t TRAJECTORY_STRIDE = 45;

// Byte offset of every field of a record (the page's toolpath-format.js
// names the same offsets).
inline constexpr std::size_t kSampleXAt = 0;            // f32 tool tip, mm
inline constexpr std::size_t kSampleYAt = 4;            // f32
inline constexpr std::size_t kSampleZAt = 8;            // f32
inline constexpr std::size_t kSampleKindAt = 12;        // u8 TimeClass
inline constexpr std::size_t kSampleLimitAt = 13;       // u8 LimitCause
inline constexpr std::size_t kSampleLineAt = 14;        // u32 source line, 0 = unknown
inline constexpr std::size_t kSampleSecondsAt = 18;     // f32
inline constexpr std::size_t kSampleDistanceAt = 22;    // f32
inline constexpr std::size_t kSampleToolAt = 26;        // u16 encode_trajectory_tool
inline constexpr std::size_t kSampleFeedAt = 28;        // f32 mm/min
inline constexpr std::size_t kSampleRpmAt = 32;         // f32
inline constexpr std::size_t kSampleMotionModeAt = 36;  // u8
inline constexpr std::size_t kSamplePlaneAt = 37;       // u8
inline constexpr std::size_t kSampleSmoothingAt = 38;   // u8
inline constexpr std::size_t kSampleAxisAt = 39;        // i16 x 3, tool axis x 32767
static_assert(kSampleAxisAt + 3 * 2 == TRAJECTORY_STRIDE, "the last field ends the record");
// The kind of a sample that is no motion (the Idle class).
inline constexpr std::uint8_t kNonMotionSampleKind = 2;

// One record as written; field order and sizes are the byte layout.
struct TrajectorySample {
    float x = 0.0f;             // tool tip, mm
    float y = 0.0f;
    float z = 0.0f;
    std::uint8_t kind = 0;      // TimeClass
    std::uint8_t limit = 0;     // LimitCause
    std::uint32_t line = 0;     // 0 = unknown
    float seconds = 0.0f;       // since the previous point
    float distance = 0.0f;      // path length since the previous point
    std::uint16_t tool = 0;     // encode_trajectory_tool
    float feed = 0.0f;          // mm/min
    float rpm = 0.0f;
    std::uint8_t motion_mode = 0;
    std::uint8_t plane = 0;
    std::uint8_t smoothing = 0;
    std::int16_t axis_x = 0;    // tool-axis component x 32767
    std::int16_t axis_y = 0;
    std::int16_t axis_z = 0;
};

// Tool code -> 16 bits: tool numbers up to 65278 as they are, larger ones
// 0xFEFF; the k-th named tool (0xFFFFFF00 + k) 0xFF00 + k, or 0xFFFE from
// k = 254 on.
std::uint16_t encode_trajectory_tool(std::uint32_t tool_code);

// round(component x 32767), half away from zero, clamped to +-32767; a
// component that is not a number gives 0.
std::int16_t encode_tool_axis_component(double component);

// Writes one record, little-endian, into exactly TRAJECTORY_STRIDE bytes.
void write_trajectory_sample(const TrajectorySample& sample,
                             std::span<std::uint8_t, TRAJECTORY_STRIDE> out);

// The record of kept point `index`; time and distance steps are taken from
// the previous point (0 for the first point, never negative).
TrajectorySample trajectory_sample(const DecimatedTrajectory& trajectory, std::size_t index);

// All kept points as records, appended to `out`.
void append_trajectory_samples(const DecimatedTrajectory& trajectory,
                               std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> encode_trajectory(const DecimatedTrajectory& trajectory);

}  // namespace tarn

/*
 * Turns the kept points of a recorded trajectory into packed little-endian records. Each point is
 * first gathered into a TrajectorySample, where cumulative times and distances become steps from
 * the previous point and the tool code and axis are squeezed into 16-bit values. The sample is
 * then written field by field at the fixed offsets. Encoding a whole trajectory is the appending
 * form run on an empty buffer, so both give the same bytes.
 */
#include "tarn/toolpath/layout.hpp"

#include <bit>
#include <cmath>

#include "point_values.hpp"
#include "tarn/toolpath/recorder.hpp"

namespace tarn {
namespace {

using point_values::forward_step;
using point_values::to_f32;

void put_u8(std::uint8_t* out, std::uint8_t v) { *out = v; }

// Shifting and masking fix the byte order whatever the host's own is: 0x1234 is stored as 0x34,
// 0x12.
void put_u16(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v & 0xFFu);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
}

// The float's bit pattern is stored unchanged, so infinities and NaN survive the trip.
void put_f32(std::uint8_t* out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }

void put_i16(std::uint8_t* out, std::int16_t v) { put_u16(out, static_cast<std::uint16_t>(v)); }

}  // namespace

std::uint16_t encode_trajectory_tool(std::uint32_t tool_code) {
    // The top 256 codes stand for named tools, so they are split off before the plain numbers are
    // narrowed.
    constexpr std::uint32_t kNamedBase = 0xFFFFFF00u;
    if (tool_code < kNamedBase) {
        // 65278 is 0xFEFE, the last number kept exactly; 65279 and up share 0xFEFF, which keeps
        // plain numbers below the named range at 0xFF00.
        return tool_code <= 65278u ? static_cast<std::uint16_t>(tool_code)
                                   : static_cast<std::uint16_t>(0xFEFFu);
    }
    const std::uint32_t k = tool_code - kNamedBase;
    // k = 253 gives 0xFFFD, while 254 and 255 both give 0xFFFE, so 0xFFFF is never produced.
    return k < 254u ? static_cast<std::uint16_t>(0xFF00u + k) : static_cast<std::uint16_t>(0xFFFEu);
}

std::int16_t encode_tool_axis_component(double component) {
    // NaN would pass both clamps below, and converting it to an integer is undefined.
    if (std::isnan(component)) return 0;
    // 0.5 scales to 16383.5 and rounds to 16384. Clamping happens while the value is still a
    // double, because an out-of-range cast to 16 bits is undefined.
    double v = std::round(component * 32767.0);
    if (v > 32767.0) v = 32767.0;
    if (v < -32767.0) v = -32767.0;
    return static_cast<std::int16_t>(v);
}

void write_trajectory_sample(const TrajectorySample& s,
                             std::span<std::uint8_t, TRAJECTORY_STRIDE> out) {
    // Fields go out one by one because the struct may hold padding and the record does not; the
    // line number, for one, sits at the unaligned offset 14.
    std::uint8_t* p = out.data();
    put_f32(p + kSampleXAt, s.x);
    put_f32(p + kSampleYAt, s.y);
    put_f32(p + kSampleZAt, s.z);
    put_u8(p + kSampleKindAt, s.kind);
    put_u8(p + kSampleLimitAt, s.limit);
    put_u32(p + kSampleLineAt, s.line);
    put_f32(p + kSampleSecondsAt, s.seconds);
    put_f32(p + kSampleDistanceAt, s.distance);
    put_u16(p + kSampleToolAt, s.tool);
    put_f32(p + kSampleFeedAt, s.feed);
    put_f32(p + kSampleRpmAt, s.rpm);
    put_u8(p + kSampleMotionModeAt, s.motion_mode);
    put_u8(p + kSamplePlaneAt, s.plane);
    put_u8(p + kSampleSmoothingAt, s.smoothing);
    put_i16(p + kSampleAxisAt, s.axis_x);
    put_i16(p + kSampleAxisAt + 2, s.axis_y);
    put_i16(p + kSampleAxisAt + 4, s.axis_z);
}

TrajectorySample trajectory_sample(const DecimatedTrajectory& trajectory, std::size_t index) {
    TrajectorySample r;
    // An index past the end yields a default record instead of reading outside the lists.
    if (index >= trajectory.size()) return r;
    const auto& tip = trajectory.points()[index];
    r.x = tip[0];
    r.y = tip[1];
    r.z = tip[2];
    r.kind = static_cast<std::uint8_t>(trajectory.classes()[index]);
    r.limit = static_cast<std::uint8_t>(trajectory.causes()[index]);
    r.line = trajectory.lines()[index];
    // The first point is compared with itself, which makes both of its steps 0.
    const std::size_t prev = index == 0 ? 0 : index - 1;
    // The subtraction is done in double and only the step is narrowed, so short steps late in a
    // long run keep their precision.
    r.seconds = to_f32(forward_step(trajectory.times()[index], trajectory.times()[prev]));
    r.distance =
        to_f32(forward_step(trajectory.distances()[index], trajectory.distances()[prev]));
    const PointAttributes& a = trajectory.attributes()[index];
    r.tool = encode_trajectory_tool(a.tool);
    r.feed = a.feed;
    r.rpm = a.spindle;
    r.motion_mode = a.motion_mode;
    r.plane = a.plane;
    r.smoothing = a.smoothing;
    const auto& axis = trajectory.tool_axes()[index];
    r.axis_x = encode_tool_axis_component(axis[0]);
    r.axis_y = encode_tool_axis_component(axis[1]);
    r.axis_z = encode_tool_axis_component(axis[2]);
    return r;
}

void append_trajectory_samples(const DecimatedTrajectory& trajectory,
                               std::vector<std::uint8_t>& out) {
    const std::size_t n = trajectory.size();
    const std::size_t base = out.size();
    // Growing once up front keeps the write pointers valid through the loop, and bytes already in
    // the buffer stay ahead of the new records.
    out.resize(base + n * TRAJECTORY_STRIDE);
    for (std::size_t i = 0; i < n; ++i) {
        write_trajectory_sample(
            trajectory_sample(trajectory, i),
            std::span<std::uint8_t, TRAJECTORY_STRIDE>(out.data() + base + i * TRAJECTORY_STRIDE,
                                                       TRAJECTORY_STRIDE));
    }
}

std::vector<std::uint8_t> encode_trajectory(const DecimatedTrajectory& trajectory) {
    std::vector<std::uint8_t> out;
    append_trajectory_samples(trajectory, out);
    return out;
}

}  // namespace tarn

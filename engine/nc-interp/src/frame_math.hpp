#pragma once
// Small helpers shared by the move routines: the rotation frame applied to
// the X, Y, Z slots of a position, and distances over the machine's axes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>

#include "tarn/core/positive.hpp"
#include "tarn/dialect/code_command.hpp"
#include "tarn/kinematics/transform.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn::detail {

// Radians per degree.
inline constexpr double kDegree = std::numbers::pi / 180.0;

// Slots 0-2 through the frame (M p + t); the other slots copied.
inline AxisValues through_frame(const std::optional<Transform>& frame, const AxisValues& values) {
    if (!frame) return values;
    AxisValues out = values;
    const Vec3 p = frame->apply(Vec3{values[0], values[1], values[2]});
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    return out;
}

// Slots 0-2 back out of the frame (M^T (p - t)); the other slots copied.
inline AxisValues out_of_frame(const std::optional<Transform>& frame, const AxisValues& values) {
    if (!frame) return values;
    AxisValues out = values;
    const Vec3 p = frame->inverse().apply(Vec3{values[0], values[1], values[2]});
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    return out;
}

// Euclidean distance over the first `count` slots (rotary degrees count as mm).
inline double distance(const AxisValues& a, const AxisValues& b, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count && i < kAxisValueCount; ++i) {
        const double d = b[i] - a[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

// b - a on every slot.
inline AxisValues difference(const AxisValues& b, const AxisValues& a) {
    static_assert(kAxisValueCount == 6);
    return AxisValues{b[0] - a[0], b[1] - a[1], b[2] - a[2], b[3] - a[3], b[4] - a[4], b[5] - a[5]};
}

// The rotation by `degrees` about the X (0), Y (1) or Z (2) axis.
inline Matrix3 rotation_about(std::size_t axis, double degrees) {
    Vec3 direction{0.0, 0.0, 0.0};
    direction[axis] = 1.0;
    return Transform::about_axis(direction, Vec3{0.0, 0.0, 0.0}, degrees * (std::numbers::pi / 180.0)).r;
}

}  // namespace tarn::detail

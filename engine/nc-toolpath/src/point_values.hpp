#pragma once
// The conversions a kept point's values go through, shared by the recorder
// and the sample layout.

#include <array>
#include <limits>

namespace tarn::point_values {

// Single precision without relying on out-of-range conversions: values past
// the float range become infinities, NaN stays NaN.
inline float to_f32(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

inline std::array<float, 3> to_f32(const std::array<double, 3>& v) {
    return {to_f32(v[0]), to_f32(v[1]), to_f32(v[2])};
}

// Time steps that run backwards (or are not numbers) count as nothing.
inline double forward_step(double later, double earlier) {
    const double dt = later - earlier;
    return dt > 0.0 ? dt : 0.0;
}

}  // namespace tarn::point_values

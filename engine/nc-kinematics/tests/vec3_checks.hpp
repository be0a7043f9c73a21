#pragma once
// Test support: small vector helpers the kinematics tests share.

#include <gtest/gtest.h>

#include <numbers>

#include "tarn/kinematics/kinematics.hpp"

namespace tarn::test {

inline constexpr double kPi = std::numbers::pi;

inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void expect_near(const Vec3& actual, const Vec3& expected, double tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

}  // namespace tarn::test

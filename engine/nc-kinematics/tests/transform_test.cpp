#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tarn/kinematics/transform.hpp"
#include "vec3_checks.hpp"

namespace tarn {
namespace {

using test::kPi;
using test::dot;
using test::expect_near;

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 random_unit(std::mt19937_64& rng) {
    std::normal_distribution<double> normal;
    for (;;) {
        Vec3 v{normal(rng), normal(rng), normal(rng)};
        const double n = std::sqrt(dot(v, v));
        if (n > 1e-3) return {v[0] / n, v[1] / n, v[2] / n};
    }
}

Vec3 random_point(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-500.0, 500.0);
    return {u(rng), u(rng), u(rng)};
}

TEST(Transform, DefaultIsIdentity) {
    const Transform identity = Transform::identity();
    const Vec3 p{1.5, -2.0, 3.25};
    EXPECT_EQ(identity.apply(p), p);
    EXPECT_EQ(Transform{}.r, identity.r);
    EXPECT_EQ(Transform{}.t, identity.t);
}

TEST(Transform, QuarterTurnAboutOffsetLine) {
    // About the vertical line through (1, 0, 0): (2, 0, 0) swings to (1, 1, 0)
    // by the right-hand rule; points on the line stay.
    const Transform t = Transform::about_axis({0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, kPi / 2.0);
    expect_near(t.apply({2.0, 0.0, 0.0}), {1.0, 1.0, 0.0}, 1e-15);
    expect_near(t.apply({1.0, 0.0, 5.0}), {1.0, 0.0, 5.0}, 1e-15);
    expect_near(t.rotate({1.0, 0.0, 0.0}), {0.0, 1.0, 0.0}, 1e-15);
}

// Random axes, points and angles: the rotation is rigid and right-handed,
// keeps its line fixed, and the inverse and product behave as maps.
TEST(Transform, RandomRotationsAreRigid) {
    std::mt19937_64 rng(140);
    std::uniform_real_distribution<double> angle(-4.0 * kPi, 4.0 * kPi);
    for (int n = 0; n < 500; ++n) {
        const Vec3 k = random_unit(rng);
        const Vec3 p = random_point(rng);
        const double theta = angle(rng);
        const Transform t = Transform::about_axis(k, p, theta);

        // Rows orthonormal, determinant +1.
        const Vec3 r0{t.r[0], t.r[1], t.r[2]}, r1{t.r[3], t.r[4], t.r[5]}, r2{t.r[6], t.r[7], t.r[8]};
        EXPECT_NEAR(dot(r0, r0), 1.0, 1e-14);
        EXPECT_NEAR(dot(r1, r1), 1.0, 1e-14);
        EXPECT_NEAR(dot(r0, r1), 0.0, 1e-14);
        EXPECT_NEAR(dot(r0, r2), 0.0, 1e-14);
        EXPECT_NEAR(dot(cross(r0, r1), r2), 1.0, 1e-14);

        // The line through p along k is fixed.
        expect_near(t.apply({p[0] + 3.0 * k[0], p[1] + 3.0 * k[1], p[2] + 3.0 * k[2]}),
                    {p[0] + 3.0 * k[0], p[1] + 3.0 * k[1], p[2] + 3.0 * k[2]}, 1e-10);

        // A direction u perpendicular to k turns to cos(theta) u + sin(theta) k x u.
        Vec3 u = cross(k, random_unit(rng));
        const double un = std::sqrt(dot(u, u));
        if (un > 1e-3) {
            u = {u[0] / un, u[1] / un, u[2] / un};
            const Vec3 w = cross(k, u);
            const double c = std::cos(theta), s = std::sin(theta);
            expect_near(t.rotate(u), {c * u[0] + s * w[0], c * u[1] + s * w[1], c * u[2] + s * w[2]}, 1e-14);
        }

        // inverse undoes apply, both ways round.
        const Vec3 q = random_point(rng);
        expect_near(t.inverse().apply(t.apply(q)), q, 1e-10);
        expect_near(t.apply(t.inverse().apply(q)), q, 1e-10);

        // rotation_product(a, b) turns a direction as b then a.
        const Transform b = Transform::about_axis(random_unit(rng), random_point(rng), angle(rng));
        const Transform ab{rotation_product(t, b), {0.0, 0.0, 0.0}};
        const Vec3 v = random_unit(rng);
        expect_near(ab.rotate(v), t.rotate(b.rotate(v)), 1e-14);
    }
}

TEST(Transform, RotationProductIgnoresTranslations) {
    Transform a = Transform::about_axis({1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.3);
    Transform b = Transform::about_axis({0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}, -1.1);
    const Matrix3 plain = rotation_product(a, b);
    a.t = {10.0, 20.0, 30.0};
    b.t = {-5.0, 7.0, 1.0};
    EXPECT_EQ(rotation_product(a, b), plain);
}

TEST(Transform, InverseOfPureTranslation) {
    Transform t;
    t.t = {1.0, -2.0, 3.0};
    const Transform inv = t.inverse();
    EXPECT_EQ(inv.r, Transform{}.r);
    EXPECT_EQ(inv.t, (Vec3{-1.0, 2.0, -3.0}));
}

}  // namespace
}  // namespace tarn

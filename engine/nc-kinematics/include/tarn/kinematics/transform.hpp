#pragma once
// Rigid transforms: a 3x3 rotation and a translation. The interpreter uses
// them for coordinate-rotation frames (G68, G68.2, rotation cycles) and the
// joint chain composes one per side of the machine.

#include <array>

#include "tarn/machine/machine.hpp"

namespace tarn {

// A 3x3 matrix stored by rows: m00 m01 m02 m10 m11 m12 m20 m21 m22.
using Matrix3 = std::array<double, 9>;

// p -> r * p + t. Twelve doubles: the rotation by rows, then the translation.
// A default-constructed Transform is the identity.
struct Transform {
    Matrix3 r{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    Vec3 t{0.0, 0.0, 0.0};

    static Transform identity() { return Transform{}; }

    // Rotation by `angle` radians (right-hand rule) about the line through
    // `point` along the unit direction `k`.
    static Transform about_axis(const Vec3& k, const Vec3& point, double angle);

    // r * p + t.
    Vec3 apply(const Vec3& p) const;
    // r * v: a direction turned by the rotation, without the translation.
    Vec3 rotate(const Vec3& v) const;
    // (r^T, -r^T * t): the transform that undoes this one.
    Transform inverse() const;
};

// a.r * b.r; both translations are ignored.
Matrix3 rotation_product(const Transform& a, const Transform& b);

}  // namespace tarn

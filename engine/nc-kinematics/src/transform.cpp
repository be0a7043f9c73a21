/*
 * Rigid motions kept as a rotation r and a translation t, taking p to r p + t.
 */
#include "tarn/kinematics/transform.hpp"

#include "geometry.hpp"

namespace tarn {

Transform Transform::about_axis(const Vec3& k, const Vec3& point, double angle) {
    Transform out;
    out.r = geom::rotation_about(k, angle);
    // Points on the line stay where they are: t = p - R p.
    out.t = geom::sub(point, geom::mul(out.r, point));
    return out;
}

Vec3 Transform::apply(const Vec3& p) const { return geom::add(geom::mul(r, p), t); }

// Directions have no position, so t is left out.
Vec3 Transform::rotate(const Vec3& v) const { return geom::mul(r, v); }

Transform Transform::inverse() const {
    Transform out;
    // The transpose is the inverse only while r is orthonormal.
    out.r = {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
    // From q = R p + t, p = R^T q - R^T t; this needs out.r already set.
    out.t = geom::scale(geom::mul(out.r, t), -1.0);
    return out;
}

Matrix3 rotation_product(const Transform& a, const Transform& b) { return geom::mul(a.r, b.r); }

}  // namespace tarn

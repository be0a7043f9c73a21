#include "tarn/kinematics/kinematics.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "geometry.hpp"

namespace tarn {
namespace {

using geom::add;
using geom::cross;
using geom::dot;
using geom::norm;
using geom::scale;
using geom::sub;

constexpr std::size_t kNoAxis = static_cast<std::size_t>(-1);

// Axes past the sixth have no slot: they read 0 and writes to them are dropped.
double value_of(const AxisValues& values, std::size_t axis) {
    return axis < kAxisValueCount ? values[axis] : 0.0;
}
void set_value(AxisValues& values, std::size_t axis, double value) {
    if (axis < kAxisValueCount) values[axis] = value;
}

// The rotation of a rotary joint at its axis value (degrees).
Matrix3 joint_rotation(const RotaryJoint& joint, const AxisValues& values) {
    return geom::rotation_about(joint.vector, value_of(values, joint.axis) * geom::kDegToRad);
}

// Only the rotation of one side of the chain. Offsets and slides do not turn
// the frame, so only rotary joints contribute; the product is formed in the
// same order as chain_transform, which gives the same numbers.
Matrix3 chain_rotation(std::span<const Joint> joints, JointChain chain, const AxisValues& values) {
    Matrix3 r = Transform{}.r;
    for (const Joint& joint : joints) {
        if (joint.chain != chain) continue;
        if (const auto* rotary = std::get_if<RotaryJoint>(&joint.motion)) {
            r = geom::mul(r, joint_rotation(*rotary, values));
        }
    }
    return r;
}

// The unit tool axis in the workpiece frame; the same as the axis of
// forward_kinematics, without the translations it does not depend on.
Vec3 tool_axis(const Kinematics& kinematics, const AxisValues& values) {
    const Matrix3 tool = chain_rotation(kinematics.joints, JointChain::Tool, values);
    const Matrix3 work = chain_rotation(kinematics.joints, JointChain::Work, values);
    const Vec3 base_axis = scale(geom::mul(tool, kinematics.spindle_dir), -1.0);
    return geom::mul_transposed(work, base_axis);
}

// The first three linear joints' axes (both sides, joint order) and how many
// linear joints there are in all.
struct LinearAxes {
    std::size_t count = 0;
    std::array<std::size_t, 3> first{};
};

LinearAxes linear_axes(std::span<const Joint> joints) {
    LinearAxes out;
    for (const Joint& joint : joints) {
        if (const auto* linear = std::get_if<LinearJoint>(&joint.motion)) {
            if (out.count < out.first.size()) out.first[out.count] = linear->axis;
            ++out.count;
        }
    }
    return out;
}

// The rotary joints as the inverse solution sees them: the first two axes,
// which the Newton search turns, and the primary axis of the near-singular
// rule (the last work-side rotary joint, else the first tool-side one).
struct RotaryAxes {
    std::size_t count = 0;
    std::size_t first = kNoAxis;
    std::size_t second = kNoAxis;
    std::size_t primary = kNoAxis;
};

RotaryAxes rotary_axes(std::span<const Joint> joints) {
    RotaryAxes out;
    std::size_t last_work = kNoAxis;
    std::size_t first_tool = kNoAxis;
    for (const Joint& joint : joints) {
        const auto* rotary = std::get_if<RotaryJoint>(&joint.motion);
        if (rotary == nullptr) continue;
        if (out.count == 0) out.first = rotary->axis;
        if (out.count == 1) out.second = rotary->axis;
        ++out.count;
        if (joint.chain == JointChain::Work) last_work = rotary->axis;
        if (joint.chain == JointChain::Tool && first_tool == kNoAxis) first_tool = rotary->axis;
    }
    out.primary = last_work != kNoAxis ? last_work : first_tool;
    return out;
}

// Gauss-Jordan elimination with partial pivoting on [c0 c1 c2 | rhs]. On equal
// magnitudes the lower row becomes the pivot. A pivot below 1e-12 (or not a
// finite number) means the columns are dependent.
std::optional<Vec3> solve3(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& rhs) {
    double m[3][4];
    for (int i = 0; i < 3; ++i) {
        m[i][0] = c0[i];
        m[i][1] = c1[i];
        m[i][2] = c2[i];
        m[i][3] = rhs[i];
    }
    for (int i = 0; i < 3; ++i) {
        int pivot = i;
        double best = std::fabs(m[i][i]);
        for (int row = i + 1; row < 3; ++row) {
            const double magnitude = std::fabs(m[row][i]);
            if (magnitude >= best) {
                best = magnitude;
                pivot = row;
            }
        }
        if (!(best >= 1e-12) || !std::isfinite(best)) return std::nullopt;
        if (pivot != i) {
            for (int col = 0; col < 4; ++col) std::swap(m[i][col], m[pivot][col]);
        }
        const double divisor = m[i][i];
        for (int col = i; col < 4; ++col) m[i][col] /= divisor;
        for (int row = 0; row < 3; ++row) {
            if (row == i) continue;
            const double factor = m[row][i];
            for (int col = i; col < 4; ++col) m[row][col] -= factor * m[i][col];
        }
    }
    return Vec3{m[0][3], m[1][3], m[2][3]};
}

// Newton search constants.
constexpr int kNewtonSteps = 64;
constexpr double kConverged = 1e-14;        // |a x t| at which the tool axis is on the target line
constexpr double kDifferenceStep = 1e-6;    // degrees, forward differences
constexpr double kStepClamp = 30.0;         // degrees per Newton step
constexpr double kTie = 1e-9;               // degrees, candidates closer than this tie
constexpr std::array<double, 4> kStartAngles{-180.0, -90.0, 0.0, 90.0};
// The near-singular rule turns the primary axis by 0.0001 degree and measures
// how far the tool axis moves: |da| / dtheta is the sine of the angle between
// the tool axis and the rotary axis.
constexpr double kProbeDegrees = 0.0001;
constexpr double kProbeRadians = 1.7453292519943296e-06;
constexpr double kSingularDegrees = 0.5;

// The residual of the tool-axis equation: zero when the tool axis at
// `values` lies on the target line (either sense).
Vec3 residual(const Kinematics& kinematics, const AxisValues& values, const Vec3& target) {
    return cross(tool_axis(kinematics, values), target);
}

// The axes that one Newton step turns: the first two rotary axes, each once,
// and only those that have a slot to write.
struct NewtonAxes {
    std::size_t count = 0;
    std::array<std::size_t, 2> axis{kNoAxis, kNoAxis};
};

NewtonAxes newton_axes(const RotaryAxes& rotary) {
    NewtonAxes out;
    if (rotary.first < kAxisValueCount) out.axis[out.count++] = rotary.first;
    if (rotary.second < kAxisValueCount && rotary.second != rotary.first) out.axis[out.count++] = rotary.second;
    return out;
}

// One Newton step on `count` axes (1 or 2) with the Jacobian columns `j`.
// With two axes it solves [J1 J2 t] (d1, d2, lambda) = -r: the residual a x t
// is perpendicular to t, and the lambda column lets the step ignore the part
// of the linearised residual along t. With one axis the system [J t] is 3x2;
// it is completed with n = J x t, which is perpendicular to both columns, so
// (d, lambda) is the least-squares step and the n component (what one axis
// cannot reach) is dropped.
std::optional<Vec3> newton_step(std::size_t count, const std::array<Vec3, 2>& j, const Vec3& target,
                                const Vec3& rhs) {
    if (count == 2) return solve3(j[0], j[1], target, rhs);
    return solve3(j[0], target, cross(j[0], target), rhs);
}

// Newton iteration from `start` on the Newton axes. Returns the converged
// values, or nothing when the start is abandoned (no step possible, or no
// convergence within the step limit).
//
// Where the two-axis system is singular the search stands on a singularity
// of the mechanism (typically the tilt axis at 0 or 180 degrees, where turning
// the other axis does not move the tool axis at all). The clamped steps from
// the grid starts land exactly there for every small tilt, so instead of
// giving the start up, one axis at a time is tried: the axis that still moves
// the tool axis steps off the singularity and the two-axis search goes on.
std::optional<AxisValues> newton(const Kinematics& kinematics, const NewtonAxes& axes, const Vec3& target,
                                 AxisValues values) {
    for (int step = 0; step < kNewtonSteps; ++step) {
        const Vec3 r = residual(kinematics, values, target);
        if (norm(r) < kConverged) return values;
        if (axes.count == 0) return std::nullopt;

        std::array<Vec3, 2> jacobian{};
        for (std::size_t k = 0; k < axes.count; ++k) {
            AxisValues probe = values;
            probe[axes.axis[k]] += kDifferenceStep;
            const Vec3 change = sub(residual(kinematics, probe, target), r);
            jacobian[k] = {change[0] / kDifferenceStep, change[1] / kDifferenceStep, change[2] / kDifferenceStep};
        }
        const Vec3 rhs = scale(r, -1.0);
        std::array<double, 2> delta{0.0, 0.0};
        if (const std::optional<Vec3> both = newton_step(axes.count, jacobian, target, rhs)) {
            delta = {(*both)[0], (*both)[1]};
        } else if (axes.count < 2) {
            return std::nullopt;
        } else if (const std::optional<Vec3> first = newton_step(1, {jacobian[0], Vec3{}}, target, rhs)) {
            delta[0] = (*first)[0];
        } else if (const std::optional<Vec3> second = newton_step(1, {jacobian[1], Vec3{}}, target, rhs)) {
            delta[1] = (*second)[0];
        } else {
            return std::nullopt;
        }

        for (std::size_t k = 0; k < axes.count; ++k) {
            values[axes.axis[k]] += std::clamp(delta[k], -kStepClamp, kStepClamp);
        }
    }
    return std::nullopt;
}

// Each rotary axis value is moved by whole turns to lie within half a turn of
// the current value (axes named by several joints are moved once).
void wrap_toward(std::span<const Joint> joints, const AxisValues& current, AxisValues& values) {
    unsigned done = 0;
    for (const Joint& joint : joints) {
        const auto* rotary = std::get_if<RotaryJoint>(&joint.motion);
        if (rotary == nullptr || rotary->axis >= kAxisValueCount) continue;
        const unsigned bit = 1u << rotary->axis;
        if (done & bit) continue;
        done |= bit;
        double& v = values[rotary->axis];
        const double c = current[rotary->axis];
        if (std::isfinite(v) && std::isfinite(c)) v += 360.0 * std::round((c - v) / 360.0);
    }
}

// Whether `candidate` is a better solution than `best`: smaller travel of the
// first rotary axis, then of the second, then the smaller first-axis value;
// differences within kTie count as ties, and ties keep the earlier solution.
bool better(const RotaryAxes& rotary, const AxisValues& current, const AxisValues& candidate,
            const AxisValues& best) {
    const double c0 = value_of(current, rotary.first);
    const double e1 = std::fabs(value_of(candidate, rotary.first) - c0);
    const double b1 = std::fabs(value_of(best, rotary.first) - c0);
    if (std::fabs(e1 - b1) > kTie) return e1 < b1;
    double e2 = 0.0;
    double b2 = 0.0;
    if (rotary.count >= 2) {
        const double c1 = value_of(current, rotary.second);
        e2 = std::fabs(value_of(candidate, rotary.second) - c1);
        b2 = std::fabs(value_of(best, rotary.second) - c1);
    }
    if (std::fabs(e2 - b2) > kTie) return e2 < b2;
    return std::fabs(value_of(candidate, rotary.first)) < std::fabs(value_of(best, rotary.first)) - kTie;
}

// When the primary rotary axis lies within half a degree of the tool axis,
// turning it hardly changes the pose: it keeps its current value instead of
// spinning to whatever the search happened to land on.
void keep_primary_near_singularity(const Kinematics& kinematics, const RotaryAxes& rotary,
                                   const AxisValues& current, AxisValues& values) {
    if (rotary.primary >= kAxisValueCount) return;
    const Vec3 a0 = tool_axis(kinematics, values);
    AxisValues turned = values;
    turned[rotary.primary] += kProbeDegrees;
    const Vec3 a1 = tool_axis(kinematics, turned);
    const double ratio = std::min(norm(sub(a1, a0)) / kProbeRadians, 1.0);
    if (std::asin(ratio) * 180.0 / geom::kPi < kSingularDegrees) values[rotary.primary] = current[rotary.primary];
}

}  // namespace

std::string_view solve_error_text(SolveError error) {
    switch (error) {
    case SolveError::RotaryUnreachable:
        return "旋轉軸解不出來：目標刀軸方向超出這台機器的可達範圍，或落在奇異點上";
    case SolveError::LinearDependent:
        return "直線軸解不出來：三個直線軸線性相依，請檢查運動鏈設定";
    case SolveError::NoThreeLinearAxes:
        return "運動鏈裡沒有三個獨立的直線軸";
    }
    return "";
}

Transform chain_transform(std::span<const Joint> joints, JointChain chain, const AxisValues& values) {
    // T := T * J for every joint of the side, base first. A joint that does
    // not rotate leaves T.r as it is (R * I = R), so only the translation moves.
    Transform out;
    for (const Joint& joint : joints) {
        if (joint.chain != chain) continue;
        if (const auto* offset = std::get_if<OffsetJoint>(&joint.motion)) {
            out.t = add(out.rotate(offset->vector), out.t);
        } else if (const auto* linear = std::get_if<LinearJoint>(&joint.motion)) {
            out.t = add(out.rotate(scale(linear->vector, value_of(values, linear->axis))), out.t);
        } else if (const auto* rotary = std::get_if<RotaryJoint>(&joint.motion)) {
            const Matrix3 r = joint_rotation(*rotary, values);
            // Rotation about the line through the pivot: t_j = p - R p.
            const Vec3 t = sub(rotary->pivot, geom::mul(r, rotary->pivot));
            out.t = add(out.rotate(t), out.t);
            out.r = geom::mul(out.r, r);
        }
    }
    return out;
}

ToolPose forward_kinematics(const Kinematics& kinematics, const AxisValues& values, double tool_length) {
    const Transform tool = chain_transform(kinematics.joints, JointChain::Tool, values);
    const Transform work = chain_transform(kinematics.joints, JointChain::Work, values);
    const Vec3 tip = add(tool.t, tool.rotate(scale(kinematics.spindle_dir, tool_length)));
    const Vec3 axis = scale(tool.rotate(kinematics.spindle_dir), -1.0);
    // Into the workpiece frame: the inverse of the work side.
    return ToolPose{geom::mul_transposed(work.r, sub(tip, work.t)), geom::mul_transposed(work.r, axis)};
}

std::vector<std::size_t> rotary_axis_indices(std::span<const Joint> joints) {
    std::vector<std::size_t> out;
    for (const Joint& joint : joints) {
        if (const auto* rotary = std::get_if<RotaryJoint>(&joint.motion)) out.push_back(rotary->axis);
    }
    return out;
}

Result<AxisValues, SolveError> solve_linear_axes(const Kinematics& kinematics, const Vec3& tip, double tool_length,
                                                 const AxisValues& start) {
    const LinearAxes linear = linear_axes(kinematics.joints);
    if (linear.count < 3) return SolveError::NoThreeLinearAxes;

    // The tip is affine in the linear axis values, so the tip at the three
    // axes zeroed plus one unit column per axis describes it exactly. Further
    // linear axes keep their start values in the base, so the solved tip is
    // exact whatever they hold.
    AxisValues base = start;
    for (const std::size_t axis : linear.first) set_value(base, axis, 0.0);
    const Vec3 origin = forward_kinematics(kinematics, base, tool_length).tip;
    std::array<Vec3, 3> columns{};
    for (std::size_t k = 0; k < 3; ++k) {
        AxisValues unit = base;
        set_value(unit, linear.first[k], 1.0);
        columns[k] = sub(forward_kinematics(kinematics, unit, tool_length).tip, origin);
    }
    const std::optional<Vec3> solution = solve3(columns[0], columns[1], columns[2], sub(tip, origin));
    if (!solution) return SolveError::LinearDependent;

    AxisValues out = start;
    for (std::size_t k = 0; k < 3; ++k) set_value(out, linear.first[k], (*solution)[k]);
    return out;
}

Result<AxisValues, SolveError> inverse_kinematics(const Kinematics& kinematics, const ToolPose& target,
                                                  const AxisValues& current, double tool_length) {
    if (linear_axes(kinematics.joints).count < 3) return SolveError::NoThreeLinearAxes;
    const double length = norm(target.axis);
    if (!(length >= 1e-12) || !std::isfinite(length)) return SolveError::RotaryUnreachable;
    const Vec3 direction = scale(target.axis, 1.0 / length);

    const RotaryAxes rotary = rotary_axes(kinematics.joints);
    if (rotary.count == 0) return solve_linear_axes(kinematics, target.tip, tool_length, current);

    const NewtonAxes axes = newton_axes(rotary);
    bool found = false;
    AxisValues best{};
    auto try_start = [&](const AxisValues& start) {
        std::optional<AxisValues> solution = newton(kinematics, axes, direction, start);
        if (!solution) return;
        // The search also converges onto the opposite direction; only the
        // target's own side counts.
        if (!(dot(tool_axis(kinematics, *solution), direction) > 0.0)) return;
        wrap_toward(kinematics.joints, current, *solution);
        if (!found || better(rotary, current, *solution, best)) {
            best = *solution;
            found = true;
        }
    };

    // The current values first, then a grid of the first two rotary axes;
    // with one rotary axis the grid has only four distinct starts.
    try_start(current);
    for (const double a1 : kStartAngles) {
        for (const double a2 : kStartAngles) {
            if (rotary.count < 2 && a2 != kStartAngles[0]) continue;
            AxisValues start = current;
            set_value(start, rotary.first, a1);
            if (rotary.count >= 2) set_value(start, rotary.second, a2);
            try_start(start);
        }
    }
    if (!found) return SolveError::RotaryUnreachable;

    keep_primary_near_singularity(kinematics, rotary, current, best);
    return solve_linear_axes(kinematics, target.tip, tool_length, best);
}

}  // namespace tarn

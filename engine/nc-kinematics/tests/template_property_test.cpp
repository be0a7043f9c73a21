// Random poses on the built-in machines: what the forward solution gives, the
// inverse solution must give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tarn/config/templates.hpp"
#include "tarn/kinematics/kinematics.hpp"
#include "vec3_checks.hpp"

namespace tarn {
namespace {

using test::kPi;
using test::dot;

double distance(const Vec3& a, const Vec3& b) {
    const Vec3 d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(dot(d, d));
}

struct TemplateMachine {
    std::string id;
    Machine machine;
};

// Every built-in machine that has a joint chain, in the general class.
std::vector<TemplateMachine> chained_templates() {
    std::vector<TemplateMachine> out;
    for (const Template& t : templates()) {
        auto m = compose_template(t.id);
        EXPECT_TRUE(m.ok()) << t.id;
        if (m.ok() && m->kinematics) out.push_back({std::string(t.id), std::move(m).value()});
    }
    return out;
}

// Axis values drawn within each axis's travel.
AxisValues random_values(const Machine& m, std::mt19937_64& rng) {
    AxisValues v{};
    for (std::size_t i = 0; i < m.axes.size() && i < kAxisValueCount; ++i) {
        std::uniform_real_distribution<double> u(m.axes[i].travel_min, m.axes[i].travel_max);
        v[i] = u(rng);
    }
    return v;
}

// The direction of the rotary joint whose turning the near-singular rule
// watches: the last work-side rotary joint, else the first tool-side one. On
// the built-in machines nothing rotates it in the workpiece frame.
std::optional<Vec3> primary_direction(const Kinematics& k, std::size_t& axis) {
    std::optional<Vec3> out;
    for (const Joint& j : k.joints) {
        if (j.kind() == JointKind::Rotary && j.chain == JointChain::Work) {
            out = j.vector();
            axis = *j.axis();
        }
    }
    if (out) return out;
    for (const Joint& j : k.joints) {
        if (j.kind() == JointKind::Rotary && j.chain == JointChain::Tool) {
            axis = *j.axis();
            return j.vector();
        }
    }
    return std::nullopt;
}

TEST(TemplateKinematics, TheBuiltInChainsAreHere) {
    const auto machines = chained_templates();
    EXPECT_GE(machines.size(), 9u);
    for (const auto& t : machines) {
        SCOPED_TRACE(t.id);
        EXPECT_FALSE(rotary_axis_indices(t.machine.kinematics->joints).empty());
    }
}

// tip(L) = tip(0) - L * axis, and the tool axis is a unit vector.
TEST(TemplateKinematics, ToolLengthRunsAlongTheToolAxis) {
    std::mt19937_64 rng(4140);
    std::uniform_real_distribution<double> length(0.0, 250.0);
    for (const auto& t : chained_templates()) {
        SCOPED_TRACE(t.id);
        for (int n = 0; n < 200; ++n) {
            const AxisValues v = random_values(t.machine, rng);
            const double l = length(rng);
            const ToolPose zero = forward_kinematics(*t.machine.kinematics, v, 0.0);
            const ToolPose pose = forward_kinematics(*t.machine.kinematics, v, l);
            EXPECT_NEAR(dot(pose.axis, pose.axis), 1.0, 1e-14);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose.tip[i], zero.tip[i] - l * zero.axis[i], 1e-9);
        }
    }
}

// Random rotary values and a random tip: the linear solution puts the tip
// there and touches nothing else.
TEST(TemplateKinematics, LinearSolutionReachesAnyTip) {
    std::mt19937_64 rng(2104);
    std::uniform_real_distribution<double> coord(-600.0, 600.0);
    std::uniform_real_distribution<double> length(0.0, 250.0);
    for (const auto& t : chained_templates()) {
        SCOPED_TRACE(t.id);
        const Kinematics& k = *t.machine.kinematics;
        for (int n = 0; n < 200; ++n) {
            const AxisValues start = random_values(t.machine, rng);
            const Vec3 tip{coord(rng), coord(rng), coord(rng)};
            const double l = length(rng);
            const auto r = solve_linear_axes(k, tip, l, start);
            ASSERT_TRUE(r.ok());
            EXPECT_LT(distance(forward_kinematics(k, *r, l).tip, tip), 1e-9);
            for (std::size_t i = 0; i < t.machine.axes.size() && i < kAxisValueCount; ++i) {
                if (t.machine.axes[i].kind == AxisKind::Rotary) {
                    EXPECT_EQ((*r)[i], start[i]);
                }
            }
        }
    }
}

// A pose made by the forward solution from values within travel comes back:
// the tip exactly, the tool axis exactly unless the primary rotary axis lies
// within half a degree of it (then that axis keeps its current value and the
// tool axis may be off by as much), and every rotary value within half a turn
// of the value it started from.
TEST(TemplateKinematics, InverseReproducesForwardPoses) {
    std::mt19937_64 rng(5283);
    std::uniform_real_distribution<double> length(0.0, 250.0);
    std::uniform_real_distribution<double> near_zero(-3.0, 3.0);
    int singular = 0;
    for (const auto& t : chained_templates()) {
        SCOPED_TRACE(t.id);
        const Kinematics& k = *t.machine.kinematics;
        std::size_t primary_axis = 0;
        const std::optional<Vec3> primary = primary_direction(k, primary_axis);
        ASSERT_TRUE(primary.has_value());
        for (int n = 0; n < 600; ++n) {
            AxisValues wanted = random_values(t.machine, rng);
            // Every other sample stands the other rotary axes within three
            // degrees of zero, where most of these machines are singular.
            if (n % 2 == 1) {
                for (std::size_t i = 0; i < t.machine.axes.size() && i < kAxisValueCount; ++i) {
                    if (t.machine.axes[i].kind == AxisKind::Rotary && i != primary_axis) wanted[i] = near_zero(rng);
                }
            }
            const AxisValues current = random_values(t.machine, rng);
            const double l = length(rng);
            const ToolPose target = forward_kinematics(k, wanted, l);
            const auto r = inverse_kinematics(k, target, current, l);
            ASSERT_TRUE(r.ok()) << "sample " << n;
            const ToolPose back = forward_kinematics(k, *r, l);
            EXPECT_LT(distance(back.tip, target.tip), 1e-8) << "sample " << n;

            const double off_primary = std::acos(std::min(1.0, std::fabs(dot(target.axis, *primary)))) * 180.0 / kPi;
            if (off_primary > 0.5001) {
                EXPECT_LT(distance(back.axis, target.axis), 1e-10) << "sample " << n;
            } else if (off_primary < 0.4999) {
                ++singular;
                EXPECT_EQ((*r)[primary_axis], current[primary_axis]) << "sample " << n;
                EXPECT_LT(std::acos(std::min(1.0, dot(back.axis, target.axis))) * 180.0 / kPi, 1.01);
            }
            for (std::size_t i = 0; i < t.machine.axes.size() && i < kAxisValueCount; ++i) {
                if (t.machine.axes[i].kind == AxisKind::Rotary) {
                    EXPECT_LE(std::fabs((*r)[i] - current[i]), 180.0 + 1e-9) << "axis " << i << " sample " << n;
                } else if (i >= 3) {
                    EXPECT_EQ((*r)[i], current[i]);
                }
            }
        }
    }
    // The near-singular rule was exercised.
    EXPECT_GT(singular, 0);
}

// A small tilt asked for from the home position, where the tilt axis stands
// on the singularity: the search steps off it and finds the pose.
TEST(TemplateKinematics, SmallTiltFromHome) {
    for (const auto& t : chained_templates()) {
        SCOPED_TRACE(t.id);
        const Kinematics& k = *t.machine.kinematics;
        std::size_t primary_axis = 0;
        ASSERT_TRUE(primary_direction(k, primary_axis).has_value());
        for (const double tilt : {-2.0, -1.0, 0.75, 1.0, 4.0}) {
            SCOPED_TRACE(tilt);
            AxisValues wanted{};
            for (std::size_t i = 0; i < t.machine.axes.size() && i < kAxisValueCount; ++i) {
                if (t.machine.axes[i].kind == AxisKind::Rotary) wanted[i] = i == primary_axis ? 30.0 : tilt;
            }
            const ToolPose target = forward_kinematics(k, wanted, 50.0);
            const auto r = inverse_kinematics(k, target, AxisValues{}, 50.0);
            ASSERT_TRUE(r.ok());
            const ToolPose back = forward_kinematics(k, *r, 50.0);
            EXPECT_LT(distance(back.tip, target.tip), 1e-8);
            EXPECT_LT(distance(back.axis, target.axis), 1e-10);
        }
    }
}

// At the home position every built-in machine with a second rotary axis has
// the tool standing on its primary axis: any value of that axis gives the
// pose, so it keeps its current value.
TEST(TemplateKinematics, ToolOnThePrimaryAxisKeepsItsValue) {
    for (const auto& t : chained_templates()) {
        SCOPED_TRACE(t.id);
        const Kinematics& k = *t.machine.kinematics;
        std::size_t primary_axis = 0;
        const std::optional<Vec3> primary = primary_direction(k, primary_axis);
        ASSERT_TRUE(primary.has_value());
        const ToolPose target = forward_kinematics(k, AxisValues{}, 100.0);
        if (std::fabs(dot(target.axis, *primary)) < 1.0 - 1e-12) continue;
        for (const double c : {-300.0, -17.5, 0.0, 42.0, 359.0}) {
            AxisValues current{};
            current[primary_axis] = c;
            const auto r = inverse_kinematics(k, target, current, 100.0);
            ASSERT_TRUE(r.ok());
            EXPECT_EQ((*r)[primary_axis], c);
            const ToolPose back = forward_kinematics(k, *r, 100.0);
            EXPECT_LT(distance(back.tip, target.tip), 1e-8);
            EXPECT_LT(distance(back.axis, target.axis), 1e-12);
        }
    }
}

}  // namespace
}  // namespace tarn

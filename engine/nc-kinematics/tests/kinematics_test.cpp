#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tarn/kinematics/kinematics.hpp"
#include "vec3_checks.hpp"

namespace tarn {
namespace {

using test::kPi;
using test::expect_near;

constexpr double kDeg = kPi / 180.0;

Joint linear(JointChain chain, std::size_t axis, Vec3 dir) {
    return Joint{chain, LinearJoint{axis, dir}};
}
Joint rotary(JointChain chain, std::size_t axis, Vec3 dir, Vec3 pivot = {0.0, 0.0, 0.0}) {
    return Joint{chain, RotaryJoint{axis, dir, pivot}};
}
Joint offset(JointChain chain, Vec3 v) { return Joint{chain, OffsetJoint{v}}; }

constexpr JointChain kTool = JointChain::Tool;
constexpr JointChain kWork = JointChain::Work;
constexpr Vec3 kX{1.0, 0.0, 0.0};
constexpr Vec3 kY{0.0, 1.0, 0.0};
constexpr Vec3 kZ{0.0, 0.0, 1.0};

Kinematics chain_of(std::vector<Joint> joints, Vec3 spindle = {0.0, 0.0, -1.0}) {
    Kinematics k;
    k.joints = std::move(joints);
    k.spindle_dir = spindle;
    return k;
}

Kinematics three_linear() {
    return chain_of({linear(kTool, 0, kX), linear(kTool, 1, kY), linear(kTool, 2, kZ)});
}

// Axes X Y Z B C: a head that turns C about z, then B about y on the C housing.
Kinematics head_cb() {
    return chain_of({linear(kTool, 0, kX), linear(kTool, 1, kY), linear(kTool, 2, kZ),
                     rotary(kTool, 4, kZ, {0.0, 0.0, 300.0}), rotary(kTool, 3, kY, {0.0, 0.0, 200.0})});
}

TEST(SolveError, Texts) {
    EXPECT_EQ(static_cast<int>(SolveError::RotaryUnreachable), 0);
    EXPECT_EQ(static_cast<int>(SolveError::LinearDependent), 1);
    EXPECT_EQ(static_cast<int>(SolveError::NoThreeLinearAxes), 2);
    EXPECT_EQ(solve_error_text(SolveError::RotaryUnreachable),
              "旋轉軸解不出來：目標刀軸方向超出這台機器的可達範圍，或落在奇異點上");
    EXPECT_EQ(solve_error_text(SolveError::LinearDependent), "直線軸解不出來：三個直線軸線性相依，請檢查運動鏈設定");
    EXPECT_EQ(solve_error_text(SolveError::NoThreeLinearAxes), "運動鏈裡沒有三個獨立的直線軸");
}

TEST(ChainTransform, FirstJointIsNearestTheBase) {
    // C turns the frame that the X slide then moves in: X travels along base y.
    const std::vector<Joint> c_then_x{rotary(kTool, 4, kZ), linear(kTool, 0, kX)};
    const AxisValues values{10.0, 0.0, 0.0, 0.0, 90.0, 0.0};
    expect_near(chain_transform(c_then_x, kTool, values).t, {0.0, 10.0, 0.0}, 1e-12);
    // The slide first: it moves along base x, and C turns about the moved origin.
    const std::vector<Joint> x_then_c{linear(kTool, 0, kX), rotary(kTool, 4, kZ)};
    const Transform t = chain_transform(x_then_c, kTool, values);
    expect_near(t.t, {10.0, 0.0, 0.0}, 1e-12);
    expect_near(t.rotate(kX), {0.0, 1.0, 0.0}, 1e-15);
    // The other side is untouched by these joints.
    EXPECT_EQ(chain_transform(x_then_c, kWork, values).t, (Vec3{0.0, 0.0, 0.0}));
}

TEST(ChainTransform, OffsetsAndPivots) {
    // An offset moved by the rotation before it; a pivot off the origin.
    const std::vector<Joint> joints{rotary(kWork, 5, kZ, {100.0, 0.0, 0.0}), offset(kWork, {0.0, 0.0, 50.0})};
    const AxisValues values{0.0, 0.0, 0.0, 0.0, 0.0, 180.0};
    const Transform t = chain_transform(joints, kWork, values);
    // The origin of the last frame: the base origin turned half a turn about x = 100, then raised 50.
    expect_near(t.apply({0.0, 0.0, 0.0}), {200.0, 0.0, 50.0}, 1e-12);
}

TEST(ChainTransform, AxisIndexPastSixReadsZero) {
    const std::vector<Joint> plain{linear(kTool, 0, kX), linear(kTool, 1, kY), linear(kTool, 2, kZ)};
    std::vector<Joint> extra = plain;
    extra.push_back(linear(kTool, 6, kX));
    extra.push_back(rotary(kTool, 9, kY, {5.0, 6.0, 7.0}));
    const AxisValues values{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    const Transform a = chain_transform(plain, kTool, values);
    const Transform b = chain_transform(extra, kTool, values);
    EXPECT_EQ(a.r, b.r);
    expect_near(a.t, b.t, 1e-15);
}

TEST(RotaryAxisIndices, JointOrderBothChainsDuplicatesKept) {
    const std::vector<Joint> joints{linear(kTool, 0, kX), rotary(kWork, 4, kZ), offset(kTool, kZ),
                                    rotary(kTool, 3, kY), rotary(kTool, 4, kX)};
    EXPECT_EQ(rotary_axis_indices(joints), (std::vector<std::size_t>{4, 3, 4}));
    EXPECT_TRUE(rotary_axis_indices(three_linear().joints).empty());
}

TEST(ForwardKinematics, ThreeLinearTool) {
    const Kinematics k = three_linear();
    const ToolPose pose = forward_kinematics(k, {10.0, -20.0, 30.0, 45.0, 0.0, 0.0}, 100.0);
    expect_near(pose.tip, {10.0, -20.0, -70.0}, 1e-12);
    EXPECT_EQ(pose.axis, (Vec3{0.0, 0.0, 1.0}));
}

TEST(ForwardKinematics, HeadTiltAboutPivot) {
    // B 90 swings the spindle about the pivot at z 200: a tool of 50 mm
    // points along -x from (0, 0, 200).
    const ToolPose pose = forward_kinematics(head_cb(), {0.0, 0.0, 0.0, 90.0, 0.0, 0.0}, 50.0);
    expect_near(pose.tip, {-250.0, 0.0, 200.0}, 1e-12);
    expect_near(pose.axis, {1.0, 0.0, 0.0}, 1e-15);
}

TEST(ForwardKinematics, WorkSideRotaryTurnsThePose) {
    // The table turns the workpiece by -C about z: seen from the workpiece the
    // spindle at x = 10 sits at angle +90 after C = 90 on a table whose axis
    // points down.
    const Kinematics k = chain_of({linear(kTool, 0, kX), linear(kTool, 1, kY), linear(kTool, 2, kZ),
                                   rotary(kWork, 3, {0.0, 0.0, -1.0})});
    const ToolPose pose = forward_kinematics(k, {10.0, 0.0, 5.0, 90.0, 0.0, 0.0}, 0.0);
    expect_near(pose.tip, {0.0, 10.0, 5.0}, 1e-12);
    expect_near(pose.axis, {0.0, 0.0, 1.0}, 1e-15);
}

// Error cases of both solvers.
TEST(SolveErrors, Table) {
    struct Case {
        const char* name;
        Kinematics kinematics;
        Vec3 axis;
        SolveError linear_error;   // of solve_linear_axes
        SolveError inverse_error;  // of inverse_kinematics
    };
    const Case cases[] = {
        {"two linear joints", chain_of({linear(kTool, 0, kX), linear(kWork, 1, kY), rotary(kTool, 3, kY)}), kZ,
         SolveError::NoThreeLinearAxes, SolveError::NoThreeLinearAxes},
        {"no linear joint", chain_of({rotary(kTool, 3, kY)}), kZ, SolveError::NoThreeLinearAxes,
         SolveError::NoThreeLinearAxes},
        {"two parallel slides",
         chain_of({linear(kTool, 0, kX), linear(kWork, 1, {-1.0, 0.0, 0.0}), linear(kTool, 2, kZ)}), kZ,
         SolveError::LinearDependent, SolveError::LinearDependent},
        {"one axis driving two slides", chain_of({linear(kTool, 0, kX), linear(kTool, 0, kY), linear(kTool, 2, kZ)}),
         kZ, SolveError::LinearDependent, SolveError::LinearDependent},
        {"slide on an axis past six", chain_of({linear(kTool, 0, kX), linear(kTool, 7, kY), linear(kTool, 2, kZ)}),
         kZ, SolveError::LinearDependent, SolveError::LinearDependent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxisValues start{1.0, 2.0, 3.0, 0.0, 0.0, 0.0};
        const auto lin = solve_linear_axes(c.kinematics, {5.0, 5.0, 5.0}, 10.0, start);
        ASSERT_FALSE(lin.ok());
        EXPECT_EQ(lin.error(), c.linear_error);
        const auto inv = inverse_kinematics(c.kinematics, ToolPose{{5.0, 5.0, 5.0}, c.axis}, start, 10.0);
        ASSERT_FALSE(inv.ok());
        EXPECT_EQ(inv.error(), c.inverse_error);
    }
}

TEST(InverseKinematics, UnusableTargetAxis) {
    const double nan = std::nan("");
    for (const Vec3 axis : {Vec3{0.0, 0.0, 0.0}, Vec3{1e-13, 0.0, 0.0}, Vec3{nan, 0.0, 1.0},
                            Vec3{0.0, INFINITY, 0.0}}) {
        for (const Kinematics& k : {three_linear(), head_cb()}) {
            const auto r = inverse_kinematics(k, ToolPose{{0.0, 0.0, 0.0}, axis}, AxisValues{}, 0.0);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), SolveError::RotaryUnreachable);
        }
    }
}

TEST(InverseKinematics, OrientationOutOfReach) {
    // A table that only turns about z cannot tilt the tool.
    const Kinematics k = chain_of({linear(kTool, 0, kX), linear(kTool, 1, kY), linear(kTool, 2, kZ),
                                   rotary(kWork, 3, {0.0, 0.0, -1.0})});
    const auto tilted = inverse_kinematics(k, ToolPose{{0.0, 0.0, 0.0}, {0.0, 0.6, 0.8}}, AxisValues{}, 0.0);
    ASSERT_FALSE(tilted.ok());
    EXPECT_EQ(tilted.error(), SolveError::RotaryUnreachable);
    // Pointing the other way is as far out of reach.
    const auto flipped = inverse_kinematics(k, ToolPose{{0.0, 0.0, 0.0}, {0.0, 0.0, -1.0}}, AxisValues{}, 0.0);
    ASSERT_FALSE(flipped.ok());
    EXPECT_EQ(flipped.error(), SolveError::RotaryUnreachable);
}

TEST(InverseKinematics, ThreeLinearToolLeavesOtherAxes) {
    const Kinematics k = three_linear();
    const AxisValues current{1.0, 2.0, 3.0, 45.0, -7.0, 12.5};
    // The target axis is not looked at without rotary joints.
    const auto r = inverse_kinematics(k, ToolPose{{10.0, 20.0, 30.0}, {0.0, 1.0, 0.0}}, current, 25.0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (AxisValues{10.0, 20.0, 55.0, 45.0, -7.0, 12.5}));
    expect_near(forward_kinematics(k, *r, 25.0).tip, {10.0, 20.0, 30.0}, 1e-12);
}

TEST(InverseKinematics, WorkSideSlideHasTheOppositeSign) {
    const Kinematics tool_x = three_linear();
    const Kinematics work_x = chain_of({linear(kWork, 0, kX), linear(kTool, 1, kY), linear(kTool, 2, kZ)});
    const ToolPose target{{10.0, 4.0, -3.0}, kZ};
    const auto a = inverse_kinematics(tool_x, target, AxisValues{}, 0.0);
    const auto b = inverse_kinematics(work_x, target, AxisValues{}, 0.0);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_DOUBLE_EQ((*a)[0], 10.0);
    EXPECT_DOUBLE_EQ((*b)[0], -10.0);
    EXPECT_DOUBLE_EQ((*b)[1], 4.0);
}

TEST(InverseKinematics, HeadKeepsCWhenToolAxisLiesOnIt) {
    // B = 0: the tool stands on the C axis, so C keeps its current value.
    const AxisValues current{0.0, 0.0, 0.0, 0.0, 37.0, 0.0};
    const auto r = inverse_kinematics(head_cb(), ToolPose{{0.0, 0.0, -100.0}, kZ}, current, 100.0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((*r)[3], 0.0);
    EXPECT_EQ((*r)[4], 37.0);
    expect_near(forward_kinematics(head_cb(), *r, 100.0).tip, {0.0, 0.0, -100.0}, 1e-9);
}

TEST(InverseKinematics, HeadChoosesTheNearerOfTwoSolutions) {
    // C = 0, B = 30 and C = 180, B = -30 both give this axis; C = 0 is nearer 37.
    const AxisValues current{0.0, 0.0, 0.0, 0.0, 37.0, 0.0};
    const ToolPose target{{12.0, -3.0, 4.0}, {std::sin(30.0 * kDeg), 0.0, std::cos(30.0 * kDeg)}};
    const auto r = inverse_kinematics(head_cb(), target, current, 80.0);
    ASSERT_TRUE(r.ok());
    EXPECT_NEAR((*r)[4], 0.0, 1e-9);
    EXPECT_NEAR((*r)[3], 30.0, 1e-9);
    const ToolPose back = forward_kinematics(head_cb(), *r, 80.0);
    expect_near(back.tip, target.tip, 1e-9);
    expect_near(back.axis, target.axis, 1e-12);

    // From C = 150 the other solution is nearer.
    const auto other = inverse_kinematics(head_cb(), target, {0.0, 0.0, 0.0, 0.0, 150.0, 0.0}, 80.0);
    ASSERT_TRUE(other.ok());
    EXPECT_NEAR((*other)[4], 180.0, 1e-9);
    EXPECT_NEAR((*other)[3], -30.0, 1e-9);
}

// A small tilt asked for from the home position: the tilt axis starts on the
// singularity (B = 0, where C does not move the tool axis) and the grid
// starts step onto it too, yet the pose is found, and it is the solution
// nearest the current values.
TEST(InverseKinematics, HeadSmallTiltFromHome) {
    struct Case {
        double c, b;              // the pose asked for
        double expect_c, expect_b;  // the solution nearest C = 0, B = 0
    };
    const Case cases[] = {
        {0.0, -2.0, 0.0, -2.0},   {0.0, 1.0, 0.0, 1.0},     {25.0, -1.0, 25.0, -1.0},  {25.0, 2.0, 25.0, 2.0},
        {-60.0, 1.0, -60.0, 1.0}, {120.0, 2.0, -60.0, -2.0}, {120.0, -4.0, -60.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "C " << c.c << " B " << c.b);
        const ToolPose target = forward_kinematics(head_cb(), {0.0, 0.0, 0.0, c.b, c.c, 0.0}, 50.0);
        const auto r = inverse_kinematics(head_cb(), target, AxisValues{}, 50.0);
        ASSERT_TRUE(r.ok());
        EXPECT_NEAR((*r)[4], c.expect_c, 1e-9);
        EXPECT_NEAR((*r)[3], c.expect_b, 1e-9);
        expect_near(forward_kinematics(head_cb(), *r, 50.0).tip, target.tip, 1e-9);
    }
}

// C = 100, B = 30 and C = -80, B = -30 are both 90 degrees of C and 30 of B
// away from C = 10, B = 0: the smaller C value wins the tie.
TEST(InverseKinematics, TieGoesToTheSmallerFirstRotaryValue) {
    const AxisValues current{0.0, 0.0, 0.0, 0.0, 10.0, 0.0};
    for (const AxisValues& pose :
         {AxisValues{0.0, 0.0, 0.0, 30.0, 100.0, 0.0}, AxisValues{0.0, 0.0, 0.0, -30.0, -80.0, 0.0}}) {
        const auto r = inverse_kinematics(head_cb(), forward_kinematics(head_cb(), pose, 50.0), current, 50.0);
        ASSERT_TRUE(r.ok());
        EXPECT_NEAR((*r)[4], -80.0, 1e-9);
        EXPECT_NEAR((*r)[3], -30.0, 1e-9);
    }
}

TEST(InverseKinematics, RotaryValuesWrapTowardTheCurrentValue) {
    // The axis of C = -5, B = 30, asked for from C = 350: C = 355.
    const double c = -5.0 * kDeg, b = 30.0 * kDeg;
    const ToolPose target{{0.0, 0.0, 0.0}, {std::sin(b) * std::cos(c), std::sin(b) * std::sin(c), std::cos(b)}};
    const auto r = inverse_kinematics(head_cb(), target, {0.0, 0.0, 0.0, 30.0, 350.0, 0.0}, 0.0);
    ASSERT_TRUE(r.ok());
    EXPECT_NEAR((*r)[4], 355.0, 1e-9);
    EXPECT_NEAR((*r)[3], 30.0, 1e-9);
    // And toward -350 the same pose is C = -365.
    const auto down = inverse_kinematics(head_cb(), target, {0.0, 0.0, 0.0, 30.0, -350.0, 0.0}, 0.0);
    ASSERT_TRUE(down.ok());
    EXPECT_NEAR((*down)[4], -365.0, 1e-9);
}

TEST(InverseKinematics, NonFiniteCurrentValueIsNotWrapped) {
    // A NaN current C: the start from it fails, the grid still finds the pose,
    // and the value found is left as it is rather than wrapped toward NaN.
    const ToolPose target{{0.0, 0.0, 0.0}, {std::sin(30.0 * kDeg), 0.0, std::cos(30.0 * kDeg)}};
    const auto r = inverse_kinematics(head_cb(), target, {0.0, 0.0, 0.0, 0.0, std::nan(""), 0.0}, 0.0);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(std::isfinite((*r)[4]));
    expect_near(forward_kinematics(head_cb(), *r, 0.0).axis, target.axis, 1e-12);
}

TEST(InverseKinematics, SingleRotaryAxisHead) {
    // One tilting axis (B about y): the one-axis Newton step reaches any axis
    // in the xz plane.
    const Kinematics k = chain_of({linear(kTool, 0, kX), linear(kTool, 1, kY), linear(kTool, 2, kZ),
                                   rotary(kTool, 3, kY, {0.0, 0.0, 150.0})});
    for (const double angle : {-100.0, -45.0, 0.5, 20.0, 89.0, 135.0}) {
        SCOPED_TRACE(angle);
        const ToolPose target{{5.0, 6.0, 7.0}, {std::sin(angle * kDeg), 0.0, std::cos(angle * kDeg)}};
        const auto r = inverse_kinematics(k, target, {1.0, 1.0, 1.0, 10.0, 0.0, 0.0}, 60.0);
        ASSERT_TRUE(r.ok());
        EXPECT_NEAR((*r)[3], angle, 1e-9);
        const ToolPose back = forward_kinematics(k, *r, 60.0);
        expect_near(back.tip, target.tip, 1e-9);
        expect_near(back.axis, target.axis, 1e-12);
    }
}

TEST(SolveLinearAxes, FurtherSlidesKeepTheirValuesAndTheTipStillLands) {
    // A fourth slide (W, along z on the tool side) holds its start value; the
    // first three absorb it so the tip is where it was asked to be.
    const Kinematics k = chain_of({linear(kTool, 0, kX), linear(kTool, 1, kY), linear(kTool, 2, kZ),
                                   linear(kTool, 5, kZ), rotary(kWork, 3, {0.0, 0.0, -1.0})});
    const AxisValues start{0.0, 0.0, 0.0, 30.0, 0.0, 7.0};
    const Vec3 tip{10.0, -5.0, 2.0};
    const auto r = solve_linear_axes(k, tip, 20.0, start);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((*r)[5], 7.0);
    EXPECT_EQ((*r)[3], 30.0);
    expect_near(forward_kinematics(k, *r, 20.0).tip, tip, 1e-12);
}

}  // namespace
}  // namespace tarn

// Five-axis motion: moves that turn the table, tool centre point control and
// turning the tool onto a tilted plane.

#include <gtest/gtest.h>

#include <cmath>

#include "interp_fixture.hpp"

namespace tarn {
namespace {

using test::find_code;
using test::run;
using test::table_machine;

Joint linear_joint(JointChain chain, std::size_t axis, Vec3 direction) {
    Joint joint;
    joint.chain = chain;
    joint.motion = LinearJoint{axis, direction};
    return joint;
}

Joint rotary_joint(JointChain chain, std::size_t axis, Vec3 direction) {
    Joint joint;
    joint.chain = chain;
    joint.motion = RotaryJoint{axis, direction, Vec3{0.0, 0.0, 0.0}};
    return joint;
}

// X, Y, Z with a head that turns about Z (C) and then about Y (B).
Machine head_machine() {
    Machine machine = test::machine_xyz();
    machine.axes.push_back(test::rotary_axis('B'));
    machine.axes.push_back(test::rotary_axis('C'));
    Kinematics chain;
    chain.joints = {linear_joint(JointChain::Tool, 0, {1, 0, 0}), linear_joint(JointChain::Tool, 1, {0, 1, 0}),
                    linear_joint(JointChain::Tool, 2, {0, 0, 1}), rotary_joint(JointChain::Tool, 4, {0, 0, 1}),
                    rotary_joint(JointChain::Tool, 3, {0, 1, 0})};
    machine.kinematics = chain;
    return machine;
}

TEST(WorkRotary, TableMovesTraceTheCurveOverThePart) {
    const test::Run r = run("G0 X10.\nG1 C90. F600.\n", table_machine());
    ASSERT_GT(r.motions.size(), 10u);
    EXPECT_FALSE(r.motions[1].subdivided);
    for (std::size_t i = 2; i < r.motions.size(); ++i) EXPECT_TRUE(r.motions[i].subdivided);
    // Every piece's midpoint over the part stays within 0.001 mm of the chord.
    for (std::size_t i = 1; i < r.motions.size(); ++i) {
        const MotionRecord& m = r.motions[i];
        const double mid_c = (m.start[3] + m.end[3]) / 2.0 * 3.14159265358979323846 / 180.0;
        const Vec3 a = m.start_pose.tip, b = m.end_pose.tip;
        const double chord_mid = std::hypot((a[0] + b[0]) / 2, (a[1] + b[1]) / 2);
        EXPECT_LE(10.0 - chord_mid, 0.001 + 1e-9) << i << " " << mid_c;
    }
    EXPECT_DOUBLE_EQ(r.motions.back().end[3], 90.0);

    // Under a rotation frame the move stays one record.
    const test::Run framed = run("G0 X10.\nG68 X0 Y0 R10.\nG1 C90. F600.\n", table_machine());
    EXPECT_EQ(framed.motions.size(), 2u);
}

TEST(ToolCentrePoint, TipFixedWhileTheTableTurnsIsOneRecord) {
    const test::Run r = run("G0 X10.\nG43.4\nG1 C90. F600.\nG49\n", table_machine());
    EXPECT_TRUE(r.diagnostics.records.empty()) << r.diagnostics.records[0].code;
    ASSERT_EQ(r.motions.size(), 2u);
    const MotionRecord& m = r.motions[1];
    // The machine axes swing X and Y round while the tip holds still.
    EXPECT_NEAR(m.end[0], 0.0, 1e-9);
    EXPECT_NEAR(m.end[1], 10.0, 1e-9);
    EXPECT_NEAR(m.length, std::sqrt(10.0 * 10.0 * 2.0 + 90.0 * 90.0), 1e-9);
    EXPECT_DOUBLE_EQ(m.feed, 10000.0 / 60.0);  // the fastest axis's cutting velocity
    EXPECT_TRUE(r.state.rtcp_used);
    EXPECT_FALSE(r.state.rtcp);
}

TEST(ToolCentrePoint, StraightMoveWithFixedRotaryIsOneRecord) {
    const test::Run r = run("G43.4\nG1 X10. Y5. F600.\n", table_machine());
    ASSERT_EQ(r.motions.size(), 1u);
    EXPECT_NEAR(r.motions[0].length, std::hypot(10.0, 5.0), 1e-12);
    EXPECT_DOUBLE_EQ(r.motions[0].feed, 10.0);
}

TEST(ToolCentrePoint, ByVectorNeedsAVector) {
    const test::Run r = run("G43.5\nG1 X10. F600.\n", head_machine());
    EXPECT_NE(find_code(r.diagnostics, "interp.g43_5-without-vector"), nullptr);
    EXPECT_TRUE(r.motions.empty());

    const test::Run tilted = run("G43.5\nG1 X10. I1. J0 K1. F600.\n", head_machine());
    EXPECT_TRUE(tilted.diagnostics.records.empty()) << tilted.diagnostics.records[0].code;
    ASSERT_FALSE(tilted.motions.empty());
    EXPECT_NEAR(std::fabs(tilted.motions.back().end[3]), 45.0, 1e-6);  // the head leans 45 degrees
}

TEST(TiltedPlane, G531TurnsTheToolOntoThePlane) {
    EXPECT_NE(find_code(run("G53.1\n", head_machine()).diagnostics, "interp.g53_1-without-tilted-plane"), nullptr);
    EXPECT_NE(find_code(run("G68.2 I0 J30. K0\nG53.1\n").diagnostics, "interp.g53_1-without-kinematics"), nullptr);

    const test::Run r = run("G68.2 X0 Y0 Z0 I0 J30. K0\nG53.1\nG1 Z10. F600.\n", head_machine());
    EXPECT_TRUE(r.diagnostics.records.empty()) << r.diagnostics.records[0].code;
    EXPECT_EQ(r.moved, (std::vector<bool>{false, true, true}));
    ASSERT_EQ(r.motions.size(), 2u);
    // The following move starts from the turned rotary values and keeps them.
    EXPECT_NEAR(std::fabs(r.motions[1].start[3]), 30.0, 1e-6);
    EXPECT_DOUBLE_EQ(r.motions[1].start[3], r.motions[1].end[3]);
}

}  // namespace
}  // namespace tarn

// Block interpretation across dialects: centre words after an arc, G-word
// lookup and the findings' merge keys.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "interp_fixture.hpp"

namespace tarn {
namespace {

using test::machine_xyz;
using test::run;

TEST(CentreWords, HeidenhainPoleBlockAfterAnArcDoesNotMove) {
    // CC only sets the circle centre; the arc motion still in force must not
    // turn it into a full circle about the new pole.
    const std::string program =
        "0 BEGIN PGM T MM\n"
        "1 L X+0 Y+0 R0 FMAX\n"
        "2 CC X+10 Y+0\n"
        "3 C X+20 Y+0 DR- F100\n"
        "4 CC X+30 Y+0\n"
        "5 C X+40 Y+0 DR-\n"
        "6 END PGM T MM\n";
    const test::Run r = run(program, machine_xyz(), ControllerFamily::Heidenhain);
    ASSERT_GE(r.moved.size(), 6u);
    EXPECT_FALSE(r.moved[2]);  // CC X+10 Y+0
    EXPECT_TRUE(r.moved[3]);
    EXPECT_FALSE(r.moved[4]);  // CC X+30 Y+0, under arc motion
    EXPECT_TRUE(r.moved[5]);
    double length = 0.0;
    for (const MotionRecord& m : r.motions) length += m.length;
    // Straight to the start, then two half circles of radius 10.
    EXPECT_NEAR(length, 2.0 * 3.14159265358979323846 * 10.0, 1e-3);
    EXPECT_DOUBLE_EQ(r.state.position[0], 40.0);

    // Under Fanuc an I/J-only block under G02 is still a full circle.
    const test::Run fanuc = run("G0 X0 Y0\nG02 X0. Y0. I10. F100.\nI10.\n");
    EXPECT_TRUE(fanuc.moved[2]);
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

TEST(GWords, DialectRowsAndTheirEffects) {
    constexpr auto kHeidenhain = ControllerFamily::Heidenhain;
    // G5 takes the direction of the last arc; without one it warns and runs clockwise.
    const test::Run first = run("G5\n", machine_xyz(), kHeidenhain);
    EXPECT_EQ(first.state.motion, MotionMode::ArcCw);
    ASSERT_EQ(first.diagnostics.records.size(), 1u);
    EXPECT_EQ(first.diagnostics.records[0].code, "interp.arc-without-direction");
    const test::Run after = run("G3 X0 Y0 I0 J0\nG1\nG5\n", machine_xyz(), kHeidenhain);
    EXPECT_EQ(after.state.motion, MotionMode::ArcCcw);
    EXPECT_EQ(test::find_code(after.diagnostics, "interp.arc-without-direction"), nullptr);

    // G38 stops the program; the text names the code.
    const test::Run stop = run("G38\nG38\n", machine_xyz(), kHeidenhain);
    ASSERT_EQ(stop.diagnostics.records.size(), 1u);
    EXPECT_EQ(stop.diagnostics.records[0].message,
              "The program contains a G38 stop; the time does not include waiting for the operator to press start");
    EXPECT_EQ(stop.diagnostics.records[0].count, 2u);

    // G29 takes the pole from the current position.
    const test::Run pole = run("G0 X12. Y-4.\nG29\n", machine_xyz(), kHeidenhain);
    EXPECT_EQ(pole.state.polar_pole[0], 12.0);
    EXPECT_EQ(pole.state.polar_pole[1], -4.0);
    EXPECT_EQ(pole.state.polar_pole[2], 0.0);

    // Siemens G63 feeds this block only; the next block runs in the mode before it.
    const test::Run tap = run("G0 X1\nG63 Z-5 F100\nX2\n", machine_xyz(), ControllerFamily::Siemens);
    ASSERT_EQ(tap.motions.size(), 3u);
    EXPECT_FALSE(tap.motions[1].rapid);
    EXPECT_TRUE(tap.motions[2].rapid);
}

TEST(DWordRule, TheEdgeBelongsToTheBlocksToolElseTheSelectedOne) {
    const test::Run siemens = run("T2 D3\nT5\nD3\n", machine_xyz(), ControllerFamily::Siemens);
    const std::vector<ToolOffsetUse> expected = {{ToolRef::number(2), 3}, {ToolRef::number(5), 3}};
    EXPECT_EQ(siemens.state.used_tool_offsets, expected);
    // Fanuc D numbers are offsets of their own.
    EXPECT_TRUE(run("T2 D3\n").state.used_tool_offsets.empty());
}

}  // namespace
}  // namespace tarn

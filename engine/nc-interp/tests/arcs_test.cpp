// Arcs: centre and radius forms, pieces within the chord tolerance, helices
// and the special arcs.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "interp_fixture.hpp"

namespace tarn {
namespace {

using test::find_code;
using test::run;
using test::values;

constexpr double kPi = std::numbers::pi;

double total_length(const test::Run& r) {
    double sum = 0.0;
    for (const MotionRecord& m : r.motions) sum += m.length;
    return sum;
}

TEST(Arcs, CentreAndRadiusForms) {
    struct Case {
        const char* program;
        double length;
        const char* finding;  // nullptr: none
    };
    const Case cases[] = {
        {"G17 G2 X10. Y10. R10. F600.\n", 10 * kPi / 2, nullptr},           // quarter, centre (10, 0)
        {"G17 G2 X10. Y10. R-10. F600.\n", 10 * kPi * 3 / 2, nullptr},      // three quarters
        {"G2 X20. R10. F600.\n", 10 * kPi, "interp.arc-radius-too-small"},  // exactly half the chord
        {"G2 X1. R0.4 F600.\n", 0.5 * kPi, "interp.arc-radius-too-small"},
        {"G2 I10. F600.\n", 2 * kPi * 10, nullptr},                          // full circle by centre
        {"G2 X20. I10. F600.\n", 10 * kPi, nullptr},
        {"G2 X20.005 I10. F600.\n", 10 * 0.0 + 10 * kPi, nullptr},          // 0.005 off: silent
        {"G2 X10. Y10. R10. I5. F600.\n", 10 * kPi / 2, "interp.arc-r-overrides-ijk"},
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program);
        EXPECT_NEAR(total_length(r), c.length, 0.02) << c.program;
        if (c.finding) {
            ASSERT_NE(find_code(r.diagnostics, c.finding), nullptr) << c.program;
        } else {
            EXPECT_TRUE(r.diagnostics.records.empty()) << c.program << " " << r.diagnostics.records[0].code;
        }
        ASSERT_FALSE(r.motions.empty()) << c.program;
        EXPECT_EQ(r.motions.back().shape.kind, ShapeKind::Arc);
        EXPECT_EQ(r.moved, std::vector<bool>{true});
    }
}

TEST(Arcs, RefusedAndStraightenedArcs) {
    const test::Run full_r = run("G2 X0 Y0 R10. F600.\n");
    EXPECT_TRUE(full_r.motions.empty());
    EXPECT_EQ(full_r.moved, std::vector<bool>{false});
    EXPECT_NE(find_code(full_r.diagnostics, "interp.arc-r-full-circle"), nullptr);

    const test::Run zero = run("G3 X10. I0 J0 F600.\n");
    ASSERT_EQ(zero.motions.size(), 1u);
    EXPECT_EQ(zero.motions[0].shape.kind, ShapeKind::Line);
    EXPECT_NE(find_code(zero.diagnostics, "interp.arc-zero-radius"), nullptr);

    const test::Run none = run("G3 X10. F600.\n");
    ASSERT_EQ(none.motions.size(), 1u);
    EXPECT_NE(find_code(none.diagnostics, "interp.arc-without-center"), nullptr);

    const test::Run off = run("G2 X20.02 I10. F600.\n");
    EXPECT_NE(find_code(off.diagnostics, "interp.arc-endpoint-off-circle"), nullptr);
    EXPECT_DOUBLE_EQ(off.motions.back().end[0], 20.02);  // still ends at the programmed point
}

TEST(Arcs, PiecesKeepTheChordErrorAndOnlyTheFirstIsNotSubdivided) {
    struct Case {
        const char* program;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"G2 I100. F600.\n", 703},
        {"G2 I1. F600.\n", 71},
        {"G2 I0.0005 F600.\n", 1},
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program);
        ASSERT_EQ(r.motions.size(), c.pieces) << c.program;
        EXPECT_FALSE(r.motions[0].subdivided);
        for (std::size_t i = 1; i < r.motions.size(); ++i) {
            EXPECT_TRUE(r.motions[i].subdivided);
            EXPECT_EQ(r.motions[i].start, r.motions[i - 1].end);
        }
        EXPECT_NEAR(r.motions.back().end[0], 0.0, 1e-12);
    }
    // Every piece end lies on the circle; the chord midpoint deviates at most 0.001 mm.
    const test::Run r = run("G2 I10. F600.\n");
    for (const MotionRecord& m : r.motions) {
        EXPECT_NEAR(std::hypot(m.end[0] - 10.0, m.end[1]), 10.0, 1e-9);
        const double mid = std::hypot((m.start[0] + m.end[0]) / 2 - 10.0, (m.start[1] + m.end[1]) / 2);
        EXPECT_LE(10.0 - mid, 0.001 + 1e-12);
    }
}

TEST(Arcs, HelixLengthAndCurvature) {
    const test::Run r = run("G17 G3 X0 Y0 Z-5. I10. F600.\n");
    EXPECT_NEAR(total_length(r), std::hypot(20 * kPi, 5.0), 1e-9);
    const double rho = 10.0 * (1.0 + std::pow(5.0 / (2 * kPi * 10.0), 2));
    for (const MotionRecord& m : r.motions) EXPECT_NEAR(m.shape.radius, rho, 1e-12);
    EXPECT_DOUBLE_EQ(r.motions.back().end[2], -5.0);
    EXPECT_DOUBLE_EQ(r.motions[0].feed, 10.0);
}

TEST(Arcs, CentreWordsUnderTheDialects) {
    // Fanuc I/J without a decimal point are thousandths like the axis words.
    EXPECT_NEAR(total_length(run("G2 X20000 I10000 F600\n")), 10 * kPi, 1e-9);
    // A block with only I and J moves under G02, not under G01.
    EXPECT_EQ(run("G2 I5. J0 F600.\n").moved, std::vector<bool>{true});
    EXPECT_EQ(run("G1 I5. J0 F600.\n").moved, std::vector<bool>{false});
    // Heidenhain ISO: I, J are the absolute centre.
    const test::Run h = run("G90 G0 X10.\nG02 X30. Y0 I20. J0 F600\n", test::machine_xyz(), ControllerFamily::Heidenhain);
    EXPECT_NEAR(total_length(h) - 10.0, 10 * kPi, 1e-9);
}

TEST(Arcs, TangentialArcAfterALine) {
    const test::Run r = run("G1 X10. F600.\nCT X20. Y10.\n", test::machine_xyz(), ControllerFamily::Siemens);
    ASSERT_GT(r.motions.size(), 2u);
    EXPECT_TRUE(r.diagnostics.records.empty()) << r.diagnostics.records[0].code;
    EXPECT_NEAR(total_length(r) - 10.0, 10 * kPi / 2, 1e-9);  // quarter circle about (10, 10)
    EXPECT_EQ(r.motions.back().motion, MotionMode::ArcCcw);
    EXPECT_EQ(r.state.motion, MotionMode::Linear);  // the modal motion is put back

    const test::Run none = run("CT X20. Y10.\nCT X30. Y0\n", test::machine_xyz(), ControllerFamily::Siemens);
    ASSERT_EQ(none.diagnostics.records.size(), 1u);
    EXPECT_EQ(none.diagnostics.records[0].code, "interp.ct-without-tangent");
}

}  // namespace
}  // namespace tarn

// Words, feeds and events: threads, surface speed, missing axes, M rows,
// rotation frames and named tools.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "interp_fixture.hpp"

namespace tarn {
namespace {

using test::find_code;
using test::machine_xyz;
using test::run;
using test::values;
using test::kSiemens;
using test::kHeidenhain;

TEST(WordsFeedsAndEvents, ThreadFeedIsLeadTimesSpindleSpeed) {
    struct Case {
        const char* program;
        ControllerFamily family;
        double feed;  // mm/s
    };
    const Case cases[] = {
        {"S600 M3\nG33 Z-10. F1.5\n", ControllerFamily::Fanuc, 1.5 * 600 / 60},
        {"S600 M3\nG33 Z-10. F150\n", ControllerFamily::Fanuc, 1.5 * 600 / 60},  // hundredths of a mm
        {"S600 M3\nG33 Z-10. F1.5\nZ-20.\n", ControllerFamily::Fanuc, 1.5 * 600 / 60},  // lead kept
        {"G20\nS600 M3\nG33 Z-1. F.1\n", ControllerFamily::Fanuc, 2.54 * 600 / 60},
        {"S600 M3\nG33 Z-10 K2\n", kSiemens, 2.0 * 600 / 60},
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program, machine_xyz(), c.family);
        ASSERT_FALSE(r.motions.empty()) << c.program;
        EXPECT_NEAR(r.motions.back().feed, c.feed, 1e-9) << c.program;
        EXPECT_EQ(r.motions.back().motion, MotionMode::Linear) << c.program;
        EXPECT_TRUE(r.diagnostics.records.empty()) << c.program;
    }
}

TEST(WordsFeedsAndEvents, ThreadFIsNoImplausibleFeed) {
    // A fine lead or a lead change in F is no cutting feed below 1 mm/min.
    const char* programs[][2] = {{"S600 M3\nG33 Z-10. F0.5\n", "fanuc"}, {"S600 M3\nG34 Z-10 K2 F0.1\n", "siemens"}};
    for (const auto& p : programs) {
        const ControllerFamily family = p[1][0] == 'f' ? ControllerFamily::Fanuc : kSiemens;
        const test::Run r = run(p[0], machine_xyz(), family);
        EXPECT_EQ(find_code(r.diagnostics, "interp.implausible-feed"), nullptr) << p[0];
        ASSERT_EQ(r.motions.size(), 1u) << p[0];
    }
    EXPECT_DOUBLE_EQ(run("S600 M3\nG33 Z-10. F0.5\n").state.max_feed, 0.0);
}

TEST(WordsFeedsAndEvents, ThreadWithoutLeadNamesTheAddress) {
    const test::Run fanuc = run("S600 M3\nG33 Z-10.\n");
    const Diagnostic* f = find_code(fanuc.diagnostics, "interp.thread-without-lead");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->message.find("(F)"), std::string::npos) << f->message;
    EXPECT_EQ(f->severity, Severity::Warning);
    const test::Run siemens = run("S600 M3\nG33 Z-10\n", machine_xyz(), kSiemens);
    const Diagnostic* k = find_code(siemens.diagnostics, "interp.thread-without-lead");
    ASSERT_NE(k, nullptr);
    EXPECT_NE(k->message.find("(K)"), std::string::npos) << k->message;
}

TEST(WordsFeedsAndEvents, VariableLeadThread) {
    // Lead 2 mm growing by 0.1 mm per revolution over 10 mm at 600 rpm.
    const test::Run r = run("S600 M3\nG34 Z-10 K2 F0.1\n", machine_xyz(), kSiemens);
    ASSERT_EQ(r.motions.size(), 1u);
    const double n = (std::sqrt(4.0 + 2.0 * 0.1 * 10.0) - 2.0) / 0.1;
    EXPECT_NEAR(r.motions[0].feed, 10.0 / (n / 600.0 * 60.0), 1e-9);

    // Shrinking by 1 mm per revolution: the lead reaches zero within 10 mm.
    const test::Run shrinking = run("S600 M3\nG35 Z-10 K2 F1\n", machine_xyz(), kSiemens);
    ASSERT_EQ(shrinking.motions.size(), 1u);
    EXPECT_EQ(shrinking.motions[0].feed, 0.0);
    EXPECT_NE(find_code(shrinking.diagnostics, "interp.thread-lead-goes-negative"), nullptr);
}

TEST(WordsFeedsAndEvents, ConstantSurfaceSpeedFollowsTheRadius) {
    const double vc = 100.0 * std::numbers::pi;  // 1000 rpm at X50
    const std::string setup = "G0 X50.\nG96 S" + std::string("314.1592653589793") + " M3\nG95 ";
    // Along Y the radius stays 50: F x S.
    const test::Run along = run(setup + "G1 Y20. F0.1\n");
    ASSERT_EQ(along.motions.size(), 2u);
    EXPECT_NEAR(along.motions[1].feed, 0.1 * 1000.0 / 60.0, 1e-6);
    EXPECT_NEAR(along.motions[1].spindle_speed, 1000.0, 1e-6);
    // From X50 to X100 the time is the integral of 2 pi r / (F Vc 1000).
    const test::Run out = run(setup + "G1 X100. F0.1\n");
    ASSERT_EQ(out.motions.size(), 2u);
    const double minutes = 2.0 * std::numbers::pi / (0.1 * vc * 1000.0) * (100.0 * 100.0 - 50.0 * 50.0) / 2.0;
    EXPECT_NEAR(out.motions[1].feed, 50.0 / (minutes * 60.0), 1e-6);
    EXPECT_NEAR(out.motions[1].spindle_speed, 500.0, 1e-6);
    EXPECT_NEAR(out.state.peak_spindle_speed, 1000.0, 1e-6);
}

TEST(WordsFeedsAndEvents, MissingAxisIsReportedAndIgnored) {
    const test::Run r = run("G1 X10. A30. F100.\nB5.\n");
    ASSERT_EQ(r.motions.size(), 1u);
    EXPECT_EQ(r.motions[0].end, values(10, 0, 0));
    EXPECT_EQ(r.state.missing_axes, (std::vector<char>{'A', 'B'}));
    const Diagnostic* d = find_code(r.diagnostics, "interp.axis-not-on-machine");
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->message.find("axis A,"), std::string::npos) << d->message;
    EXPECT_EQ(test::codes(r.diagnostics).size(), 2u);  // one finding per letter
}

TEST(WordsFeedsAndEvents, UnsupportedMRowGivesItsNote) {
    const test::Run r = run("M126\nM126\n", machine_xyz(), kHeidenhain);
    const Diagnostic* d = find_code(r.diagnostics, "interp.unsupported-m");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->severity, Severity::Warning);
    EXPECT_EQ(d->count, 2u);
    EXPECT_NE(d->message.find("M126 is not supported yet: "), std::string::npos) << d->message;
}

TEST(WordsFeedsAndEvents, RotationFrameTurnsRecordsButNotEventPositions) {
    const test::Run r = run("G68 X0 Y0 R90.\nG1 X10. F100.\nM19\n");
    ASSERT_EQ(r.motions.size(), 1u);
    EXPECT_NEAR(r.motions[0].end[0], 0.0, 1e-9);
    EXPECT_NEAR(r.motions[0].end[1], 10.0, 1e-9);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].position, values(10, 0, 0));
    EXPECT_NEAR(r.events[0].pose.tip[1], 10.0, 1e-9);
}

TEST(WordsFeedsAndEvents, ToolNumbersAndNames) {
    EXPECT_EQ(run("T-3\n").state.tool, 0u);
    EXPECT_EQ(run("T7.9\n").state.tool, 7u);
    EXPECT_EQ(run("T99999999999\n").state.tool, 4294967039u);
    const test::Run named = run("T=\"DRILL\"\nT=\"MILL\"\nT=\"DRILL\"\n", machine_xyz(), kSiemens);
    EXPECT_EQ(named.state.tool, kNamedToolBase);
    EXPECT_EQ(named.state.tool_names.size(), 2u);
}

TEST(WordsFeedsAndEvents, RepeatsAreCappedAt100000) {
    const test::Run capped = run("G0 Z10.\nG91 G99 G81 X1. Z-5. R-9. K200000 F60.\n");
    const test::Run exact = run("G0 Z10.\nG91 G99 G81 X1. Z-5. R-9. K100000 F60.\n");
    EXPECT_EQ(capped.motions.size(), exact.motions.size());
    EXPECT_DOUBLE_EQ(capped.motions.back().end[0], 100000.0);
}

TEST(WordsFeedsAndEvents, SpindleEventWithoutUsableAccelerationTakesNoTime) {
    Machine machine = machine_xyz();
    machine.non_cutting.spindle_accel_rpm_per_s = -5.0;
    const test::Run r = run("S1000\n", machine);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].duration, 0.0);
}

}  // namespace
}  // namespace tarn

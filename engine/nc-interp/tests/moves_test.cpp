// Plain moves, feeds, spindle, tool-change and dwell events.

#include <gtest/gtest.h>

#include <cmath>

#include "interp_fixture.hpp"

namespace tarn {
namespace {

using test::machine_xyz;
using test::run;
using test::values;

TEST(Moves, StraightMovesCarryLengthFeedAndFlags) {
    struct Case {
        const char* program;
        AxisValues end;
        double length;
        double feed;  // mm/s
        bool rapid;
    };
    // A rapid runs as fast as its moving axes allow (it used to run at the
    // slowest rapid axis of the machine): X 30000 mm/min over a share of 0.6
    // gives 833 mm/s, Y 24000 over 0.8 gives 500; Z does not move.
    const Case cases[] = {
        {"G0 X30. Y40.\n", values(30, 40, 0), 50.0, 500.0, true},
        {"G0 X30.\n", values(30, 0, 0), 30.0, 500.0, true},
        {"G0 Z-30.\n", values(0, 0, -30), 30.0, 200.0, true},
        {"G1 X30. Y40. F600.\n", values(30, 40, 0), 50.0, 10.0, false},
        {"G1 X30000 F600\n", values(30, 0, 0), 30.0, 10.0, false},          // no point: thousandths
        {"G91 G1 X10. F60.\nX10.\n", values(20, 0, 0), 10.0, 1.0, false},  // incremental
        {"G20 G1 X1. F10.\n", values(25.4, 0, 0), 25.4, 25.4 * 10 / 60, false},
        {"G95 S1200 G1 X10. F0.1\n", values(10, 0, 0), 10.0, 2.0, false},  // per revolution
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program);
        ASSERT_FALSE(r.motions.empty()) << c.program;
        const MotionRecord& m = r.motions.back();
        EXPECT_EQ(m.end, c.end) << c.program;
        EXPECT_NEAR(m.length, c.length, 1e-9) << c.program;
        EXPECT_NEAR(m.feed, c.feed, 1e-9) << c.program;
        EXPECT_EQ(m.rapid, c.rapid) << c.program;
        EXPECT_EQ(m.shape.kind, ShapeKind::Line);
        EXPECT_EQ(m.plane, Plane::Xy);
        EXPECT_TRUE(m.jerk_limited);
        EXPECT_EQ(m.end_pose.axis, (Vec3{0, 0, 1}));
        EXPECT_EQ(m.end_pose.tip, (Vec3{m.end[0], m.end[1], m.end[2]}));
    }
}

TEST(Moves, ZeroLengthMovesNothingAndReturnsFalse) {
    const test::Run r = run("G1 X0 F100\nG1 X5. F100\nG0 X5.\n");
    EXPECT_EQ(r.moved, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(r.motions.size(), 1u);
}

TEST(Moves, SourcePositionAndModalFlagsAreCarried) {
    const test::Run r = run("G17\nG19 G1 X1. F100.\nG9 X2.\n");
    ASSERT_EQ(r.motions.size(), 2u);
    EXPECT_EQ(r.motions[0].source.line, 2u);
    EXPECT_EQ(r.motions[0].plane, Plane::Yz);
    EXPECT_EQ(r.motions[0].smoothing, 0);
    EXPECT_EQ(r.motions[1].smoothing, 1);  // G09 for this block only
    EXPECT_EQ(r.motions[1].motion, MotionMode::Linear);
}

TEST(Moves, TravelEnvelopeSkipsTheStartOfTheFirstMove) {
    Machine machine = machine_xyz();
    machine.setup.work_offsets[0] = values(100, 0, 0);
    const test::Run r = run("G1 X10. F100.\nX-20.\n", machine);
    ASSERT_TRUE(r.state.travel_envelope[0]);
    // Power-on X is -100 (machine 0); the first move's start does not count.
    EXPECT_EQ(*r.state.travel_envelope[0], (std::pair<double, double>{80.0, 110.0}));
    EXPECT_FALSE(r.state.travel_envelope[1].has_value() && r.state.travel_envelope[1]->first != 0.0);
    EXPECT_EQ(r.state.moved_axes, std::vector<std::uint8_t>{0});
}

TEST(Moves, InverseTimeFeedServesOneBlock) {
    const test::Run r = run("G93 G1 X30. F2.\nX60.\n");
    ASSERT_EQ(r.motions.size(), 2u);
    EXPECT_DOUBLE_EQ(r.motions[0].feed, 1.0);
    EXPECT_EQ(r.motions[1].feed, 0.0);
    ASSERT_NE(test::find_code(r.diagnostics, "interp.inverse-time-without-f"), nullptr);
}

TEST(Moves, ImplausibleFeedOnlyPerMinute) {
    const test::Run per_minute = run("G94 G1 X1. F0.5\n");
    const Diagnostic* d = test::find_code(per_minute.diagnostics, "interp.implausible-feed");
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->message.find("F0.5 (0.5 mm per minute)"), std::string::npos) << d->message;
    EXPECT_EQ(test::find_code(run("G95 G1 X1. F0.5\n").diagnostics, "interp.implausible-feed"), nullptr);
}

TEST(Moves, CuttingMovesWithoutAFeedAreDisclosed) {
    struct Case {
        const char* program;
        std::uint32_t count;  // of "interp.zero-feed"; 0 for none
    };
    const Case cases[] = {
        {"G1 X10.\nX20.\n", 2},                      // no F yet: merged into one finding
        {"G1 X10. F0\n", 1},                          // F0
        {"G95 G1 X10. F0.1\n", 1},                    // per revolution, spindle at 0 rpm
        {"S1000 G95 G1 X10. F0.1\n", 0},
        {"G0 X10.\n", 0},                             // rapid moves have their own rate
        {"G1 X10. F100.\nG3 X0 I-5. F0\n", 1},       // an arc is one move
        {"G93 G1 X10.\n", 0},                         // inverse time has its own finding
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program);
        const Diagnostic* d = test::find_code(r.diagnostics, "interp.zero-feed");
        if (c.count == 0) {
            EXPECT_EQ(d, nullptr) << c.program;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.program;
        EXPECT_EQ(d->count, c.count) << c.program;
        EXPECT_EQ(d->severity, Severity::Warning);
        EXPECT_FALSE(r.motions.empty()) << c.program;  // the move is still made
    }
}

TEST(Events, SpindleSpeedChangesAreTimedByTheAcceleration) {
    Machine machine = machine_xyz();
    machine.non_cutting.spindle_accel_rpm_per_s = 500.0;
    const test::Run r = run("S500\nS1000\nS1000\n", machine);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[1].kind.tag, EventKind::SpindleSpeed);
    EXPECT_DOUBLE_EQ(r.events[1].kind.value, 1000.0);
    EXPECT_DOUBLE_EQ(r.events[1].duration, 1.0);
    EXPECT_EQ(r.state.spindle_speed_changes, 2u);
    EXPECT_EQ(r.state.max_spindle_speed, 1000.0);
}

TEST(Events, ToolChangesFollowTheDialect) {
    Machine machine = machine_xyz();
    machine.non_cutting.tool_change = 6.5;
    const test::Run fanuc = run("T5\nT5 M6\nT7 M06\n", machine);
    ASSERT_EQ(fanuc.events.size(), 2u);
    EXPECT_EQ(fanuc.events[0].kind.tag, EventKind::ToolChange);
    EXPECT_EQ(fanuc.events[0].kind.to, 5u);
    EXPECT_EQ(fanuc.events[0].duration, 6.5);
    EXPECT_EQ(fanuc.events[1].kind.tag, EventKind::ToolChangeFrom);
    EXPECT_EQ(fanuc.events[1].kind.from, 5u);
    EXPECT_EQ(fanuc.events[1].kind.to, 7u);
    EXPECT_EQ(fanuc.state.current_tool, 7u);
    EXPECT_EQ(fanuc.state.used_tools, (std::vector<std::uint32_t>{5, 7}));

    const test::Run heidenhain = run("T5\n", machine, ControllerFamily::Heidenhain);
    ASSERT_EQ(heidenhain.events.size(), 1u);
    EXPECT_EQ(heidenhain.events[0].kind.to, 5u);
}

TEST(Events, SpeedWrittenWithAToolChangeRunsUpAfterIt) {
    // The speed of a tool-change block is the new tool's, so its run-up comes
    // after the change (and is booked to that tool); other blocks keep the
    // order in which the words are read.
    using K = EventKind;
    struct Case {
        const char* program;
        ControllerFamily family;
        std::vector<K> kinds;
    };
    const Case cases[] = {
        {"T5 M6 S3000\n", ControllerFamily::Fanuc, {K::ToolChange, K::SpindleSpeed}},
        {"S1000\nS3000 T5 M6 M19\n", ControllerFamily::Fanuc,
         {K::SpindleSpeed, K::ToolChange, K::SpindleOrient, K::SpindleSpeed}},
        {"T5 S3000\n", ControllerFamily::Fanuc, {K::SpindleSpeed}},
        {"TOOL CALL 1 Z S3000\nTOOL CALL 2 Z S8000\n", ControllerFamily::Heidenhain,
         {K::ToolChange, K::SpindleSpeed, K::ToolChangeFrom, K::SpindleSpeed}},
        {"G4 P500 S3000 T3 M6\n", ControllerFamily::Fanuc, {K::SpindleSpeed, K::Dwell}},
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program, machine_xyz(), c.family);
        std::vector<K> kinds;
        for (const MachineEvent& e : r.events) kinds.push_back(e.kind.tag);
        EXPECT_EQ(kinds, c.kinds) << c.program;
    }
}

TEST(Events, DwellBlocks) {
    struct Case {
        const char* program;
        ControllerFamily family;
        double seconds;
    };
    const Case cases[] = {
        {"G4 P1000\n", ControllerFamily::Fanuc, 1.0},
        {"G4 X2.5\n", ControllerFamily::Fanuc, 2.5},
        {"G4 X2500\n", ControllerFamily::Fanuc, 2.5},
        {"G4 F2\n", ControllerFamily::Siemens, 2.0},
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program, test::machine_xyz(), c.family);
        ASSERT_EQ(r.events.size(), 1u) << c.program;
        EXPECT_EQ(r.events[0].kind.tag, EventKind::Dwell);
        EXPECT_DOUBLE_EQ(r.events[0].duration, c.seconds) << c.program;
        EXPECT_DOUBLE_EQ(r.state.dwell_total, c.seconds) << c.program;
        EXPECT_EQ(r.moved, std::vector<bool>{false});
    }
    // The M and T words of a dwell block are not acted on.
    const test::Run r = run("G4 P500 T3 M6 M0\n");
    EXPECT_EQ(r.events.size(), 1u);
    EXPECT_TRUE(r.diagnostics.records.empty());
}

TEST(Events, DwellPWithAPointIsSaidAsItWasRead) {
    // P counts milliseconds; a point there is read the same and said.
    const struct {
        const char* program;
        ControllerFamily family;
        double seconds;
        const char* finding;  // part of the finding's text, none when empty
    } cases[] = {
        {"G4 P1.\n", ControllerFamily::Fanuc, 0.001,
         "G4 P1. is written with a decimal point. P counts milliseconds here, so it was read as 1 ms"},
        {"G04 P2.5\nG4 P1.\n", ControllerFamily::Fanuc, 0.0035, "G4 P2.5 is written"},
        {"G4 P1000\n", ControllerFamily::Fanuc, 1.0, ""},
        {"G4 X1.\n", ControllerFamily::Fanuc, 1.0, ""},
        {"#1=1.5\nG4 P#1\n", ControllerFamily::Fanuc, 0.0015, ""},
        {"G4 F2.\n", ControllerFamily::Siemens, 2.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const test::Run r = run(c.program, test::machine_xyz(), c.family);
        EXPECT_NEAR(r.state.dwell_total, c.seconds, 1e-12);
        if (*c.finding == 0) {
            EXPECT_TRUE(r.diagnostics.records.empty());
            continue;
        }
        ASSERT_EQ(r.diagnostics.records.size(), 1u);
        const Diagnostic& d = r.diagnostics.records[0];
        EXPECT_EQ(d.code, "interp.dwell-p-with-point");
        EXPECT_EQ(d.severity, Severity::Warning);
        EXPECT_NE(d.message.find(c.finding), std::string::npos) << d.message;
    }
}

TEST(Events, SpindleOrientationAndEventPosition) {
    Machine machine = machine_xyz();
    machine.non_cutting.spindle_orient = 0.7;
    const test::Run r = run("G0 X10. Y20.\nM19\n", machine);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].kind.tag, EventKind::SpindleOrient);
    EXPECT_EQ(r.events[0].duration, 0.7);
    EXPECT_EQ(r.events[0].position, values(10, 20, 0));
    EXPECT_EQ(r.events[0].source.line, 2u);
}

TEST(Events, MFunctionFindings) {
    const test::Run r = run("M8\nM8\nM9\nM198 P1234\nM0\nG0 X1. M2\n");
    EXPECT_EQ(test::codes(r.diagnostics),
              (std::vector<std::string>{"interp.ignored-m", "interp.ignored-m", "interp.m198-needs-files",
                                        "interp.program-stop"}));
    EXPECT_EQ(r.diagnostics.records[0].count, 2u);
    EXPECT_NE(r.diagnostics.records[2].message.find("(P1234)"), std::string::npos);
    EXPECT_TRUE(r.state.program_end_seen);
}

}  // namespace
}  // namespace tarn

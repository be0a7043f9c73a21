// Canned cycles: the legs of each hole.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../src/interpreter_core.hpp"
#include "interp_fixture.hpp"
#include "tarn/core/numbers.hpp"

namespace tarn {
namespace {

using test::find_code;
using test::run;

// Each leg as "R z" (rapid) or "F z@feed" (feed, mm/min), Z only.
std::vector<std::string> legs(const test::Run& r) {
    std::vector<std::string> out;
    for (const MotionRecord& m : r.motions) {
        std::string leg = m.rapid ? "R " : "F ";
        leg += format_shortest(m.end[2]);
        if (!m.rapid) leg += "@" + format_shortest(std::round(m.feed * 60.0 * 1e6) / 1e6);
        if (m.end[0] != m.start[0] || m.end[1] != m.start[1]) {
            leg += " xy";
        }
        out.push_back(leg);
    }
    return out;
}

TEST(CannedCycles, DrillingLegsAndReturnLevels) {
    struct Case {
        const char* program;
        std::vector<std::string> legs;
    };
    const std::string start = "G0 Z50.\n";
    const Case cases[] = {
        {"G90 G99 G81 X10. Y10. Z-20. R2. F100.\n", {"R 50 xy", "R 2", "F -20@100", "R 2"}},
        {"G90 G98 G81 X10. Y10. Z-20. R2. F100.\n", {"R 50 xy", "R 2", "F -20@100", "R 50"}},
        {"G91 G98 G81 X10. Y10. Z-22. R-48. F100.\n", {"R 50 xy", "R 2", "F -20@100", "R 50"}},
        {"G99 G83 X0 Y0 Z-20. R2. Q5. F100.\n",
         {"R 2", "F -3@100", "R 2", "R -2", "F -8@100", "R 2", "R -7", "F -13@100", "R 2", "R -12", "F -18@100",
          "R 2", "R -17", "F -20@100", "R 2"}},
        {"G99 G73 X0 Y0 Z-20. R2. Q5. F100.\n",
         {"R 2", "F -3@100", "R -2", "F -8@100", "R -7", "F -13@100", "R -12", "F -18@100", "R -17", "F -20@100",
          "R 2"}},
        {"G99 G83 X0 Y0 Z-20. R2. F100.\n", {"R 2", "F -20@100", "R 2"}},  // no Q: one plunge
        {"G99 G85 X0 Y0 Z-20. R2. F100.\n", {"R 2", "F -20@100", "F 2@100"}},
        {"G99 G81 X0 Y0 Z2. R2. F100.\n", {}},  // no depth: nothing drilled
        // R level below the bottom: the two rapids and the retract only.
        {"G98 G81 X0 Y0 Z-20. R-30. F100.\n", {"R -30", "R 50"}},
        // Feed out to R, then up to the initial level under G98.
        {"G98 G89 X0 Y0 Z-20. R2. P500 F100.\n", {"R 2", "F -20@100", "F 2@100", "R 50"}},
        // A later block moves the R level and depth incrementally from the initial level.
        {"G91 G99 G81 Z-5. R-40. F100.\nX10. R-44. Z-2.\n",
         {"R 10", "F 5@100", "R 10", "R 10 xy", "R 6", "F 4@100", "R 6"}},
    };
    for (const Case& c : cases) {
        test::Run r = run(start + c.program);
        r.motions.erase(r.motions.begin());  // the G0 Z50.
        EXPECT_EQ(legs(r), c.legs) << c.program;
        EXPECT_TRUE(r.state.cycle_used);
    }
}

TEST(CannedCycles, ModalCycleDrillsAtEachPositionUntilCancelled) {
    const test::Run r = run("G0 Z10.\nG99 G81 X0 Y0 Z-5. R1. F60.\nX10.\nX20. Z-8.\nG80\nX30.\n");
    EXPECT_EQ(r.moved, (std::vector<bool>{true, true, true, true, false, true}));
    // Three holes of three legs each (at the R level already, the rapid down is
    // empty; the first hole needs no move across), then one plain move.
    ASSERT_EQ(r.motions.size(), 1u + 3 * 3 + 1);
    EXPECT_DOUBLE_EQ(r.motions[8].end[2], -8.0);
    EXPECT_DOUBLE_EQ(r.motions[9].end[2], 1.0);
    EXPECT_FALSE(r.state.modal_cycle.has_value());
    EXPECT_EQ(r.state.used_cycles, std::vector<std::uint16_t>{81});

    // A motion code cancels the cycle under Fanuc.
    const test::Run g1 = run("G0 Z10.\nG99 G81 X0 Y0 Z-5. R1. F60.\nG1 X10.\n");
    EXPECT_EQ(g1.motions.size(), 1u + 3 + 1);
}

TEST(CannedCycles, RepeatsAndDwell) {
    const test::Run k0 = run("G0 Z10.\nG91 G99 G81 X10. Z-5. R-9. K0 F60.\n");
    EXPECT_EQ(k0.motions.size(), 1u);
    const test::Run k3 = run("G0 Z10.\nG91 G99 G81 X10. Z-5. R-9. K3 F60.\n");
    EXPECT_EQ(k3.motions.size(), 1u + 4 + 3 + 3);
    EXPECT_DOUBLE_EQ(k3.motions.back().end[0], 30.0);

    const test::Run g82 = run("G0 Z10.\nG82 X0 Y0 Z-5. R1. P1500 F60.\n");
    ASSERT_EQ(g82.events.size(), 1u);
    EXPECT_DOUBLE_EQ(g82.events[0].duration, 1.5);
    EXPECT_DOUBLE_EQ(g82.state.dwell_total, 1.5);
    const test::Run g81 = run("G0 Z10.\nG81 X0 Y0 Z-5. R1. P500 F60.\n");
    ASSERT_EQ(g81.events.size(), 1u);
    EXPECT_DOUBLE_EQ(g81.events[0].duration, 0.5);
}

TEST(CannedCycles, PeckTooSmallForTheHoleStillEnds) {
    // Far from zero a 0.01 um peck does not change Z at all; the hole must
    // still reach its bottom instead of pecking forever.
    const DialectWithSyntax d = dialect_options(ControllerFamily::Fanuc);
    const Machine machine = test::machine_xyz();
    InterpreterCore interp("", d.syntax, d.dialect, machine, Lang::En);
    interp.canned_cycle(CannedCycleKind::PeckFullRetract, 1e12 - 0.001, 1e12, 1e-5, std::nullopt, SourcePos{});
    interp.drill_hole(0.0, 0.0, SourcePos{});
    ASSERT_EQ(interp.motions().size(), 3u);  // to R, one plunge to the bottom, back to R
    EXPECT_DOUBLE_EQ(interp.motions()[1].end[2], 1e12 - 0.001);
}

TEST(CannedCycles, TappingReversesTheSpindleTwice) {
    Machine machine = test::machine_xyz();
    machine.non_cutting.spindle_accel_rpm_per_s = 3000.0;
    machine.canned.tap_return_feed_factor = 2.0;
    const test::Run r = run("G0 Z10.\nS1000\nG95 G99 G84 X0 Y0 Z-5. R1. F1.\n", machine);
    ASSERT_EQ(r.events.size(), 3u);  // the spindle start and two reversals
    EXPECT_EQ(r.events[1].kind.tag, EventKind::TapReversal);
    EXPECT_NEAR(r.events[1].duration, 1.0 / 3.0, 1e-12);
    EXPECT_EQ(r.events[2].kind.tag, EventKind::TapReversal);
    // Plunge at F x S = 1000 mm/min, back out at twice that.
    EXPECT_EQ(legs(r).back(), "F 1@2000");
}

TEST(CannedCycles, Findings) {
    EXPECT_NE(find_code(run("G0 Z10.\nG81 X0 Y0 Z-5. F60.\n").diagnostics, "interp.cycle-without-r"), nullptr);
    EXPECT_NE(find_code(run("G0 Z10.\nG86 X0 Y0 Z-5. R1. F60.\n").diagnostics, "interp.cycle-spindle-stop"), nullptr);
    const test::Run g93 = run("G0 Z10.\nG93 G81 X0 Y0 Z-5. R1.\n");
    EXPECT_NE(find_code(g93.diagnostics, "interp.cycle-in-inverse-time"), nullptr);
    EXPECT_FALSE(g93.motions[2].rapid);
    EXPECT_EQ(g93.motions[2].feed, 0.0);
    EXPECT_EQ(find_code(g93.diagnostics, "interp.zero-feed"), nullptr);
}

// A feed leg without a usable feed runs at feed 0, as a G1 without a feed
// does, and says so once per hole; rapid legs keep their rate.
TEST(CannedCycles, FeedLegsWithoutAFeed) {
    struct Case {
        const char* program;
        std::uint32_t holes;
    };
    const Case cases[] = {
        {"G99 G84 X10. Y10. Z-20. R2. S600\n", 1},
        {"G99 G81 X10. Y10. Z-20. R2. F0\n", 1},
        {"G95 S0 G99 G81 X10. Y10. Z-20. R2. F0.1\n", 1},
        {"G98 G85 X10. Y10. Z-20. R2.\nX20.\n", 2},
        {"G98 G89 X10. Y10. Z-20. R2. P100\n", 1},
        {"G74 X10. Y10. Z-20. R2.\n", 1},
        {"G99 G83 X10. Y10. Z-20. R2. Q5.\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const test::Run r = run(std::string("G0 X0 Y0 Z10.\n") + c.program);
        const Diagnostic* d = find_code(r.diagnostics, "interp.zero-feed");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->pos.line, 2u);
        EXPECT_EQ(d->count, c.holes);
        for (const MotionRecord& m : r.motions) {
            if (m.rapid) {
                EXPECT_GT(m.feed, 0.0);
            } else {
                EXPECT_EQ(m.feed, 0.0);
            }
        }
    }
}

// A rapid leg runs at the rate of the axes it moves: across the holes at X
// and Y (X 30000 over 0.6, Y 24000 over 0.8 gives 500 mm/s), up and down at Z's.
TEST(CannedCycles, RapidLegsRunAtTheirAxesRates) {
    const test::Run r = run("G0 Z10.\nG99 G81 X30. Y40. Z-5. R1. F60.\n");
    ASSERT_EQ(r.motions.size(), 5u);
    EXPECT_NEAR(r.motions[1].feed, 500.0, 1e-9);
    EXPECT_NEAR(r.motions[2].feed, 200.0, 1e-9);
    EXPECT_NEAR(r.motions[4].feed, 200.0, 1e-9);
}

// A new cycle code without G80 changes the kind of hole only: the bottom, R
// level, peck, dwell and initial level it does not give stay.
TEST(CannedCycles, NewCycleCodeKeepsWhatItDoesNotGive) {
    struct Case {
        const char* program;
        std::vector<std::string> legs;
    };
    const Case cases[] = {
        // G85 then G86 at the next holes: same depth and R, spindle-stop boring.
        {"G99 G85 X10. Y10. Z-25. R2. F200.\nG86 X50.\nG86 X70. Z-25.\n",
         {"R 20 xy", "R 2", "F -25@200", "F 2@200", "R 2 xy", "F -25@200", "R 2", "R 2 xy", "F -25@200", "R 2"}},
        // G83 then G73 keeps Q5: high-speed pecks of 5 over the same hole.
        {"G99 G83 X0 Y0 Z-10. R2. Q5. F100.\nG73 X10.\n",
         {"R 2", "F -3@100", "R 2", "R -2", "F -8@100", "R 2", "R -7", "F -10@100", "R 2", "R 2 xy", "F -3@100",
          "R -2", "F -8@100", "R -7", "F -10@100", "R 2"}},
        // Switched to G98 at the R level: the return is the first cycle's initial level.
        {"G99 G81 X0 Y0 Z-5. R2. F100.\nG98 G82 X10. P500\n",
         {"R 2", "F -5@100", "R 2", "R 2 xy", "F -5@100", "R 20"}},
        // Incremental: a new R counts from the kept initial level, a new Z from the new R.
        {"G91 G99 G81 X0 Y0 Z-5. R-10. F100.\nG85 X10. R-12.\nG81 X10. Z-1.\n",
         {"R 10", "F 5@100", "R 10", "R 10 xy", "R 8", "F 5@100", "F 8@100", "R 8 xy", "F 7@100", "R 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        test::Run r = run(std::string("G0 X0 Y0 Z20.\n") + c.program);
        r.motions.erase(r.motions.begin());
        EXPECT_EQ(legs(r), c.legs);
        EXPECT_EQ(find_code(r.diagnostics, "interp.cycle-without-r"), nullptr);
        EXPECT_EQ(find_code(r.diagnostics, "interp.cycle-zero-depth"), nullptr);
    }
}

// A P kept from an earlier cycle code pauses only a cycle that dwells at the
// bottom (G82, G84, G74, G89); a P written while a cycle is in force pauses it
// whatever its kind. Seconds of dwell over the whole program.
TEST(CannedCycles, KeptDwellPausesOnlyCyclesThatDwell) {
    struct Case {
        const char* program;
        double dwell;
    };
    const std::string first = "G98 G82 X10. Y10. Z-5. R2. P2000 F200.\n";
    const Case cases[] = {
        {"G81 X30.\nX50.\n", 2.0},
        {"G73 X30.\nG83 X50.\nG85 X70.\nG86 X90.\n", 2.0},
        {"G84 X30.\nG74 X50.\nG89 X70.\n", 8.0},
        {"G81 X30.\nG82 X50.\n", 4.0},                   // back to a dwelling cycle, still kept
        {"G81 X30. P500\nX50.\n", 3.0},                  // written on the cycle's own block
        {"G81 X30.\nX50. P1000\nX70.\n", 4.0},          // written on a later block of the same cycle
        {"G80\nG81 X30. Z-5. R2. P500 F200.\nG81 X50.\n", 2.5},  // restated code: the P is kept again
        {"G89 X30. P0\nG82 X50.\n", 2.0},                // a written P0 is kept as no dwell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const test::Run r = run(std::string("G0 X0 Y0 Z20.\nS1000 M3\n") + first + c.program + "G80\n");
        EXPECT_DOUBLE_EQ(r.state.dwell_total, c.dwell);
    }
    // The Siemens and Heidenhain cycles give their own dwell each time; one
    // without a dwell never inherits the dwell of the cycle before.
    const test::Run siemens = run("G0 Z50\nF100\nMCALL CYCLE82(10, 0, 2, -20, , 2)\nX10\n"
                                  "MCALL CYCLE81(10, 0, 2, -20)\nX20\nMCALL CYCLE85(10, 0, 2, -20)\nX30\nMCALL\n",
                                  test::machine_xyz(), ControllerFamily::Siemens);
    EXPECT_DOUBLE_EQ(siemens.state.dwell_total, 2.0);
    auto cycle_200 = [](int dwell) {
        return "CYCL DEF 200 BOHREN ~\n Q200=2 ~\n Q201=-20 ~\n Q206=150 ~\n Q202=25 ~\n Q210=0 ~\n Q203=+0 ~\n"
               " Q204=50 ~\n Q211=" + std::to_string(dwell) + "\n";
    };
    const test::Run heidenhain = run("0 BEGIN PGM T MM\nL Z+50 R0 FMAX\n" + cycle_200(2) + "L X+10 Y+10 R0 FMAX M99\n" +
                                         cycle_200(0) + "L X+30 R0 FMAX M99\nEND PGM T MM\n",
                                     test::machine_xyz(), ControllerFamily::Heidenhain);
    EXPECT_DOUBLE_EQ(heidenhain.state.dwell_total, 2.0);
}

// A hole whose bottom is its R level is not drilled, and says so.
TEST(CannedCycles, HoleWithoutDepthIsNamed) {
    const test::Run r = run("G0 Z10.\nG99 G81 X0 Y0 Z2. R2. F100.\nX10.\nG80\n");
    const Diagnostic* d = find_code(r.diagnostics, "interp.cycle-zero-depth");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pos.line, 2u);
    EXPECT_EQ(d->count, 2u);
    EXPECT_EQ(r.motions.size(), 1u);
}

}  // namespace
}  // namespace tarn

// Whole runs that must never come out faster than the machine can be, and
// whose limits are booked to what really bounded them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "session_fixture.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/toolpath/layout.hpp"
#include "tarn/toolpath/sample.hpp"
#include "tarn/motion/segments.hpp"
#include "tarn/session/pipeline.hpp"
#include "tarn/session/texts.hpp"
#include "tarn/session/session.hpp"

namespace {

using tarn::Analysis;
using tarn::LimitCause;
using tarn::Session;
using tarn::testing::FixtureValues;
using tarn::testing::contains;
using tarn::testing::run;

Session session_with(const FixtureValues& values = {}) {
    Session s;
    const auto installed = s.set_machine(tarn::testing::fixture_machine(values));
    EXPECT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error().text);
    return s;
}

const tarn::Diagnostic* finding(const Analysis& a, std::string_view code) {
    for (const tarn::Diagnostic& d : a.diagnostics.records) {
        if (d.code == code) return &d;
    }
    return nullptr;
}

double share(const Analysis& a, LimitCause cause) {
    double sum = 0.0;
    for (const double s : a.limit_seconds) sum += s;
    return a.limit_seconds[static_cast<std::size_t>(cause)] / sum;
}

// A canned cycle's feed legs without a usable feed are timed as a cutting
// move without a feed: no absurd total, and one finding at the cycle.
TEST(Timing, CycleFeedLegsWithoutAFeed) {
    struct Case {
        const char* program;
        bool zero_feed;
    };
    const Case cases[] = {
        {"G21 G90 G94 G17\nS600 M3\nG0 X0. Y0. Z10.\nG99 G84 X10. Y10. Z-20. R2.\nG80\nM30\n", true},
        {"G21 G90 G94 G17\nS600 M3\nG0 X0. Y0. Z10.\nG98 G85 X10. Y10. Z-20. R2. F0\nG80\nM30\n", true},
        {"G21 G90 G95 G17\nS0\nG0 X0. Y0. Z10.\nG99 G81 X10. Y10. Z-20. R2. F0.1\nG80\nM30\n", true},
        {"G21 G90 G93 G17\nS600 M3\nG0 X0. Y0. Z10.\nG99 G89 X10. Y10. Z-20. R2. P100\nG80\nM30\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Session s = session_with();
        const Analysis& a = run(s, c.program);
        EXPECT_LT(a.total_seconds, 10.0);
        const tarn::Diagnostic* d = finding(a, "interp.zero-feed");
        EXPECT_EQ(d != nullptr, c.zero_feed);
        if (d != nullptr) {
            EXPECT_EQ(d->pos.line, 4u);
            EXPECT_EQ(d->count, 1u);
        }
        EXPECT_EQ(finding(a, "interp.cycle-in-inverse-time") != nullptr, !c.zero_feed);
        // Nothing ran at a programmed feed: the time is its causes' alone.
        EXPECT_EQ(a.limit_seconds[static_cast<std::size_t>(LimitCause::ProgrammedFeed)], 0.0);
    }
}

// Short moves at a high feed: the longer the look-ahead, the shorter the
// time, and a window far longer than the braking distance is the whole
// program's.
TEST(Timing, LongerLookaheadNeverTakesLonger) {
    const std::string zigzag =
        "G21 G91 G17 G1 F6000.\n#1=0\nWHILE[#1LT10]DO1\n#2=0\nWHILE[#2LT40]DO2\nX0.08\n#2=#2+1\nEND2\nY0.08\n"
        "#2=0\nWHILE[#2LT40]DO2\nX-0.08\n#2=#2+1\nEND2\nY0.08\n#1=#1+1\nEND1\nM30\n";
    double previous = 0.0;
    double at_200 = 0.0;
    for (const char* window : {"1", "2", "5", "30", "200", "1000", "10000"}) {
        FixtureValues values;
        values.cut_accel = 2000.0;
        values.lookahead = window;
        Session s = session_with(values);
        const double cut = run(s, zigzag).cut_seconds;
        SCOPED_TRACE(window);
        if (previous > 0.0) { EXPECT_LE(cut, previous * (1 + 1e-12)); }
        previous = cut;
        if (std::string(window) == "200") at_200 = cut;
    }
    EXPECT_LE(at_200 - previous, 0.001 * previous);
}

// A rapid runs as fast as the axes it moves allow, not at the slowest rapid
// rate of the machine.
TEST(Timing, RapidsRunAtTheirMovingAxesRates) {
    std::vector<double> rapid;
    for (const char* id : {"3axis", "4axis-table", "5axis-table-table"}) {
        auto machine = tarn::compose_template(id);
        ASSERT_TRUE(machine.ok()) << id;
        Session s;
        s.set_machine(std::move(machine).value());
        rapid.push_back(run(s, "G21 G90\nG0 X0.\nG0 X400.\nM30\n").rapid_seconds);
    }
    EXPECT_NEAR(rapid[1], rapid[0], 1e-9);
    EXPECT_NEAR(rapid[2], rapid[0], 1e-9);

    // A rotary rapid on the table is cut into 256 pieces. With 200 of them
    // in view it never slows between pieces (braking from 250 deg/s needs
    // about 40 of the 90 degrees), so it takes what it takes with all of them
    // in view: an S-curve ramp out of rest over the first piece, full
    // acceleration up to the cap and back, an S-curve ramp into rest, and
    // the settling time.
    std::vector<double> rotary;
    for (const std::uint64_t window : {std::uint64_t{200}, std::uint64_t{100000}}) {
        auto machine = tarn::compose_template("4axis-table");
        ASSERT_TRUE(machine.ok());
        tarn::Machine windowed = std::move(machine).value();
        ASSERT_EQ(windowed.motion_models[0].lookahead_blocks, 200u);
        windowed.motion_models[0].lookahead_blocks = window;
        Session s;
        s.set_machine(std::move(windowed));
        rotary.push_back(run(s, "G21 G90\nG0 X0. A0.\nG0 A90.\nM30\n").rapid_seconds);
    }
    EXPECT_NEAR(rotary[0], 0.847, 0.0005);
    EXPECT_NEAR(rotary[0], rotary[1], 1e-12);

    // X 6000 mm/min over a share of 0.6, Y 12000 over 0.8: X bounds the path
    // at 166.7 mm/s.
    FixtureValues values;
    values.rapid_y = 12000.0;
    Session s = session_with(values);
    const std::string text = "G21 G90\nG0 X30. Y40.\nM30\n";
    auto setup = tarn::set_up_interpreter(s, text);
    ASSERT_TRUE(setup.ok());
    tarn::Planner planner;
    tarn::MotionLimits limits;
    ASSERT_TRUE(tarn::set_up_planner(planner, limits, setup.value()->machine));
    tarn::Interpreter& interp = *setup.value()->interpreter;
    while (const tarn::ExpandedBlock* block = interp.next_block()) {
        interp.interpret_block(*block);
        for (const tarn::MotionRecord& m : interp.motions()) ASSERT_TRUE(tarn::append_segment(planner, limits, m));
        interp.clear_queues();
    }
    ASSERT_EQ(planner.pending.size(), 1u);
    EXPECT_NEAR(planner.pending[0].motion.feed, 100.0 / 0.6, 1e-9);
    EXPECT_NEAR(planner.pending[0].max_speed, 100.0 / 0.6, 1e-9);
}

// The time a move takes at its programmed feed is the feed's; only the time
// above it belongs to the segment's cause. Every report tells the same.
TEST(Timing, TimeAtTheProgrammedFeedCountsUnderTheFeed) {
    Session s = session_with();
    const Analysis& a = run(s, "G21 G90 G94\nG0 X10. Y10. Z2.\nG1 Z-20. F100.\nG0 Z50.\nM30\n", {false, true, true});
    EXPECT_GT(share(a, LimitCause::ProgrammedFeed), 0.995);
    // The move adds its time to the feed's row: it counts there.
    EXPECT_EQ(a.limit_counts[static_cast<std::size_t>(LimitCause::ProgrammedFeed)], 1u);
    EXPECT_TRUE(contains(a.text_report, "程式指令進給      99.9%")) << a.text_report;
    EXPECT_TRUE(contains(a.text_report, "程式指定的進給率")) << a.text_report;  // the feed advice
    EXPECT_FALSE(contains(a.text_report, "轉角減速"));
    EXPECT_TRUE(contains(a.html_report, "99.9%"));
    EXPECT_TRUE(contains(tarn::limits_text(a), "programmed_feed"));
}

// A dwell or a spindle reversal of a cycle happens at the hole bottom: the
// first event's samples sit at the bottom of the plunge (a tap reverses
// again once back at the R level).
TEST(Timing, CycleEventsHappenAtTheHoleBottom) {
    for (const char* cycle : {"G82 X10. Y10. Z-20. R2. P500 F100.", "G84 X10. Y10. Z-20. R2. F100."}) {
        SCOPED_TRACE(cycle);
        Session s = session_with();
        const std::string text = std::string("G21 G90 G94\nS600 M3\nG0 X0. Y0. Z10.\nG99 ") + cycle + "\nG80\nM30\n";
        const Analysis& a = run(s, text, {true, false, false});
        std::vector<float> event_z;
        for (std::size_t at = 0; at + tarn::TRAJECTORY_STRIDE <= a.trajectory.size(); at += tarn::TRAJECTORY_STRIDE) {
            float z = 0.0f;
            std::uint32_t line = 0;
            std::memcpy(&z, &a.trajectory[at + 8], 4);
            std::memcpy(&line, &a.trajectory[at + 14], 4);
            if (a.trajectory[at + 12] == 2 && line == 4) event_z.push_back(z);
        }
        ASSERT_GE(event_z.size(), 2u);
        EXPECT_EQ(event_z[0], -20.0f);
        EXPECT_EQ(event_z[1], -20.0f);
    }
}

// A P kept from the cycle before pauses only a cycle that dwells at the
// bottom. For every pair of drilling cycles, the first with P and the next
// without it takes as long as the same holes where the second cycle is
// defined afresh with P written only when it dwells.
TEST(Timing, KeptDwellCountsOnlyWhereTheCycleDwells) {
    struct Cycle {
        const char* code;
        bool dwells;
    };
    const Cycle cycles[] = {{"G81", false}, {"G82", true},  {"G83", false}, {"G73", false}, {"G84", true},
                            {"G74", true},  {"G85", false}, {"G86", false}, {"G89", true}};
    const std::string head = "G21 G90 G94\nS1000 M3\nG0 X0. Y0. Z20.\n";
    const std::string rest = " X50.\nX70.\nG80\nM30\n";
    for (const Cycle& first : cycles) {
        for (const Cycle& second : cycles) {
            SCOPED_TRACE(std::string(first.code) + " then " + second.code);
            const std::string defined = std::string("G98 ") + first.code + " X10. Y10. Z-5. R2. Q2. P2000 F200.\n";
            const std::string kept = head + defined + second.code + " X30.\n" + second.code + rest;
            const std::string fresh = head + defined + "G80\n" + second.code + " X30. Z-5. R2. Q2." +
                                      (second.dwells ? " P2000" : "") + " F200.\n" + second.code + rest;
            Session s = session_with();
            const double kept_seconds = run(s, kept).total_seconds;
            const double fresh_seconds = run(s, fresh).total_seconds;
            EXPECT_NEAR(kept_seconds, fresh_seconds, 1e-9);
            // Against the same holes without a dwell: the three holes' dwells
            // where the second cycle dwells (a pause also ends the feed-out
            // boring's plunge at rest), nothing where it does not.
            const std::string none = head + defined + "G80\n" + second.code + " X30. Z-5. R2. Q2. F200.\n" +
                                     second.code + rest;
            const double dwelt = kept_seconds - run(s, none).total_seconds;
            if (second.dwells) {
                EXPECT_GE(dwelt, 3 * 2.0 - 1e-9);
                EXPECT_LT(dwelt, 3 * 2.0 + 0.1);
            } else {
                EXPECT_NEAR(dwelt, 0.0, 1e-9);
            }
        }
    }
}

// The bound of an uncounted reference return covers both legs, the climb
// and the way back, each a full-travel rapid from rest to rest; once a G54
// origin lets them be counted, they never take longer than it said.
TEST(Timing, ReferenceReturnBoundCoversBothLegs) {
    const std::string program = "G21 G90\nG0 Z25.\nG91 G28 Z0.\nG90 T2 M6\nG0 X50.\nG0 Z25.\nM30\n";
    Session template_machine;
    const tarn::Diagnostic* d = finding(run(template_machine, program), "interp.reference-return-leg");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(contains(d->message, "約 2.7 秒")) << d->message;

    // The fixture's Z: 2000 mm of travel; the reference point at its top.
    const std::string point = "[[reference_point]]\nindex = 1\nx = 0.0\ny = 0.0\nz = 1000.0\n";
    const std::string there_and_back = "G21 G90\nG0 Z-1000.\nG91 G28 Z0.\nG90 G0 Z-1000.\nM30\n";
    FixtureValues uncounted;
    uncounted.extra = point;
    Session without = session_with(uncounted);
    const tarn::Diagnostic* leg = finding(run(without, there_and_back), "interp.reference-return-leg");
    ASSERT_NE(leg, nullptr);
    const std::size_t open = leg->message.find("約 ");
    ASSERT_NE(open, std::string::npos);
    const double bound = std::strtod(leg->message.c_str() + open + std::strlen("約 "), nullptr);

    FixtureValues counted;
    counted.extra = point + "[[work_offset]]\ncode = \"G54\"\nx = 0.0\ny = 0.0\nz = 0.0\n";
    Session with = session_with(counted);
    const double legs = run(with, there_and_back).rapid_seconds - run(with, "G21 G90\nG0 Z-1000.\nM30\n").rapid_seconds;
    EXPECT_GT(legs, 0.0);
    EXPECT_LE(legs, bound);
    EXPECT_LT(bound - legs, 0.1 + 1e-9);
}

}  // namespace

// Totals of short programs on the fixture machine, each worked out by hand
// from the segment rules, the planner's junction passes and its ramp times.

#include <gtest/gtest.h>

#include "session_fixture.hpp"
#include "tarn/session/session.hpp"

namespace {

using tarn::Session;
using tarn::testing::FixtureValues;
using tarn::testing::fixture_machine;

struct TotalCase {
    const char* name;
    double cut_accel;
    const char* program;
    double cut, rapid, idle;  // seconds, as worked by hand
};

// Every program ends with the program overhead of 1 s (idle).
//
// cruise: X 0 -> 100 at F600 (10 mm/s), A 100: ramps of 0.1 s over 0.5 mm
//   each, 99 mm at 10 mm/s = 9.9 s; 10.1 s.
// short: X 0 -> 1 at F6000 (100 mm/s), A 1000: a triangle peaking at
//   sqrt(A L) = 31.62278 mm/s; t = 2 sqrt(L / A) = 0.0632456 s.
// rapid: X 0 -> 200 at the rapid rate 100 mm/s, A 100: ramps of 1 s over
//   50 mm each, 100 mm cruise 1 s; 3 s, plus the rapid in-position time
//   0.25 s at the stop.
// dwell: 1.5 s. Tool change: 3 s.
// G64 corner: X 10 then Y 10 at 10 mm/s; the corner changes X and Y
//   velocity by the full speed (d = 1 on each), the corner delta allows
//   60 mm/min = 1 mm/s, so the junction is 1 mm/s. Each move: ramp 0 <-> 10
//   0.1 s / 0.5 mm, ramp 10 <-> 1 0.09 s / 0.495 mm, cruise 9.005 mm
//   0.9005 s: 1.0905 s; two moves 2.181 s.
// G61 corner: exact stop, both moves 0 -> 10 -> 0: 0.1 + 0.9 + 0.1 = 1.1 s,
//   each followed by the in-position time 0.5 s: 3.2 s.
const TotalCase kCases[] = {
    {"cruise", 100, "G90 G21 G94\nG1 X100. F600\nM30\n", 10.1, 0, 1},
    {"short", 1000, "G90 G21 G94\nG1 X1. F6000\nM30\n", 0.0632455532033676, 0, 1},
    {"rapid", 100, "G90 G21 G94\nG0 X200.\nM30\n", 0, 3.25, 1},
    {"dwell", 100, "G90 G21 G94\nG04 X1.5\nM30\n", 0, 0, 2.5},
    {"tool change", 100, "G90 G21 G94\nT1 M06\nM30\n", 0, 0, 4},
    {"corner G64", 100, "G90 G21 G94 G64\nG1 X10. F600\nY10.\nM30\n", 2.181, 0, 1},
    {"corner G61", 100, "G90 G21 G94 G61\nG1 X10. F600\nY10.\nM30\n", 3.2, 0, 1},
};

TEST(Totals, HandWorked) {
    for (const TotalCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Session session;
        FixtureValues values;
        values.cut_accel = c.cut_accel;
        { auto r = session.set_machine(fixture_machine(values)); ASSERT_TRUE(r.ok()) << r.error().text; }
        session.estimate(c.program, std::nullopt, {});
        ASSERT_TRUE(session.last_analysis().has_value());
        const tarn::Analysis& a = *session.last_analysis();
        EXPECT_NEAR(a.cut_seconds, c.cut, 1e-9);
        EXPECT_NEAR(a.rapid_seconds, c.rapid, 1e-9);
        EXPECT_NEAR(a.idle_seconds, c.idle, 1e-9);
        EXPECT_NEAR(a.total_seconds, c.cut + c.rapid + c.idle, 1e-9);
        EXPECT_EQ(a.error_count, 0u) << (a.diagnostic_lines.empty() ? "" : a.diagnostic_lines[0].message);
    }
}

}  // namespace

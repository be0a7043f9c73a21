// Roundings beside arcs over random corners: where the rounding is cut, the
// path runs on without a gap and without a kink (every joint turns no more
// than an arc piece does), ends where it was written to, and is shorter
// than the sharp corner; where it does not fit, the path is the sharp one.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "interp_fixture.hpp"

namespace tarn {
namespace {

using test::find_code;
using test::run;

std::string fixed(double v) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6).ptr;
    return std::string(buffer, end);
}

double path_length(const test::Run& r) {
    double sum = 0.0;
    for (const MotionRecord& m : r.motions) sum += m.length;
    return sum;
}

// A leg from the current point to (x, y): straight, or an arc whose centre
// lies `bulge` along the chord's left normal from its middle.
struct LegWords {
    bool arc = false;
    bool cw = false;
    double bulge = 0.0;
};

std::string leg(double fx, double fy, double x, double y, const LegWords& w) {
    if (!w.arc) return "G1 X" + fixed(x) + " Y" + fixed(y);
    const double dx = x - fx, dy = y - fy, chord = std::hypot(dx, dy);
    const double cx = (fx + x) / 2.0 - dy / chord * w.bulge, cy = (fy + y) / 2.0 + dx / chord * w.bulge;
    return std::string(w.cw ? "G2" : "G3") + " X" + fixed(x) + " Y" + fixed(y) + " I" + fixed(cx - fx) + " J" +
           fixed(cy - fy);
}

TEST(Corners, RoundingsBesideArcsJoinWithoutAKink) {
    std::mt19937 random(131);
    std::uniform_real_distribution<double> coordinate(-80.0, 80.0);
    std::uniform_real_distribution<double> bulge(-60.0, 60.0);
    std::uniform_real_distribution<double> radius(0.5, 30.0);
    int cut = 0, not_fitting = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Written to six places, as the program holds them.
        const auto written = [&](double v) { return std::round(v * 1e6) / 1e6; };
        const double sx = written(coordinate(random)), sy = written(coordinate(random));
        const double ex = written(coordinate(random)), ey = written(coordinate(random));
        LegWords first{trial % 3 != 1, (trial / 3) % 2 == 0, bulge(random)};
        LegWords second{trial % 3 != 2, (trial / 6) % 2 == 0, bulge(random)};
        const double rho = radius(random);
        const std::string head = "G90 G0 X" + fixed(sx) + " Y" + fixed(sy) + " Z0\nG1 F1000.\n";
        const std::string legs_sharp = leg(sx, sy, 0.0, 0.0, first) + "\n" + leg(0.0, 0.0, ex, ey, second) + "\n";
        const std::string legs_round =
            leg(sx, sy, 0.0, 0.0, first) + " ,R" + fixed(rho) + "\n" + leg(0.0, 0.0, ex, ey, second) + "\n";
        const test::Run sharp = run(head + legs_sharp);
        const test::Run round = run(head + legs_round);
        SCOPED_TRACE(head + legs_round);
        ASSERT_TRUE(sharp.diagnostics.records.empty());
        if (find_code(round.diagnostics, "interp.corner-does-not-fit")) {
            ++not_fitting;
            EXPECT_EQ(round.diagnostics.records.size(), 1u);
            EXPECT_NEAR(path_length(round), path_length(sharp), 1e-9);
            continue;
        }
        ASSERT_TRUE(round.diagnostics.records.empty()) << round.diagnostics.records[0].code;
        ++cut;
        ASSERT_FALSE(round.motions.empty());
        // Each arc piece of radius r turns at most 2 acos(1 - 0.001 / r); a
        // joint turns at most the largest of these.
        const auto piece_turn = [](double r) { return 2.0 * std::acos(1.0 - 0.001 / r); };
        double allowed = piece_turn(rho);
        if (first.arc) allowed = std::max(allowed, piece_turn(std::hypot(std::hypot(sx, sy) / 2.0, first.bulge)));
        if (second.arc) allowed = std::max(allowed, piece_turn(std::hypot(std::hypot(ex, ey) / 2.0, second.bulge)));
        double worst_turn = 0.0;
        for (std::size_t k = 1; k < round.motions.size(); ++k) {
            const MotionRecord& a = round.motions[k - 1];
            const MotionRecord& b = round.motions[k];
            if (a.rapid || b.rapid) continue;
            EXPECT_NEAR(a.end[0], b.start[0], 1e-9);
            EXPECT_NEAR(a.end[1], b.start[1], 1e-9);
            const double ax = a.end[0] - a.start[0], ay = a.end[1] - a.start[1];
            const double bx = b.end[0] - b.start[0], by = b.end[1] - b.start[1];
            const double turn = std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
            worst_turn = std::max(worst_turn, turn);
        }
        EXPECT_LT(worst_turn, allowed + 1e-6);
        EXPECT_NEAR(round.motions.back().end[0], ex, 1e-9);
        EXPECT_NEAR(round.motions.back().end[1], ey, 1e-9);
        EXPECT_LT(path_length(round), path_length(sharp));
    }
    // Both outcomes are met often enough to mean something.
    EXPECT_GT(cut, 100);
    EXPECT_GT(not_fitting, 20);
}

// Chamfers beside arcs over random corners: where cut, a straight move
// joins the two points `d` from the corner, one on each leg, and the path
// runs on without a gap to where it was written to, shorter than the sharp
// corner; where the legs are too short, the path is the sharp one.
TEST(Corners, ChamfersBesideArcsJoinPointsTheirLegAway) {
    std::mt19937 random(1310);
    std::uniform_real_distribution<double> coordinate(-80.0, 80.0);
    std::uniform_real_distribution<double> bulge(-60.0, 60.0);
    std::uniform_real_distribution<double> size(0.5, 40.0);
    const auto written = [](double v) { return std::round(v * 1e6) / 1e6; };
    int cut = 0, not_fitting = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const double sx = written(coordinate(random)), sy = written(coordinate(random));
        const double ex = written(coordinate(random)), ey = written(coordinate(random));
        LegWords first{trial % 3 != 1, (trial / 3) % 2 == 0, bulge(random)};
        LegWords second{trial % 3 != 2, (trial / 6) % 2 == 0, bulge(random)};
        const double d = written(size(random));
        const std::string head = "G90 G0 X" + fixed(sx) + " Y" + fixed(sy) + " Z0\nG1 F1000.\n";
        const test::Run sharp =
            run(head + leg(sx, sy, 0.0, 0.0, first) + "\n" + leg(0.0, 0.0, ex, ey, second) + "\n");
        const std::string program =
            head + leg(sx, sy, 0.0, 0.0, first) + " ,C" + fixed(d) + "\n" + leg(0.0, 0.0, ex, ey, second) + "\n";
        const test::Run chamfered = run(program);
        SCOPED_TRACE(program);
        if (find_code(chamfered.diagnostics, "interp.corner-does-not-fit")) {
            ++not_fitting;
            EXPECT_NEAR(path_length(chamfered), path_length(sharp), 1e-9);
            continue;
        }
        ASSERT_TRUE(chamfered.diagnostics.records.empty()) << chamfered.diagnostics.records[0].code;
        ++cut;
        bool found = false;
        for (std::size_t k = 1; k < chamfered.motions.size(); ++k) {
            const MotionRecord& m = chamfered.motions[k];
            EXPECT_NEAR(chamfered.motions[k - 1].end[0], m.start[0], 1e-9);
            EXPECT_NEAR(chamfered.motions[k - 1].end[1], m.start[1], 1e-9);
            found = found || (m.shape.kind != ShapeKind::Arc && !m.rapid &&
                              std::fabs(std::hypot(m.start[0], m.start[1]) - d) < 1e-9 &&
                              std::fabs(std::hypot(m.end[0], m.end[1]) - d) < 1e-9);
        }
        EXPECT_TRUE(found);
        EXPECT_NEAR(chamfered.motions.back().end[0], ex, 1e-9);
        EXPECT_NEAR(chamfered.motions.back().end[1], ey, 1e-9);
        EXPECT_LT(path_length(chamfered), path_length(sharp));
    }
    EXPECT_GT(cut, 100);
    EXPECT_GT(not_fitting, 10);
}

}  // namespace
}  // namespace tarn

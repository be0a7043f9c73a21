// Long arcs: the middle pieces of an arc that cruise at their cap are booked
// as one stretch, outside the planner. A run that plans every piece is the
// reference: both must come out the same, every count exact, every time,
// extent and toolpath point to 1e-9.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "tarn/core/numbers.hpp"
#include "tarn/motion/segments.hpp"
#include "tarn/session/pipeline.hpp"
#include "tarn/session/session.hpp"

namespace {

using tarn::Analysis;
using tarn::Session;

struct MachineValues {
    double cut_x = 12000.0;  // mm/min
    double cut_y = 12000.0;
    double accel = 1500.0;  // mm/s^2, every axis
    double jerk = 0.0;      // mm/s^3, every axis
    int cascade = 1;
    std::string lookahead = "200";
    bool in_position = false;
    double block_time = 0.0;
    double arc_clamp = 2000.0;
    double corner = 600.0;  // mm/min
};

std::string machine_text(const MachineValues& v) {
    std::string text = "schema = 1\nid = \"arcs\"\nname = \"arcs\"\ncalibration = \"T1\"\nrapid_in_position_time = 0.05\n";
    const double cut[] = {v.cut_x, v.cut_y, 6000.0};
    const char* names[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        text += std::string("[[axes]]\nname = \"") + names[i] +
                "\"\nkind = \"linear\"\ntravel_min = -100000.0\ntravel_max = 100000.0\nrapid_velocity = 30000\n"
                "cut_velocity_max = " + tarn::format_shortest(cut[i]) + "\nrapid_accel = 2000\ncut_accel = " +
                tarn::format_shortest(v.accel) + "\njerk = " + tarn::format_shortest(v.jerk) + "\n";
    }
    text += "[[motion_models]]\nname = \"continuous\"\ncascade = " + tarn::format_uint(static_cast<unsigned>(v.cascade)) +
            "\nlookahead_blocks = " + v.lookahead +
            "\ncorner_axis_velocity_delta = " + tarn::format_shortest(v.corner) + "\narc_accel_clamp = " + tarn::format_shortest(v.arc_clamp) +
            "\narc_min_feedrate = 60\nblock_processing_time = " + tarn::format_shortest(v.block_time) +
            "\nin_position_check = " + (v.in_position ? "true" : "false") + "\nin_position_time = " +
            (v.in_position ? "0.1" : "0") + "\n";
    text += "[non_cutting]\ntool_change = 3.0\nspindle_accel_rpm_per_s = 1000\nspindle_orient = 0.5\n"
            "program_overhead = 1.0\n";
    text += "[canned]\npeck_clearance = 1.0\nhigh_speed_retract = 1.0\ntap_return_feed_factor = 1.0\n";
    return text;
}

// Quarter arcs of radius r round the origin, `turns` times, at feed f; then
// `after` (a sharp corner, a tool change or nothing) and the end.
std::string quarter_arcs(double r, int turns, double f, const std::string& after) {
    const std::string R = tarn::format_fixed(r, 3);
    std::string text = "G90 G21 G17 G94\nG0 X" + R + " Y0. Z0.\nG1 F" + tarn::format_shortest(f) + "\n";
    for (int t = 0; t < turns; ++t) {
        text += "G3 X0. Y" + R + " R" + R + "\nG3 X-" + R + " Y0. R" + R + "\nG3 X0. Y-" + R + " R" + R +
                "\nG3 X" + R + " Y0. R" + R + "\n";
    }
    return text + after + "M30\n";
}

// Full circles by centre, the last one a helix down 2 mm.
std::string full_circles(double r, double f) {
    const std::string R = tarn::format_fixed(r, 3);
    return "G90 G21 G17 G94\nG0 X" + R + " Y0. Z0.\nG1 F" + tarn::format_shortest(f) + "\nG2 X" + R + " Y0. I-" + R +
           " J0.\nG3 X" + R + " Y0. I-" + R + " J0.\nG3 X" + R + " Y0. Z-2. I-" + R + " J0.\nG1 X0. Y0.\nM30\n";
}

void expect_near(double a, double b, double scale, const char* what) {
    EXPECT_LE(std::fabs(a - b), 1e-9 * std::max({std::fabs(a), std::fabs(b), scale})) << what << ": " << a << " vs " << b;
}

void expect_same_totals(const Analysis& stretch, const Analysis& piece);

// The runs with stretches, with and without a toolpath, against the one
// that plans every piece.
void expect_same_as_per_piece(const std::string& machine, const std::string& program) {
    Session s;
    const auto installed = s.set_machine(machine);
    ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error().text);
    const Analysis piece = s.analyze(program, {.outputs = tarn::RunOutputs{true, false, false}, .plan_every_piece = true});
    s.estimate(program, std::nullopt, tarn::RunOutputs{true, false, false});
    const Analysis recorded = *s.last_analysis();
    s.estimate(program, std::nullopt, tarn::RunOutputs{});
    const Analysis& stretch = *s.last_analysis();

    // The toolpath of the run that books stretches piece by piece: the same
    // pieces booked by the same steps, so the same samples to the byte.
    EXPECT_FALSE(piece.trajectory.empty());
    EXPECT_EQ(recorded.trajectory, piece.trajectory);
    expect_same_totals(recorded, piece);
    expect_same_totals(stretch, piece);
}

void expect_same_totals(const Analysis& stretch, const Analysis& piece) {

    const double total = piece.total_seconds;
    ASSERT_GT(total, 0.0);
    expect_near(stretch.total_seconds, piece.total_seconds, 0.0, "total");
    expect_near(stretch.cut_seconds, piece.cut_seconds, total, "cut");
    expect_near(stretch.rapid_seconds, piece.rapid_seconds, total, "rapid");
    expect_near(stretch.idle_seconds, piece.idle_seconds, total, "idle");
    expect_near(stretch.ideal_seconds, piece.ideal_seconds, total, "ideal");
    for (std::size_t k = 0; k < piece.limit_seconds.size(); ++k) {
        expect_near(stretch.limit_seconds[k], piece.limit_seconds[k], total, "cause seconds");
        expect_near(stretch.breakdown.cause_excess_seconds[k], piece.breakdown.cause_excess_seconds[k], total,
                    "cause excess");
        EXPECT_EQ(stretch.limit_counts[k], piece.limit_counts[k]) << "cause " << k;
    }
    EXPECT_EQ(stretch.breakdown.block_rate_segments, piece.breakdown.block_rate_segments);
    EXPECT_EQ(stretch.breakdown.stamps, piece.breakdown.stamps);
    EXPECT_EQ(stretch.breakdown.motion_segments, piece.breakdown.motion_segments);
    EXPECT_EQ(stretch.rapid_segments, piece.rapid_segments);
    EXPECT_EQ(stretch.diagnostic_counts, piece.diagnostic_counts);
    for (std::size_t j = 0; j < piece.breakdown.program_range.size(); ++j) {
        const auto& a = stretch.breakdown.program_range[j];
        const auto& b = piece.breakdown.program_range[j];
        ASSERT_EQ(a.has_value(), b.has_value()) << "axis " << j;
        if (!a) continue;
        expect_near(a->min, b->min, 1.0, "envelope min");
        expect_near(a->max, b->max, 1.0, "envelope max");
    }
    ASSERT_EQ(stretch.breakdown.tool_rows.size(), piece.breakdown.tool_rows.size());
    for (std::size_t r = 0; r < piece.breakdown.tool_rows.size(); ++r) {
        const auto& a = stretch.breakdown.tool_rows[r];
        const auto& b = piece.breakdown.tool_rows[r];
        EXPECT_EQ(a.stamps, b.stamps) << "row " << r;
        for (std::size_t c = 0; c < a.class_seconds.size(); ++c) {
            expect_near(a.class_seconds[c], b.class_seconds[c], total, "row class seconds");
        }
    }
}

TEST(ArcCruise, RadiiAndShapes) {
    const MachineValues machine;
    for (const double r : {0.5, 5.0, 50.0, 5000.0}) {
        SCOPED_TRACE(r);
        expect_same_as_per_piece(machine_text(machine), quarter_arcs(r, r > 1000.0 ? 1 : 3, 2000.0, ""));
        expect_same_as_per_piece(machine_text(machine), full_circles(r, 2000.0));
    }
}

TEST(ArcCruise, FeedClampAndAxisBound) {
    struct Case {
        const char* name;
        double cut_x;
        double cut_y;
        double r;
        double feed;
    };
    const Case cases[] = {
        {"feed-bound", 12000.0, 12000.0, 5.0, 2000.0},
        {"arc clamp", 12000.0, 12000.0, 0.5, 9000.0},
        {"axis-bound, X and Y unequal", 3000.0, 1500.0, 50.0, 6000.0},
        {"feed below both unequal axes", 3000.0, 1500.0, 50.0, 1000.0},
        {"clamp below both unequal axes", 3000.0, 1500.0, 0.5, 6000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineValues machine;
        machine.cut_x = c.cut_x;
        machine.cut_y = c.cut_y;
        machine.arc_clamp = 1000.0;
        expect_same_as_per_piece(machine_text(machine), quarter_arcs(c.r, 3, c.feed, ""));
        expect_same_as_per_piece(machine_text(machine), full_circles(c.r, c.feed));
    }
}

TEST(ArcCruise, CascadesWindowsAndInPosition) {
    for (const int cascade : {1, 2, 3}) {
        for (const char* window : {"1", "3", "200"}) {
            for (const bool in_position : {false, true}) {
                MachineValues machine;
                machine.cascade = cascade;
                machine.jerk = cascade > 1 ? 60000.0 : 0.0;
                machine.lookahead = window;
                machine.in_position = in_position;
                machine.block_time = 0.001;
                SCOPED_TRACE(std::to_string(cascade) + " " + window + (in_position ? " in position" : ""));
                expect_same_as_per_piece(machine_text(machine), quarter_arcs(5.0, 3, 2000.0, ""));
                expect_same_as_per_piece(machine_text(machine), full_circles(50.0, 3000.0));
            }
        }
    }
}

TEST(ArcCruise, BeforeACornerAToolChangeAndTheEnd) {
    const MachineValues machine;
    for (const char* after : {"G1 X0. Y0.\n", "T2 M6\n", "G4 P1.\n", ""}) {
        SCOPED_TRACE(after);
        expect_same_as_per_piece(machine_text(machine), quarter_arcs(5.0, 2, 2000.0, after));
        expect_same_as_per_piece(machine_text(machine), quarter_arcs(50.0, 1, 6000.0, after));
    }
}

// One stretch may run on from arc block to arc block where the first piece
// of the next arc passes its junction as a later piece would; anything that
// tells the blocks apart ends it.
TEST(ArcCruise, StretchesAcrossArcBlocks) {
    const std::string quarters = "G3 X0. Y5. R5.\nG3 X-5. Y0. R5.\nG3 X0. Y-5. R5.\nG3 X5. Y0. R5.\n";
    const std::string start = "G90 G21 G17 G94\nG0 X5. Y0. Z0.\nG1 F2000.\n";
    struct Case {
        const char* name;
        std::string program;
        double block_time;
        double corner;
    };
    const Case cases[] = {
        {"quarters", start + quarters + quarters + quarters + "M30\n", 0.0, 600.0},
        {"lines without moves between", start + quarters + "(a note)\nG1 F2000.\n\n" + quarters + "M30\n", 0.0, 600.0},
        {"a new feed", start + quarters + "F2500.\n" + quarters + "M30\n", 0.0, 600.0},
        {"a spindle speed in an arc's block",
         start + quarters + "G3 X0. Y5. R5. S3000\nG3 X-5. Y0. R5.\nG3 X0. Y-5. R5.\n" + quarters + "M30\n", 0.0, 600.0},
        {"the curvature turning over", start + "G3 X0. Y5. R5.\nG2 X-5. Y10. R5.\nG3 X-10. Y5. R5.\nG2 X-15. Y0. R5.\nM30\n",
         0.0, 600.0},
        {"helix quarters", start + "G3 X0. Y5. Z-0.1 R5.\nG3 X-5. Y0. Z-0.2 R5.\nG3 X0. Y-5. Z-0.3 R5.\nG3 X5. Y0. Z-0.4 R5.\n" +
         "G3 X0. Y5. Z-0.5 R5.\nM30\n", 0.0, 600.0},
        {"a block time below the piece time", start + quarters + quarters + "M30\n", 0.002, 600.0},
        {"a block time above it", start + quarters + quarters + "M30\n", 0.01, 600.0},
        {"a corner rule that binds at the junction", start + quarters + quarters + "M30\n", 0.0, 60.0},
        {"a line after the arcs", start + quarters + "G1 X20. Y0.\nM30\n", 0.0, 600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineValues machine;
        machine.block_time = c.block_time;
        machine.corner = c.corner;
        expect_same_as_per_piece(machine_text(machine), c.program);
        machine.cascade = 3;
        machine.jerk = 60000.0;
        expect_same_as_per_piece(machine_text(machine), c.program);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "../src/accumulate.hpp"
#include "tarn/motion/segments.hpp"
#include "tarn/toolpath/layout.hpp"

namespace {

using tarn::Breakdown;
using tarn::DecimatedTrajectory;
using tarn::EventKind;
using tarn::LimitCause;
using tarn::MotionRecord;
using tarn::TimeClass;
using tarn::TimedSegment;

constexpr double kInf = std::numeric_limits<double>::infinity();

TimedSegment timed(double length, double feed, double duration, LimitCause cause, bool rapid = false) {
    TimedSegment t;
    t.motion.start = {0, 0, 0, 0, 0, 0};
    t.motion.end = {length, 0, 0, 0, 0, 0};
    t.motion.end_pose.tip = {length, 0, 0};
    t.motion.length = length;
    t.motion.feed = feed;
    t.motion.rapid = rapid;
    t.motion.tool = 3;
    t.motion.source.line = 7;
    t.duration = duration;
    t.cause = cause;
    return t;
}

void event(double& clock, EventKind kind, std::uint32_t tool, double duration, Breakdown& b,
           DecimatedTrajectory* rec = nullptr) {
    tarn::accumulate_event(clock, kind, tool, duration, tarn::SourcePos{}, tarn::AxisValues{}, tarn::ToolPose{}, b,
                           rec);
}

TEST(AccumulateSegment, LimitAccounting) {
    struct Case {
        const char* name;
        double length, feed, duration;
        LimitCause cause;
        bool rapid;
        double ideal, excess;
        double at_feed;  // booked under programmed feed; the rest of the duration under the cause
        std::uint64_t feed_moves, cause_moves;  // the move counted in each row it adds time to
    };
    // The time at the programmed feed counts under programmed feed (it used to
    // count whole under the segment's cause); only the excess is the cause's.
    const Case cases[] = {
        {"slower than programmed", 10, 5, 2.5, LimitCause::Corner, false, 2, 0.5, 2, 1, 1},
        {"at programmed feed", 10, 5, 2, LimitCause::ProgrammedFeed, false, 2, 0, 2, 1, 1},
        {"feed 0", 10, 0, 3, LimitCause::AxisVelocity, false, 3, 0, 0, 0, 1},
        {"infinite feed", 10, kInf, 3, LimitCause::AxisVelocity, false, 3, 0, 0, 0, 1},
        {"block rate", 0.01, 100, 0.004, LimitCause::BlockRate, false, 0.0001, 0.0039, 0.0001, 1, 1},
        {"faster than programmed", 10, 5, 1.5, LimitCause::Accel, false, 2, 0, 1.5, 1, 0},
        {"rapid", 10, 500, 0.4, LimitCause::Accel, true, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Breakdown b;
        double clock = 1.0;
        tarn::accumulate_segment(clock, timed(c.length, c.feed, c.duration, c.cause, c.rapid), b, nullptr);
        const auto k = static_cast<std::size_t>(c.cause);
        EXPECT_DOUBLE_EQ(clock, 1.0 + c.duration);
        EXPECT_DOUBLE_EQ(b.ideal_seconds, c.ideal);
        EXPECT_NEAR(b.cause_excess_seconds[k], c.excess, 1e-12);
        const auto feed_cause = static_cast<std::size_t>(LimitCause::ProgrammedFeed);
        if (k == feed_cause) {
            EXPECT_DOUBLE_EQ(b.cause_seconds[k], c.rapid ? 0 : c.duration);
        } else {
            EXPECT_DOUBLE_EQ(b.cause_seconds[feed_cause], c.at_feed);
            EXPECT_NEAR(b.cause_seconds[k], c.rapid ? 0 : c.duration - c.at_feed, 1e-15);
        }
        EXPECT_EQ(b.cause_segments[feed_cause], c.feed_moves);
        if (k != feed_cause) {
            EXPECT_EQ(b.cause_segments[k], c.cause_moves);
        }
        EXPECT_EQ(b.block_rate_segments, c.cause == LimitCause::BlockRate ? 1u : 0u);
        const std::size_t cls = c.rapid ? 1 : 0;
        EXPECT_DOUBLE_EQ(b.class_seconds[cls], c.duration);
        EXPECT_DOUBLE_EQ(b.class_seconds[1 - cls], 0);
        EXPECT_EQ(b.stamps, 2u);
        EXPECT_EQ(b.latest_class, c.rapid ? TimeClass::Rapid : TimeClass::Cutting);
    }
}

TEST(AccumulateEvent, CountersAndClock) {
    Breakdown b;
    double clock = 0;
    event(clock, EventKind::SpindleSpeed, 0, 1.5, b);
    event(clock, EventKind::SpindleOrient, 0, 0.8, b);
    event(clock, EventKind::TapReversal, 0, 0.2, b);
    event(clock, EventKind::Dwell, 0, 1.0, b);
    EXPECT_DOUBLE_EQ(clock, 3.5);
    EXPECT_EQ(b.spindle_speed_changes, 1u);
    EXPECT_EQ(b.dwells, 1u);
    EXPECT_EQ(b.tool_changes, 0u);
    EXPECT_FALSE(b.program_overhead_added);
    EXPECT_DOUBLE_EQ(b.class_seconds[2], 3.5);
    EXPECT_EQ(b.stamps, 8u);

    // A negative dwell takes no time but still counts and stamps twice.
    event(clock, EventKind::Dwell, 0, -2.0, b);
    EXPECT_DOUBLE_EQ(clock, 3.5);
    EXPECT_EQ(b.dwells, 2u);
    EXPECT_EQ(b.stamps, 10u);
    EXPECT_EQ(b.last_time, 3.5);

    event(clock, EventKind::ProgramOverhead, 0, 2.0, b);
    EXPECT_TRUE(b.program_overhead_added);
    EXPECT_DOUBLE_EQ(clock, 5.5);
    EXPECT_EQ(b.latest_class, TimeClass::Idle);

    // The interpreter's events carry the kinds accumulated here.
    EXPECT_EQ(tarn::MachineEventKind::tool_change(5u, 6).tag, EventKind::ToolChangeFrom);
    EXPECT_EQ(tarn::MachineEventKind::dwell(1.0).tag, EventKind::Dwell);
}

TEST(AccumulateEvent, ToolRowsSwitchAndCapAt64) {
    Breakdown b;
    double clock = 0;
    // Before any tool: the first stamp opens a tool-0 row.
    tarn::accumulate_segment(clock, timed(10, 10, 1, LimitCause::ProgrammedFeed), b, nullptr);
    event(clock, EventKind::ToolChange, 5, 4, b);
    tarn::accumulate_segment(clock, timed(10, 10, 1, LimitCause::ProgrammedFeed), b, nullptr);
    event(clock, EventKind::ToolChangeFrom, 6, 4, b);
    event(clock, EventKind::ToolChangeFrom, 5, 4, b);
    tarn::accumulate_segment(clock, timed(10, 10, 2, LimitCause::ProgrammedFeed), b, nullptr);
    ASSERT_EQ(b.tool_rows.size(), 3u);
    EXPECT_EQ(b.tool_rows[0].tool, 0u);
    EXPECT_DOUBLE_EQ(b.tool_rows[0].class_seconds[0], 1);
    EXPECT_DOUBLE_EQ(b.tool_rows[0].class_seconds[2], 0);  // the change belongs to the new tool
    EXPECT_EQ(b.tool_rows[1].tool, 5u);
    EXPECT_DOUBLE_EQ(b.tool_rows[1].class_seconds[2], 8);
    EXPECT_DOUBLE_EQ(b.tool_rows[1].class_seconds[0], 3);
    EXPECT_EQ(b.tool_rows[2].tool, 6u);
    EXPECT_DOUBLE_EQ(b.tool_rows[2].class_seconds[2], 4);
    EXPECT_EQ(b.current_row, 1u);
    EXPECT_EQ(b.tool_changes, 3u);

    Breakdown many;
    double t = 0;
    for (std::uint32_t tool = 1; tool <= 70; ++tool) event(t, EventKind::ToolChange, tool, 1, many);
    ASSERT_EQ(many.tool_rows.size(), 64u);
    EXPECT_EQ(many.current_row, 63u);
    EXPECT_EQ(many.tool_rows[63].tool, 64u);
    EXPECT_DOUBLE_EQ(many.tool_rows[63].class_seconds[2], 7);  // tools 64..70 share the last row
    // A tool already seen gets its own row back.
    event(t, EventKind::ToolChange, 2, 1, many);
    EXPECT_EQ(many.current_row, 1u);
}

TEST(Accumulate, SamplesReachTheRecorder) {
    Breakdown b;
    DecimatedTrajectory rec;
    double clock = 0;
    TimedSegment s = timed(10, 10, 1, LimitCause::Corner);
    s.motion.end_pose.axis = {0, 0, -1};
    tarn::accumulate_segment(clock, s, b, &rec);
    EXPECT_EQ(rec.size(), 1u);  // the first sample is kept at once, the end waits
    tarn::accumulate_event(clock, EventKind::Dwell, 0, 2, tarn::SourcePos{0, 0, 9, 0}, s.motion.end,
                           s.motion.end_pose, b, &rec);
    rec.finish();
    ASSERT_GE(rec.size(), 2u);
    EXPECT_EQ(rec.causes().back(), LimitCause::Corner);  // the event keeps the segment's cause
    EXPECT_DOUBLE_EQ(rec.times().back(), 3.0);
    EXPECT_EQ(rec.classes().back(), TimeClass::Idle);
    EXPECT_EQ(rec.lines().back(), 9u);
    EXPECT_EQ(rec.points()[1][0], 10.0f);

    const std::vector<std::uint8_t> bytes = tarn::encode_trajectory(rec);
    ASSERT_EQ(bytes.size(), rec.size() * tarn::TRAJECTORY_STRIDE);
    // Second point: the segment end, cause corner (3), line 7, tool axis -Z.
    const tarn::TrajectorySample p1 = tarn::trajectory_sample(rec, 1);
    EXPECT_EQ(p1.kind, 0);
    EXPECT_EQ(p1.limit, 3);
    EXPECT_EQ(p1.line, 7u);
    EXPECT_EQ(p1.tool, 3);
    EXPECT_FLOAT_EQ(p1.feed, 600.0f);
    EXPECT_FLOAT_EQ(p1.seconds, 1.0f);
    EXPECT_EQ(p1.axis_z, -32767);
}

TEST(Accumulate, SegmentSamplesCarryTheMove) {
    // The velocity of a sample is direction x planned junction speed.
    Breakdown b;
    DecimatedTrajectory rec;
    double clock = 0;
    TimedSegment s = timed(5, 10, 1, LimitCause::ProgrammedFeed);
    s.motion.end = {3, 4, 0, 0, 0, 0};
    s.entry_speed = 10;
    s.exit_speed = 5;
    s.motion.spindle_speed = 8000;
    tarn::accumulate_segment(clock, s, b, &rec);
    rec.finish();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec.attributes()[1].spindle, 8000.0f);
    EXPECT_EQ(rec.attributes()[1].feed, 600.0f);
    EXPECT_EQ(rec.axis_positions()[1][1], 4.0f);
}

TEST(Accumulate, ProgramEnvelopeStartsAfterTheFirstSegment) {
    Breakdown b;
    double clock = 0;
    event(clock, EventKind::ToolChange, 1, 4, b);  // at the origin: not part of the extent
    TimedSegment s = timed(0, 10, 1, LimitCause::ProgrammedFeed);
    s.motion.start = {5, 5, 5, 0, 0, 0};
    s.motion.end = {8, 6, 4, 0, 0, 0};
    s.motion.length = std::sqrt(11.0);
    tarn::accumulate_segment(clock, s, b, nullptr);
    for (const auto& r : b.program_range) EXPECT_FALSE(r.has_value());
    tarn::start_program_envelope(b, s.motion.end);
    EXPECT_FALSE(b.skip_envelope);
    ASSERT_TRUE(b.program_range[0]);
    EXPECT_EQ(*b.program_range[0], (tarn::AxisRange{8, 8}));
    EXPECT_EQ(*b.program_range[3], (tarn::AxisRange{0, 0}));

    TimedSegment back = timed(0, 10, 1, LimitCause::ProgrammedFeed);
    back.motion.start = s.motion.end;
    back.motion.end = {-2, 6, 9, 0, 0, 0};
    back.motion.length = 1;
    tarn::accumulate_segment(clock, back, b, nullptr);
    EXPECT_EQ(*b.program_range[0], (tarn::AxisRange{-2, 8}));
    EXPECT_EQ(*b.program_range[2], (tarn::AxisRange{4, 9}));
    // Seeding again leaves a running envelope alone.
    tarn::start_program_envelope(b, {100, 100, 100, 0, 0, 0});
    EXPECT_EQ(*b.program_range[0], (tarn::AxisRange{-2, 8}));
}

// Moves planned by the real planner: the clock, the time classes and the
// per-cause sums add up to the segments' durations.
TEST(Accumulate, SumsEqualSegmentDurations) {
    tarn::Planner planner(3);
    tarn::MotionLimits limits;
    tarn::AxisLimits l;
    l.axis_count = 3;
    l.velocity = {200, 200, 100, 0, 0, 0};
    l.accel = {2000, 2000, 1000, 0, 0, 0};
    l.jerk = {20000, 20000, 10000, 0, 0, 0};
    l.corner_delta = {10, 10, 10, 0, 0, 0};
    l.block_processing_time = 0.001;
    l.cascade = 2;
    limits.cut = {{l}};
    tarn::AxisLimits r = l;
    r.in_position_time = 0.02;
    limits.rapid = {{r}};

    Breakdown b;
    DecimatedTrajectory rec;
    double clock = 0;
    double durations = 0, cut = 0, rapid = 0;
    std::size_t rapids = 0;
    std::size_t consumed = 0;
    auto drain = [&] {
        for (; consumed < planner.output.size(); ++consumed) {
            const TimedSegment& t = planner.output[consumed];
            tarn::accumulate_segment(clock, t, b, &rec);
            durations += t.duration;
            (t.motion.rapid ? rapid : cut) += t.duration;
            rapids += t.motion.rapid ? 1 : 0;
        }
    };
    tarn::AxisValues at{};
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (int i = 0; i < 300; ++i) {
        MotionRecord m;
        m.start = at;
        for (int a = 0; a < 3; ++a) m.end[a] = at[a] + (next() - 0.5) * 40;
        double sq = 0;
        for (int a = 0; a < 3; ++a) sq += (m.end[a] - m.start[a]) * (m.end[a] - m.start[a]);
        m.length = std::sqrt(sq);
        m.rapid = next() < 0.1;
        m.feed = m.rapid ? 500 : 5 + next() * 100;
        m.shape = next() < 0.3 ? tarn::MotionShape::arc(1 + next() * 20) : tarn::MotionShape::line();
        m.subdivided = m.shape.is_arc() && next() < 0.5;
        ASSERT_TRUE(tarn::append_segment(planner, limits, m));
        if (planner.pending.size() > planner.window) planner.flush(false);
        drain();
        at = m.end;
        if (next() < 0.05) {
            planner.flush(true);
            drain();
            event(clock, EventKind::Dwell, 0, 0.5, b, &rec);
            durations += 0.5;
        }
    }
    planner.flush(true);
    drain();
    rec.finish();

    EXPECT_NEAR(clock, durations, 1e-9);
    EXPECT_NEAR(b.class_seconds[0], cut, 1e-9);
    EXPECT_NEAR(b.class_seconds[1], rapid, 1e-9);
    EXPECT_NEAR(b.class_seconds[0] + b.class_seconds[1] + b.class_seconds[2], clock, 1e-9);
    const double caused = std::accumulate(b.cause_seconds.begin(), b.cause_seconds.end(), 0.0);
    EXPECT_NEAR(caused, cut, 1e-9);
    // Each cutting move counts in the rows it adds time to: the programmed
    // feed's, its own cause's, or both.
    std::uint64_t counted = std::accumulate(b.cause_segments.begin(), b.cause_segments.end(), std::uint64_t{0});
    EXPECT_GE(counted + rapids, 300u);
    EXPECT_LE(counted + 2 * rapids, 600u);
    for (const std::uint64_t n : b.cause_segments) EXPECT_LE(n + rapids, 300u);
    EXPECT_LE(b.ideal_seconds, cut + 1e-9);
    EXPECT_NEAR(rec.times().back(), clock, 1e-9);
}

}  // namespace

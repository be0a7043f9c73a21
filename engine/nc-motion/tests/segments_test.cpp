/*
 * Checks how a motion record and the limits of its axes become a plan segment with a speed cap,
 * the cause of that cap, acceleration, jerk and the speed allowed at the corner before it. Most
 * tests call build_segment directly with a previous segment or null. The append tests go through a
 * Planner, where the limits are looked up per move and the last pending segment acts as the
 * previous one, so order of appending matters. The last tests cover the remembered arc cap, the
 * speed shared by the pieces of an arc, and the count of pieces needed to reach a speed.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tarn/motion/segments.hpp"

namespace {

using tarn::AxisLimits;
using tarn::LimitCause;
using tarn::MotionRecord;
using tarn::MotionShape;
using tarn::Plane;
using tarn::PlanSegment;
using tarn::Planner;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// All three tracked axes get the same limits, so an expected path limit is the axis value divided
// by the largest direction component. Many expected numbers below depend on these values, so
// changing one here means reworking them.
AxisLimits limits3() {
    AxisLimits l;
    l.axis_count = 3;
    l.velocity = {50, 50, 50, 0, 0, 0};
    l.accel = {1000, 1000, 1000, 0, 0, 0};
    l.jerk = {10000, 10000, 10000, 0, 0, 0};
    l.corner_delta = {5, 5, 5, 0, 0, 0};
    l.block_processing_time = 0.002;
    l.in_position_time = 0.05;
    l.cascade = 2;
    return l;
}

// The length is taken over all six axes, tracked or not. Fields not assigned here keep the
// record's defaults, and a test that edits the end point afterwards must also set the length,
// since nothing recomputes it.
MotionRecord line(tarn::AxisValues from, tarn::AxisValues to, double feed) {
    MotionRecord m;
    m.start = from;
    m.end = to;
    double sq = 0;
    for (std::size_t i = 0; i < 6; ++i) sq += (to[i] - from[i]) * (to[i] - from[i]);
    m.length = std::sqrt(sq);
    m.feed = feed;
    m.motion = tarn::MotionMode::Linear;
    return m;
}

TEST(BuildSegment, SpeedCapAndCause) {
    struct Case {
        const char* name;
        tarn::AxisValues to;
        double feed;
        double max_speed;
        LimitCause cause;
    };
    // The cap is the lower of the feed and the tightest axis limit. On a tie the feed is named as
    // the cause, and a NaN or negative feed comes out as 0. For the diagonal, X allows 50 / 0.6 =
    // 83.3 and Y allows 50 / 0.8 = 62.5, so Y decides.
    const Case cases[] = {
        {"feed above the X limit", {10, 0, 0, 0, 0, 0}, 100, 50, LimitCause::AxisVelocity},
        {"feed equal to the limit", {10, 0, 0, 0, 0, 0}, 50, 50, LimitCause::ProgrammedFeed},
        {"feed below the limit", {10, 0, 0, 0, 0, 0}, 20, 20, LimitCause::ProgrammedFeed},
        {"feed 0", {10, 0, 0, 0, 0, 0}, 0, 0, LimitCause::ProgrammedFeed},
        {"feed NaN", {10, 0, 0, 0, 0, 0}, kNaN, 0, LimitCause::ProgrammedFeed},
        {"negative feed", {10, 0, 0, 0, 0, 0}, -5, 0, LimitCause::ProgrammedFeed},
        // 3-4-5 move: Y runs at 0.8 of the path speed and binds first.
        {"diagonal", {3, 4, 0, 0, 0, 0}, 1000, 62.5, LimitCause::AxisVelocity},
        {"infinite feed", {3, 4, 0, 0, 0, 0}, kInfinity, 62.5, LimitCause::AxisVelocity},
        // Axes beyond axis_count do not limit.
        {"only an untracked axis moves", {0, 0, 0, 0, 0, 7}, 30, 30, LimitCause::ProgrammedFeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanSegment s = tarn::build_segment(line({}, c.to, c.feed), limits3(), nullptr);
        EXPECT_DOUBLE_EQ(s.max_speed, c.max_speed);
        EXPECT_EQ(s.base_cause, c.cause);
    }
}

// The start is off the origin to show that direction comes from the difference (3, 4), not from
// the end point. Y, at 0.8 of the path, binds both values: 1000 / 0.8 = 1250 and 10000 / 0.8 =
// 12500. Without a previous segment there is no corner, hence the infinite cap.
TEST(BuildSegment, DirectionAccelJerkAndCopiedLimits) {
    const PlanSegment s = tarn::build_segment(line({1, 1, 0, 0, 0, 0}, {4, 5, 0, 0, 0, 0}, 10), limits3(), nullptr);
    EXPECT_DOUBLE_EQ(s.direction[0], 0.6);
    EXPECT_DOUBLE_EQ(s.direction[1], 0.8);
    EXPECT_EQ(s.direction[2], 0.0);
    EXPECT_DOUBLE_EQ(s.accel, 1250);
    EXPECT_DOUBLE_EQ(s.jerk, 12500);
    EXPECT_EQ(s.corner_cap, kInfinity);
    EXPECT_EQ(s.min_time, 0.002);
    EXPECT_EQ(s.in_position_time, 0.05);
    EXPECT_EQ(s.corner_delta, limits3().corner_delta);
    EXPECT_FALSE(s.in_position_stop);
    EXPECT_EQ(s.cascade, 2);
    EXPECT_EQ(s.motion.end[1], 5.0);

    MotionRecord plain = line({}, {0, 10, 0, 0, 0, 0}, 10);
    // A jerk of 0 marks a move without jerk limiting. It is distinct from infinity, which means
    // that jerk limiting is on but no axis bounds it.
    plain.jerk_limited = false;
    EXPECT_EQ(tarn::build_segment(plain, limits3(), nullptr).jerk, 0.0);
}

// With no direction no axis can bind, so the feed passes through unchanged and acceleration and
// jerk become infinite. Switching jerk limiting off still wins over that and gives 0.
TEST(BuildSegment, ZeroLengthMove) {
    MotionRecord m = line({1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}, 40);
    const PlanSegment s = tarn::build_segment(m, limits3(), nullptr);
    for (double d : s.direction) EXPECT_EQ(d, 0.0);
    EXPECT_EQ(s.max_speed, 40);
    EXPECT_EQ(s.accel, kInfinity);
    EXPECT_EQ(s.jerk, kInfinity);
    m.jerk_limited = false;
    EXPECT_EQ(tarn::build_segment(m, limits3(), nullptr).jerk, 0.0);

    // After an X move, the X component drops from 1 to 0: a corner on X.
    const PlanSegment prev = tarn::build_segment(line({}, {10, 0, 0, 0, 0, 0}, 40), limits3(), nullptr);
    EXPECT_DOUBLE_EQ(tarn::build_segment(m, limits3(), &prev).corner_cap, 5.0);

    // A length that is not finite gives no direction either.
    m.end = {1e308, 0, 0, 0, 0, 0};
    // Set by hand because line() worked out a length of 0 from the earlier end point.
    m.length = kInfinity;
    for (double d : tarn::build_segment(m, limits3(), nullptr).direction) EXPECT_EQ(d, 0.0);
}

// The centripetal cap is sqrt(clamp * r), here sqrt(1000 * 10) = 100, and the jerk cap is
// cbrt(jerk * r * r). The minimum feed raises a cap that is too low but never the programmed feed:
// a cap of 100 becomes 150, while a feed of 40 stays 40. A clamp of 0 means none is configured.
TEST(BuildSegment, ArcClamp) {
    struct Case {
        const char* name;
        double radius, clamp, min_feed, jerk_xy, feed;
        bool jerk_limited;
        Plane plane;
        double max_speed;
        LimitCause cause;
    };
    // cbrt(1000 * 10 * 10) is about 46.4, which is below the minimum feed of 60 used in one of the
    // rows.
    const double cbrt_1e5 = std::cbrt(1e5);  // r = 10, j = 1000
    const Case cases[] = {
        {"centripetal", 10, 1000, 0, 0, 200, false, Plane::Xy, 100, LimitCause::ArcClamp},
        {"raised to the minimum", 10, 1000, 150, 0, 200, false, Plane::Xy, 150, LimitCause::ArcClamp},
        {"feed below the clamp", 10, 1000, 0, 0, 40, false, Plane::Xy, 40, LimitCause::ProgrammedFeed},
        {"no clamp configured", 10, 0, 0, 0, 40, false, Plane::Xy, 40, LimitCause::ProgrammedFeed},
        {"infinite radius is no arc clamp", kInfinity, 1000, 0, 0, 40, false, Plane::Xy, 40, LimitCause::ProgrammedFeed},
        {"zero radius is no arc clamp", 0, 1000, 0, 0, 40, false, Plane::Xy, 40, LimitCause::ProgrammedFeed},
        {"jerk limit", 10, 0, 0, 1000, 200, true, Plane::Xy, cbrt_1e5, LimitCause::ArcClamp},
        {"jerk ignored without jerk limiting", 10, 0, 0, 1000, 200, false, Plane::Xy, 200, LimitCause::ProgrammedFeed},
        {"jerk limit raised to the minimum", 10, 0, 60, 1000, 200, true, Plane::Xy, 60, LimitCause::ArcClamp},
        // The YZ plane reads Y and Z: Z keeps the default 10000.
        {"YZ plane", 10, 0, 0, 1000, 200, true, Plane::Yz, cbrt_1e5, LimitCause::ArcClamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AxisLimits l = limits3();
        // Axis velocities are put far out of reach so that only the feed or the arc cap can decide
        // the result.
        l.velocity = {1e6, 1e6, 1e6, 0, 0, 0};
        l.arc_accel_clamp = c.clamp;
        l.arc_min_feed = c.min_feed;
        // Rows with 0 here keep the default jerk of 10000. They also switch jerk limiting off, so
        // that value has no part in their result.
        if (c.jerk_xy > 0) l.jerk[0] = l.jerk[1] = c.jerk_xy;
        MotionRecord m = line({}, {0, 0, 0, 0, 0, 0}, c.feed);
        m.length = 5;
        // Together with the length of 5 this gives the direction (0.6, 0, 0.8), so the piece has a
        // usable direction whichever plane the row selects.
        m.end = {3, 0, 4, 0, 0, 0};
        m.shape = MotionShape::arc(c.radius);
        m.jerk_limited = c.jerk_limited;
        m.plane = c.plane;
        const PlanSegment s = tarn::build_segment(m, l, nullptr);
        EXPECT_NEAR(s.max_speed, c.max_speed, 1e-9);
        EXPECT_EQ(s.base_cause, c.cause);
    }
}

// Each axis allows its corner delta divided by the change in its direction component, and the
// lowest result is the cap. A reversal takes X from 1 to -1, a change of 2, so 5 / 2 = 2.5. At 45
// degrees X changes by only 0.29 and Y by 0.71, so Y binds at about 7.07; at 135 degrees X changes
// by 1.71 and binds at about 2.93.
TEST(BuildSegment, CornerRuleJunctionSpeeds) {
    struct Case {
        const char* name;
        tarn::AxisValues prev_to, next_to;
        double corner_cap;
    };
    const double diag = std::sqrt(0.5);
    const Case cases[] = {
        {"straight on", {10, 0, 0, 0, 0, 0}, {20, 0, 0, 0, 0, 0}, kInfinity},
        // X drops by 1 and Y rises by 1: each axis jumps by v, so v = delta.
        {"90 degrees", {10, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0}, 5},
        {"reversal", {10, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 2.5},
        {"45 degrees", {10, 0, 0, 0, 0, 0}, {20, 10, 0, 0, 0, 0}, 5 / diag},
        {"135 degrees", {10, 0, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 0}, 5 / (1 + diag)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanSegment prev = tarn::build_segment(line({}, c.prev_to, 40), limits3(), nullptr);
        const PlanSegment next = tarn::build_segment(line(c.prev_to, c.next_to, 40), limits3(), &prev);
        // Infinity needs an exact comparison, because the difference of two infinities is NaN and
        // a tolerance check would fail on it.
        if (std::isinf(c.corner_cap)) {
            EXPECT_EQ(next.corner_cap, c.corner_cap);
        } else {
            EXPECT_NEAR(next.corner_cap, c.corner_cap, 1e-12);
        }
        EXPECT_EQ(next.min_time, 0.002);
    }
}

// A delta of 0 forces a stop only if that axis changes direction. From X to Y the Z component
// stays 0, so Z must not count and Y gives 5; from X to Z the component rises by 1 and the cap
// becomes 0.
TEST(BuildSegment, ZeroCornerDeltaStopsOnlyWhereItsAxisTurns) {
    AxisLimits l = limits3();
    l.corner_delta[2] = 0;
    const PlanSegment x = tarn::build_segment(line({}, {10, 0, 0, 0, 0, 0}, 40), l, nullptr);
    EXPECT_DOUBLE_EQ(tarn::build_segment(line({10, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0}, 40), l, &x).corner_cap, 5);
    EXPECT_EQ(tarn::build_segment(line({10, 0, 0, 0, 0, 0}, {10, 0, 10, 0, 0, 0}, 40), l, &x).corner_cap, 0);
    // The smaller of the two moves' deltas counts.
    AxisLimits tight = limits3();
    tight.corner_delta[1] = 1;
    // The previous segment x carries its own delta of 5 for Y and the new move brings 1, so the
    // corner uses 1. This is why a segment keeps a copy of its corner deltas.
    EXPECT_DOUBLE_EQ(tarn::build_segment(line({10, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0}, 40), tight, &x).corner_cap, 1);
    // A NaN delta stops the corner whichever of the two moves carries it.
    AxisLimits broken = limits3();
    broken.corner_delta[1] = kNaN;
    const PlanSegment bx = tarn::build_segment(line({}, {10, 0, 0, 0, 0, 0}, 40), broken, nullptr);
    // Both orders are checked because comparisons with NaN are false, so a plain minimum would
    // keep or lose the NaN depending on which side it stood.
    EXPECT_EQ(tarn::build_segment(line({10, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0}, 40), broken, &x).corner_cap, 0);
    EXPECT_EQ(tarn::build_segment(line({10, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0}, 40), limits3(), &bx).corner_cap, 0);
}

TEST(BuildSegment, FullStopsAndContinuations) {
    const PlanSegment cut = tarn::build_segment(line({}, {10, 0, 0, 0, 0, 0}, 40), limits3(), nullptr);

    MotionRecord rapid = line({10, 0, 0, 0, 0, 0}, {20, 0, 0, 0, 0, 0}, 500);
    rapid.rapid = true;
    // A rapid move forces a stop at both ends: its own corner cap is 0, and so is that of the
    // cutting move after it, although that move is not marked as a stop itself.
    const PlanSegment r = tarn::build_segment(rapid, limits3(), &cut);
    EXPECT_EQ(r.corner_cap, 0);  // even straight on
    EXPECT_TRUE(r.in_position_stop);
    EXPECT_EQ(r.min_time, 0.002);

    const PlanSegment after = tarn::build_segment(line({20, 0, 0, 0, 0, 0}, {30, 0, 0, 0, 0, 0}, 40), limits3(), &r);
    EXPECT_EQ(after.corner_cap, 0);
    EXPECT_FALSE(after.in_position_stop);

    AxisLimits checked = limits3();
    // With this flag in the limits, an ordinary cutting move is treated like a rapid one: it is
    // marked as a stop and the corner before it is capped at 0.
    checked.in_position_check = true;
    const PlanSegment c = tarn::build_segment(line({10, 0, 0, 0, 0, 0}, {20, 0, 0, 0, 0, 0}, 40), checked, &cut);
    EXPECT_EQ(c.corner_cap, 0);
    EXPECT_TRUE(c.in_position_stop);

    // A further piece of the same move flows on, even after a stop-marked
    // piece, with no second block processing time.
    MotionRecord piece = line({20, 0, 0, 0, 0, 0}, {20, 10, 0, 0, 0, 0}, 40);
    piece.subdivided = true;
    // The piece turns from X to Y right after a rapid move, so an ordinary move would be held to 0
    // here. Being a continuation overrides both the stop mark and the corner rule.
    const PlanSegment p = tarn::build_segment(piece, limits3(), &r);
    EXPECT_EQ(p.corner_cap, kInfinity);
    EXPECT_EQ(p.min_time, 0.0);
    // With nothing pending it starts a window like any move.
    const PlanSegment first = tarn::build_segment(piece, limits3(), nullptr);
    EXPECT_EQ(first.corner_cap, kInfinity);
    EXPECT_EQ(first.min_time, 0.002);
}

// Set and model fall back independently. Set 5 does not exist, so set 0 is used with model 1 kept,
// giving 1; model 9 does not exist, so model 0 of set 1 is used, giving 10.
TEST(SelectAxisLimits, FallsBackToSetAndModelZero) {
    tarn::MotionLimits limits;
    auto with_bpt = [](double t) {
        AxisLimits l = limits3();
        l.block_processing_time = t;
        return l;
    };
    // cut: sets 0..2, two models each; the time tells which entry was chosen.
    for (int s = 0; s < 3; ++s) {
        // The tens digit is the set and the last digit the model; the rapid table adds 100, so
        // picking the wrong table shows up as well.
        limits.cut.push_back({with_bpt(s * 10 + 0), with_bpt(s * 10 + 1)});
        limits.rapid.push_back({with_bpt(100 + s * 10), with_bpt(101 + s * 10)});
    }
    struct Case {
        bool rapid;
        std::uint8_t set, model;
        double chosen;
    };
    const Case cases[] = {
        {false, 0, 0, 0}, {false, 2, 1, 21}, {false, 5, 1, 1}, {false, 1, 9, 10}, {true, 1, 1, 111}, {true, 3, 0, 100},
    };
    for (const Case& c : cases) {
        MotionRecord m = line({}, {1, 0, 0, 0, 0, 0}, 10);
        m.rapid = c.rapid;
        m.dynamics = c.set;
        m.smoothing = c.model;
        const AxisLimits* l = tarn::select_axis_limits(limits, m);
        ASSERT_NE(l, nullptr);
        // The casts make the stream print numbers; a std::uint8_t would be printed as a character.
        EXPECT_EQ(l->block_processing_time, c.chosen) << int(c.set) << " " << int(c.model);
    }
}

TEST(AppendSegment, UsesLastPendingAndRefusesWithoutLimits) {
    Planner planner(4);
    tarn::MotionLimits limits;
    EXPECT_FALSE(tarn::append_segment(planner, limits, line({}, {1, 0, 0, 0, 0, 0}, 10)));
    // A set that exists but holds no models is a different case from no sets at all. Both are
    // refused and leave the pending list untouched.
    limits.cut.push_back({});
    EXPECT_FALSE(tarn::append_segment(planner, limits, line({}, {1, 0, 0, 0, 0, 0}, 10)));
    EXPECT_TRUE(planner.pending.empty());

    limits.cut[0].push_back(limits3());
    ASSERT_TRUE(tarn::append_segment(planner, limits, line({}, {10, 0, 0, 0, 0, 0}, 40)));
    ASSERT_TRUE(tarn::append_segment(planner, limits, line({10, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0}, 40)));
    ASSERT_EQ(planner.pending.size(), 2u);
    EXPECT_EQ(planner.pending[0].corner_cap, kInfinity);
    // No previous segment is passed in: the 90 degree corner is found only because the second
    // append reads the first one from the pending list.
    EXPECT_DOUBLE_EQ(planner.pending[1].corner_cap, 5);
    // Rapid moves have no rapid limits here.
    MotionRecord rapid = line({}, {1, 0, 0, 0, 0, 0}, 10);
    rapid.rapid = true;
    // Limits for cutting moves are not used as a substitute, so the rapid move is refused.
    EXPECT_FALSE(tarn::append_segment(planner, limits, rapid));
}

// A segment is built in its slot without being cleared first: in a slot
// that held another segment, every field must still come out as a freshly
// built segment has it (a move without a usable length included, whose
// direction is all zeros).
TEST(AppendSegment, ReusedSlotMatchesAFreshSegment) {
    tarn::MotionLimits limits;
    // The rapid limits differ from the cutting ones in stop check and cascade, so values left over
    // from the cutting segment that held the slot before would be noticed.
    AxisLimits in_position = limits3();
    in_position.in_position_check = true;
    in_position.cascade = 3;
    limits.cut.push_back({limits3()});
    limits.rapid.push_back({in_position});
    MotionRecord zero = line({1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}, 40);
    MotionRecord endless = line({}, {1e308, 0, 0, 0, 0, 0}, 40);
    endless.length = kInfinity;
    MotionRecord rapid = line({}, {3, -4, 0, 0, 0, 0}, 100);
    rapid.rapid = true;
    MotionRecord arc = line({}, {0, 2, 1, 0, 0, 0}, 60);
    arc.shape = MotionShape::arc(1.5);
    // As a continuation it must come out with an infinite corner cap and a minimum time of 0,
    // where the slot's former segment had a finite cap and a block time.
    arc.subdivided = true;
    const MotionRecord moves[] = {zero, endless, rapid, arc};
    for (const MotionRecord& move : moves) {
        SCOPED_TRACE(testing::Message() << move.length << " " << move.rapid);
        Planner planner(4);
        // Fill the slots with other segments, then empty the list without
        // giving up its memory.
        ASSERT_TRUE(tarn::append_segment(planner, limits, line({}, {7, 5, 3, 0, 0, 0}, 30)));
        ASSERT_TRUE(tarn::append_segment(planner, limits, line({7, 5, 3, 0, 0, 0}, {-2, 4, 9, 0, 0, 0}, 45)));
        planner.pending.clear();
        const PlanSegment previous = tarn::build_segment(line({}, {0, 0, 5, 0, 0, 0}, 20), limits3(), nullptr);
        // This takes the first slot, so the move under test lands in the second one, over the
        // segment that ended at (-2, 4, 9). It also serves as the previous segment for both the
        // appended and the expected result.
        planner.pending.push_back(previous);
        ASSERT_TRUE(tarn::append_segment(planner, limits, move));
        const PlanSegment& got = planner.pending.back();
        const PlanSegment want =
            tarn::build_segment(move, move.rapid ? in_position : limits3(), &previous);
        // Compares the records byte by byte, so a field added to the record later is covered
        // without a change here.
        EXPECT_EQ(std::memcmp(&got.motion, &want.motion, sizeof(MotionRecord)), 0);
        for (std::size_t i = 0; i < tarn::kPlanAxes; ++i) {
            // Comparing bits tells -0.0 from 0.0, which an ordinary equality check would accept as
            // the same.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got.direction[i]), std::bit_cast<std::uint64_t>(want.direction[i]));
            EXPECT_EQ(got.corner_delta[i], want.corner_delta[i]);
        }
        EXPECT_EQ(got.max_speed, want.max_speed);
        EXPECT_EQ(got.accel, want.accel);
        EXPECT_EQ(got.jerk, want.jerk);
        EXPECT_EQ(got.corner_cap, want.corner_cap);
        EXPECT_EQ(got.min_time, want.min_time);
        EXPECT_EQ(got.in_position_time, want.in_position_time);
        EXPECT_EQ(got.in_position_stop, want.in_position_stop);
        EXPECT_EQ(got.base_cause, want.base_cause);
        EXPECT_EQ(got.cascade, want.cascade);
    }
}

// The pieces of one arc share a remembered cap; whatever changes between
// arcs (radius, plane, jerk limiting, the limits in force) must give the cap
// worked out afresh.
TEST(AppendSegment, RememberedArcCapFollowsEveryChange) {
    Planner planner(4);
    tarn::MotionLimits limits;
    AxisLimits base = limits3();
    base.velocity = {1e6, 1e6, 1e6, 0, 0, 0};
    base.arc_accel_clamp = 2000;
    // The jerk differs per axis so that a change of plane can change the cap: planes containing X
    // are held by 300, YZ by 5e6.
    base.jerk = {300, 5e6, 1e7, 0, 0, 0};
    AxisLimits other = base;  // a second smoothing mode with other arc values
    other.arc_accel_clamp = 0;
    other.arc_min_feed = 30;
    limits.cut.push_back({base, other});
    struct Piece {
        double radius;
        Plane plane;
        bool jerk_limited;
        std::uint8_t smoothing;
    };
    // The order is part of the test. Repeated rows let the remembered cap be reused, and the
    // others alter radius, plane, jerk limiting or smoothing against the row before, so a stale
    // cap would carry over into the next result.
    const Piece pieces[] = {
        {5, Plane::Xy, true, 0},    {5, Plane::Xy, true, 0},     {0.5, Plane::Xy, true, 0},
        {0.5, Plane::Yz, true, 0},  {0.5, Plane::Yz, false, 0},  {5000, Plane::Yz, false, 0},
        {5000, Plane::Zx, true, 0}, {5000, Plane::Zx, true, 1},  {50, Plane::Zx, true, 1},
        {50, Plane::Zx, true, 0},   {50, Plane::Xy, true, 0},    {50, Plane::Xy, true, 0},
    };
    // Declared outside the loop so that it lives across all pieces; a new one per piece would have
    // nothing to remember.
    tarn::ArcCapMemo memo;
    for (const Piece& p : pieces) {
        SCOPED_TRACE(testing::Message() << p.radius << " " << int(p.plane) << " " << p.jerk_limited << " "
                                        << int(p.smoothing));
        MotionRecord m = line({}, {1, 1, 1, 0, 0, 0}, 400);
        m.shape = MotionShape::arc(p.radius);
        m.plane = p.plane;
        m.jerk_limited = p.jerk_limited;
        m.smoothing = p.smoothing;
        // Emptied so that each piece is appended without a previous segment, matching the null
        // passed for the fresh one below.
        planner.pending.clear();
        ASSERT_TRUE(tarn::append_segment(planner, limits, m, &memo));
        const PlanSegment fresh = tarn::build_segment(m, p.smoothing == 0 ? base : other, nullptr);
        EXPECT_EQ(planner.pending.back().max_speed, fresh.max_speed);
        EXPECT_EQ(planner.pending.back().base_cause, fresh.base_cause);
        // The cap is also compared directly because the feed can hide it. With radius 5000 the
        // clamp allows sqrt(2000 * 5000) = 3162, far above the feed of 400, so the segment's speed
        // would look right even with a wrong cap.
        EXPECT_EQ(memo.cap(m, *tarn::select_axis_limits(limits, m)),
                  tarn::arc_cap(m, p.smoothing == 0 ? base : other));
    }
}

// Pieces of an arc point in different directions, so one cap can serve them all only if it does
// not exceed the lowest axis limit, Y's 25. A feed of 25 still qualifies; at 30 a piece running
// along Y would be held to 25, so no shared cap is returned.
TEST(ArcCruise, SharedCapOnlyWhenNoDirectionBoundsIt) {
    AxisLimits l;
    l.axis_count = 3;
    l.velocity = {50, 25, 100, 0, 0, 0};
    l.accel = {1500, 1500, 1500, 0, 0, 0};
    l.arc_accel_clamp = 1000;
    l.arc_min_feed = 1;
    tarn::MotionLimits limits;
    limits.cut = {{l}};
    tarn::MotionRecord piece;
    piece.shape = tarn::MotionShape::arc(50.0);
    piece.subdivided = true;
    piece.length = 0.6;
    struct Case {
        double feed;  // mm/s
        bool shared;
        double cap;
    };
    // The clamp for r 50 is sqrt(1000 * 50) = 223.6 mm/s.
    const Case cases[] = {{20.0, true, 20.0}, {25.0, true, 25.0}, {30.0, false, 0.0}};
    for (const Case& c : cases) {
        piece.feed = c.feed;
        const auto cruise = tarn::arc_cruise(limits, piece, 3u, nullptr);
        // Must come before the value is read, and it ends the test on a mismatch. The row that
        // expects no cruise then skips the remaining checks.
        ASSERT_EQ(cruise.has_value(), c.shared) << c.feed;
        if (!cruise) continue;
        EXPECT_EQ(cruise->cap, c.cap);
        EXPECT_EQ(cruise->cause, tarn::LimitCause::ProgrammedFeed);
        // The weakest case is a piece running along a single axis, which gets that axis's 1500
        // undivided; a slanted piece spreads the load and gets more.
        EXPECT_EQ(cruise->weakest.accel, 1500.0);
    }
    // A small radius: the clamp sets the cap, below both axes.
    piece.shape = tarn::MotionShape::arc(0.5);
    piece.feed = 100.0;
    const auto clamped = tarn::arc_cruise(limits, piece, 3u, nullptr);
    ASSERT_TRUE(clamped.has_value());
    EXPECT_EQ(clamped->cause, tarn::LimitCause::ArcClamp);
    // sqrt(1000 * 0.5) is about 22.4, under Y's limit of 25, so the cap can be shared although the
    // feed of 100 is far higher.
    EXPECT_DOUBLE_EQ(clamped->cap, std::sqrt(500.0));
    // The first piece of an arc keeps its corner and block time: no cruise.
    piece.subdivided = false;
    EXPECT_FALSE(tarn::arc_cruise(limits, piece, 3u, nullptr).has_value());
}

TEST(ArcCruise, SegmentsToReachWalksThePlannersRamp) {
    tarn::PlanSegment piece;
    piece.motion.length = 0.2;
    piece.max_speed = 100.0;
    piece.accel = 1000.0;
    // Plain ramps: sqrt(2 A L k) for k pieces, 20 * sqrt(k) mm/s.
    const std::size_t plain = tarn::segments_to_reach(piece, 100.0, 1000);
    EXPECT_GE(plain, 25u);
    EXPECT_LE(plain, 26u);
    // 24 pieces reach about 98 and 25 reach 100, so a target of 99 lies clear of the rounding and
    // the count is exact.
    EXPECT_EQ(tarn::segments_to_reach(piece, 99.0, 1000), 25u);
    // When the target is not reached within the given limit, the result is the limit plus one. Ten
    // pieces reach only about 63, so the answer is 11.
    EXPECT_EQ(tarn::segments_to_reach(piece, 100.0, 10), 11u);
    // A stronger axis never needs more pieces; no acceleration never gets there.
    tarn::PlanSegment stronger = piece;
    stronger.accel = 1500.0;
    EXPECT_LE(tarn::segments_to_reach(stronger, 100.0, 1000), plain);
    piece.accel = 0.0;
    EXPECT_EQ(tarn::segments_to_reach(piece, 100.0, 1000), 1001u);
}

}  // namespace

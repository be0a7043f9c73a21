#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "tarn/motion/planner.hpp"

namespace {

using tarn::LimitCause;
using tarn::PlanSegment;
using tarn::Planner;
using tarn::TimedSegment;

constexpr double kInf = std::numeric_limits<double>::infinity();

PlanSegment segment(double length, double max_speed, double accel, double jerk = 0.0, std::uint8_t cascade = 1) {
    PlanSegment p;
    p.motion.length = length;
    p.motion.feed = max_speed;
    p.max_speed = max_speed;
    p.accel = accel;
    p.jerk = jerk;
    p.cascade = cascade;
    p.corner_cap = kInf;
    return p;
}

// ---- timing of one segment -------------------------------------------------

TEST(TimeSegment, WorkedValues) {
    struct Case {
        double length, max_speed, accel, jerk;
        std::uint8_t cascade;
        double entry, exit, time, peak;
    };
    const Case cases[] = {
        {100, 10, 100, 12345, 1, 0, 0, 10.1, 10},
        {100, 100, 1000, 10000, 2, 0, 0, 1.2, 100},
        {100, 100, 1000, 10000, 3, 0, 0, 1.244949, 100},
        {1, 100, 1000, 0, 1, 0, 0, 0.0632456, 31.62278},
        {10, 100, 1000, 100000, 2, 50, 50, 0.125, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const auto t = tarn::time_segment(segment(c.length, c.max_speed, c.accel, c.jerk, c.cascade), c.entry, c.exit);
        EXPECT_NEAR(t.motion_time, c.time, 5e-7);
        EXPECT_NEAR(t.peak_speed, c.peak, 5e-6);
    }
}

TEST(TimeSegment, DegenerateInputs) {
    struct Case {
        double length, max_speed, accel;
        double time, peak;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0, 10, 100, 0, 0},         {-1, 10, 100, 0, 0},   {nan, 10, 100, 0, 0},  {kInf, 10, 100, 0, 0},
        {10, 0, 100, 0, 0},         {10, kInf, 100, 0, 0}, {10, nan, 100, 0, 0},  {10, 5, 0, 2, 5},
        {10, 5, kInf, 2, 5},        {10, 5, nan, 2, 5},    {10, 5, -3, 2, 5},
    };
    for (const Case& c : cases) {
        const auto t = tarn::time_segment(segment(c.length, c.max_speed, c.accel), 0, 0);
        EXPECT_EQ(t.motion_time, c.time) << c.length << " " << c.max_speed << " " << c.accel;
        EXPECT_EQ(t.peak_speed, c.peak);
    }
}

TEST(TimeSegment, NearRestThresholdChoosesTheJerkLimitedRamp) {
    // Threshold 0.001 x 100 = 0.1 mm/s. Deceleration to rest is jerk-limited
    // in both: dv 100, a 1000, T 0.1 + 0.01, distance 5.5.
    const PlanSegment p = segment(100, 100, 1000, 100000, 2);
    const double dec_time = 0.11, dec_dist = 5.5;
    // From 0.05: a = min(1000, sqrt(99.95e5)) = 1000; T = 0.09995 + 0.01.
    const double slow_acc = 0.09995 + 0.01;
    const double slow = slow_acc + dec_time + (100 - (0.05 + 100) / 2 * slow_acc - dec_dist) / 100;
    // From 0.2: a plain ramp, T = 99.8 / 1000.
    const double fast_acc = 0.0998;
    const double fast = fast_acc + dec_time + (100 - (0.2 + 100) / 2 * fast_acc - dec_dist) / 100;
    EXPECT_NEAR(tarn::time_segment(p, 0.05, 0).motion_time, slow, 1e-12);
    EXPECT_NEAR(tarn::time_segment(p, 0.2, 0).motion_time, fast, 1e-12);
}

// The distance a ramp between the speeds `low` and `high` covers on p, the
// slow way: ramps from or to near rest with two or three filter stages build
// up their acceleration at the jerk limit; all others are plain.
double ramp_distance(const PlanSegment& p, double low, double high) {
    const double stages = p.cascade >= 2 && p.jerk > 0.0 && std::isfinite(p.jerk) ? (p.cascade >= 3 ? 1.5 : 1.0) : 0.0;
    const double dv = high - low;
    if (dv == 0.0) return 0.0;
    double t = dv / p.accel;
    if (low <= 0.001 * p.max_speed && stages > 0.0) {
        const double a = std::fmin(p.accel, std::sqrt(dv * p.jerk / stages));
        t = dv / a + stages * a / p.jerk;
    }
    return (low + high) / 2.0 * t;
}

// The peak of a segment too short to reach its cap, found the slow and sure
// way: 60 halvings of the speed range between the higher end speed and the
// cap.
double bisected_peak(double length, double cap, double accel, double jerk, int cascade, double vs, double ve) {
    const PlanSegment p = segment(length, cap, accel, jerk, static_cast<std::uint8_t>(cascade));
    double lo = std::fmax(vs, ve);
    double hi = cap;
    for (int step = 0; step < 60; ++step) {
        const double mid = (lo + hi) / 2.0;
        if (ramp_distance(p, vs, mid) + ramp_distance(p, ve, mid) > length) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return std::fmax((lo + hi) / 2.0, std::fmax(vs, ve));
}

TEST(TimeSegment, PeakAgreesWithABisection) {
    const double lengths[] = {1e-4, 0.01, 0.3, 2.0, 40.0};
    const double caps[] = {1.0, 33.3, 500.0};
    const double accels[] = {50.0, 1000.0, 20000.0};
    const double jerks[] = {0.0, 500.0, 1e5, 1e8};
    const double shares[] = {0.0, 0.0005, 0.01, 0.4, 0.9};  // of the cap, for entry and exit
    int compared = 0;
    for (const double length : lengths) {
        for (const double cap : caps) {
            for (const double accel : accels) {
                for (const double jerk : jerks) {
                    for (const int cascade : {1, 2, 3}) {
                        for (const double in : shares) {
                            for (const double out : shares) {
                                const PlanSegment p =
                                    segment(length, cap, accel, jerk, static_cast<std::uint8_t>(cascade));
                                const auto t = tarn::time_segment(p, in * cap, out * cap);
                                if (t.peak_speed >= cap) continue;  // cruises: no peak search
                                const double want =
                                    bisected_peak(length, cap, accel, jerk, cascade, in * cap, out * cap);
                                EXPECT_NEAR(t.peak_speed, want, 1e-9 * want)
                                    << length << " " << cap << " " << accel << " " << jerk << " " << cascade << " "
                                    << in << " " << out;
                                ++compared;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 1000);  // the grid reaches the peak search, not only cruising
}

TEST(TimeSegment, JunctionSpeedsAboveTheCapAreClamped) {
    const PlanSegment p = segment(100, 10, 100);
    const auto t = tarn::time_segment(p, 50, 1e9);
    EXPECT_DOUBLE_EQ(t.motion_time, 10.0);
    EXPECT_DOUBLE_EQ(t.peak_speed, 10.0);
}

// Every planned segment lasts what time_segment gives it between the speeds
// planned at its ends, bit for bit: a pattern of moves repeated many times
// (each stroke between the same speeds again, the kept times answering),
// strokes that differ from an earlier one only in their cap, acceleration,
// jerk, ramp stages or length, and a second run on the buffers of the first, whose
// kept times carry over.
TEST(PlannerFlush, EverySegmentTakesTheTimeOfItsSpeeds) {
    tarn::PlannerBuffers buffers;
    for (int run = 0; run < 2; ++run) {
        Planner planner(3, std::move(buffers));
        std::vector<PlanSegment> sent;  // in program order, as the output comes
        std::size_t checked = 0;
        const auto check = [&] {
            for (const TimedSegment& out : planner.output) {
                const auto t = tarn::time_segment(sent[checked++], out.entry_speed, out.exit_speed);
                ASSERT_EQ(out.duration, t.motion_time) << checked << ": " << out.entry_speed << " -> " << out.exit_speed;
                ASSERT_EQ(out.peak_speed, t.peak_speed) << checked;
            }
            planner.output.clear();
        };
        for (int pass = 0; pass < 200; ++pass) {
            // A short stroke, a long one, one whose cap is lower, and a
            // stop every fifth pass: the same few segments between the same
            // few pairs of speeds, and now and then one not met before.
            const double strokes[][3] = {{2.0, 100.0, 800.0}, {30.0, 100.0, 800.0}, {5.0, 40.0, 500.0}};
            for (const auto& stroke : strokes) {
                const double accel = stroke[2] * (pass % 3 == 0 ? 1.5 : 1.0);
                PlanSegment p = segment(stroke[0] + (run == 1 && pass % 7 == 0 ? 0.5 : 0.0),
                                        stroke[1] * ((pass / 30) % 2 == 1 ? 0.6 : 1.0), accel,
                                        pass % 4 == 0 ? 8000.0 : 16000.0, pass % 2 == 0 ? 2 : 3);
                if (pass % 5 == 0) p.corner_cap = 0.0;
                planner.pending.push_back(p);
                sent.push_back(p);
            }
            planner.flush(false);
            check();
        }
        planner.flush(true);
        check();
        EXPECT_EQ(checked, sent.size());
        buffers = planner.release_buffers();
    }
}

// ---- flush: window handling --------------------------------------------------

TEST(PlannerFlush, EmptyWindowOrSinglePendingInPartialFlushDoesNothing) {
    Planner planner(4);
    planner.carried_speed = 3.5;
    planner.flush(false);
    planner.flush(true);
    EXPECT_TRUE(planner.output.empty());
    EXPECT_EQ(planner.carried_speed, 3.5);

    planner.pending.push_back(segment(10, 10, 100));
    planner.flush(false);
    EXPECT_TRUE(planner.output.empty());
    EXPECT_EQ(planner.pending.size(), 1u);
    EXPECT_EQ(planner.carried_speed, 3.5);
}

TEST(PlannerFlush, PartialFlushKeepsTheLastSegmentPending) {
    Planner planner(2);
    for (std::uint32_t line = 1; line <= 3; ++line) {
        PlanSegment p = segment(100, 10, 100);
        p.motion.source.line = line;
        planner.pending.push_back(p);
    }
    planner.flush(false);
    ASSERT_EQ(planner.output.size(), 2u);
    ASSERT_EQ(planner.pending.size(), 1u);
    EXPECT_EQ(planner.pending[0].motion.source.line, 3u);
    EXPECT_EQ(planner.output[0].motion.source.line, 1u);
    EXPECT_EQ(planner.output[1].exit_speed, planner.carried_speed);
    EXPECT_DOUBLE_EQ(planner.carried_speed, 10.0);  // the window may end at the cap

    planner.flush(true);
    ASSERT_EQ(planner.output.size(), 3u);
    EXPECT_EQ(planner.output[2].entry_speed, 10.0);
    EXPECT_EQ(planner.output[2].exit_speed, 0.0);
    EXPECT_EQ(planner.carried_speed, 0.0);
    EXPECT_TRUE(planner.pending.empty());
}

TEST(PlannerFlush, TheWindowAlwaysEndsAtRest) {
    // The last segment is short: braking within it caps the junction before it
    // at sqrt(2 x 100 x 0.01). A window now ends at rest whether or not its
    // last segment stops, so the in-position flag no longer matters here.
    for (const bool stop : {false, true}) {
        Planner planner(1);
        planner.pending = {segment(100, 10, 100), segment(100, 10, 100), segment(0.01, 10, 100)};
        planner.pending[2].in_position_stop = stop;
        planner.flush(false);
        ASSERT_EQ(planner.output.size(), 2u);
        EXPECT_NEAR(planner.carried_speed, std::sqrt(2.0), 1e-12) << stop;
    }
}

TEST(PlannerFlush, TheCarriedSpeedIsTheEntrySpeed) {
    Planner planner(1);
    planner.carried_speed = 4.0;
    planner.pending = {segment(100, 10, 100), segment(100, 10, 100)};
    planner.flush(false);
    EXPECT_EQ(planner.output[0].entry_speed, 4.0);

    // A carried speed is no longer lowered by the next flush (the planner
    // only carries speeds from which it could stop in view), so consecutive
    // segments join exactly.
    Planner braking(1);
    braking.carried_speed = 10.0;
    braking.pending = {segment(0.08, 10, 100)};
    braking.flush(true);
    EXPECT_EQ(braking.output[0].entry_speed, 10.0);
    EXPECT_EQ(braking.output[0].exit_speed, 0.0);
}

TEST(PlannerFlush, SegmentsLeaveOnceTheirSpeedsAreFixed) {
    // Long segments at their caps: every junction reaches its cap at once,
    // so nothing later can change them and they settle before `window`
    // segments follow; they are handed on in batches of `window`.
    Planner planner(3);
    for (int i = 0; i < 4; ++i) planner.pending.push_back(segment(100, 10, 100));
    planner.flush(false);
    ASSERT_EQ(planner.output.size(), 3u);
    EXPECT_EQ(planner.pending.size(), 1u);
    EXPECT_EQ(planner.carried_speed, 10.0);

    // Short ones: a segment waits until `window` segments follow it, and its
    // exit speed is what lets the machine stop at the end of the last one.
    Planner window(3);
    window.carried_speed = 100.0;
    for (int i = 0; i < 4; ++i) window.pending.push_back(segment(0.5, 100, 100));
    window.flush(false);
    EXPECT_TRUE(window.output.empty());
    EXPECT_EQ(window.pending.size(), 4u);
    for (int i = 0; i < 2; ++i) window.pending.push_back(segment(0.5, 100, 100));
    window.flush(false);
    ASSERT_EQ(window.output.size(), 3u);
    // 1.5 mm of braking at 100 mm/s^2 after each.
    for (const TimedSegment& t : window.output) { EXPECT_NEAR(t.exit_speed, 10.0 * std::sqrt(3.0), 1e-12); }
}

// ---- flush: durations and causes --------------------------------------------

struct CauseCase {
    const char* name;
    double length, max_speed, accel, corner_cap, min_time, carried;
    LimitCause base;
    double duration;  // < 0: not checked
    LimitCause cause;
    double peak;      // < 0: not checked
};

TEST(PlannerFlush, DurationAndCauseOfOneSegment) {
    // A final flush from `carried`: exit 0, so the deceleration from a cruise
    // at 10 mm/s over 100 mm adds 10 / (2 A) to L / V = 10 s; its relative
    // excess is 0.5 / A.
    const CauseCase cases[] = {
        {"zero length takes min_time", 0, 10, 100, kInf, 0.002, 0, LimitCause::ArcClamp, 0.002, LimitCause::BlockRate, 0},
        {"zero length without min_time", 0, 10, 100, kInf, 0, 0, LimitCause::ArcClamp, 0, LimitCause::ArcClamp, 0},
        {"min_time above motion time", 1, 100, kInf, kInf, 0.5, 0, LimitCause::ProgrammedFeed, 0.5, LimitCause::BlockRate, 100},
        {"excess within a millionth", 100, 10, 1e6, kInf, 0, 10, LimitCause::AxisVelocity, 10.000005, LimitCause::AxisVelocity, 10},
        {"excess above a millionth", 100, 10, 1e5, kInf, 0, 10, LimitCause::AxisVelocity, 10.00005, LimitCause::Accel, 10},
        {"excess above, corner cap below cap", 100, 10, 1e5, 5, 0, 10, LimitCause::AxisVelocity, 10.00005, LimitCause::Corner, 10},
        {"from rest, corner cap below cap", 100, 10, 100, 2, 0, 0, LimitCause::ProgrammedFeed, 10.1, LimitCause::Corner, 10},
        {"from rest, corner cap equals cap", 100, 10, 100, 10, 0, 0, LimitCause::ProgrammedFeed, 10.1, LimitCause::Accel, 10},
        {"no acceleration limit", 100, 10, kInf, 0, 0, 0, LimitCause::ArcClamp, 10, LimitCause::ArcClamp, 10},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Planner planner(1);
        planner.carried_speed = c.carried;
        PlanSegment p = segment(c.length, c.max_speed, c.accel);
        p.corner_cap = c.corner_cap;
        p.min_time = c.min_time;
        p.base_cause = c.base;
        planner.pending.push_back(p);
        planner.flush(true);
        ASSERT_EQ(planner.output.size(), 1u);
        const TimedSegment& out = planner.output[0];
        if (c.duration >= 0) { EXPECT_NEAR(out.duration, c.duration, 1e-9); }
        EXPECT_EQ(out.cause, c.cause);
        if (c.peak >= 0) { EXPECT_DOUBLE_EQ(out.peak_speed, c.peak); }
        EXPECT_EQ(out.max_speed, c.max_speed);
    }
}

TEST(PlannerFlush, InPositionTimeIsSkippedBetweenPiecesOfOneMove) {
    struct Case {
        bool next_is_piece;
        bool final;
        double first_duration;
    };
    // Each segment runs without ramps for 1 s; settling adds 0.25 s.
    const Case cases[] = {{false, false, 1.25}, {true, false, 1.0}, {false, true, 1.25}, {true, true, 1.0}};
    for (const Case& c : cases) {
        Planner planner(1);
        PlanSegment rapid = segment(10, 10, kInf);
        rapid.in_position_stop = true;
        rapid.in_position_time = 0.25;
        planner.pending = {rapid, rapid, rapid};
        planner.pending[1].motion.subdivided = c.next_is_piece;
        planner.flush(c.final);
        ASSERT_GE(planner.output.size(), 2u);
        EXPECT_DOUBLE_EQ(planner.output[0].duration, c.first_duration) << c.next_is_piece << c.final;
        // The segment after the piece is a new move: it settles.
        EXPECT_DOUBLE_EQ(planner.output[1].duration, 1.25);
        if (c.final) { EXPECT_DOUBLE_EQ(planner.output[2].duration, 1.25); }
    }
}

TEST(PlannerFlush, NegativeOrMissingSettlingTimeAddsNothing) {
    for (const double settle : {-1.0, std::numeric_limits<double>::quiet_NaN()}) {
        Planner planner(1);
        PlanSegment p = segment(10, 10, kInf);
        p.in_position_stop = true;
        p.in_position_time = settle;
        planner.pending.push_back(p);
        planner.flush(true);
        EXPECT_DOUBLE_EQ(planner.output[0].duration, 1.0);
    }
}

TEST(PlannerFlush, CornerCapLimitsTheJunction) {
    Planner planner(4);
    planner.pending = {segment(100, 10, 100), segment(100, 10, 100), segment(100, 20, 100)};
    planner.pending[1].corner_cap = 3.0;
    planner.pending[2].corner_cap = 0.0;
    planner.flush(true);
    ASSERT_EQ(planner.output.size(), 3u);
    EXPECT_DOUBLE_EQ(planner.output[0].exit_speed, 3.0);
    EXPECT_DOUBLE_EQ(planner.output[1].entry_speed, 3.0);
    EXPECT_DOUBLE_EQ(planner.output[1].exit_speed, 0.0);
    EXPECT_EQ(planner.output[1].cause, LimitCause::Corner);
}

// ---- properties over random chains -----------------------------------------

// The least time to cover `length` between the junction speeds vs and ve
// with speed cap `cap` and acceleration `accel` (a trapezoid or triangle).
// No jerk-limited ramp can be faster. Negative when the speeds cannot be
// joined within the length.
double trapezoid_optimum(double length, double cap, double accel, double vs, double ve) {
    const double d_acc = (cap * cap - vs * vs) / (2 * accel);
    const double d_dec = (cap * cap - ve * ve) / (2 * accel);
    if (length >= d_acc + d_dec) return (cap - vs) / accel + (cap - ve) / accel + (length - d_acc - d_dec) / cap;
    const double peak = std::sqrt((2 * accel * length + vs * vs + ve * ve) / 2);
    if (peak < std::max(vs, ve) * (1 - 1e-9)) return -1;
    return (2 * peak - vs - ve) / accel;
}

struct Chain {
    std::vector<PlanSegment> segments;  // as pushed, program order
    std::vector<std::size_t> final_after;  // final flush after these counts (an event)
    std::size_t window = 1;
};

Chain random_chain(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto pick = [&](double p) { return unit(rng) < p; };
    Chain chain;
    chain.window = 1 + static_cast<std::size_t>(unit(rng) * 60);
    const std::size_t count = 1 + static_cast<std::size_t>(unit(rng) * 60);
    for (std::size_t i = 0; i < count; ++i) {
        PlanSegment p;
        p.motion.source.line = static_cast<std::uint32_t>(i + 1);
        p.motion.length = pick(0.1) ? 0.0 : std::pow(10.0, -3.0 + 5.0 * unit(rng));
        p.motion.feed = std::pow(10.0, -1.0 + 4.0 * unit(rng));
        p.max_speed = pick(0.5) ? p.motion.feed : p.motion.feed * (0.05 + 0.95 * unit(rng));
        p.accel = pick(0.1) ? kInf : std::pow(10.0, 1.0 + 3.0 * unit(rng));
        p.jerk = pick(0.2) ? 0.0 : std::pow(10.0, 2.0 + 5.0 * unit(rng));
        p.cascade = static_cast<std::uint8_t>(1 + static_cast<int>(unit(rng) * 3));
        p.corner_cap = pick(0.2) ? 0.0 : pick(0.3) ? kInf : p.max_speed * 2.0 * unit(rng);
        p.min_time = pick(0.5) ? 0.0 : 0.004 * unit(rng);
        p.in_position_stop = pick(0.15);
        p.in_position_time = p.in_position_stop ? 0.05 * unit(rng) : 0.0;
        p.motion.subdivided = pick(0.25);
        p.base_cause = static_cast<LimitCause>(static_cast<int>(unit(rng) * 3));
        chain.segments.push_back(p);
        if (pick(0.05)) chain.final_after.push_back(i + 1);
    }
    return chain;
}

// Drives the planner as the pipeline does: flush partially when more than
// `window` segments wait, completely at events and at the end.
std::vector<TimedSegment> run_chain(const Chain& chain, std::vector<bool>& window_start) {
    Planner planner(chain.window);
    std::vector<TimedSegment> all;
    window_start.assign(chain.segments.size(), false);
    std::size_t events = 0;
    bool fresh = true;
    std::size_t consumed = 0;
    auto drain = [&] {
        for (; consumed < planner.output.size(); ++consumed) all.push_back(planner.output[consumed]);
    };
    for (std::size_t i = 0; i < chain.segments.size(); ++i) {
        if (fresh) window_start[i] = true;
        fresh = false;
        planner.pending.push_back(chain.segments[i]);
        if (planner.pending.size() > planner.window) planner.flush(false);
        drain();
        EXPECT_LE(planner.pending.size(), 2 * chain.window + 1);
        if (events < chain.final_after.size() && chain.final_after[events] == i + 1) {
            ++events;
            planner.flush(true);
            drain();
            EXPECT_TRUE(planner.pending.empty());
            EXPECT_EQ(planner.carried_speed, 0.0);
            fresh = true;
        }
    }
    planner.flush(true);
    drain();
    EXPECT_EQ(planner.carried_speed, 0.0);
    EXPECT_TRUE(planner.pending.empty());
    return all;
}

bool usable(double x) { return std::isfinite(x) && x > 0; }

// The highest speed a ramp on p whose lower speed is v reaches within p's
// length, by halving: no ramp covers less than a plain flank, so it lies
// between v and the plain flank's reach.
double exact_reach(const PlanSegment& p, double v) {
    const double l = p.motion.length;
    if (!usable(p.accel) || !usable(l)) return v;
    double lo = v;
    double hi = std::sqrt(2 * p.accel * l + v * v);
    const bool shaped = p.cascade >= 2 && usable(p.jerk) && v <= 0.001 * p.max_speed;
    if (!shaped || ramp_distance(p, v, hi) <= l) return hi;
    for (int step = 0; step < 64; ++step) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        (ramp_distance(p, v, mid) > l ? hi : lo) = mid;
    }
    return lo;
}

// The speed the passes plan with after p from speed v: its exact reach, but
// never more than any faster start up to the near-rest speed reaches (a
// jerk-shaped ramp with some speed at its start can reach less). The least
// is found by a golden-section search over that band.
double reach(double v, const PlanSegment& p) {
    const double near_rest = 0.001 * p.max_speed;
    const bool shaped = p.cascade >= 2 && usable(p.jerk) && usable(p.max_speed);
    if (!shaped || v > near_rest || !usable(p.accel) || !usable(p.motion.length)) return exact_reach(p, v);
    double a = v, b = near_rest;
    double least = std::fmin(exact_reach(p, a), exact_reach(p, b));
    const double g = (std::sqrt(5.0) - 1) / 2;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = exact_reach(p, c), fd = exact_reach(p, d);
    for (int step = 0; step < 40; ++step) {
        least = std::fmin(least, std::fmin(fc, fd));
        if (fc < fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a), fc = exact_reach(p, c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a), fd = exact_reach(p, d);
        }
    }
    least = std::fmin(least, std::fmin(fc, fd));
    return least;
}

TEST(PlannerFlush, ARampOutOfRestIsPlannedWithItsOwnShape) {
    // 1 mm out of rest, then a long segment. Plain ramps reach sqrt(2 A L) =
    // 44.72 mm/s at the junction. An S-curve ramp (J 1e4: A is reached only
    // after 100 mm/s) to dv takes 2 sqrt(dv / J) and covers dv^1.5 / sqrt(J),
    // so from rest 1 mm reaches (1 x 100)^(2/3) = 21.544 mm/s; snap-limited
    // ones (c = 1.5) (100 / sqrt(1.5))^(2/3) = 18.821 mm/s. The planner plans
    // with what a start anywhere up to the near-rest speed (0.1 mm/s)
    // reaches, which here is the reach from 0.1: a little less.
    for (const std::uint8_t cascade : {1, 2, 3}) {
        SCOPED_TRACE(static_cast<int>(cascade));
        const PlanSegment p = segment(1, 100, 1000, 1e4, cascade);
        Planner planner(4);
        planner.pending = {p, segment(1000, 100, 1000, 1e4, cascade)};
        planner.flush(true);
        ASSERT_EQ(planner.output.size(), 2u);
        const TimedSegment& out = planner.output[0];
        if (cascade == 1) {
            EXPECT_NEAR(out.exit_speed, std::sqrt(2000.0), 1e-12);
            EXPECT_NEAR(out.duration, std::sqrt(2000.0) / 1000, 1e-12);
            continue;
        }
        const double from_rest = cascade == 2 ? std::cbrt(1e4) : std::cbrt(1e4 / 1.5);
        EXPECT_NEAR(exact_reach(p, 0.0), from_rest, 1e-9 * from_rest);
        EXPECT_NEAR(out.exit_speed, exact_reach(p, 0.1), 1e-9 * from_rest);
        EXPECT_LT(out.exit_speed, from_rest);
        EXPECT_GT(out.exit_speed, from_rest * 0.998);
        // The ramp the profile times out of rest fits the length, with the
        // time the shape gives.
        EXPECT_LE(ramp_distance(p, 0.0, out.exit_speed), 1.0);
        EXPECT_NEAR(out.duration, tarn::time_segment(p, 0.0, out.exit_speed).motion_time, 1e-15);
        EXPECT_LE(out.duration, 2 * std::sqrt((cascade == 2 ? 1.0 : 1.5) * from_rest / 1e4) * 1.001);
    }
}

// A short jerk-shaped segment after a long one: the junction between them
// is the lesser of its cap (here the first segment's speed) and the speed
// from which the short one still stops within its length. A cap just above
// that reach leaves the reach; a cap below it, near or far, is the junction
// speed exactly, however the reach is worked out.
TEST(PlannerFlush, AReachFromRestJustAboveOrBelowTheCap) {
    for (const std::uint8_t cascade : {2, 3}) {
        for (const double length : {1.0, 0.05}) {
            const PlanSegment shorter = segment(length, 100, 1000, 1e4, cascade);
            const double r = reach(0.0, shorter);
            for (const double share : {1.0 + 1e-7, 1.0 + 1e-5, 1.0 - 1e-7, 1.0 - 1e-5, 1.0 - 1e-3, 0.5}) {
                SCOPED_TRACE(::testing::Message() << "cascade " << int{cascade} << " length " << length << " cap "
                                                  << share << " x reach");
                const double cap = r * share;
                Planner planner(4);
                planner.pending = {segment(1000, cap, 1000, 1e4, cascade), shorter};
                planner.flush(true);
                ASSERT_EQ(planner.output.size(), 2u);
                const double junction = planner.output[0].exit_speed;
                EXPECT_EQ(planner.output[1].entry_speed, junction);
                if (share > 1.0) {
                    EXPECT_NEAR(junction, r, 1e-10 * r);
                    EXPECT_LT(junction, cap);
                } else {
                    EXPECT_EQ(junction, cap);
                }
            }
        }
    }
}

// The end (one past the last segment) of the stretch between two events that
// holds segment k.
std::size_t stretch_end(const Chain& chain, std::size_t k) {
    for (const std::size_t e : chain.final_after) {
        if (e > k) return e;
    }
    return chain.segments.size();
}

// The last segment a plan of segment k has in view.
std::size_t view_end(const Chain& chain, std::size_t k) {
    const std::size_t last = stretch_end(chain, k) - 1;
    return last - k <= chain.window ? last : k + chain.window;
}

TEST(PlannerProperties, RandomChainsKeepEveryLimit) {
    std::mt19937_64 rng(20240611);
    for (int trial = 0; trial < 3000; ++trial) {
        const Chain chain = random_chain(rng);
        std::vector<bool> window_start;
        const std::vector<TimedSegment> out = run_chain(chain, window_start);
        ASSERT_EQ(out.size(), chain.segments.size());
        for (std::size_t k = 0; k < out.size(); ++k) {
            const PlanSegment& p = chain.segments[k];
            const TimedSegment& t = out[k];
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " segment " << k);
            ASSERT_EQ(t.motion.source.line, p.motion.source.line);  // program order, none lost
            const double eps = 1e-9 * (1 + p.max_speed);

            // Speeds: never above the cap, the junction's corner cap, or the
            // neighbour's cap; a window starts from rest.
            EXPECT_GE(t.entry_speed, 0.0);
            EXPECT_GE(t.exit_speed, 0.0);
            EXPECT_LE(t.entry_speed, p.max_speed + eps);
            EXPECT_LE(t.exit_speed, p.max_speed + eps);
            EXPECT_LE(t.peak_speed, p.max_speed);
            EXPECT_LE(t.entry_speed, p.corner_cap + eps);
            if (window_start[k]) { EXPECT_EQ(t.entry_speed, 0.0); }
            if (k + 1 < out.size()) {
                EXPECT_LE(t.exit_speed, chain.segments[k + 1].max_speed + eps);
                // The next segment starts exactly as fast as this one ends.
                EXPECT_EQ(out[k + 1].entry_speed, t.exit_speed);
                if (window_start[k + 1]) { EXPECT_EQ(t.exit_speed, 0.0); }
            } else {
                EXPECT_EQ(t.exit_speed, 0.0);
            }

            // The machine can still stop within what it had in view, each
            // segment braking with its own ramps.
            double brake = 0;
            for (std::size_t i = view_end(chain, k); i > k; --i) brake = exact_reach(chain.segments[i], brake);
            EXPECT_LE(t.exit_speed, brake * (1 + 1e-9) + 1e-12);

            // The segment's own ramp joins its two junction speeds within its
            // length.
            const double length = p.motion.length;
            if (length > 0 && std::isfinite(p.accel)) {
                const double low = std::fmin(t.entry_speed, t.exit_speed);
                const double high = std::fmax(t.entry_speed, t.exit_speed);
                EXPECT_LE(ramp_distance(p, low, high), length * (1 + 1e-9) + 1e-12);
            }

            // Time: positive and finite, never below a cruise at the programmed
            // feed, nor below the trapezoid optimum between its junction speeds.
            EXPECT_TRUE(std::isfinite(t.duration));
            if (length > 0 || p.min_time > 0) {
                EXPECT_GT(t.duration, 0.0);
            } else {
                EXPECT_GE(t.duration, 0.0);
            }
            EXPECT_GE(t.duration, p.min_time);
            EXPECT_GE(t.duration * (1 + 1e-9), length / p.motion.feed);
            const double motion = tarn::time_segment(p, t.entry_speed, t.exit_speed).motion_time;
            EXPECT_LE(t.duration, std::max(motion, p.min_time) + p.in_position_time + 1e-12);
            EXPECT_GE(t.duration + 1e-12, std::max(motion, p.min_time));
            if (length > 0 && std::isfinite(p.accel)) {
                const double optimum = trapezoid_optimum(length, p.max_speed, p.accel, t.entry_speed, t.exit_speed);
                EXPECT_GE(optimum, 0.0);
                EXPECT_GE(motion * (1 + 1e-9) + 1e-12, optimum);
                // Plain ramps reach the optimum.
                if (p.cascade == 1 || p.jerk == 0.0) { EXPECT_NEAR(motion, optimum, 1e-9 * optimum + 1e-12); }
            }
            EXPECT_EQ(t.cause == LimitCause::BlockRate, p.min_time > motion);
        }
    }
}

// ---- against a plan made from scratch ---------------------------------------

struct Planned {
    double entry, exit, duration;
    LimitCause cause;
};

// What a controller that reads `window` blocks ahead can do, planned slowly:
// every segment from scratch, with the `window` segments after it in view
// and a stop at the far end of the view (or at the next event, or the end).
std::vector<Planned> plan_from_scratch(const Chain& chain) {
    const std::vector<PlanSegment>& seg = chain.segments;
    std::vector<Planned> out;
    // The same reaches are asked for again and again: each is searched for once.
    std::map<std::pair<std::size_t, double>, double> known;
    const auto reach_of = [&](double v, std::size_t i) {
        const auto [at, added] = known.try_emplace({i, v}, 0.0);
        if (added) at->second = reach(v, seg[i]);
        return at->second;
    };
    double entry = 0;
    for (std::size_t k = 0; k < seg.size(); ++k) {
        const std::size_t end = stretch_end(chain, k);
        double w = 0;
        for (std::size_t i = view_end(chain, k); i > k; --i) {
            const double cap = std::fmin(seg[i].corner_cap, std::fmin(seg[i - 1].max_speed, seg[i].max_speed));
            w = std::fmin(cap, reach_of(w, i));
        }
        const double exit = std::fmin(w, reach_of(entry, k));
        const PlanSegment& p = seg[k];
        const double t = tarn::time_segment(p, entry, exit).motion_time;
        double duration = std::fmax(t, p.min_time);
        const bool continued = k + 1 < end && seg[k + 1].motion.subdivided;
        if (p.in_position_stop && !continued && p.in_position_time > 0) duration += p.in_position_time;
        LimitCause cause = p.base_cause;
        if (p.min_time > t) {
            cause = LimitCause::BlockRate;
        } else if (p.max_speed > 0 && t > p.motion.length / p.max_speed * 1.000001) {
            cause = p.max_speed > p.corner_cap ? LimitCause::Corner : LimitCause::Accel;
        }
        out.push_back(Planned{entry, exit, duration, cause});
        entry = k + 1 == end ? 0.0 : exit;
    }
    return out;
}

TEST(PlannerProperties, MatchesAPlanMadeFromScratch) {
    std::mt19937_64 rng(8150);
    for (int trial = 0; trial < 3000; ++trial) {
        const Chain chain = random_chain(rng);
        std::vector<bool> window_start;
        const std::vector<TimedSegment> out = run_chain(chain, window_start);
        const std::vector<Planned> ref = plan_from_scratch(chain);
        ASSERT_EQ(out.size(), ref.size());
        for (std::size_t k = 0; k < out.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " window " << chain.window << " segment " << k);
            EXPECT_NEAR(out[k].entry_speed, ref[k].entry, 1e-9 * (1 + ref[k].entry));
            EXPECT_NEAR(out[k].exit_speed, ref[k].exit, 1e-9 * (1 + ref[k].exit));
            // A junction speed at the very edge of what a jerk-shaped ramp
            // reaches is where a segment's time is least well conditioned:
            // the last bits of a speed found by halving instead of in closed
            // form show there as their square root.
            EXPECT_NEAR(out[k].duration, ref[k].duration, 1e-7 * (1 + ref[k].duration));
            EXPECT_EQ(out[k].cause, ref[k].cause);
        }
    }
}

double total_time(Chain chain, std::size_t window) {
    chain.window = window;
    std::vector<bool> window_start;
    double total = 0;
    for (const TimedSegment& t : run_chain(chain, window_start)) total += t.duration;
    return total;
}

// Seeing further ahead never makes the machine slower, and stopping at every
// junction never makes it faster: over chains as drawn (plain, S-curve and
// snap-limited ramps mixed), and over the same chains with S-curve or
// snap-limited ramps only, where every ramp out of rest is jerk-shaped.
TEST(PlannerProperties, ALargerWindowIsNeverSlower) {
    std::mt19937_64 rng(4242);
    for (int trial = 0; trial < 300; ++trial) {
        Chain drawn = random_chain(rng);
        for (const int shaping : {0, 2, 3}) {
            Chain chain = drawn;
            if (shaping > 0) {
                for (PlanSegment& p : chain.segments) {
                    p.cascade = static_cast<std::uint8_t>(shaping);
                    if (p.jerk == 0.0) p.jerk = 1e4;
                }
            }
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " shaping " << shaping);
            const double whole = total_time(chain, chain.segments.size() + 1);
            double previous = total_time(chain, 1);
            for (std::size_t w = 2; w <= std::min<std::size_t>(chain.segments.size() + 1, 60); ++w) {
                const double t = total_time(chain, w);
                EXPECT_GE(previous * (1 + 1e-12) + 1e-12, t) << "window " << w;
                previous = t;
            }
            EXPECT_GE(previous * (1 + 1e-12) + 1e-12, whole);

            Chain stops = chain;
            for (PlanSegment& p : stops.segments) p.corner_cap = 0.0;
            EXPECT_GE(total_time(stops, chain.window) * (1 + 1e-12) + 1e-12, total_time(chain, chain.window));
        }
    }
}

TEST(PlannerProperties, TotalTimeNeverBelowTheTimeAtProgrammedFeed) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 500; ++trial) {
        const Chain chain = random_chain(rng);
        std::vector<bool> window_start;
        const std::vector<TimedSegment> out = run_chain(chain, window_start);
        double total = 0, at_feed = 0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            total += out[k].duration;
            at_feed += chain.segments[k].motion.length / chain.segments[k].motion.feed;
        }
        EXPECT_GE(total * (1 + 1e-9), at_feed) << trial;
    }
}

// The pending list is reserved once; flushing removes from its front in place.
TEST(PlannerFlush, PendingListNeverReallocates) {
    Planner planner(3);
    const auto* data = planner.pending.data();
    for (int i = 0; i < 100; ++i) {
        planner.pending.push_back(segment(1, 10, 100));
        if (planner.pending.size() > planner.window) planner.flush(false);
    }
    EXPECT_EQ(planner.pending.data(), data);
    EXPECT_EQ(planner.output.size() + planner.pending.size(), 100u);
}

// The window size comes from the machine file unbounded: a huge one must not
// reserve (or overflow) up front, and the window still works.
TEST(PlannerFlush, HugeWindowReservesBoundedMemory) {
    for (const std::size_t size : {std::numeric_limits<std::size_t>::max() / 2, std::numeric_limits<std::size_t>::max()}) {
        Planner planner(size);
        EXPECT_EQ(planner.window, size);
        EXPECT_LT(planner.pending.capacity(), std::size_t{1} << 20);
        for (int i = 0; i < 5; ++i) {
            planner.pending.push_back(segment(1, 10, 100));
            if (planner.pending.size() > planner.window) planner.flush(false);
        }
        EXPECT_TRUE(planner.output.empty());
        planner.flush(true);
        EXPECT_EQ(planner.output.size(), 5u);
        EXPECT_EQ(planner.carried_speed, 0.0);
    }
}

}  // namespace

// The motion stage: a block's output handed over in the machine's order,
// and the middle of a long arc booked as one stretch that comes out as the
// planner would have timed its pieces.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "tarn/motion/stage.hpp"

namespace {

using tarn::CruiseStretch;
using tarn::MachineEvent;
using tarn::MotionRecord;
using tarn::TimedSegment;

TEST(Stage, HandOverOrder) {
    std::vector<MotionRecord> moves(2);
    moves[0].source.line = 1;
    moves[1].source.line = 2;
    std::vector<MachineEvent> events(1);
    events[0].source.line = 9;
    for (const bool moved : {true, false}) {
        std::vector<std::uint32_t> order;
        tarn::hand_over_block(
            moved, moves, events, {}, [&](const MotionRecord& m) { order.push_back(m.source.line); },
            [&](const MachineEvent& e) { order.push_back(e.source.line); });
        EXPECT_EQ(order, moved ? std::vector<std::uint32_t>({1, 9, 2}) : std::vector<std::uint32_t>({9, 1, 2}));
    }
    // In the order they were made (a cycle's holes): the event after both
    // moves, or between them, whatever `moved` says.
    for (const std::uint32_t after : {0u, 1u, 2u}) {
        std::vector<std::uint32_t> order;
        const std::uint32_t made[] = {after};
        tarn::hand_over_block(
            true, moves, events, made, [&](const MotionRecord& m) { order.push_back(m.source.line); },
            [&](const MachineEvent& e) { order.push_back(e.source.line); });
        std::vector<std::uint32_t> expected{1, 2};
        expected.insert(expected.begin() + after, 9);
        EXPECT_EQ(order, expected);
    }
    std::vector<std::uint32_t> order;
    tarn::hand_over_block(
        true, std::span<const MotionRecord>(), events, {}, [&](const MotionRecord& m) { order.push_back(m.source.line); },
        [&](const MachineEvent& e) { order.push_back(e.source.line); });
    EXPECT_EQ(order, std::vector<std::uint32_t>({9}));
}

// Everything the stage hands on, in order: each piece with the time it
// takes (a stretch's pieces each at its speed) and each event.
struct Collected final : tarn::MotionSink {
    struct Item {
        std::uint32_t line = 0;
        double seconds = 0.0;
        bool event = false;
    };
    std::vector<Item> items;
    std::uint64_t stretches = 0;
    std::uint64_t stretch_pieces = 0;

    void take_segments(std::span<const TimedSegment> segments) override {
        for (const TimedSegment& s : segments) items.push_back({s.motion.source.line, s.duration, false});
    }
    void take_stretch(const CruiseStretch& stretch, std::span<const MotionRecord> pieces) override {
        ++stretches;
        stretch_pieces += stretch.count;
        if (pieces.empty()) {
            items.push_back({stretch.first.source.line, stretch.length / stretch.speed, false});
            return;
        }
        EXPECT_EQ(pieces.size(), stretch.count);
        for (const MotionRecord& piece : pieces) items.push_back({piece.source.line, piece.length / stretch.speed});
    }
    void take_event(const MachineEvent& event) override { items.push_back({event.source.line, 0.0, true}); }
};

tarn::MotionLimits limits(std::uint64_t window) {
    tarn::AxisLimits l;
    l.axis_count = 3;
    l.velocity = {200, 200, 100, 0, 0, 0};
    l.accel = {1500, 1500, 1500, 0, 0, 0};
    l.corner_delta = {10, 10, 10, 0, 0, 0};
    l.arc_accel_clamp = 2000;
    l.lookahead_blocks = window;
    tarn::MotionLimits all;
    all.cut = {{l}};
    all.rapid = {{l}};
    all.lookahead = window;
    return all;
}

// A full circle of radius 5 in `count` pieces, numbered by line from
// `line`, then a line back to the centre.
std::vector<MotionRecord> circle(std::uint32_t count, std::uint32_t line, double feed) {
    std::vector<MotionRecord> moves;
    const double step = 2.0 * std::numbers::pi / count;
    const double chord = 2.0 * 5.0 * std::sin(step / 2.0);
    for (std::uint32_t k = 0; k < count; ++k) {
        MotionRecord m;
        m.start = {5.0 * std::cos(step * k), 5.0 * std::sin(step * k), 0, 0, 0, 0};
        m.end = {5.0 * std::cos(step * (k + 1)), 5.0 * std::sin(step * (k + 1)), 0, 0, 0, 0};
        m.length = chord;
        m.feed = feed;
        m.jerk_limited = false;
        m.shape = tarn::MotionShape::arc(5.0);
        m.subdivided = k > 0;
        m.motion = tarn::MotionMode::ArcCcw;
        m.source.line = line + k;
        moves.push_back(m);
    }
    MotionRecord back;
    back.start = moves.back().end;
    back.length = 5.0;
    back.feed = feed;
    back.motion = tarn::MotionMode::Linear;
    back.source.line = line + count;
    moves.push_back(back);
    return moves;
}

Collected run(bool stretches, bool keep_pieces, std::uint64_t window, double feed) {
    const tarn::MotionLimits all = limits(window);
    tarn::Planner planner(window);
    Collected sink;
    tarn::MotionStage stage(planner, all, sink, stretches, keep_pieces);
    const std::vector<MotionRecord> first = circle(400, 10, feed);
    const std::vector<MotionRecord> second = circle(400, 1000, feed);
    std::vector<MachineEvent> events(1);
    events[0].source.line = 999;
    // The first block moves, then its event; the second has no events.
    stage.take_block(true, {std::span<const MotionRecord>(first).first(1), nullptr, events, {}});
    stage.take_block(false, {std::span<const MotionRecord>(first).subspan(1), nullptr, {}, {}});
    stage.take_block(false, {second, nullptr, {}, {}});
    stage.finish();
    stage.finish();  // nothing more
    return sink;
}

TEST(Stage, StretchesComeOutAsThePlannerTimesEveryPiece) {
    for (const std::uint64_t window : {1u, 30u, 200u}) {
        for (const double feed : {20.0, 60.0, 150.0}) {  // feed-bound, the arc clamp, the axes
            SCOPED_TRACE(std::to_string(window) + " " + std::to_string(feed));
            const Collected every = run(false, false, window, feed);
            const Collected kept = run(true, true, window, feed);
            const Collected booked = run(true, false, window, feed);
            EXPECT_EQ(every.stretches, 0u);
            EXPECT_EQ(every.items.size(), 803u);
            // Kept pieces: the same items in the same order, each as long.
            ASSERT_EQ(kept.items.size(), every.items.size());
            double total = 0.0;
            for (std::size_t i = 0; i < every.items.size(); ++i) {
                EXPECT_EQ(kept.items[i].line, every.items[i].line) << i;
                EXPECT_EQ(kept.items[i].event, every.items[i].event) << i;
                EXPECT_NEAR(kept.items[i].seconds, every.items[i].seconds, 1e-12) << i;
                total += every.items[i].seconds;
            }
            EXPECT_EQ(every.items[1].line, 999u);  // the event after the block's move
            // Booked in one: the stretch stands for its pieces.
            EXPECT_EQ(booked.stretches, kept.stretches);
            EXPECT_EQ(booked.items.size() - booked.stretches + booked.stretch_pieces, every.items.size());
            double booked_total = 0.0;
            for (const auto& item : booked.items) booked_total += item.seconds;
            EXPECT_NEAR(booked_total, total, 1e-9 * total);
            if (window > 1 && feed < 100.0) {
                EXPECT_GT(booked.stretches, 0u);
            }
        }
    }
}

}  // namespace

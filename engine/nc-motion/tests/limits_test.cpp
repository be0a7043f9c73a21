/*
 * Checks how a machine description is turned into the per-axis limits that motion planning uses.
 * The tests share one synthetic machine whose values differ from axis to axis and between its two
 * motion models, so a value read from the wrong place gives a wrong number. The first tests query
 * one combination of model, rapid or cutting, and acceleration set at a time. The last one builds
 * the table of all combinations and compares it with those single queries.
 */
#include <gtest/gtest.h>

#include "tarn/motion/limits.hpp"

namespace {

using tarn::Axis;
using tarn::AxisLimits;
using tarn::DynamicsSet;
using tarn::Machine;
using tarn::MotionModel;

// The scale multiplies every limit, so a result tells which axis it came from. Velocities go in
// per minute and come out per second, while acceleration and jerk pass through unchanged.
Axis make_axis(std::uint8_t letter, double scale) {
    Axis axis;
    axis.letter = letter;
    axis.rapid_velocity = 30000.0 * scale;
    axis.cut_velocity_max = 12000.0 * scale;
    axis.rapid_accel = 4000.0 * scale;
    axis.cut_accel = 2000.0 * scale;
    axis.jerk = 50000.0 * scale;
    return axis;
}

Machine seven_axis_machine() {
    Machine machine;
    const char letters[] = "XYZABCU";
    // Scales run from 1 for X to 7 for U. The fixed count of 7 keeps the string's terminating zero
    // from becoming an axis.
    for (int i = 0; i < 7; ++i) machine.axes.push_back(make_axis(static_cast<std::uint8_t>(letters[i]), i + 1.0));
    // Only Y gets its own corner delta; the other axes show the fallback to the model's value.
    machine.axes[1].corner_velocity_delta = 120.0;
    // Acceleration set 3 lives in slot 1 and is selected by index 2.
    machine.axes[0].dynamics[1] = DynamicsSet{600.0, 300.0, 10.0, 5.0, 7.0};
    // Differs from the models' 0.01 so that the rapid test can tell which source was used.
    machine.rapid_in_position_time = 0.05;
    MotionModel continuous;
    continuous.corner_axis_velocity_delta = 600.0;
    continuous.arc_accel_clamp = 1500.0;
    continuous.arc_min_feedrate = 90.0;
    continuous.block_processing_time = 0.002;
    continuous.in_position_time = 0.01;
    continuous.lookahead_blocks = 40;
    continuous.cascade = 3;
    // Copied only after the shared fields are set, so the two models differ just in the
    // in-position check and the cascade.
    MotionModel exact = continuous;
    exact.in_position_check = true;
    exact.cascade = 1;
    machine.motion_models = {continuous, exact};
    return machine;
}

TEST(AxisLimits, CuttingValuesAreConvertedToSecondsAndAxesBeyondSixIgnored) {
    const Machine machine = seven_axis_machine();
    const auto limits = tarn::axis_limits(machine, 0, false, 0);
    // Stops the test here on an empty result, because the lines below dereference it.
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->axis_count, 6u);
    EXPECT_DOUBLE_EQ(limits->velocity[0], 200.0);  // 12000 mm/min
    EXPECT_DOUBLE_EQ(limits->accel[2], 6000.0);
    EXPECT_DOUBLE_EQ(limits->jerk[5], 300000.0);
    EXPECT_DOUBLE_EQ(limits->corner_delta[0], 10.0);  // the model's 600 mm/min
    EXPECT_DOUBLE_EQ(limits->corner_delta[1], 2.0);   // the axis's own 120 mm/min
    EXPECT_DOUBLE_EQ(limits->arc_accel_clamp, 1500.0);
    EXPECT_DOUBLE_EQ(limits->arc_min_feed, 1.5);
    EXPECT_DOUBLE_EQ(limits->block_processing_time, 0.002);
    EXPECT_DOUBLE_EQ(limits->in_position_time, 0.01);
    EXPECT_EQ(limits->lookahead_blocks, 40u);
    EXPECT_EQ(limits->cascade, 3);
    EXPECT_FALSE(limits->in_position_check);
}

TEST(AxisLimits, RapidTakesRapidValuesAndTheMachinesSettlingTime) {
    const Machine machine = seven_axis_machine();
    const auto limits = tarn::axis_limits(machine, 1, true, 0);
    ASSERT_TRUE(limits.has_value());
    // X has scale 1: 30000 mm/min / 60 = 500 mm/s.
    EXPECT_DOUBLE_EQ(limits->velocity[0], 500.0);
    EXPECT_DOUBLE_EQ(limits->accel[0], 4000.0);
    EXPECT_DOUBLE_EQ(limits->in_position_time, 0.05);
    EXPECT_EQ(limits->cascade, 1);
    EXPECT_TRUE(limits->in_position_check);
}

TEST(AxisLimits, DynamicsSetIndexSelectsOverridesOnlyWhereGiven) {
    const Machine machine = seven_axis_machine();
    struct Case {
        std::uint8_t index;
        double x_velocity;  // mm/s, cutting
        double x_jerk;
    };
    // Index 0 means the axis's own values and index n reads slot n - 1. For index 2 that gives 300
    // / 60 = 5 mm/s and a jerk of 7; indexes without an override fall back to the axis's own
    // values.
    const Case cases[] = {
        {0, 200.0, 50000.0}, {1, 200.0, 50000.0},  // set 2: not overridden
        {2, 5.0, 7.0},                              // set 3: overridden
        {7, 200.0, 50000.0}, {8, 200.0, 50000.0}, {255, 200.0, 50000.0},
    };
    for (const Case& c : cases) {
        // The cast makes the trace print a number, as a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(static_cast<int>(c.index));
        const auto limits = tarn::axis_limits(machine, 0, false, c.index);
        ASSERT_TRUE(limits.has_value());
        EXPECT_DOUBLE_EQ(limits->velocity[0], c.x_velocity);
        EXPECT_DOUBLE_EQ(limits->jerk[0], c.x_jerk);
        EXPECT_DOUBLE_EQ(limits->velocity[1], 400.0);  // Y has no override
        EXPECT_DOUBLE_EQ(limits->corner_delta[0], 10.0);  // sets never change the corner delta
    }
}

TEST(AxisLimits, SmoothingModeBeyondTheModelsIsAbsent) {
    const Machine machine = seven_axis_machine();
    // With two models, 2 is the first index out of range.
    EXPECT_FALSE(tarn::axis_limits(machine, 2, false, 0).has_value());
    EXPECT_FALSE(tarn::axis_limits(machine, 255, true, 0).has_value());
    Machine bare;
    EXPECT_FALSE(tarn::axis_limits(bare, 0, false, 0).has_value());
}

TEST(AxisLimits, FewAxesLeaveTheOtherSlotsZero) {
    Machine machine = seven_axis_machine();
    machine.axes.resize(3);
    const auto limits = tarn::axis_limits(machine, 0, false, 0);
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->axis_count, 3u);
    for (std::size_t i = 3; i < tarn::kPlanAxes; ++i) {
        EXPECT_EQ(limits->velocity[i], 0.0);
        // The model's 600 mm/min fallback must not leak into slots that have no axis.
        EXPECT_EQ(limits->corner_delta[i], 0.0);
    }
}

// One list per acceleration set up to the highest any axis defines, one
// entry per motion model in each, and the largest look-ahead of them all.
TEST(MotionLimits, EverySetAndModelOfTheMachine) {
    Machine machine = seven_axis_machine();
    // The larger value sits in the second model, so taking the first model's 40 would fail.
    machine.motion_models[1].lookahead_blocks = 90;
    const auto all = tarn::motion_limits(machine);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->cut.size(), 3u);  // set 3 is the highest defined
    ASSERT_EQ(all->rapid.size(), 3u);
    // Set 1 has no override on any axis, yet it still needs a full entry holding the base values.
    for (std::size_t set = 0; set < 3; ++set) {
        ASSERT_EQ(all->cut[set].size(), 2u);
        ASSERT_EQ(all->rapid[set].size(), 2u);
        for (std::uint8_t mode = 0; mode < 2; ++mode) {
            const auto cut = tarn::axis_limits(machine, mode, false, static_cast<std::uint8_t>(set));
            const auto rapid = tarn::axis_limits(machine, mode, true, static_cast<std::uint8_t>(set));
            EXPECT_EQ(all->cut[set][mode].velocity, cut->velocity);
            EXPECT_EQ(all->cut[set][mode].cascade, cut->cascade);
            EXPECT_EQ(all->rapid[set][mode].velocity, rapid->velocity);
            EXPECT_EQ(all->rapid[set][mode].in_position_time, rapid->in_position_time);
        }
    }
    EXPECT_EQ(all->lookahead, 90u);

    Machine own = seven_axis_machine();
    // Removes the machine's only override, which leaves just the base set.
    own.axes[0].dynamics = {};
    own.motion_models[0].lookahead_blocks = 0;
    own.motion_models[1].lookahead_blocks = 0;
    const auto single = tarn::motion_limits(own);
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->cut.size(), 1u);
    EXPECT_EQ(single->lookahead, 1u);  // never below one segment

    Machine bare;
    EXPECT_FALSE(tarn::motion_limits(bare).has_value());
}

}  // namespace

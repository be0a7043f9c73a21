#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tarn/machine/placeholder.hpp"

namespace tarn {
namespace {

struct AxisRow {
    char letter;
    AxisKind kind;
    double travel_min, travel_max, rapid_velocity, cut_velocity_max, rapid_accel, cut_accel, jerk;
};

const AxisRow kAxes[] = {
    {'X', AxisKind::Linear, -400.0, 400.0, 36000.0, 20000.0, 3000.0, 2000.0, 50000.0},
    {'Y', AxisKind::Linear, -300.0, 300.0, 36000.0, 20000.0, 3000.0, 2000.0, 50000.0},
    {'Z', AxisKind::Linear, -250.0, 250.0, 36000.0, 20000.0, 3000.0, 2000.0, 50000.0},
    {'B', AxisKind::Rotary, -360.0, 360.0, 7200.0, 3600.0, 720.0, 360.0, 7200.0},
    {'C', AxisKind::Rotary, -360.0, 360.0, 7200.0, 3600.0, 720.0, 360.0, 7200.0},
};

void expect_axes(const Machine& m, std::size_t count) {
    ASSERT_EQ(m.axes.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const AxisRow& row = kAxes[i];
        const Axis& axis = m.axes[i];
        SCOPED_TRACE(std::string(1, row.letter));
        EXPECT_EQ(axis.letter, static_cast<std::uint8_t>(row.letter));
        EXPECT_EQ(axis.kind, row.kind);
        EXPECT_EQ(axis.travel_min, row.travel_min);
        EXPECT_EQ(axis.travel_max, row.travel_max);
        EXPECT_EQ(axis.rapid_velocity, row.rapid_velocity);
        EXPECT_EQ(axis.cut_velocity_max, row.cut_velocity_max);
        EXPECT_EQ(axis.rapid_accel, row.rapid_accel);
        EXPECT_EQ(axis.cut_accel, row.cut_accel);
        EXPECT_EQ(axis.jerk, row.jerk);
        EXPECT_FALSE(axis.corner_velocity_delta.has_value());
        for (const auto& slot : axis.dynamics) EXPECT_FALSE(slot.has_value());
        EXPECT_EQ(m.axis_index(static_cast<std::uint8_t>(row.letter)), std::optional<std::size_t>(i));
    }
}

// Everything but the id, the name and the axes.
void expect_common(const Machine& m) {
    EXPECT_EQ(m.calibration, CalibrationLevel::T0);
    EXPECT_EQ(m.controller, "");
    EXPECT_EQ(m.rapid_in_position_time, 0.0);

    ASSERT_EQ(m.motion_models.size(), 2u);
    const MotionModel& continuous = m.motion_models[0];
    EXPECT_EQ(continuous.cascade, 2);
    EXPECT_EQ(continuous.lookahead_blocks, 200u);
    EXPECT_EQ(continuous.corner_axis_velocity_delta, 600.0);
    EXPECT_EQ(continuous.arc_accel_clamp, 2000.0);
    EXPECT_EQ(continuous.arc_min_feedrate, 300.0);
    EXPECT_EQ(continuous.block_processing_time, 0.0008);
    EXPECT_FALSE(continuous.in_position_check);
    EXPECT_EQ(continuous.in_position_time, 0.0);
    const MotionModel& exact = m.motion_models[1];
    EXPECT_EQ(exact.cascade, 1);
    EXPECT_EQ(exact.lookahead_blocks, 1u);
    EXPECT_EQ(exact.corner_axis_velocity_delta, 0.0);
    EXPECT_EQ(exact.arc_accel_clamp, 2000.0);
    EXPECT_EQ(exact.arc_min_feedrate, 300.0);
    EXPECT_EQ(exact.block_processing_time, 0.0008);
    EXPECT_TRUE(exact.in_position_check);
    EXPECT_EQ(exact.in_position_time, 0.01);

    const NonCutting non_cutting;
    EXPECT_EQ(m.non_cutting.tool_change, non_cutting.tool_change);
    EXPECT_EQ(m.non_cutting.spindle_accel_rpm_per_s, non_cutting.spindle_accel_rpm_per_s);
    EXPECT_EQ(m.non_cutting.spindle_orient, non_cutting.spindle_orient);
    EXPECT_EQ(m.non_cutting.program_overhead, non_cutting.program_overhead);
    const CannedSettings canned;
    EXPECT_EQ(m.canned.peck_clearance, canned.peck_clearance);
    EXPECT_EQ(m.canned.high_speed_retract, canned.high_speed_retract);
    EXPECT_EQ(m.canned.tap_return_feed_factor, canned.tap_return_feed_factor);

    EXPECT_FALSE(m.kinematics.has_value());
    for (const auto& slot : m.setup.work_offsets) EXPECT_FALSE(slot.has_value());
    for (const auto& slot : m.setup.reference_points) EXPECT_FALSE(slot.has_value());
    EXPECT_TRUE(m.setup.tool_lengths.empty());
    EXPECT_TRUE(m.setup.tool_offsets.empty());
    EXPECT_TRUE(m.measured.empty());
}

TEST(Placeholder, ThreeAxis) {
    const Machine m = placeholder_3axis();
    EXPECT_EQ(m.id, "placeholder-3axis");
    EXPECT_EQ(m.name, "佔位三軸立式加工機（非真實機台）");
    expect_axes(m, 3);
    expect_common(m);
}

TEST(Placeholder, FiveAxisDiffersOnlyInIdNameAndRotaryAxes) {
    const Machine m = placeholder_5axis();
    EXPECT_EQ(m.id, "placeholder-5axis");
    EXPECT_EQ(m.name, "佔位五軸加工機（非真實機台）");
    expect_axes(m, 5);
    expect_common(m);
}

TEST(Placeholder, EachCallIsAFreshRecord) {
    Machine first = placeholder_3axis();
    first.axes[0].travel_max = 1.0;
    first.motion_models.clear();
    const Machine second = placeholder_3axis();
    EXPECT_EQ(second.axes[0].travel_max, 400.0);
    EXPECT_EQ(second.motion_models.size(), 2u);
}

}  // namespace
}  // namespace tarn

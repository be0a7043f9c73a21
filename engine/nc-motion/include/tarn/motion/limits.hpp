#pragma once
// The dynamic limits that govern one kind of motion: one smoothing mode (a
// motion model of the machine), rapid or cutting, one acceleration set.
//
// Units inside the planner: mm/s, mm/s^2, mm/s^3 and seconds. The machine
// file gives feeds and velocities in mm/min; they are divided by 60 here, on
// the way in, and nowhere else.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tarn/core/positive.hpp"
#include "tarn/dialect/code_command.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn {

// Axes beyond the sixth take no part in planning.
inline constexpr std::size_t kPlanAxes = 6;

using PlanAxisValues = std::array<double, kPlanAxes>;


struct AxisLimits {
    PlanAxisValues velocity{};      // mm/s per axis
    PlanAxisValues accel{};         // mm/s^2 per axis
    PlanAxisValues jerk{};          // mm/s^3 per axis
    PlanAxisValues corner_delta{};  // mm/s per axis: allowed velocity step at a corner
    std::uint32_t axis_count = 0;   // slots at and beyond it hold 0
    double arc_accel_clamp = 0.0;   // mm/s^2
    double arc_min_feed = 0.0;      // mm/s
    double block_processing_time = 0.0;  // s
    double in_position_time = 0.0;       // s
    std::uint64_t lookahead_blocks = 1;
    std::uint8_t cascade = 1;
    bool in_position_check = false;
};

// The limits of `smoothing` (an index into the machine's motion models) for
// rapid or cutting motion under the acceleration set whose number is
// `set_index` + 1: index 0 is set 1, the axes' own values; index k - 1 is set
// k for k = 2..8. Any other index, or a set an axis does not override, uses
// the axis's own values. Absent when the smoothing mode names no motion
// model.
std::optional<AxisLimits> axis_limits(const Machine& machine, SmoothingModeId smoothing, bool rapid,
                                      std::uint8_t set_index);

// Every AxisLimits of a machine, read from it once per run: per
// acceleration-set index (the set number minus one), one AxisLimits per
// smoothing mode, for cutting and for rapid motion. Segment building picks
// the one that governs each move.
struct MotionLimits {
    std::vector<std::vector<AxisLimits>> cut;
    std::vector<std::vector<AxisLimits>> rapid;
    std::uint64_t lookahead = 1;  // the largest look-ahead of the motion models, at least 1
};

// The limits of every acceleration set any axis defines and every motion
// model of `machine`. Absent when the machine has no motion model.
std::optional<MotionLimits> motion_limits(const Machine& machine);

}  // namespace tarn

#pragma once
// The machine's joint chain as geometry: the transform of each side of the
// chain for given axis values, the tool pose those values give, and the axis
// values that give a wanted tool pose.
//
// Everything here is pure and allocation-free apart from the index list of
// rotary_axis_indices: the interpreter calls forward_kinematics for every
// move and inverse_kinematics for every subdivision point of a five-axis
// move. Rotary values are in degrees, lengths in mm.
//
// Axis values are indexed by machine axis index. A joint driven by an axis
// index of 6 or more reads the value 0 and is never written.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tarn/core/result.hpp"
#include "tarn/kinematics/transform.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn {

// The tool tip and the unit tool axis (pointing from the tip back into the
// spindle), both in the workpiece frame.
struct ToolPose {
    Vec3 tip{0.0, 0.0, 0.0};
    Vec3 axis{0.0, 0.0, 1.0};
};

// Why the axis values for a pose could not be found.
enum class SolveError : std::uint8_t {
    RotaryUnreachable = 0,
    LinearDependent = 1,
    NoThreeLinearAxes = 2,
};

// The error's text (Traditional Chinese only); callers show it as it is or
// wrap it in a diagnostic of their own.
std::string_view solve_error_text(SolveError error);

// The transform of one side of the chain: maps coordinates of the frame after
// the side's last joint into the machine base frame. The side's joints are
// composed in list order, the first one nearest the base.
Transform chain_transform(std::span<const Joint> joints, JointChain chain, const AxisValues& values);

// Tool tip (at `tool_length` along the spindle direction from the end of the
// tool chain) and tool axis, carried into the workpiece frame.
ToolPose forward_kinematics(const Kinematics& kinematics, const AxisValues& values, double tool_length);

// The axis indices of the rotary joints in joint order, both sides, duplicates
// kept; empty when there is none.
std::vector<std::size_t> rotary_axis_indices(std::span<const Joint> joints);

// `start` with the first three linear axes set so that the tool tip lands on
// `tip` (workpiece frame). Other axes keep their start values.
Result<AxisValues, SolveError> solve_linear_axes(const Kinematics& kinematics, const Vec3& tip, double tool_length,
                                                 const AxisValues& start);

// Axis values that realise `target`: rotary axes by a multi-start Newton
// search on the tool axis (the solution nearest `current` wins, each rotary
// value within half a turn of its current value; a primary rotary axis within
// half a degree of the tool axis keeps its current value), then the linear
// axes for the tip. Only the chain is looked at, not the axes' travel limits.
Result<AxisValues, SolveError> inverse_kinematics(const Kinematics& kinematics, const ToolPose& target,
                                                  const AxisValues& current, double tool_length);

}  // namespace tarn

#pragma once
// The machine's axes and how it moves them: each axis's limits, the
// acceleration sets, the motion models, the non-cutting times and the
// canned-cycle settings. Units as in machine.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

using Vec3 = std::array<double, 3>;

enum class AxisKind : std::uint8_t {
    Linear = 0,
    Rotary = 1,
};

// The five dynamic values of one acceleration set of one axis.
struct DynamicsSet {
    double rapid_velocity = 0.0;
    double cut_velocity_max = 0.0;
    double rapid_accel = 0.0;
    double cut_accel = 0.0;
    double jerk = 0.0;

    bool operator==(const DynamicsSet&) const = default;
};

// Acceleration sets are numbered 1 to 8: set 1 is the axis's own values,
// sets 2 to 8 live in `Axis::dynamics[set - 2]`.
inline constexpr std::uint8_t kFirstDynamicsSet = 1;
inline constexpr std::uint8_t kLastDynamicsSet = 8;
inline constexpr std::size_t kDynamicsSlots = 7;

struct Axis {
    std::uint8_t letter = 'X';  // ASCII upper case, unique within the machine
    AxisKind kind = AxisKind::Linear;
    double travel_min = 0.0;
    double travel_max = 0.0;
    double rapid_velocity = 0.0;
    double cut_velocity_max = 0.0;
    double rapid_accel = 0.0;
    double cut_accel = 0.0;
    double jerk = 0.0;
    // Replaces the motion model's corner_axis_velocity_delta for this axis.
    std::optional<double> corner_velocity_delta;
    // Slot s - 2 holds acceleration set s (2..8); an empty slot means the
    // set uses the axis's own values.
    std::array<std::optional<DynamicsSet>, kDynamicsSlots> dynamics{};

    // Set 1: the axis's own five values.
    DynamicsSet own_dynamics() const {
        return DynamicsSet{rapid_velocity, cut_velocity_max, rapid_accel, cut_accel, jerk};
    }
    // The values of acceleration set `set`; sets without an entry (and set
    // numbers outside 2..8) fall back to the axis's own values.
    DynamicsSet dynamics_for(std::uint8_t set) const {
        if (set >= 2 && set <= kLastDynamicsSet && dynamics[set - 2]) return *dynamics[set - 2];
        return own_dynamics();
    }

    bool operator==(const Axis&) const = default;
};

// One smoothing mode of the controller. Index 0 of Machine::motion_models is
// the default (continuous) mode, index 1 the exact-stop mode.
struct MotionModel {
    std::uint8_t cascade = 1;               // FIR stages: 1 trapezoid, 2 S-curve, 3 snap-limited
    std::uint64_t lookahead_blocks = 1;     // >= 1
    double corner_axis_velocity_delta = 0.0;  // mm/min; 0 = full stop at corners
    double arc_accel_clamp = 0.0;           // mm/s^2
    double arc_min_feedrate = 0.0;          // mm/min
    double block_processing_time = 0.0;     // s
    bool in_position_check = false;
    double in_position_time = 0.0;          // s

    bool operator==(const MotionModel&) const = default;
};

struct NonCutting {
    double tool_change = 4.0;                // s
    double spindle_accel_rpm_per_s = 3000.0;  // rpm/s
    double spindle_orient = 0.8;             // s
    double program_overhead = 2.0;           // s, once per program

    bool operator==(const NonCutting&) const = default;
};

struct CannedSettings {
    double peck_clearance = 1.0;          // mm
    double high_speed_retract = 1.0;      // mm
    double tap_return_feed_factor = 1.0;  // factor on the tapping feed

    bool operator==(const CannedSettings&) const = default;
};

}  // namespace tarn

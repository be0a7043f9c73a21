#pragma once
// The machine record: one milling machine's axes and limits, acceleration
// sets, motion models, non-cutting times, canned-cycle settings, optional
// kinematic chain and the fixed positions of one setup.
//
// Plain data. The machine-file reader (tarn/config/machine_file.hpp) and the
// placeholder builders fill it; an estimate only reads it. Every container is
// owned by value, so copying a Machine is a deep copy.
//
// Units: lengths mm, linear velocities mm/min, accelerations mm/s^2, jerk
// mm/s^3, times s, spindle acceleration rpm/s. Rotary axes use degrees in
// place of mm.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarn/core/lang.hpp"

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
};

struct NonCutting {
    double tool_change = 4.0;                // s
    double spindle_accel_rpm_per_s = 3000.0;  // rpm/s
    double spindle_orient = 0.8;             // s
    double program_overhead = 2.0;           // s, once per program
};

struct CannedSettings {
    double peck_clearance = 1.0;          // mm
    double high_speed_retract = 1.0;      // mm
    double tap_return_feed_factor = 1.0;  // factor on the tapping feed
};

enum class JointChain : std::uint8_t {
    Tool = 0,  // machine base to spindle
    Work = 1,  // machine base to workpiece
};

enum class JointKind : std::uint8_t {
    Offset = 0,
    Linear = 1,
    Rotary = 2,
};

// A fixed translation.
struct OffsetJoint {
    Vec3 vector{0.0, 0.0, 0.0};
};

// A slide driven by axis `axis` along the unit direction `vector`.
struct LinearJoint {
    std::size_t axis = 0;
    Vec3 vector{0.0, 0.0, 1.0};
};

// A rotation driven by axis `axis` about the unit direction `vector`
// through the point `pivot`.
struct RotaryJoint {
    std::size_t axis = 0;
    Vec3 vector{0.0, 0.0, 1.0};
    Vec3 pivot{0.0, 0.0, 0.0};
};

struct Joint {
    JointChain chain = JointChain::Tool;
    // Alternative order follows JointKind.
    std::variant<OffsetJoint, LinearJoint, RotaryJoint> motion;

    JointKind kind() const { return static_cast<JointKind>(motion.index()); }
    // Offset: the translation as written; Linear and Rotary: the unit direction.
    const Vec3& vector() const {
        if (const auto* o = std::get_if<OffsetJoint>(&motion)) return o->vector;
        if (const auto* l = std::get_if<LinearJoint>(&motion)) return l->vector;
        return std::get_if<RotaryJoint>(&motion)->vector;
    }
    // The driving axis index; nothing for an offset joint.
    std::optional<std::size_t> axis() const {
        if (const auto* l = std::get_if<LinearJoint>(&motion)) return l->axis;
        if (const auto* r = std::get_if<RotaryJoint>(&motion)) return r->axis;
        return std::nullopt;
    }
    // The pivot of a rotary joint; the origin otherwise.
    Vec3 pivot() const {
        if (const auto* r = std::get_if<RotaryJoint>(&motion)) return r->pivot;
        return Vec3{0.0, 0.0, 0.0};
    }
};

struct Kinematics {
    std::vector<Joint> joints;  // composed in this order
    // Unit vector along which the tool extends from the end of the tool chain.
    Vec3 spindle_dir{0.0, 0.0, -1.0};
};

// Six values indexed by axis index (position in Machine::axes), not by letter.
inline constexpr std::size_t kAxisValueCount = 6;
using AxisValues = std::array<double, kAxisValueCount>;

struct ToolLength {
    std::uint16_t h = 1;   // 1..400
    double length = 0.0;   // gauge line to tool tip, mm
};

// A tool named by number (>= 1) or by name (non-empty), as the program writes it.
struct ToolRef {
    std::variant<std::uint32_t, std::string> value{std::uint32_t{1}};

    static ToolRef number(std::uint32_t n) { return ToolRef{n}; }
    static ToolRef named(std::string name) { return ToolRef{std::move(name)}; }

    bool is_number() const { return value.index() == 0; }
    bool is_name() const { return value.index() == 1; }
    std::uint32_t get_number() const { return is_number() ? std::get<0>(value) : 0; }
    std::string_view get_name() const {
        return is_name() ? std::string_view(std::get<1>(value)) : std::string_view();
    }
    // A number never equals a name, even one made of digits.
    bool operator==(const ToolRef&) const = default;

    // "T12" for a number; T="name" for a name.
    std::string display() const;
};

struct ToolOffset {
    ToolRef tool;
    std::uint16_t d = 1;  // 1..32000
    double length = 0.0;
};

inline constexpr std::size_t kWorkOffsetSlots = 6;     // G54..G59
inline constexpr std::size_t kReferencePointSlots = 4;  // points 1..4

struct SetupTables {
    std::array<std::optional<AxisValues>, kWorkOffsetSlots> work_offsets{};        // slot 0 = G54
    std::array<std::optional<AxisValues>, kReferencePointSlots> reference_points{};  // slot 0 = point 1
    std::vector<ToolLength> tool_lengths;  // sorted by ascending h, unique h
    std::vector<ToolOffset> tool_offsets;  // file order
};

// Where the machine values come from.
enum class CalibrationLevel : std::uint8_t {
    T0 = 0,  // controller-family default
    T1 = 1,  // parameter file
    T2 = 2,  // probed
    T3 = 3,  // historical regression
};

// The label of a level in a language, e.g. "T2 probed".
std::string_view calibration_label(CalibrationLevel level, Lang lang);

struct Machine {
    std::string id;
    std::string name;
    CalibrationLevel calibration = CalibrationLevel::T0;
    std::string controller;  // ASCII lower case; empty when not declared
    double rapid_in_position_time = 0.0;
    std::vector<Axis> axes;                  // at least one; position = axis index
    std::vector<MotionModel> motion_models;  // at least one; position = smoothing mode id
    NonCutting non_cutting;
    CannedSettings canned;
    std::optional<Kinematics> kinematics;
    SetupTables setup;
    std::vector<std::string> measured;  // machine-file keys measured by calibration

    // Index of the axis whose (upper-case) letter is `letter`.
    std::optional<std::size_t> axis_index(std::uint8_t letter) const {
        for (std::size_t i = 0; i < axes.size(); ++i) {
            if (axes[i].letter == letter) return i;
        }
        return std::nullopt;
    }
};

}  // namespace tarn

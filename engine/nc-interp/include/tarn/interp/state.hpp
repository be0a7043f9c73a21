#pragma once
// The state one Interpreter keeps for one program: the modal state of the
// controller, the position and the coordinate frames, the output queues'
// bookkeeping and the lists of what the program used. Plain data; the
// Interpreter owns one and lends it out read-only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarn/dialect/code_command.hpp"
#include "tarn/interp/records.hpp"
#include "tarn/kinematics/transform.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn {

inline constexpr std::size_t kGroupSlots = 35;  // Fanuc G-code groups 0..34
// The most distinct tool and D numbers the reference lists keep: far above
// any real tool magazine, low enough that a program counting through numbers
// in a loop cannot grow them without end.
inline constexpr std::size_t kMaxUsedNumbers = 65536;

// A thread in force: its lead and, for a variable-lead thread, the change of
// the lead per revolution.
struct ThreadState {
    std::optional<double> lead;
    std::optional<double> lead_change;
};

// Tool length compensation in force: H number and sign (+1 G43, -1 G44).
struct ToolLengthState {
    std::uint16_t h = 0;
    double sign = 1.0;
};

// One (tool, D number) pair the program referred to.
struct ToolOffsetUse {
    ToolRef tool;
    std::uint16_t d = 0;
    bool operator==(const ToolOffsetUse&) const = default;
};

// The arc form in force for moves with axis words.
enum class SpecialArc : std::uint8_t {
    ThroughPoint = 0,  // CIP: through an intermediate point
    Tangential = 1,    // CT: tangent to the previous move
    None = 2,          // the motion mode decides
};
struct InterpreterState {
    // ---- Modal state, kept from block to block ------------------------------
    MotionMode motion = MotionMode::Rapid;
    Plane plane = Plane::Xy;
    bool inch = false;
    bool incremental = false;
    bool arc_centres_absolute = false;  // G90.1: I, J, K give the centre itself
    FeedMode feed_mode = FeedMode::PerMinute;
    FeedProfileKind feed_profile = FeedProfileKind::Constant;
    bool css = false;                // constant surface speed on
    std::uint8_t canned_return = 1;  // 1 initial level (G98), 0 R level (G99)
    SpecialArc special_arc = SpecialArc::None;
    bool jerk_limit = true;
    SmoothingModeId smoothing = 0;
    DynamicsSetId dynamics = 0;
    bool polar = false;          // G16 polar coordinate input
    bool tcp_by_vector = false;  // G43.5
    bool rtcp = false;           // tool centre point control on
    std::uint8_t work_offset = 0;  // 0..5 = G54..G59
    double feed = 0.0;             // programmed F, mm/min (inverse-time number under G93)
    double spindle_speed = 0.0;    // rpm
    bool spindle_stopped = false;  // stopped by M5, an orientation or a spindle position
    double surface_speed = 0.0;    // m/min while css is on
    std::uint32_t tool = 0;        // selected tool: 0 none, a number, or kNamedToolBase + name index
    std::optional<std::uint32_t> current_tool;  // the tool in the spindle
    std::optional<double> tool_call_feed;       // F of the last TOOL CALL with an F
    std::optional<ThreadState> thread;
    std::optional<double> spindle_limit;
    std::optional<std::size_t> css_axis;
    std::optional<MotionMode> last_arc_direction;
    // The direction of the last move: an arc's unit tangent where it ends,
    // its X, Y and Z parts, or a straight move's delta on every axis; a
    // tangential arc reads its part in the arc's plane.
    std::optional<std::array<double, 3>> last_direction;
    std::optional<AxisValues> last_delta;
    std::optional<ToolLengthState> tool_length;
    std::optional<std::uint16_t> last_h;
    std::optional<Vec3> tool_axis_vector;  // I, J, K of G43.5
    Vec3 frame_scale{1.0, 1.0, 1.0};       // negative factor: mirrored
    std::optional<std::uint32_t> defined_cycle;  // Heidenhain CYCL DEF number
    bool defined_cycle_called = false;           // the defined cycle was called since its definition
    // A Heidenhain cycle without a model called modally (M89): every position
    // after the call is one more place its machining is left out.
    std::optional<std::uint32_t> modal_unmodelled_cycle;
    // MCALL of a subprogram that was not loaded: the span of its name in the
    // text; every position after the call is one more place it is left out.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> modal_missing_program;
    std::optional<CycleData> modal_cycle;
    bool modal_cycle_by_name = false;  // modal_cycle came from MCALL: moves position for it, never cancel it
    std::array<std::optional<double>, kGroupSlots> group_values{};

    // Requests that outlive the block that raised them.
    std::optional<MotionMode> restore_motion;  // put back at the start of the next block
    bool clear_modal_cycle_next = false;
    bool modal_cycle_from_call = false;

    // ---- Position and frames -----------------------------------------------
    AxisValues position{};          // program coordinates
    AxisValues local_offset{};      // G52, Siemens TRANS/ATRANS, Heidenhain datum shift
    AxisValues coordinate_shift{};  // G92
    std::array<std::optional<double>, 3> polar_pole{};  // X, Y, Z
    std::uint8_t pole_letters = 0;  // X 1, Y 2, Z 4: the coordinates the last pole block wrote
    std::optional<Transform> rotation_frame;
    bool rotation_frame_used = false;

    // Tool offsets by D number.
    std::optional<double> tool_offset_length;
    bool tool_offset_missing = false;
    std::vector<ToolOffsetUse> used_tool_offsets;  // at most 1024

    // Reference returns.
    AxisValues intermediate_point{};
    bool reference_returned = false;
    std::uint32_t reference_return_count = 0;

    // Polar programming.
    double polar_radius = 0.0;
    double polar_angle = 0.0;
    AxisValues g16_origin{};
    double g16_radius = 0.0;
    double g16_angle = 0.0;

    // Tool centre point control.
    AxisValues rtcp_axes{};
    Vec3 tip_point{0.0, 0.0, 0.0};  // also the three-value point G92 sets
    bool rtcp_used = false;

    // ---- Move bookkeeping --------------------------------------------------
    std::array<std::optional<std::pair<double, double>>, kAxisValueCount> travel_envelope{};  // machine coordinates
    bool envelope_started = false;
    std::vector<std::uint8_t> moved_axes;  // sorted slots
    bool pending_subdivided = false;
    std::vector<AxisValues> css_points;
    double peak_spindle_speed = 0.0;
    bool css_axis_defaulted = false;

    // ---- What the program used ---------------------------------------------
    std::vector<std::uint8_t> used_work_offsets{0};  // sorted; G54 always counts
    std::vector<std::uint16_t> used_cycles;           // sorted canned-cycle G values
    std::vector<std::uint16_t> used_h;                // in order of first use
    std::vector<std::uint32_t> used_tools;            // tool numbers in order of first use, at most 65536
    std::vector<std::string> tool_names;              // in order of first use, at most 255
    std::vector<std::uint32_t> used_d;                // D numbers of cutter compensation in order of first use, at most 65536
    std::vector<char> missing_axes;                   // sorted axis letters the machine lacks
    double max_feed = 0.0;                            // mm/min
    // The factor from the programmed F unit to mm/min shared by every feed
    // counted in max_feed: 0 before the first, -1 once two units were mixed.
    double max_feed_factor = 0.0;
    double max_spindle_speed = 0.0;
    double dwell_total = 0.0;  // s
    std::uint32_t tool_changes = 0;
    std::uint32_t spindle_speed_changes = 0;
    std::uint32_t undecimal_words = 0;

    // Flags set once and never cleared.
    bool program_end_seen = false;
    bool expression_word_seen = false;
    bool rotary_absolute_seen = false;
    bool cycle_used = false;
    bool tool_length_applied = false;
    bool dwell_in_revolution_mode = false;
    bool cutter_comp_seen = false;
    bool tool_length_seen = false;
    bool units_programmed = false;
    bool distance_programmed = false;
    bool moved_before_modes_set = false;
};

}  // namespace tarn

#pragma once
// What a G code, a named command or an M code does. Both are small tagged
// records (a tag byte, up to two payload bytes and a static note) so that the
// code tables can be constant data.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

// Payload types of CodeCommand.
enum class MotionMode : std::uint8_t { Rapid = 0, Linear = 1, ArcCw = 2, ArcCcw = 3 };
enum class Plane : std::uint8_t { Xy = 0, Zx = 1, Yz = 2 };
// The G number that selects a plane: 17, 18 or 19.
constexpr std::uint8_t plane_g_number(Plane plane) {
    return plane == Plane::Zx ? 18 : (plane == Plane::Yz ? 19 : 17);
}
enum class Units : std::uint8_t { Metric = 0, Inch = 1 };
enum class FeedMode : std::uint8_t { PerMinute = 0, PerRevolution = 1, InverseTime = 2 };
enum class FeedProfileKind : std::uint8_t { Constant = 0, Linear = 1, Cubic = 2 };
enum class CannedCycleKind : std::uint8_t {
    Drill = 0,
    DrillDwell = 1,
    PeckFullRetract = 2,
    PeckHighSpeed = 3,
    Tap = 4,
    BoreFeedOut = 5,
    BoreSpindleStop = 6,
    BoreDwellFeedOut = 7,
};
enum class FrameKind : std::uint8_t { Translate = 0, Rotate = 1, Scale = 2, Mirror = 3 };
enum class PolarMoveKind : std::uint8_t { Line = 0, Arc = 1, Tangent = 2 };

// Index of a motion model of the machine (0 the first, continuous; 1 exact stop).
using SmoothingModeId = std::uint8_t;
// Number of an acceleration set of the machine.
using DynamicsSetId = std::uint8_t;

// Stored in a payload byte where an optional value is absent.
inline constexpr std::uint8_t kAbsentByte = 255;

struct FrameArgs {
    FrameKind kind = FrameKind::Translate;
    bool additive = false;  // adds to the frame in force instead of replacing it
    friend constexpr bool operator==(const FrameArgs&, const FrameArgs&) = default;
};

// A Heidenhain polar move: a line (rapid or at feed), an arc (clockwise,
// counter-clockwise, or absent for the direction in force) or a tangential arc.
struct HeidenhainPolarMove {
    PolarMoveKind kind = PolarMoveKind::Line;
    bool rapid = false;                // Line only
    std::optional<bool> clockwise;     // Arc only
    friend constexpr bool operator==(const HeidenhainPolarMove&, const HeidenhainPolarMove&) = default;
};

// The tag is the variant's position (0 to 57); Absent (255) marks "no command".
enum class CodeCommandTag : std::uint8_t {
    Motion = 0,
    Plane,
    Units,
    Incremental,
    Feed,
    FeedProfile,
    SurfaceSpeed,
    SpindleLimit,
    SurfaceSpeedAxis,
    Smoothing,
    SmoothingOneShot,
    Dwell,
    WorkOffset,
    AdditionalWorkOffset,
    MachineCoordinate,
    LocalOffset,
    CoordinateSet,
    CoordinatePreset,
    CoordinateRotate,
    PolarCoordinate,
    ToolLengthComp,
    MacroCall,
    ToolAxisDirection,
    TiltedPlane,
    ToolCenterPoint,
    ToolCenterPointByVector,
    ToolAxisRetainTip,
    Dynamics,
    CutterComp,
    CannedCycle,
    CannedReturn,
    ThreadMotion,
    TapWithChuck,
    ArcThroughPoint,
    ArcTangential,
    Frame,
    JerkLimit,
    SwivelPlane,
    HighSpeedSettings,
    SubprogramTechnique,
    ModalCycleCall,
    CannedCancel,
    NoOp,
    ReferenceReturn,
    ReturnFromReference,
    UnsupportedSetup,
    Unsupported,
    PoleAtPosition,
    ArcLastDirection,
    Definition,
    ProgramStop,
    CycleDefine,
    CycleCall,
    HeidenhainPolar,
    HeidenhainTransform,
    FeedFromToolCall,
    RetractToolAxis,
    Approximate,
    Absent = 255,
};
static_assert(static_cast<int>(CodeCommandTag::Approximate) == 57);

// What a G code or a named command does.
//
// Payload by tag (`arg`, `arg2`):
//   Motion: MotionMode · Plane: Plane · Units: Units · Feed: FeedMode ·
//   FeedProfile: FeedProfileKind · CannedCycle: CannedCycleKind
//   Incremental, PolarCoordinate, ToolLengthComp, TiltedPlane, ToolCenterPoint,
//   CutterComp, JerkLimit: on/off in `arg`
//   CannedReturn: true = initial level, false = R level
//   ThreadMotion: `lead_in_f` · CycleCall: `modal`
//   SurfaceSpeed: `on` in `arg`, the optional FeedMode in `arg2` (255 absent)
//   Smoothing, SmoothingOneShot: SmoothingModeId · Dynamics: DynamicsSetId
//   WorkOffset: 0..5 (G54..G59) · ReferenceReturn: point 1, or 0 for the second
//   Frame: FrameKind in `arg`, additive in `arg2`
//   HeidenhainPolar: PolarMoveKind in `arg`; Line: rapid in `arg2`;
//     Arc: clockwise 1, counter-clockwise 0, 255 for the direction in force
//   Unsupported, UnsupportedSetup, Approximate: the Chinese `note` saying what
//     is not modelled (shown to the user as the reason).
struct CodeCommand {
    CodeCommandTag tag = CodeCommandTag::Absent;
    std::uint8_t arg = 0;
    std::uint8_t arg2 = 0;
    std::string_view note;

    friend constexpr bool operator==(const CodeCommand&, const CodeCommand&) = default;

    constexpr bool absent() const { return tag == CodeCommandTag::Absent; }
    // Unsupported, UnsupportedSetup and Approximate carry a note.
    constexpr bool has_note_payload() const {
        return tag == CodeCommandTag::Unsupported || tag == CodeCommandTag::UnsupportedSetup ||
               tag == CodeCommandTag::Approximate;
    }

    // Payload readers; each is meaningful only for the tags listed above.
    constexpr MotionMode as_motion() const { return static_cast<MotionMode>(arg); }
    constexpr Plane as_plane() const { return static_cast<Plane>(arg); }
    constexpr Units as_units() const { return static_cast<Units>(arg); }
    constexpr FeedMode as_feed_mode() const { return static_cast<FeedMode>(arg); }
    constexpr FeedProfileKind as_feed_profile() const { return static_cast<FeedProfileKind>(arg); }
    constexpr CannedCycleKind as_cycle() const { return static_cast<CannedCycleKind>(arg); }
    constexpr bool as_bool() const { return arg != 0; }
    constexpr std::uint8_t as_byte() const { return arg; }
    constexpr std::optional<FeedMode> surface_speed_feed() const {
        if (arg2 == kAbsentByte) return std::nullopt;
        return static_cast<FeedMode>(arg2);
    }
    constexpr FrameArgs as_frame() const { return FrameArgs{static_cast<FrameKind>(arg), arg2 != 0}; }
    constexpr HeidenhainPolarMove as_polar() const {
        HeidenhainPolarMove move;
        move.kind = static_cast<PolarMoveKind>(arg);
        if (move.kind == PolarMoveKind::Line) move.rapid = arg2 != 0;
        if (move.kind == PolarMoveKind::Arc && arg2 != kAbsentByte) move.clockwise = arg2 != 0;
        return move;
    }

    // Builders, one per variant.
    static constexpr CodeCommand make(CodeCommandTag tag, std::uint8_t arg = 0, std::uint8_t arg2 = 0) {
        return CodeCommand{tag, arg, arg2, {}};
    }
    static constexpr CodeCommand with_flag(CodeCommandTag tag, bool on) { return make(tag, on ? 1 : 0); }
    static constexpr CodeCommand absent_command() { return CodeCommand{}; }
    static constexpr CodeCommand motion(MotionMode m) { return make(CodeCommandTag::Motion, static_cast<std::uint8_t>(m)); }
    static constexpr CodeCommand plane(Plane p) { return make(CodeCommandTag::Plane, static_cast<std::uint8_t>(p)); }
    static constexpr CodeCommand units(Units u) { return make(CodeCommandTag::Units, static_cast<std::uint8_t>(u)); }
    static constexpr CodeCommand incremental(bool on) { return with_flag(CodeCommandTag::Incremental, on); }
    static constexpr CodeCommand feed(FeedMode f) { return make(CodeCommandTag::Feed, static_cast<std::uint8_t>(f)); }
    static constexpr CodeCommand feed_profile(FeedProfileKind k) {
        return make(CodeCommandTag::FeedProfile, static_cast<std::uint8_t>(k));
    }
    static constexpr CodeCommand surface_speed(bool on, std::optional<FeedMode> feed) {
        return make(CodeCommandTag::SurfaceSpeed, on ? 1 : 0,
                    feed ? static_cast<std::uint8_t>(*feed) : kAbsentByte);
    }
    static constexpr CodeCommand spindle_limit() { return make(CodeCommandTag::SpindleLimit); }
    static constexpr CodeCommand surface_speed_axis() { return make(CodeCommandTag::SurfaceSpeedAxis); }
    static constexpr CodeCommand smoothing(SmoothingModeId id) { return make(CodeCommandTag::Smoothing, id); }
    static constexpr CodeCommand smoothing_one_shot(SmoothingModeId id) {
        return make(CodeCommandTag::SmoothingOneShot, id);
    }
    static constexpr CodeCommand dwell() { return make(CodeCommandTag::Dwell); }
    static constexpr CodeCommand work_offset(std::uint8_t index) { return make(CodeCommandTag::WorkOffset, index); }
    static constexpr CodeCommand additional_work_offset() { return make(CodeCommandTag::AdditionalWorkOffset); }
    static constexpr CodeCommand machine_coordinate() { return make(CodeCommandTag::MachineCoordinate); }
    static constexpr CodeCommand local_offset() { return make(CodeCommandTag::LocalOffset); }
    static constexpr CodeCommand coordinate_set() { return make(CodeCommandTag::CoordinateSet); }
    static constexpr CodeCommand coordinate_preset() { return make(CodeCommandTag::CoordinatePreset); }
    static constexpr CodeCommand coordinate_rotate() { return make(CodeCommandTag::CoordinateRotate); }
    static constexpr CodeCommand polar_coordinate(bool on) { return with_flag(CodeCommandTag::PolarCoordinate, on); }
    static constexpr CodeCommand tool_length_comp(bool on) { return with_flag(CodeCommandTag::ToolLengthComp, on); }
    static constexpr CodeCommand macro_call() { return make(CodeCommandTag::MacroCall); }
    static constexpr CodeCommand tool_axis_direction() { return make(CodeCommandTag::ToolAxisDirection); }
    static constexpr CodeCommand tilted_plane(bool on) { return with_flag(CodeCommandTag::TiltedPlane, on); }
    static constexpr CodeCommand tool_center_point(bool on) { return with_flag(CodeCommandTag::ToolCenterPoint, on); }
    static constexpr CodeCommand tool_center_point_by_vector() { return make(CodeCommandTag::ToolCenterPointByVector); }
    static constexpr CodeCommand tool_axis_retain_tip() { return make(CodeCommandTag::ToolAxisRetainTip); }
    static constexpr CodeCommand dynamics(DynamicsSetId id) { return make(CodeCommandTag::Dynamics, id); }
    static constexpr CodeCommand cutter_comp(bool on) { return with_flag(CodeCommandTag::CutterComp, on); }
    static constexpr CodeCommand canned_cycle(CannedCycleKind k) {
        return make(CodeCommandTag::CannedCycle, static_cast<std::uint8_t>(k));
    }
    static constexpr CodeCommand canned_return(bool to_initial) { return with_flag(CodeCommandTag::CannedReturn, to_initial); }
    static constexpr CodeCommand thread_motion(bool lead_in_f) { return with_flag(CodeCommandTag::ThreadMotion, lead_in_f); }
    static constexpr CodeCommand tap_with_chuck() { return make(CodeCommandTag::TapWithChuck); }
    static constexpr CodeCommand arc_through_point() { return make(CodeCommandTag::ArcThroughPoint); }
    static constexpr CodeCommand arc_tangential() { return make(CodeCommandTag::ArcTangential); }
    static constexpr CodeCommand frame(FrameKind kind, bool additive) {
        return make(CodeCommandTag::Frame, static_cast<std::uint8_t>(kind), additive ? 1 : 0);
    }
    static constexpr CodeCommand jerk_limit(bool on) { return with_flag(CodeCommandTag::JerkLimit, on); }
    static constexpr CodeCommand swivel_plane() { return make(CodeCommandTag::SwivelPlane); }
    static constexpr CodeCommand high_speed_settings() { return make(CodeCommandTag::HighSpeedSettings); }
    static constexpr CodeCommand subprogram_technique() { return make(CodeCommandTag::SubprogramTechnique); }
    static constexpr CodeCommand modal_cycle_call() { return make(CodeCommandTag::ModalCycleCall); }
    static constexpr CodeCommand canned_cancel() { return make(CodeCommandTag::CannedCancel); }
    static constexpr CodeCommand no_op() { return make(CodeCommandTag::NoOp); }
    static constexpr CodeCommand reference_return(std::uint8_t point) { return make(CodeCommandTag::ReferenceReturn, point); }
    static constexpr CodeCommand return_from_reference() { return make(CodeCommandTag::ReturnFromReference); }
    static constexpr CodeCommand unsupported_setup(std::string_view note) {
        return CodeCommand{CodeCommandTag::UnsupportedSetup, 0, 0, note};
    }
    static constexpr CodeCommand unsupported(std::string_view note) {
        return CodeCommand{CodeCommandTag::Unsupported, 0, 0, note};
    }
    static constexpr CodeCommand pole_at_position() { return make(CodeCommandTag::PoleAtPosition); }
    static constexpr CodeCommand arc_last_direction() { return make(CodeCommandTag::ArcLastDirection); }
    static constexpr CodeCommand definition() { return make(CodeCommandTag::Definition); }
    static constexpr CodeCommand program_stop() { return make(CodeCommandTag::ProgramStop); }
    static constexpr CodeCommand cycle_define() { return make(CodeCommandTag::CycleDefine); }
    static constexpr CodeCommand cycle_call(bool modal) { return with_flag(CodeCommandTag::CycleCall, modal); }
    static constexpr CodeCommand heidenhain_polar_line(bool rapid) {
        return make(CodeCommandTag::HeidenhainPolar, static_cast<std::uint8_t>(PolarMoveKind::Line), rapid ? 1 : 0);
    }
    static constexpr CodeCommand heidenhain_polar_arc(std::optional<bool> clockwise) {
        return make(CodeCommandTag::HeidenhainPolar, static_cast<std::uint8_t>(PolarMoveKind::Arc),
                    clockwise ? (*clockwise ? 1 : 0) : kAbsentByte);
    }
    static constexpr CodeCommand heidenhain_polar_tangent() {
        return make(CodeCommandTag::HeidenhainPolar, static_cast<std::uint8_t>(PolarMoveKind::Tangent));
    }
    static constexpr CodeCommand heidenhain_transform() { return make(CodeCommandTag::HeidenhainTransform); }
    static constexpr CodeCommand feed_from_tool_call() { return make(CodeCommandTag::FeedFromToolCall); }
    static constexpr CodeCommand retract_tool_axis() { return make(CodeCommandTag::RetractToolAxis); }
    static constexpr CodeCommand approximate(std::string_view note) {
        return CodeCommand{CodeCommandTag::Approximate, 0, 0, note};
    }
};

enum class MFunctionTag : std::uint8_t {
    End = 0,
    Stop,
    OptionalStop,
    SubprogramCall,
    SubprogramReturn,
    ToolChange,
    SpindleOn,
    SpindleStop,
    SpindleOrient,
    RigidTap,
    Auxiliary,  // an M code without a table row: a machine auxiliary function
    CycleCall,
    MachineCoordinate,
    MachineDefinedPosition,
    ToolCenterPoint,
    RetractToolAxis,
    Unsupported,
};
static_assert(static_cast<int>(MFunctionTag::Unsupported) == 16);

enum class SpindleDirection : std::uint8_t { Clockwise = 0, CounterClockwise = 1 };

// What an M code does. Payload: SpindleOn the SpindleDirection, CycleCall
// `modal`, ToolCenterPoint on/off (all in `arg`); Unsupported its note.
struct MFunction {
    MFunctionTag tag = MFunctionTag::Auxiliary;
    std::uint8_t arg = 0;
    std::string_view note;

    friend constexpr bool operator==(const MFunction&, const MFunction&) = default;

    constexpr SpindleDirection as_direction() const { return static_cast<SpindleDirection>(arg); }
    constexpr bool as_bool() const { return arg != 0; }

    static constexpr MFunction make(MFunctionTag tag, std::uint8_t arg = 0) { return MFunction{tag, arg, {}}; }
    static constexpr MFunction end() { return make(MFunctionTag::End); }
    static constexpr MFunction stop() { return make(MFunctionTag::Stop); }
    static constexpr MFunction optional_stop() { return make(MFunctionTag::OptionalStop); }
    static constexpr MFunction subprogram_call() { return make(MFunctionTag::SubprogramCall); }
    static constexpr MFunction subprogram_return() { return make(MFunctionTag::SubprogramReturn); }
    static constexpr MFunction tool_change() { return make(MFunctionTag::ToolChange); }
    static constexpr MFunction spindle_on(SpindleDirection d) {
        return make(MFunctionTag::SpindleOn, static_cast<std::uint8_t>(d));
    }
    static constexpr MFunction spindle_stop() { return make(MFunctionTag::SpindleStop); }
    static constexpr MFunction spindle_orient() { return make(MFunctionTag::SpindleOrient); }
    static constexpr MFunction rigid_tap() { return make(MFunctionTag::RigidTap); }
    static constexpr MFunction auxiliary() { return make(MFunctionTag::Auxiliary); }
    static constexpr MFunction cycle_call(bool modal) { return make(MFunctionTag::CycleCall, modal ? 1 : 0); }
    static constexpr MFunction machine_coordinate() { return make(MFunctionTag::MachineCoordinate); }
    static constexpr MFunction machine_defined_position() { return make(MFunctionTag::MachineDefinedPosition); }
    static constexpr MFunction tool_center_point(bool on) { return make(MFunctionTag::ToolCenterPoint, on ? 1 : 0); }
    static constexpr MFunction retract_tool_axis() { return make(MFunctionTag::RetractToolAxis); }
    static constexpr MFunction unsupported(std::string_view note) {
        return MFunction{MFunctionTag::Unsupported, 0, note};
    }
};

}  // namespace tarn

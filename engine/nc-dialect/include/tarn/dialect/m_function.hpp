#pragma once
// What an M code does: a tag byte, one payload byte and a static note, so
// that the M-code tables can be constant data.

#include <cstdint>
#include <string_view>

#include "tarn/dialect/code_tags.hpp"

namespace tarn {

enum class SpindleDirection : std::uint8_t { Clockwise = 0, CounterClockwise = 1 };

// What an M code does. Payload: SpindleOn the SpindleDirection, CycleCall
// `modal`, ToolCenterPoint on/off (all in `arg`); Unsupported its note.
struct MFunction {
    MFunctionTag tag = MFunctionTag::Auxiliary;
    std::uint8_t arg = 0;
    std::string_view note;

    friend constexpr bool operator==(const MFunction&, const MFunction&) = default;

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

#pragma once
// Requests raised by the words of one block and consumed within it.
// Internal to nc-interp (and its tests).

#include <cstdint>
#include <optional>
#include <utility>

#include "tarn/dialect/code_command.hpp"
#include "tarn/interp/records.hpp"

namespace tarn {

// What the words of a block ask of cutter compensation.
enum class CutterCompRequest : std::uint8_t {
    Cancel = 0,
    On = 1,
    NotProgrammed = 2,
};

// Requests raised by the words of one block and consumed within it.
struct BlockRequests {
    std::optional<SmoothingModeId> one_shot_smoothing;
    std::optional<std::uint8_t> reference_return_request;
    bool return_from_reference_request = false;
    bool machine_coordinates_request = false;
    bool local_offset_request = false;
    bool coordinate_set_request = false;
    bool additional_offset_request = false;
    bool rotate_request = false;
    bool cancel_cycle = false;
    bool threading = false;
    bool lead_in_f = false;
    std::optional<double> variable_lead;
    CutterCompRequest cutter_comp = CutterCompRequest::NotProgrammed;
    std::optional<CannedCycleKind> block_cycle_kind;
    std::optional<CycleData> block_cycle;
    std::optional<HeidenhainPolarMove> heidenhain_polar;
    std::optional<PoleReference> pole_request;  // the block's words give the pole (G110, G111, G112)
    std::optional<double> tool_length_request;
    std::optional<double> rotate_angle;
    std::optional<std::uint32_t> transform_request;
    bool transform_block = false;  // F is not a feed in this block
    bool tilt_request = false;
    bool tool_axis_request = false;
    bool retain_tip_request = false;
    std::optional<std::pair<double, double>> feed_ramp;
    bool axes_are_arguments = false;
    bool definition_block = false;
    // A pattern cycle's definition: its parameters are the pattern's, and
    // the block calls no cycle.
    bool pattern_definition = false;
    bool modal_cycle_call = false;
    // An M code of the block takes words of its own (M98 P, M59 P) or was
    // said with them: no word of the block is named as unread.
    bool words_taken = false;
    double block_start_feed = 0.0;
};

}  // namespace tarn

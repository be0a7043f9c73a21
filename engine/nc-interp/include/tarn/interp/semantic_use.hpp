#pragma once
// What a program's meaning depends on that only the controller's parameters
// settle. The interpreter keeps one per program; the reports turn it into
// disclosure rows.

#include <cstdint>

namespace tarn {

struct SemanticUse {
    std::uint32_t undecimal_numbers = 0;  // coordinates and feeds written without a decimal point
    bool decimal_point = false;           // the program has such numbers; the count is meaningful
    bool power_on_modal = false;          // coordinates used before units and absolute/incremental are set
    bool rotary_rollover = false;         // a rotary axis moves
    bool tool_length_type = false;        // tool length compensation is used
    bool css_axis = false;                // constant surface speed is used
    bool canned_cycle = false;            // a canned cycle depends on peck clearance or tapping return
    bool dwell_per_revolution = false;    // a dwell is programmed under feed per revolution
    bool cutter_comp = false;             // cutter radius compensation is used

    friend bool operator==(const SemanticUse&, const SemanticUse&) = default;
};

}  // namespace tarn

#pragma once
// What one program refers to and what its meaning depends on, read from the
// interpreter once it has run: the same for an estimate and for a scan
// (interpretation without planning).

#include <cstdint>
#include <string>
#include <vector>

#include "tarn/interp/semantic_use.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn {

class Interpreter;

// One tool compensation the program referred to: the tool (number or name)
// and its cutting edge (D number; 1 when a tool change names none).
struct RequiredToolOffset {
    ToolRef tool;
    std::uint16_t edge = 1;

    friend bool operator==(const RequiredToolOffset&, const RequiredToolOffset&) = default;
};

// What a program refers to. The number lists are sorted, the tool names in
// order of first use, the tool offsets as first referred to; an empty record has every list empty, zero speed and feed and no
// feature.
struct Requirements {
    std::vector<std::uint8_t> work_offsets;       // G number - 54 (0 = G54 ... 5 = G59)
    std::vector<std::uint16_t> h_numbers;         // tool length offsets used with G43 / G44
    std::vector<std::uint32_t> tools;             // tools called by number
    std::vector<std::string> tool_names;          // tools called by name, in order of first use
    std::vector<RequiredToolOffset> tool_offsets;  // (tool, D edge) pairs
    std::vector<std::uint16_t> cycles;            // canned cycles as plain G numbers (81, 83 ...)
    std::vector<std::uint32_t> d_numbers;         // D numbers of cutter compensation (0 = without D)
    std::vector<std::uint8_t> axes_moved;         // axis indices 0..5 (X Y Z A B C)
    std::vector<std::uint8_t> absent_axes;        // axis letters used that the machine lacks
    double max_spindle_speed = 0.0;               // rpm
    double max_feed = 0.0;                        // mm/min
    // The factor from the unit every counted F was written in to mm/min (1,
    // 25.4 for inch, 2.54 for tenths of an inch); 0 when the units were mixed.
    double max_feed_factor = 1.0;
    std::uint32_t reference_returns = 0;          // G28 and G30
    bool tilt = false;                            // a tilted working plane was used
    bool rtcp = false;                            // tool centre point control was used

    friend bool operator==(const Requirements&, const Requirements&) = default;
};

// The interpreter's reference lists and counters after a run.
Requirements requirements_of(const Interpreter& interpreter);

// The interpreter's disclosure flags after a run.
SemanticUse semantic_use_of(const Interpreter& interpreter);

}  // namespace tarn

#pragma once
// A small machine and tiny probe files for the fitter tests: the same
// program numbers, travel lines and "%" separators as the shipped probes,
// but one or two strokes per run, so that a whole fit takes a fraction of a
// second.

#include <array>
#include <string>
#include <vector>

#include "tarn/core/numbers.hpp"

namespace tarn::testing {

// Three linear axes (X:Y:Z cut_accel 1500:1500:1200), a continuous model
// with cascade 2 and an exact-stop model with cascade 1, no program
// overhead, comments on some value lines. `top` replaces the top-level
// settling-time line; `names` the two motion-model names.
inline std::string fit_machine(std::string top = "rapid_in_position_time = 0.05   # settle\n",
                               std::array<const char*, 2> names = {"continuous", "exact_stop"}) {
    std::string text = "schema = 1\nid = \"fit-fixture\"\nname = \"fit fixture\"\ncalibration = \"T1\"\n" + top;
    for (const char* axis : {"X", "Y", "Z"}) {
        text += "\n[[axes]]\nname = \"";
        text += axis;
        text += "\"\nkind = \"linear\"\ntravel_min = -2000.0\ntravel_max = 2000.0\n"
                "rapid_velocity = 30000\ncut_velocity_max = 12000\nrapid_accel = 2000\n";
        text += axis[0] == 'Z' ? "cut_accel = 1200\n" : "cut_accel = 1500   # mm/s2\n";
        text += "jerk = 40000\n";
    }
    text += "\n[[motion_models]]\nname = \"";
    text += names[0];
    text += "\"\ncascade = 2\nlookahead_blocks = 20\ncorner_axis_velocity_delta = 600\n"
            "arc_accel_clamp = 2000\narc_min_feedrate = 300\nblock_processing_time = 0\n"
            "in_position_check = false\nin_position_time = 0\n";
    text += "\n[[motion_models]]\nname = \"";
    text += names[1];
    text += "\"\ncascade = 1\nlookahead_blocks = 1\ncorner_axis_velocity_delta = 0\n"
            "arc_accel_clamp = 2000\narc_min_feedrate = 300\nblock_processing_time = 0\n"
            "in_position_check = true\nin_position_time = 0.01\n";
    text += "\n[non_cutting]\ntool_change = 3.0\nspindle_accel_rpm_per_s = 1000\nspindle_orient = 0.5\n"
            "program_overhead = 0\n";
    text += "\n[canned]\npeck_clearance = 1.0\nhigh_speed_retract = 1.0\ntap_return_feed_factor = 1.0\n";
    return text;
}

// One driver and its subprogram, followed by "%" lines.
inline void append_probe_pair(std::string& out, unsigned driver, const std::string& setup, double fraction,
                              const std::string& body, unsigned repeats) {
    out += "O" + format_uint(driver) + " (DRIVER)\n#500 = 1 (CLEAR TRAVEL IN X, MM)\n#501 = #500 * ";
    out += format_shortest(fraction);
    out += "\n" + setup + "\nM98 P" + format_uint(driver + 10) + " L" + format_uint(repeats) + "\nM30\n%\n";
    out += "O" + format_uint(driver + 10) + " (SUB)\n" + body + "M99\n%\n";
}

// Rapid strokes out and back along X: five G61 runs, then five G64 runs,
// from long to short.
inline std::string tiny_p4() {
    std::string out = "%\n(TINY P4)\n";
    const double fractions[] = {1.0, 0.4, 0.1, 0.02, 0.004};
    for (const auto& [base, mode] : {std::pair{4100u, "G91 G61"}, std::pair{4200u, "G91 G64"}}) {
        for (unsigned k = 0; k < 5; ++k) {
            append_probe_pair(out, base + k + 1, mode, fractions[k], "G00 X#501\nG00 X-#501\n", 2);
        }
    }
    return out;
}

// Squares at F6000: six G61 runs, then six G64 runs, from long to short.
inline std::string tiny_p5() {
    std::string out = "%\n(TINY P5)\n";
    const double fractions[] = {1.0, 0.5, 0.2, 0.1, 0.04, 0.01};
    for (const auto& [base, mode] : {std::pair{5100u, "G91 G61 G01 F6000."}, std::pair{5200u, "G91 G64 G01 F6000."}}) {
        for (unsigned k = 0; k < 6; ++k) {
            append_probe_pair(out, base + k + 1, mode, fractions[k],
                              "G01 X#501\nG01 Y#501\nG01 X-#501\nG01 Y-#501\n", 1);
        }
    }
    return out;
}

// Full circles at F6000, radii (#501) from large to small.
inline std::string tiny_p7() {
    std::string out = "%\n(TINY P7)\n";
    const double fractions[] = {0.1, 0.05, 0.02, 0.01, 0.005, 0.0025};
    for (unsigned k = 0; k < 6; ++k) {
        append_probe_pair(out, 7101 + k, "G91 G64 G01 F6000.", fractions[k], "G02 J#501\n", 1);
    }
    return out;
}

}  // namespace tarn::testing

#pragma once
// A small machine file with round values for worked totals: three linear
// axes, trapezoid ramps (cascade 1), no block processing time, and every
// non-cutting time given.

#include <optional>
#include <string>

#include "tarn/session/session.hpp"

namespace tarn::testing {

struct FixtureValues {
    double cut_accel = 100.0;       // mm/s^2, every axis
    double cut_velocity = 12000.0;  // mm/min
    double rapid_y = 6000.0;        // mm/min, Y only (X and Z run at 6000)
    std::string lookahead = "10";
    std::string controller;         // written only when not empty
    std::string extra;              // appended as it stands
};

inline std::string fixture_machine(const FixtureValues& v = {}) {
    std::string text = "schema = 1\nid = \"fixture\"\nname = \"fixture\"\ncalibration = \"T1\"\n";
    if (!v.controller.empty()) text += "controller = \"" + v.controller + "\"\n";
    text += "rapid_in_position_time = 0.25\n";
    for (const char* axis : {"X", "Y", "Z"}) {
        text += "[[axes]]\nname = \"";
        text += axis;
        text += "\"\nkind = \"linear\"\ntravel_min = -1000.0\ntravel_max = 1000.0\n"
                "rapid_velocity = " + std::to_string(axis[0] == 'Y' ? v.rapid_y : 6000.0) + "\ncut_velocity_max = " +
                std::to_string(v.cut_velocity) + "\nrapid_accel = 100\ncut_accel = " + std::to_string(v.cut_accel) +
                "\njerk = 0\n";
    }
    text += "[[motion_models]]\nname = \"continuous\"\ncascade = 1\nlookahead_blocks = " + v.lookahead +
            "\ncorner_axis_velocity_delta = 60\narc_accel_clamp = 1000\narc_min_feedrate = 60\n"
            "block_processing_time = 0\nin_position_check = false\nin_position_time = 0\n";
    text += "[[motion_models]]\nname = \"exact_stop\"\ncascade = 1\nlookahead_blocks = 1\n"
            "corner_axis_velocity_delta = 0\narc_accel_clamp = 1000\narc_min_feedrate = 60\n"
            "block_processing_time = 0\nin_position_check = true\nin_position_time = 0.5\n";
    text += "[non_cutting]\ntool_change = 3.0\nspindle_accel_rpm_per_s = 1000\nspindle_orient = 0.5\n"
            "program_overhead = 1.0\n";
    text += "[canned]\npeck_clearance = 1.0\nhigh_speed_retract = 1.0\ntap_return_feed_factor = 1.0\n";
    text += v.extra;
    return text;
}

// Estimates the text on the session and gives its analysis.
inline const Analysis& run(Session& s, const std::string& text, RunOutputs outputs = {}) {
    s.estimate(text, std::nullopt, outputs);
    return *s.last_analysis();
}

inline bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace tarn::testing

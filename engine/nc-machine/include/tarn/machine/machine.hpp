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
#include "tarn/machine/axes.hpp"
#include "tarn/machine/joints.hpp"
#include "tarn/machine/setup.hpp"

namespace tarn {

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

    bool operator==(const Machine&) const = default;
};

}  // namespace tarn

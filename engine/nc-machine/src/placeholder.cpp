// The placeholder machines.

#include "tarn/machine/placeholder.hpp"

#include <cstdint>

namespace tarn {
namespace {

Axis linear_axis(char letter, double travel) {
    Axis axis;
    axis.letter = static_cast<std::uint8_t>(letter);
    axis.kind = AxisKind::Linear;
    axis.travel_min = -travel;
    axis.travel_max = travel;
    axis.rapid_velocity = 36000.0;
    axis.cut_velocity_max = 20000.0;
    axis.rapid_accel = 3000.0;
    axis.cut_accel = 2000.0;
    axis.jerk = 50000.0;
    return axis;
}

Axis rotary_axis(char letter) {
    Axis axis;
    axis.letter = static_cast<std::uint8_t>(letter);
    axis.kind = AxisKind::Rotary;
    axis.travel_min = -360.0;
    axis.travel_max = 360.0;
    axis.rapid_velocity = 7200.0;
    axis.cut_velocity_max = 3600.0;
    axis.rapid_accel = 720.0;
    axis.cut_accel = 360.0;
    axis.jerk = 7200.0;
    return axis;
}

MotionModel continuous_model() {
    MotionModel model;
    model.cascade = 2;
    model.lookahead_blocks = 200;
    model.corner_axis_velocity_delta = 600.0;
    model.arc_accel_clamp = 2000.0;
    model.arc_min_feedrate = 300.0;
    model.block_processing_time = 0.0008;
    model.in_position_check = false;
    model.in_position_time = 0.0;
    return model;
}

// Stops at every block end with an in-position check.
MotionModel exact_stop_model() {
    MotionModel model = continuous_model();
    model.cascade = 1;
    model.lookahead_blocks = 1;
    model.corner_axis_velocity_delta = 0.0;
    model.in_position_check = true;
    model.in_position_time = 0.01;
    return model;
}

}  // namespace

Machine placeholder_3axis() {
    Machine machine;
    machine.id = "placeholder-3axis";
    machine.name = "佔位三軸立式加工機（非真實機台）";
    machine.calibration = CalibrationLevel::T0;
    machine.rapid_in_position_time = 0.0;
    machine.axes = {linear_axis('X', 400.0), linear_axis('Y', 300.0), linear_axis('Z', 250.0)};
    machine.motion_models = {continuous_model(), exact_stop_model()};
    // The values a machine file without [non_cutting] and [canned] gets. No
    // controller word, no chain, no setup tables, nothing measured.
    machine.non_cutting = NonCutting{4.0, 3000.0, 0.8, 2.0};
    machine.canned = CannedSettings{1.0, 1.0, 1.0};
    return machine;
}

Machine placeholder_5axis() {
    Machine machine = placeholder_3axis();
    machine.id = "placeholder-5axis";
    machine.name = "佔位五軸加工機（非真實機台）";
    machine.axes.push_back(rotary_axis('B'));
    machine.axes.push_back(rotary_axis('C'));
    return machine;
}

}  // namespace tarn

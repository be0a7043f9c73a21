#include "tarn/motion/limits.hpp"

#include <algorithm>

namespace tarn {

std::optional<AxisLimits> axis_limits(const Machine& machine, SmoothingModeId smoothing, bool rapid,
                                      std::uint8_t dynamics_set) {
    if (smoothing >= machine.motion_models.size()) return std::nullopt;
    const MotionModel& model = machine.motion_models[smoothing];

    AxisLimits limits;
    const std::size_t count = std::min(machine.axes.size(), kPlanAxes);
    limits.axis_count = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Axis& axis = machine.axes[i];
        // Index k - 1 selects acceleration set k; set 1 is the axis itself.
        const DynamicsSet values = (dynamics_set >= 1 && dynamics_set <= kLastDynamicsSet - 1)
                                       ? axis.dynamics_for(static_cast<std::uint8_t>(dynamics_set + 1))
                                       : axis.own_dynamics();
        limits.velocity[i] = (rapid ? values.rapid_velocity : values.cut_velocity_max) / 60.0;
        limits.accel[i] = rapid ? values.rapid_accel : values.cut_accel;
        limits.jerk[i] = values.jerk;
        // The corner tolerance belongs to the axis and the model, not to the
        // acceleration set.
        limits.corner_delta[i] = axis.corner_velocity_delta.value_or(model.corner_axis_velocity_delta) / 60.0;
    }
    limits.arc_accel_clamp = model.arc_accel_clamp;
    limits.arc_min_feed = model.arc_min_feedrate / 60.0;
    limits.block_processing_time = model.block_processing_time;
    limits.in_position_time = rapid ? machine.rapid_in_position_time : model.in_position_time;
    limits.lookahead_blocks = model.lookahead_blocks;
    limits.cascade = model.cascade;
    limits.in_position_check = model.in_position_check;
    return limits;
}

}  // namespace tarn

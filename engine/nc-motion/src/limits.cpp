#include "tarn/motion/limits.hpp"

#include <algorithm>

namespace tarn {
namespace {

// The number of acceleration sets: the highest set any axis defines, 1 when
// none defines more than its own values.
std::size_t dynamics_set_count(const Machine& machine) {
    std::size_t sets = 1;
    for (const Axis& axis : machine.axes) {
        for (std::size_t slot = 0; slot < kDynamicsSlots; ++slot) {
            if (axis.dynamics[slot]) sets = std::max(sets, slot + 2);
        }
    }
    return sets;
}

}  // namespace

std::optional<AxisLimits> axis_limits(const Machine& machine, SmoothingModeId smoothing, bool rapid,
                                      std::uint8_t set_index) {
    if (smoothing >= machine.motion_models.size()) return std::nullopt;
    const MotionModel& model = machine.motion_models[smoothing];

    AxisLimits limits;
    const std::size_t count = std::min(machine.axes.size(), kPlanAxes);
    limits.axis_count = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Axis& axis = machine.axes[i];
        // Set 1 is the axis itself, sets 2..8 its overrides; a set number
        // outside them (an index past the last wraps to 0) is the axis too.
        const DynamicsSet values = axis.dynamics_for(static_cast<std::uint8_t>(set_index + 1));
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

std::optional<MotionLimits> motion_limits(const Machine& machine) {
    const std::size_t models = machine.motion_models.size();
    if (models == 0) return std::nullopt;
    const std::size_t sets = dynamics_set_count(machine);
    MotionLimits limits;
    limits.cut.resize(sets);
    limits.rapid.resize(sets);
    for (std::size_t s = 0; s < sets; ++s) {
        limits.cut[s].reserve(models);
        limits.rapid[s].reserve(models);
        for (std::size_t m = 0; m < models; ++m) {
            const auto set_index = static_cast<std::uint8_t>(s);
            const auto mode = static_cast<SmoothingModeId>(m);
            std::optional<AxisLimits> c = axis_limits(machine, mode, false, set_index);
            std::optional<AxisLimits> r = axis_limits(machine, mode, true, set_index);
            if (!c || !r) return std::nullopt;
            limits.lookahead = std::max({limits.lookahead, c->lookahead_blocks, r->lookahead_blocks});
            limits.cut[s].push_back(*c);
            limits.rapid[s].push_back(*r);
        }
    }
    return limits;
}

}  // namespace tarn

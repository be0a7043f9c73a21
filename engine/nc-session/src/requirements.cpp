#include "tarn/session/requirements.hpp"

#include <algorithm>

#include "tarn/interp/interpreter.hpp"

namespace tarn {

Requirements requirements_of(const Interpreter& interpreter) {
    const InterpreterState& st = interpreter.state();
    Requirements r;
    r.work_offsets = st.used_work_offsets;
    // The interpreter keeps these in order of first use; the requirements list them sorted.
    r.h_numbers = st.used_h;
    std::sort(r.h_numbers.begin(), r.h_numbers.end());
    r.tools = st.used_tools;
    std::sort(r.tools.begin(), r.tools.end());
    r.tool_names = st.tool_names;
    r.tool_offsets.reserve(st.used_tool_offsets.size());
    for (const ToolOffsetUse& use : st.used_tool_offsets) r.tool_offsets.push_back(RequiredToolOffset{use.tool, use.d});
    r.cycles = st.used_cycles;
    r.d_numbers = st.used_d;
    std::sort(r.d_numbers.begin(), r.d_numbers.end());
    r.axes_moved = st.moved_axes;
    r.absent_axes.reserve(st.missing_axes.size());
    for (const char letter : st.missing_axes) r.absent_axes.push_back(static_cast<std::uint8_t>(letter));
    r.max_spindle_speed = st.max_spindle_speed;
    r.max_feed = st.max_feed;
    if (st.max_feed_factor != 0.0) r.max_feed_factor = st.max_feed_factor < 0.0 ? 0.0 : st.max_feed_factor;
    r.reference_returns = st.reference_return_count;
    r.tilt = st.rotation_frame_used;
    r.rtcp = st.rtcp_used;
    return r;
}

SemanticUse semantic_use_of(const Interpreter& interpreter) {
    const InterpreterState& st = interpreter.state();
    SemanticUse use;
    use.undecimal_numbers = st.undecimal_words;
    use.decimal_point = st.undecimal_words > 0;
    use.power_on_modal = st.moved_before_modes_set;
    // Rollover decides the direction of an absolute rotary move only.
    use.rotary_rollover = st.rotary_absolute_seen;
    use.tool_length_type = st.tool_length_seen;
    // Constant surface speed had to assume the axis it reads the radius on.
    use.css_axis = st.css_axis_defaulted;
    use.canned_cycle = st.cycle_used;
    use.dwell_per_revolution = st.dwell_in_revolution_mode;
    use.cutter_comp = st.cutter_comp_seen;
    return use;
}

}  // namespace tarn

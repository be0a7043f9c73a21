#include "tarn/report/breakdown.hpp"

#include <cmath>

namespace tarn {
namespace {

template <class State>
void stamp(State& s, double time, TimeClass time_class) {
    if (s.open_class != TimeClass::NoClass) {
        const double d = time - s.last_time;
        const auto k = static_cast<std::size_t>(s.open_class);
        if (d > 0.0 && k < kTimeClassCount) s.class_seconds[k] += d;
    }
    s.last_time = time;
    s.open_class = time_class;
    s.stamps += 1;
}

inline void widen(std::optional<AxisRange>& range, double v) {
    if (range) {
        // A NaN fails both tests.
        range->min = v < range->min ? v : range->min;
        range->max = v > range->max ? v : range->max;
    } else if (!std::isnan(v)) {
        range = AxisRange{v, v};
    }
}

}  // namespace

void widen_range(std::optional<AxisRange>& range, double v) { widen(range, v); }

void Breakdown::observe(double time, const std::array<double, 6>& axes, TimeClass time_class) {
    latest_class = time_class;
    if (tool_rows.empty()) {
        tool_rows.push_back(ToolRow{});
        current_row = 0;
    }
    if (current_row < tool_rows.size()) stamp(tool_rows[current_row], time, time_class);
    if (!skip_envelope) {
        for (std::size_t j = 0; j < program_range.size(); ++j) widen(program_range[j], axes[j]);
    }
    stamp(*this, time, time_class);
}

}  // namespace tarn

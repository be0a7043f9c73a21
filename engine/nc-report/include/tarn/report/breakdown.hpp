#pragma once
// The Breakdown: the accumulated state of one run that the reports render
// (time classes, per-tool rows, limit attribution, envelopes, program-size
// counters, disclosure flags). The pipeline writes it; the reports only read.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarn/toolpath/sample.hpp"

namespace tarn {

// The extent of one axis slot.
struct AxisRange {
    double min = 0.0;
    double max = 0.0;

    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

using AxisRanges = std::array<std::optional<AxisRange>, 6>;

// Lowers min / raises max to take in v; an absent range becomes (v, v). A
// NaN changes nothing.
inline void widen_range(std::optional<AxisRange>& range, double v) {
    if (range) {
        // A NaN fails both tests.
        range->min = v < range->min ? v : range->min;
        range->max = v > range->max ? v : range->max;
    } else if (!std::isnan(v)) {
        range = AxisRange{v, v};
    }
}

// The stamping state: the time between two stamps is booked to the class of
// the earlier one.
struct ToolRow {
    double last_time = 0.0;
    std::array<double, kTimeClassCount> class_seconds{};
    std::uint64_t stamps = 0;
    TimeClass open_class = TimeClass::NoClass;
    std::uint32_t tool = 0;  // 0 none; a number; or 0xFFFFFF00 + name index
};

// Rows of the per-tool breakdown; the last one is shared by every further
// new tool.
inline constexpr std::size_t kMaxToolRows = 64;

struct Breakdown {
    AxisRanges program_range;   // every position seen by observe (slot j = machine axis j)
    AxisRanges machine_range;   // machine coordinates, set at the end of the run
    std::vector<ToolRow> tool_rows;       // order of first use, at most kMaxToolRows
    std::vector<std::string> tool_names;  // by named-tool index; empty = unknown

    // Whole-program stamping state.
    double last_time = 0.0;
    std::array<double, kTimeClassCount> class_seconds{};
    std::uint64_t stamps = 0;  // path samples of the run
    TimeClass open_class = TimeClass::NoClass;

    std::uint64_t current_row = 0;  // row receiving stamps; none when not below the row count
    std::uint64_t block_rate_segments = 0;
    std::uint64_t source_lines = 0;
    std::uint64_t blocks_executed = 0;
    std::uint64_t motion_segments = 0;

    // Cutting segments per LimitCause: seconds, count, seconds beyond the
    // time at programmed feed.
    std::array<double, kLimitCauseCount> cause_seconds{};
    std::array<std::uint64_t, kLimitCauseCount> cause_segments{};
    std::array<double, kLimitCauseCount> cause_excess_seconds{};
    double ideal_seconds = 0.0;

    std::uint32_t tool_changes = 0;
    std::uint32_t spindle_speed_changes = 0;
    std::uint32_t dwells = 0;

    bool skip_envelope = true;  // observe leaves program_range alone while set
    bool absolute_checked = false;
    bool g43_without_length_table = false;
    bool offsets_without_length = false;
    bool rotary_pivot_assumed = false;
    bool program_overhead_added = false;

    TimeClass latest_class = TimeClass::NoClass;  // class of the most recent stamp

    // Takes one stamp: books the time since the previous stamp to the current
    // tool row and to the whole program, and widens program_range.
    void observe(const PathSample& sample) { observe(sample.time, sample.axes, sample.time_class); }
    // The same stamp from the three fields of a sample that it reads.
    void observe(double time, const std::array<double, 6>& axes, TimeClass time_class);
    // The first tool row and the row receiving stamps, made by the first
    // stamp of a run.
    void open_first_row();
};

namespace breakdown_detail {

// Books the time since the previous stamp to the class open in `s` (a whole
// program or one tool row) and opens `time_class`.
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

}  // namespace breakdown_detail

// Defined here, so that accumulation's two stamps per segment are no calls.
inline void Breakdown::observe(double time, const std::array<double, 6>& axes, TimeClass time_class) {
    latest_class = time_class;
    if (tool_rows.empty()) open_first_row();
    if (current_row < tool_rows.size()) breakdown_detail::stamp(tool_rows[current_row], time, time_class);
    if (!skip_envelope) {
        for (std::size_t j = 0; j < program_range.size(); ++j) widen_range(program_range[j], axes[j]);
    }
    breakdown_detail::stamp(*this, time, time_class);
}

}  // namespace tarn

#include "accumulate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

namespace tarn {
namespace {

// The start sample of a segment; `direction` is its unit path direction
// (all 0 for a segment without a usable length).
PathSample segment_start_sample(const MotionRecord& m, double time, double speed,
                                const std::array<double, 6>& direction) {
    PathSample s;
    s.time = time;
    s.axes = m.start;
    for (std::size_t i = 0; i < s.velocity.size(); ++i) s.velocity[i] = direction[i] * speed;
    s.tool = m.tool;
    s.feed = static_cast<float>(m.feed * 60.0);
    s.spindle = static_cast<float>(m.spindle_speed);
    s.motion_mode = static_cast<std::uint8_t>(m.motion);
    s.plane = plane_g_number(m.plane);
    s.smoothing = m.smoothing;
    s.tip = m.start_pose.tip;
    s.tool_axis = m.start_pose.axis;
    s.source = m.source;
    s.time_class = m.rapid ? TimeClass::Rapid : TimeClass::Cutting;
    return s;
}

// Turns a segment's start sample into its end sample.
void move_to_segment_end(PathSample& s, const MotionRecord& m, double time, double speed,
                         const std::array<double, 6>& direction) {
    s.time = time;
    s.axes = m.end;
    for (std::size_t i = 0; i < s.velocity.size(); ++i) s.velocity[i] = direction[i] * speed;
    s.tip = m.end_pose.tip;
    s.tool_axis = m.end_pose.axis;
}

PathSample event_sample(double time, const SourcePos& source, const AxisValues& axes, const ToolPose& pose) {
    PathSample s;
    s.time = time;
    s.axes = axes;
    s.tip = pose.tip;
    s.tool_axis = pose.axis;
    s.source = source;
    s.time_class = TimeClass::Idle;
    return s;
}

void stamp(const PathSample& s, Breakdown& breakdown, DecimatedTrajectory* recorder) {
    breakdown.observe(s);
    if (recorder != nullptr) recorder->push(s);
}

// From a tool change on, stamps go to the row of the new tool. The old row
// is closed first so that the time up to the change is not booked to it.
void switch_tool_row(Breakdown& b, std::uint32_t tool) {
    if (b.current_row < b.tool_rows.size()) b.tool_rows[b.current_row].open_class = TimeClass::NoClass;
    for (std::size_t i = 0; i < b.tool_rows.size(); ++i) {
        if (b.tool_rows[i].tool == tool) {
            b.current_row = i;
            return;
        }
    }
    if (b.tool_rows.size() < kMaxToolRows) {
        ToolRow row;
        row.tool = tool;
        b.tool_rows.push_back(row);
        b.current_row = b.tool_rows.size() - 1;
    } else {
        b.current_row = kMaxToolRows - 1;
    }
}

// The charges of `count` cutting pieces, `length` mm in all, that take
// `duration` s at the programmed `feed`, limited by `cause`; booked after
// their start stamp.
void charge_cutting(double length, double feed, double duration, LimitCause cause, std::uint64_t count,
                    Breakdown& breakdown) {
    if (breakdown.latest_class != TimeClass::Cutting) return;
    const bool feed_usable = feed > 0.0 && std::isfinite(feed);
    const double ideal = feed_usable ? length / feed : duration;
    const auto k = static_cast<std::size_t>(cause);
    if (k < kLimitCauseCount) {
        // The time the move takes at its programmed feed is the feed's
        // doing; only what the segment's cause adds on top is booked to
        // that cause. A move without a usable feed is its cause's alone.
        // A move counts in every row it adds time to.
        const double at_feed = feed_usable ? std::max(0.0, std::min(ideal, duration)) : 0.0;
        const auto feed_row = static_cast<std::size_t>(LimitCause::ProgrammedFeed);
        breakdown.cause_seconds[feed_row] += at_feed;
        breakdown.cause_seconds[k] += duration - at_feed;
        if (at_feed > 0.0 && k != feed_row) breakdown.cause_segments[feed_row] += count;
        if (duration - at_feed > 0.0 || k == feed_row) breakdown.cause_segments[k] += count;
        if (duration - ideal > 0.0) breakdown.cause_excess_seconds[k] += duration - ideal;
    }
    breakdown.ideal_seconds += ideal;
    if (cause == LimitCause::BlockRate) breakdown.block_rate_segments += count;
}

void charge_segment(const TimedSegment& segment, Breakdown& breakdown) {
    charge_cutting(segment.motion.length, segment.motion.feed, segment.duration, segment.cause, 1, breakdown);
}

}  // namespace

void accumulate_segment(double& clock, const TimedSegment& segment, Breakdown& breakdown,
                        DecimatedTrajectory* recorder) {
    const MotionRecord& m = segment.motion;
    const TimeClass time_class = m.rapid ? TimeClass::Rapid : TimeClass::Cutting;
    if (recorder == nullptr) {
        // The Breakdown reads only the time, the position and the class of a
        // stamp: samples are built for a recorder only.
        breakdown.observe(clock, m.start, time_class);
        charge_segment(segment, breakdown);
        clock += segment.duration;
        breakdown.observe(clock, m.end, time_class);
        return;
    }

    std::array<double, 6> direction{};
    if (m.length > 0.0 && std::isfinite(m.length)) {
        for (std::size_t i = 0; i < direction.size(); ++i) direction[i] = (m.end[i] - m.start[i]) / m.length;
    }
    PathSample sample = segment_start_sample(m, clock, segment.entry_speed, direction);
    stamp(sample, breakdown, recorder);
    charge_segment(segment, breakdown);
    clock += segment.duration;
    recorder->set_current_cause(segment.cause);
    move_to_segment_end(sample, m, clock, segment.exit_speed, direction);
    stamp(sample, breakdown, recorder);
}

void accumulate_cruise(double& clock, const CruiseStretch& stretch, Breakdown& breakdown) {
    if (stretch.count == 0) return;
    // The first start stamp opens the time class as each piece's would, the
    // charges of every piece go by its length at the same speed and feed,
    // and the last end stamp closes the stretch. Every stamp between them
    // lies on the same class at a time no earlier than the one before, so
    // only their count and the extent of the piece ends remain.
    const MotionRecord& first = stretch.first;
    const double speed = stretch.speed;
    const double duration = stretch.length / speed;
    const TimeClass time_class = first.rapid ? TimeClass::Rapid : TimeClass::Cutting;
    breakdown.observe(clock, first.start, time_class);

    charge_cutting(stretch.length, first.feed, duration, stretch.cause, stretch.count, breakdown);

    if (!breakdown.skip_envelope) {
        for (std::size_t j = 0; j < breakdown.program_range.size(); ++j) {
            widen_range(breakdown.program_range[j], stretch.low[j]);
            widen_range(breakdown.program_range[j], stretch.high[j]);
        }
    }
    const std::uint64_t inner_stamps = 2 * stretch.count - 2;
    breakdown.stamps += inner_stamps;
    if (breakdown.current_row < breakdown.tool_rows.size()) {
        breakdown.tool_rows[breakdown.current_row].stamps += inner_stamps;
    }

    clock += duration;
    breakdown.observe(clock, stretch.last.end, time_class);
}

void accumulate_event(double& clock, EventKind kind, std::uint32_t tool, double duration, const SourcePos& source,
                      const AxisValues& axes, const ToolPose& pose, Breakdown& breakdown,
                      DecimatedTrajectory* recorder) {
    switch (kind) {
        case EventKind::ToolChange:
        case EventKind::ToolChangeFrom:
            breakdown.tool_changes += 1;
            switch_tool_row(breakdown, tool);
            break;
        case EventKind::SpindleSpeed: breakdown.spindle_speed_changes += 1; break;
        case EventKind::Dwell: breakdown.dwells += 1; break;
        case EventKind::ProgramOverhead: breakdown.program_overhead_added = true; break;
        case EventKind::SpindleOrient:
        case EventKind::TapReversal: break;
    }
    stamp(event_sample(clock, source, axes, pose), breakdown, recorder);
    if (duration > 0.0) clock += duration;
    stamp(event_sample(clock, source, axes, pose), breakdown, recorder);
}

void start_program_envelope(Breakdown& breakdown, const AxisValues& end) {
    if (!breakdown.skip_envelope) return;
    breakdown.skip_envelope = false;
    for (std::size_t j = 0; j < breakdown.program_range.size(); ++j) widen_range(breakdown.program_range[j], end[j]);
}

}  // namespace tarn

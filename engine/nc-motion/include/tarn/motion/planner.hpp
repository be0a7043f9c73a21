#pragma once
// The look-ahead planner: the window of pending moves of one run, planned
// into timed moves.
//
// Segment building (segments.hpp) turns every interpreted move into a
// PlanSegment (its speed cap, path acceleration and jerk, the speed allowed
// at the junction where it begins, its least time) and appends it to
// `Planner::pending`.
// `Planner::flush` then plans the junction speeds, times every segment from
// a velocity profile and appends one TimedSegment per segment to
// `Planner::output`.
//
// A segment is planned with the `window` segments that follow it in view and
// a stop at the far end of that view, as a controller that reads ahead that
// many blocks must plan: it can always stop within what it has read. So a
// larger window is never slower, and no segment leaves faster than the
// machine could brake on what was in view.
//
// All speeds are path speeds in mm/s, accelerations mm/s^2, jerks mm/s^3,
// times seconds.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarn/motion/plan_segment.hpp"

namespace tarn {

// A segment's time between two junction speeds, kept by what it is worked
// out from (its length, cap, acceleration, jerk and ramp stages, and the two
// speeds, compared bit for bit): a program that runs the same moves again
// and again (a loop, a pattern, a probe's repeated strokes) meets the same
// segment between the same speeds many times, and a jerk-shaped one costs a
// search for its peak each time.
struct SegmentTimeKey {
    double length, max_speed, accel, jerk, entry_speed, exit_speed;
    std::uint64_t cascade;
};
// A slot made empty holds the key of all zeros with no time, which is that
// key's time: a segment without length takes none.
struct SegmentTimeMemo {
    SegmentTimeKey key{};
    SegmentTime time;
};

// The buffers of a planner, handed from one run to the next by a caller
// that estimates many programs: only their capacity carries over (a Planner
// clears them), so a run plans exactly as with new buffers, without
// returning their memory to the system and asking for it again. The kept
// segment times carry over whole: each is the time working it out again
// would give.
struct PlannerBuffers {
    std::vector<PlanSegment> pending;
    std::vector<TimedSegment> output;
    std::vector<double> junction;
    std::vector<double> exit;
    std::vector<SegmentTimeMemo> times;
};

// The look-ahead window of one run.
struct Planner {
    std::size_t window = 1;              // segments in view after the one being planned (at least 1)
    std::vector<PlanSegment> pending;    // program order
    std::vector<TimedSegment> output;    // produced; the caller takes and clears them
    double carried_speed = 0.0;          // entry speed of the first pending segment

    Planner() : Planner(1) {}
    explicit Planner(std::size_t window_size) : Planner(window_size, PlannerBuffers{}) {}
    // A planner on the buffers of an earlier run, emptied.
    Planner(std::size_t window_size, PlannerBuffers buffers);

    // The buffers, emptied, for the next run; the planner is left without
    // any.
    PlannerBuffers release_buffers();

    // Plans the segments appended since the last flush. Final: every
    // segment is emitted and the machine rests at the end of the last one.
    // Not final: segments whose speeds nothing later can change (`window`
    // segments follow them, or the junction at their end is at its cap)
    // are settled, and emitted in batches of at least `window`; the rest
    // stay pending.
    void flush(bool final);

    // Pending segments whose exit speed is not yet fixed.
    std::size_t unsettled() const { return pending.size() - settled_; }

private:
    double junction_cap(std::size_t j) const;
    void extend_view(std::size_t j);
    void settle_front();
    void emit(std::size_t m);
    SegmentTime timed(const PlanSegment& segment, double entry_speed, double exit_speed);

    // Aligned with `pending`: junction_[j] is the fastest speed at the start
    // of pending[j] from which the machine can still stop at the end of the
    // last planned segment; exit_[k] the exit speed of a settled segment.
    std::vector<double> junction_;
    std::vector<double> exit_;
    // A fixed number of slots, each holding the last segment time whose key
    // led there: `time_segment` is a pure function of the key, so a time
    // taken from here is the one working it out again would give.
    std::vector<SegmentTimeMemo> times_;
    std::size_t planned_ = 0;  // pending segments in view
    std::size_t settled_ = 0;  // front segments whose exit speed is fixed
};

}  // namespace tarn

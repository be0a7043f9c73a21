#pragma once
// The planner's segments: a pending move with its limits (PlanSegment), a
// planned move (TimedSegment), and the timing of one segment between two
// junction speeds. Speeds in mm/s, accelerations mm/s^2, jerks mm/s^3,
// times seconds.

#include <cstddef>
#include <cstdint>

#include "tarn/interp/records.hpp"
#include "tarn/motion/limits.hpp"
#include "tarn/toolpath/sample.hpp"

namespace tarn {

// LimitCause (what bounded a segment's speed or time) is shared with the
// trajectory recorder and the reports: tarn/toolpath/sample.hpp.

// Where the planner builds a segment in its slot and then sets every field
// itself, it constructs it Unfilled: nothing is set first (a record this
// size would otherwise be written twice, in WebAssembly by a bulk fill).
struct Unfilled {};

// One pending move of the look-ahead window.
struct PlanSegment {
    union {
        MotionRecord motion;  // carried unchanged; `length` and `subdivided` are read
    };
    PlanAxisValues direction;     // unit path direction; kept for the next corner
    double max_speed;             // mm/s: cruise cap
    double accel;                 // mm/s^2: path acceleration limit
    double jerk;                  // mm/s^3: path jerk limit (0 when not jerk-limited)
    double corner_cap;            // mm/s: speed limit at the junction where it begins
    double min_time;              // s: block processing time (0 where none applies)
    double in_position_time;      // s: settling time after a stop at its end
    PlanAxisValues corner_delta;  // mm/s: kept for the next corner
    bool in_position_stop;        // ends with an in-position check
    LimitCause base_cause;        // what set max_speed
    std::uint8_t cascade;         // 1 trapezoid, 2 S-curve, 3 snap-limited ramps

    PlanSegment()
        : motion(),
          direction{},
          max_speed(0.0),
          accel(0.0),
          jerk(0.0),
          corner_cap(0.0),
          min_time(0.0),
          in_position_time(0.0),
          corner_delta{},
          in_position_stop(false),
          base_cause(LimitCause::ProgrammedFeed),
          cascade(1) {}
    // Every field, `motion` included (copied in whole), is set before it is
    // read.
    explicit PlanSegment(Unfilled) {}
};

// One planned move.
struct TimedSegment {
    union {
        MotionRecord motion;
    };
    double entry_speed;  // mm/s: planned junction speed at its start
    double exit_speed;   // mm/s: planned junction speed at its end
    double max_speed;    // mm/s: the PlanSegment's cap
    double duration;     // s: block processing and in-position time included
    double peak_speed;   // mm/s: highest speed reached inside it
    LimitCause cause;

    TimedSegment()
        : motion(),
          entry_speed(0.0),
          exit_speed(0.0),
          max_speed(0.0),
          duration(0.0),
          peak_speed(0.0),
          cause(LimitCause::ProgrammedFeed) {}
    // Every field, `motion` included (copied in whole), is set before it is
    // read.
    explicit TimedSegment(Unfilled) {}
};

// The motion time of one segment between two junction speeds, before block
// processing and in-position time, and the highest speed it reaches.
struct SegmentTime {
    double motion_time = 0.0;
    double peak_speed = 0.0;
};
SegmentTime time_segment(const PlanSegment& segment, double entry_speed, double exit_speed);

// How many consecutive segments shaped like `segment` (its length, cap,
// acceleration, jerk and cascade) a stop at the far end of the last one
// needs before the junction ahead of them may reach `speed`: the planner's
// own ramp, walked back from rest. `limit` + 1 when more than `limit` would
// be needed, or when the segment cannot ramp at all. Segments of the same
// length and cap whose acceleration and jerk are at least as high never
// need more.
std::size_t segments_to_reach(const PlanSegment& segment, double speed, std::size_t limit);

}  // namespace tarn

#pragma once
// Segment building: every interpreted move becomes one PlanSegment of the
// look-ahead window before the planner times it.
//
// For each move this decides the speed it may not exceed and why (programmed
// feed, axis velocity, arc clamp), its acceleration and jerk along the path,
// the speed allowed at the junction with the previous move (the corner rule),
// whether that junction is a full stop, and the least time the move takes
// (block processing time).

#include <optional>

#include "tarn/interp/records.hpp"
#include "tarn/motion/limits.hpp"
#include "tarn/motion/planner.hpp"

namespace tarn {

// The AxisLimits that govern `move`: rapid or cutting limits by the move's
// rapid flag, then its dynamics set (an index beyond the sets falls back to
// set 0), then its smoothing mode (an index beyond the models falls back to
// model 0). Null when the lists hold nothing to fall back on.
const AxisLimits* select_axis_limits(const MotionLimits& limits, const MotionRecord& move);

// The speed an arc piece may not exceed for its curvature alone (+inf when
// nothing bounds it): the centripetal acceleration clamp, and for a
// jerk-limited move the jerk the turning acceleration needs, each raised to
// the motion model's least arc feed. `move` is an arc with a positive finite
// radius.
double arc_cap(const MotionRecord& move, const AxisLimits& limits);

// The arc cap of the last arc looked at, kept by a caller that appends the
// many pieces of one arc: they share it, so it is worked out once per arc.
class ArcCapMemo {
public:
    double cap(const MotionRecord& move, const AxisLimits& limits);

private:
    const AxisLimits* limits_ = nullptr;
    double radius_ = 0.0;
    Plane plane_ = Plane::Xy;
    bool jerk_limited_ = false;
    double cap_ = 0.0;
};

// What the pieces of one arc after its first share when nothing about
// their direction bounds their speed: the cap, set by the programmed feed or
// the arc clamp and below every axis's own velocity limit, and its cause;
// and a stand-in segment of their length and cap whose acceleration and jerk
// are the weakest axis's, which no piece's own path limits fall below.
struct ArcCruise {
    double cap = 0.0;
    LimitCause cause = LimitCause::ProgrammedFeed;
    PlanSegment weakest;
};

// The shared cap of the further pieces of the arc `piece` belongs to (a
// subdivided arc piece), or nothing when a piece's own direction could
// bound its speed or its ramps cannot be bounded from below. `moving` has
// bit i set for every axis slot i that any of the pieces moves.
std::optional<ArcCruise> arc_cruise(const MotionLimits& limits, const MotionRecord& piece, unsigned moving,
                                    ArcCapMemo* memo);

// The PlanSegment of `move` under `limits`; `previous` is the segment still
// pending before it (null at the start of a window). `memo`, when given,
// keeps the arc cap from one call to the next.
PlanSegment build_segment(const MotionRecord& move, const AxisLimits& limits, const PlanSegment* previous,
                          ArcCapMemo* memo = nullptr);

// Builds the segment of `move` against `limits` and the planner's last
// pending segment, and appends it to the pending list. The caller flushes
// when more than `window` segments are pending. Returns false, appending
// nothing, when `limits` hold nothing for the move. `memo`, when given,
// keeps the arc cap from one piece to the next.
bool append_segment(Planner& planner, const MotionLimits& limits, const MotionRecord& move,
                    ArcCapMemo* memo = nullptr);

}  // namespace tarn

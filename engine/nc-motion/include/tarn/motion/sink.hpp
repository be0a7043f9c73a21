#pragma once
// What the motion stage hands on (stage.hpp): the segments the planner has
// timed, the stretches of arc pieces booked in one, and the events between
// them.

#include <cstdint>
#include <span>

#include "tarn/interp/records.hpp"
#include "tarn/motion/plan_segment.hpp"

namespace tarn {

// A stretch of pieces of one move that the planner runs at `speed` from
// end to end, each taking its length / speed with `cause` as its limit. The
// pieces share their length and feed; between the first and the last only
// their ends' extent is kept.
struct CruiseStretch {
    MotionRecord first;
    MotionRecord last;
    std::uint64_t count = 0;
    double length = 0.0;  // of all its pieces, mm
    double speed = 0.0;
    LimitCause cause = LimitCause::ProgrammedFeed;
    AxisValues low{};   // the least end of any piece, per axis (NaN ends left out)
    AxisValues high{};  // the greatest
};

// What the motion stage hands on, in the order the machine runs it.
class MotionSink {
public:
    virtual void take_segments(std::span<const TimedSegment> segments) = 0;
    // `pieces`: every piece of the stretch where the stage keeps them, else
    // empty.
    virtual void take_stretch(const CruiseStretch& stretch, std::span<const MotionRecord> pieces) = 0;
    virtual void take_event(const MachineEvent& event) = 0;

protected:
    ~MotionSink() = default;
};

}  // namespace tarn

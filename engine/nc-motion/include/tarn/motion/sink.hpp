#pragma once
// What the motion stage hands on (stage.hpp): the segments the planner has
// timed, the stretches of arc pieces booked in one, and the events between
// them; and the order in which it takes a block's moves and events.

#include <cstddef>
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

// Hands one block's output on in the order the machine acts on it. When
// `in_order` gives, per event, the number of moves made before it
// (Interpreter::events_in_order: a canned cycle's holes), moves and events
// interleave in that order. Otherwise a block that carried out its own move
// (`moved`, what Interpreter::interpret_block answered) moves first and then
// performs its events; any other block performs its events first. Further
// moves of the block follow the events.
template <class OnMove, class OnEvent>
void hand_over_block(bool moved, std::span<const MotionRecord> moves, std::span<const MachineEvent> events,
                     std::span<const std::uint32_t> in_order, OnMove&& on_move, OnEvent&& on_event) {
    std::size_t next = 0;
    if (!in_order.empty() && in_order.size() == events.size()) {
        for (std::size_t e = 0; e < events.size(); ++e) {
            for (; next < moves.size() && next < in_order[e]; ++next) on_move(moves[next]);
            on_event(events[e]);
        }
    } else {
        if (moved && !moves.empty()) on_move(moves[next++]);
        for (const MachineEvent& event : events) on_event(event);
    }
    for (; next < moves.size(); ++next) on_move(moves[next]);
}

}  // namespace tarn

#include "tarn/motion/stage.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace tarn {
namespace {

// Enough view to brake from the cap with a margin the rounding of the
// planner's own ramps cannot eat into.
constexpr double kCruiseMargin = 1.000001;

// The axes that the later pieces of an arc move, `arc` having made the
// first.
unsigned moving_axes(const ArcPieces& arc) {
    unsigned moving = 0;
    for (std::size_t j = 0; j < kAxisValueCount; ++j) {
        const double end = arc.piece.end[j];
        if (std::min(arc.low[j], end) != std::max(arc.high[j], end)) moving |= 1u << j;
    }
    return moving;
}

// A later piece of the same arc: everything the planner and the
// bookkeeping read is the same.
bool same_arc(const MotionRecord& a, const MotionRecord& b) {
    return a.subdivided && a.shape.is_arc() && a.shape.radius == b.shape.radius && a.length == b.length &&
           a.feed == b.feed && a.jerk_limited == b.jerk_limited && a.rapid == b.rapid && a.plane == b.plane &&
           a.smoothing == b.smoothing && a.dynamics == b.dynamics && a.tool == b.tool &&
           a.spindle_speed == b.spindle_speed && a.motion == b.motion;
}

}  // namespace

// While a stretch is held back, a block without moves and events leaves it
// held, an arc's block that can carry it on extends it (extend_held), and
// any other ends it first.
void MotionStage::take_block(bool moved, const Interpreter::Queues& queues) {
    const std::span<const MotionRecord> moves = queues.motions;
    ArcPieces* const arc = queues.arc_pieces;
    const bool no_events = queues.events.empty();
    if (held_.active) {
        if ((moves.empty() && no_events) || extend_held(moves, arc, no_events)) return;
        release_held();
    }
    // The block's moves may cruise when none of its events falls among
    // them.
    cruise_ = no_events && stretches_;
    skip_from_ = skip_to_ = 0;
    arc_.looked = false;
    arc_.usable = false;
    hand_over_block(
        moved, moves, queues.events, queues.events_in_order,
        [this, moves](const MotionRecord& move) {
            take_block_move(moves, static_cast<std::size_t>(&move - moves.data()));
        },
        [this](const MachineEvent& event) { take_event(event); });
    if (arc != nullptr) take_arc_pieces(*arc);
}

void MotionStage::finish() {
    if (finished_) return;
    release_held();
    planner_.flush(true);
    finished_ = true;
    hand_on();
}

// A move joins the window; once the window has grown past its size, the
// planner hands on the segments that nothing later can change.
void MotionStage::take_move(const MotionRecord& move) {
    if (!append_segment(planner_, limits_, move, &arc_caps_)) return;
    ++appended_;
    if (planner_.pending.size() > planner_.window) {
        planner_.flush(false);
        hand_on();
    }
}

// Move `i` of a block's moves. The middle of a long arc may be booked
// as one stretch (try_cruise); its pieces are then passed over here. No
// stretch starts after a block's last move.
void MotionStage::take_block_move(std::span<const MotionRecord> moves, std::size_t i) {
    if (i >= skip_from_ && i < skip_to_) return;
    take_move(moves[i]);
    if (cruise_ && i + 1 < moves.size()) try_cruise(moves, i);
}

// An event stops the machine: the window is planned to rest first.
void MotionStage::take_event(const MachineEvent& event) {
    planner_.flush(true);
    hand_on();
    sink_.take_event(event);
}

// The pieces of an arc after its first (just taken), made one by one
// where they are needed; the middle ones may be booked as one stretch,
// as take_block_move books queued pieces. Counted from 0, the arc's
// first piece being 0, its pieces take the indices of a block's moves.
void MotionStage::take_arc_pieces(ArcPieces& arc) {
    arc_.usable = false;
    if (cruise_) look_at_pieces(arc);
    for (;;) {
        if (arc_.usable && cruise_pieces(arc, arc.steps.made() - 1) && held_.active) return;
        if (arc.done()) return;
        arc.next();
        take_move(arc.piece);
    }
}

// The next block's arc carries the held stretch on when nothing tells
// its pieces from the held arc's but their place and length: the same
// other fields, moved axes and cap, and a first piece that the planner
// would pass at the cap as it passes a later one (its corner allows the
// cap, no stop, its block time below its time at the cap). The held
// pieces and the new arc's up to its last `reach` then join the
// stretch; the new arc's last `reach` pieces are held in turn. Only for
// a block that queued that arc and nothing else.
bool MotionStage::extend_held(std::span<const MotionRecord> moves, ArcPieces* arc, bool no_events) {
    if (arc == nullptr || !no_events || moves.size() != 1) return false;
    const MotionRecord& first = moves[0];
    MotionRecord same = arc->piece;
    same.length = held_.arc.piece.length;
    if (!same_arc(same, held_.arc.piece) || moving_axes(*arc) != held_.moving) return false;
    // So the cap and its cause are the held arc's. Pieces no shorter
    // than those `reach` was found for need no more of them to ramp.
    if (first.length < held_.reach_length) {
        const std::optional<ArcCruise> cruise = arc_cruise(limits_, arc->piece, held_.moving, &arc_caps_);
        if (!cruise || !(cruise->cap == held_.cap) || cruise->cause != held_.cause) return false;
        held_.reach = segments_to_reach(cruise->weakest, held_.cap * kCruiseMargin, planner_.window);
        held_.reach_length = first.length;
    }
    const std::size_t reach = held_.reach;
    const std::uint32_t count = arc->steps.count();
    if (count <= reach || planner_.unsettled() + reach >= planner_.window) return false;
    const AxisLimits* limits = select_axis_limits(limits_, first);
    if (limits == nullptr) return false;
    const MotionRecord last = held_.arc.last_piece();
    const PlanSegment before = build_segment(last, *limits, nullptr, &arc_caps_);
    const PlanSegment segment = build_segment(first, *limits, &before, &arc_caps_);
    const double cap = held_.cap;
    if (!(segment.max_speed == cap) || segment.base_cause != held_.cause || !(segment.corner_cap >= cap) ||
        segment.in_position_stop || before.in_position_stop || !(segment.min_time <= first.length / cap)) {
        return false;
    }
    CruiseStretch& stretch = held_stretch();
    const std::uint32_t held = held_.arc.steps.count() - held_.to;
    stretch.count += held + (count - reach);
    stretch.length += held * last.length + (count - reach) * first.length;
    for (std::size_t j = 0; j < kAxisValueCount; ++j) {
        stretch.low[j] = std::min({stretch.low[j], arc->low[j], first.end[j]});
        stretch.high[j] = std::max({stretch.high[j], arc->high[j], first.end[j]});
    }
    held_.arc = *arc;
    held_.to = static_cast<std::uint32_t>(count - reach);
    return true;
}

// The held pieces go through the planner after all, once the stretch
// has its last piece.
void MotionStage::release_held() {
    if (!held_.active) return;
    held_.active = false;
    ArcPieces& arc = held_.arc;
    if (arc.steps.made() < held_.to) arc.skip_to(held_.to);
    held_stretch().last = arc.piece;
    while (!arc.done()) {
        arc.next();
        take_move(arc.piece);
    }
}

// Hands on what the planner has timed and drops it; a stretch booked in
// one follows the piece that precedes it.
void MotionStage::hand_on() {
    const std::span<const TimedSegment> out = planner_.output;
    std::size_t from = 0;
    while (cruise_count_ > 0) {
        const PendingCruise& next = cruises_[cruise_head_];
        // A stretch is due once the segment before it has been handed on.
        if (next.after <= handed_on_ || next.after - handed_on_ > out.size() - from) break;
        const std::size_t to = from + static_cast<std::size_t>(next.after - handed_on_);
        sink_.take_segments(out.subspan(from, to - from));
        handed_on_ = next.after;
        from = to;
        while (cruise_count_ > 0 && cruises_[cruise_head_].after == handed_on_) {
            const PendingCruise& due = cruises_[cruise_head_];
            const std::span<const MotionRecord> pieces =
                keep_pieces_ ? std::span<const MotionRecord>(due.records.data(), due.stretch.count)
                             : std::span<const MotionRecord>();
            sink_.take_stretch(due.stretch, pieces);
            cruise_head_ = cruise_head_ + 1 == cruises_.size() ? 0 : cruise_head_ + 1;
            --cruise_count_;
        }
    }
    if (from < out.size()) sink_.take_segments(out.subspan(from));
    handed_on_ += out.size() - from;
    planner_.output.clear();
}

// The pieces of one arc after its first run at one speed from end to
// end wherever the planner provably gives them no other, and are then
// booked as one stretch, left out of the planner:
// - their cap is set by the feed or the arc clamp, never by their
//   direction, and they share it with the first piece (arc_cruise);
//   they flow into each other with no corner and no block time;
// - `reach` such pieces are enough for the planner's ramp to rise from
//   rest to the cap or to brake from it to rest (segments_to_reach, with
//   the weakest axis's acceleration and jerk, which no piece's own
//   limits fall below). So the piece before the stretch, with `reach`
//   pieces of the arc up to and including it, leaves at the cap however
//   it was entered, and each piece of the stretch, with `reach` pieces
//   of the arc after it, is entered and left at the cap: it takes
//   length / cap;
// - no segment still open in the window can be settled by the window's
//   count before the junction after the stretch reaches the cap, which
//   `reach` pieces after it guarantee: the open segments and `reach`
//   stay below the window.
// The planner then sees the last piece before the stretch followed by
// the first piece after it, whose junction reaches the cap just as the
// stretch's would, so every speed it plans for the pieces it sees is the
// one it plans with the stretch in view.
void MotionStage::try_cruise(std::span<const MotionRecord> moves, std::size_t i) {
    if (!arc_.looked) look_at_arc(moves, i);
    if (!stretch_after(i)) return;
    // Pieces i + 1 .. last - reach form the stretch.
    const std::size_t from = i + 1;
    const std::size_t to = arc_.last - arc_.reach + 1;
    PendingCruise& pending = start_stretch(to - from);
    pending.stretch.first = moves[from];
    pending.stretch.last = moves[to - 1];
    pending.stretch.length = static_cast<double>(to - from) * moves[from].length;
    if (keep_pieces_) {
        // The pieces are gone from the interpreter's queue by the time
        // they are handed on.
        pending.records.assign(moves.begin() + static_cast<std::ptrdiff_t>(from),
                               moves.begin() + static_cast<std::ptrdiff_t>(to));
    }
    skip_from_ = from;
    skip_to_ = to;
}

// The same for pieces made on demand, `arc` having made piece i last.
bool MotionStage::cruise_pieces(ArcPieces& arc, std::size_t i) {
    if (!stretch_after(i)) return false;
    const std::size_t to = arc_.last - arc_.reach + 1;
    PendingCruise& pending = start_stretch(to - (i + 1));
    arc.next();
    pending.stretch.first = arc.piece;
    pending.stretch.length = static_cast<double>(to - (i + 1)) * arc.piece.length;
    // Piece `to` (counted from 1) ends the stretch. Where every piece is
    // kept, each is made now; else the last is made once the stretch
    // cannot run on (hold).
    if (!keep_pieces_) {
        hold(arc, static_cast<std::uint32_t>(to));
        return true;
    }
    pending.records.assign(1, arc.piece);
    while (arc.steps.made() < to) {
        arc.next();
        pending.records.push_back(arc.piece);
    }
    pending.stretch.last = arc.piece;
    return true;
}

void MotionStage::hold(const ArcPieces& arc, std::uint32_t to) {
    held_.active = true;
    held_.arc = arc;
    held_.to = to;
    held_.cap = arc_.cruise.cap;
    held_.cause = arc_.cruise.cause;
    held_.reach = arc_.reach;
    held_.reach_length = arc.piece.length;
    held_.moving = arc_.moving;
}

CruiseStretch& MotionStage::held_stretch() {
    return cruises_[(cruise_head_ + cruise_count_ - 1) % cruises_.size()].stretch;
}

// Whether the arc's stretch starts after piece i.
bool MotionStage::stretch_after(std::size_t i) const {
    if (!arc_.usable || i + 1 < arc_.first + arc_.reach || i + arc_.reach >= arc_.last) return false;
    return planner_.unsettled() + arc_.reach < planner_.window;
}

// A stretch of `count` pieces of the arc, handed on after the segment
// appended last.
MotionStage::PendingCruise& MotionStage::start_stretch(std::size_t count) {
    PendingCruise& pending = next_cruise();
    pending.after = appended_;
    CruiseStretch& stretch = pending.stretch;
    stretch.count = count;
    stretch.speed = arc_.cruise.cap;
    stretch.cause = arc_.cruise.cause;
    stretch.low = arc_.low;
    stretch.high = arc_.high;
    arc_.usable = false;  // one stretch per arc
    return pending;
}

// A free slot at the end of the ring of waiting stretches.
MotionStage::PendingCruise& MotionStage::next_cruise() {
    if (cruise_count_ == cruises_.size()) {
        std::rotate(cruises_.begin(), cruises_.begin() + static_cast<std::ptrdiff_t>(cruise_head_), cruises_.end());
        cruise_head_ = 0;
        cruises_.emplace_back();
    }
    const std::size_t at = (cruise_head_ + cruise_count_) % cruises_.size();
    ++cruise_count_;
    return cruises_[at];
}

// The run of pieces of the arc that follows move i, and what they share.
void MotionStage::look_at_arc(std::span<const MotionRecord> moves, std::size_t i) {
    arc_.looked = true;
    const std::size_t first = i + 1;
    if (first >= moves.size()) return;
    const MotionRecord& piece = moves[first];
    if (!piece.subdivided || !piece.shape.is_arc()) return;
    // The run of pieces, the axes they move and the extent of their ends.
    // Booking the ends of pieces outside the stretch too changes nothing:
    // those are booked one by one as well.
    std::size_t last = first;
    while (last + 1 < moves.size() && same_arc(moves[last + 1], piece)) ++last;
    // An axis whose every start and end is the same number moves in no
    // piece (NaN coordinates give no usable direction component and are
    // left out, as the segments leave them out).
    constexpr double kInf = std::numeric_limits<double>::infinity();
    AxisValues low;
    AxisValues high;
    AxisValues low_start;
    AxisValues high_start;
    low.fill(kInf);
    high.fill(-kInf);
    low_start.fill(kInf);
    high_start.fill(-kInf);
    for (std::size_t k = first; k <= last; ++k) {
        const AxisValues& start = moves[k].start;
        const AxisValues& end = moves[k].end;
        for (std::size_t j = 0; j < kAxisValueCount; ++j) {
            low[j] = std::min(low[j], end[j]);  // a NaN end is left out
            high[j] = std::max(high[j], end[j]);
            low_start[j] = std::min(low_start[j], start[j]);
            high_start[j] = std::max(high_start[j], start[j]);
        }
    }
    unsigned moving = 0;
    for (std::size_t j = 0; j < kAxisValueCount; ++j) {
        const double lo = std::min(low[j], low_start[j]);
        const double hi = std::max(high[j], high_start[j]);
        if (!(lo == hi)) moving |= 1u << j;
        if (low[j] > high[j]) low[j] = high[j] = std::numeric_limits<double>::quiet_NaN();  // no end to book
    }
    use_arc(arc_cruise(limits_, piece, moving, &arc_caps_), first, last, low, high);
}

// The arc's pieces first .. last may cruise at `cruise`.
void MotionStage::use_arc(const std::optional<ArcCruise>& cruise, std::size_t first, std::size_t last,
                          const AxisValues& low, const AxisValues& high) {
    if (!cruise) return;
    const std::size_t reach = segments_to_reach(cruise->weakest, cruise->cap * kCruiseMargin, planner_.window);
    if (reach >= planner_.window) return;
    arc_.cruise = *cruise;
    arc_.first = first;
    arc_.last = last;
    arc_.reach = reach;
    arc_.low = low;
    arc_.high = high;
    arc_.usable = true;
}

// The same for an arc's pieces on demand, `arc` having made the first.
void MotionStage::look_at_pieces(const ArcPieces& arc) {
    const unsigned moving = moving_axes(arc);
    use_arc(arc_cruise(limits_, arc.piece, moving, &arc_caps_), 1, arc.steps.count() - 1, arc.low, arc.high);
    arc_.moving = moving;
}

}  // namespace tarn

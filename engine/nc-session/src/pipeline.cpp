// The estimate pipeline: one program text in, one Analysis out.
//
// Blocks are pulled from the interpreter one at a time; every move becomes a
// segment of the look-ahead window, every non-motion event empties the window
// first, and what the planner times is accumulated at once and dropped. So
// memory stays bounded by the window whatever the program's length.

#include "tarn/session/pipeline.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tarn/config/templates.hpp"
#include "tarn/core/byte_lanes.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/interp/arc_pieces.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/motion/limits.hpp"
#include "tarn/motion/segments.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/report/html_report.hpp"
#include "tarn/report/text_report.hpp"
#include "tarn/report/xlsx_report.hpp"
#include "accumulate.hpp"
#include "tarn/toolpath/layout.hpp"
#include "tarn/session/operations.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/requirements.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

constexpr std::string_view kTemplateBroken = "內建預設範本壞了（這是我們的 bug）：";
constexpr std::string_view kNoMotionModel = "機台設定沒有任何運動模型";

constexpr std::string_view kNoProgramEndCode = "interp.no-program-end";
constexpr LocalizedText kNoProgramEnd{
    "程式裡沒有 M02／M30 —— 可能是子程式檔，也可能是檔案不完整。這份工時只涵蓋讀到的部分",
    "There is no M02/M30 in this program — it may be a subprogram file, or the file may be incomplete. "
    "This estimate covers only what was read",
    "このプログラムには M02／M30 がありません —— サブプログラムのファイルか、ファイルが不完全な可能性があります。"
    "この時間は読み取れた範囲のみです",
};

constexpr LocalizedText kTimeOutOfRange{
    "這一行讓工時超出算得出來的範圍（無限大，或 2^53 秒以上）—— 檢查它的暫停時間、進給等數值；這份工時不可信",
    "This line takes the time beyond what can be computed (infinite, or 2^53 s or more) — check its dwell time, "
    "feed and other values; this estimate cannot be trusted",
    "この行で時間が計算できる範囲を超えました（無限大、または 2^53 秒以上）—— 停止時間や送り速度などの値を"
    "確認してください。この時間は信頼できません",
};
// Whole seconds stay exact below 2^53; a clock at or past it (or infinite,
// or NaN) no longer says how long anything took.
constexpr double kLargestSeconds = 9007199254740992.0;

constexpr LocalizedText kOperationsLabel{"{n} 道工序", "{n} operations", "{n} 工程"};
constexpr LocalizedText kBrowserLabel{
    "（瀏覽器內計算，檔案未上傳）",
    "(computed in the browser — the file was not uploaded)",
    "（ブラウザ内で計算 —— ファイルは送信されていません）",
};

constexpr std::uint32_t kMaxLine = std::numeric_limits<std::uint32_t>::max();

std::uint32_t add_lines(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    return sum > kMaxLine ? kMaxLine : static_cast<std::uint32_t>(sum);
}

// Hands the file list to the expander so that calls can reach the files:
// Siemens and Heidenhain index every file under its stem, Fanuc every file
// named O followed by digits under that number.
void index_files(Interpreter& interpreter, const Dialect& dialect, const FileMap& file_map) {
    if (file_map.empty()) return;
    std::vector<ProgramFile> files;
    files.reserve(file_map.size());
    for (const FileMapEntry& entry : file_map) files.push_back(ProgramFile{entry.name, entry.start_line});
    Expander& expander = interpreter.expander();
    if (dialect.named_calls) {
        expander.index_named_subprograms(files);
    } else if (dialect.label_calls) {
        expander.index_heidenhain_files(files);
    } else {
        expander.index_numbered_files(files);
    }
}

// The state of one run between the interpreter's output and the Breakdown.
class Run {
public:
    Run(Planner& planner, const MotionLimits& limits, Breakdown& breakdown, DecimatedTrajectory* recorder,
        bool stretches)
        : planner_(planner), limits_(limits), breakdown_(breakdown), recorder_(recorder), stretches_(stretches) {}

    // A move joins the window; once the window has grown past its size, the
    // planner hands on the segments that nothing later can change.
    void take_move(const MotionRecord& move) {
        if (!append_segment(planner_, limits_, move, &arc_caps_)) return;
        ++appended_;
        if (planner_.pending.size() > planner_.window) {
            planner_.flush(false);
            consume();
        }
    }

    // Move `i` of a block's moves. The middle of a long arc may be booked
    // as one stretch (try_cruise); its pieces are then passed over here.
    void take_block_move(std::span<const MotionRecord> moves, std::size_t i) {
        if (i >= skip_from_ && i < skip_to_) return;
        take_move(moves[i]);
        if (cruise_) try_cruise(moves, i);
    }

    // The pieces of an arc after its first (just taken), made one by one
    // where they are needed; the middle ones may be booked as one stretch,
    // as take_block_move books queued pieces. Counted from 0, the arc's
    // first piece being 0, its pieces take the indices of a block's moves.
    void take_arc_pieces(ArcPieces& arc) {
        arc_.usable = false;
        if (cruise_) look_at_pieces(arc);
        for (;;) {
            if (arc_.usable && cruise_pieces(arc, arc.steps.made() - 1) && holding()) return;
            if (arc.done()) return;
            arc.next();
            take_move(arc.piece);
        }
    }

    // Whether the last `reach` pieces of an arc whose stretch may go on
    // into the next block's arc are held back.
    bool holding() const { return held_.active; }

    // The next block's arc carries the held stretch on when nothing tells
    // its pieces from the held arc's but their place and length: the same
    // other fields, moved axes and cap, and a first piece that the planner
    // would pass at the cap as it passes a later one (its corner allows the
    // cap, no stop, its block time below its time at the cap). The held
    // pieces and the new arc's up to its last `reach` then join the
    // stretch; the new arc's last `reach` pieces are held in turn. Only for
    // a block that queued that arc and nothing else.
    bool extend_held(std::span<const MotionRecord> moves, ArcPieces* arc, bool no_events) {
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
    void release_held() {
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

    // The next block's moves may cruise (none of its events falls among
    // them) or may not.
    void start_block(bool cruise) {
        cruise_ = cruise && stretches_;
        skip_from_ = skip_to_ = 0;
        arc_.looked = false;
        arc_.usable = false;
    }

    // An event stops the machine: the window is planned to rest first, and
    // the event is booked where the last segment ended.
    void take_event(const MachineEvent& event) {
        planner_.flush(true);
        consume();
        const AxisValues& axes = moved_ ? last_end_ : event.position;
        const ToolPose& pose = moved_ ? last_pose_ : event.pose;
        accumulate_event(clock_, event.kind.tag, event.kind.to, event.duration, event.source, axes, pose,
                         breakdown_, recorder_);
        watch_clock(event.source);
    }

    // The end of the program: the window is planned to rest.
    void finish_motion() {
        if (finished_) return;
        planner_.flush(true);
        finished_ = true;
        consume();
    }

    // The start and end of the program, booked once, where the tool stopped.
    void add_program_overhead(double seconds) {
        accumulate_event(clock_, EventKind::ProgramOverhead, 0, seconds, SourcePos{}, last_end_, last_pose_,
                         breakdown_, recorder_);
        watch_clock(SourcePos{});
    }

    std::uint64_t rapid_segments() const { return rapid_segments_; }

    // Where the clock first left the range of a usable estimate.
    const std::optional<SourcePos>& out_of_range() const { return out_of_range_; }

private:
    static constexpr double kCruiseMargin = 1.000001;

    // Written so that NaN counts as out of range.
    void watch_clock(const SourcePos& source) {
        if (!(clock_ < kLargestSeconds) && !out_of_range_) out_of_range_ = source;
    }

    struct ArcState {
        bool looked = false;
        bool usable = false;
        std::size_t first = 0;  // the first later piece of the arc among the block's moves
        std::size_t last = 0;   // the last
        std::size_t reach = 0;  // pieces that brake from the cap to rest
        AxisValues low{};       // the extent of the pieces' ends
        AxisValues high{};
        ArcCruise cruise;
        unsigned moving = 0;  // of pieces on demand
    };
    struct Held {
        bool active = false;
        ArcPieces arc;
        std::uint32_t to = 0;  // the stretch's last piece: piece `to` of `arc` (counted from 1)
        double cap = 0.0;
        LimitCause cause = LimitCause::ProgrammedFeed;
        std::size_t reach = 0;
        double reach_length = 0.0;  // the piece length `reach` was found for
        unsigned moving = 0;
    };
    struct PendingCruise {
        std::uint64_t after = 0;  // booked once this many segments have been accumulated
        CruiseStretch stretch;
        std::vector<MotionRecord> records;  // with a recorder: the pieces, gone from the interpreter by then
    };

    // Accumulates what the planner has timed and drops it; a stretch booked
    // in one goes in after the piece that precedes it.
    void consume() {
        std::vector<TimedSegment>& out = planner_.output;
        for (std::size_t i = 0; i < out.size(); ++i) {
            accumulate(out[i]);
            ++accumulated_;
            while (cruise_count_ > 0 && cruises_[cruise_head_].after == accumulated_) {
                book_cruise(cruises_[cruise_head_]);
                cruise_head_ = cruise_head_ + 1 == cruises_.size() ? 0 : cruise_head_ + 1;
                --cruise_count_;
            }
        }
        out.clear();
    }

    void book_cruise(const PendingCruise& cruise) {
        const CruiseStretch& stretch = cruise.stretch;
        if (recorder_ != nullptr) {
            // The toolpath keeps every piece: each is booked as the planner
            // would have timed it.
            TimedSegment segment;
            segment.entry_speed = stretch.speed;
            segment.exit_speed = stretch.speed;
            segment.max_speed = stretch.speed;
            segment.peak_speed = stretch.speed;
            segment.cause = stretch.cause;
            for (std::size_t k = 0; k < stretch.count; ++k) {
                segment.motion = cruise.records[k];
                segment.duration = segment.motion.length / stretch.speed;
                accumulate_segment(clock_, segment, breakdown_, recorder_);
            }
        } else {
            accumulate_cruise(clock_, stretch, breakdown_);
        }
        watch_clock(stretch.first.source);
        if (stretch.last.rapid) rapid_segments_ += stretch.count;
        last_end_ = stretch.last.end;
        last_pose_ = stretch.last.end_pose;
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
    void try_cruise(std::span<const MotionRecord> moves, std::size_t i) {
        if (!arc_.looked) look_at_arc(moves, i);
        if (!stretch_after(i)) return;
        // Pieces i + 1 .. last - reach form the stretch.
        const std::size_t from = i + 1;
        const std::size_t to = arc_.last - arc_.reach + 1;
        PendingCruise& pending = start_stretch(to - from);
        pending.stretch.first = moves[from];
        pending.stretch.last = moves[to - 1];
        pending.stretch.length = static_cast<double>(to - from) * moves[from].length;
        if (recorder_ != nullptr) {
            // The pieces are gone from the interpreter's queue by the time
            // they are booked.
            pending.records.assign(moves.begin() + static_cast<std::ptrdiff_t>(from),
                                   moves.begin() + static_cast<std::ptrdiff_t>(to));
        }
        skip_from_ = from;
        skip_to_ = to;
    }

    // The same for pieces made on demand, `arc` having made piece i last.
    bool cruise_pieces(ArcPieces& arc, std::size_t i) {
        if (!stretch_after(i)) return false;
        const std::size_t to = arc_.last - arc_.reach + 1;
        PendingCruise& pending = start_stretch(to - (i + 1));
        arc.next();
        pending.stretch.first = arc.piece;
        pending.stretch.length = static_cast<double>(to - (i + 1)) * arc.piece.length;
        // Piece `to` (counted from 1) ends the stretch. With a recorder every
        // piece is kept to be booked; without, the last is made once the
        // stretch cannot run on (hold).
        if (recorder_ == nullptr) {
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

    void hold(const ArcPieces& arc, std::uint32_t to) {
        held_.active = true;
        held_.arc = arc;
        held_.to = to;
        held_.cap = arc_.cruise.cap;
        held_.cause = arc_.cruise.cause;
        held_.reach = arc_.reach;
        held_.reach_length = arc.piece.length;
        held_.moving = arc_.moving;
    }

    CruiseStretch& held_stretch() { return cruises_[(cruise_head_ + cruise_count_ - 1) % cruises_.size()].stretch; }

    // Whether the arc's stretch starts after piece i.
    bool stretch_after(std::size_t i) const {
        if (!arc_.usable || i + 1 < arc_.first + arc_.reach || i + arc_.reach >= arc_.last) return false;
        return planner_.unsettled() + arc_.reach < planner_.window;
    }

    // A stretch of `count` pieces of the arc, booked after the segment
    // appended last.
    PendingCruise& start_stretch(std::size_t count) {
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
    PendingCruise& next_cruise() {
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
    void look_at_arc(std::span<const MotionRecord> moves, std::size_t i) {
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
    void use_arc(const std::optional<ArcCruise>& cruise, std::size_t first, std::size_t last, const AxisValues& low,
                 const AxisValues& high) {
        if (!cruise) return;
        // Enough view to brake from the cap with a margin the rounding of
        // the planner's own ramps cannot eat into.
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
    void look_at_pieces(const ArcPieces& arc) {
        const unsigned moving = moving_axes(arc);
        use_arc(arc_cruise(limits_, arc.piece, moving, &arc_caps_), 1, arc.steps.count() - 1, arc.low, arc.high);
        arc_.moving = moving;
    }

    // The axes that the later pieces of an arc move, `arc` having made the
    // first.
    static unsigned moving_axes(const ArcPieces& arc) {
        unsigned moving = 0;
        for (std::size_t j = 0; j < kAxisValueCount; ++j) {
            const double end = arc.piece.end[j];
            if (std::min(arc.low[j], end) != std::max(arc.high[j], end)) moving |= 1u << j;
        }
        return moving;
    }

    // A later piece of the same arc: everything the planner and the
    // bookkeeping read is the same.
    static bool same_arc(const MotionRecord& a, const MotionRecord& b) {
        return a.subdivided && a.shape.is_arc() && a.shape.radius == b.shape.radius && a.length == b.length &&
               a.feed == b.feed && a.jerk_limited == b.jerk_limited && a.rapid == b.rapid && a.plane == b.plane &&
               a.smoothing == b.smoothing && a.dynamics == b.dynamics && a.tool == b.tool &&
               a.spindle_speed == b.spindle_speed && a.motion == b.motion;
    }

    void accumulate(const TimedSegment& segment) {
        accumulate_segment(clock_, segment, breakdown_, recorder_);
        watch_clock(segment.motion.source);
        if (segment.motion.rapid) ++rapid_segments_;
        last_end_ = segment.motion.end;
        last_pose_ = segment.motion.end_pose;
        if (!moved_) {
            moved_ = true;
            start_program_envelope(breakdown_, last_end_);
        }
    }

    Planner& planner_;
    const MotionLimits& limits_;
    Breakdown& breakdown_;
    DecimatedTrajectory* recorder_;
    bool stretches_ = true;  // stretches of arcs may be booked in one
    ArcCapMemo arc_caps_;
    std::uint64_t appended_ = 0;     // segments appended to the planner
    std::uint64_t accumulated_ = 0;  // segments accumulated
    // The stretches waiting for the piece before them, oldest first: a ring
    // whose slots, and their buffers, are used again.
    std::vector<PendingCruise> cruises_;
    std::size_t cruise_head_ = 0;
    std::size_t cruise_count_ = 0;
    bool cruise_ = false;
    std::size_t skip_from_ = 0;
    std::size_t skip_to_ = 0;
    ArcState arc_;
    Held held_;
    double clock_ = 0.0;
    std::optional<SourcePos> out_of_range_;
    AxisValues last_end_{};
    ToolPose last_pose_;
    bool moved_ = false;
    bool finished_ = false;  // the window was planned to rest at the program's end
    std::uint64_t rapid_segments_ = 0;
};

// Counters of the block loop.
struct LoopCounts {
    std::uint64_t blocks = 0;
    std::uint64_t moves = 0;
};

// Pulls every block of the program through the interpreter and hands its
// moves and events to the run (hand_over_block), then the pieces of an arc
// it left to be made on demand. While the run holds a stretch back, a block
// without moves and events leaves it held, an arc's block that can carry it
// on extends it (extend_held), and any other ends it first. The interpreter
// hands out nothing after the program's end or once its record budget is
// spent.
//
// Each block is one call of run_block, and the blocks are pulled in
// stretches, one call of run_stretch each: a WebAssembly engine puts its
// optimised code for a function in place only for the calls that follow, so
// neither the work of a block nor the loop over the blocks may stay in the
// one call that runs the whole program.
[[gnu::noinline]] void run_block(Interpreter& interpreter, Run& run, const ExpandedBlock& block, LoopCounts& counts) {
    ++counts.blocks;
    const bool moved = interpreter.interpret_block(block);
    const Interpreter::Queues queues = interpreter.queues();
    const std::span<const MotionRecord> moves = queues.motions;
    ArcPieces* arc = queues.arc_pieces;
    counts.moves += moves.size() + (arc != nullptr ? arc->steps.count() - 1 : 0);
    const bool no_events = queues.events.empty();
    if (run.holding()) {
        if ((moves.empty() && no_events) || run.extend_held(moves, arc, no_events)) {
            interpreter.clear_queues();
            return;
        }
        run.release_held();
    }
    run.start_block(no_events);
    hand_over_block(
        moved, moves, queues.events, queues.events_in_order,
        [&run, moves](const MotionRecord& move) {
            run.take_block_move(moves, static_cast<std::size_t>(&move - moves.data()));
        },
        [&run](const MachineEvent& event) { run.take_event(event); });
    if (arc != nullptr) run.take_arc_pieces(*arc);
    interpreter.clear_queues();
}

// Up to a stretch of blocks; false once the interpreter hands out no more.
[[gnu::noinline]] bool run_stretch(Interpreter& interpreter, Run& run, LoopCounts& counts) {
    constexpr int kStretch = 4096;
    for (int i = 0; i < kStretch; ++i) {
        const ExpandedBlock* block = interpreter.next_block();
        if (block == nullptr) return false;
        run_block(interpreter, run, *block, counts);
    }
    return true;
}

LoopCounts run_blocks(Interpreter& interpreter, Run& run) {
    LoopCounts counts;
    while (run_stretch(interpreter, run, counts)) {
    }
    run.release_held();
    return counts;
}

// The stage findings in stage order: lexer and parser, expander,
// interpreter.
DiagnosticList take_findings(Interpreter& interpreter, Lang lang) {
    DiagnosticList findings = std::move(interpreter.expander()).finish().first;
    findings.append(interpreter.take_diagnostics());
    findings.lang = lang;
    return findings;
}

// A rotary joint whose axis moved and whose pivot was never measured.
bool pivot_assumed(const Machine& machine, const std::vector<std::uint8_t>& moved_axes) {
    if (!machine.kinematics) return false;
    const auto& joints = machine.kinematics->joints;
    for (std::size_t i = 0; i < joints.size(); ++i) {
        if (joints[i].kind() != JointKind::Rotary) continue;
        const auto axis = joints[i].axis();
        if (!axis || !std::binary_search(moved_axes.begin(), moved_axes.end(), static_cast<std::uint8_t>(*axis))) {
            continue;
        }
        bool measured = false;
        for (const std::string_view key : {"pivot_x", "pivot_y", "pivot_z"}) {
            std::string name = "joint.";
            name += format_uint(i);
            name += '.';
            name += key;
            if (std::find(machine.measured.begin(), machine.measured.end(), name) != machine.measured.end()) {
                measured = true;
                break;
            }
        }
        if (!measured) return true;
    }
    return false;
}

std::vector<std::uint32_t> axes_over_travel(const Machine& machine, const AxisRanges& extent) {
    std::vector<std::uint32_t> letters;
    const std::size_t n = std::min(machine.axes.size(), extent.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!extent[i]) continue;
        const Axis& axis = machine.axes[i];
        const double span = axis.travel_max - axis.travel_min;
        if (span > 0.0 && extent[i]->max - extent[i]->min > span) letters.push_back(axis.letter);
    }
    return letters;
}

bool moves_workpiece(const Machine& machine) {
    if (!machine.kinematics) return false;
    for (const Joint& joint : machine.kinematics->joints) {
        if (joint.chain == JointChain::Work) return true;
    }
    return false;
}

// The operations among the files of a several-operation run: the
// subprogram files run with them, which follow them in the file map, are
// none.
std::size_t operation_count(const Session& session, const FileMap& files) {
    if (session.operations().empty() || session.operations().back().files.empty()) return files.size();
    return files.size() - std::min(files.size(), session.operations().back().files.size() - 1);
}

std::string program_label(const Session& session, bool several_operations) {
    if (several_operations) {
        const std::string n = format_uint(std::max<std::size_t>(operation_count(session, session.file_map()), 1));
        return render_message(session.lang(), kOperationsLabel, {{"n", n}});
    }
    if (session.program_name()) return *session.program_name();
    if (!session.file_map().empty()) return session.file_map().front().name;
    return render_message(session.lang(), kBrowserLabel);
}

// What a several-operation run carries on from the operations before.
struct Carried {
    std::uint32_t line_offset = 0;  // lines of the earlier operations
};

// The findings, operation times and line offset of the earlier operations
// continue in this run; without them everything starts fresh. The run
// accumulates into a fresh Breakdown of its own either way, which is merged
// into the carried one when the run ends (continue_breakdown).
Carried take_carried(Analysis& analysis, const Analysis* carried) {
    Carried c;
    if (carried == nullptr) return c;
    analysis.diagnostics = carried->diagnostics;
    analysis.operation_times = carried->operation_times;
    analysis.time_out_of_range = carried->time_out_of_range;
    c.line_offset = carried->next_line_offset;
    return c;
}

// What the interpreter leaves behind once the blocks are done.
struct Interpreted {
    DiagnosticList findings;
    bool length_comp_used = false;
    bool offsets_missing = false;
};

Interpreted take_interpreted(Interpreter& interpreter, Lang lang) {
    Interpreted out;
    const InterpreterState& st = interpreter.state();
    out.length_comp_used = st.tool_length_seen;
    out.offsets_missing = st.tool_offset_missing;
    out.findings = take_findings(interpreter, lang);
    return out;
}

void take_interpreter_results(Analysis& analysis, const Interpreter& interpreter) {
    const InterpreterState& st = interpreter.state();
    analysis.requirements = requirements_of(interpreter);
    analysis.semantic_use = semantic_use_of(interpreter);
    // The interpreter widens every axis slot with every move; an axis that
    // never moved has no extent of its own.
    for (const std::uint8_t i : st.moved_axes) {
        if (i < analysis.machine_envelope.size() && st.travel_envelope[i]) {
            analysis.machine_envelope[i] = AxisRange{st.travel_envelope[i]->first, st.travel_envelope[i]->second};
        }
    }
}

void store_trajectory(Analysis& analysis, DecimatedTrajectory& recorder, const Machine& machine) {
    recorder.finish();
    analysis.trajectory = encode_trajectory(recorder);
    if (moves_workpiece(machine)) {
        const auto positions = recorder.axis_positions();
        analysis.trajectory_axis_positions.assign(positions.begin(), positions.end());
    }
}

// This run's findings follow the carried ones, their lines moved past the
// lines of the earlier operations (those of subprogram files run after the
// operation's own text to where those files lie).
void join_findings(Analysis& analysis, DiagnosticList findings, bool carried, const OperationLines& lines) {
    if (!carried) {
        analysis.diagnostics = std::move(findings);
        return;
    }
    shift_diagnostic_lines(findings, lines);
    analysis.diagnostics.append(std::move(findings));
}

// The own time of this operation, before the carried Breakdown is merged in.
void append_operation_time(Analysis& analysis) {
    const auto& c = analysis.breakdown.class_seconds;
    analysis.operation_times.push_back((c[0] + c[1]) + c[2]);
}

// An operation of a several-operation run takes at least one line, as the
// file map counts an empty file.
void count_program(Analysis& analysis, std::string_view text, const LoopCounts& counts, std::uint32_t line_offset,
                   bool several_operations, std::optional<std::uint64_t> known_lines) {
    const std::uint64_t lines = several_operations ? program_line_count(text)
                                : known_lines      ? *known_lines
                                                   : count_lines(text);
    analysis.breakdown.source_lines += lines;
    analysis.breakdown.blocks_executed += counts.blocks;
    analysis.breakdown.motion_segments += counts.moves;
    analysis.next_line_offset = add_lines(line_offset, lines);
}

// Envelopes, tool names and the flags the reports disclose. Flags other than
// absolute_checked are only ever raised, so they hold for every operation of
// a several-operation run.
void finish_breakdown(Analysis& analysis, const Machine& machine, const Interpreted& interpreted) {
    Breakdown& b = analysis.breakdown;
    b.machine_range = analysis.machine_envelope;
    b.absolute_checked = std::any_of(machine.setup.work_offsets.begin(), machine.setup.work_offsets.end(),
                                     [](const auto& offset) { return offset.has_value(); });
    if (interpreted.length_comp_used && machine.setup.tool_lengths.empty()) b.g43_without_length_table = true;
    if (interpreted.offsets_missing) b.offsets_without_length = true;
    merge_tool_names(b, analysis.requirements.tool_names);
    if (pivot_assumed(machine, analysis.requirements.axes_moved)) b.rotary_pivot_assumed = true;
    analysis.axes_over_travel = axes_over_travel(machine, b.program_range);
}

// The earlier operations' Breakdown with this run's merged in; the travel
// checks then look at every operation.
void continue_breakdown(Analysis& analysis, const Breakdown& carried, const Machine& machine) {
    Breakdown combined = carried;
    merge_breakdown(combined, analysis.breakdown);
    analysis.breakdown = std::move(combined);
    analysis.machine_envelope = analysis.breakdown.machine_range;
    analysis.axes_over_travel = axes_over_travel(machine, analysis.breakdown.program_range);
}

// A time beyond what a double counts in whole seconds is no estimate: an
// error finding at the block that took the clock there.
void fail_out_of_range(DiagnosticList& findings, Lang lang, const SourcePos& source) {
    Diagnostic d;
    d.message = render_message(lang, kTimeOutOfRange);
    d.code = kTimeOutOfRangeCode;
    d.severity = Severity::Error;
    d.pos = source;
    d.count = 1;
    // Kept even in a full list: without it the figures would pass for an estimate.
    d.always_kept = true;
    findings.push(std::move(d));
}

// A text without a program end is probably not the whole program. The
// finding points at the first line of this text.
void warn_no_program_end(Analysis& analysis, Lang lang, std::uint32_t line_offset) {
    Diagnostic d;
    d.message = render_message(lang, kNoProgramEnd);
    d.code = kNoProgramEndCode;
    d.severity = Severity::Warning;
    d.pos.line = add_lines(line_offset, 1);
    d.count = 1;
    analysis.diagnostics.push(std::move(d));
}

// The HTML report of the run: the sum of the operations for a
// several-operation run, else one program (possibly joined from several
// files).
std::string render_html_report(const Session& session, const Analysis& analysis, const Machine& machine,
                               std::string_view label, std::span<const FileMapEntry> files,
                               bool several_operations) {
    const std::vector<OperationView> views = operation_views(session.operations());
    const HtmlReportInput input{.program_name = label,
                                .machine = machine,
                                .breakdown = analysis.breakdown,
                                .semantic_use = analysis.semantic_use,
                                .diagnostics = analysis.diagnostics,
                                .user_estimate = analysis.cam_seconds,
                                .composition = several_operations ? Composition::Summed : Composition::Concatenated,
                                .files = files,
                                .file_seconds = analysis.operation_times,
                                .operations = views,
                                .options = session.report_options(),
                                .lang = session.lang()};
    return render_html(input);
}

std::vector<std::uint8_t> render_workbook(const Session& session, const Analysis& analysis, const Machine& machine,
                                          std::string_view label, std::span<const FileMapEntry> files) {
    const std::vector<OperationView> views = operation_views(session.operations());
    return render_xlsx(label, machine, analysis.breakdown, analysis.semantic_use, analysis.diagnostics, analysis.cam_seconds, files,
                       analysis.operation_times, views, session.report_options(), session.lang());
}

// The program line of reports rendered again after the run: as the run named
// it, but in the language now and without the browser's placeholder.
std::string rerender_label(const Session& session, const ReportInputs& inputs) {
    if (inputs.several_operations) {
        const std::string n = format_uint(std::max<std::size_t>(operation_count(session, inputs.files), 1));
        return render_message(session.lang(), kOperationsLabel, {{"n", n}});
    }
    if (session.program_name()) return *session.program_name();
    if (!inputs.files.empty()) return inputs.files.front().name;
    return std::string();
}

void fill_summaries(Analysis& analysis) {
    const Breakdown& b = analysis.breakdown;
    analysis.cut_seconds = b.class_seconds[0];
    analysis.rapid_seconds = b.class_seconds[1];
    analysis.idle_seconds = b.class_seconds[2];
    analysis.total_seconds = (analysis.cut_seconds + analysis.rapid_seconds) + analysis.idle_seconds;
    analysis.ideal_seconds = b.ideal_seconds;
    if (analysis.time_out_of_range) {
        // No figure of such a run is a time: every front end shows none.
        constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
        for (double* figure : {&analysis.total_seconds, &analysis.cut_seconds, &analysis.rapid_seconds,
                               &analysis.idle_seconds, &analysis.ideal_seconds}) {
            *figure = kNone;
        }
    }
    analysis.tool_changes = b.tool_changes;
    analysis.limit_seconds = b.cause_seconds;
    analysis.limit_counts = b.cause_segments;
    analysis.source_lines = b.source_lines;
    analysis.blocks_executed = b.blocks_executed;
    const FindingCounts counts = analysis.diagnostics.counts();
    analysis.error_count = counts.errors;
    analysis.warning_count = counts.warnings;
    analysis.diagnostic_counts = diagnostic_counts(analysis.diagnostics);
    analysis.diagnostic_lines = diagnostic_lines(analysis.diagnostics);
}

// The line feeds in `n` bytes at `p`, up to 64 KiB: sixteen bytes at a time
// where the target has the vectors for it (a memchr call per line costs more
// on lines of a few dozen bytes). A long text is counted in many calls: the
// WebAssembly engine puts its optimised code in place only for the calls
// that follow.
[[gnu::noinline]] std::uint32_t count_feeds(const char* p, std::size_t n) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(p);
#if TARN_BYTE_LANES
    return lanes::count(bytes, n, '\n');
#else
    std::uint32_t feeds = 0;
    for (std::size_t i = 0; i < n; ++i) feeds += bytes[i] == '\n' ? 1 : 0;
    return feeds;
#endif
}

}  // namespace

std::uint64_t count_lines(std::string_view text) {
    if (text.empty()) return 0;
    constexpr std::size_t kStretch = 65536;
    std::uint64_t feeds = 0;
    for (std::size_t at = 0; at < text.size(); at += kStretch) {
        feeds += count_feeds(text.data() + at, std::min(kStretch, text.size() - at));
    }
    return feeds + 1 - (text.back() == '\n' ? 1 : 0);
}

std::vector<OperationView> operation_views(std::span<const Operation> operations) {
    std::vector<OperationView> views;
    views.reserve(operations.size());
    for (const Operation& op : operations) {
        OperationView view;
        if (op.name) view.name = *op.name;
        view.breakdown = &op.breakdown;
        view.diagnostics = &op.diagnostics;
        view.semantic_use = &op.semantic_use;
        if (op.png) view.png = *op.png;
        view.files = op.files;
        views.push_back(view);
    }
    return views;
}

Result<std::unique_ptr<InterpreterSetup>> set_up_interpreter(const Session& session, std::string_view text,
                                                             const FileMap* files) {
    auto setup = std::make_unique<InterpreterSetup>();
    // The same machine that reports rendered again later name.
    Result<Machine> in_force = session.machine_in_force();
    if (!in_force.ok()) {
        std::string message(kTemplateBroken);
        message += in_force.error().text;
        return make_error(std::move(message));
    }
    setup->machine = std::move(in_force).value();
    DialectWithSyntax dialect = dialect_options(session.controller());
    setup->dialect = std::move(dialect.dialect);
    setup->syntax = dialect.syntax;
    setup->interpreter.emplace(text, setup->syntax, setup->dialect, setup->machine, session.lang());
    index_files(*setup->interpreter, setup->dialect, files ? *files : session.file_map());
    return setup;
}

bool set_up_planner(Planner& planner, MotionLimits& limits, const Machine& machine, PlannerBuffers buffers) {
    std::optional<MotionLimits> read = motion_limits(machine);
    if (!read) return false;
    limits = std::move(*read);
    planner = Planner(static_cast<std::size_t>(std::min<std::uint64_t>(limits.lookahead, kMaxLookaheadWindow)),
                      std::move(buffers));
    return true;
}

Analysis Session::analyze(std::string_view text, const AnalyzeOptions& options) const {
    const std::optional<double> cam_seconds = options.cam_seconds;
    const RunOutputs outputs = options.outputs;
    const Analysis* const carried = options.carried;
    const bool several_operations = options.several_operations;
    ReportInputs* const inputs = options.inputs;
    const bool render_reports = options.render_reports;
    const std::optional<bool> program_end = options.program_end;
    Result<std::unique_ptr<InterpreterSetup>> set_up = set_up_interpreter(*this, text, options.files);
    if (!set_up.ok()) return Analysis::failed(std::move(set_up).error().text);
    InterpreterSetup& setup = *set_up.value();
    setup.interpreter->set_arc_pieces_on_demand(!options.plan_every_piece);
    const Machine& machine = setup.machine;

    Planner planner;
    MotionLimits limits;
    if (!set_up_planner(planner, limits, machine, options.buffers ? std::move(*options.buffers) : PlannerBuffers{})) {
        return Analysis::failed(std::string(kNoMotionModel));
    }

    Analysis analysis;
    const Carried continued = take_carried(analysis, carried);
    std::optional<DecimatedTrajectory> recorder;
    if (outputs.trajectory) recorder.emplace();

    // The blocks, then the end of motion and the program overhead.
    Run run(planner, limits, analysis.breakdown, recorder ? &*recorder : nullptr, !options.plan_every_piece);
    const LoopCounts counts = run_blocks(*setup.interpreter, run);
    take_interpreter_results(analysis, *setup.interpreter);
    Interpreted interpreted = take_interpreted(*setup.interpreter, lang_);
    setup.interpreter.reset();  // the expander's buffers go before the reports are made
    run.finish_motion();
    if (options.buffers) *options.buffers = planner.release_buffers();
    run.add_program_overhead(machine.non_cutting.program_overhead);
    if (recorder) store_trajectory(analysis, *recorder, machine);

    if (run.out_of_range()) {
        fail_out_of_range(interpreted.findings, lang_, *run.out_of_range());
        analysis.time_out_of_range = true;
    }
    const OperationLines lines{continued.line_offset, options.own_lines.value_or(kMaxLine),
                               options.shared_line_offset};
    join_findings(analysis, std::move(interpreted.findings), carried != nullptr, lines);
    if (several_operations) append_operation_time(analysis);
    count_program(analysis, text, counts, continued.line_offset, several_operations, options.lines);
    finish_breakdown(analysis, machine, interpreted);
    if (carried != nullptr) continue_breakdown(analysis, carried->breakdown, machine);
    if (!text.empty() && !(program_end ? *program_end : has_program_end(text, setup.syntax))) {
        warn_no_program_end(analysis, lang_, continued.line_offset);
    }

    // Reports and summaries.
    std::string label = program_label(*this, several_operations);
    analysis.rapid_segments = run.rapid_segments();
    analysis.cam_seconds = cam_seconds;
    analysis.several_operations = several_operations;
    if (outputs.html) analysis.html_report = render_html_report(*this, analysis, machine, label, file_map_, several_operations);
    if (outputs.xlsx) analysis.xlsx_workbook = render_workbook(*this, analysis, machine, label, file_map_);
    if (render_reports) {
        analysis.text_report = render_text(label, machine, analysis.breakdown, analysis.semantic_use, analysis.diagnostics, cam_seconds,
                                    file_map_, analysis.operation_times, lang_);
    }
    analysis.calibration_label = std::string(calibration_label(machine.calibration, lang_));
    fill_summaries(analysis);
    if (inputs != nullptr) {
        inputs->program_label = std::move(label);
        inputs->files = file_map_;
        inputs->several_operations = several_operations;
    }
    return analysis;
}

void Session::rerender() {
    if (!report_inputs_ || !last_analysis_) return;
    Result<Machine> in_force = machine_in_force();
    if (!in_force.ok()) return;
    const Machine& machine = in_force.value();
    Analysis& analysis = *last_analysis_;
    const std::string label = rerender_label(*this, *report_inputs_);
    analysis.html_report = render_html_report(*this, analysis, machine, label, report_inputs_->files,
                                       report_inputs_->several_operations);
    analysis.xlsx_workbook = render_workbook(*this, analysis, machine, label, report_inputs_->files);
}

}  // namespace tarn

#pragma once
// The motion stage of one run: the interpreter's records in, each block's
// moves, events and arc pieces on demand, and out to a MotionSink, in the
// order the machine runs them (hand_over_block, sink.hpp), the segments the
// planner has timed and the stretches of arc pieces booked in one
// (CruiseStretch), each event once the machine rests. Memory stays bounded
// by the look-ahead window whatever the program's length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tarn/interp/arc_pieces.hpp"
#include "tarn/interp/interpreter.hpp"
#include "tarn/interp/records.hpp"
#include "tarn/motion/limits.hpp"
#include "tarn/motion/planner.hpp"
#include "tarn/motion/segments.hpp"
#include "tarn/motion/sink.hpp"

namespace tarn {

class MotionStage {
public:
    // `stretches`: the middle of a long arc may be booked as one stretch
    // (off: every piece goes through the planner). `keep_pieces`: a stretch
    // is handed on with every piece (a run that records its toolpath).
    MotionStage(Planner& planner, const MotionLimits& limits, MotionSink& sink, bool stretches, bool keep_pieces)
        : planner_(planner), limits_(limits), sink_(sink), stretches_(stretches), keep_pieces_(keep_pieces) {}
    MotionStage(const MotionStage&) = delete;
    MotionStage& operator=(const MotionStage&) = delete;

    // The queues of the block just interpreted, handed over in the order of
    // hand_over_block, then the pieces of an arc left to be made on demand.
    // The stage keeps nothing of the queues: the caller may clear them.
    void take_block(bool moved, const Interpreter::Queues& queues);

    // The end of the program: the window is planned to rest. Later calls
    // do nothing.
    void finish();

private:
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
        std::uint64_t after = 0;  // handed on once this many segments have been
        CruiseStretch stretch;
        std::vector<MotionRecord> records;  // kept pieces, gone from the interpreter by then
    };

    void take_move(const MotionRecord& move);
    void take_block_move(std::span<const MotionRecord> moves, std::size_t i);
    void take_event(const MachineEvent& event);
    void take_arc_pieces(ArcPieces& arc);
    bool extend_held(std::span<const MotionRecord> moves, ArcPieces* arc, bool no_events);
    void release_held();
    void hand_on();
    void try_cruise(std::span<const MotionRecord> moves, std::size_t i);
    bool cruise_pieces(ArcPieces& arc, std::size_t i);
    void hold(const ArcPieces& arc, std::uint32_t to);
    CruiseStretch& held_stretch();
    bool stretch_after(std::size_t i) const;
    PendingCruise& start_stretch(std::size_t count);
    PendingCruise& next_cruise();
    void look_at_arc(std::span<const MotionRecord> moves, std::size_t i);
    void use_arc(const std::optional<ArcCruise>& cruise, std::size_t first, std::size_t last, const AxisValues& low,
                 const AxisValues& high);
    void look_at_pieces(const ArcPieces& arc);

    Planner& planner_;
    const MotionLimits& limits_;
    MotionSink& sink_;
    bool stretches_ = true;
    bool keep_pieces_ = false;
    ArcCapMemo arc_caps_;
    std::uint64_t appended_ = 0;     // segments appended to the planner
    std::uint64_t handed_on_ = 0;    // timed segments handed on
    // The stretches waiting for the piece before them, oldest first: a ring
    // whose slots, and their buffers, are used again.
    std::vector<PendingCruise> cruises_;
    std::size_t cruise_head_ = 0;
    std::size_t cruise_count_ = 0;
    bool cruise_ = false;  // the block's moves may cruise
    std::size_t skip_from_ = 0;
    std::size_t skip_to_ = 0;
    ArcState arc_;
    Held held_;
    bool finished_ = false;
};

}  // namespace tarn

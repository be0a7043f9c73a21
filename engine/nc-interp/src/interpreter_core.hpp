#pragma once
// The block interpreter's working parts behind the public Interpreter: the
// modal state, the queues and findings of a run, and one member per step of a
// block (words, G commands, named commands, moves, arcs, canned cycles,
// coordinate systems, rotations, tool centre point control). The library's
// sources and its tests include this header; callers use Interpreter.
//
// The dialect, the machine and the text are borrowed for the whole run and
// must outlive the interpreter.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "block_requests.hpp"
#include "tarn/core/budget.hpp"
#include "tarn/dialect/code_command.hpp"
#include "tarn/core/diagnostics.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/interp/arc_pieces.hpp"
#include "tarn/interp/interpreter.hpp"
#include "tarn/interp/records.hpp"
#include "tarn/interp/state.hpp"
#include "tarn/kinematics/kinematics.hpp"
#include "tarn/macro/expander.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn {

// Pattern cycles (220 polar, 221 linear, 224 code pattern): defining one
// machines the cycle defined before it at every point of the pattern.
inline bool is_pattern_cycle(std::uint32_t n) { return n == 220 || n == 221 || n == 224; }

// One axis word of a block as a coordinate command reads it: the value in mm
// (degrees for rotary axes) and whether it is incremental.
struct AxisWord {
    double value = 0.0;
    bool incremental = false;
};
using AxisWords = std::array<std::optional<AxisWord>, kAxisValueCount>;

// A value given with its own distance mode (Heidenhain polar radius and angle).
struct ModalValue {
    double value = 0.0;
    bool incremental = false;
};

// Whether a word's value is incremental: by its own mode, else by the modal
// distance mode.
inline bool word_incremental(WordMode mode, bool modal_incremental) {
    return mode == WordMode::Incremental || (mode == WordMode::Programmed && modal_incremental);
}

// What a Heidenhain polar move did.
enum class PolarOutcome : std::uint8_t {
    NotDone = 0,      // nothing moved
    Moved = 1,        // the moves were made here (CP)
    CallerMoves = 2,  // the target was computed; the caller makes the straight move (LP)
};

// A rounding or chamfer at the corner where a move ends: a tangent arc of
// radius `size`, a chamfer `size` long along each leg, or a chamfer `size`
// long itself; run at `feed` (mm/min) when it has a feed of its own.
enum class CornerKind : std::uint8_t { Rounding, ChamferLegs, ChamferLength };
struct CornerCut {
    CornerKind kind = CornerKind::Rounding;
    double size = 0.0;  // mm
    std::optional<double> feed;
    std::string what;  // as written, for findings: "RND R40", "CHF=5", ",R40"
    SourcePos pos;
    bool lines_only = false;  // a chamfer the control cuts only between two straight lines
    bool modal = false;       // a rounding in force at every corner (RNDM=)
};

// An arc in the working plane beside a corner: its direction and its centre
// in the plane's two axes.
struct CornerArc {
    bool cw = false;
    std::array<double, 2> centre{};
};

// A feed move held back until the block after it shows whether a corner is
// cut where it ends (the move from `start` to `target` at the feed in force,
// mm/min): a straight move, or an arc in the working plane with the words
// that make it as written.
struct HeldMove {
    AxisValues start{};
    AxisValues target{};
    double feed = 0.0;
    SourcePos source;
    std::optional<CornerCut> corner;
    std::optional<CornerArc> arc;
    std::optional<double> r_word;
    std::array<std::optional<double>, 3> centre_words{};
};

// The Fanuc G-code group of a command, or nothing.
std::optional<std::uint32_t> modal_group_of(const CodeCommand& command);

// The text of a LocalizedText in a language (an empty text falls back to Chinese).
std::string localized_text(Lang lang, const LocalizedText& text);

// FNV-1a (32 bit) of a command name with a-z folded to upper case, modulo 900000.
std::uint32_t name_hash(std::string_view name);

// The time of a rapid over `distance` on one axis, from rest to rest: its
// ramps shaped as motion model `model` shapes them, and the settling after
// it. 0 when the axis has no usable rapid rate or the distance is none.
double rest_to_rest_rapid(const Machine& machine, const Axis& axis, double distance, std::size_t model);

// Seconds written with one decimal, rounded up: a bound never reads short.
std::string format_bound_seconds(double seconds);

// The rendered {bound} text: the longest full-travel rapid move of the first
// six axes, from rest to rest, or the one-rapid-move text when no axis has a
// usable travel.
std::string full_travel_bound(const Machine& machine, std::size_t model, Lang lang);

class InterpreterCore {
public:
    static inline const std::uint64_t kRecordBudget = Interpreter::kRecordBudget;
    static inline const std::uint64_t kRecordsPerBlockRead = Interpreter::kRecordsPerBlockRead;
    static inline const std::uint64_t kBlockRecordBudget = Interpreter::kBlockRecordBudget;

    InterpreterCore(std::string_view text, const SyntaxOptions& syntax, const Dialect& dialect, const Machine& machine,
                Lang lang, std::shared_ptr<const ParsedProgram>* shared = nullptr);

    InterpreterCore(const InterpreterCore&) = delete;
    InterpreterCore& operator=(const InterpreterCore&) = delete;

    // Interprets one block. True when the block's own move was carried out.
    bool interpret_block(const ExpandedBlock& block);

    // ---- For the pipeline ------------------------------------------------

    Expander& expander() { return expander_; }
    const Expander& expander() const { return expander_; }
    // The state system variables read: G-code groups, positions, axis count.
    SystemSnapshot snapshot() const;
    // Refreshes the expander's snapshot and takes its next block (valid until
    // the next call). Nothing once the program has ended: after the block
    // with M02/M30 (or another program end), after the run was cut short at
    // the record budget, or at the end of the text.
    const ExpandedBlock* next_block();
    // The record budget was reached: the run ended before the program did.
    bool cut_short() const { return cut_short_; }
    // The floor of the record budget (kRecordBudget unless set lower).
    void set_record_budget(std::uint64_t budget) { record_floor_ = record_budget_ = budget; }

    std::vector<MotionRecord>& motions() { return motions_; }
    // The pieces after an arc's first, left to be made on demand; they
    // follow the last queued move. Only when asked for with
    // set_arc_pieces_on_demand, and never more than one arc per block.
    ArcPieces* arc_pieces() { return arc_pieces_ ? &*arc_pieces_ : nullptr; }
    void set_arc_pieces_on_demand(bool on) { arc_pieces_on_demand_ = on; }
    std::vector<MachineEvent>& events() { return events_; }
    // For each queued event, the number of moves queued before it; filled
    // only for a block whose moves and events must be handed on in the order
    // they were made (a canned cycle's holes), empty otherwise.
    std::span<const std::uint32_t> events_in_order() const {
        return in_order_ ? std::span<const std::uint32_t>(event_after_) : std::span<const std::uint32_t>();
    }
    // Empties both queues, keeping their capacity.
    void clear_queues() {
        motions_.clear();
        arc_pieces_.reset();
        events_.clear();
        event_after_.clear();
        in_order_ = false;
    }

    const DiagnosticList& diagnostics() const { return diagnostics_; }
    // Moves the findings out; the interpreter keeps an empty list.
    DiagnosticList take_diagnostics();

    const InterpreterState& state() const { return state_; }
    const BlockRequests& requests() const { return block_requests_; }
    const Dialect& dialect() const { return *dialect_; }
    const Machine& machine() const { return *machine_; }
    std::string_view text() const { return text_; }
    Lang lang() const { return lang_; }

    // Machine position of program zero, slot by slot: work offset, local
    // offset, coordinate shift and the tool length on the Z slot. Kept from
    // one call to the next: whatever changes one of its parts calls
    // origin_changed().
    const AxisValues& active_origin() const {
        if (!origin_valid_) refresh_origin();
        return origin_;
    }
    void origin_changed() { origin_valid_ = false; }

    // ---- Findings ----------------------------------------------------------

    // One finding per kind id and run; repeats raise the count and add lines.
    // A finding that ends the run (`stops_run`) is kept even in a full list.
    // A finding that leaves machining out carries `left_out` and its subject.
    void diagnose(std::uint32_t kind, Severity severity, std::string_view code, std::string message, SourcePos pos,
                  bool stops_run = false, LeftOut left_out = LeftOut::None, std::string subject = {});
    // Renders `def` in the run's language and diagnoses it.
    void report(std::uint32_t kind, const MessageDef& def, SourcePos pos, std::initializer_list<MessageArg> args = {});
    // The same for a finding that stands for `places` places at once.
    void report_places(std::uint32_t kind, const MessageDef& def, SourcePos pos, std::initializer_list<MessageArg> args,
                       std::uint64_t places);
    void set_feed_profile(FeedProfileKind profile, SourcePos pos);
    // A report of a kind that already has a record raises its count (and
    // adds the line); one that finds the list full is counted as dropped.
    // True in both cases: the caller need not build the message's arguments.
    // A repeat's `bound_seconds` (negative: unknown) adds to the record's.
    bool count_repeat(std::uint32_t kind, Severity severity, SourcePos pos, bool stops_run = false,
                      LeftOut left_out = LeftOut::None, double bound_seconds = -1.0);
    bool count_repeat(std::uint32_t kind, const MessageDef& def, SourcePos pos, double bound_seconds = -1.0) {
        return count_repeat(kind, def.severity, pos, def.stops_run, def.left_out, bound_seconds);
    }
    // report() for a place that leaves out or puts in doubt at most
    // `bound_seconds` (negative: unknown); repeats add theirs.
    void report_bounded(std::uint32_t kind, const MessageDef& def, SourcePos pos,
                        std::initializer_list<MessageArg> args, double bound_seconds);
    // The longest full-travel rapid of the axes the words name, `legs` times
    // over: its text for a finding and its seconds as that text shows them
    // (negative, and "one rapid move", when no axis has a travel).
    struct FullTravel {
        std::string text;
        double seconds = -1.0;
    };
    FullTravel full_travel_of(const AxisWords& words, double legs) const;
    void report_machine_frame_without_offsets(const AxisWords& words, SourcePos source);
    // The last block that moved did so in the machine frame (G53, M91,
    // SUPA): the next such move does not depend on the work offset.
    bool last_move_in_machine_frame_ = false;
    // The word that asked for the machine frame (G53, M91, SUPA), for
    // findings: set with the block's request, read only while it stands,
    // so that a block without one costs nothing.
    std::string machine_frame_word_;

    // ---- Moves and events ----------------------------------------------------

    void push_motion(MotionRecord record) { push_motion(record, active_origin()); }
    // The same, with the origin in force given: the pieces of one move share
    // it, so a subdividing caller works it out once.
    void push_motion(MotionRecord& record, const AxisValues& origin);
    // push_motion's checks and bookkeeping for a record that follows
    // `queued` records of the block; false when the run is cut short.
    bool take_motion(MotionRecord& record, const AxisValues& origin, std::size_t queued);
    bool budget_allows(const MotionRecord& record, std::size_t queued);
    void push_event(MachineEventKind kind, double duration, SourcePos source);
    void note_moved_axis(std::size_t slot);
    double resolve_feed(double length, SourcePos source, const AxisValues& from, const AxisValues& to);
    ToolPose tool_pose(const AxisValues& values) const;
    // One straight move from the position to `target`; does not change the
    // position. False when nothing moves.
    bool move_linear(const AxisValues& target, SourcePos source);
    // A record as move_linear builds it, from `start` to `end` (already
    // through the rotation frame).
    MotionRecord make_record(const AxisValues& start, const AxisValues& end, double length, double feed,
                             SourcePos source) const;
    // The same, into a new record where it lies.
    void fill_record(MotionRecord& record, const AxisValues& start, const AxisValues& end, double length,
                     double feed, SourcePos source) const;

    // ---- Coordinate systems, machine moves, reference returns ---------------

    void lookup_tool_offset(std::uint16_t d, std::optional<ToolRef> tool, SourcePos source);
    void set_coordinates(const AxisWords& words);
    void set_local_offset(const AxisWords& words);
    bool move_machine_coordinates(const AxisWords& words, SourcePos source);
    bool reference_return(std::uint8_t reference, std::optional<double> p, const AxisWords& words, SourcePos source);
    bool return_from_reference(const AxisWords& words, SourcePos source);
    bool g16_target(const AxisWords& words, AxisValues& target);
    // The last pole block named the axis across the working plane: a polar
    // move or a circle about that pole lies in another plane. Reported.
    bool pole_out_of_plane(SourcePos source);
    bool pole_across() const;
    std::optional<Plane> pole_plane() const;
    static std::optional<Plane> plane_of_letters(std::uint8_t letters);
    std::optional<Plane> side_arc_plane(const AxisWords& axes, bool by_pole = true) const;
    std::optional<double> pole_at(std::size_t slot) const;
    void move_polar_untimed(bool circular, std::optional<ModalValue> radius, std::optional<ModalValue> angle,
                            AxisValues& target);
    // `turns`: further full turns of a circle about the pole (TURN=).
    PolarOutcome move_polar(bool circular, std::optional<ModalValue> radius, std::optional<ModalValue> angle,
                            AxisValues& target, SourcePos source, std::uint32_t turns = 0);
    std::array<std::optional<std::size_t>, 2> plane_pole_letters() const;
    void ensure_pole_in_plane();
    // `in_cycle`: a drilling cycle's dwell given in revolutions.
    double revolutions_dwell(double revolutions, SourcePos source, bool in_cycle = false);
    void report_address_not_modelled(const ExpandedWord& word, SourcePos source);

    // ---- Arcs ------------------------------------------------------------------

    // `turns`: full turns the arc makes before its end (a helix's TURN=).
    bool move_arc(const AxisValues& target, std::optional<double> r, const std::array<std::optional<double>, 3>& centre,
                  SourcePos source, std::uint32_t turns = 0);
    bool move_special_arc(SpecialArc kind, const AxisValues& target, const ExpandedBlock& block, SourcePos source);
    struct SpecialArcCentre {
        std::array<std::optional<double>, 3> centre{};  // offsets from the start, by X, Y, Z
        bool cw = false;
    };
    std::optional<SpecialArcCentre> special_arc_centre(SpecialArc kind, const AxisValues& target,
                                                       const ExpandedBlock& block, SourcePos source);
    // move_arc's steps: the circle (from R or from the centre offsets), the
    // end's radius against the start's, the sweep with the helix, the pieces.
    struct ArcCircle;
    struct ArcSweep;
    // These five are forced into move_arc: without it BM_Estimate_QuarterArcs_100k
    // ran about 5 % longer (pinned, alternating; 1 % more instructions).
    [[gnu::always_inline]] inline std::optional<ArcCircle> arc_centre_from_radius(std::size_t a, std::size_t b, double r, bool cw,
                                                    const AxisValues& p, const AxisValues& target, SourcePos source);
    [[gnu::always_inline]] inline std::optional<ArcCircle> arc_centre_from_offsets(std::size_t a, std::size_t b, double o1, double o2,
                                                     const AxisValues& p, SourcePos source);
    [[gnu::always_inline]] inline void check_arc_end_radius(const ArcCircle& circle, const AxisValues& target, SourcePos source);
    [[gnu::always_inline]] inline ArcSweep arc_sweep(const ArcCircle& circle, bool cw, const AxisValues& p, const AxisValues& target,
                                                       std::uint32_t turns) const;
    [[gnu::always_inline]] inline void run_arc_pieces(const ArcCircle& circle, const ArcSweep& arc, std::uint32_t pieces, double direction,
                        double feed, const AxisValues& p, const AxisValues& target, SourcePos source);
    bool describe_arc_pieces(const MotionRecord& first, const ArcSteps& steps, const AxisValues& p,
                             const AxisValues& target, const AxisValues& origin);
    void queue_arc_pieces();

    // ---- Roundings and chamfers ----------------------------------------------------

    // The held move, made as written (its corner sharp), when one is held.
    // True when it was.
    bool finish_held();

    // ---- Canned cycles ---------------------------------------------------------

    void canned_cycle(CannedCycleKind kind, std::optional<double> z, std::optional<double> r, std::optional<double> q,
                      std::optional<double> p, SourcePos source);
    void update_cycle(std::optional<double> z, std::optional<double> r, std::optional<double> q,
                      std::optional<double> p);
    void drill_hole(double x, double y, SourcePos source);
    // One leg of a hole: a rapid at the rate of its moving axes, or a feed
    // leg at `feed` (a feed leg without a usable feed is reported once per
    // hole through `warned`).
    void cycle_leg(const AxisValues& target, bool rapid, double feed, SourcePos source, bool* warned = nullptr);
    double peck_depth(std::optional<double> q, double depth, SourcePos source);
    double first_peck(const CycleData& cycle, double depth, SourcePos source);
    double next_peck(const CycleData& cycle, double size, SourcePos source);
    // The hole being drilled: its Z slot, where it is written, and whether a
    // feed leg without a feed has been said for it.
    struct HoleRun {
        std::size_t z_slot = 2;
        SourcePos source;
        bool* warned = nullptr;
    };
    void hole_leg(const HoleRun& hole, double z, bool rapid, double feed);
    void dwell_in_hole(double seconds, SourcePos source);
    void report_peck_limit(SourcePos source);
    void peck_from_r(const CycleData& cycle, const HoleRun& hole, double plunge);
    void peck_from_surface(const CycleData& cycle, const HoleRun& hole, double plunge, double out_feed);
    void heidenhain_cycle_partial(std::uint32_t cycle, std::string_view what, SourcePos source);

    // ---- Tool centre point control and work-side rotary moves ---------------

    // `word` is the program's own word for it (G43.4, M128, TRAORI).
    void set_rtcp(bool on, SourcePos source, std::string_view word);
    bool move_rtcp(const AxisValues& target, SourcePos source);
    bool move_with_work_rotary(const AxisValues& start, const AxisValues& end, bool rapid, double feed,
                               SourcePos source);

    // ---- Rotations and tilted planes ---------------------------------------------

    void set_rotation_frame(bool apply, const Vec3& translation, const Matrix3& matrix);
    void heidenhain_transform(std::uint32_t cycle, bool active, std::optional<double> value, bool incremental_rotation,
                              bool table_form, std::span<const ExpandedWord> words, SourcePos source);
    bool tilt_tool_axis(bool retain_tip, bool end_point_given, SourcePos source);

    // ---- Named commands and Heidenhain cycles ----------------------------------

    void heidenhain_cycle_setup(double number, std::optional<double> second, SourcePos source);
    void heidenhain_pattern_cycle(std::uint32_t n, const ExpandedBlock& block, SourcePos pos);

private:
    struct BlockWords;

    // Roundings and chamfers (corners.cpp).
    std::optional<CornerCut> corner_block(const ExpandedBlock& block) const;
    void take_corner_block(const CornerCut& corner);
    bool holds_through(const ExpandedBlock& block, bool is_corner_block) const;
    void release_held();
    // A move that may end at a corner to be cut: a straight feed move or an
    // arc at a feed per minute or per revolution, outside tool centre point
    // control, threads, surface speed and feed ramps.
    bool may_hold(bool corner, bool arc) const {
        if (!corner_blocks_ && !corner) return false;
        return (arc || state_.motion == MotionMode::Linear) && state_.special_arc == SpecialArc::None && !state_.rtcp &&
               !state_.tcp_by_vector && !state_.css && !state_.thread && state_.feed_mode != FeedMode::InverseTime &&
               !block_requests_.feed_ramp && !block_requests_.one_shot_smoothing && !cut_short_;
    }
    void hold_line(const AxisValues& target, std::optional<CornerCut> corner, SourcePos pos);
    bool run_special_arc(const ExpandedBlock& block, BlockWords& words, std::optional<CornerCut>& corner,
                         SourcePos pos);
    bool run_corner_arc(const BlockWords& words, const std::array<std::optional<double>, 3>& centre,
                        std::optional<CornerCut>& corner, bool hold, SourcePos pos);
    std::optional<CornerArc> plane_arc(const BlockWords& words, const std::array<std::optional<double>, 3>& centre) const;
    void cut_corner(const AxisValues& next_target, const std::optional<CornerArc>& next_arc);
    void corner_words(const ExpandedWord& word, BlockWords& words);
    void run_line(const AxisValues& from, const AxisValues& to, double feed, SourcePos pos);
    bool run_arc(const AxisValues& from, const AxisValues& to, const CornerArc& arc, double feed, SourcePos pos,
                 std::optional<double> r_word = std::nullopt,
                 const std::array<std::optional<double>, 3>* centre_words = nullptr);
    std::array<std::optional<double>, 3> centre_words_from(const CornerArc& arc, const AxisValues& from) const;
    // A direction in the plane of slots a and b, as its X, Y and Z parts.
    std::array<double, 3> plane_to_xyz(std::size_t a, std::size_t b, double da, double db) const {
        std::array<double, 3> out{};
        if (a < slot_xyz_.size() && slot_xyz_[a] < 3) out[slot_xyz_[a]] = da;
        if (b < slot_xyz_.size() && slot_xyz_[b] < 3) out[slot_xyz_[b]] = db;
        return out;
    }
    void cut_corner_beside_arc(const HeldMove& held, const AxisValues& next, const std::optional<CornerArc>& next_arc);
    void run_held(const HeldMove& held);
    void report_corner_not_cut(const CornerCut& corner);
    void report_corner_does_not_fit(const CornerCut& corner);
    void report_corner_tangent(const CornerCut& corner);

    // Steps of interpret_block.
    void start_block(const ExpandedBlock& block);
    void apply_g_words(const ExpandedBlock& block);
    void apply_g_command(const CodeCommand& command, std::uint32_t code, double value, SourcePos pos);
    // The state changes a command makes alike as a G code and as a named
    // command; false when the command is not one of them. `word` is the
    // command as the program wrote it; a G code hands none, and spells its
    // word only for the two that name it in findings (G53, G43.4).
    bool apply_modal_command(const CodeCommand& command, SourcePos pos, std::string_view word);
    void clear_coordinate_shift();
    void set_polar_input(bool on);
    void cancel_tool_length();
    void start_tcp_by_vector(SourcePos pos);
    void start_threading(bool lead_in_f, std::uint32_t code);
    void set_pole_at_position();
    void start_heidenhain_polar(const HeidenhainPolarMove& move);
    void run_named_calls(const ExpandedBlock& block);
    void run_named_call(const ExpandedBlock& block, const CallArguments& call);
    void report_unknown_named(const ExpandedBlock& block, const CallArguments& call, std::string_view name,
                              std::uint32_t key);
    void run_heidenhain_cycle_call(const ExpandedBlock& block);
    void note_modal_unmodelled_cycle(const ExpandedBlock& block);
    void note_modal_missing_program(const ExpandedBlock& block);
    void report_unread_words(const ExpandedBlock& block, std::uint32_t unread);
    bool g_words_take_words(const ExpandedBlock& block) const;
    bool heidenhain_cycle_parameters_given(std::uint32_t n, const ExpandedBlock& block, SourcePos pos);
    CycleData heidenhain_cycle_levels(const ExpandedBlock& block);
    std::optional<double> heidenhain_cycle_feed(std::optional<double> value, double feed_factor, SourcePos pos);
    void heidenhain_surface_pecks(std::uint32_t n, const ExpandedBlock& block, CycleData& cycle);
    bool shape_heidenhain_cycle(std::uint32_t n, const ExpandedBlock& block, CycleData& cycle, SourcePos pos);
    void start_heidenhain_cycle(const CycleData& cycle, bool modal);
    struct NamedArgs;
    void check_named_modal_command(const CodeCommand& command, std::string_view name, std::uint32_t key,
                                   const NamedArgs& arg, SourcePos pos);
    void siemens_drilling_cycle(CannedCycleKind kind, std::string_view name, std::uint32_t key, const NamedArgs& arg,
                                SourcePos pos);
    void high_speed_settings(std::optional<double> tolerance, std::optional<double> mode, SourcePos pos);
    void retract_tool_axis(double target, std::optional<double> feed, SourcePos pos);
    void siemens_frame(FrameArgs frame, std::string_view name, const ExpandedBlock& block);
    void prescan_m_word(const ExpandedBlock& block, const ExpandedWord& word);
    void apply_transform_request(const ExpandedBlock& block);
    void apply_additional_offset(const ExpandedBlock& block);
    void apply_tool_length(const ExpandedBlock& block);
    void apply_d_word_rule(const ExpandedBlock& block);
    void apply_cutter_comp(const ExpandedBlock& block);
    void read_words(const ExpandedBlock& block, BlockWords& words);
    void read_axis_word(const ExpandedWord& word, double value, bool incremental_word,
                                               BlockWords& words, SourcePos pos);
    void read_feed_word(const ExpandedWord& word, double value, BlockWords& words, SourcePos pos);
    void read_centre_word(const ExpandedWord& word, bool incremental_word, BlockWords& words);
    void read_spindle_word(double s, SourcePos pos);
    void read_tool_word(const ExpandedWord& word, BlockWords& words);
    bool run_move(const ExpandedBlock& block, BlockWords& words);
    void run_m_word(const ExpandedBlock& block, const ExpandedWord& word);
    bool run_thread_and_cycles(const ExpandedBlock& block, BlockWords& words, bool& handled);
    void take_shrinking_pecks(BlockWords& words);
    bool run_plain_move(const ExpandedBlock& block, BlockWords& words);
    bool run_shaped_move(const ExpandedBlock& block, BlockWords& words, std::array<std::optional<double>, 3>& centre,
                         bool arc_mode);
    void keep_last_move(bool moved, const AxisValues& target);
    void set_pole_from_words(PoleReference from, const BlockWords& words);
    void apply_opening_angle(BlockWords& words, const std::array<std::optional<double>, 3>& centre, SourcePos source);
    std::uint32_t arc_turns(const BlockWords& words, SourcePos source);
    bool move_in_machine_frame(const ExpandedBlock& block, BlockWords& words);
    void apply_tilted_plane(const BlockWords& words, SourcePos pos);
    void apply_rotation(const BlockWords& words, SourcePos pos);
    double feed_by_rules(double length, SourcePos source, const AxisValues& from, const AxisValues& to);
    // The feed's cases, in the order feed_by_rules tries them (mm/s).
    double variable_lead_feed(double length, double spindle_speed, SourcePos source);
    std::optional<double> surface_speed_feed(double length, bool thread_active);
    double ramp_mean_feed(std::pair<double, double> ramp) const;
    double inverse_time_feed(double length, SourcePos source);
    double modal_feed(bool thread_active, double spindle_speed) const;
    void switch_work_offset(std::uint8_t n, double value, SourcePos pos);

    // A change of the origin keeps the machine where it is: the position and
    // the kept points move by (before - after).
    void keep_machine_position(const AxisValues& before);

    // Axis words position the tool for a modal cycle and motion codes leave
    // it active: in dialects that say so, and for a cycle called modally by
    // name (MCALL).
    bool positions_keep_cycle() const { return dialect_->motion_keeps_cycle || state_.modal_cycle_by_name; }

    std::optional<std::size_t> z_slot() const { return z_slot_; }
    // The slot of the axis with letter `letter` among the first
    // kAxisValueCount axes of the machine (none past them).
    std::optional<std::size_t> letter_slot(char letter) const {
        const std::size_t k = static_cast<unsigned char>(letter) - std::size_t{'A'};
        if (k >= letter_slots_.size() || letter_slots_[k] == kNoSlot) return std::nullopt;
        return letter_slots_[k];
    }
    // The slots of the first and second axis of a plane (X/Y, Z/X, Y/Z); a
    // letter the machine lacks gives slot 0.
    std::pair<std::size_t, std::size_t> plane_slots(Plane plane) const {
        const auto k = static_cast<std::size_t>(plane);
        return plane_slots_[k < plane_slots_.size() ? k : 0];
    }
    std::size_t axis_count() const { return std::min(machine_->axes.size(), kAxisValueCount); }
    // mm/s: the path speed of a rapid from `from` to `to`, the largest at
    // which no moving axis exceeds its own rapid velocity.
    double rapid_rate(const AxisValues& from, const AxisValues& to) const;
    ToolRef tool_ref(std::uint32_t tool) const;
    double tool_length_value() const;  // |H length x sign + tool offset length|

    template <class Solve, class Actual>
    bool subdivide(Solve&& solve, Actual&& actual, const Vec3& a, const Vec3& b, bool whole, bool& truncated);

    AxisValues compute_origin() const;
    void refresh_origin() const;  // origin_ made again from the state

    std::string_view text_;
    const Dialect* dialect_;
    const Machine* machine_;
    Lang lang_;
    bool has_dwell_row_ = false;  // the G table has a G04 row with a command
    std::optional<std::size_t> z_slot_;  // the machine's Z axis, when it has one among the first slots
    // Made once from the machine, as z_slot_: the slot of each letter A..Z
    // (kNoSlot for none among the first slots) and the two slots of each
    // plane.
    static constexpr std::uint8_t kNoSlot = 0xFF;
    std::array<std::uint8_t, 26> letter_slots_{};
    std::array<std::uint8_t, kAxisValueCount> slot_xyz_{};  // 0 X, 1 Y, 2 Z of each slot; kNoSlot for another letter
    std::array<std::pair<std::size_t, std::size_t>, 3> plane_slots_{};
    Expander expander_;

    InterpreterState state_;
    BlockRequests block_requests_;
    // The G value read last and what the dialect's table says of it: a
    // program repeats the same few G words, so most are not looked up again.
    // The value starts out as one no G word reaches the lookup with.
    struct GWordLookup {
        double value = -1.0;
        std::uint32_t code = 0;
        std::optional<CodeCommand> command;
        std::optional<std::uint32_t> group;
    };
    GWordLookup g_lookup_;
    mutable AxisValues origin_{};  // active_origin() while origin_valid_
    mutable bool origin_valid_ = false;

    std::optional<std::array<double, 3>> arc_end_tangent_;  // set by move_arc: unit tangent at its end, X Y Z
    std::optional<HeldMove> held_;         // a move held back for a corner
    bool corner_blocks_ = false;           // the dialect writes roundings as blocks of their own
    double modal_rounding_ = 0.0;          // RNDM=: the rounding of every corner, mm (0: none)
    std::optional<double> modal_corner_feed_;  // FRCM=: the feed of roundings and chamfers, mm/min
    std::uint64_t record_floor_ = kRecordBudget;
    std::uint64_t record_budget_ = kRecordBudget;  // grows with the blocks read
    std::uint64_t record_count_ = 0;
    std::uint32_t moved_bits_ = 0;  // bit i: slot i is in state_.moved_axes already
    bool cut_short_ = false;
    std::vector<MotionRecord> motions_;
    std::optional<ArcPieces> arc_pieces_;
    bool arc_pieces_on_demand_ = false;
    std::vector<MachineEvent> events_;
    std::vector<std::uint32_t> event_after_;  // per queued event: moves queued before it
    bool in_order_ = false;                   // the block's output keeps the order it was made in
    DiagnosticList diagnostics_;
    // Membership of the reference lists of the state: named tools by their
    // text in the program (the index into tool_names), and the numbers in
    // used_tools, used_h and used_d.
    std::unordered_map<std::string_view, std::size_t> tool_name_index_;
    std::unordered_set<std::uint32_t> used_tools_seen_;
    std::unordered_set<std::uint16_t> used_h_seen_;
    std::unordered_set<std::uint32_t> used_d_seen_;
    // Kind id -> index of its record; only kinds that have a record (so at
    // most the list's limit).
    std::unordered_map<std::uint32_t, std::size_t> diag_index_;
    // Scratch of the five-axis subdivision, kept for its capacity: points
    // (parameter, axis values) sorted by parameter, the points solved so far
    // in the order they were found, and the open intervals as indices of
    // their end points there.
    std::vector<std::pair<double, AxisValues>> sub_points_;
    std::vector<std::pair<double, AxisValues>> sub_solved_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sub_intervals_;
};

// The working parts of `interpreter`, for the library's own sources and tests.
InterpreterCore& core_of(Interpreter& interpreter);

}  // namespace tarn

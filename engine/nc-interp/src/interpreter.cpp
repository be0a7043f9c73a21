// Construction of the interpreter, the origin of program coordinates and the
// snapshot that macro system variables read.

#include "interpreter_core.hpp"

#include "frame_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace tarn {

namespace {

// A direction component at or below this moves its axis by rounding noise
// only (the planner ignores such components too).
constexpr double kNoMotionShare = 1e-12;

// The length of the tool length row of the compensation in force, with its
// sign; 0 without compensation or without a row for its H.
double signed_h_length(const Machine& machine, const std::optional<ToolLengthState>& tool_length) {
    if (!tool_length) return 0.0;
    for (const ToolLength& row : machine.setup.tool_lengths) {
        if (row.h == tool_length->h) return row.length * tool_length->sign;
    }
    return 0.0;
}

std::optional<std::size_t> z_slot_of(const Machine& machine) {
    const auto index = machine.axis_index('Z');
    if (index && *index < kAxisValueCount) return index;
    return std::nullopt;
}

// The machine slots of the first and second axis of a plane (X/Y, Z/X, Y/Z);
// a letter the machine lacks gives slot 0.
std::pair<std::size_t, std::size_t> plane_axis_slots(Plane plane, const Machine& machine) {
    std::uint8_t first = 'X';
    std::uint8_t second = 'Y';
    if (plane == Plane::Zx) {
        first = 'Z';
        second = 'X';
    } else if (plane == Plane::Yz) {
        first = 'Y';
        second = 'Z';
    }
    auto slot = [&](std::uint8_t letter) -> std::size_t {
        const auto index = machine.axis_index(letter);
        return index && *index < kAxisValueCount ? *index : 0;
    };
    return {slot(first), slot(second)};
}

}  // namespace

std::optional<std::uint32_t> modal_group_of(const CodeCommand& command) {
    switch (command.tag) {
        case CodeCommandTag::Motion: return 1;
        case CodeCommandTag::ThreadMotion:
            if (command.arg % 2 == 1) return 1;
            return std::nullopt;
        case CodeCommandTag::Plane: return 2;
        case CodeCommandTag::Incremental:
            // G90.1 and G91.1 leave the distance mode of the axis words alone.
            if (command.sets_arc_centres()) return std::nullopt;
            return 3;
        case CodeCommandTag::Feed: return 5;
        case CodeCommandTag::Units: return 6;
        case CodeCommandTag::CutterComp: return 7;
        case CodeCommandTag::ToolLengthComp:
        case CodeCommandTag::ToolCenterPoint:
        case CodeCommandTag::ToolCenterPointByVector: return 8;
        case CodeCommandTag::CannedCycle:
        case CodeCommandTag::CannedCancel: return 9;
        case CodeCommandTag::CannedReturn: return 10;
        case CodeCommandTag::WorkOffset:
        case CodeCommandTag::AdditionalWorkOffset: return 14;
        case CodeCommandTag::Smoothing: return 15;
        case CodeCommandTag::CoordinateRotate:
        case CodeCommandTag::TiltedPlane: return 16;
        case CodeCommandTag::PolarCoordinate: return 17;
        default: return std::nullopt;
    }
}

InterpreterCore::InterpreterCore(std::string_view text, const SyntaxOptions& syntax, const Dialect& dialect,
                         const Machine& machine, Lang lang, std::shared_ptr<const ParsedProgram>* shared)
    : text_(text),
      dialect_(&dialect),
      machine_(&machine),
      lang_(lang),
      has_dwell_row_(find_g_code(dialect, 400).has_value()),
      z_slot_(z_slot_of(machine)),
      expander_(text, syntax, ExpanderLimits::from_dialect(dialect), lang, shared),
      diagnostics_(lang) {
    for (std::size_t k = 0; k < letter_slots_.size(); ++k) {
        const auto index = machine.axis_index(static_cast<std::uint8_t>('A' + k));
        letter_slots_[k] = index && *index < kAxisValueCount ? static_cast<std::uint8_t>(*index) : kNoSlot;
    }
    for (const Plane plane : {Plane::Xy, Plane::Zx, Plane::Yz}) {
        plane_slots_[static_cast<std::size_t>(plane)] = plane_axis_slots(plane, machine);
    }
    for (std::size_t slot = 0; slot < slot_xyz_.size(); ++slot) {
        const std::uint8_t letter = slot < machine.axes.size() ? machine.axes[slot].letter : 0;
        slot_xyz_[slot] = letter >= 'X' && letter <= 'Z' ? static_cast<std::uint8_t>(letter - 'X') : kNoSlot;
    }
    expander_.set_snapshot_source(SnapshotSource{
        this, [](const void* core) { return static_cast<const InterpreterCore*>(core)->snapshot(); }});
    if (dialect.named_calls) {
        expander_.index_named_subprograms({});
    } else if (dialect.label_calls) {
        expander_.index_heidenhain_files({});
    }

    // Room for what every run fills, so that plain moves allocate nothing:
    // the axes moved, and the queues of a block without subdivision.
    state_.moved_axes.reserve(kAxisValueCount);
    motions_.reserve(64);
    events_.reserve(16);

    const std::optional<CodeCommand> rounding = find_g_code(dialect, 2500);
    // A program none of whose blocks is a rounding or chamfer holds no
    // move back for one.
    corner_blocks_ = rounding && rounding->tag == CodeCommandTag::Corner && expander_.may_cut_corners();

    state_.motion = dialect.start_motion;
    state_.inch = dialect.starts_inch;
    state_.incremental = dialect.starts_incremental;

    // Power-on position: reference point 1 seen from the G54 origin.
    const SetupTables& setup = machine.setup;
    for (std::size_t i = 0; i < kAxisValueCount; ++i) {
        const double reference = setup.reference_points[0] ? (*setup.reference_points[0])[i] : 0.0;
        const double origin = setup.work_offsets[0] ? (*setup.work_offsets[0])[i] : 0.0;
        state_.position[i] = reference - origin;
    }
    state_.rtcp_axes = state_.position;

    // The G-code groups in force at power-on, from the rows of the G table.
    const CodeCommand power_on[] = {
        CodeCommand::motion(dialect.start_motion),
        CodeCommand::plane(Plane::Xy),
        CodeCommand::incremental(dialect.starts_incremental),
        CodeCommand::feed(FeedMode::PerMinute),
        CodeCommand::units(dialect.starts_inch ? Units::Inch : Units::Metric),
        CodeCommand::cutter_comp(false),
        CodeCommand::tool_length_comp(false),
        CodeCommand::canned_cancel(),
        CodeCommand::canned_return(true),
        CodeCommand::work_offset(0),
        CodeCommand::tilted_plane(false),
        CodeCommand::polar_coordinate(false),
    };
    for (const CodeCommand& command : power_on) {
        for (const GCodeEntry& row : dialect.g_codes) {
            if (row.command.tag != command.tag || row.command.arg != command.arg || row.command.arg2 != command.arg2) {
                continue;
            }
            const auto group = modal_group_of(row.command);
            if (group && *group < kGroupSlots) state_.group_values[*group] = static_cast<double>(row.code) / 100.0;
            break;
        }
    }
}

double InterpreterCore::rapid_rate(const AxisValues& from, const AxisValues& to) const {
    if (machine_->axes.empty()) return std::numeric_limits<double>::infinity();
    const std::size_t count = axis_count();
    const double length = detail::distance(from, to, count);
    // Each moving axis runs at its share of the path speed; the path speed
    // is the largest at which none of them exceeds its own rapid rate. An
    // axis whose share is rounding noise does not limit it.
    double speed = std::numeric_limits<double>::infinity();
    if (std::isfinite(length) && length > 0.0) {
        for (std::size_t i = 0; i < count; ++i) {
            const double share = std::fabs(to[i] - from[i]) / length;
            if (share > kNoMotionShare) speed = std::min(speed, machine_->axes[i].rapid_velocity / 60.0 / share);
        }
    }
    if (!std::isinf(speed)) return speed;
    // No move to judge by: the slowest rapid rate of the machine.
    double slowest = std::numeric_limits<double>::infinity();
    for (const Axis& axis : machine_->axes) slowest = std::min(slowest, axis.rapid_velocity);
    return slowest / 60.0;
}

void InterpreterCore::refresh_origin() const {
    origin_ = compute_origin();
    origin_valid_ = true;
}

AxisValues InterpreterCore::compute_origin() const {
    AxisValues origin{};
    const auto& offset = state_.work_offset < kWorkOffsetSlots ? machine_->setup.work_offsets[state_.work_offset]
                                                            : std::optional<AxisValues>{};
    for (std::size_t i = 0; i < kAxisValueCount; ++i) {
        origin[i] = (offset ? (*offset)[i] : 0.0) + state_.local_offset[i] + state_.coordinate_shift[i];
    }
    if (const auto z = z_slot()) {
        origin[*z] += signed_h_length(*machine_, state_.tool_length) + state_.tool_offset_length.value_or(0.0);
    }
    return origin;
}

void InterpreterCore::keep_machine_position(const AxisValues& before) {
    const AxisValues after = active_origin();
    for (std::size_t i = 0; i < kAxisValueCount; ++i) {
        const double shift = before[i] - after[i];
        if (shift == 0.0) continue;
        state_.position[i] += shift;
        state_.intermediate_point[i] += shift;
        if (i < 3) state_.tip_point[i] += shift;
    }
}

double InterpreterCore::tool_length_value() const {
    return std::fabs(signed_h_length(*machine_, state_.tool_length) + state_.tool_offset_length.value_or(0.0));
}

ToolRef InterpreterCore::tool_ref(std::uint32_t tool) const {
    if (tool >= kNamedToolBase) {
        const std::size_t index = tool - kNamedToolBase;
        if (index < state_.tool_names.size()) return ToolRef::named(state_.tool_names[index]);
    }
    return ToolRef::number(tool);
}

SystemSnapshot InterpreterCore::snapshot() const {
    SystemSnapshot snapshot;
    for (std::size_t g = 0; g < kGroupSlots && g < SystemSnapshot::kGroups; ++g) {
        snapshot.group_values[g] = state_.group_values[g];
    }
    const AxisValues origin = active_origin();
    for (std::size_t i = 0; i < SystemSnapshot::kAxes; ++i) {
        snapshot.position[i] = state_.position[i];
        snapshot.machine_position[i] = state_.position[i] + origin[i];
        snapshot.work_position[i] = state_.position[i];
    }
    snapshot.axis_count = static_cast<std::uint32_t>(axis_count());
    return snapshot;
}

const ExpandedBlock* InterpreterCore::next_block() {
    if (state_.program_end_seen || cut_short_) return nullptr;
    // Only macro statements read system variables; the fast path has none.
    // The snapshot is made when one of them first reads it.
    if (expander_.path() != ExpanderPath::Fast) expander_.snapshot_changed();
    return expander_.next_block();
}

DiagnosticList InterpreterCore::take_diagnostics() {
    DiagnosticList out = std::move(diagnostics_);
    diagnostics_ = DiagnosticList(lang_);
    diag_index_.clear();
    return out;
}

// ---------------------------------------------------------------------------
// The public face: each call goes to the working parts.

Interpreter::Interpreter(std::string_view text, const SyntaxOptions& syntax, const Dialect& dialect,
                         const Machine& machine, Lang lang, std::shared_ptr<const ParsedProgram>* shared)
    : core_(std::make_unique<InterpreterCore>(text, syntax, dialect, machine, lang, shared)) {}

Interpreter::~Interpreter() = default;
Interpreter::Interpreter(Interpreter&&) noexcept = default;

const ExpandedBlock* Interpreter::next_block() { return core_->next_block(); }
bool Interpreter::interpret_block(const ExpandedBlock& block) { return core_->interpret_block(block); }
bool Interpreter::finish_held() { return core_->finish_held(); }
Expander& Interpreter::expander() { return core_->expander(); }
const Expander& Interpreter::expander() const { return core_->expander(); }
SystemSnapshot Interpreter::snapshot() const { return core_->snapshot(); }
const InterpreterState& Interpreter::state() const { return core_->state(); }
AxisValues Interpreter::active_origin() const { return core_->active_origin(); }
bool Interpreter::cut_short() const { return core_->cut_short(); }
void Interpreter::set_record_budget(std::uint64_t budget) { core_->set_record_budget(budget); }
std::vector<MotionRecord>& Interpreter::motions() { return core_->motions(); }
std::vector<MachineEvent>& Interpreter::events() { return core_->events(); }
void Interpreter::set_arc_pieces_on_demand(bool on) { core_->set_arc_pieces_on_demand(on); }
ArcPieces* Interpreter::arc_pieces() { return core_->arc_pieces(); }
std::span<const std::uint32_t> Interpreter::events_in_order() const { return core_->events_in_order(); }
void Interpreter::clear_queues() { core_->clear_queues(); }
Interpreter::Queues Interpreter::queues() {
    InterpreterCore& core = *core_;
    return Queues{core.motions(), core.arc_pieces(), core.events(), core.events_in_order()};
}
const DiagnosticList& Interpreter::diagnostics() const { return core_->diagnostics(); }
DiagnosticList Interpreter::take_diagnostics() { return core_->take_diagnostics(); }

InterpreterCore& core_of(Interpreter& interpreter) { return *interpreter.core_; }

Machine interpreted_part(const Machine& machine) {
    Machine part = machine;
    for (Axis& axis : part.axes) {
        axis.cut_accel = 0.0;
        axis.corner_velocity_delta.reset();
    }
    for (MotionModel& model : part.motion_models) {
        // The cascade stays: a G28 leg's bound reads it.
        model = MotionModel{.cascade = model.cascade};
    }
    return part;
}

}  // namespace tarn

// interpret_block, steps 1 to 10: the start of a block, the G words in
// order, the M functions that act before the words, the Heidenhain ISO
// transformations, the additional work offset, tool length compensation,
// the D-word rule and cutter compensation.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "block_words.hpp"
#include "frame_math.hpp"
#include "kinds.hpp"
#include "sets.hpp"
#include "tarn/core/numbers.hpp"
#include "interpreter_core.hpp"
#include "messages.hpp"

namespace tarn {

namespace {


// round(value) clamped into [low, high]; NaN gives low.
double clamp_round(double value, double low, double high) {
    // std::clamp compares with less-than, which is false for NaN, so NaN would come out unchanged,
    // and callers cast the result to an integer type, which is undefined for NaN. An infinity
    // needs no test of its own: it clamps to low or high.
    if (std::isnan(value)) return low;
    return std::clamp(std::round(value), low, high);
}

// A code whose words are only those read_words reads with their meaning
// (the axes, F, the cycle, dwell, rotation and reference words): any other
// code may read words of its own (G10 L P R, G5.1 Q, G54.1 P). One bit per
// tag, so the test costs a shift on every G word.
constexpr std::uint64_t tag_bit(CodeCommandTag tag) { return std::uint64_t{1} << static_cast<unsigned>(tag); }
// A tag missing here makes its block count as one whose code may read any word, so
// report_unread_words is skipped for it. Add a tag only when read_words covers every word its
// codes can carry; otherwise a valid word would be reported as unread.
constexpr std::uint64_t kTagsReadByWords =
    tag_bit(CodeCommandTag::Motion) | tag_bit(CodeCommandTag::Plane) | tag_bit(CodeCommandTag::Units) |
    tag_bit(CodeCommandTag::Incremental) | tag_bit(CodeCommandTag::Feed) | tag_bit(CodeCommandTag::FeedProfile) |
    tag_bit(CodeCommandTag::SurfaceSpeed) | tag_bit(CodeCommandTag::WorkOffset) |
    tag_bit(CodeCommandTag::MachineCoordinate) | tag_bit(CodeCommandTag::LocalOffset) |
    tag_bit(CodeCommandTag::CoordinateSet) | tag_bit(CodeCommandTag::CoordinateRotate) |
    tag_bit(CodeCommandTag::PolarCoordinate) | tag_bit(CodeCommandTag::ToolLengthComp) |
    tag_bit(CodeCommandTag::CutterComp) | tag_bit(CodeCommandTag::CannedCycle) | tag_bit(CodeCommandTag::CannedReturn) |
    tag_bit(CodeCommandTag::CannedCancel) | tag_bit(CodeCommandTag::Dwell) | tag_bit(CodeCommandTag::ReferenceReturn) |
    tag_bit(CodeCommandTag::ReturnFromReference) | tag_bit(CodeCommandTag::TiltedPlane) |
    tag_bit(CodeCommandTag::ToolCenterPoint) | tag_bit(CodeCommandTag::ToolCenterPointByVector) |
    tag_bit(CodeCommandTag::Dynamics) | tag_bit(CodeCommandTag::JerkLimit) | tag_bit(CodeCommandTag::ThreadMotion) |
    tag_bit(CodeCommandTag::ArcThroughPoint) | tag_bit(CodeCommandTag::ArcTangential) |
    tag_bit(CodeCommandTag::ArcLastDirection) | tag_bit(CodeCommandTag::HeidenhainPolar) |
    tag_bit(CodeCommandTag::PoleAtPosition);
// The mask has 64 bits, and shifting a 64-bit value by 64 or more is undefined.
static_assert(static_cast<unsigned>(CodeCommandTag::Approximate) < 64);

// The range test comes first so that the shift is evaluated only for a tag below 64. A tag beyond
// the mask counts as taking words, which leads to silence rather than a false report.
bool takes_words(const CodeCommand& command) {
    const auto tag = static_cast<unsigned>(command.tag);
    return tag >= 64 || ((kTagsReadByWords >> tag) & 1u) == 0;
}

}  // namespace

// Some G word of the block is a code that may read words of its own, or one
// without a row (said as unknown, with its words).
bool InterpreterCore::g_words_take_words(const ExpandedBlock& block) const {
    // One such G word is enough, because nothing tells which code of the block a leftover word
    // belongs to.
    for (const ExpandedWord& word : block.words) {
        if (word.letter != 'G') continue;
        // The same limits as in apply_g_words, tested before the key is formed. That method has
        // already reported such a value, so its words are not reported on top.
        if (!std::isfinite(word.value) || word.value < 0.0 || word.value > 10000.0) return true;
        const std::optional<CodeCommand> command = find_g_code(*dialect_, g_code_key(word.value));
        if (!command || takes_words(*command)) return true;
    }
    return false;
}

namespace {

// For a letter written twice the first one counts: H1 H2 gives H1. The result points into
// block.words and is null when the letter is absent, so callers test it before use.
const ExpandedWord* first_word(const ExpandedBlock& block, char letter) {
    for (const ExpandedWord& word : block.words) {
        if (word.letter == letter) return &word;
    }
    return nullptr;
}

// The counterpart of first_word for words where the last one written wins: P1 P2 gives P2. The
// loop runs to the end for that reason. Which of the two a caller takes decides what a repeated
// letter means, so they are not interchangeable.
const ExpandedWord* last_word(const ExpandedBlock& block, char letter) {
    const ExpandedWord* found = nullptr;
    for (const ExpandedWord& word : block.words) {
        if (word.letter == letter) found = &word;
    }
    return found;
}

}  // namespace

// The order of the steps is the contract here. G words either change state_ at once or leave a
// request in block_requests_; the M prescan may add requests; then the requests for
// transformations, offsets and compensation are carried out, and only after that are the words
// read and the move made. The result is what run_move says, and false for a corner block.
bool InterpreterCore::interpret_block(const ExpandedBlock& block) {
    // A move held for a corner is made before anything of a block that
    // cannot cut that corner; a rounding or chamfer block cuts it.
    if (corner_blocks_) {
        // The corner is worked out before the held move is looked at, since holds_through needs to
        // know whether this block is a corner block.
        const std::optional<CornerCut> corner = corner_block(block);
        if (held_ && !holds_through(block, corner.has_value())) release_held();
        // A corner block ends here, before start_block. The requests of the previous block are not
        // reset by it, and a pending restore_motion or clear_modal_cycle_next waits for the next
        // ordinary block.
        if (corner) {
            take_corner_block(*corner);
            return false;
        }
    } else if (held_ && !holds_through(block, false)) {
        release_held();
    }
    // This must precede apply_g_words: it empties block_requests_, which the G words then fill.
    start_block(block);
    apply_g_words(block);
    // The tests of run_named_calls, run_heidenhain_cycle_call and the M word
    // prescan, here: a block without named calls, cycle parameters or M
    // words calls none of them.
    if (!block.call_arguments.empty()) run_named_calls(block);
    if (dialect_->motion_keeps_cycle && !block.cycle_parameters.empty()) {
        run_heidenhain_cycle_call(block);
    } else if (state_.modal_unmodelled_cycle) {
        note_modal_unmodelled_cycle(block);
    }
    if (state_.modal_missing_program && !block_requests_.modal_cycle_call) note_modal_missing_program(block);
    // The M words come after all G words, wherever they stand in the block. When both ask for
    // machine coordinates, the spelling of the M word is the one left in machine_frame_word_.
    for (const ExpandedWord& word : block.words) {
        if (word.letter == 'M') prescan_m_word(block, word);
    }
    if (block_requests_.transform_request) apply_transform_request(block);
    if (block_requests_.additional_offset_request) apply_additional_offset(block);
    // The request is an optional holding a sign, so this tests for presence; the -1.0 of G44
    // counts just as 1.0 does.
    if (block_requests_.tool_length_request) apply_tool_length(block);
    if (dialect_->edge_per_tool) apply_d_word_rule(block);
    if (block_requests_.cutter_comp != CutterCompRequest::NotProgrammed) apply_cutter_comp(block);

    BlockWords words;
    // The words are read only now because the units, distance mode, plane and origin set by the G
    // words of this block have to be in force, even for a G word written after the axis words.
    read_words(block, words);
    const bool moved = run_move(block, words);
    // A corner word on a block that made no plain move (a polar arc, a
    // reference return, a cycle): no corner is cut there.
    if (words.corner) {
        words.corner->pos = block.pos;
        report_corner_not_cut(*words.corner);
    }
    // Rare: only a block with a word read_words gave no meaning asks which codes it has.
    if (words.unread != 0 && !block_requests_.words_taken && !g_words_take_words(block)) {
        report_unread_words(block, words.unread);
    }
    // At the program end, or when the run is cut short, the move is made now instead of waiting
    // for a following block to decide about its corner.
    if (held_ && (state_.program_end_seen || cut_short_)) release_held();
    return moved;
}

void InterpreterCore::start_block(const ExpandedBlock& block) {
    const double feed = state_.feed;
    // Requests last for one block, so everything in them goes back to its default here. The feed
    // noted next is the one in force before an F word of this block is read.
    block_requests_ = BlockRequests{};
    block_requests_.block_start_feed = feed;
    // The end of a modal cycle can be put off to the following block; this flag carries it over
    // and is used up here.
    if (state_.clear_modal_cycle_next) {
        state_.clear_modal_cycle_next = false;
        state_.modal_cycle.reset();
    }
    // Undoes the one-block linear motion that TapWithChuck sets. It happens before the G words are
    // applied, so a motion code in this block still wins: after rapid, a tap block runs as linear,
    // and the next block is rapid again unless it names another motion.
    if (state_.restore_motion) {
        state_.motion = *state_.restore_motion;
        state_.restore_motion.reset();
    }
    if (block.block_skip) report(kind::kBlockSkip, kInterpBlockSkip, block.pos);
}

// ---- G words ------------------------------------------------------------------

void InterpreterCore::apply_g_words(const ExpandedBlock& block) {
    for (const ExpandedWord& word : block.words) {
        if (word.letter != 'G') continue;
        const double value = word.value;
        // Non-finite and out-of-range values stop here, before g_code_key turns the value into an
        // integer key. 10000 itself still passes. The rest of the block is interpreted as usual.
        if (!std::isfinite(value) || value < 0.0 || value > 10000.0) {
            // Where count_repeat returns true the occurrence is taken care of and no new finding
            // is made, so the text is formatted only when it is needed. The same pattern is used
            // for the other findings that can recur on many blocks.
            if (!count_repeat(kind::kInvalidGValue, kInterpUnknownCode, block.pos)) {
                report(kind::kInvalidGValue, kInterpUnknownCode, block.pos, {{"code", format_shortest(value)}});
            }
            continue;
        }
        // A cache of one entry, kept across blocks, which pays off when successive G words have
        // the same value. A code without a row is cached too, with an empty command and group.
        // Only the value is compared, not the dialect.
        if (value != g_lookup_.value) {
            // Equal values give the same key, command and group.
            g_lookup_.value = value;
            g_lookup_.code = g_code_key(value);
            g_lookup_.command = find_g_code(*dialect_, g_lookup_.code);
            g_lookup_.group = g_lookup_.command ? modal_group_of(*g_lookup_.command) : std::nullopt;
        }
        const std::uint32_t code = g_lookup_.code;
        const std::optional<CodeCommand> command = g_lookup_.command;
        const std::optional<std::uint32_t> group = g_lookup_.group;
        if (!command) {
            if (!count_repeat(code, kInterpUnknownCode, block.pos)) {
                report(code, kInterpUnknownCode, block.pos, {{"code", format_shortest(value)}});
            }
            continue;
        }
        // The value is stored as written, before the command takes effect, and a later G word of
        // the same group overwrites it. Groups from kGroupSlots up are not recorded, which keeps
        // the index inside the array.
        if (group && *group < kGroupSlots) {
            state_.group_values[*group] = value;
        }
        // A pattern cycle of a conversational control's ISO programs (G220,
        // G221) machines where it stands, as its CYCL DEF does.
        if (dialect_->label_calls && code % 100 == 0 && is_pattern_cycle(code / 100)) {
            heidenhain_pattern_cycle(code / 100, block, block.pos);
            continue;
        }
        apply_g_command(*command, code, value, block.pos);
    }
}

void InterpreterCore::switch_work_offset(std::uint8_t n, double value, SourcePos pos) {
    (void)value;
    // Recorded before the test for an unchanged offset, so that programming the offset already in
    // force still lists it as used.
    if (n != kAbsentByte) detail::insert_sorted(state_.used_work_offsets, n);
    if (n == state_.work_offset) return;
    const auto& offsets = machine_->setup.work_offsets;
    // A setup that defines no offset at all gives no finding below; it is only a gap among defined
    // offsets that is reported. The slot test in the next condition comes before the index, so
    // offsets[n] is not read out of range.
    const bool any_offset = std::any_of(offsets.begin(), offsets.end(), [](const auto& o) { return o.has_value(); });
    // The settable offset off (kAbsentByte) takes the base frame, whose
    // origin is known: zero.
    const bool missing = n != kAbsentByte && (n >= kWorkOffsetSlots || !offsets[n]);
    if (any_offset && missing) {
        const std::uint32_t key = kind::kWorkOffsetBase + n;
        if (!count_repeat(key, kInterpWorkOffsetUnknown, pos)) {
            const std::string code = format_uint(54u + n);
            const std::string bound = full_travel_bound(*machine_, state_.smoothing, lang_);
            report(key, kInterpWorkOffsetUnknown, pos, {{"code", code}, {"bound", bound}});
        }
        // The new origin is unknown, so there is nothing to convert the position with. Unlike the
        // normal path, this one does not call keep_machine_position.
        state_.work_offset = n;  // the position keeps its program coordinates
        origin_changed();
        return;
    }
    // The old origin has to be read before work_offset changes, because keep_machine_position
    // needs it to restate the position. For a plain shift of the origin from X100 to X150, a
    // program position of X10 becomes X-40 and the machine stays at X110. Each origin change in
    // these methods follows this order: read, change, origin_changed, keep.
    const AxisValues before = active_origin();
    state_.work_offset = n;
    origin_changed();
    keep_machine_position(before);
}

// Handles the commands that need nothing of the block but a place and a spelling for findings.
// False means nothing was done and the caller has to deal with the command. An empty word marks
// the first call from apply_g_command; the two commands that need the spelling decline it and are
// called again with one.
bool InterpreterCore::apply_modal_command(const CodeCommand& command, SourcePos pos, std::string_view word) {
    switch (command.tag) {
        case CodeCommandTag::FeedProfile: set_feed_profile(command.as_feed_profile(), pos); return true;
        case CodeCommandTag::SurfaceSpeed:
            state_.css = command.as_bool();
            // Only some of these codes carry a feed mode; the others leave the current one alone.
            if (const auto mode = command.surface_speed_feed()) state_.feed_mode = *mode;
            return true;
        case CodeCommandTag::MachineCoordinate:
            if (word.empty()) return false;  // a G code: apply_g_command spells its word
            block_requests_.machine_coordinates_request = true;
            machine_frame_word_ = word;
            return true;
        case CodeCommandTag::ToolCenterPoint:
            if (word.empty()) return false;
            // Control by tool-axis vector is a variant that start_tcp_by_vector switches on; the
            // plain command, on or off, ends it.
            state_.tcp_by_vector = false;
            set_rtcp(command.as_bool(), pos, word);
            return true;
        case CodeCommandTag::Dynamics: state_.dynamics = command.as_byte(); return true;
        case CodeCommandTag::JerkLimit: state_.jerk_limit = command.as_bool(); return true;
        case CodeCommandTag::ArcThroughPoint:
            // state_.motion is left as it is. The special arc stays in force until a code such as
            // a motion code puts special_arc back to None.
            state_.special_arc = SpecialArc::ThroughPoint;
            state_.thread.reset();
            return true;
        case CodeCommandTag::ArcTangential:
            state_.special_arc = SpecialArc::Tangential;
            state_.thread.reset();
            return true;
        default: return false;
    }
}

void InterpreterCore::apply_g_command(const CodeCommand& command, std::uint32_t code, double value, SourcePos pos) {
    // The empty word avoids formatting a string for every G word; only the two commands that use
    // it pay for it, further down.
    if (apply_modal_command(command, pos, {})) return;
    switch (command.tag) {
        case CodeCommandTag::Motion:
            state_.motion = command.as_motion();
            state_.special_arc = SpecialArc::None;
            state_.thread.reset();
            // Where positions_keep_cycle is true, a motion code leaves the modal cycle in place;
            // elsewhere it asks for its cancellation.
            if (!positions_keep_cycle()) block_requests_.cancel_cycle = true;
            break;
        case CodeCommandTag::Plane: state_.plane = command.as_plane(); break;
        case CodeCommandTag::Units:
            state_.inch = command.as_units() == Units::Inch;
            state_.units_programmed = true;
            break;
        case CodeCommandTag::Incremental:
            // The same tag covers the distance mode of arc centres. The sense is inverted, as the
            // state holds "absolute" while the command holds "incremental", and
            // distance_programmed is not touched because the axis distance mode was not given.
            if (command.sets_arc_centres()) {
                state_.arc_centres_absolute = !command.as_bool();
                break;
            }
            state_.incremental = command.as_bool();
            state_.distance_programmed = true;
            break;
        case CodeCommandTag::Feed: state_.feed_mode = command.as_feed_mode(); break;
        case CodeCommandTag::Smoothing: state_.smoothing = command.as_byte(); break;
        case CodeCommandTag::SmoothingOneShot: block_requests_.one_shot_smoothing = command.as_byte(); break;
        // Takes effect at once, so G words further right already see the new origin. The offset,
        // shift and rotation requests below only set a flag, since they depend on words that may
        // stand anywhere in the block.
        case CodeCommandTag::WorkOffset: switch_work_offset(command.as_byte(), value, pos); break;
        case CodeCommandTag::AdditionalWorkOffset: block_requests_.additional_offset_request = true; break;
        case CodeCommandTag::LocalOffset: block_requests_.local_offset_request = true; break;
        case CodeCommandTag::CoordinateSet: block_requests_.coordinate_set_request = true; break;
        case CodeCommandTag::CoordinatePreset: clear_coordinate_shift(); break;
        case CodeCommandTag::CoordinateRotate: block_requests_.rotate_request = true; break;
        case CodeCommandTag::PolarCoordinate: set_polar_input(command.as_bool()); break;
        case CodeCommandTag::ToolLengthComp:
            // An odd byte switches compensation on and an even one cancels it. Cancelling needs no
            // word and is done here; switching on waits for apply_tool_length, which looks for the
            // H word.
            if (command.as_byte() % 2 == 1) {
                // The G code as written: G44 subtracts the length offset.
                block_requests_.tool_length_request = std::fabs(value - kGToolLengthNegative / 100.0) <= 1e-9 ? -1.0 : 1.0;
            } else {
                cancel_tool_length();
            }
            break;
        case CodeCommandTag::MacroCall: report(code, kInterpG65NotExpanded, pos); break;
        case CodeCommandTag::ToolAxisDirection: block_requests_.tool_axis_request = true; break;
        case CodeCommandTag::TiltedPlane:
            // Odd and even mean on and off here too. Off clears the frame immediately, while on
            // needs the angles or other words of the block.
            if (command.as_byte() % 2 == 1) {
                block_requests_.tilt_request = true;
            } else {
                set_rotation_frame(false, Vec3{}, Matrix3{});
            }
            break;
        case CodeCommandTag::ToolCenterPointByVector: start_tcp_by_vector(pos); break;
        case CodeCommandTag::ToolAxisRetainTip: block_requests_.retain_tip_request = true; break;
        case CodeCommandTag::CutterComp:
            block_requests_.cutter_comp = command.as_bool() ? CutterCompRequest::On : CutterCompRequest::Cancel;
            break;
        case CodeCommandTag::CannedCycle: {
            block_requests_.block_cycle_kind = command.as_cycle();
            // The list holds whole numbers of 16 bits, so the value is rounded and bounded before
            // the cast: 84.2 is listed as 84. The exact cycle is kept in block_cycle_kind.
            const double g = clamp_round(value, 0.0, 65535.0);
            detail::insert_sorted(state_.used_cycles, static_cast<std::uint16_t>(g));
            break;
        }
        case CodeCommandTag::CannedReturn: state_.canned_return = command.as_byte(); break;
        case CodeCommandTag::ThreadMotion: start_threading(command.as_bool(), code); break;
        case CodeCommandTag::TapWithChuck:
            // Linear holds for this block only; start_block of the next ordinary block puts the
            // saved motion back.
            state_.restore_motion = state_.motion;
            state_.motion = MotionMode::Linear;
            state_.special_arc = SpecialArc::None;
            state_.thread.reset();
            break;
        case CodeCommandTag::NoOp:
            // The key includes the code, so each ignored code is reported and counted on its own.
            if (!count_repeat(kind::kIgnoredCodeBase + code, kInterpIgnoredCode, pos)) {
                report(kind::kIgnoredCodeBase + code, kInterpIgnoredCode, pos, {{"code", format_shortest(value)}});
            }
            break;
        case CodeCommandTag::CannedCancel: block_requests_.cancel_cycle = true; break;
        case CodeCommandTag::ReferenceReturn: block_requests_.reference_return_request = command.as_byte(); break;
        case CodeCommandTag::ReturnFromReference: block_requests_.return_from_reference_request = true; break;
        case CodeCommandTag::Unsupported:
        case CodeCommandTag::UnsupportedSetup:
            // Set whichever finding follows: the axis words belong to a code that is not modelled
            // and must not be taken as a move.
            block_requests_.axes_are_arguments = true;
            if (command.machining_left_out()) {
                // A machining cycle of its own: what it cuts is left out.
                report(code, kInterpUnsupportedMachiningCode, pos,
                       {{"msg", command.note}, {"code", format_shortest(value)}});
            } else if (dialect_->label_calls && command.tag == CodeCommandTag::Unsupported && code >= 20000 &&
                       code < 30000) {
                // A cycle of a conversational control's ISO programs that
                // has no model: it is the cycle its calls call, and the
                // machining where it is called is left out there.
                state_.defined_cycle = code / 100;
                state_.defined_cycle_called = false;
                state_.modal_unmodelled_cycle.reset();
            } else {
                report(code,
                       command.tag == CodeCommandTag::UnsupportedSetup ? kInterpUnsupportedSettingCode
                                                                       : kInterpUnsupportedCode,
                       pos, {{"msg", command.note}, {"code", format_shortest(value)}});
            }
            // Kept outside the chain above so that it applies whichever of the findings was made.
            if (command.tag == CodeCommandTag::UnsupportedSetup &&
                is_iso_canned_cycle_key(code)) {
                state_.cycle_used = true;
            }
            break;
        case CodeCommandTag::PoleAtPosition:
            if (command.as_pole_reference() == PoleReference::AtPosition) {
                set_pole_at_position();
            } else {
                block_requests_.pole_request = command.as_pole_reference();
            }
            break;
        case CodeCommandTag::ArcLastDirection:
            if (state_.last_arc_direction) {
                state_.motion = *state_.last_arc_direction;
            } else {
                // With no earlier arc to take the direction from, clockwise is assumed and the
                // assumption is reported.
                report(kind::kArcWithoutDirection, kInterpArcWithoutDirection, pos);
                state_.motion = MotionMode::ArcCw;
            }
            state_.special_arc = SpecialArc::None;
            state_.thread.reset();
            break;
        case CodeCommandTag::Definition:
            block_requests_.axes_are_arguments = true;
            block_requests_.definition_block = true;
            if (command.sets_offsets()) {
                // One key serves all offset-setting codes, unlike the ignored codes below, where
                // each code has its own.
                if (!count_repeat(kind::kOffsetSetting, kInterpOffsetSetting, pos)) {
                    report(kind::kOffsetSetting, kInterpOffsetSetting, pos, {{"code", format_shortest(value)}});
                }
                break;
            }
            if (!count_repeat(kind::kIgnoredCodeBase + code, kInterpIgnoredCode, pos)) {
                report(kind::kIgnoredCodeBase + code, kInterpIgnoredCode, pos, {{"code", format_shortest(value)}});
            }
            break;
        case CodeCommandTag::ProgramStop:
            if (!count_repeat(kind::kProgramStop, kInterpProgramStop, pos)) {
                report(kind::kProgramStop, kInterpProgramStop, pos, {{"name", "G" + format_shortest(value)}});
            }
            break;
        case CodeCommandTag::CycleDefine: heidenhain_cycle_setup(value, std::nullopt, pos); break;
        case CodeCommandTag::HeidenhainPolar: start_heidenhain_polar(command.as_polar()); break;
        case CodeCommandTag::HeidenhainTransform:
            block_requests_.axes_are_arguments = true;
            block_requests_.transform_block = true;
            // Rounded before truncation, so that a value a hair under a whole number, such as
            // 72.9999999, gives 73 and not 72. Only the number is kept; apply_transform_request
            // reads the words later.
            block_requests_.transform_request = truncate_to_u32(std::round(value));
            break;
        // These tags need no action at this point. The switch has no default, so a compiler that
        // warns about unhandled enumerators points to a newly added tag.
        case CodeCommandTag::Dwell:
        case CodeCommandTag::SurfaceSpeedAxis:
        case CodeCommandTag::SpindleLimit:
        case CodeCommandTag::Frame:
        case CodeCommandTag::SwivelPlane:
        case CodeCommandTag::HighSpeedSettings:
        case CodeCommandTag::SubprogramTechnique:
        case CodeCommandTag::ModalCycleCall:
        case CodeCommandTag::CycleCall:
        case CodeCommandTag::FeedFromToolCall:
        case CodeCommandTag::RetractToolAxis:
        case CodeCommandTag::Approximate:
        case CodeCommandTag::Corner:  // a block of its own (take_corner_block)
        case CodeCommandTag::Absent: break;
        // Done by apply_modal_command, with the word as written for findings.
        case CodeCommandTag::MachineCoordinate:
        // The second call, now with the spelling, which gets past the test for an empty word.
        case CodeCommandTag::ToolCenterPoint: apply_modal_command(command, pos, "G" + format_shortest(value)); break;
        // Done by apply_modal_command.
        case CodeCommandTag::FeedProfile:
        case CodeCommandTag::SurfaceSpeed:
        case CodeCommandTag::Dynamics:
        case CodeCommandTag::JerkLimit:
        case CodeCommandTag::ArcThroughPoint:
        case CodeCommandTag::ArcTangential: break;
    }
}

// A coordinate preset: the coordinate shift goes, the machine stays where it is.
void InterpreterCore::clear_coordinate_shift() {
    const bool shifted =
        std::any_of(state_.coordinate_shift.begin(), state_.coordinate_shift.end(), [](double v) { return v != 0.0; });
    // With no shift in force the origin does not change, so the position is left exactly as it is,
    // without a pass through the conversion.
    if (!shifted) return;
    const AxisValues before = active_origin();
    state_.coordinate_shift = AxisValues{};
    origin_changed();
    keep_machine_position(before);
}

// G16/G15: polar coordinate input on or off. Switching on takes the pole at
// program zero (at the position in incremental mode) and the position's
// radius and angle about it.
void InterpreterCore::set_polar_input(bool on) {
    // Repeating the code while polar input is on must not move the pole or restart radius and
    // angle from the current position.
    if (on == state_.polar) return;
    state_.polar = on;
    if (!on) return;
    // The distance mode and plane are those in force when this G word is reached, so a distance or
    // plane code further right in the block has no influence on the pole.
    state_.g16_origin = state_.incremental ? state_.position : AxisValues{};
    const auto [a, b] = plane_slots(state_.plane);
    const double da = state_.position[a] - state_.g16_origin[a];
    const double db = state_.position[b] - state_.g16_origin[b];
    state_.g16_radius = std::hypot(da, db);
    // In degrees, from the first plane axis, between -180 and 180. A position of 3 and 4 about a
    // pole at zero gives radius 5 and an angle of about 53.13. At the pole itself there is no
    // direction, and the angle is set to 0.
    state_.g16_angle = state_.g16_radius == 0.0 ? 0.0 : std::atan2(db, da) * 180.0 / std::numbers::pi;
}

// G49: tool length compensation and tool centre point control end; the
// machine stays where it is.
void InterpreterCore::cancel_tool_length() {
    const AxisValues before = active_origin();
    state_.tool_length.reset();
    origin_changed();
    keep_machine_position(before);
    // Under tool centre point control the position is rebuilt from rtcp_axes, replacing what
    // keep_machine_position left. This has to read the flag before the next line clears it.
    if (state_.rtcp) state_.position = detail::out_of_frame(state_.rotation_frame, state_.rtcp_axes);
    state_.rtcp = false;
}

// G43.5: tool centre point control by tool-axis vector, only on a machine
// whose rotary axes (two or more) all turn the tool.
void InterpreterCore::start_tcp_by_vector(SourcePos pos) {
    std::size_t rotary = 0;
    bool all_tool_side = true;
    if (machine_->kinematics) {
        for (const Joint& joint : machine_->kinematics->joints) {
            if (joint.kind() != JointKind::Rotary) continue;
            ++rotary;
            if (joint.chain != JointChain::Tool) all_tool_side = false;
        }
    }
    // A machine without kinematics counts zero rotary axes and so ends in the finding, as does one
    // with a single rotary axis or with any rotary axis outside the tool chain. In those cases the
    // state stays unchanged.
    if (rotary >= 2 && all_tool_side) {
        state_.tcp_by_vector = true;
        set_rtcp(true, pos, "G43.5");
    } else {
        report(kind::kG435WrongConfiguration, kInterpG435WrongConfiguration, pos);
    }
}

// A thread cut: straight moves whose F (when `lead_in_f`) is the lead; G34
// and G35 change the lead from pass to pass.
void InterpreterCore::start_threading(bool lead_in_f, std::uint32_t code) {
    state_.motion = MotionMode::Linear;
    state_.special_arc = SpecialArc::None;
    // The threading request ends with the block, whereas the linear motion set above is modal and
    // stays.
    block_requests_.threading = true;
    block_requests_.lead_in_f = lead_in_f;
    // Keys are the G number times 100, so 3400 is G34 and 3500 is G35. Only the sign of the lead
    // change is fixed here; any other thread code has a constant lead and clears the value.
    if (code == 3400) {
        block_requests_.variable_lead = 1.0;
    } else if (code == 3500) {
        block_requests_.variable_lead = -1.0;
    } else {
        block_requests_.variable_lead.reset();
    }
}

// The pole of polar moves at the position (X, Y, Z the machine has).
void InterpreterCore::set_pole_at_position() {
    state_.pole_letters = 0;
    const std::uint8_t letters[3] = {'X', 'Y', 'Z'};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto index = letter_slot(static_cast<char>(letters[k]));
        // An axis the machine does not have leaves its pole coordinate empty rather than zero, so
        // that it cannot be mistaken for a pole at 0.
        if (index) {
            state_.polar_pole[k] = state_.position[*index];
        } else {
            state_.polar_pole[k].reset();
        }
    }
}

// A Heidenhain polar move (LP, CP, CTP): its motion mode, and the request the
// block's move carries out.
void InterpreterCore::start_heidenhain_polar(const HeidenhainPolarMove& move) {
    block_requests_.heidenhain_polar = move;
    state_.thread.reset();
    if (move.kind == PolarMoveKind::Line) {
        state_.motion = move.rapid ? MotionMode::Rapid : MotionMode::Linear;
    } else if (move.kind == PolarMoveKind::Arc) {
        if (move.clockwise) {
            state_.motion = *move.clockwise ? MotionMode::ArcCw : MotionMode::ArcCcw;
        } else {
            // An arc without a direction repeats the last one, or goes clockwise when there was
            // none. Unlike ArcLastDirection, this makes no finding.
            state_.motion = state_.last_arc_direction.value_or(MotionMode::ArcCw);
        }
    } else {
        // The tangential arc leaves state_.motion alone, since its direction is not given by the
        // word.
        state_.special_arc = SpecialArc::Tangential;
    }
}

// ---- M functions that act before the words -----------------------------------

// One M word of the block (interpret_block finds them).
void InterpreterCore::prescan_m_word(const ExpandedBlock& block, const ExpandedWord& word) {
    // These limits keep the casts to an unsigned integer defined. The sign is tested after
    // rounding: -0.6 becomes -1 and is dropped, while -0.3 becomes zero and is looked up as M0.
    if (!std::isfinite(word.value) || word.value > 10000.0) return;
    const double rounded = std::round(word.value);
    if (rounded < 0.0) return;
    const MFunction function = find_m_code(*dialect_, static_cast<std::uint32_t>(rounded));
    switch (function.tag) {
        case MFunctionTag::MachineCoordinate:
            block_requests_.machine_coordinates_request = true;
            machine_frame_word_ = "M" + format_uint(static_cast<std::uint32_t>(rounded));
            break;
        case MFunctionTag::MachineDefinedPosition:
            block_requests_.machine_coordinates_request = true;
            machine_frame_word_ = "M" + format_uint(static_cast<std::uint32_t>(rounded));
            report(kind::kM92AsMachineDatum, kInterpM92AsMachineDatum, block.pos);
            break;
        // Acts here and not with the other M functions, so that the words and the move of this
        // same block already run under the new setting.
        case MFunctionTag::ToolCenterPoint:
            set_rtcp(function.as_bool(), block.pos, "M" + format_uint(static_cast<std::uint32_t>(rounded)));
            break;
        default: break;
    }
}

// ---- Offsets and compensation the block asks for -------------------------------

// A Heidenhain transformation given as a G code: G28 mirror, G54 datum
// shift, G73 rotation (angle in H), anything else scaling (factor in F).
void InterpreterCore::apply_transform_request(const ExpandedBlock& block) {
    const std::uint32_t value = *block_requests_.transform_request;
    // Scaling is the fallthrough case: any value other than 28, 54 or 73 keeps cycle 11 and takes
    // its factor from F.
    block_requests_.transform_request.reset();
    std::uint32_t cycle = 11;
    std::optional<double> argument;
    if (value == 28) {
        cycle = 8;
    } else if (value == 54) {
        cycle = 7;
    } else if (value == 73) {
        cycle = 10;
        if (const ExpandedWord* h = last_word(block, 'H')) argument = h->value;
    } else if (const ExpandedWord* f = last_word(block, 'F')) {
        argument = f->value;
    }
    // Mirror and datum shift read their axes from the words, so they are passed as active even
    // without an argument. Rotation and scaling without one are passed as inactive: G73 H30 gives
    // cycle 10, active, 30, while G73 alone gives cycle 10, inactive. Incremental mode matters
    // only to the rotation.
    const bool active = cycle == 8 || cycle == 7 || argument.has_value();
    heidenhain_transform(cycle, active, argument, cycle == 10 && state_.incremental, false, block.words, block.pos);
}

void InterpreterCore::apply_additional_offset(const ExpandedBlock& block) {
    double n = 1.0;
    // Without P the number is 1. The bounds apply to a written P as well: P0 gives 1 and P500
    // gives 300. The number only selects the finding; this method leaves the origin as it is.
    if (const ExpandedWord* p = last_word(block, 'P')) n = clamp_round(p->value, 1.0, 300.0);
    const std::uint32_t number = static_cast<std::uint32_t>(n);
    if (count_repeat(kind::kAdditionalOffsetBase + number, kInterpAdditionalWorkOffset, block.pos)) return;
    const std::string bound = full_travel_bound(*machine_, state_.smoothing, lang_);
    report(kind::kAdditionalOffsetBase + number, kInterpAdditionalWorkOffset, block.pos,
           {{"n", format_uint(number)}, {"bound", bound}});
}

void InterpreterCore::apply_tool_length(const ExpandedBlock& block) {
    const double sign = *block_requests_.tool_length_request;
    state_.tool_length_seen = true;
    std::uint16_t h = 0;
    if (const ExpandedWord* word = first_word(block, 'H')) {
        // A negative or unreadable H ends up as 0 and so takes the cancelling branch, which
        // returns before last_h and the list of used numbers are touched.
        h = static_cast<std::uint16_t>(clamp_round(std::max(word->value, 0.0), 0.0, 65535.0));
        if (h == 0) {
            const AxisValues before = active_origin();
            state_.tool_length.reset();
            origin_changed();
            keep_machine_position(before);
            return;
        }
    } else if (state_.last_h) {
        h = *state_.last_h;
    } else {
        report(kind::kToolLengthNoH, kInterpToolLengthNoH, block.pos);
        return;
    }
    detail::add_first_use(state_.used_h, used_h_seen_, h, kMaxUsedNumbers);
    const AxisValues before = active_origin();
    // The number is stored with its sign, not the length itself, so the state is valid even when
    // the setup has no row for it.
    state_.tool_length = ToolLengthState{h, sign};
    origin_changed();
    state_.last_h = h;
    keep_machine_position(before);
    const auto& rows = machine_->setup.tool_lengths;
    const auto row = std::find_if(rows.begin(), rows.end(), [h](const ToolLength& t) { return t.h == h; });
    // A row with length 0 is known but does not count as applied. A number without a row is
    // reported only if the table has rows at all; an empty table means that no lengths were given,
    // and reporting each H would say nothing new.
    if (row != rows.end()) {
        if (row->length != 0.0) state_.tool_length_applied = true;
    } else if (!rows.empty()) {
        if (!count_repeat(kind::kToolLengthUnknownBase + h, kInterpToolLengthUnknown, block.pos)) {
            report(kind::kToolLengthUnknownBase + h, kInterpToolLengthUnknown, block.pos, {{"h", format_uint(h)}});
        }
    }
}

void InterpreterCore::apply_d_word_rule(const ExpandedBlock& block) {
    const ExpandedWord* d_word = last_word(block, 'D');
    if (!d_word) return;
    const auto d = static_cast<std::uint16_t>(clamp_round(d_word->value, 0.0, 32000.0));
    std::optional<ToolRef> tool;
    // The offset belongs to a tool: a T word of this block comes before the loaded tool. A T of 0,
    // or one that is not a number, falls back to the loaded tool, and with none loaded the lookup
    // gets an empty tool.
    if (const ExpandedWord* t = first_word(block, 'T')) {
        if (t->text) {
            tool = ToolRef::named(std::string(t->text->view(text_)));
        } else if (std::isfinite(t->value) && t->value >= 1.0) {
            // Fractions are dropped, so T12.7 is tool 12. The cap keeps a plain number below
            // kNamedToolBase, where the references of named tools begin.
            tool = ToolRef::number(std::min(truncate_to_u32(std::floor(t->value)), kNamedToolBase - 1));
        }
    }
    if (!tool && state_.tool != 0) tool = tool_ref(state_.tool);
    lookup_tool_offset(d, tool, block.pos);
}

void InterpreterCore::apply_cutter_comp(const ExpandedBlock& block) {
    // The caller also gets here for a cancel, which needs no finding and leaves the used numbers
    // alone.
    if (block_requests_.cutter_comp != CutterCompRequest::On) return;
    std::uint32_t d = 0;
    if (const ExpandedWord* word = first_word(block, 'D')) {
        d = truncate_to_u32(std::round(word->value));
    }
    state_.cutter_comp_seen = true;
    detail::add_first_use(state_.used_d, used_d_seen_, d, kMaxUsedNumbers);
    // The finding is kept per D number, after the number has been recorded as used, so repeats
    // still count as use. Without a D word the number is 0 and the text leaves the D out.
    if (count_repeat(kind::kCutterCompBase + d, kInterpCutterCompNotModelled, block.pos)) return;
    const std::string d_text = d != 0 ? " D" + format_uint(d) : std::string();
    report(kind::kCutterCompBase + d, kInterpCutterCompNotModelled, block.pos, {{"d", d_text}});
}

}  // namespace tarn

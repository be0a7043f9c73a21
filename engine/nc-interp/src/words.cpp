// interpret_block, steps 11 and 12: the address words of a block, the M
// functions, tool changes, spindle events and dwell, and the choice of the
// routine that makes the block's move.

#include <algorithm>
#include <cmath>
#include <limits>

#include "block_words.hpp"
#include "frame_math.hpp"
#include "kinds.hpp"
#include "sets.hpp"
#include "tarn/core/numbers.hpp"
#include "interpreter_core.hpp"
#include "messages.hpp"
#include "move_messages.hpp"

namespace tarn {

namespace {

// The first P word of the block: with an M code that has no row, the block or
// program that code calls.
const ExpandedWord* m_call_target_word(const ExpandedBlock& block) {
    for (const ExpandedWord& word : block.words) {
        if (word.letter == 'P') return &word;
    }
    return nullptr;
}

enum class LetterClass : std::uint8_t { None, Linear, Rotary, Feed };

// The bit of BlockWords::unread for a word nothing read; none for a word
// with an index (Q200=, R1=), which names a parameter, not an address.
std::uint32_t unread_bit(char letter, const ExpandedWord& word) {
    if (word.index) return 0;
    if (letter == address_code(NamedAddress::PlaneRotation)) return std::uint32_t{1} << 26;
    if (letter == address_code(NamedAddress::Turns)) return std::uint32_t{1} << 27;
    if (letter < 'A' || letter > 'Z') return 0;
    return std::uint32_t{1} << (letter - 'A');
}

LetterClass letter_class(char letter) {
    switch (letter) {
        case 'Q': case 'R': case 'U': case 'V': case 'W': case 'X': case 'Y': case 'Z': return LetterClass::Linear;
        case 'A': case 'B': case 'C': return LetterClass::Rotary;
        case 'E': case 'F': return LetterClass::Feed;
        default: return LetterClass::None;
    }
}


}  // namespace

void InterpreterCore::read_words(const ExpandedBlock& block, BlockWords& words) {
    const Dialect& dialect = *dialect_;
    const auto& increments = dialect.input_increments;
    const double inch_factor = state_.inch ? 25.4 : 1.0;
    words.target = state_.position;

    // A dwell block: the G table has a G04 row with a command and the block a G4.
    if (has_dwell_row_) {
        for (const ExpandedWord& word : block.words) {
            if (word.letter == 'G' && word.value == 4.0) words.dwell_block = true;
        }
    }
    const bool cycle_in_block = block_requests_.block_cycle_kind.has_value();
    words.cycle_active =
        ((!cycle_in_block && !block_requests_.cancel_cycle && state_.modal_cycle) || cycle_in_block) && !positions_keep_cycle();

    for (const ExpandedWord& word : block.words) {
        const char letter = word.letter;
        const LetterClass cls = letter_class(letter);
        double value = word.value;
        if (cls != LetterClass::None) {
            if (!word.has_decimal_point && !word.from_expression && increments) {
                if (cls == LetterClass::Linear) {
                    value *= increments->linear / (state_.inch ? 10.0 : 1.0);
                } else if (cls == LetterClass::Rotary) {
                    value *= increments->rotary;
                } else {
                    value *= increments->linear * (state_.inch ? 10.0 : 1000.0);
                }
                ++state_.undecimal_words;
            }
            if (word.from_expression) state_.expression_word_seen = true;
        }
        const bool incremental_word = word_incremental(word.mode, state_.incremental);

        switch (letter) {
            case 'A': case 'B': case 'C': case 'X': case 'Y': case 'Z':
                read_axis_word(word, value, incremental_word, words, block.pos);
                break;
            case 'F': read_feed_word(word, value, words, block.pos); break;
            case 'H':
                if (block_requests_.heidenhain_polar) words.polar_angle = ModalValue{word.value, incremental_word};
                break;
            case 'I': case 'J': case 'K': read_centre_word(word, incremental_word, words); break;
            case 'L':
                if (words.cycle_active) {
                    words.repeats = word.value;
                    words.repeats_word = &word;
                    words.l_count = &word;
                } else {
                    words.unread |= unread_bit(letter, word);
                }
                break;
            case 'P':
                if (words.cycle_active) {
                    words.cycle_p = word.value;
                } else if (block_requests_.reference_return_request) {
                    words.reference_p = word.value;
                } else if (words.dwell_block) {
                    words.dwell_p = word.value;
                    words.dwell_p_point = word.has_decimal_point;
                } else if (block_requests_.tilt_request) {
                    words.tilt_p = word.value;
                } else if (!block_requests_.additional_offset_request) {
                    words.unread |= unread_bit(letter, word);
                }
                break;
            case 'Q':
                if (words.cycle_active) {
                    words.cycle_q = value * inch_factor;
                } else if (block_requests_.tilt_request) {
                    words.tilt_q = word.value;
                } else if (state_.tcp_by_vector) {
                    const bool scaled = increments && !word.has_decimal_point && !word.from_expression;
                    words.tcp_q = scaled ? word.value * increments->rotary : word.value;
                } else {
                    words.unread |= unread_bit(letter, word);
                }
                break;
            case 'R':
                if (words.cycle_active) {
                    words.cycle_r = value * inch_factor;
                } else if (block_requests_.rotate_request) {
                    const bool scaled = increments && !word.has_decimal_point && !word.from_expression;
                    block_requests_.rotate_angle = scaled ? word.value * increments->rotary : word.value;
                } else if (block_requests_.heidenhain_polar) {
                    words.polar_radius = ModalValue{value * inch_factor, incremental_word};
                } else if (!words.dwell_block) {
                    words.arc_r = value * inch_factor;
                    // Only an arc reads its radius.
                    const bool arc = state_.motion == MotionMode::ArcCw || state_.motion == MotionMode::ArcCcw ||
                                     state_.special_arc != SpecialArc::None;
                    if (!arc) words.unread |= unread_bit(letter, word);
                } else {
                    words.unread |= unread_bit(letter, word);
                }
                break;
            case 'S': {
                if (words.dwell_block && dialect.dwell_from_s) {
                    words.dwell_s = word.value;  // G4 S: revolutions, no new speed
                    break;
                }
                if (block_requests_.definition_block) break;  // a limit or a setting, not the speed
                const std::size_t queued = events_.size();
                read_spindle_word(word.value, block.pos);
                if (events_.size() > queued) words.spindle_event = queued;
                break;
            }
            case 'T': read_tool_word(word, words); break;
            case address_code(NamedAddress::PolarAngle): words.polar_angle = ModalValue{word.value, incremental_word}; break;
            case address_code(NamedAddress::PolarRadius):
                words.polar_radius = ModalValue{word.value * inch_factor, incremental_word};
                break;
            case address_code(NamedAddress::ArcRadius): words.arc_r = word.value * inch_factor; break;
            case address_code(NamedAddress::Turns):
                words.turns = word.value;
                // Only an arc turns further.
                if (state_.motion != MotionMode::ArcCw && state_.motion != MotionMode::ArcCcw) {
                    words.unread |= unread_bit(letter, word);
                }
                break;
            case address_code(NamedAddress::OpeningAngle):
                words.opening_angle = word.value;
                words.opening_word = &word;
                break;
            case address_code(NamedAddress::SpindlePosition): words.spindle_position = true; break;
            case address_code(NamedAddress::NotModelled): report_address_not_modelled(word, block.pos); break;
            case address_code(NamedAddress::Rounding):
            case address_code(NamedAddress::RoundingModal):
            case address_code(NamedAddress::Chamfer):
            case address_code(NamedAddress::ChamferLeg):
            case address_code(NamedAddress::CornerFeed):
            case address_code(NamedAddress::CornerFeedModal): corner_words(word, words); break;
            case 'E': case 'U': case 'V': case 'W':
            case address_code(NamedAddress::PlaneRotation): words.unread |= unread_bit(letter, word); break;
            default: break;
        }
    }
    // Words a command of the block takes as its arguments (a frame, a cycle
    // called by name) are that command's.
    if (words.unread != 0 && (block_requests_.axes_are_arguments || !block.call_arguments.empty())) words.unread = 0;
}

// The words of a block that nothing read: each address named once per block,
// its lines gathered in one finding.
void InterpreterCore::report_unread_words(const ExpandedBlock& block, std::uint32_t unread) {
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        if ((unread & (std::uint32_t{1} << bit)) == 0) continue;
        const std::uint32_t key = kind::kWordNotReadBase + bit;
        if (count_repeat(key, kInterpWordNotRead, block.pos)) continue;
        std::string word = bit == 26   ? std::string("RPL=")
                           : bit == 27 ? std::string("TURN=")
                                       : std::string(1, static_cast<char>('A' + bit));
        report(key, kInterpWordNotRead, block.pos, {{"word", word}});
    }
}

// An address of the control whose effect is not modelled: said once per name.
void InterpreterCore::report_address_not_modelled(const ExpandedWord& word, SourcePos pos) {
    std::string name = word_address(word.letter, word.start, text_);
    // The three words of one orientation (A3= B3= C3=) are one finding.
    if (name.size() == 2 && (name[0] == 'A' || name[0] == 'B' || name[0] == 'C' || name[0] == 'a' || name[0] == 'b' ||
                             name[0] == 'c')) {
        const char d = name[1];
        name = std::string("A") + d + "/B" + d + "/C" + d;
    }
    kind::NameHasher hasher;
    hasher.add(name);
    const std::uint32_t key = kind::kAddressNotModelledBase + hasher.value();
    if (count_repeat(key, kInterpAddressNotModelled, pos)) return;
    report(key, kInterpAddressNotModelled, pos, {{"name", name}});
}

// An axis word: the target of its machine slot, or a dwell time (X) or the
// cycle's bottom (Z) where the block reads it so.
namespace {

bool rotary_way(WordMode mode) {
    return mode == WordMode::Shorter || mode == WordMode::Positive || mode == WordMode::Negative;
}

// The turn from `from` to the position `to` on the circle (degrees, any
// number of turns apart): within (-180, 180] the shorter way (half a turn
// goes the positive way), [0, 360) turning positive, (-360, 0] negative.
double rotary_travel(double from, double to, WordMode mode) {
    double d = std::fmod(to - from, 360.0);
    if (!std::isfinite(d)) return 0.0;
    if (d < 0.0) d += 360.0;
    if (d >= 360.0) d = 0.0;
    switch (mode) {
        case WordMode::Shorter: return d > 180.0 ? d - 360.0 : d;
        case WordMode::Negative: return d > 0.0 ? d - 360.0 : 0.0;
        default: return d;
    }
}

}  // namespace

void InterpreterCore::read_axis_word(const ExpandedWord& word, double value, bool incremental_word,
                                            BlockWords& words, SourcePos pos) {
    const char letter = word.letter;
    const double inch_factor = state_.inch ? 25.4 : 1.0;
    if (words.dwell_block && letter == 'X') {
        words.dwell_x = value;
        return;
    }
    if (words.cycle_active && letter == 'Z') {
        words.cycle_z = value * inch_factor;
        return;
    }
    const auto index = letter_slot(letter);
    if (!index) {
        detail::insert_sorted(state_.missing_axes, letter);
        report(static_cast<std::uint8_t>(letter), kInterpAxisNotOnMachine, pos,
               {{"axis", std::string_view(&word.letter, 1)}});
        return;
    }
    const std::size_t slot = *index;
    const Axis& axis = machine_->axes[slot];
    double v = value;
    if (axis.kind == AxisKind::Linear) {
        v *= inch_factor;
    } else {
        words.rotary_word = true;
        if (!state_.incremental) state_.rotary_absolute_seen = true;
    }
    if (slot < 3) v *= state_.frame_scale[slot];
    if (axis.kind != AxisKind::Linear && rotary_way(word.mode)) {
        // An absolute position on the circle reached along the way the word
        // names: the axis turns by that much from where it stands.
        v = rotary_travel(words.target[slot], v, word.mode);
        incremental_word = true;
    }
    words.target[slot] = incremental_word ? words.target[slot] + v : v;
    words.axes[slot] = AxisWord{v, incremental_word};
    words.has_axis_words = true;
}

// F: the feed (or the inverse-time number, a dwell, a thread lead).
void InterpreterCore::read_feed_word(const ExpandedWord& word, double value, BlockWords& words, SourcePos pos) {
    const Dialect& dialect = *dialect_;
    const auto& increments = dialect.input_increments;
    words.has_f = true;
    words.last_f = &word;
    if (block_requests_.transform_block) return;
    if (words.dwell_block && dialect.dwell_from_f) {
        words.dwell_f = word.value;
        return;
    }
    double unit = 0.0;  // programmed F unit to mm/min; 0 for an inverse-time number
    if (state_.feed_mode == FeedMode::InverseTime) {
        // The inverse-time number is read in thousandths where the
        // dialect scales numbers without a decimal point.
        const bool scaled = increments && !word.has_decimal_point && !word.from_expression;
        state_.feed = scaled ? word.value * 0.001 : word.value;
    } else {
        unit = state_.inch ? (dialect.inch_feed_tenths ? 2.54 : 25.4) : 1.0;
        const double f = value * unit;
        state_.feed = f;
        if (state_.feed_profile != FeedProfileKind::Constant) {
            block_requests_.feed_ramp = std::pair<double, double>{block_requests_.block_start_feed, f};
        }
    }
    // The largest F in mm/min: not the inverse-time number, not a thread lead.
    const bool thread_lead = block_requests_.threading && block_requests_.lead_in_f;
    if (state_.feed_mode != FeedMode::InverseTime && !thread_lead) {
        state_.max_feed = std::max(state_.max_feed, state_.feed);
        if (state_.max_feed_factor == 0.0) {
            state_.max_feed_factor = unit;
        } else if (state_.max_feed_factor != unit) {
            state_.max_feed_factor = -1.0;
        }
    }
    // A thread's F is its lead or the change of its lead, never a low cutting feed.
    const bool thread_f = thread_lead || (block_requests_.threading && block_requests_.variable_lead);
    if (!thread_f && state_.feed_mode == FeedMode::PerMinute && state_.feed > 0.0 && state_.feed < 1.0 &&
        !count_repeat(kind::kImplausibleFeed, kInterpImplausibleFeed, pos)) {
        report(kind::kImplausibleFeed, kInterpImplausibleFeed, pos, {{"f", format_shortest(state_.feed)}});
    }
}

// I, J, K: arc centre offsets (or the pole), vector and angle values, a thread
// lead in K, or a cycle's repeat count in K.
void InterpreterCore::read_centre_word(const ExpandedWord& word, bool incremental_word, BlockWords& words) {
    const char letter = word.letter;
    const Dialect& dialect = *dialect_;
    const auto& increments = dialect.input_increments;
    const double inch_factor = state_.inch ? 25.4 : 1.0;
    const std::size_t k = static_cast<std::size_t>(letter - 'I');
    // Centre words are lengths: they follow the input increment and the units.
    double v = word.value;
    if (!word.has_decimal_point && !word.from_expression && increments) {
        v *= increments->linear / (state_.inch ? 10.0 : 1.0);
    }
    v *= inch_factor;
    // In a cycle's block they may give its pecks (first, less each time, least).
    if (words.cycle_active) words.cycle_ijk[k] = v;
    if (letter == 'K' && words.cycle_active) {
        words.repeats = word.value;
        words.repeats_word = &word;
        return;
    }
    words.ijk[k] = word.value;
    const std::uint8_t axis_letter = static_cast<std::uint8_t>('X' + k);
    const auto index = letter_slot(static_cast<char>(axis_letter));
    const double here = index ? state_.position[*index] : 0.0;
    if (dialect.centre_words_follow_mode) {
        // The block's first pole coordinate starts the pole's letters anew.
        if (!words.pole_written) state_.pole_letters = 0;
        words.pole_written = true;
        state_.pole_letters = static_cast<std::uint8_t>(state_.pole_letters | (1u << k));
        state_.polar_pole[k] = incremental_word ? here + v : v;
    } else {
        // The centre itself (AC, or G90.1 in force) or its offset from the start.
        const bool absolute = word.mode == WordMode::Absolute ||
                              (word.mode == WordMode::Programmed && state_.arc_centres_absolute);
        words.centre[k] = absolute ? v - here : v;
    }
    if (letter == 'K') words.thread_k = std::fabs(v);
}

// S: a spindle limit (in a coordinate-set block), a surface speed, or a new spindle speed.
void InterpreterCore::read_spindle_word(double s, SourcePos pos) {
    if (block_requests_.coordinate_set_request) {
        if (positive_finite(s)) state_.spindle_limit = s;
    } else if (state_.css) {
        state_.surface_speed = s;
    } else if (std::fabs(s - state_.spindle_speed) > std::numeric_limits<double>::epsilon()) {
        const double change = std::fabs(s - state_.spindle_speed);
        state_.spindle_speed = s;
        state_.max_spindle_speed = std::max(state_.max_spindle_speed, s);
        ++state_.spindle_speed_changes;
        const double accel = machine_->non_cutting.spindle_accel_rpm_per_s;
        push_event(MachineEventKind::spindle_speed(s), positive_finite(accel) ? change / accel : 0.0, pos);
    }
}

// G4 S: the seconds that many revolutions take at the speed in force; 0,
// said so, where the spindle stands or the count is no positive number.
double InterpreterCore::revolutions_dwell(double revolutions, SourcePos pos, bool in_cycle) {
    const double rpm = state_.spindle_speed;
    if (!state_.spindle_stopped && positive_finite(rpm) && positive_finite(revolutions)) {
        const double seconds = revolutions / rpm * 60.0;
        if (std::isfinite(seconds)) return seconds;
    }
    const std::string s = format_shortest(revolutions);
    if (in_cycle) {
        report(kind::kCycleDwellRevolutionsUntimed, kInterpCycleDwellRevolutionsUntimed, pos, {{"s", s}});
    } else {
        report(kind::kDwellRevolutionsUntimed, kInterpDwellRevolutionsUntimed, pos, {{"s", s}});
    }
    return 0.0;
}

// T: the tool selected, by number or by name.
void InterpreterCore::read_tool_word(const ExpandedWord& word, BlockWords& words) {
    words.has_t = true;
    if (block_requests_.definition_block) return;
    if (word.text) {
        const std::string_view name = word.text->view(text_);
        std::size_t index = state_.tool_names.size();
        if (const auto found = tool_name_index_.find(name); found != tool_name_index_.end()) {
            index = found->second;
        } else if (state_.tool_names.size() < kMaxToolNames) {
            tool_name_index_.emplace(name, index);
            state_.tool_names.emplace_back(name);
        } else {
            index = kMaxToolNames - 1;  // a further new name is taken as the last one
        }
        state_.tool = kNamedToolBase + static_cast<std::uint32_t>(index);
    } else {
        // Numbers stop below the codes of named tools.
        state_.tool = std::min(truncate_to_u32(std::floor(word.value)), kNamedToolBase - 1);
        detail::add_first_use(state_.used_tools, used_tools_seen_, state_.tool, kMaxUsedNumbers);
    }
}

// ---- The move of the block -----------------------------------------------------

bool InterpreterCore::run_move(const ExpandedBlock& block, BlockWords& words) {
    const SourcePos pos = block.pos;
    const bool distance_known = state_.distance_programmed || dialect_->distance_per_word;
    if (words.has_axis_words && !(state_.units_programmed && distance_known)) {
        state_.moved_before_modes_set = true;
    }

    if (block_requests_.retain_tip_request) {
        block_requests_.retain_tip_request = false;
        const bool end_point = words.axes[0] || words.axes[1] || words.axes[2] || words.arc_r;
        return tilt_tool_axis(true, end_point, pos);
    }
    if (block_requests_.tool_axis_request) {
        block_requests_.tool_axis_request = false;
        if (words.has_axis_words) report(kind::kG531, kInterpG531WithOtherCommands, pos);
        return tilt_tool_axis(false, false, pos);
    }
    if (block_requests_.tilt_request) {
        block_requests_.tilt_request = false;
        apply_tilted_plane(words, pos);
        return false;
    }
    if (words.dwell_block) {
        // Where a dwell says its unit (F seconds, S revolutions) the feed mode
        // leaves no doubt.
        if (state_.feed_mode == FeedMode::PerRevolution && !dialect_->dwell_from_s) {
            state_.dwell_in_revolution_mode = true;
        }
        double dwell = 0.0;
        if (words.dwell_x) dwell += *words.dwell_x;
        if (words.dwell_p) {
            const auto& increments = dialect_->input_increments;
            const double seconds = increments ? *words.dwell_p * increments->linear : *words.dwell_p;
            dwell += seconds;
            // P counts increments; a point there is read otherwise elsewhere.
            if (increments && words.dwell_p_point &&
                !count_repeat(kind::kDwellPWithPoint, kInterpDwellPWithPoint, pos)) {
                const std::string p = format_shortest(*words.dwell_p);
                const std::string written = p.find('.') == std::string::npos ? p + "." : p;
                report(kind::kDwellPWithPoint, kInterpDwellPWithPoint, pos,
                       {{"written", written},
                        {"p", p},
                        {"ms", format_shortest(*words.dwell_p * (increments->linear * 1000.0))}});
            }
        }
        if (words.dwell_f) dwell += *words.dwell_f;
        if (words.dwell_s) dwell += revolutions_dwell(*words.dwell_s, pos);
        if (!(dwell > 0.0)) dwell = 0.0;
        state_.dwell_total += dwell;
        push_event(MachineEventKind::dwell(dwell), dwell, pos);
        return false;
    }

    // Tool change where a T word alone changes the tool.
    const std::uint32_t changes_before = state_.tool_changes;
    if (dialect_->t_word_changes_tool && words.has_t && !block_requests_.definition_block) {
        ++state_.tool_changes;
        push_event(MachineEventKind::tool_change(state_.current_tool, state_.tool), machine_->non_cutting.tool_change, pos);
        state_.current_tool = state_.tool;
        if (words.has_f) state_.tool_call_feed = state_.feed;
    }
    // The M words, one by one.
    for (const ExpandedWord& word : block.words) {
        if (word.letter == 'M') run_m_word(block, word);
    }
    // SPOS=: the spindle stops and turns to the angle, as an orientation does.
    if (words.spindle_position) {
        state_.spindle_stopped = true;
        push_event(MachineEventKind::spindle_orient(), machine_->non_cutting.spindle_orient, pos);
    }
    // The speed written with a tool change (TOOL CALL 1 Z S3000, T1 M6 S3000)
    // is the new tool's: its run-up follows the change and is that tool's time.
    if (state_.tool_changes != changes_before && words.spindle_event && *words.spindle_event < events_.size()) {
        const auto at = events_.begin() + static_cast<std::ptrdiff_t>(*words.spindle_event);
        std::rotate(at, at + 1, events_.end());
        const auto after = event_after_.begin() + static_cast<std::ptrdiff_t>(*words.spindle_event);
        std::rotate(after, after + 1, event_after_.end());
    }

    // A block that defines or sets data (a blank, offsets) moves nothing,
    // whatever cycle or coordinate mode is in force.
    if (block_requests_.definition_block) return false;

    if (block_requests_.rotate_request) {
        apply_rotation(words, pos);
        return false;
    }

    // A move outside the machine frame: the next one into it depends on the
    // work offset again.
    if (last_move_in_machine_frame_ && words.has_axis_words && !block_requests_.machine_coordinates_request) {
        last_move_in_machine_frame_ = false;
    }

    // Coordinate and motion commands, first match wins.
    if (state_.rotation_frame &&
        (block_requests_.return_from_reference_request || block_requests_.machine_coordinates_request || block_requests_.local_offset_request ||
         block_requests_.coordinate_set_request || block_requests_.reference_return_request)) {
        report(kind::kRotate, kInterpRotateWithCoordinateCommand, pos);
    }
    if (block_requests_.pole_request) {
        set_pole_from_words(*block_requests_.pole_request, words);
        return false;
    }
    if (block_requests_.heidenhain_polar) {
        const PolarOutcome outcome = move_polar(block_requests_.heidenhain_polar->kind != PolarMoveKind::Line, words.polar_radius,
                                                words.polar_angle, words.target, pos);
        if (outcome != PolarOutcome::CallerMoves) return outcome == PolarOutcome::Moved;
        words.has_axis_words = true;
    } else if ((words.polar_angle || words.polar_radius) && !block_requests_.machine_coordinates_request) {
        // AP=, RP=: a line to the polar point, or with G2/G3 a circle about
        // the pole; the pole is program zero until one is set.
        ensure_pole_in_plane();
        const bool arc = state_.motion == MotionMode::ArcCw || state_.motion == MotionMode::ArcCcw;
        const PolarOutcome outcome =
            move_polar(arc, words.polar_radius, words.polar_angle, words.target, pos, arc ? arc_turns(words, pos) : 0);
        if (outcome != PolarOutcome::CallerMoves) return outcome == PolarOutcome::Moved;
        words.has_axis_words = true;
    } else if (state_.polar && !block_requests_.coordinate_set_request && !block_requests_.local_offset_request &&
               !block_requests_.machine_coordinates_request && !block_requests_.reference_return_request &&
               !block_requests_.return_from_reference_request) {
        if (g16_target(words.axes, words.target)) words.has_axis_words = true;
    }
    if (block_requests_.coordinate_set_request) {
        set_coordinates(words.axes);
        return false;
    }
    if (block_requests_.local_offset_request) {
        set_local_offset(words.axes);
        return false;
    }
    if (block_requests_.machine_coordinates_request) {
        const bool moved = dialect_->machine_frame_keeps_motion ? move_in_machine_frame(block, words)
                                                                : (move_machine_coordinates(words.axes, pos), true);
        if (words.has_axis_words) last_move_in_machine_frame_ = true;
        return moved;
    }
    if (block_requests_.reference_return_request) {
        reference_return(*block_requests_.reference_return_request, words.reference_p, words.axes, pos);
        return true;
    }
    if (block_requests_.return_from_reference_request) {
        return_from_reference(words.axes, pos);
        return true;
    }

    // Threading and canned cycles, when the block or the modal state has any
    // (a cancel without a modal cycle has nothing to cancel); any other
    // block is a plain move.
    if (block_requests_.threading || block_requests_.block_cycle_kind || state_.modal_cycle) {
        bool handled = false;
        const bool drilled = run_thread_and_cycles(block, words, handled);
        if (handled) return drilled;
    }
    return run_plain_move(block, words);
}

// One M word of `block`.
void InterpreterCore::run_m_word(const ExpandedBlock& block, const ExpandedWord& word) {
    const SourcePos pos = block.pos;
    double value = word.value;
    const bool valid = std::isfinite(value) && value <= 10000.0 && value > -0.5;
    value = std::isnan(value) ? 0.0 : std::clamp(std::trunc(value), 0.0, 10000.0);
    const auto code = static_cast<std::uint32_t>(valid ? std::max(std::round(word.value), 0.0) : value);
    const MFunction function = valid ? find_m_code(*dialect_, code) : MFunction::auxiliary();
    switch (function.tag) {
        case MFunctionTag::End: state_.program_end_seen = true; break;
        case MFunctionTag::Stop: report(kind::kProgramStop, kInterpProgramStopM00, pos); break;
        case MFunctionTag::SubprogramReturn:
            block_requests_.words_taken = true;
            // Calls by name are run by the expander; a return that reaches
            // here closes a subprogram file read as the main program.
            if (dialect_->named_calls) {
                state_.program_end_seen = true;
                report(kind::kReturnEndsProgram, kInterpReturnEndsProgram, pos, {{"code", format_uint(code)}});
                break;
            }
            report(kind::kUnexpandedSubprogram, kInterpUnexpandedSubprogram, pos);
            break;
        case MFunctionTag::SubprogramCall:
            block_requests_.words_taken = true;
            report(kind::kUnexpandedSubprogram, kInterpUnexpandedSubprogram, pos);
            break;
        case MFunctionTag::ToolChange: {
            ++state_.tool_changes;
            if (dialect_->edge_per_tool) {
                bool has_d = false;
                for (const ExpandedWord& w : block.words) has_d = has_d || w.letter == 'D';
                if (!has_d) {
                    std::optional<ToolRef> tool;
                    if (state_.tool != 0) tool = tool_ref(state_.tool);
                    lookup_tool_offset(static_cast<std::uint16_t>(std::min<std::uint32_t>(dialect_->default_d, 32000)),
                                       tool, pos);
                }
            }
            push_event(MachineEventKind::tool_change(state_.current_tool, state_.tool), machine_->non_cutting.tool_change,
                       pos);
            state_.current_tool = state_.tool;
            break;
        }
        case MFunctionTag::SpindleOrient:
            state_.spindle_stopped = true;
            push_event(MachineEventKind::spindle_orient(), machine_->non_cutting.spindle_orient, pos);
            break;
        case MFunctionTag::SpindleOn: state_.spindle_stopped = false; break;
        case MFunctionTag::SpindleStop: state_.spindle_stopped = true; break;
        case MFunctionTag::Unsupported: {
            block_requests_.words_taken = true;
            const std::uint32_t m = static_cast<std::uint32_t>(value);
            if (count_repeat(kind::kUnsupportedMBase + m, kInterpUnsupportedM, pos)) break;
            report(kind::kUnsupportedMBase + m, kInterpUnsupportedM, pos,
                   {{"code", format_uint(m)}, {"why", function.note}});
            break;
        }
        case MFunctionTag::Auxiliary: {
            const std::uint32_t m = static_cast<std::uint32_t>(value);
            // Only M97 and M98 call by P (M198 below); any other code with
            // a P is an auxiliary function whose P is its own argument
            // (M59 P1101 an output relay, M130 P1 a media file).
            const bool calls_by_p =
                valid && (m == 97 || m == 98) && !dialect_->named_calls && !dialect_->label_calls;
            if ((!calls_by_p && m_call_target_word(block) != nullptr) || m == 198) block_requests_.words_taken = true;
            if (m == 198) {
                if (count_repeat(kind::kM198, kInterpM198NeedsFiles, pos)) break;
                std::string p;
                for (const ExpandedWord& w : block.words) {
                    if (w.letter == 'P') {
                        const double v = std::isnan(w.value) ? 0.0 : std::clamp(std::round(w.value), 0.0, 99999999.0);
                        p = format_uint(static_cast<std::uint64_t>(v));
                    }
                }
                report(kind::kM198, kInterpM198NeedsFiles, pos, {{"code", p}});
            } else if (const ExpandedWord* p = calls_by_p ? m_call_target_word(block) : nullptr) {
                // A call that names a block or program with P (M97 P100 L3)
                // and reaches the interpreter: a call this version does not run.
                block_requests_.words_taken = true;
                const double target = std::isnan(p->value) ? 0.0 : std::clamp(std::round(p->value), 0.0, 99999999.0);
                const std::string name = "M" + format_uint(m) + " P" + format_uint(static_cast<std::uint64_t>(target));
                report(kind::kMCallNotRunBase + name_hash(name), kInterpCallNotRun, pos, {{"name", name}});
            } else {
                if (!count_repeat(kind::kIgnoredMBase + m, kInterpIgnoredM, pos)) {
                    report(kind::kIgnoredMBase + m, kInterpIgnoredM, pos, {{"code", format_uint(m)}});
                }
            }
            break;
        }
        default: break;  // stops, spindle on/off, rigid tap and the rows acted on before the words
    }
}

bool InterpreterCore::run_thread_and_cycles(const ExpandedBlock& block, BlockWords& words, bool& handled) {
    const SourcePos pos = block.pos;
    handled = false;
    if (block_requests_.threading) {
        std::optional<double> lead_change;
        if (block_requests_.variable_lead) {
            const double f = state_.feed;
            const bool given = words.has_f && positive_finite(f);
            lead_change = *block_requests_.variable_lead * (given ? f : 1.0);
            state_.feed = block_requests_.block_start_feed;
        }
        std::optional<double> lead;
        if (block_requests_.lead_in_f) {
            if (const ExpandedWord* f = words.last_f) {
                double v = std::fabs(f->value);
                if (dialect_->input_increments && !f->has_decimal_point && !f->from_expression) {
                    v *= state_.inch ? 0.0001 : 0.01;
                }
                lead = state_.inch ? v * 25.4 : v;
            } else if (state_.thread) {
                lead = state_.thread->lead;
            }
        } else if (words.thread_k) {
            lead = words.thread_k;
        }
        if (!lead || !positive_finite(*lead)) {
            report(kind::kThreadWithoutLead, kInterpThreadWithoutLead, pos, {{"addr", block_requests_.lead_in_f ? "F" : "K"}});
            state_.thread.reset();
        } else {
            state_.thread = ThreadState{lead, lead_change};
        }
    }
    if (block_requests_.cancel_cycle) state_.modal_cycle.reset();
    if (block_requests_.block_cycle_kind) {
        if (block_requests_.block_cycle) {
            state_.modal_cycle = block_requests_.block_cycle;
        } else {
            canned_cycle(*block_requests_.block_cycle_kind, words.cycle_z, words.cycle_r, words.cycle_q, words.cycle_p, pos);
        }
    }
    if (!state_.modal_cycle) return false;

    handled = true;
    if (!block_requests_.block_cycle_kind) update_cycle(words.cycle_z, words.cycle_r, words.cycle_q, words.cycle_p);
    take_shrinking_pecks(words);
    std::uint32_t repeats = 1;
    if (words.repeats) {
        const double k = *words.repeats;
        repeats = !(k > 0.5) ? 0 : static_cast<std::uint32_t>(std::min(std::round(k), 100000.0));
        if (words.repeats_word && words.repeats_word->has_decimal_point) {
            const std::string count = format_shortest(k);
            const std::string written = std::string(1, words.repeats_word->letter) +
                                        (count.find('.') == std::string::npos ? count + "." : count);
            report(kind::kCycleRepeatsWithPoint, kInterpCycleRepeatsWithPoint, pos,
                   {{"written", written}, {"n", format_uint(repeats)}});
        }
    }
    const CycleData& cycle = *state_.modal_cycle;
    if (repeats == 0 ||
        (!words.has_axis_words && !block_requests_.block_cycle_kind && !words.cycle_z && !words.repeats)) {
        return false;
    }
    if (std::fabs(cycle.r - cycle.z) <= 1e-9) {
        // The control drills nothing here either; said so the hole is not lost silently.
        if (!count_repeat(kind::kCycleZeroDepth, kInterpCycleZeroDepth, pos)) {
            report(kind::kCycleZeroDepth, kInterpCycleZeroDepth, pos);
        }
        return false;
    }
    if (positions_keep_cycle() && words.has_axis_words) {
        move_linear(words.target, pos);
        state_.position = words.target;
    }
    const double step_x = words.target[0] - state_.position[0];
    const double step_y = words.target[1] - state_.position[1];
    double x = words.target[0];
    double y = words.target[1];
    for (std::uint32_t i = 0; i < repeats && !cut_short_; ++i) {
        drill_hole(x, y, pos);
        x += step_x;
        y += step_y;
    }
    return true;
}

// A coded peck cycle (G83, G73) given I and no Q pecks I deep first, then J
// less each time, never less than K (the Haas way); its K then is no repeat
// count. Q gives the cycle a constant peck again.
void InterpreterCore::take_shrinking_pecks(BlockWords& words) {
    if (!state_.modal_cycle || state_.modal_cycle_by_name || state_.modal_cycle_from_call) return;
    CycleData& cycle = *state_.modal_cycle;
    if (cycle.kind != CannedCycleKind::PeckFullRetract && cycle.kind != CannedCycleKind::PeckHighSpeed) return;
    if (words.cycle_q) {
        cycle.steps.reset();
        return;
    }
    const auto& [first, less, least] = words.cycle_ijk;
    if (!first) return;
    cycle.steps = PeckSteps{std::fabs(*first), std::fabs(less.value_or(0.0)), std::fabs(least.value_or(0.0))};
    words.repeats_word = words.l_count;
    words.repeats.reset();
    if (words.l_count) words.repeats = words.l_count->value;
}

bool InterpreterCore::run_plain_move(const ExpandedBlock& block, BlockWords& words) {
    const SourcePos pos = block.pos;
    const bool arc_mode = state_.motion == MotionMode::ArcCw || state_.motion == MotionMode::ArcCcw;
    bool has_axis_words = words.has_axis_words;
    // Offsets alone make a full circle; centre coordinates (a pole block) do not move.
    if (arc_mode && !dialect_->centre_words_follow_mode && (words.ijk[0] || words.ijk[1] || words.ijk[2])) {
        has_axis_words = true;
    }
    std::array<std::optional<double>, 3> centre = words.centre;
    if (state_.tcp_by_vector) {
        if (words.ijk[0] || words.ijk[1] || words.ijk[2]) {
            state_.tool_axis_vector = Vec3{words.ijk[0].value_or(0.0), words.ijk[1].value_or(0.0), words.ijk[2].value_or(0.0)};
        }
        if (words.tcp_q && std::fabs(*words.tcp_q) > 1e-9) {
            if (!count_repeat(kind::kG435QUnsupported, kInterpG435QUnsupported, pos)) {
                report(kind::kG435QUnsupported, kInterpG435QUnsupported, pos, {{"q", format_shortest(*words.tcp_q)}});
            }
        }
        centre = {0.0, 0.0, 0.0};  // the vector words are no arc centre
    }
    const bool arguments = block_requests_.axes_are_arguments;
    block_requests_.axes_are_arguments = false;
    if (arguments || !has_axis_words) return false;
    if (!arc_mode && state_.special_arc == SpecialArc::None && !state_.tcp_by_vector &&
        !dialect_->centre_words_follow_mode && words.ijk[0] && words.ijk[1] && words.ijk[2]) {
        // G1 X Y Z I J K outside G43.5: the tool direction as a vector.
        report(kind::kToolOrientationNotModelled, kInterpToolOrientationNotModelled, pos);
    }
    if (state_.rotation_frame && state_.rtcp && words.rotary_word) {
        report(kind::kTiltedPlaneRtcpRotary, kInterpTiltedPlaneRtcpRotary, pos);
    }
    // The usual move: no corner held or asked for, a straight move or an arc
    // in the working plane.
    if (!held_ && !words.corner && !(modal_rounding_ > 0.0) && (!arc_mode || !dialect_->centre_words_follow_mode) &&
        state_.special_arc == SpecialArc::None && !may_hold(false, arc_mode)) {
        arc_end_tangent_.reset();
        bool moved = false;
        if (arc_mode) {
            apply_opening_angle(words, centre, pos);
            moved = move_arc(words.target, words.arc_r, centre, pos, arc_turns(words, pos));
        } else {
            moved = move_linear(words.target, pos);
        }
        keep_last_move(moved, words.target);
        return moved;
    }
    return run_shaped_move(block, words, centre, arc_mode);
}

// A move that may cut or end at a corner, or lies in another plane, or is a
// tangential, polar or side arc.
[[gnu::noinline]] bool InterpreterCore::run_shaped_move(const ExpandedBlock& block, BlockWords& words,
                                                        std::array<std::optional<double>, 3>& centre, bool arc_mode) {
    const SourcePos pos = block.pos;
    // An arc in another main plane than the working plane (its coordinates
    // or its pole name the axis across it) is cut in that plane. The pole is
    // the centre of an arc that names no radius; an arc with R (Heidenhain
    // CR) is defined by its radius alone. A tangential arc whose coordinates
    // name the axis across the plane lies in the plane of its two axes.
    std::optional<Plane> working_plane;
    if (dialect_->centre_words_follow_mode && !state_.tcp_by_vector) {
        if (arc_mode && state_.special_arc == SpecialArc::None) {
            if (const std::optional<Plane> side = side_arc_plane(words.axes)) {
                working_plane = state_.plane;
                state_.plane = *side;
            } else if (!words.arc_r && pole_out_of_plane(pos)) {
                // Neither the coordinates nor the pole tell the plane: not
                // timed; the next move starts from its end point.
                if (held_) release_held();
                state_.position = words.target;
                return false;
            }
        } else if (state_.special_arc == SpecialArc::Tangential) {
            if (const std::optional<Plane> side = side_arc_plane(words.axes, false)) {
                working_plane = state_.plane;
                state_.plane = *side;
            }
        }
        const std::uint8_t letters[3] = {'X', 'Y', 'Z'};
        for (std::size_t k = 0; k < 3; ++k) {
            centre[k].reset();
            if (!state_.polar_pole[k] || words.arc_r) continue;
            const auto index = letter_slot(static_cast<char>(letters[k]));
            const double here = index ? state_.position[*index] : 0.0;
            centre[k] = *state_.polar_pole[k] - here;
        }
    }
    bool moved = false;
    arc_end_tangent_.reset();
    // The rounding or chamfer where this move ends.
    std::optional<CornerCut> corner = std::move(words.corner);
    words.corner.reset();
    if (!corner && modal_rounding_ > 0.0) {
        corner.emplace();
        corner->size = modal_rounding_;
        corner->what = "RNDM=" + format_shortest(modal_rounding_);
        corner->modal = true;
    }
    if (corner) {
        corner->pos = pos;
        corner->feed = words.corner_feed ? words.corner_feed : modal_corner_feed_;
    }
    if (held_ && working_plane) release_held();
    if (state_.special_arc == SpecialArc::None) {
        if (arc_mode) {
            apply_opening_angle(words, centre, pos);
            const bool hold = !working_plane && may_hold(corner.has_value(), true);
            if (hold || (held_ && !working_plane)) {
                moved = run_corner_arc(words, centre, corner, hold, pos);
            } else {
                moved = move_arc(words.target, words.arc_r, centre, pos, arc_turns(words, pos));
            }
        } else {
            if (held_) cut_corner(words.target, std::nullopt);
            if (may_hold(corner.has_value(), false) &&
                std::isnormal(detail::distance(state_.position, words.target, axis_count()))) {
                hold_line(words.target, std::move(corner), pos);
                corner.reset();
                moved = true;
            } else {
                moved = move_linear(words.target, pos);
            }
        }
    } else if (working_plane) {
        moved = move_special_arc(state_.special_arc, words.target, block, pos);
    } else {
        moved = run_special_arc(block, words, corner, pos);
    }
    if (corner) report_corner_not_cut(*corner);
    if (working_plane) state_.plane = *working_plane;
    keep_last_move(moved, words.target);
    return moved;
}

// A tangential arc or an arc through an intermediate point in the working
// plane: once its centre is known it is an arc as any other, and a corner
// before or after it is cut as beside one. (A tangential arc leaves the
// move before it tangentially, so a rounding before it has no corner.)
bool InterpreterCore::run_special_arc(const ExpandedBlock& block, BlockWords& words, std::optional<CornerCut>& corner,
                                      SourcePos pos) {
    const std::optional<SpecialArcCentre> arc = special_arc_centre(state_.special_arc, words.target, block, pos);
    if (!arc) {
        if (held_) release_held();
        return false;
    }
    const MotionMode motion = state_.motion;
    const SpecialArc special = state_.special_arc;
    const std::optional<double> radius = words.arc_r;
    state_.motion = arc->cw ? MotionMode::ArcCw : MotionMode::ArcCcw;
    state_.special_arc = SpecialArc::None;
    words.arc_r.reset();
    const bool hold = may_hold(corner.has_value(), true);
    const bool moved = hold || held_ ? run_corner_arc(words, arc->centre, corner, hold, pos)
                                     : move_arc(words.target, std::nullopt, arc->centre, pos);
    state_.motion = motion;
    state_.special_arc = special;
    words.arc_r = radius;
    return moved;
}

// The direction of a move made, for a tangential arc after it, and its end
// as the position.
void InterpreterCore::keep_last_move(bool moved, const AxisValues& target) {
    if (moved && arc_end_tangent_) {
        state_.last_direction = arc_end_tangent_;
        state_.last_delta.reset();
    } else if (moved) {
        // Kept as the delta; only a tangent arc reads it as a direction.
        state_.last_direction.reset();
        state_.last_delta = detail::difference(target, state_.position);
    }
    state_.position = target;
}

}  // namespace tarn

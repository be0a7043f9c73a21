// Coordinate systems, machine-coordinate moves, reference returns and polar
// programming.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "block_words.hpp"
#include "frame_math.hpp"
#include "kinds.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "interpreter_core.hpp"
#include "messages.hpp"
#include "move_messages.hpp"

namespace tarn {

namespace {

using detail::kDegree;

constexpr std::size_t kMaxToolOffsetUses = 1024;

// Runs one move in Rapid and puts the modal motion back.
template <class F>
bool in_rapid(MotionMode& motion, F&& move) {
    const MotionMode saved = motion;
    motion = MotionMode::Rapid;
    const bool moved = move();
    motion = saved;
    return moved;
}

// The kind id of a missing tool offset: the name hash of its display text
// (T5 D2, T="DRILL" D1), hashed piece by piece.
std::uint32_t tool_offset_kind(const ToolRef& tool, std::uint16_t d) {
    kind::NameHasher hasher;
    hasher.add("T");
    if (tool.is_number()) {
        hasher.add_decimal(tool.get_number());
    } else {
        hasher.add("=\"");
        hasher.add(tool.get_name());
        hasher.add("\"");
    }
    hasher.add(" D");
    hasher.add_decimal(d);
    return kind::kToolOffsetUnknownBase + hasher.value();
}

}  // namespace

void InterpreterCore::lookup_tool_offset(std::uint16_t d, std::optional<ToolRef> tool, SourcePos source) {
    const AxisValues before = active_origin();
    if (d != 0 && tool) {
        const ToolOffsetUse use{*tool, d};
        auto& uses = state_.used_tool_offsets;
        if (uses.size() < kMaxToolOffsetUses && std::find(uses.begin(), uses.end(), use) == uses.end()) {
            uses.push_back(use);
        }
        const auto& rows = machine_->setup.tool_offsets;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const ToolOffset& o) { return o.tool == *tool && o.d == d; });
        if (row != rows.end()) {
            state_.tool_offset_length = row->length;
        } else {
            state_.tool_offset_missing = true;
            state_.tool_offset_length.reset();
            if (!rows.empty() && !count_repeat(tool_offset_kind(*tool, d), kInterpToolOffsetUnknown, source)) {
                const std::string display = tool->display();
                const std::string d_text = format_uint(d);
                report(tool_offset_kind(*tool, d), kInterpToolOffsetUnknown, source,
                       {{"tool", display}, {"d", d_text}});
            }
        }
    } else {
        state_.tool_offset_length.reset();
        if (d != 0) state_.tool_offset_missing = true;
    }
    origin_changed();
    keep_machine_position(before);
}

void InterpreterCore::set_coordinates(const AxisWords& words) {
    const AxisValues p = detail::through_frame(state_.rotation_frame, state_.position);
    const AxisValues o = active_origin();
    origin_changed();  // the coordinate shift changes below
    const auto& offset = state_.work_offset < kWorkOffsetSlots ? machine_->setup.work_offsets[state_.work_offset]
                                                            : std::optional<AxisValues>{};
    const std::size_t count = axis_count();
    for (std::size_t i = 0; i < count; ++i) {
        if (!words[i]) continue;
        const double u = words[i]->value;
        const double w = offset ? (*offset)[i] : 0.0;
        state_.coordinate_shift[i] = p[i] + o[i] - u - w - state_.local_offset[i];
        state_.position[i] = u;
        if (i < 3) state_.tip_point[i] = u;
    }
}

void InterpreterCore::set_local_offset(const AxisWords& words) {
    const AxisValues before = active_origin();
    for (std::size_t i = 0; i < kAxisValueCount; ++i) {
        if (words[i]) state_.local_offset[i] = words[i]->value;
    }
    origin_changed();
    keep_machine_position(before);
}

bool InterpreterCore::move_machine_coordinates(const AxisWords& words, SourcePos source) {
    if (state_.incremental) {
        report(kind::kG53, kInterpG53Incremental, source);
        return false;
    }
    const auto& offsets = machine_->setup.work_offsets;
    if (std::none_of(offsets.begin(), offsets.end(), [](const auto& o) { return o.has_value(); })) {
        report_machine_frame_without_offsets(words, source);
    }
    const AxisValues origin = active_origin();
    AxisValues target = state_.position;
    const std::size_t count = axis_count();
    for (std::size_t i = 0; i < count; ++i) {
        if (words[i]) target[i] = words[i]->value - origin[i];
    }
    const MotionMode saved = state_.motion;
    state_.motion = MotionMode::Rapid;
    const bool moved = move_linear(target, source);
    state_.motion = saved;
    state_.position = target;
    return moved;
}

// A block in the machine frame that keeps its own motion (Siemens G53,
// G153 and SUPA; HEIDENHAIN M91 and M92): its absolute positions are
// machine coordinates, an incremental one is the same distance in any
// frame, and the block moves as any other does (a rapid, or a line or an
// arc at its feed).
bool InterpreterCore::move_in_machine_frame(const ExpandedBlock& block, BlockWords& words) {
    const AxisValues origin = active_origin();
    const std::size_t count = axis_count();
    bool absolute = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!words.axes[i] || words.axes[i]->incremental) continue;
        words.target[i] = words.axes[i]->value - origin[i];
        absolute = true;
    }
    const auto& offsets = machine_->setup.work_offsets;
    if (absolute && std::none_of(offsets.begin(), offsets.end(), [](const auto& o) { return o.has_value(); })) {
        report_machine_frame_without_offsets(words.axes, block.pos);
    }
    return run_plain_move(block, words);
}

bool InterpreterCore::reference_return(std::uint8_t reference, std::optional<double> p, const AxisWords& words,
                                   SourcePos source) {
    std::uint32_t c = reference;
    if (c == 0) c = p && !std::isnan(*p) ? static_cast<std::uint32_t>(std::clamp(std::round(*p), 2.0, 4.0)) : 2;

    // First leg: to the intermediate point.
    const std::size_t count = axis_count();
    AxisValues intermediate = state_.position;
    for (std::size_t i = 0; i < count; ++i) {
        if (!words[i]) continue;
        intermediate[i] = words[i]->incremental ? state_.position[i] + words[i]->value : words[i]->value;
        state_.intermediate_point[i] = intermediate[i];
    }
    in_rapid(state_.motion, [&] { return move_linear(intermediate, source); });
    state_.position = intermediate;
    state_.reference_returned = true;
    if (state_.reference_return_count < 4294967295u) ++state_.reference_return_count;

    // Second leg: to the reference point, when the machine file places it.
    const auto& setup = machine_->setup;
    const bool any_offset =
        std::any_of(setup.work_offsets.begin(), setup.work_offsets.end(), [](const auto& o) { return o.has_value(); });
    const std::optional<AxisValues> point =
        c >= 1 && c <= kReferencePointSlots ? setup.reference_points[c - 1] : std::optional<AxisValues>{};
    if (point && any_offset) {
        const AxisValues origin = active_origin();
        AxisValues program{};
        for (std::size_t i = 0; i < kAxisValueCount; ++i) program[i] = (*point)[i] - origin[i];
        program = detail::out_of_frame(state_.rotation_frame, program);
        AxisValues target = state_.position;
        for (std::size_t i = 0; i < count; ++i) {
            if (words[i]) target[i] = program[i];
        }
        in_rapid(state_.motion, [&] { return move_linear(target, source); });
        state_.position = target;
        return true;
    }

    // The leg is not counted: say how long it could be. Neither the climb to
    // the reference point nor the way back from it is counted (the position
    // stays at the intermediate point): each can be a full-travel rapid from
    // rest to rest.
    const FullTravel travel = full_travel_of(words, 2.0);
    const std::uint32_t key = kind::kReferenceReturnLegBase + c;
    if (count_repeat(key, kInterpReferenceReturnLeg, source, travel.seconds)) return true;
    const std::string why = localized_text(lang_, point ? kWhyReferenceWithoutOrigin : kWhyReferenceMissing);
    report_bounded(key, kInterpReferenceReturnLeg, source,
                   {{"g", reference == 1 ? "28" : "30"}, {"n", format_uint(c)}, {"why", why}, {"bound", travel.text}},
                   travel.seconds);
    return true;
}

// The real offset makes the move into the machine frame longer or shorter,
// and the first move out of it again: each by at most a full-travel rapid.
// Moves from one machine position to the next do not depend on it.
void InterpreterCore::report_machine_frame_without_offsets(const AxisWords& words, SourcePos source) {
    if (last_move_in_machine_frame_) return;
    const FullTravel travel = full_travel_of(words, 2.0);
    const std::string_view word =
        machine_frame_word_.empty() ? std::string_view("G53") : std::string_view(machine_frame_word_);
    report_bounded(kind::kG53, kInterpG53WithoutOffsets, source, {{"name", word}, {"bound", travel.text}},
                   travel.seconds);
}

InterpreterCore::FullTravel InterpreterCore::full_travel_of(const AxisWords& words, double legs) const {
    std::string letters;
    double seconds = 0.0;
    const std::size_t count = axis_count();
    for (std::size_t i = 0; i < count; ++i) {
        if (!words[i]) continue;
        const Axis& axis = machine_->axes[i];
        const double leg = rest_to_rest_rapid(*machine_, axis, axis.travel_max - axis.travel_min, state_.smoothing);
        if (!(leg > 0.0)) continue;
        letters += static_cast<char>(axis.letter);
        seconds = std::max(seconds, legs * leg);
    }
    const std::string axes = joined(letters, "/、", [](char letter) { return letter; });
    if (axes.empty()) return {localized_text(lang_, kBoundOneRapid), -1.0};
    // The bound as the text shows it, so that the note and the finding agree.
    const std::string shown = format_bound_seconds(seconds);
    return {render_message(lang_, kBoundAxesFullTravel, {{"axes", axes}, {"sec", shown}}),
            std::ceil(seconds * 10.0 - 1e-9) / 10.0};
}

bool InterpreterCore::return_from_reference(const AxisWords& words, SourcePos source) {
    if (!state_.reference_returned) report(kind::kG29WithoutG28, kInterpG29WithoutG28, source);
    AxisValues target = state_.intermediate_point;
    const std::size_t count = axis_count();
    for (std::size_t i = 0; i < count; ++i) {
        if (!words[i]) continue;
        target[i] = words[i]->incremental ? state_.intermediate_point[i] + words[i]->value : words[i]->value;
    }
    const AxisValues intermediate = state_.intermediate_point;
    in_rapid(state_.motion, [&] { return move_linear(intermediate, source); });
    state_.position = intermediate;
    const bool moved = in_rapid(state_.motion, [&] { return move_linear(target, source); });
    state_.position = target;
    return moved;
}

bool InterpreterCore::g16_target(const AxisWords& words, AxisValues& target) {
    const auto [a, b] = plane_slots(state_.plane);
    const auto& radius_word = words[a];
    const auto& angle_word = words[b];
    if (!radius_word && !angle_word) return false;
    double r = state_.g16_radius;
    if (radius_word) {
        r = radius_word->incremental ? state_.g16_radius + radius_word->value : radius_word->value;
        state_.g16_radius = r;
    }
    double theta = state_.g16_angle;
    if (angle_word) {
        theta = angle_word->incremental ? state_.g16_angle + angle_word->value : angle_word->value;
        state_.g16_angle = theta;
    }
    target[a] = std::cos(theta * kDegree) * r + state_.g16_origin[a];
    target[b] = std::sin(theta * kDegree) * r + state_.g16_origin[b];
    return true;
}

// The X, Y, Z index of the letters of the working plane's two slots.
std::array<std::optional<std::size_t>, 2> InterpreterCore::plane_pole_letters() const {
    const auto [a, b] = plane_slots(state_.plane);
    auto letter_of = [&](std::size_t slot) -> std::optional<std::size_t> {
        const std::uint8_t letter = slot < machine_->axes.size() ? machine_->axes[slot].letter : 0;
        if (letter < 'X' || letter > 'Z') return std::nullopt;
        return static_cast<std::size_t>(letter - 'X');
    };
    return {letter_of(a), letter_of(b)};
}

// G110, G111, G112: the pole in the working plane from the block's axis
// words, or from AP= and RP= about the reference, measured from the
// position, program zero or the last pole. Nothing moves.
void InterpreterCore::set_pole_from_words(PoleReference from, const BlockWords& words) {
    const auto [a, b] = plane_slots(state_.plane);
    const auto letters = plane_pole_letters();
    const std::size_t slots[2] = {a, b};
    double reference[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < 2; ++i) {
        if (from == PoleReference::Position) {
            reference[i] = state_.position[slots[i]];
        } else if (from == PoleReference::LastPole && letters[i]) {
            reference[i] = state_.polar_pole[*letters[i]].value_or(0.0);
        }
    }
    double pole[2] = {reference[0], reference[1]};
    if (words.polar_angle || words.polar_radius) {
        const double angle = words.polar_angle ? words.polar_angle->value : 0.0;
        const double radius = words.polar_radius ? words.polar_radius->value : 0.0;
        pole[0] += std::cos(angle * kDegree) * radius;
        pole[1] += std::sin(angle * kDegree) * radius;
    } else {
        for (std::size_t i = 0; i < 2; ++i) {
            if (const auto& word = words.axes[slots[i]]) pole[i] = reference[i] + word->value;
        }
    }
    state_.pole_letters = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        if (!letters[i]) continue;
        state_.polar_pole[*letters[i]] = pole[i];
        state_.pole_letters = static_cast<std::uint8_t>(state_.pole_letters | (1u << *letters[i]));
    }
}

// A polar move before any pole: the pole is program zero.
void InterpreterCore::ensure_pole_in_plane() {
    for (const auto& letter : plane_pole_letters()) {
        if (letter && !state_.polar_pole[*letter]) state_.polar_pole[*letter] = 0.0;
    }
}

bool InterpreterCore::pole_out_of_plane(SourcePos source) {
    if (!pole_across()) return false;
    report(kind::kPoleOutOfPlane, kInterpPoleOutOfPlane, source);
    return true;
}

// The last pole block named the axis across the working plane.
bool InterpreterCore::pole_across() const {
    const std::uint8_t across = state_.plane == Plane::Xy ? 4 : state_.plane == Plane::Zx ? 2 : 1;
    return (state_.pole_letters & across) != 0;
}

// The main plane a conversational arc lies in when that is not the working
// plane: the plane of the two coordinates its block writes when they name
// the axis across the working plane, else the plane of its pole's two
// letters when they do (CC X+0 Z+0, C X+20 Z+0 DR+: ZX). Nothing when the
// arc lies in the working plane, and nothing when neither tells its plane.
// Without `by_pole` only the coordinates tell (a tangential arc).
std::optional<Plane> InterpreterCore::side_arc_plane(const AxisWords& axes, bool by_pole) const {
    const std::uint8_t across = state_.plane == Plane::Xy ? 4 : state_.plane == Plane::Zx ? 2 : 1;
    std::uint8_t written = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto slot = letter_slot(static_cast<char>('X' + k));
        if (slot && axes[*slot]) written = static_cast<std::uint8_t>(written | (1u << k));
    }
    if ((written & across) != 0) {
        if (const std::optional<Plane> plane = plane_of_letters(written)) return plane;
    }
    if (by_pole && pole_across()) return pole_plane();
    return std::nullopt;
}

// The pole's coordinate on the axis in `slot`, when it is X, Y or Z.
std::optional<double> InterpreterCore::pole_at(std::size_t slot) const {
    const std::uint8_t letter = slot < machine_->axes.size() ? machine_->axes[slot].letter : 0;
    if (letter < 'X' || letter > 'Z') return std::nullopt;
    return state_.polar_pole[letter - 'X'];
}

// The plane a pole written with two letters lies in (CC X+0 Z+0: ZX), or
// nothing for a pole of one or three letters.
std::optional<Plane> InterpreterCore::pole_plane() const { return plane_of_letters(state_.pole_letters); }

// The plane of two of the letters X, Y, Z (bits 1, 2, 4); nothing for one
// or three.
std::optional<Plane> InterpreterCore::plane_of_letters(std::uint8_t letters) {
    switch (letters) {
        case 1 | 2: return Plane::Xy;
        case 1 | 4: return Plane::Zx;
        case 2 | 4: return Plane::Yz;
        default: return std::nullopt;
    }
}

PolarOutcome InterpreterCore::move_polar(bool circular, std::optional<ModalValue> radius, std::optional<ModalValue> angle,
                                     AxisValues& target, SourcePos source, std::uint32_t turns) {
    if (pole_across()) {
        // About a pole in another main plane: the move lies in the pole's
        // plane, timed there as in the working plane.
        const std::optional<Plane> plane = pole_plane();
        if (!plane) {
            report(kind::kPoleOutOfPlane, kInterpPoleOutOfPlane, source);
            move_polar_untimed(circular, radius, angle, target);
            return PolarOutcome::NotDone;
        }
        const Plane working = state_.plane;
        state_.plane = *plane;
        const PolarOutcome outcome = move_polar(circular, radius, angle, target, source, turns);
        state_.plane = working;
        return outcome;
    }
    const auto [a, b] = plane_slots(state_.plane);
    const auto pa = pole_at(a);
    const auto pb = pole_at(b);
    if (!pa || !pb) {
        report(kind::kPolarWithoutPole, kInterpPolarWithoutPole, source);
        return PolarOutcome::NotDone;
    }
    if (!circular) {
        if (radius) state_.polar_radius = radius->incremental ? state_.polar_radius + radius->value : radius->value;
        if (angle) state_.polar_angle = angle->incremental ? state_.polar_angle + angle->value : angle->value;
        target[a] = *pa + std::cos(state_.polar_angle * kDegree) * state_.polar_radius;
        target[b] = *pb + std::sin(state_.polar_angle * kDegree) * state_.polar_radius;
        return PolarOutcome::CallerMoves;
    }

    // CP: a circle about the pole.
    const double r = std::hypot(state_.position[a] - *pa, state_.position[b] - *pb);
    const double phi0 = std::atan2(state_.position[b] - *pb, state_.position[a] - *pa) / kDegree;
    if (!angle) {
        report(kind::kPolarArcWithoutAngle, kInterpPolarArcWithoutAngle, source);
        return PolarOutcome::NotDone;
    }
    double sweep = angle->value;
    if (!angle->incremental) {
        sweep = std::fmod(angle->value - phi0, 360.0);
        if (sweep < 0.0) sweep += 360.0;
        if (sweep >= 360.0) sweep = 0.0;  // a tiny negative rest rounds up to 360
        if (state_.motion == MotionMode::ArcCw) {
            sweep = sweep < 1e-9 ? -360.0 : sweep - 360.0;
        } else if (sweep < 1e-9) {
            sweep = 360.0;
        }
    }
    if (!positive_finite(r) || !(std::fabs(sweep) >= 1e-9)) return PolarOutcome::NotDone;
    state_.polar_radius = r;
    state_.polar_angle = phi0 + sweep;
    // A helix about the pole: the further turns before the end point, the
    // axes off the plane shared out over the whole path.
    sweep += std::copysign(360.0 * turns, sweep);
    state_.motion = sweep < 0.0 ? MotionMode::ArcCw : MotionMode::ArcCcw;
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 180.0)));
    const AxisValues start = state_.position;
    bool moved = false;
    bool last_piece_moved = false;
    for (int k = 1; k <= pieces; ++k) {
        const double f = static_cast<double>(k) / pieces;
        AxisValues end{};
        for (std::size_t i = 0; i < kAxisValueCount; ++i) end[i] = start[i] + (target[i] - start[i]) * f;
        const double phi = (phi0 + sweep * f) * kDegree;
        end[a] = *pa + std::cos(phi) * r;
        end[b] = *pb + std::sin(phi) * r;
        std::array<std::optional<double>, 3> centre{};
        auto set_centre = [&](std::size_t slot, double value) {
            if (slot >= machine_->axes.size()) return;
            const std::uint8_t letter = machine_->axes[slot].letter;
            if (letter >= 'X' && letter <= 'Z') centre[letter - 'X'] = value;
        };
        set_centre(a, *pa - state_.position[a]);
        set_centre(b, *pb - state_.position[b]);
        last_piece_moved = move_arc(end, std::nullopt, centre, source);
        if (last_piece_moved) moved = true;
        state_.position = end;
    }
    target = state_.position;
    // The direction of travel where the circle ends, for a tangential arc
    // that follows.
    if (last_piece_moved && arc_end_tangent_) {
        state_.last_direction = arc_end_tangent_;
        state_.last_delta.reset();
    }
    return moved ? PolarOutcome::Moved : PolarOutcome::NotDone;
}

// A polar move about a pole outside the working plane is not timed, but the
// tool ends where the move is programmed to end, in the pole's own plane, so
// the moves after it keep their geometry: the radius from the pole as LP or
// the start of CP sets it, the end angle absolute or added to where the
// tool stands. Other axes go to their written targets.
void InterpreterCore::move_polar_untimed(bool circular, std::optional<ModalValue> radius, std::optional<ModalValue> angle,
                                         AxisValues& target) {
    const std::optional<Plane> plane = pole_plane();
    if (!plane) return;
    const auto [a, b] = plane_slots(*plane);
    const auto pa = pole_at(a);
    const auto pb = pole_at(b);
    if (!pa || !pb) return;
    double r = state_.polar_radius;
    double phi = state_.polar_angle;
    if (circular) {
        r = std::hypot(state_.position[a] - *pa, state_.position[b] - *pb);
        phi = std::atan2(state_.position[b] - *pb, state_.position[a] - *pa) / kDegree;
        if (!angle) return;
        phi = angle->incremental ? phi + angle->value : angle->value;
    } else {
        if (radius) r = radius->incremental ? r + radius->value : radius->value;
        if (angle) phi = angle->incremental ? phi + angle->value : angle->value;
    }
    if (!std::isfinite(r) || !std::isfinite(phi)) return;
    state_.polar_radius = r;
    state_.polar_angle = phi;
    target[a] = *pa + std::cos(phi * kDegree) * r;
    target[b] = *pb + std::sin(phi * kDegree) * r;
    state_.position = target;
}

}  // namespace tarn

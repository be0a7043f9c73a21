// Circular interpolation: G02/G03 arcs by centre or radius, the arc through
// an intermediate point (CIP) and the tangential arc (CT). Every arc is cut
// into equal-angle pieces whose chord stays within 0.001 mm of the arc.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "block_words.hpp"
#include "frame_math.hpp"
#include "kinds.hpp"
#include "tarn/core/numbers.hpp"
#include "interpreter_core.hpp"
#include "move_messages.hpp"

namespace tarn {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kChordTolerance = 0.001;  // mm
constexpr std::uint32_t kMaxArcPieces = 4096;

// The index (0 X, 1 Y, 2 Z) of the centre word that belongs to a machine slot.
std::optional<std::size_t> centre_index(const Machine& machine, std::size_t slot) {
    if (slot >= machine.axes.size()) return std::nullopt;
    const std::uint8_t letter = machine.axes[slot].letter;
    if (letter < 'X' || letter > 'Z') return std::nullopt;
    return static_cast<std::size_t>(letter - 'X');
}

// The number of equal-angle pieces whose chord stays within the tolerance.
std::uint32_t arc_piece_count(double radius, double sweep) {
    std::uint32_t pieces = 1;
    const double step = radius > kChordTolerance
                            ? 2.0 * std::acos(std::clamp(1.0 - kChordTolerance / radius, -1.0, 1.0))
                            : sweep;
    if (step > std::numeric_limits<double>::epsilon()) {
        const double n = std::ceil(sweep / step);
        pieces = static_cast<std::uint32_t>(std::clamp(n, 1.0, static_cast<double>(kMaxArcPieces)));
    }
    return pieces;
}

// The centre of an arc given by its radius: on the chord's perpendicular
// bisector, on the side the direction and R's sign select (a negative R
// selects the arc longer than a half circle). An R shorter than half the
// chord (`too_small`) becomes half the chord; nothing where start and end
// meet.
struct RadiusCentre {
    double c1 = 0.0;
    double c2 = 0.0;
    double radius = 0.0;
    bool too_small = false;
};
[[gnu::always_inline]] inline std::optional<RadiusCentre> centre_of_radius(double p1, double p2, double t1, double t2,
                                                                           double big_r, bool cw) {
    RadiusCentre out;
    out.radius = std::fabs(big_r);
    const double d1 = t1 - p1, d2 = t2 - p2;
    const double chord = std::hypot(d1, d2);
    if (!(chord > 0.0) || !std::isfinite(chord)) return std::nullopt;
    const double h2 = out.radius * out.radius - (chord / 2.0) * (chord / 2.0);
    double h = 0.0;
    if (h2 <= 0.0) {
        // A radius of half the chord, as far as the written digits tell, is
        // a semicircle as programmed: only a shorter one is said.
        out.too_small = chord / 2.0 - out.radius > kChordTolerance;
        out.radius = chord / 2.0;
    } else {
        h = std::sqrt(h2);
    }
    const double s = ((cw && big_r <= 0.0) || (!cw && big_r > 0.0)) ? 1.0 : -1.0;
    out.c1 = (p1 + t1) / 2.0 + s * h * -d2 / chord;
    out.c2 = (p2 + t2) / 2.0 + s * h * d1 / chord;
    return out;
}

}  // namespace

// The circle an arc runs on: the plane's two slots, the centre in them and
// the radius.
struct InterpreterCore::ArcCircle {
    std::size_t a = 0;
    std::size_t b = 0;
    double c1 = 0.0;
    double c2 = 0.0;
    double radius = 0.0;
};

// How far an arc turns (radians, always positive) from its start angle to
// its end angle, and its path: length with the helix, radius of curvature.
struct InterpreterCore::ArcSweep {
    double start_angle = 0.0;
    double end_angle = 0.0;
    double sweep = 0.0;
    double length = 0.0;
    double curvature_radius = 0.0;
};

bool InterpreterCore::move_arc(const AxisValues& target, std::optional<double> r_word,
                           const std::array<std::optional<double>, 3>& centre_words, SourcePos source,
                           std::uint32_t turns) {
    state_.last_arc_direction = state_.motion;
    const bool cw = state_.motion == MotionMode::ArcCw;
    const auto [a, b] = plane_slots(state_.plane);
    const AxisValues p = state_.position;

    const auto ia = centre_index(*machine_, a);
    const auto ib = centre_index(*machine_, b);
    const bool given1 = ia && centre_words[*ia].has_value();
    const bool given2 = ib && centre_words[*ib].has_value();
    const double o1 = given1 ? *centre_words[*ia] : 0.0;
    const double o2 = given2 ? *centre_words[*ib] : 0.0;
    const bool offsets_given = given1 || given2;
    const bool r_usable = r_word && std::isfinite(*r_word) && *r_word != 0.0;

    if (r_usable && offsets_given) report(kind::kArcROverridesIjk, kInterpArcROverridesIjk, source);
    if (!r_usable && !offsets_given) {
        report(kind::kArcWithoutCenter, kInterpArcWithoutCenter, source);
        return move_linear(target, source);
    }

    std::optional<ArcCircle> circle;
    if (r_usable) {
        circle = arc_centre_from_radius(a, b, *r_word, cw, p, target, source);
        if (!circle) return false;
    } else {
        circle = arc_centre_from_offsets(a, b, o1, o2, p, source);
        if (!circle) return move_linear(target, source);
        check_arc_end_radius(*circle, target, source);
    }

    const ArcSweep sweep = arc_sweep(*circle, cw, p, target, turns);
    if (!(sweep.length > 0.0) || !std::isfinite(sweep.length)) return false;
    const std::uint32_t pieces = arc_piece_count(circle->radius, sweep.sweep);
    const double feed = resolve_feed(sweep.length, source, p, target);
    const double direction = cw ? -1.0 : 1.0;
    run_arc_pieces(*circle, sweep, pieces, direction, feed, p, target, source);
    // The direction of travel where the arc ends, for a tangential arc that follows.
    arc_end_tangent_ = plane_to_xyz(a, b, -direction * std::sin(sweep.end_angle), direction * std::cos(sweep.end_angle));
    return true;
}

// AR=: the angle the arc turns through. With the end point it gives the
// radius (negative beyond a half circle, as R is written); with the centre
// and no end point in the plane it gives the end point.
void InterpreterCore::apply_opening_angle(BlockWords& words, const std::array<std::optional<double>, 3>& centre,
                                          SourcePos source) {
    if (!words.opening_angle || words.arc_r) return;
    const double angle = *words.opening_angle;
    const auto [a, b] = plane_slots(state_.plane);
    const AxisValues& p = state_.position;
    const bool end_given = words.axes[a].has_value() || words.axes[b].has_value();
    const auto ia = centre_index(*machine_, a);
    const auto ib = centre_index(*machine_, b);
    const bool centre_given = (ia && centre[*ia]) || (ib && centre[*ib]);
    if (!(angle > 0.0 && angle < 360.0) || (!end_given && !centre_given)) {
        // The control refuses it; the arc goes on as the other words give it.
        report_address_not_modelled(*words.opening_word, source);
        return;
    }
    if (end_given) {
        const double chord = std::hypot(words.target[a] - p[a], words.target[b] - p[b]);
        const double radius = chord / (2.0 * std::sin(angle * detail::kDegree / 2.0));
        words.arc_r = angle > 180.0 ? -radius : radius;
        return;
    }
    const double c1 = p[a] + (ia && centre[*ia] ? *centre[*ia] : 0.0);
    const double c2 = p[b] + (ib && centre[*ib] ? *centre[*ib] : 0.0);
    const double turn = (state_.motion == MotionMode::ArcCw ? -angle : angle) * detail::kDegree;
    const double d1 = p[a] - c1, d2 = p[b] - c2;
    words.target[a] = c1 + d1 * std::cos(turn) - d2 * std::sin(turn);
    words.target[b] = c2 + d1 * std::sin(turn) + d2 * std::cos(turn);
}

// TURN=: the full turns an arc makes before its end; the control takes 0 to
// 999, and refuses any other count.
std::uint32_t InterpreterCore::arc_turns(const BlockWords& words, SourcePos source) {
    if (!words.turns) return 0;
    const double n = *words.turns;
    if (n >= -0.5 && n < 999.5) return static_cast<std::uint32_t>(std::max(std::round(n), 0.0));
    if (!count_repeat(kind::kTurnsOutOfRange, kInterpTurnsOutOfRange, source)) {
        report(kind::kTurnsOutOfRange, kInterpTurnsOutOfRange, source, {{"n", format_shortest(n)}});
    }
    return 0;
}

// R form: the centre lies on the chord's perpendicular bisector, on the side
// the direction and R's sign select. An R too small for the chord becomes
// half the chord.
std::optional<InterpreterCore::ArcCircle> InterpreterCore::arc_centre_from_radius(std::size_t a, std::size_t b,
                                                                                  double big_r, bool cw,
                                                                                  const AxisValues& p,
                                                                                  const AxisValues& target,
                                                                                  SourcePos source) {
    const std::optional<RadiusCentre> centre = centre_of_radius(p[a], p[b], target[a], target[b], big_r, cw);
    if (!centre) {
        report(kind::kArcNoRadius, kInterpArcRFullCircle, source);
        return std::nullopt;
    }
    if (centre->too_small && !count_repeat(kind::kArcRadiusTooSmall, kInterpArcRadiusTooSmall, source)) {
        report(kind::kArcRadiusTooSmall, kInterpArcRadiusTooSmall, source, {{"r", format_fixed(std::fabs(big_r), 4)}});
    }
    ArcCircle circle;
    circle.a = a;
    circle.b = b;
    circle.c1 = centre->c1;
    circle.c2 = centre->c2;
    circle.radius = centre->radius;
    return circle;
}

// The centre of this block's arc in the working plane, for a corner cut
// beside it; nothing for a helix, an arc with further turns, or one whose
// words move_arc would say something of.
std::optional<CornerArc> InterpreterCore::plane_arc(const BlockWords& words,
                                                    const std::array<std::optional<double>, 3>& centre_words) const {
    if (words.turns) return std::nullopt;
    const auto [a, b] = plane_slots(state_.plane);
    const AxisValues& p = state_.position;
    const AxisValues& target = words.target;
    for (std::size_t i = 0; i < kAxisValueCount; ++i) {
        if (i != a && i != b && target[i] != p[i]) return std::nullopt;
    }
    const bool cw = state_.motion == MotionMode::ArcCw;
    const auto ia = centre_index(*machine_, a);
    const auto ib = centre_index(*machine_, b);
    const bool given1 = ia && centre_words[*ia].has_value();
    const bool given2 = ib && centre_words[*ib].has_value();
    const bool r_usable = words.arc_r && std::isfinite(*words.arc_r) && *words.arc_r != 0.0;
    if (r_usable == (given1 || given2)) return std::nullopt;
    if (r_usable) {
        const std::optional<RadiusCentre> centre = centre_of_radius(p[a], p[b], target[a], target[b], *words.arc_r, cw);
        if (!centre || centre->too_small) return std::nullopt;
        return CornerArc{cw, {centre->c1, centre->c2}};
    }
    const double o1 = given1 ? *centre_words[*ia] : 0.0;
    const double o2 = given2 ? *centre_words[*ib] : 0.0;
    const double r0 = std::sqrt(o1 * o1 + o2 * o2);
    if (!(r0 > 0.0) || !std::isfinite(r0)) return std::nullopt;
    const CornerArc arc{cw, {p[a] + o1, p[b] + o2}};
    const double e1 = target[a] - arc.centre[0], e2 = target[b] - arc.centre[1];
    const double diff = std::fabs(std::sqrt(e1 * e1 + e2 * e2) - r0);
    if (diff > 0.01 && diff > r0 * 0.0001) return std::nullopt;
    return arc;
}

// Centre offsets (I, J, K) from the start: the radius is the start's
// distance from the centre; none when it is zero.
std::optional<InterpreterCore::ArcCircle> InterpreterCore::arc_centre_from_offsets(std::size_t a, std::size_t b,
                                                                                   double o1, double o2,
                                                                                   const AxisValues& p,
                                                                                   SourcePos source) {
    const double r0 = std::hypot(o1, o2);
    if (!(r0 > 0.0) || !std::isfinite(r0)) {
        report(kind::kArcNoRadius, kInterpArcZeroRadius, source);
        return std::nullopt;
    }
    ArcCircle circle;
    circle.a = a;
    circle.b = b;
    circle.c1 = p[a] + o1;
    circle.c2 = p[b] + o2;
    circle.radius = r0;
    return circle;
}

// The end's distance from the centre should be the start's: a difference
// over 0.01 mm and over 0.01 % of the radius is reported; the arc keeps the
// start's radius.
void InterpreterCore::check_arc_end_radius(const ArcCircle& circle, const AxisValues& target, SourcePos source) {
    const double r0 = circle.radius;
    const double r1 = std::hypot(target[circle.a] - circle.c1, target[circle.b] - circle.c2);
    const double diff = std::fabs(r1 - r0);
    if (diff > 0.01 && diff > r0 * 0.0001 && !count_repeat(kind::kArcEndpointOffCircle, kInterpArcEndpointOffCircle, source)) {
        report(kind::kArcEndpointOffCircle, kInterpArcEndpointOffCircle, source,
               {{"r0", format_fixed(r0, 4)}, {"r1", format_fixed(r1, 4)}, {"diff", format_fixed(diff, 4)}});
    }
}

// The turn from start to end in the arc's direction (a full circle when
// they meet), the path length with the other axes' travel as a helix, and
// the helix's radius of curvature.
InterpreterCore::ArcSweep InterpreterCore::arc_sweep(const ArcCircle& circle, bool cw, const AxisValues& p,
                                                     const AxisValues& target, std::uint32_t turns) const {
    const std::size_t a = circle.a, b = circle.b;
    const double c1 = circle.c1, c2 = circle.c2, radius = circle.radius;
    ArcSweep out;
    out.start_angle = std::atan2(p[b] - c2, p[a] - c1);
    out.end_angle = std::atan2(target[b] - c2, target[a] - c1);
    double sweep = cw ? out.start_angle - out.end_angle : out.end_angle - out.start_angle;
    while (sweep < 0.0) sweep += kTwoPi;
    if (!(sweep > 1e-8)) sweep = kTwoPi;
    // Full turns before the end (a helix written with its turns counted).
    sweep += kTwoPi * static_cast<double>(turns);
    out.sweep = sweep;

    double helix_sq = 0.0;
    for (std::size_t i = 0; i < kAxisValueCount; ++i) {
        if (i == a || i == b) continue;
        const double d = target[i] - p[i];
        helix_sq += d * d;
    }
    const double helix = std::sqrt(helix_sq);
    out.length = std::hypot(radius * sweep, helix);
    double curvature_radius = radius;
    if (helix > 0.0) {
        const double pitch = kTwoPi / sweep * helix;
        const double q = pitch / (kTwoPi * radius);
        curvature_radius = radius * (1.0 + q * q);
    }
    out.curvature_radius = curvature_radius;
    return out;
}

ArcSteps::ArcSteps(std::size_t a, std::size_t b, double c1, double c2, double radius, double start_angle, double turn,
                   std::uint32_t count, const AxisValues& from, const AxisValues& to)
    : a_(a), b_(b), c1_(c1), c2_(c2), radius_(radius), turn_cos_(std::cos(turn)), turn_sin_(std::sin(turn)),
      cos_(std::cos(start_angle)), sin_(std::sin(start_angle)), count_(count), from_(from), to_(to) {}

void ArcSteps::pass() {
    ++made_;
    const double next_cos = cos_ * turn_cos_ - sin_ * turn_sin_;
    sin_ = sin_ * turn_cos_ + cos_ * turn_sin_;
    cos_ = next_cos;
}

AxisValues ArcSteps::next() {
    if (made_ + 1 >= count_) {
        made_ = count_;
        return to_;  // exactly the programmed end, helix axes included
    }
    pass();
    return end();
}

AxisValues ArcSteps::end() const {
    const double f = static_cast<double>(made_) / count_;
    AxisValues end;
    for (std::size_t i = 0; i < kAxisValueCount; ++i) end[i] = from_[i] + f * (to_[i] - from_[i]);
    end[a_] = plane_a();
    end[b_] = plane_b();
    return end;
}

void ArcPieces::next() {
    piece.start = piece.end;
    piece.start_pose = piece.end_pose;
    piece.end = steps.next();
    piece.end_pose.tip = Vec3{piece.end[0], piece.end[1], piece.end[2]};
}

MotionRecord ArcPieces::last_piece() const {
    MotionRecord last = piece;
    last.start = before_last;
    last.start_pose.tip = Vec3{before_last[0], before_last[1], before_last[2]};
    last.end = steps.target();
    last.end_pose.tip = Vec3{last.end[0], last.end[1], last.end[2]};
    return last;
}

void ArcPieces::skip_to(std::uint32_t k) {
    if (k > steps.made() + 1) {
        while (steps.made() + 2 < k) steps.pass();
        next();  // the piece before k: only its end is needed
    }
    next();
}

// The arc's pieces, each a motion record (or a move under tool centre point
// control) from where the one before ended. Without a rotation frame, tool
// centre point control or a kinematic chain, the pieces after the first may
// be left to be made where they are needed (describe_arc_pieces).
void InterpreterCore::run_arc_pieces(const ArcCircle& circle, const ArcSweep& arc, std::uint32_t pieces,
                                     double direction, double feed, const AxisValues& p, const AxisValues& target,
                                     SourcePos source) {
    ArcSteps steps(circle.a, circle.b, circle.c1, circle.c2, circle.radius, arc.start_angle,
                   direction * arc.sweep / pieces, pieces, p, target);
    // What the pieces share is worked out once: the origin, the record's
    // modal fields; each piece starts where the one before ended, pose
    // included.
    const AxisValues origin = active_origin();
    MotionRecord record;
    if (!state_.rtcp) {
        const AxisValues start_f = detail::through_frame(state_.rotation_frame, p);
        record = make_record(start_f, start_f, arc.length / pieces, feed, source);
        record.shape = MotionShape::arc(arc.curvature_radius);
    }
    const bool on_demand = arc_pieces_on_demand_ && pieces > 1 && !state_.rtcp && !state_.rotation_frame &&
                           !machine_->kinematics && !arc_pieces_;
    AxisValues piece_start = p;
    for (std::uint32_t k = 1; k <= pieces; ++k) {
        const AxisValues end = steps.next();
        if (k > 1) state_.pending_subdivided = true;
        if (state_.rtcp) {
            const AxisValues saved = state_.position;
            state_.position = piece_start;
            move_rtcp(end, source);
            state_.position = saved;
        } else {
            if (k > 1) {
                record.start = record.end;
                record.start_pose = record.end_pose;
            }
            record.end = detail::through_frame(state_.rotation_frame, end);
            record.end_pose = tool_pose(record.end);
            push_motion(record, origin);
            if (k == 1 && on_demand && describe_arc_pieces(record, steps, p, target, origin)) break;
        }
        piece_start = end;
    }
    state_.pending_subdivided = false;
}

// Leaves the pieces after the first (just queued) to be made on demand,
// doing here what queuing each would have done: the record count, the
// travel envelope and the moved axes. Not when the budgets would cut the
// arc short: its pieces are then queued one by one up to the cut.
bool InterpreterCore::describe_arc_pieces(const MotionRecord& first, const ArcSteps& steps, const AxisValues& p,
                                          const AxisValues& target, const AxisValues& origin) {
    const std::uint64_t later = steps.count() - 1;
    if (cut_short_ || motions_.empty() || record_count_ + later > record_budget_ ||
        motions_.size() + later > kBlockRecordBudget) {
        return false;
    }
    for (std::size_t i = 0; i < kAxisValueCount; ++i) {
        if (!std::isfinite(p[i]) || !std::isfinite(target[i])) return false;
    }
    ArcPieces& pieces = arc_pieces_.emplace();
    pieces.steps = steps;
    pieces.piece = first;
    pieces.piece.subdivided = true;
    // The extent of the later pieces' ends: the other slots advance
    // steadily, so theirs lie at the second piece's end and the last.
    ArcSteps walk = steps;
    pieces.low = pieces.high = walk.next();
    const std::size_t a = steps.slot_a(), b = steps.slot_b();
    while (walk.made() + 1 < walk.count()) {
        walk.pass();
        pieces.low[a] = std::min(pieces.low[a], walk.plane_a());
        pieces.high[a] = std::max(pieces.high[a], walk.plane_a());
        pieces.low[b] = std::min(pieces.low[b], walk.plane_b());
        pieces.high[b] = std::max(pieces.high[b], walk.plane_b());
    }
    pieces.before_last = steps.count() > 2 ? walk.end() : first.end;
    for (std::size_t i = 0; i < kAxisValueCount; ++i) {
        pieces.low[i] = std::min(pieces.low[i], target[i]);
        pieces.high[i] = std::max(pieces.high[i], target[i]);
    }
    record_count_ += later;
    // The later pieces' starts and ends on the machine.
    const std::size_t count = axis_count();
    for (std::size_t i = 0; i < count; ++i) {
        const double lo = std::min(pieces.low[i], first.end[i]);
        const double hi = std::max(pieces.high[i], first.end[i]);
        // The first piece has taken in its start and end already (none
        // where the origin is not a number).
        if (auto& slot = state_.travel_envelope[i]) {
            slot->first = std::min(slot->first, lo + origin[i]);
            slot->second = std::max(slot->second, hi + origin[i]);
        }
        // Adding the origin keeps the order of the values: some piece's
        // start and end differ on the machine just when the extreme ends do.
        if ((moved_bits_ & (1u << i)) == 0 && lo + origin[i] != hi + origin[i]) note_moved_axis(i);
    }
    return true;
}

bool InterpreterCore::move_special_arc(SpecialArc kind_of_arc, const AxisValues& target, const ExpandedBlock& block,
                                   SourcePos source) {
    const std::optional<SpecialArcCentre> arc = special_arc_centre(kind_of_arc, target, block, source);
    if (!arc) return false;
    const MotionMode saved = state_.motion;
    state_.motion = arc->cw ? MotionMode::ArcCw : MotionMode::ArcCcw;
    const bool moved = move_arc(target, std::nullopt, arc->centre, source);
    state_.motion = saved;
    return moved;
}

// The centre (as offsets from the start) and direction of a tangential arc
// or an arc through an intermediate point; nothing, said, where the words
// give no arc.
std::optional<InterpreterCore::SpecialArcCentre> InterpreterCore::special_arc_centre(SpecialArc kind_of_arc,
                                                                                      const AxisValues& target,
                                                                                      const ExpandedBlock& block,
                                                                                      SourcePos source) {
    const auto [a, b] = plane_slots(state_.plane);
    const double p1 = state_.position[a], p2 = state_.position[b];
    const double q1 = target[a], q2 = target[b];
    double c1 = 0.0, c2 = 0.0, v = 0.0;

    if (kind_of_arc == SpecialArc::Tangential) {  // CT: tangent to the previous move
        // The previous move's direction, its part in the arc's plane: none
        // where that is too short.
        double tx = 0.0, ty = 0.0;
        const auto ia = centre_index(*machine_, a);
        const auto ib = centre_index(*machine_, b);
        if (state_.last_direction) {
            tx = ia ? (*state_.last_direction)[*ia] : 0.0;
            ty = ib ? (*state_.last_direction)[*ib] : 0.0;
        } else if (state_.last_delta) {
            tx = ia ? (*state_.last_delta)[a] : 0.0;
            ty = ib ? (*state_.last_delta)[b] : 0.0;
        }
        const double length = std::hypot(tx, ty);
        if (!(length > 1e-9)) {
            report(kind::kSpecialArc, kInterpCtWithoutTangent, source);
            return std::nullopt;
        }
        tx /= length;
        ty /= length;
        const double d1 = q1 - p1, d2 = q2 - p2;
        v = tx * d2 - ty * d1;
        if (std::fabs(2.0 * v) < 1e-9) {
            report(kind::kSpecialArc, kInterpSpecialArcDegenerate, source);
            return std::nullopt;
        }
        const double scale = (d1 * d1 + d2 * d2) / (2.0 * v);
        c1 = p1 + scale * -ty;
        c2 = p2 + scale * tx;
    } else {  // CIP: through an intermediate point
        // The value of I1=, J1= or K1= for a letter, resolved against the position.
        auto intermediate = [&](std::uint8_t letter) -> std::optional<double> {
            const char word_letter = static_cast<char>('I' + (letter - 'X'));
            const auto slot = letter_slot(static_cast<char>(letter));
            const double here = slot ? state_.position[*slot] : 0.0;
            for (auto it = block.words.rbegin(); it != block.words.rend(); ++it) {
                if (it->letter != word_letter || !it->index || *it->index != 1.0) continue;
                const bool incremental = word_incremental(it->mode, state_.incremental);
                const double value = it->value * (state_.inch ? 25.4 : 1.0);
                return incremental ? here + value : value;
            }
            return std::nullopt;
        };
        const std::uint8_t normal = state_.plane == Plane::Xy ? 'Z' : (state_.plane == Plane::Zx ? 'Y' : 'X');
        if (const auto m = intermediate(normal)) {
            const auto slot = letter_slot(static_cast<char>(normal));
            const double from = slot ? state_.position[*slot] : 0.0;
            const double to = slot ? target[*slot] : 0.0;
            if (*m < std::min(from, to) - 1e-6 || *m > std::max(from, to) + 1e-6) {
                report(kind::kSpecialArc, kInterpCipInclinedInSpace, source);
                return std::nullopt;
            }
        }
        const auto ia = centre_index(*machine_, a);
        const auto ib = centre_index(*machine_, b);
        const std::optional<double> m1 = ia ? intermediate(static_cast<std::uint8_t>('X' + *ia)) : std::nullopt;
        const std::optional<double> m2 = ib ? intermediate(static_cast<std::uint8_t>('X' + *ib)) : std::nullopt;
        if (!m1 || !m2) {
            report(kind::kSpecialArc, kInterpCipWithoutIntermediatePoint, source);
            return std::nullopt;
        }
        const double ax = *m1 - p1, ay = *m2 - p2, bx = q1 - p1, by = q2 - p2;
        const double d = 2.0 * (ax * by - ay * bx);
        const double a_sq = ax * ax + ay * ay, b_sq = bx * bx + by * by;
        c1 = p1 + (by * a_sq - ay * b_sq) / d;
        c2 = p2 + (ax * b_sq - bx * a_sq) / d;
        if (!(std::fabs(d) >= 1e-9) || !std::isfinite(d) || !std::isfinite(c1) || !std::isfinite(c2)) {
            report(kind::kSpecialArc, kInterpSpecialArcDegenerate, source);
            return std::nullopt;
        }
        v = ax * by - ay * bx;
    }

    SpecialArcCentre arc;
    if (const auto ia = centre_index(*machine_, a)) arc.centre[*ia] = c1 - p1;
    if (const auto ib = centre_index(*machine_, b)) arc.centre[*ib] = c2 - p2;
    arc.cw = !(v > 0.0);
    return arc;
}

}  // namespace tarn

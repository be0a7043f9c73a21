// Roundings and chamfers: the corner between two feed moves in the working
// plane, straight lines or arcs, is cut by the tangent arc of the given
// radius or by a straight chamfer, the moves beside it shortened to where
// the cut meets them (an arc along its own circle). The move before the
// corner is held back until the element after it is known: in a dialect
// that writes the rounding as a block of its own (RND R5, CHF 3) every feed
// move in the plane is held for one block; elsewhere only a move whose block
// names a corner (RND=5, CHF=5, CHR=5, ",R5", ",C5", or RNDM= in force).

#include <algorithm>
#include <cmath>
#include <numbers>

#include "block_words.hpp"
#include "frame_math.hpp"
#include "kinds.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/dialect/code_keys.hpp"
#include "interpreter_core.hpp"
#include "move_messages.hpp"

namespace tarn {

namespace {

// The corner words of a block, and the words a block may hold besides its
// move and still let a held corner be cut after it.
bool is_corner_address(char letter) {
    return letter >= address_code(NamedAddress::Rounding) && letter <= address_code(NamedAddress::CornerFeedModal);
}

constexpr double kFullTurn = 2.0 * std::numbers::pi;

// A point or a direction in the working plane.
struct P2 {
    double x = 0.0;
    double y = 0.0;
};
P2 operator+(P2 p, P2 q) { return {p.x + q.x, p.y + q.y}; }
P2 operator-(P2 p, P2 q) { return {p.x - q.x, p.y - q.y}; }
P2 operator*(P2 p, double k) { return {p.x * k, p.y * k}; }
double dot(P2 p, P2 q) { return p.x * q.x + p.y * q.y; }
double cross(P2 p, P2 q) { return p.x * q.y - p.y * q.x; }
double norm(P2 p) { return std::hypot(p.x, p.y); }
P2 left_of(P2 v) { return {-v.y, v.x}; }
P2 rotated_about(P2 centre, P2 p, double angle) {
    const P2 d = p - centre;
    const double c = std::cos(angle), s = std::sin(angle);
    return centre + P2{d.x * c - d.y * s, d.x * s + d.y * c};
}

// The angle an arc about `centre` turns from `from` to `to` in its
// direction (+1 counter-clockwise, -1 clockwise): 0 up to 2 pi.
double turn_between(P2 centre, P2 from, P2 to, double direction) {
    const P2 u = from - centre, v = to - centre;
    double turn = direction * (std::atan2(v.y, v.x) - std::atan2(u.y, u.x));
    while (turn < 0.0) turn += kFullTurn;
    while (turn >= kFullTurn) turn -= kFullTurn;
    return turn;
}

// A path element beside a corner, in the working plane: a straight leg
// along `unit`, or an arc about `centre` turning `sweep` in `direction`.
struct Leg {
    P2 start;
    P2 end;
    bool arc = false;
    P2 unit;              // a straight leg's direction
    double length = 0.0;  // a straight leg's length
    P2 centre;
    double direction = 1.0;  // +1 counter-clockwise, -1 clockwise
    double radius = 0.0;
    double sweep = 0.0;  // radians; a full circle where it ends where it starts
};

Leg make_leg(P2 start, P2 end, const std::optional<CornerArc>& arc) {
    Leg leg;
    leg.start = start;
    leg.end = end;
    if (!arc) {
        leg.length = norm(end - start);
        leg.unit = leg.length > 0.0 ? (end - start) * (1.0 / leg.length) : P2{};
        return leg;
    }
    leg.arc = true;
    leg.centre = P2{arc->centre[0], arc->centre[1]};
    leg.direction = arc->cw ? -1.0 : 1.0;
    leg.radius = norm(start - leg.centre);
    leg.sweep = turn_between(leg.centre, start, end, leg.direction);
    if (!(leg.sweep > 1e-8)) leg.sweep = kFullTurn;  // as the arc itself is run
    return leg;
}

// The direction of travel at a point of the leg.
P2 tangent_at(const Leg& leg, P2 at) {
    return leg.arc ? left_of(at - leg.centre) * (leg.direction / leg.radius) : leg.unit;
}

// How far along the leg a point of its line or circle lies from the
// corner: back from the end on the leg before the corner (`before`), on
// from the start on the leg after it; nothing when it is off the leg.
std::optional<double> along(const Leg& leg, P2 corner, P2 at, bool before) {
    if (!leg.arc) {
        const double d = before ? dot(corner - at, leg.unit) : dot(at - corner, leg.unit);
        const double slack = 1e-9 * std::max(1.0, leg.length);
        if (!(d >= -slack && d <= leg.length + slack)) return std::nullopt;
        return std::clamp(d, 0.0, leg.length);
    }
    double turn = before ? turn_between(leg.centre, at, corner, leg.direction)
                         : turn_between(leg.centre, corner, at, leg.direction);
    if (kFullTurn - turn < 1e-9) turn = 0.0;  // the corner itself, up to rounding
    if (!(turn <= leg.sweep + 1e-9)) return std::nullopt;
    return std::min(turn, leg.sweep) * leg.radius;
}

// The point of the leg at the straight distance `d` from the corner, before
// it or after it; nothing when the leg does not reach that far.
std::optional<P2> at_distance(const Leg& leg, P2 corner, double d, bool before) {
    const double slack = 1e-9 * std::max(1.0, d);
    if (!leg.arc) {
        if (!(d <= leg.length + slack)) return std::nullopt;
        return corner + leg.unit * (before ? -std::min(d, leg.length) : std::min(d, leg.length));
    }
    // The corner's own distance from the centre: the written end may lie a
    // little off the circle.
    const double radius = norm(corner - leg.centre);
    if (!(d <= 2.0 * radius + slack)) return std::nullopt;
    const double turn = 2.0 * std::asin(std::min(1.0, d / (2.0 * radius)));
    if (!(turn <= leg.sweep + 1e-9)) return std::nullopt;
    return rotated_about(leg.centre, corner, (before ? -1.0 : 1.0) * leg.direction * std::min(turn, leg.sweep));
}

// The farthest straight distance from the corner that at_distance reaches.
double reach(const Leg& leg) {
    return leg.arc ? 2.0 * leg.radius * std::sin(std::min(leg.sweep, std::numbers::pi) / 2.0) : leg.length;
}

// Where a rounding or chamfer leaves the leg before the corner (`from`) and
// joins the leg after it (`to`); a rounding turns about `centre`.
struct CornerPath {
    enum class Outcome : std::uint8_t { Cut, StraightOn, DoesNotFit };
    Outcome outcome = Outcome::DoesNotFit;
    P2 from;
    P2 to;
    P2 centre;
    bool ccw = false;
};

// The leg moved `rho` to the side `side` of its travel (+1 left): a line,
// or a circle about the leg's centre whose radius is negative where the
// rounding would wrap around the leg's circle.
struct Offset {
    bool arc = false;
    P2 point;
    P2 unit;
    double radius = 0.0;
};
Offset offset_leg(const Leg& leg, double rho, double side) {
    if (!leg.arc) return Offset{false, leg.start + left_of(leg.unit) * (side * rho), leg.unit, 0.0};
    return Offset{true, leg.centre, P2{}, leg.radius - side * leg.direction * rho};
}

// Where the rounding about `o` touches the leg.
P2 touch_point(const Leg& leg, const Offset& offset, P2 o, double rho, double side) {
    if (!leg.arc) return o - left_of(leg.unit) * (side * rho);
    return leg.centre + (o - leg.centre) * (leg.radius / offset.radius);
}

// The points where two offsets meet (a line and a circle, or two circles):
// how many of `out` are filled.
int meet(const Offset& u, const Offset& v, P2 out[2]) {
    if (!u.arc || !v.arc) {
        const Offset& line = u.arc ? v : u;
        const Offset& circle = u.arc ? u : v;
        const P2 w = line.point - circle.point;
        const double half_b = dot(w, line.unit);
        const double r2 = circle.radius * circle.radius;
        double disc = half_b * half_b - (dot(w, w) - r2);
        if (disc < 0.0 && disc > -1e-12 * std::max(1.0, r2)) disc = 0.0;  // touching
        if (!(disc >= 0.0)) return 0;
        const double root = std::sqrt(disc);
        out[0] = line.point + line.unit * (-half_b - root);
        out[1] = line.point + line.unit * (-half_b + root);
        return 2;
    }
    const P2 d = v.point - u.point;
    const double dist = norm(d);
    const double r0 = std::fabs(u.radius), r1 = std::fabs(v.radius);
    if (!(dist > 0.0)) return 0;
    const double a = (r0 * r0 - r1 * r1 + dist * dist) / (2.0 * dist);
    double h2 = r0 * r0 - a * a;
    if (h2 < 0.0 && h2 > -1e-12 * std::max(1.0, r0 * r0)) h2 = 0.0;
    if (!(h2 >= 0.0)) return 0;
    const P2 mid = u.point + d * (a / dist);
    const P2 across = left_of(d) * (std::sqrt(h2) / dist);
    out[0] = mid + across;
    out[1] = mid - across;
    return 2;
}

// The rounding of radius `rho` beside an arc: its centre lies `rho` from
// both legs on the inside of the turn; of the circles that touch both legs
// within them, the one nearest the corner.
CornerPath round_beside_arc(const Leg& before, const Leg& after, P2 corner, double rho, double side) {
    CornerPath path;
    const Offset o1 = offset_leg(before, rho, side), o2 = offset_leg(after, rho, side);
    if ((o1.arc && !(std::fabs(o1.radius) > 1e-9)) || (o2.arc && !(std::fabs(o2.radius) > 1e-9))) return path;
    P2 centres[2];
    const int count = meet(o1, o2, centres);
    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k < count; ++k) {
        const P2 t1 = touch_point(before, o1, centres[k], rho, side);
        const P2 t2 = touch_point(after, o2, centres[k], rho, side);
        const std::optional<double> back = along(before, corner, t1, true);
        const std::optional<double> on = along(after, corner, t2, false);
        if (!back || !on || !(*back + *on < best)) continue;
        best = *back + *on;
        path.outcome = CornerPath::Outcome::Cut;
        path.from = t1;
        path.to = t2;
        path.centre = centres[k];
        path.ccw = side > 0.0;
    }
    return path;
}

// A chamfer beside an arc: from the point `d` before the corner to the point
// `d` after it, `d` the chamfer's leg, or found so that the chamfer is
// `size` long itself.
CornerPath chamfer_beside_arc(const Leg& before, const Leg& after, P2 corner, CornerKind kind, double size) {
    CornerPath path;
    double d = size;
    if (kind == CornerKind::ChamferLength) {
        const auto chord = [&](double at) {
            const std::optional<P2> p = at_distance(before, corner, at, true);
            const std::optional<P2> q = at_distance(after, corner, at, false);
            return p && q ? norm(*q - *p) : -1.0;
        };
        double lo = 0.0, hi = std::min(reach(before), reach(after));
        if (!(chord(hi) >= size)) return path;
        for (int i = 0; i < 100 && hi - lo > 1e-13 * std::max(1.0, hi); ++i) {
            const double mid = (lo + hi) / 2.0;
            (chord(mid) < size ? lo : hi) = mid;
        }
        d = hi;
    }
    const std::optional<P2> from = at_distance(before, corner, d, true);
    const std::optional<P2> to = at_distance(after, corner, d, false);
    if (!from || !to) return path;
    path.outcome = CornerPath::Outcome::Cut;
    path.from = *from;
    path.to = *to;
    return path;
}

// Where the corner between two legs, one of them or both arcs, is cut.
CornerPath plan_corner_beside_arc(const Leg& before, const Leg& after, P2 corner, CornerKind kind, double size) {
    const P2 t1 = tangent_at(before, corner), t2 = tangent_at(after, corner);
    const double turn_sin = cross(t1, t2);
    const double turn = std::atan2(std::fabs(turn_sin), dot(t1, t2));  // 0 to pi
    CornerPath path;
    if (!(turn > 1e-7)) {
        // The legs meet tangentially: there is no corner to cut.
        path.outcome = CornerPath::Outcome::StraightOn;
        return path;
    }
    if (!(turn < std::numbers::pi - 1e-7)) return path;  // the path turns back on itself
    if (kind == CornerKind::Rounding) return round_beside_arc(before, after, corner, size, turn_sin > 0.0 ? 1.0 : -1.0);
    return chamfer_beside_arc(before, after, corner, kind, size);
}

}  // namespace

// A block that cuts the corner between the moves before and after it, with
// its size (R, or the number after CHF) and its own feed (F).
std::optional<CornerCut> InterpreterCore::corner_block(const ExpandedBlock& block) const {
    const ExpandedWord* g = nullptr;
    for (const ExpandedWord& word : block.words) {
        if (word.letter == 'G' && (word.value == 24.0 || word.value == 25.0)) {
            g = &word;
            break;
        }
    }
    if (g == nullptr) return std::nullopt;
    const std::optional<CodeCommand> command = find_g_code(*dialect_, g_code_key(g->value));
    if (!command || command->tag != CodeCommandTag::Corner) return std::nullopt;
    CornerCut corner;
    corner.kind = command->as_bool() ? CornerKind::ChamferLegs : CornerKind::Rounding;
    double written = 0.0;
    for (const ExpandedWord& word : block.words) {
        if (word.letter == 'R') written = word.value;
        if (word.letter == 'F' && positive_finite(word.value)) {
            corner.feed = word.value * (state_.inch ? (dialect_->inch_feed_tenths ? 2.54 : 25.4) : 1.0);
        }
    }
    corner.size = written * (state_.inch ? 25.4 : 1.0);
    corner.what = (command->as_bool() ? "CHF " : "RND R") + format_shortest(written);
    corner.pos = block.pos;
    // A chamfer block joins two straight lines only.
    corner.lines_only = command->as_bool();
    return corner;
}

// The rounding or chamfer block: the corner at the end of the held move.
void InterpreterCore::take_corner_block(const CornerCut& corner) {
    if (!held_ || held_->corner || !positive_finite(corner.size)) {
        report_corner_not_cut(corner);
        return;
    }
    held_->corner = corner;
}

// Whether the held move stays held over `block`: a move held for a corner
// block that may follow stays for that block only; a move with its corner
// stays for a block that holds no more than the next move, a pole or a
// feed (anything else, a tool change or a cycle say, leaves the corner
// sharp).
bool InterpreterCore::holds_through(const ExpandedBlock& block, bool is_corner_block) const {
    if (!held_->corner) return is_corner_block;
    if (!block.cycle_parameters.empty() || state_.modal_cycle) return false;
    // Named commands: only a tangential arc or an arc through a point (CT, CIP).
    for (const CallArguments& call : block.call_arguments) {
        if (call.name_start > call.name_end || call.name_end > text_.size()) return false;
        const auto command = find_named_command(*dialect_, text_.substr(call.name_start, call.name_end - call.name_start));
        if (!command ||
            (command->tag != CodeCommandTag::ArcTangential && command->tag != CodeCommandTag::ArcThroughPoint)) {
            return false;
        }
    }
    // A straight move to a polar point (LP, or AP=/RP= on a straight move)
    // is a line as any other; an arc about the pole is made piece by piece
    // and cuts no corner.
    bool polar_words = false;
    std::optional<MotionMode> motion;
    for (const ExpandedWord& word : block.words) {
        switch (word.letter) {
            case 'G': {
                if (!std::isfinite(word.value) || word.value < 0.0 || word.value > 10000.0) return false;
                const std::optional<CodeCommand> command = find_g_code(*dialect_, g_code_key(word.value));
                if (!command) return false;
                switch (command->tag) {
                    case CodeCommandTag::Motion: motion = command->as_motion(); break;
                    case CodeCommandTag::HeidenhainPolar:
                        if (command->as_polar().kind != PolarMoveKind::Line) return false;
                        motion = command->as_polar().rapid ? MotionMode::Rapid : MotionMode::Linear;
                        break;
                    case CodeCommandTag::ArcLastDirection:
                    case CodeCommandTag::ArcTangential:
                    case CodeCommandTag::ArcThroughPoint:
                    case CodeCommandTag::Incremental:
                    case CodeCommandTag::CutterComp: break;
                    default: return false;
                }
                break;
            }
            case 'X': case 'Y': case 'Z': case 'I': case 'J': case 'K': case 'R': case 'F': break;
            case address_code(NamedAddress::ArcRadius): break;
            case 'H':
            case address_code(NamedAddress::PolarAngle):
            case address_code(NamedAddress::PolarRadius): polar_words = true; break;
            default:
                if (!is_corner_address(word.letter)) return false;
                break;
        }
    }
    return !polar_words || motion.value_or(state_.motion) == MotionMode::Linear;
}

// The held move as written: its corner, if it has one, stays sharp.
void InterpreterCore::release_held() {
    const HeldMove held = std::move(*held_);
    held_.reset();
    if (held.corner) report_corner_not_cut(*held.corner);
    run_held(held);
}

void InterpreterCore::run_held(const HeldMove& held) {
    if (held.arc) {
        run_arc(held.start, held.target, *held.arc, held.feed, held.source, held.r_word, &held.centre_words);
    } else {
        run_line(held.start, held.target, held.feed, held.source);
    }
}

bool InterpreterCore::finish_held() {
    if (!held_) return false;
    release_held();
    return true;
}

void InterpreterCore::hold_line(const AxisValues& target, std::optional<CornerCut> corner, SourcePos pos) {
    HeldMove& held = held_.emplace();
    held.start = state_.position;
    held.target = target;
    held.feed = state_.feed;
    held.source = pos;
    held.corner = std::move(corner);
}

// An arc of this block in the working plane where a corner may be cut
// beside it: the corner before it is cut, and the arc is held for the
// corner after it or made from where the cut left it. An arc that cannot
// be cut beside (a helix, one with further turns, or one whose words are
// said) is made as written, and a corner before it stays sharp.
bool InterpreterCore::run_corner_arc(const BlockWords& words, const std::array<std::optional<double>, 3>& centre,
                                     std::optional<CornerCut>& corner, bool hold, SourcePos pos) {
    const std::optional<CornerArc> arc = plane_arc(words, centre);
    const AxisValues start = state_.position;
    if (held_) cut_corner(words.target, arc);
    if (!arc) return move_arc(words.target, words.arc_r, centre, pos, arc_turns(words, pos));
    const bool shortened = state_.position != start;
    const auto [a, b] = plane_slots(state_.plane);
    if (shortened) {
        // What the cut has left of the arc: nothing, where it took it all.
        const P2 about{arc->centre[0], arc->centre[1]};
        const P2 from{state_.position[a], state_.position[b]};
        const double rest = turn_between(about, from, P2{words.target[a], words.target[b]}, arc->cw ? -1.0 : 1.0);
        const double radius = norm(from - about);
        if (rest * radius < 1e-9 || (kFullTurn - rest) * radius < 1e-9) return false;
    }
    if (hold) {
        HeldMove& held = held_.emplace();
        held.start = state_.position;
        held.target = words.target;
        held.feed = state_.feed;
        held.source = pos;
        held.corner = std::move(corner);
        corner.reset();
        held.arc = arc;
        if (shortened) {
            held.centre_words = centre_words_from(*arc, state_.position);
        } else {
            held.r_word = words.arc_r;
            held.centre_words = centre;
        }
        // What making the arc would leave: its direction, and the direction
        // of travel where it ends.
        state_.last_arc_direction = state_.motion;
        const double ea = words.target[a] - arc->centre[0], eb = words.target[b] - arc->centre[1];
        const double turn = (arc->cw ? -1.0 : 1.0) / std::hypot(ea, eb);
        arc_end_tangent_ = plane_to_xyz(a, b, -eb * turn, ea * turn);
        return true;
    }
    if (shortened) return move_arc(words.target, std::nullopt, centre_words_from(*arc, state_.position), pos);
    return move_arc(words.target, words.arc_r, centre, pos);
}

// A straight move made now at `feed` (mm/min), from `from`, whatever the
// block has set since; the queue keeps the order the moves and events are
// made in.
void InterpreterCore::run_line(const AxisValues& from, const AxisValues& to, double feed, SourcePos pos) {
    const AxisValues position = state_.position;
    const MotionMode motion = state_.motion;
    const double modal_feed = state_.feed;
    state_.position = from;
    state_.motion = MotionMode::Linear;
    state_.feed = feed;
    move_linear(to, pos);
    state_.position = position;
    state_.motion = motion;
    state_.feed = modal_feed;
    in_order_ = true;
}

// An arc in the working plane made now at `feed` (mm/min), from `from`, by
// its written words when given, else about its centre; as run_line, the
// state the block has set since is kept.
bool InterpreterCore::run_arc(const AxisValues& from, const AxisValues& to, const CornerArc& arc, double feed,
                              SourcePos pos, std::optional<double> r_word,
                              const std::array<std::optional<double>, 3>* centre_words) {
    const AxisValues position = state_.position;
    const MotionMode motion = state_.motion;
    const double modal_feed = state_.feed;
    const std::optional<MotionMode> arc_direction = state_.last_arc_direction;
    const std::optional<std::array<double, 3>> tangent = arc_end_tangent_;
    state_.position = from;
    state_.motion = arc.cw ? MotionMode::ArcCw : MotionMode::ArcCcw;
    state_.feed = feed;
    const bool moved = centre_words ? move_arc(to, r_word, *centre_words, pos)
                                    : move_arc(to, std::nullopt, centre_words_from(arc, from), pos);
    state_.position = position;
    state_.motion = motion;
    state_.feed = modal_feed;
    state_.last_arc_direction = arc_direction;
    arc_end_tangent_ = tangent;
    in_order_ = true;
    return moved;
}

// The centre words (I, J, K as offsets) of an arc about its centre, from `from`.
std::array<std::optional<double>, 3> InterpreterCore::centre_words_from(const CornerArc& arc,
                                                                        const AxisValues& from) const {
    const auto [a, b] = plane_slots(state_.plane);
    std::array<std::optional<double>, 3> words{};
    const auto offset = [&](std::size_t slot, double value) {
        const std::uint8_t letter = slot < machine_->axes.size() ? machine_->axes[slot].letter : 0;
        if (letter >= 'X' && letter <= 'Z') words[letter - 'X'] = value;
    };
    offset(a, arc.centre[0] - from[a]);
    offset(b, arc.centre[1] - from[b]);
    return words;
}

// The held move meets the move of this block to `next`, straight or the
// arc `next_arc`: the corner between them is cut and the held move made up
// to where the cut begins; the position is left where the cut ends, for
// this block's move. A corner that cannot be cut stays sharp, said.
void InterpreterCore::cut_corner(const AxisValues& next, const std::optional<CornerArc>& next_arc) {
    if (!held_->corner) {
        release_held();
        return;
    }
    const HeldMove held = std::move(*held_);
    held_.reset();
    const CornerCut& corner = *held.corner;
    const auto [a, b] = plane_slots(state_.plane);
    const AxisValues& p = held.target;
    bool in_plane = next_arc || state_.motion == MotionMode::Linear;
    for (std::size_t i = 0; i < axis_count(); ++i) {
        if (i != a && i != b && (held.start[i] != p[i] || next[i] != p[i])) in_plane = false;
    }
    if (!in_plane) {
        report_corner_not_cut(corner);
        run_held(held);
        return;
    }
    if (corner.lines_only && (held.arc || next_arc)) {
        if (!count_repeat(kind::kChamferBesideArc, kInterpChamferBesideArc, corner.pos)) {
            report(kind::kChamferBesideArc, kInterpChamferBesideArc, corner.pos, {{"what", corner.what}});
        }
        run_held(held);
        return;
    }
    if (held.arc || next_arc) {
        cut_corner_beside_arc(held, next, next_arc);
        return;
    }
    const double d1a = p[a] - held.start[a], d1b = p[b] - held.start[b];
    const double d2a = next[a] - p[a], d2b = next[b] - p[b];
    const double len1 = std::hypot(d1a, d1b), len2 = std::hypot(d2a, d2b);
    if (!positive_finite(len1) || !positive_finite(len2)) {
        report_corner_not_cut(corner);
        run_held(held);
        return;
    }
    const double u1a = d1a / len1, u1b = d1b / len1, u2a = d2a / len2, u2b = d2b / len2;
    const double cross = u1a * u2b - u1b * u2a;
    const double turn = std::atan2(std::fabs(cross), u1a * u2a + u1b * u2b);  // 0 to pi
    if (!(turn > 1e-7)) {
        // Straight on: there is no corner to cut.
        report_corner_tangent(corner);
        run_held(held);
        return;
    }
    // How far from the corner the cut meets each leg.
    double cut = corner.size;
    if (corner.kind == CornerKind::Rounding) {
        cut = corner.size * std::tan(turn / 2.0);
    } else if (corner.kind == CornerKind::ChamferLength) {
        cut = corner.size / (2.0 * std::cos(turn / 2.0));
    }
    const double slack = 1e-9 * std::max({1.0, len1, len2});
    if (!std::isfinite(cut) || cut > len1 + slack || cut > len2 + slack) {
        report_corner_does_not_fit(corner);
        run_held(held);
        return;
    }
    AxisValues from = p;
    AxisValues to = p;
    from[a] -= std::min(cut, len1) * u1a;
    from[b] -= std::min(cut, len1) * u1b;
    to[a] += std::min(cut, len2) * u2a;
    to[b] += std::min(cut, len2) * u2b;
    run_line(held.start, from, held.feed, held.source);
    const double feed = corner.feed.value_or(held.feed);
    if (corner.kind == CornerKind::Rounding) {
        // The tangent arc: its centre lies the radius from where it starts,
        // on the inside of the turn.
        const double side = cross > 0.0 ? 1.0 : -1.0;
        const CornerArc rounding{cross < 0.0, {from[a] - side * u1b * corner.size, from[b] + side * u1a * corner.size}};
        run_arc(from, to, rounding, feed, corner.pos);
    } else {
        run_line(from, to, feed, corner.pos);
    }
    state_.position = to;
}

// The corner beside an arc: the legs are shortened along their own line or
// circle to where the rounding touches them or the chamfer meets them.
void InterpreterCore::cut_corner_beside_arc(const HeldMove& held, const AxisValues& next,
                                            const std::optional<CornerArc>& next_arc) {
    const CornerCut& corner = *held.corner;
    const auto [a, b] = plane_slots(state_.plane);
    const AxisValues& p = held.target;
    const P2 at{p[a], p[b]};
    const Leg before = make_leg(P2{held.start[a], held.start[b]}, at, held.arc);
    const Leg after = make_leg(at, P2{next[a], next[b]}, next_arc);
    if ((!before.arc && !(before.length > 0.0)) || (!after.arc && !(after.length > 0.0)) ||
        (before.arc && !(before.radius > 0.0)) || (after.arc && !(after.radius > 0.0))) {
        report_corner_not_cut(corner);
        run_held(held);
        return;
    }
    const CornerPath path = plan_corner_beside_arc(before, after, at, corner.kind, corner.size);
    if (path.outcome != CornerPath::Outcome::Cut) {
        if (path.outcome == CornerPath::Outcome::DoesNotFit) report_corner_does_not_fit(corner);
        if (path.outcome == CornerPath::Outcome::StraightOn) report_corner_tangent(corner);
        run_held(held);
        return;
    }
    AxisValues from = p;
    AxisValues to = p;
    from[a] = path.from.x;
    from[b] = path.from.y;
    to[a] = path.to.x;
    to[b] = path.to.y;
    // The leg before, up to the cut: nothing where the cut takes it all.
    const std::optional<double> back = along(before, at, path.from, true);
    const double kept = (before.arc ? before.sweep * before.radius : before.length) - back.value_or(0.0);
    if (kept > 1e-9) {
        if (held.arc) {
            run_arc(held.start, from, *held.arc, held.feed, held.source);
        } else {
            run_line(held.start, from, held.feed, held.source);
        }
    }
    const double feed = corner.feed.value_or(held.feed);
    if (corner.kind == CornerKind::Rounding) {
        run_arc(from, to, CornerArc{!path.ccw, {path.centre.x, path.centre.y}}, feed, corner.pos);
    } else {
        run_line(from, to, feed, corner.pos);
    }
    state_.position = to;
}

// A corner asked for where the path goes on tangentially; a rounding in
// force at every corner passes such joins without a word.
void InterpreterCore::report_corner_tangent(const CornerCut& corner) {
    if (corner.modal || count_repeat(kind::kCornerTangent, kInterpCornerTangent, corner.pos)) return;
    report(kind::kCornerTangent, kInterpCornerTangent, corner.pos, {{"what", corner.what}});
}

void InterpreterCore::report_corner_does_not_fit(const CornerCut& corner) {
    if (count_repeat(kind::kCornerDoesNotFit, kInterpCornerDoesNotFit, corner.pos)) return;
    report(kind::kCornerDoesNotFit, kInterpCornerDoesNotFit, corner.pos, {{"what", corner.what}});
}

// RND=, RNDM=, CHF=, CHR=, FRC=, FRCM=, and ",R", ",C": the corner at the
// end of this block's move and the feeds of corners. A size of zero cuts
// no corner (RNDM=0 ends the modal rounding, FRCM=0 its feed).
void InterpreterCore::corner_words(const ExpandedWord& word, BlockWords& words) {
    double value = word.value;
    const auto& increments = dialect_->input_increments;
    const bool size_word = word.letter != address_code(NamedAddress::CornerFeed) &&
                           word.letter != address_code(NamedAddress::CornerFeedModal);
    if (size_word && increments && !word.has_decimal_point && !word.from_expression) {
        value *= increments->linear / (state_.inch ? 10.0 : 1.0);
    }
    const double length = value * (state_.inch ? 25.4 : 1.0);
    const double feed = value * (state_.inch ? (dialect_->inch_feed_tenths ? 2.54 : 25.4) : 1.0);
    switch (word.letter) {
        case address_code(NamedAddress::CornerFeed):
            words.corner_feed = positive_finite(feed) ? std::optional<double>(feed) : std::nullopt;
            return;
        case address_code(NamedAddress::CornerFeedModal):
            modal_corner_feed_ = positive_finite(feed) ? std::optional<double>(feed) : std::nullopt;
            return;
        case address_code(NamedAddress::RoundingModal):
            modal_rounding_ = positive_finite(length) ? length : 0.0;
            return;
        default: break;
    }
    if (!positive_finite(length)) {
        words.corner.reset();
        return;
    }
    CornerCut& corner = words.corner.emplace();
    corner.kind = word.letter == address_code(NamedAddress::Rounding)  ? CornerKind::Rounding
                  : word.letter == address_code(NamedAddress::Chamfer) ? CornerKind::ChamferLength
                                                                       : CornerKind::ChamferLegs;
    corner.size = length;
    const std::string name = word_address(word.letter, word.start, text_);
    corner.what = (name.starts_with(",") ? name : name + "=") + format_shortest(word.value);
}

void InterpreterCore::report_corner_not_cut(const CornerCut& corner) {
    if (count_repeat(kind::kCornerNotCut, kInterpCornerNotCut, corner.pos)) return;
    report(kind::kCornerNotCut, kInterpCornerNotCut, corner.pos, {{"what", corner.what}});
}

}  // namespace tarn

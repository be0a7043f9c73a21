#include "tarn/motion/segments.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace tarn {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A direction component this small does not bind an axis limit: the axis
// barely moves, and dividing by it would only produce noise.
constexpr double kMinComponent = 1e-12;

// A direction change this small (one ulp of 1.0) is no corner at all.
constexpr double kMinTurn = std::numeric_limits<double>::epsilon();

// The path-wise limit that a set of per-axis limits imposes: an axis moving
// at a fraction |d_i| of the path speed reaches its own limit when the path
// reaches limit_i / |d_i|; the tightest axis binds.
double path_limit(const PlanAxisValues& direction, const PlanAxisValues& per_axis, std::size_t n) {
    double v = kInf;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = std::fabs(direction[i]);
        if (d > kMinComponent) v = std::min(v, per_axis[i] / d);
    }
    return v;
}

// The two axes of an arc's plane.
void plane_axes(Plane plane, std::size_t& a, std::size_t& b) {
    switch (plane) {
        case Plane::Zx: a = 2; b = 0; break;
        case Plane::Yz: a = 1; b = 2; break;
        case Plane::Xy: a = 0; b = 1; break;
    }
}

double raise_to_min_feed(double v, double min_feed) { return positive_finite(min_feed) ? std::max(v, min_feed) : v; }

}  // namespace

const AxisLimits* select_axis_limits(const MotionLimits& limits, const MotionRecord& move) {
    const auto& sets = move.rapid ? limits.rapid : limits.cut;
    if (sets.empty()) return nullptr;
    const std::size_t set = move.dynamics < sets.size() ? move.dynamics : 0;
    const auto& models = sets[set];
    if (models.empty()) return nullptr;
    const std::size_t model = move.smoothing < models.size() ? move.smoothing : 0;
    return &models[model];
}

double arc_cap(const MotionRecord& move, const AxisLimits& limits) {
    const double r = move.shape.radius;
    // Centripetal acceleration v^2 / r may not exceed the clamp.
    double cap = kInf;
    if (positive_finite(limits.arc_accel_clamp)) {
        cap = raise_to_min_feed(std::sqrt(limits.arc_accel_clamp * r), limits.arc_min_feed);
    }
    // On a circle the centripetal acceleration turns at v / r, so the jerk
    // it needs is v^3 / r^2; the plane's weaker axis bounds it.
    if (move.jerk_limited) {
        std::size_t a = 0, b = 1;
        plane_axes(move.plane, a, b);
        const double j = std::min(limits.jerk[a], limits.jerk[b]);
        if (positive_finite(j)) cap = std::min(cap, raise_to_min_feed(std::cbrt(r * r * j), limits.arc_min_feed));
    }
    return cap;
}

double ArcCapMemo::cap(const MotionRecord& move, const AxisLimits& limits) {
    if (!(limits_ == &limits && radius_ == move.shape.radius && plane_ == move.plane &&
          jerk_limited_ == move.jerk_limited)) {
        limits_ = &limits;
        radius_ = move.shape.radius;
        plane_ = move.plane;
        jerk_limited_ = move.jerk_limited;
        cap_ = arc_cap(move, limits);
    }
    return cap_;
}

namespace {

// The speed a move may not exceed and what set it, from its programmed
// feed, what the axes allow along its direction and, for an arc, what its
// curvature allows (+inf for any other move): the slower of the feed and
// the axes, then the arc clamp where it is lower still. A feed that is not a
// number counts as 0; a move no axis limits at an infinite feed runs at what
// the axes allow.
struct SpeedCap {
    double speed;
    LimitCause cause;
};
SpeedCap speed_cap(double feed, double axes, double clamp) {
    if (!(feed > 0.0)) feed = 0.0;
    SpeedCap cap{std::min(axes, feed), feed > axes ? LimitCause::AxisVelocity : LimitCause::ProgrammedFeed};
    if (cap.speed > clamp) cap = {clamp, LimitCause::ArcClamp};
    if (!std::isfinite(cap.speed)) cap = {axes, LimitCause::AxisVelocity};
    return cap;
}

// The unit path direction: per axis, the share of the path's length it
// moves; all 0 for a move without a usable length.
void set_direction(PlanSegment& seg, const MotionRecord& move) {
    const double length = move.length;
    if (positive_finite(length)) {
        // An axis that does not move keeps its zero (with its sign, as the
        // division by a positive length would) without a division.
        for (std::size_t i = 0; i < kPlanAxes; ++i) {
            const double d = move.end[i] - move.start[i];
            seg.direction[i] = d == 0.0 ? d : d / length;
        }
    } else {
        seg.direction = PlanAxisValues{};
    }
}

void set_speed_cap(PlanSegment& seg, const MotionRecord& move, const AxisLimits& limits, std::size_t n,
                   ArcCapMemo* memo) {
    const double axes = path_limit(seg.direction, limits.velocity, n);
    const bool arc = move.shape.is_arc() && positive_finite(move.shape.radius);
    const double clamp = !arc ? kInf : memo != nullptr ? memo->cap(move, limits) : arc_cap(move, limits);
    const SpeedCap cap = speed_cap(move.feed, axes, clamp);
    seg.max_speed = cap.speed;
    seg.base_cause = cap.cause;
}

// The path's acceleration and jerk limits, and what the segment keeps of
// its AxisLimits for the planner and for the next corner.
void set_path_limits(PlanSegment& seg, const MotionRecord& move, const AxisLimits& limits, std::size_t n) {
    seg.accel = path_limit(seg.direction, limits.accel, n);
    seg.jerk = move.jerk_limited ? path_limit(seg.direction, limits.jerk, n) : 0.0;
    seg.in_position_time = limits.in_position_time;
    seg.corner_delta = limits.corner_delta;
    seg.in_position_stop = move.rapid || limits.in_position_check;
    seg.cascade = limits.cascade;
}

// The fastest the machine may pass from `previous` into `seg`: passing the
// corner at speed v changes axis i's velocity abruptly by v * |d_i - p_i|,
// and the machine tolerates a step of corner_delta_i.
double corner_speed(const PlanSegment& seg, const PlanSegment& previous, std::size_t n) {
    double cap = kInf;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = std::fabs(seg.direction[i] - previous.direction[i]);
        if (!(d > kMinTurn)) continue;
        // An unusable (NaN) delta on either side forces a stop, whichever
        // move it belongs to.
        const double a = seg.corner_delta[i];
        const double b = previous.corner_delta[i];
        const double delta = std::isnan(a) || std::isnan(b) ? a + b : std::min(a, b);
        if (!positive_finite(delta)) return 0.0;
        cap = std::min(cap, delta / d);
    }
    return cap;
}

// The speed allowed at the junction where the move begins, and the least
// time it takes.
void set_corner(PlanSegment& seg, const MotionRecord& move, const AxisLimits& limits, const PlanSegment* previous,
                std::size_t n) {
    seg.min_time = limits.block_processing_time;
    if (previous == nullptr) {
        // A fresh window starts from the planner's carried speed.
        seg.corner_cap = kInf;
    } else if (move.subdivided) {
        // Pieces of one block flow into each other: no corner, and the block
        // was prepared once.
        seg.corner_cap = kInf;
        seg.min_time = 0.0;
    } else if (move.rapid || limits.in_position_check || previous->in_position_stop) {
        // An in-position check means the axes settle at rest before the next
        // block starts.
        seg.corner_cap = 0.0;
    } else {
        seg.corner_cap = corner_speed(seg, *previous, n);
    }
}

// Sets every field of a segment; shared by build_segment and the in-place
// append, which constructs it Unfilled.
void fill_segment(PlanSegment& seg, const MotionRecord& move, const AxisLimits& limits, const PlanSegment* previous,
                  ArcCapMemo* memo) {
    copy_motion(seg.motion, move);
    const std::size_t n = std::min<std::size_t>(limits.axis_count, kPlanAxes);
    set_direction(seg, move);
    set_speed_cap(seg, move, limits, n, memo);
    set_path_limits(seg, move, limits, n);
    set_corner(seg, move, limits, previous, n);
}

}  // namespace

std::optional<ArcCruise> arc_cruise(const MotionLimits& all, const MotionRecord& piece, unsigned moving,
                                    ArcCapMemo* memo) {
    if (!piece.subdivided || !piece.shape.is_arc() || !positive_finite(piece.shape.radius)) return std::nullopt;
    const AxisLimits* limits = select_axis_limits(all, piece);
    if (limits == nullptr) return std::nullopt;
    const std::size_t n = std::min<std::size_t>(limits->axis_count, kPlanAxes);
    // A unit direction has no component above 1, so none of the axes the
    // pieces move bounds a piece below its own limit: the weakest of them
    // bounds every piece from below.
    double velocity = kInf, accel = kInf, jerk = kInf;
    bool no_jerk = true;  // every such axis has a jerk of 0
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if ((moving & (1u << i)) == 0) continue;
        any = true;
        velocity = std::min(velocity, limits->velocity[i]);
        accel = std::min(accel, limits->accel[i]);
        jerk = std::min(jerk, limits->jerk[i]);
        no_jerk = no_jerk && limits->jerk[i] == 0.0;
        if (std::isnan(limits->velocity[i]) || std::isnan(limits->accel[i]) || std::isnan(limits->jerk[i])) {
            return std::nullopt;
        }
    }
    if (!any) return std::nullopt;
    const double clamp = memo != nullptr ? memo->cap(piece, *limits) : arc_cap(piece, *limits);
    // The weakest axis allows no more than any piece's direction does: where
    // the cap does not come from the axes at that bound, no direction sets
    // it, and every piece has it.
    const SpeedCap cap = speed_cap(piece.feed, velocity, clamp);
    if (cap.cause == LimitCause::AxisVelocity) return std::nullopt;
    ArcCruise cruise;
    cruise.cap = cap.speed;
    cruise.cause = cap.cause;
    if (!positive_finite(cruise.cap) || !positive_finite(accel)) return std::nullopt;
    // Jerk-limited pieces ramp with the jerk of the axes they move; where
    // every such axis has none, they all ramp as plain trapezoids.
    if (piece.jerk_limited && !positive_finite(jerk) && !no_jerk) return std::nullopt;
    PlanSegment& w = cruise.weakest;
    w.motion.length = piece.length;
    w.max_speed = cruise.cap;
    w.accel = accel;
    w.jerk = piece.jerk_limited && positive_finite(jerk) ? jerk : 0.0;
    w.cascade = limits->cascade;
    return cruise;
}

PlanSegment build_segment(const MotionRecord& move, const AxisLimits& limits, const PlanSegment* previous,
                          ArcCapMemo* memo) {
    PlanSegment seg;
    fill_segment(seg, move, limits, previous, memo);
    return seg;
}

bool append_segment(Planner& planner, const MotionLimits& all, const MotionRecord& move, ArcCapMemo* memo) {
    const AxisLimits* limits = select_axis_limits(all, move);
    if (limits == nullptr) return false;
    // The segment is built in its slot. Room is made first, so the previous
    // segment does not move while the new one reads it.
    std::vector<PlanSegment>& pending = planner.pending;
    if (pending.size() == pending.capacity()) pending.reserve(pending.capacity() * 2 + 2);
    const PlanSegment* previous = pending.empty() ? nullptr : &pending.back();
    fill_segment(pending.emplace_back(Unfilled{}), move, *limits, previous, memo);
    return true;
}

}  // namespace tarn

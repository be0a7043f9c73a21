#include "tarn/motion/planner.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace tarn {

namespace {

// min and max that ignore an operand that is not a number: a missing limit
// never wipes out a real one.
// (std::fmin and std::fmax, but equal operands give the first.)
double min_of(double a, double b) { return std::isnan(a) || b < a ? b : a; }
double max_of(double a, double b) { return std::isnan(a) || b > a ? b : a; }

// The cap of a reach that no caller bounds.
constexpr double kNoCap = std::numeric_limits<double>::infinity();

// The peak search of a jerk-shaped segment: Newton steps kept inside a
// bracket (a halving wherever a step would leave it). It stops once a step
// moves the peak by less than kPeakTolerance of it, or after kPeakSearchSteps
// steps, by which the halvings alone have narrowed the bracket below the
// resolution of a double.
constexpr int kPeakSearchSteps = 100;
constexpr double kPeakTolerance = 1e-15;

// The reach of a jerk-shaped ramp that starts moving: Cardano's root is
// finished by Newton steps where its difference loses more than about three
// digits.
constexpr double kCardanoCancels = 1e-3;

// A reach from rest is answered by a cap it is sure to pass when the cubic
// is short of its length term with the reach kReachRoom (relative to the
// rise above the start speed) above the cap, kReachSlack covering the
// rounding of that test, and the rise at least kReachMinRise of the cap.
constexpr double kReachRoom = 1e-6;
constexpr double kReachSlack = 1e-12;
constexpr double kReachMinRise = 1e-3;
constexpr int kReachSteps = 60;
constexpr double kReachSettled = 1e-8;

// A ramp whose lower speed is below this share of the cruise cap starts from
// or ends at rest, where the controller's jerk filter shapes it.
constexpr double kNearRestShare = 0.001;

// Relative slack below which a segment counts as running at its cap.
constexpr double kCruiseSlack = 1.000001;

// The ramp shape of one segment.
struct Ramp {
    double accel;      // A
    double jerk;       // J
    double near_rest;  // speeds at or below this ramp from or to rest
    double stages;     // c: 1.0 for two filter stages, 1.5 for three; 0 for plain ramps

    // Time of a speed change between x and y whose lower speed is `low`.
    //
    // Between two moving speeds, and always for a single filter stage, the
    // controller ramps at full acceleration: a trapezoid flank, T = dv / A.
    // Out of rest the jerk filters shape the ramp: acceleration builds up at
    // J, so a short change never reaches A (a = sqrt(dv J / c)), and the
    // build-up and release add c a / J to the plain time.
    double time(double x, double y, double low) const {
        const double dv = std::fabs(y - x);
        if (dv == 0.0) return 0.0;
        if (low <= near_rest && stages > 0.0) {
            const double a = min_of(accel, std::sqrt(dv * jerk / stages));
            return dv / a + stages * a / jerk;
        }
        return dv / accel;
    }
    // The distance a ramp covers: its mean speed over its time.
    double distance(double x, double y, double low) const { return (x + y) / 2.0 * time(x, y, low); }
    // Whether a ramp whose lower speed is `low` is the plain trapezoid flank.
    bool plain(double low) const { return !(low <= near_rest && stages > 0.0); }
    // How fast distance(v, p, v) grows with p, for p above v.
    double slope(double v, double p) const {
        const double dv = p - v;
        double dt = 1.0 / accel;  // how fast the time grows with dv
        if (!plain(v) && std::sqrt(dv * jerk / stages) < accel) dt = std::sqrt(stages / (jerk * dv));
        return time(v, p, v) / 2.0 + (v + p) / 2.0 * dt;
    }

    // The highest speed a ramp whose lower speed is v can reach (or leave
    // from, braking to v) within `length`: the speed whose ramp from v covers
    // exactly the length. The planner's junction speeds and the timing of a
    // segment rest on this one ramp, so a junction speed the planner allows is
    // one the segment's profile can really join.
    //
    // A jerk-shaped ramp starts with no acceleration, so a little speed at
    // its start costs distance before it gains any: between rest and the
    // near-rest speed, the speed reachable first falls as the start speed
    // rises (to the turning point below), then rises again. Junction speeds
    // are only ever raised as the view grows, so the planner must never lose
    // reach by starting faster: within that band it plans with the least
    // reach of any start at or above v, which every such start can honour.
    //
    // A reach sure to pass `cap` may come back as the cap (see shaped_reach).
    double planned_reach(double v, double length, double cap = kNoCap) const {
        if (plain(v)) return std::sqrt(2.0 * accel * length + v * v);
        const double per_jerk = stages / jerk;            // c / J
        const double jerk_per = jerk / stages;            // J / c
        const double build = accel * accel * per_jerk;    // dv at which A is reached
        return shaped_reach(min_of(max_of(v, turning_point(length, jerk_per, build)), near_rest), length,
                            per_jerk, jerk_per, build, cap);
    }

    // The start speed of a jerk-shaped ramp whose reach within `length` is
    // least, or the near-rest speed when that is lower. Below the build-up
    // dv = k, the reach falls while dv > 2v: the turning point has dv = 2v,
    // where (2v + 2v) sqrt(2cv / J) = length, v^3 = length^2 J / 32c. Past
    // the build-up it falls while v < k / 2.
    double turning_point(double length, double jerk_per, double build) const {
        const double cube = length * length * jerk_per / 32.0;
        // Mostly both lie past the near-rest speed: no cube root needed.
        if (cube >= near_rest * near_rest * near_rest && build >= 2.0 * near_rest) return near_rest;
        const double v = std::cbrt(cube);
        return 2.0 * v <= build ? v : build / 2.0;
    }

    // The reach of a jerk-shaped ramp whose lower speed is v. It covers
    // (2v + dv) / 2 x T(dv): with dv = u^2 still too short to reach A,
    // T = 2u sqrt(c / J), so u^3 + 2v u = length sqrt(J / c), one real root;
    // past the build-up, T = dv / A + c A / J, a quadratic in dv.
    //
    // Where the root would be needed and the reach is sure to pass `cap`,
    // the cap comes back instead: the cubic, which rises with u, is
    // evaluated at the u whose reach lies above the cap by kReachRoom of the
    // rise, and still falls short of q there. The room is far beyond the
    // rounding of the root, so the reach worked out would have passed the
    // cap too.
    double shaped_reach(double v, double length, double per_jerk, double jerk_per, double build,
                        double cap = kNoCap) const {
        if (length <= (2.0 * v + build) * accel * per_jerk) {
            const double q = length * std::sqrt(jerk_per);
            if (cap < kNoCap) {
                const double rise = cap - v;
                if (rise > kReachMinRise * cap) {
                    const double u0 = std::sqrt(rise * (1.0 + kReachRoom));
                    if (u0 * (u0 * u0 + 2.0 * v) <= q * (1.0 - kReachSlack)) return cap;
                }
            }
            // The real root of u^3 + p u = q by Cardano's formula, in the
            // form m - p / 3m. Where p / 3 is not small against m^2 that
            // difference cancels, and Newton's method finishes the root: the
            // error then squares with each step (relative to u), so once a
            // step moves u by less than 1e-8 of it, what is left is below the
            // resolution of a double.
            const double p3 = 2.0 * v / 3.0;
            const double m = std::cbrt(q / 2.0 + std::sqrt(q * q / 4.0 + p3 * p3 * p3));
            double u = m - p3 / m;
            if (p3 > kCardanoCancels * m * m) {
                for (int step = 0; step < kReachSteps; ++step) {
                    const double du = (u * u * u + 3.0 * p3 * u - q) / (3.0 * u * u + 3.0 * p3);
                    u -= du;
                    if (!(std::fabs(du) > kReachSettled * u)) break;
                }
            }
            return v + u * u;
        }
        // dv^2 + (2v + k) dv + 2v k - 2 A length = 0, k = c A^2 / J; its
        // positive root in the form that does not cancel.
        const double b = 2.0 * v + build;
        const double c0 = 2.0 * accel * length - 2.0 * v * build;
        return v + 2.0 * c0 / (b + std::sqrt(b * b + 4.0 * c0));
    }
};

// The ramp shape of a segment whose cap is usable.
Ramp ramp_of(const PlanSegment& segment) {
    const bool shaped = segment.cascade >= 2 && positive_finite(segment.jerk);
    return Ramp{segment.accel, segment.jerk, kNearRestShare * segment.max_speed,
                shaped ? (segment.cascade >= 3 ? 1.5 : 1.0) : 0.0};
}

// The reach of a segment whose cap is usable, by its ramp. The segment
// carries the ramp's values: handing it over instead of a Ramp spares the
// WebAssembly build a Ramp passed through memory on every call.
double ramp_reach(const PlanSegment& segment, double v, double length, double cap) {
    return ramp_of(segment).planned_reach(v, length, cap);
}

// The fastest speed at one end of a segment from which its profile can
// reach, or brake to, `v` at the other end; `v` when the segment has no
// length or no acceleration limit to ramp with.
//
// Above the near-rest speed (as without a usable cap) every ramp is the
// plain trapezoid flank, whose reach needs no Ramp: the walks back over the
// window and the settling of a segment mostly meet that case, and answer it
// here, without calling into the shaped ramp.
double reachable(const PlanSegment& segment, double v) {
    const double length = segment.motion.length;
    if (!positive_finite(length) || !positive_finite(segment.accel)) return v;
    if (!positive_finite(segment.max_speed) || !(v <= kNearRestShare * segment.max_speed)) {
        return std::sqrt(2.0 * segment.accel * length + v * v);
    }
    return ramp_reach(segment, v, length, kNoCap);
}

// The same for a caller that takes the lesser of it and `cap`: a reach that
// is sure to pass the cap may come back as the cap (where working it out
// would cost a cube root).
double reachable_capped(const PlanSegment& segment, double v, double cap) {
    const double length = segment.motion.length;
    if (!positive_finite(length) || !positive_finite(segment.accel)) return v;
    if (!positive_finite(segment.max_speed)) return std::sqrt(2.0 * segment.accel * length + v * v);
    return ramp_reach(segment, v, length, cap);
}

}  // namespace

SegmentTime time_segment(const PlanSegment& segment, double entry_speed, double exit_speed) {
    const double length = segment.motion.length;
    const double cap = segment.max_speed;
    if (!positive_finite(length) || !positive_finite(cap)) return SegmentTime{0.0, 0.0};
    // No acceleration limit: the move runs at its cap from end to end.
    if (!positive_finite(segment.accel)) return SegmentTime{length / cap, cap};

    const double vs = max_of(0.0, min_of(entry_speed, cap));
    const double ve = max_of(0.0, min_of(exit_speed, cap));
    const Ramp ramp = ramp_of(segment);

    // Room to reach the cap: accelerate, cruise, decelerate.
    const double t_acc = ramp.time(vs, cap, vs);
    const double t_dec = ramp.time(cap, ve, ve);
    const double d_acc = (vs + cap) / 2.0 * t_acc;
    const double d_dec = (cap + ve) / 2.0 * t_dec;
    if (length >= d_acc + d_dec) return SegmentTime{t_acc + t_dec + (length - d_acc - d_dec) / cap, cap};

    // Too short to reach the cap: the peak is the speed whose two ramps
    // together cover exactly the length. Two plain flanks cover
    // (2 p^2 - vs^2 - ve^2) / 2A, so p^2 = A L + (vs^2 + ve^2) / 2. A
    // jerk-shaped flank has no common closed form: the peak is searched for
    // between the higher end speed and the cap, where the covered distance
    // grows steadily from below the length to above it.
    double found = 0.0;
    if (ramp.plain(vs) && ramp.plain(ve)) {
        found = std::sqrt(segment.accel * length + (vs * vs + ve * ve) / 2.0);
    } else {
        const auto excess = [&](double p) { return ramp.distance(vs, p, vs) + ramp.distance(p, ve, ve) - length; };
        double lo = max_of(vs, ve);
        double hi = cap;
        found = hi;
        double over = excess(hi);
        if (excess(lo) >= 0.0) {
            found = lo;  // the ends alone cover the length
        } else {
            for (int step = 0; step < kPeakSearchSteps && over != 0.0; ++step) {
                const double slope = ramp.slope(vs, found) + ramp.slope(ve, found);
                double next = found - over / slope;
                if (!(next > lo && next < hi) || !std::isfinite(slope)) next = (lo + hi) / 2.0;
                const bool settled = std::fabs(next - found) <= kPeakTolerance * found;
                found = next;
                if (settled) break;
                over = excess(found);
                if (over > 0.0) {
                    hi = found;
                } else {
                    lo = found;
                }
            }
        }
    }
    const double peak = min_of(max_of(found, max_of(vs, ve)), cap);
    return SegmentTime{ramp.time(vs, peak, vs) + ramp.time(peak, ve, ve), peak};
}

std::size_t segments_to_reach(const PlanSegment& segment, double speed, std::size_t limit) {
    if (!positive_finite(segment.motion.length) || !positive_finite(segment.accel)) return limit + 1;
    double w = 0.0;
    for (std::size_t count = 1; count <= limit; ++count) {
        w = reachable(segment, w);
        if (w >= speed) return count;
    }
    return limit + 1;
}

// The window size comes from the machine file and has no upper bound; the
// buffers are reserved up front only up to this many segments and grow
// beyond it as moves arrive, so a huge look-ahead cannot exhaust memory
// before a single move is read.
constexpr std::size_t kMaxReservedWindow = 4096;

// Slots of the kept segment times: enough for the distinct segments of a
// repeated pattern of moves.
constexpr unsigned kSegmentTimeSlotBits = 8;
constexpr std::size_t kSegmentTimeSlots = std::size_t{1} << kSegmentTimeSlotBits;

Planner::Planner(std::size_t window_size, PlannerBuffers buffers)
    : window(window_size < 1 ? 1 : window_size),
      pending(std::move(buffers.pending)),
      output(std::move(buffers.output)),
      junction_(std::move(buffers.junction)),
      exit_(std::move(buffers.exit)),
      times_(std::move(buffers.times)) {
    pending.clear();
    output.clear();
    junction_.clear();
    exit_.clear();
    const std::size_t reserved = window < kMaxReservedWindow ? window : kMaxReservedWindow;
    // Up to `window` settled segments wait for their batch behind up to
    // `window` + 1 that are still being planned.
    pending.reserve(2 * reserved + 2);
    junction_.reserve(2 * reserved + 3);
    exit_.reserve(2 * reserved + 2);
}

double Planner::junction_cap(std::size_t j) const {
    return min_of(pending[j].corner_cap, min_of(pending[j - 1].max_speed, pending[j].max_speed));
}

// Segment j joins the view: the machine must now be able to stop at its end
// instead of at the end of segment j - 1. Walking back from there, every
// junction may rise; once one keeps its speed, every junction before it
// keeps its speed too, so the walk ends there. (The old far end, junction j,
// held the stop.)
void Planner::extend_view(std::size_t j) {
    junction_.resize(j + 1);
    junction_.push_back(0.0);
    if (j <= settled_) return;
    // The new segment starts from rest, the one case whose reach may need a
    // cube root: a reach sure to pass the cap is not worked out there.
    const double cap = junction_cap(j);
    double w = min_of(cap, reachable_capped(pending[j], 0.0, cap));
    if (w == junction_[j]) return;
    junction_[j] = w;
    for (std::size_t i = j - 1; i > settled_; --i) {
        w = min_of(junction_cap(i), reachable(pending[i], w));
        if (w == junction_[i]) break;
        junction_[i] = w;
    }
}

// The segment at the front of the unsettled ones leaves at the speed the
// view allows at its far end, and no faster than it can reach from its entry.
void Planner::settle_front() {
    const std::size_t k = settled_;
    const double entry = k == 0 ? max_of(0.0, carried_speed) : exit_[k - 1];
    exit_.resize(k);
    exit_.push_back(min_of(junction_[k + 1], reachable(pending[k], entry)));
    ++settled_;
}

PlannerBuffers Planner::release_buffers() {
    PlannerBuffers buffers{std::move(pending), std::move(output), std::move(junction_), std::move(exit_),
                           std::move(times_)};
    buffers.pending.clear();
    buffers.output.clear();
    buffers.junction.clear();
    buffers.exit.clear();
    return buffers;
}

SegmentTime Planner::timed(const PlanSegment& segment, double entry_speed, double exit_speed) {
    const SegmentTimeKey key{segment.motion.length, segment.max_speed, segment.accel, segment.jerk,
                             entry_speed,           exit_speed,        segment.cascade};
    const std::uint64_t hash = (std::bit_cast<std::uint64_t>(key.length) ^
                                (std::bit_cast<std::uint64_t>(key.entry_speed) >> 1) ^
                                (std::bit_cast<std::uint64_t>(key.exit_speed) >> 2)) *
                               0x9E3779B97F4A7C15ULL;
    // Made at the first segment timed: a planner that times none (the one a
    // run declares before its machine is known) takes no memory for them.
    if (times_.empty()) times_ = std::vector<SegmentTimeMemo>(kSegmentTimeSlots);
    SegmentTimeMemo& slot = times_[hash >> (64 - kSegmentTimeSlotBits)];
    // Compared bit for bit: equal keys are the same inputs.
    if (std::memcmp(&slot.key, &key, sizeof key) == 0) return slot.time;
    slot.key = key;
    slot.time = time_segment(segment, entry_speed, exit_speed);
    return slot.time;
}

void Planner::emit(std::size_t m) {
    const std::size_t n = pending.size();
    for (std::size_t k = 0; k < m; ++k) {
        const PlanSegment& p = pending[k];
        const double entry = k == 0 ? max_of(0.0, carried_speed) : exit_[k - 1];
        const SegmentTime timed = this->timed(p, entry, exit_[k]);
        const double t = timed.motion_time;
        double duration = max_of(t, p.min_time);
        // The axes settle after a stop at the end of the move, unless the
        // next piece continues the same move without a stop.
        const bool continued = k + 1 < n && pending[k + 1].motion.subdivided;
        if (p.in_position_stop && !continued && p.in_position_time > 0.0) duration += p.in_position_time;

        LimitCause cause = p.base_cause;
        const double cap = p.max_speed;
        if (p.min_time > t) {
            cause = LimitCause::BlockRate;
        } else if (cap > 0.0 && t > (p.motion.length / cap) * kCruiseSlack) {
            // Slower than a cruise at the cap over its whole length: the
            // ramps cost time. A junction cap below the cruise cap means the
            // corner forced the slowing; otherwise the acceleration did.
            cause = cap > p.corner_cap ? LimitCause::Corner : LimitCause::Accel;
        }

        TimedSegment& out = output.emplace_back(Unfilled{});
        copy_motion(out.motion, p.motion);
        out.entry_speed = entry;
        out.exit_speed = exit_[k];
        out.max_speed = cap;
        out.duration = duration;
        out.peak_speed = timed.peak_speed;
        out.cause = cause;
    }

    carried_speed = exit_[m - 1];
    const auto drop = static_cast<std::ptrdiff_t>(m);
    pending.erase(pending.begin(), pending.begin() + drop);
    exit_.erase(exit_.begin(), exit_.begin() + drop);
    junction_.erase(junction_.begin(), junction_.begin() + drop);
    planned_ -= m;
    settled_ -= m;
}

void Planner::flush(bool final) {
    const std::size_t n = pending.size();
    // Every new segment joins the view in program order. A segment settles
    // once `window` segments follow it, or once the junction at its end has
    // reached its cap, which nothing later can raise.
    for (std::size_t j = planned_; j < n; ++j) {
        extend_view(j);
        planned_ = j + 1;
        while (settled_ < j && (j - settled_ >= window || junction_[settled_ + 1] == junction_cap(settled_ + 1))) {
            settle_front();
        }
    }
    if (final) {
        // The machine stops at the end of the last segment.
        while (settled_ < n) settle_front();
        if (n > 0) emit(n);
        return;
    }
    // Settled segments leave in batches, so the list is not shifted for
    // every single segment.
    if (settled_ > 0 && settled_ >= window) emit(settled_);
}

}  // namespace tarn

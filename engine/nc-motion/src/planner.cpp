#include "tarn/motion/planner.hpp"

#include <cmath>
#include <iterator>
#include <utility>

namespace tarn {

namespace {

// min and max that ignore an operand that is not a number: a missing limit
// never wipes out a real one.
// (std::fmin and std::fmax, written out so that they inline; equal
// operands give the first.)
double min_of(double a, double b) { return std::isnan(a) || b < a ? b : a; }
double max_of(double a, double b) { return std::isnan(a) || b > a ? b : a; }

// The peak search of a jerk-shaped segment: Newton steps kept inside a
// bracket (a halving wherever a step would leave it). It stops once a step
// moves the peak by less than kPeakTolerance of it, or after kPeakSearchSteps
// steps, by which the halvings alone have narrowed the bracket below the
// resolution of a double.
constexpr int kPeakSearchSteps = 100;
constexpr double kPeakTolerance = 1e-15;

// A ramp whose lower speed is below this share of the cruise cap starts from
// or ends at rest, where the controller's jerk filter shapes it.
constexpr double kNearRestShare = 0.001;

// Relative slack below which a segment counts as running at its cap.
constexpr double kCruiseSlack = 1.000001;

// The speed reached after covering `length` from speed `v` at acceleration
// `accel` (v'^2 = v^2 + 2 a s), or `v` when either is not usable.
double reachable(double v, double accel, double length) {
    if (positive_finite(length) && positive_finite(accel)) return std::sqrt(2.0 * accel * length + v * v);
    return v;
}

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
};

}  // namespace

SegmentTime time_segment(const PlanSegment& segment, double entry_speed, double exit_speed) {
    const double length = segment.motion.length;
    const double cap = segment.max_speed;
    if (!positive_finite(length) || !positive_finite(cap)) return SegmentTime{0.0, 0.0};
    // No acceleration limit: the move runs at its cap from end to end.
    if (!positive_finite(segment.accel)) return SegmentTime{length / cap, cap};

    const double vs = max_of(0.0, min_of(entry_speed, cap));
    const double ve = max_of(0.0, min_of(exit_speed, cap));
    const bool shaped = segment.cascade >= 2 && positive_finite(segment.jerk);
    const Ramp ramp{segment.accel, segment.jerk, kNearRestShare * cap,
                    shaped ? (segment.cascade >= 3 ? 1.5 : 1.0) : 0.0};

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

// The window size comes from the machine file and has no upper bound; the
// buffers are reserved up front only up to this many segments and grow
// beyond it as moves arrive, so a huge look-ahead cannot exhaust memory
// before a single move is read.
constexpr std::size_t kMaxReservedWindow = 4096;

Planner::Planner(std::size_t window_size, PlannerBuffers buffers)
    : window(window_size < 1 ? 1 : window_size),
      pending(std::move(buffers.pending)),
      output(std::move(buffers.output)),
      junction_(std::move(buffers.junction)),
      exit_(std::move(buffers.exit)) {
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
    junction_.resize(j + 2);
    junction_[j + 1] = 0.0;
    double w = 0.0;
    for (std::size_t i = j; i > settled_; --i) {
        w = min_of(junction_cap(i), reachable(w, pending[i].accel, pending[i].motion.length));
        if (w == junction_[i]) break;
        junction_[i] = w;
    }
}

// The segment at the front of the unsettled ones leaves at the speed the
// view allows at its far end, and no faster than it can reach from its entry.
void Planner::settle_front() {
    const std::size_t k = settled_;
    const double entry = k == 0 ? max_of(0.0, carried_speed) : exit_[k - 1];
    exit_.resize(k + 1);
    exit_[k] = min_of(junction_[k + 1], reachable(entry, pending[k].accel, pending[k].motion.length));
    ++settled_;
}

PlannerBuffers Planner::release_buffers() {
    PlannerBuffers buffers{std::move(pending), std::move(output), std::move(junction_), std::move(exit_)};
    buffers.pending.clear();
    buffers.output.clear();
    buffers.junction.clear();
    buffers.exit.clear();
    return buffers;
}

void Planner::emit(std::size_t m) {
    const std::size_t n = pending.size();
    for (std::size_t k = 0; k < m; ++k) {
        const PlanSegment& p = pending[k];
        const double entry = k == 0 ? max_of(0.0, carried_speed) : exit_[k - 1];
        const SegmentTime timed = time_segment(p, entry, exit_[k]);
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

        TimedSegment& out = output.emplace_back();
        out.motion = p.motion;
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

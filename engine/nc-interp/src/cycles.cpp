// Canned cycles: the data of a drilling, tapping or boring cycle, and the
// legs of each hole.

#include <algorithm>
#include <cmath>

#include "frame_math.hpp"
#include "kinds.hpp"
#include "tarn/core/numbers.hpp"
#include "interpreter_core.hpp"
#include "move_messages.hpp"

namespace tarn {

namespace {

// Pecks per hole at most: a peck depth too small for the hole (or for the
// precision of its Z values) is spread so that the last peck still reaches
// the bottom.
constexpr std::size_t kMaxPecks = 100000;

std::optional<double> peck_of(std::optional<double> q) {
    if (q && std::isfinite(*q) && *q != 0.0) return std::fabs(*q);
    return std::nullopt;
}

double dwell_of(std::optional<double> p) {
    if (p && *p / 1000.0 > 0.0) return *p / 1000.0;
    return 0.0;
}

// The kinds whose hole has a pause at the bottom on the control: these dwell
// for a P kept from an earlier cycle code, the others only for a P written
// while they are in force.
bool dwells_at_bottom(CannedCycleKind kind) {
    return kind == CannedCycleKind::DrillDwell || kind == CannedCycleKind::Tap ||
           kind == CannedCycleKind::BoreDwellFeedOut;
}

}  // namespace

void InterpreterCore::canned_cycle(CannedCycleKind kind_of_cycle, std::optional<double> z, std::optional<double> r,
                               std::optional<double> q, std::optional<double> p, SourcePos source) {
    // A new cycle code while a coded cycle is active changes the kind of hole
    // only: the bottom, R level, peck, dwell and initial level it does not
    // give stay those of the active cycle, as on the control. A dwell kept so
    // pauses only a kind that dwells at the bottom.
    const bool keeps = state_.modal_cycle && !state_.modal_cycle_by_name && !state_.modal_cycle_from_call;
    CycleData cycle;
    if (keeps) {
        cycle = *state_.modal_cycle;
        cycle.plunge_feed.reset();
        cycle.retract_feed.reset();
        cycle.peck_clearance.reset();
        cycle.dwell_kept = true;
        state_.modal_cycle = cycle;
        update_cycle(z, r, q, p);
        cycle = *state_.modal_cycle;
    } else {
        const std::size_t zs = z_slot().value_or(2);
        const double initial = state_.position[zs];
        if (state_.incremental) {
            cycle.r = initial + r.value_or(0.0);
            cycle.z = cycle.r + z.value_or(0.0);
        } else {
            cycle.z = z.value_or(initial);
            cycle.r = r.value_or(initial);
        }
        if (!r) report(kind::kCycleWithoutR, kInterpCycleWithoutR, source);
        cycle.q = peck_of(q);
        cycle.dwell = dwell_of(p);
        cycle.initial = initial;
    }
    state_.cycle_used = true;
    if (state_.feed_mode == FeedMode::InverseTime) report(kind::kInverseTime, kInterpCycleInInverseTime, source);
    if (kind_of_cycle == CannedCycleKind::BoreSpindleStop) {
        report(kind::kCycleSpindleStop, kInterpCycleSpindleStop, source);
    }
    cycle.return_to_initial = state_.canned_return;
    cycle.return_fixed = false;
    cycle.kind = kind_of_cycle;
    state_.modal_cycle = cycle;
    state_.modal_cycle_by_name = false;
}

void InterpreterCore::update_cycle(std::optional<double> z, std::optional<double> r, std::optional<double> q,
                               std::optional<double> p) {
    if (!state_.modal_cycle) return;
    CycleData& cycle = *state_.modal_cycle;
    if (r) {
        cycle.r = state_.incremental ? cycle.initial + *r : *r;
        if (z) cycle.z = state_.incremental ? cycle.r + *z : *z;
    } else if (z) {
        cycle.z = state_.incremental ? cycle.r + *z : *z;
    }
    if (q) cycle.q = peck_of(q);
    if (p) {
        cycle.dwell = dwell_of(p);
        cycle.dwell_kept = false;
    }
    if (!cycle.return_fixed) cycle.return_to_initial = state_.canned_return;
}

double InterpreterCore::peck_depth(std::optional<double> q, double depth, SourcePos source) {
    if (q && *q > 1e-9) return *q;
    report(kind::kCycleWithoutQ, kInterpCycleWithoutQ, source);
    return depth;
}

void InterpreterCore::cycle_leg(const AxisValues& target, bool rapid, double feed, SourcePos source, bool* warned) {
    const double length = detail::distance(state_.position, target, axis_count());
    if (std::isfinite(length) && length > 0.0) {
        if (rapid) {
            feed = rapid_rate(state_.position, target);
        } else if (!positive_finite(feed)) {
            // Timed as a cutting move without a feed is; said once per hole.
            // Inverse time has its finding at the cycle's definition.
            feed = 0.0;
            if (state_.feed_mode != FeedMode::InverseTime && warned != nullptr && !*warned) {
                *warned = true;
                report(kind::kZeroFeed, kInterpZeroFeed, source);
            }
        }
        const MotionMode saved = state_.motion;
        if (rapid) {
            state_.motion = MotionMode::Rapid;
        } else if (saved == MotionMode::Rapid) {
            state_.motion = MotionMode::Linear;
        }
        const AxisValues start = detail::through_frame(state_.rotation_frame, state_.position);
        const AxisValues end = detail::through_frame(state_.rotation_frame, target);
        if (!(machine_->kinematics && move_with_work_rotary(start, end, rapid, feed, source))) {
            MotionRecord record = make_record(start, end, length, feed, source);
            record.rapid = rapid;
            push_motion(record);
        }
        state_.motion = saved;
    }
    state_.position = target;
}

void InterpreterCore::drill_hole(double x, double y, SourcePos source) {
    if (!state_.modal_cycle) return;
    const CycleData cycle = *state_.modal_cycle;
    const std::size_t zs = z_slot().value_or(2);
    const double s = state_.spindle_speed;

    double f = 0.0;  // mm/s
    if (state_.thread && state_.thread->lead) {
        f = std::fabs(*state_.thread->lead) * s / 60.0;
    } else if (state_.feed_mode == FeedMode::PerMinute) {
        f = state_.feed / 60.0;
    } else if (state_.feed_mode == FeedMode::PerRevolution) {
        f = state_.feed * s / 60.0;
    }
    if (!(f > 0.0)) f = 0.0;  // never negative or NaN
    const double plunge = cycle.plunge_feed.value_or(f);
    // The hole's moves and events are handed on in the order they are made
    // here, so that a dwell or a spindle reversal happens at the bottom.
    in_order_ = true;
    bool warned = false;
    auto leg = [&](double z, bool is_rapid, double feed) {
        AxisValues target = state_.position;
        target[zs] = z;
        cycle_leg(target, is_rapid, feed, source, &warned);
    };
    constexpr double rapid = 0.0;  // rapid legs run at the rate of their moving axes

    AxisValues hole = state_.position;
    hole[0] = x;
    hole[1] = y;
    cycle_leg(hole, true, rapid, source);
    leg(cycle.r, true, rapid);

    const CannedCycleKind k = cycle.kind;
    if (cycle.r - cycle.z > 0.0) {
        const double bottom = cycle.z + 1e-9;
        if (k == CannedCycleKind::PeckHighSpeed || k == CannedCycleKind::PeckFullRetract) {
            const double depth = cycle.r - cycle.z;
            const double step =
                std::max(peck_depth(cycle.q, depth, source), depth / static_cast<double>(kMaxPecks));
            const double clearance = cycle.peck_clearance.value_or(machine_->canned.peck_clearance);
            if (cycle.r > bottom) {
                double d = cycle.r;
                for (std::size_t peck = 1;; ++peck) {
                    d = peck < kMaxPecks ? std::max(d - step, cycle.z) : cycle.z;
                    leg(d, false, plunge);
                    if (!(d > bottom) || cut_short_) break;
                    if (k == CannedCycleKind::PeckHighSpeed) {
                        leg(std::min(d + machine_->canned.high_speed_retract, cycle.r), true, rapid);
                    } else {
                        leg(cycle.r, true, rapid);
                        leg(std::min(clearance + d, cycle.r), true, rapid);
                    }
                }
            }
        } else {
            leg(cycle.z, false, plunge);
        }
    }

    const double accel = machine_->non_cutting.spindle_accel_rpm_per_s;
    auto tap_reversal = [&] {
        if (std::isfinite(accel) && accel > 0.0) {
            const double t = std::fabs(s) / accel;
            if (t > 0.0) push_event(MachineEventKind::tap_reversal(), t, source);
        }
    };
    if (k == CannedCycleKind::Tap) tap_reversal();
    if (cycle.dwell > 0.0 && (!cycle.dwell_kept || dwells_at_bottom(k))) {
        push_event(MachineEventKind::dwell(cycle.dwell), cycle.dwell, source);
        state_.dwell_total += cycle.dwell;
    }

    if (k == CannedCycleKind::Tap || k == CannedCycleKind::BoreFeedOut || k == CannedCycleKind::BoreDwellFeedOut) {
        double back = f;
        if (k == CannedCycleKind::Tap) back *= machine_->canned.tap_return_feed_factor;
        leg(cycle.r, false, cycle.retract_feed.value_or(back));
        if (k == CannedCycleKind::Tap) tap_reversal();
        if (cycle.return_to_initial) leg(cycle.initial, true, rapid);
    } else {
        leg(cycle.return_to_initial ? cycle.initial : cycle.r, true, rapid);
    }
}

void InterpreterCore::heidenhain_cycle_partial(std::uint32_t cycle, std::string_view what, SourcePos source) {
    const std::uint32_t key = kind::kHeidenhainPartialBase + cycle * 1000u + name_hash(what) % 1000u;
    if (count_repeat(key, kInterpHeidenhainCyclePartial, source)) return;
    report(key, kInterpHeidenhainCyclePartial, source, {{"what", what}, {"n", format_uint(cycle)}});
}

}  // namespace tarn

#include "tarn/toolpath/recorder.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "point_values.hpp"

namespace tarn {
namespace {

using point_values::forward_step;
using point_values::to_f32;

// A run whose squared length is at most this is a single point: the chord
// height is then the plain distance from it.
constexpr double kDegenerateRun = 2.220446049250313e-16;

// Height of P above the chord A -> B (or its distance from A when the chord
// has no length).
double chord_distance(const std::array<double, 3>& p, const std::array<double, 3>& a,
                      const std::array<double, 3>& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const double px = p[0] - a[0], py = p[1] - a[1], pz = p[2] - a[2];
    const double len2 = dx * dx + dy * dy + dz * dz;
    if (len2 <= kDegenerateRun) return std::sqrt(px * px + py * py + pz * pz);
    const double cx = py * dz - pz * dy;
    const double cy = pz * dx - px * dz;
    const double cz = px * dy - py * dx;
    return std::sqrt(cx * cx + cy * cy + cz * cz) / std::sqrt(len2);
}

std::array<double, 3> widen(const std::array<float, 3>& v) {
    return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
}

// The index with the most seconds; ties go to the lower index; when nothing
// has more than 0 seconds, `own` stays.
template <std::size_t N>
std::size_t dominant_index(const std::array<double, N>& seconds, std::size_t own) {
    std::size_t best = own;
    double best_seconds = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        if (seconds[i] > best_seconds) {
            best = i;
            best_seconds = seconds[i];
        }
    }
    return best;
}

PointAttributes attributes_of(const PathSample& s) {
    return PointAttributes{s.tool, s.feed, s.spindle, s.motion_mode, s.plane, s.smoothing};
}

// The travel of one step between two axis positions. A position that is
// not a number must not spoil the whole run's distance: such a step counts
// as no travel.
double travel(const std::array<double, 6>& from, const std::array<double, 6>& to) {
    double sum = 0.0;
    for (std::size_t i = 0; i < 6; ++i) {
        const double d = to[i] - from[i];
        sum += d * d;
    }
    const double step = std::sqrt(sum);
    return std::isfinite(step) ? step : 0.0;
}

// attributes_of(s) == a, field by field, without building the attributes
// (a field added to PointAttributes goes into both).
bool same_attributes(const PointAttributes& a, const PathSample& s) {
    return a.tool == s.tool && a.feed == s.feed && a.spindle == s.spindle && a.motion_mode == s.motion_mode &&
           a.plane == s.plane && a.smoothing == s.smoothing;
}

// Sets `held` to what the recorder keeps of `s`, with the class, cause and
// distance decided for it.
template <typename Held>
void hold(Held& held, const PathSample& s, LimitCause cause, double distance) {
    held.time = s.time;
    held.axes = s.axes;
    held.tip = s.tip;
    held.tool_axis = s.tool_axis;
    held.attributes = attributes_of(s);
    held.line = s.source.line;
    held.time_class = s.time_class;
    held.cause = cause;
    held.distance = distance;
}

void add_seconds(double dt, LimitCause cause, TimeClass time_class,
                 std::array<double, kLimitCauseCount>& cause_seconds,
                 std::array<double, kTimeClassCount>& class_seconds) {
    const auto c = static_cast<std::size_t>(cause);
    if (c < kLimitCauseCount) cause_seconds[c] += dt;
    const auto k = static_cast<std::size_t>(time_class);
    if (k < kTimeClassCount) class_seconds[k] += dt;
}

LimitCause pick_cause(const std::array<double, kLimitCauseCount>& seconds, LimitCause own) {
    return static_cast<LimitCause>(dominant_index(seconds, static_cast<std::size_t>(own)));
}

TimeClass pick_class(const std::array<double, kTimeClassCount>& seconds, TimeClass own) {
    return static_cast<TimeClass>(dominant_index(seconds, static_cast<std::size_t>(own)));
}

}  // namespace

void DecimatedTrajectory::reset_sums() {
    cause_seconds_.fill(0.0);
    class_seconds_.fill(0.0);
}

// The first sample of a run, or the first after finish(): the point that
// merging starts from, or the held sample that waits for its successor.
void DecimatedTrajectory::push_unheld(const PathSample& sample) {
    if (last_axes_) distance_ += travel(*last_axes_, sample.axes);
    last_axes_ = sample.axes;

    if (!anchor_) {
        Held incoming;
        hold(incoming, sample, current_cause_, distance_);
        decimate(incoming);
        anchor_ = Anchor{sample.tip, incoming.time_class, incoming.cause};
        return;
    }
    hold(pending_.emplace(Held{}), sample, current_cause_, distance_);
}

void DecimatedTrajectory::push(const PathSample& sample) {
    if (!pending_) {
        push_unheld(sample);
        return;
    }

    // The held sample is settled in place and then overwritten by this one:
    // a sample is copied once per call. While a sample is held, an anchor
    // exists and the held sample is the previous one, so its axes are the
    // last axes.
    Held& pending = *pending_;
    distance_ += travel(pending.axes, sample.axes);

    const Anchor& anchor = *anchor_;
    bool may_go = false;
    switch (merge_mode_) {
        case 0:
        case 1:
            may_go = anchor.time_class == pending.time_class && anchor.cause == pending.cause &&
                     same_attributes(pending.attributes, sample) &&
                     (merge_mode_ == 1 || pending.line == sample.source.line);
            break;
        case 2:
            may_go = anchor.time_class == pending.time_class;
            break;
        default:
            may_go = true;
            break;
    }
    if (may_go) may_go = chord_distance(pending.tip, anchor.tip, sample.tip) < tolerance_;

    if (!may_go) {
        if (merge_mode_ >= 2) pending.cause = pick_cause(cause_seconds_, pending.cause);
        if (merge_mode_ >= 3) pending.time_class = pick_class(class_seconds_, pending.time_class);
        decimate(pending);
        anchor_ = Anchor{pending.tip, pending.time_class, pending.cause};
        reset_sums();
    }

    add_seconds(forward_step(sample.time, pending.time), current_cause_, sample.time_class,
                cause_seconds_, class_seconds_);
    hold(pending, sample, current_cause_, distance_);
}

void DecimatedTrajectory::finish() {
    if (!pending_) return;
    const Held& last = *pending_;
    last_axes_ = last.axes;
    decimate(last);
    anchor_ = Anchor{last.tip, last.time_class, last.cause};
    pending_.reset();
    reset_sums();
}

void DecimatedTrajectory::decimate(const Held& point) {
    if (size_ >= kBudget) make_room();
    if (size_ == capacity_) grow();

    const std::size_t i = size_++;
    points_[i] = to_f32(point.tip);
    tool_axes_[i] = to_f32(point.tool_axis);
    classes_[i] = point.time_class;
    causes_[i] = point.cause;
    lines_[i] = point.line;
    times_[i] = point.time;
    distances_[i] = point.distance;
    attributes_[i] = point.attributes;
    axis_positions_[i] = {to_f32(point.axes[0]), to_f32(point.axes[1]), to_f32(point.axes[2]),
                          to_f32(point.axes[3]), to_f32(point.axes[4]), to_f32(point.axes[5])};
}

namespace {

// `list` moved to a new array of `capacity` slots (its first `size` kept).
template <typename T>
void regrow(std::unique_ptr<T[]>& list, std::size_t size, std::size_t capacity) {
    std::unique_ptr<T[]> larger(new T[capacity]);
    std::copy_n(list.get(), size, larger.get());
    list = std::move(larger);
}

}  // namespace

// Room for more kept points in every list: four times as many, at most the
// budget (a full list is thinned before a point is added). Each step leaves
// the old lists' memory behind, most of it too small for the larger lists
// that follow: a long program reaches the budget in few steps, so it touches
// and copies little more than the full lists.
void DecimatedTrajectory::grow() {
    constexpr std::size_t kFirstCapacity = 256;
    constexpr std::size_t kGrowth = 4;
    const std::size_t capacity = std::min(std::max(kGrowth * capacity_, kFirstCapacity), kBudget);
    regrow(points_, size_, capacity);
    regrow(tool_axes_, size_, capacity);
    regrow(classes_, size_, capacity);
    regrow(causes_, size_, capacity);
    regrow(lines_, size_, capacity);
    regrow(times_, size_, capacity);
    regrow(distances_, size_, capacity);
    regrow(attributes_, size_, capacity);
    regrow(axis_positions_, size_, capacity);
    capacity_ = capacity;
}

// Thins or halves the kept points until one more fits the budget.
void DecimatedTrajectory::make_room() {
    while (size_ >= kBudget) {
        const double before = tolerance_;
        tolerance_ = tolerance_ > 0.0 ? tolerance_ * 2.0 : 0.001;
        ++passes_;
        const bool progress = size_ >= 3 && thin_once();
        if (progress) continue;
        // This doubling bought nothing: take it back and ask less of the
        // attributes instead; when nothing is left to relax, halve.
        tolerance_ = before;
        --passes_;
        if (merge_mode_ < 3) {
            ++merge_mode_;
            continue;
        }
        if (size_ > 3) halve();
        break;
    }
}

// Copies kept point `from` into slot `to` (to <= from) of every list.
void DecimatedTrajectory::move_point(std::size_t from, std::size_t to) {
    points_[to] = points_[from];
    tool_axes_[to] = tool_axes_[from];
    classes_[to] = classes_[from];
    causes_[to] = causes_[from];
    lines_[to] = lines_[from];
    times_[to] = times_[from];
    distances_[to] = distances_[from];
    attributes_[to] = attributes_[from];
    axis_positions_[to] = axis_positions_[from];
}

void DecimatedTrajectory::truncate_points(std::size_t n) { size_ = n; }

// One thinning pass over the whole list at the tolerance in force. Points are
// compacted in place (a kept point only ever moves towards the front), so the
// values of point j-1 are remembered before they can be overwritten.
//
// The pass walks the list in stretches, one call each: a long list is
// walked in many calls, and the WebAssembly engine runs the optimised code
// of a function only from the call after it is ready.
bool DecimatedTrajectory::thin_once() {
    constexpr std::size_t kStretch = 4096;
    const std::size_t n = size_;
    ThinPass pass;
    pass.prev_class = classes_[0];
    pass.prev_cause = causes_[0];
    pass.prev_time = times_[0];
    pass.last_kept_tip = widen(points_[0]);
    for (std::size_t j = 1; j < n; j += kStretch) thin_stretch(pass, j, std::min(n, j + kStretch));
    truncate_points(pass.kept);
    return pass.kept < n;
}

void DecimatedTrajectory::thin_stretch(ThinPass& pass, std::size_t from, std::size_t to) {
    const std::size_t n = size_;
    for (std::size_t j = from; j < to; ++j) {
        const TimeClass cls = classes_[j];
        const LimitCause cause = causes_[j];
        const double t = times_[j];
        add_seconds(forward_step(t, pass.prev_time), cause, cls, pass.cause_sums, pass.class_sums);

        bool drop = false;
        if (j + 1 < n) {
            switch (merge_mode_) {
                case 0:
                    drop = cls == pass.prev_class && cause == pass.prev_cause &&
                           attributes_[j] == attributes_[j + 1] && lines_[j] == lines_[j + 1];
                    break;
                case 1:
                    drop = cls == pass.prev_class && cause == pass.prev_cause &&
                           attributes_[j] == attributes_[j + 1];
                    break;
                case 2:
                    drop = cls == pass.prev_class;
                    break;
                default:
                    drop = true;
                    break;
            }
            if (drop) {
                drop = chord_distance(widen(points_[j]), pass.last_kept_tip, widen(points_[j + 1])) <
                       tolerance_;
            }
        }

        if (!drop) {
            LimitCause new_cause = cause;
            TimeClass new_class = cls;
            if (merge_mode_ >= 2) new_cause = pick_cause(pass.cause_sums, cause);
            if (merge_mode_ >= 3) new_class = pick_class(pass.class_sums, cls);
            pass.last_kept_tip = widen(points_[j]);
            const std::size_t w = pass.kept++;
            move_point(j, w);
            classes_[w] = new_class;
            causes_[w] = new_cause;
            pass.cause_sums.fill(0.0);
            pass.class_sums.fill(0.0);
        }
        pass.prev_class = cls;
        pass.prev_cause = cause;
        pass.prev_time = t;
    }
}

// Last resort: keep the first point, every point at an odd index and the
// last point, each with its own class and cause.
void DecimatedTrajectory::halve() {
    const std::size_t n = size_;
    std::size_t w = 1;
    auto keep = [&](std::size_t j) { move_point(j, w++); };
    for (std::size_t j = 1; j < n; j += 2) keep(j);
    if ((n - 1) % 2 == 0) keep(n - 1);
    truncate_points(w);
}

}  // namespace tarn

/*
 * Thins a stream of path samples into a bounded list of points and packs that list into fixed-size
 * little-endian records. push holds back one pending sample and decides its fate when the next
 * arrives; decimate appends a kept point and, when the lists are full, first thins them with a
 * wider tolerance, then with looser merge rules, then by halving. finish must follow the last
 * push, or the pending end of the path stays out of the lists. The encoders read the finished
 * lists by index and write per-point differences of time and distance, and merge_trajectories
 * joins such byte streams with a separator record between them.
 */
#include "tarn/toolpath/trajectory.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarn {
namespace {

// A run whose squared length is at most this is a single point: the chord
// height is then the plain distance from it.
constexpr double kDegenerateRun = 2.220446049250313e-16;

// Single precision without relying on out-of-range conversions: values past
// the float range become infinities, NaN stays NaN.
float to_f32(double v) {
    // Converting a finite double outside the float range is undefined behaviour, so both ends are
    // tested first. NaN fails both comparisons and goes through the cast.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

std::array<float, 3> to_f32(const std::array<double, 3>& v) {
    return {to_f32(v[0]), to_f32(v[1]), to_f32(v[2])};
}

// Height of P above the chord A -> B (or its distance from A when the chord
// has no length).
double chord_distance(const std::array<double, 3>& p, const std::array<double, 3>& a,
                      const std::array<double, 3>& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const double px = p[0] - a[0], py = p[1] - a[1], pz = p[2] - a[2];
    const double len2 = dx * dx + dy * dy + dz * dz;
    // Also keeps the division below away from a zero length.
    if (len2 <= kDegenerateRun) return std::sqrt(px * px + py * py + pz * pz);
    // The cross product of AP and AB has the length |AB| times the height, so dividing by |AB|
    // leaves the height. For P (5, 0.019, 0), A (0, 0, 0) and B (10, 0, 0), cz is -0.19 and the
    // result is 0.019.
    const double cx = py * dz - pz * dy;
    const double cy = pz * dx - px * dz;
    const double cz = px * dy - py * dx;
    return std::sqrt(cx * cx + cy * cy + cz * cz) / std::sqrt(len2);
}

std::array<double, 3> widen(const std::array<float, 3>& v) {
    return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
}

// Time steps that run backwards (or are not numbers) count as nothing.
double forward_step(double later, double earlier) {
    const double dt = later - earlier;
    return dt > 0.0 ? dt : 0.0;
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

// Gathers the values that must match for a merge in modes 0 and 1. The source line is left out
// because only mode 0 compares it, on its own.
PointAttributes attributes_of(const PathSample& s) {
    return PointAttributes{s.tool, s.feed, s.spindle, s.motion_mode, s.plane, s.smoothing};
}

void add_seconds(double dt, LimitCause cause, TimeClass time_class,
                 std::array<double, kLimitCauseCount>& cause_seconds,
                 std::array<double, kTimeClassCount>& class_seconds) {
    const auto c = static_cast<std::size_t>(cause);
    // A value outside the enum's range is skipped, so it can't write past the array; its seconds
    // are then not counted.
    if (c < kLimitCauseCount) cause_seconds[c] += dt;
    const auto k = static_cast<std::size_t>(time_class);
    if (k < kTimeClassCount) class_seconds[k] += dt;
}

LimitCause pick_cause(const std::array<double, kLimitCauseCount>& seconds, LimitCause own) {
    return static_cast<LimitCause>(dominant_index(seconds, static_cast<std::size_t>(own)));
}

// With 1 s rapid, 10 s cutting and 1 s idle the result is cutting, whatever class the point itself
// has. If no time was added, for instance because time ran backwards, the point's own class stays.
TimeClass pick_class(const std::array<double, kTimeClassCount>& seconds, TimeClass own) {
    return static_cast<TimeClass>(dominant_index(seconds, static_cast<std::size_t>(own)));
}

void put_u8(std::uint8_t* out, std::uint8_t v) { *out = v; }

void put_u16(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v & 0xFFu);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* out, std::uint32_t v) {
    // Shifting instead of copying memory makes the byte order little-endian on any host and allows
    // any output address, which matters because record fields aren't aligned.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
}

// Stores the bit pattern unchanged: 1.5 is 0x3FC00000 and becomes 00 00 C0 3F.
void put_f32(std::uint8_t* out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }

// The cast keeps the two's complement bits: -32767 is 0x8001 and becomes 01 80.
void put_i16(std::uint8_t* out, std::int16_t v) { put_u16(out, static_cast<std::uint16_t>(v)); }

}  // namespace

void DecimatedTrajectory::reset_sums() {
    cause_seconds_.fill(0.0);
    class_seconds_.fill(0.0);
}

// Judges the pending sample, not the one passed in: it needs the new sample as the far end of the
// chord from the anchor, the last kept point. So the lists lag one sample behind until finish.
void DecimatedTrajectory::push(const PathSample& sample) {
    if (last_axes_) {
        double sum = 0.0;
        for (std::size_t i = 0; i < 6; ++i) {
            const double d = sample.axes[i] - (*last_axes_)[i];
            sum += d * d;
        }
        const double step = std::sqrt(sum);
        // A position that is not a number must not spoil the whole run's
        // distance: such a step counts as no travel.
        if (std::isfinite(step)) distance_ += step;
    }
    // Stored even when the step was not finite, so the step away from an unreadable position
    // doesn't count either. Travel resumes with the next pair of readable positions.
    last_axes_ = sample.axes;

    // The cause and running distance are captured at this moment, so the cause for a sample has to
    // be set before it is pushed.
    const Held incoming{sample, sample.time_class, current_cause_, distance_};
    // The first sample goes into the lists at once, and both thinning and halving leave index 0 in
    // place, so the path keeps its start.
    if (!anchor_) {
        anchor_ = incoming;
        decimate(incoming);
        return;
    }
    if (!pending_) {
        pending_ = incoming;
        return;
    }

    const Held pending = *pending_;
    const Held& anchor = *anchor_;
    bool may_go = false;
    switch (merge_mode_) {
        case 0:
            may_go = anchor.time_class == pending.time_class && anchor.cause == pending.cause &&
                     attributes_of(pending.sample) == attributes_of(sample) &&
                     pending.sample.source.line == sample.source.line;
            break;
        case 1:
            may_go = anchor.time_class == pending.time_class && anchor.cause == pending.cause &&
                     attributes_of(pending.sample) == attributes_of(sample);
            break;
        case 2:
            may_go = anchor.time_class == pending.time_class;
            break;
        default:
            may_go = true;
            break;
    }
    // The comparison is strict, and a NaN distance fails it, so a point whose height can't be
    // computed is kept.
    if (may_go) may_go = chord_distance(pending.sample.tip, anchor.sample.tip, sample.tip) < tolerance_;

    if (!may_go) {
        Held kept = pending;
        // From mode 2 on a run may mix causes, and from mode 3 on classes too, so the kept point
        // takes the label with the most seconds instead of its own. In lower modes these were
        // required to match.
        if (merge_mode_ >= 2) kept.cause = pick_cause(cause_seconds_, pending.cause);
        if (merge_mode_ >= 3) kept.time_class = pick_class(class_seconds_, pending.time_class);
        decimate(kept);
        anchor_ = kept;
        reset_sums();
    }

    // The interval from the pending sample to this one is credited to this sample's cause and
    // class. It must come after the reset above: if the pending point was kept, this time already
    // belongs to the next run.
    add_seconds(forward_step(sample.time, pending.sample.time), current_cause_, sample.time_class,
                cause_seconds_, class_seconds_);
    pending_ = incoming;
}

// Writes the held-back end of the path with its own class and cause. A second call finds nothing
// pending and does nothing. The anchor stays set, so later pushes continue from this point instead
// of starting a new path.
void DecimatedTrajectory::finish() {
    if (!pending_) return;
    const Held last = *pending_;
    pending_.reset();
    decimate(last);
    anchor_ = last;
    reset_sums();
}

void DecimatedTrajectory::decimate(const Held& point) {
    // Room is made before the append, so the point being added is not part of the thinning. One
    // dropped point is enough to leave the loop.
    while (points_.size() >= kBudget) {
        const double before = tolerance_;
        // Doubling zero would never widen anything, so a zero tolerance starts at 0.001.
        tolerance_ = tolerance_ > 0.0 ? tolerance_ * 2.0 : 0.001;
        ++passes_;
        // With fewer than three points there is none between the first and the last to drop.
        const bool progress = points_.size() >= 3 && thin_once();
        if (progress) continue;
        // This doubling bought nothing: take it back and ask less of the
        // attributes instead; when nothing is left to relax, halve.
        tolerance_ = before;
        --passes_;
        if (merge_mode_ < 3) {
            ++merge_mode_;
            continue;
        }
        // Three points or fewer can't shrink by halving, since the first, index 1 and the last all
        // stay.
        if (points_.size() > 3) halve();
        break;
    }

    const PathSample& s = point.sample;
    points_.push_back(to_f32(s.tip));
    tool_axes_.push_back(to_f32(s.tool_axis));
    classes_.push_back(point.time_class);
    causes_.push_back(point.cause);
    lines_.push_back(s.source.line);
    // Times and distances are running totals and stay in double precision; trajectory_sample
    // narrows only their differences, so short steps late in a long path aren't rounded away.
    times_.push_back(s.time);
    distances_.push_back(point.distance);
    attributes_.push_back(attributes_of(s));
    axis_positions_.push_back({to_f32(s.axes[0]), to_f32(s.axes[1]), to_f32(s.axes[2]),
                               to_f32(s.axes[3]), to_f32(s.axes[4]), to_f32(s.axes[5])});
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

// All the lists must keep the same length, because one index stands for the same point in each of
// them. A new list has to be added here, in move_point and in decimate.
void DecimatedTrajectory::truncate_points(std::size_t n) {
    points_.resize(n);
    tool_axes_.resize(n);
    classes_.resize(n);
    causes_.resize(n);
    lines_.resize(n);
    times_.resize(n);
    distances_.resize(n);
    attributes_.resize(n);
    axis_positions_.resize(n);
}

// One thinning pass over the whole list at the tolerance in force. Points are
// compacted in place (a kept point only ever moves towards the front), so the
// values of point j-1 are remembered before they can be overwritten.
bool DecimatedTrajectory::thin_once() {
    const std::size_t n = points_.size();
    std::array<double, kLimitCauseCount> cause_sums{};
    std::array<double, kTimeClassCount> class_sums{};
    TimeClass prev_class = classes_[0];
    LimitCause prev_cause = causes_[0];
    double prev_time = times_[0];
    std::array<double, 3> last_kept_tip = widen(points_[0]);
    std::size_t w = 1;

    for (std::size_t j = 1; j < n; ++j) {
        const TimeClass cls = classes_[j];
        const LimitCause cause = causes_[j];
        const double t = times_[j];
        // Point j's class and cause describe the interval that ends at it, so its time is added
        // before the decision: if j is kept, that interval counts towards its own label.
        add_seconds(forward_step(t, prev_time), cause, cls, cause_sums, class_sums);

        bool drop = false;
        // The last point has no successor to form a chord with and is always kept, so the list
        // still ends at the point push uses as its anchor.
        if (j + 1 < n) {
            switch (merge_mode_) {
                case 0:
                    drop = cls == prev_class && cause == prev_cause &&
                           attributes_[j] == attributes_[j + 1] && lines_[j] == lines_[j + 1];
                    break;
                case 1:
                    drop = cls == prev_class && cause == prev_cause &&
                           attributes_[j] == attributes_[j + 1];
                    break;
                case 2:
                    drop = cls == prev_class;
                    break;
                default:
                    drop = true;
                    break;
            }
            if (drop) {
                // Slot j + 1 still holds its old value, because w never exceeds j. The chord
                // starts at the last kept point, not at j - 1, which may have been dropped.
                drop = chord_distance(widen(points_[j]), last_kept_tip, widen(points_[j + 1])) <
                       tolerance_;
            }
        }

        if (!drop) {
            LimitCause new_cause = cause;
            TimeClass new_class = cls;
            if (merge_mode_ >= 2) new_cause = pick_cause(cause_sums, cause);
            if (merge_mode_ >= 3) new_class = pick_class(class_sums, cls);
            last_kept_tip = widen(points_[j]);
            move_point(j, w);
            // Has to follow move_point, which copies the old class and cause into the slot.
            classes_[w] = new_class;
            causes_[w] = new_cause;
            ++w;
            cause_sums.fill(0.0);
            class_sums.fill(0.0);
        }
        // These are the old labels of point j, even if it was just stored under another one, so
        // the next comparison doesn't depend on relabelling.
        prev_class = cls;
        prev_cause = cause;
        prev_time = t;
    }

    truncate_points(w);
    // True only if at least one point went; decimate relies on this to tell a useful doubling from
    // a wasted one.
    return w < n;
}

// Last resort: keep the first point, every point at an odd index and the
// last point, each with its own class and cause.
void DecimatedTrajectory::halve() {
    const std::size_t n = points_.size();
    std::size_t w = 1;
    auto keep = [&](std::size_t j) { move_point(j, w++); };
    for (std::size_t j = 1; j < n; j += 2) keep(j);
    // With an odd count the last index is even and the loop missed it: 7 points keep 0, 1, 3, 5,
    // 6. With 6 points the loop already took index 5, and keeping it again would duplicate it.
    if ((n - 1) % 2 == 0) keep(n - 1);
    truncate_points(w);
}

// Squeezes a 32-bit code into 16 bits in two ranges. Ordinary codes pass up to 65278 and all
// larger ones share 0xFEFF, so 70000 becomes 0xFEFF. Codes from 0xFFFFFF00 up keep their low byte
// above 0xFF00, so 0xFFFFFF02 becomes 0xFF02; the top two share 0xFFFE, and 0xFFFF is never
// returned.
std::uint16_t encode_trajectory_tool(std::uint32_t tool_code) {
    constexpr std::uint32_t kNamedBase = 0xFFFFFF00u;
    if (tool_code < kNamedBase) {
        return tool_code <= 65278u ? static_cast<std::uint16_t>(tool_code)
                                   : static_cast<std::uint16_t>(0xFEFFu);
    }
    const std::uint32_t k = tool_code - kNamedBase;
    return k < 254u ? static_cast<std::uint16_t>(0xFF00u + k) : static_cast<std::uint16_t>(0xFFFEu);
}

std::int16_t encode_tool_axis_component(double component) {
    // Tested first because NaN would pass both clamps below and reach the integer cast, which is
    // undefined for it.
    if (std::isnan(component)) return 0;
    // Halves round away from zero: 0.5 gives 16383.5 and is stored as 16384. The clamps work on
    // the double, so infinities end at 32767 or -32767 and -32768 is never produced.
    double v = std::round(component * 32767.0);
    if (v > 32767.0) v = 32767.0;
    if (v < -32767.0) v = -32767.0;
    return static_cast<std::int16_t>(v);
}

void write_trajectory_sample(const TrajectorySample& s,
                             std::span<std::uint8_t, TRAJECTORY_STRIDE> out) {
    std::uint8_t* p = out.data();
    put_f32(p + kSampleXAt, s.x);
    put_f32(p + kSampleYAt, s.y);
    put_f32(p + kSampleZAt, s.z);
    put_u8(p + kSampleKindAt, s.kind);
    put_u8(p + kSampleLimitAt, s.limit);
    put_u32(p + kSampleLineAt, s.line);
    put_f32(p + kSampleSecondsAt, s.seconds);
    put_f32(p + kSampleDistanceAt, s.distance);
    put_u16(p + kSampleToolAt, s.tool);
    put_f32(p + kSampleFeedAt, s.feed);
    put_f32(p + kSampleRpmAt, s.rpm);
    put_u8(p + kSampleMotionModeAt, s.motion_mode);
    put_u8(p + kSamplePlaneAt, s.plane);
    put_u8(p + kSampleSmoothingAt, s.smoothing);
    put_i16(p + kSampleAxisAt, s.axis_x);
    put_i16(p + kSampleAxisAt + 2, s.axis_y);
    put_i16(p + kSampleAxisAt + 4, s.axis_z);
}

// Builds the record of one kept point; an index past the end gives a default-constructed one.
// Since time and distance are differences of running totals, a record also covers the samples
// dropped since the previous kept point.
TrajectorySample trajectory_sample(const DecimatedTrajectory& trajectory, std::size_t index) {
    TrajectorySample r;
    if (index >= trajectory.size()) return r;
    const auto& tip = trajectory.points()[index];
    r.x = tip[0];
    r.y = tip[1];
    r.z = tip[2];
    r.kind = static_cast<std::uint8_t>(trajectory.classes()[index]);
    r.limit = static_cast<std::uint8_t>(trajectory.causes()[index]);
    r.line = trajectory.lines()[index];
    // The first point is compared with itself, which gives it zero seconds and zero distance.
    const std::size_t prev = index == 0 ? 0 : index - 1;
    // Times 5, 3, 4 give 0, 0 and 1 seconds: a step backwards counts as zero and the next step is
    // measured from the lower time.
    r.seconds = to_f32(forward_step(trajectory.times()[index], trajectory.times()[prev]));
    r.distance =
        to_f32(forward_step(trajectory.distances()[index], trajectory.distances()[prev]));
    const PointAttributes& a = trajectory.attributes()[index];
    r.tool = encode_trajectory_tool(a.tool);
    r.feed = a.feed;
    r.rpm = a.spindle;
    r.motion_mode = a.motion_mode;
    r.plane = a.plane;
    r.smoothing = a.smoothing;
    const auto& axis = trajectory.tool_axes()[index];
    r.axis_x = encode_tool_axis_component(axis[0]);
    r.axis_y = encode_tool_axis_component(axis[1]);
    r.axis_z = encode_tool_axis_component(axis[2]);
    return r;
}

void append_trajectory_samples(const DecimatedTrajectory& trajectory,
                               std::vector<std::uint8_t>& out) {
    const std::size_t n = trajectory.size();
    // Taken before the resize, so the new records start right after the existing bytes: 1 byte
    // already there plus 2 points of 45 bytes makes 91.
    const std::size_t base = out.size();
    out.resize(base + n * TRAJECTORY_STRIDE);
    for (std::size_t i = 0; i < n; ++i) {
        write_trajectory_sample(
            trajectory_sample(trajectory, i),
            std::span<std::uint8_t, TRAJECTORY_STRIDE>(out.data() + base + i * TRAJECTORY_STRIDE,
                                                       TRAJECTORY_STRIDE));
    }
}

std::vector<std::uint8_t> encode_trajectory(const DecimatedTrajectory& trajectory) {
    std::vector<std::uint8_t> out;
    append_trajectory_samples(trajectory, out);
    return out;
}

namespace {

std::uint32_t read_line(const std::uint8_t* record) {
    const std::uint8_t* p = record + kSampleLineAt;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Raises the record's line by `offset` unless it is 0 (unknown).
void shift_line(std::uint8_t* record, std::uint32_t offset) {
    const std::uint32_t line = read_line(record);
    if (line == 0 || offset == 0) return;
    const std::uint32_t shifted = offset > 0xFFFFFFFFu - line ? 0xFFFFFFFFu : line + offset;
    for (std::size_t i = 0; i < 4; ++i) record[kSampleLineAt + i] = static_cast<std::uint8_t>(shifted >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> merge_trajectories(std::span<const TrajectoryPart> parts) {
    // One buffer at its final size: the whole records plus one separator per
    // kept part after the first.
    std::size_t records = 0;
    std::size_t kept = 0;
    for (const TrajectoryPart& part : parts) {
        // Integer division ignores a partial record at the end; a part with no whole record adds
        // neither records nor a separator.
        const std::size_t own = part.bytes.size() / TRAJECTORY_STRIDE;
        if (own == 0) continue;
        // Parts of 3, 0 and 2 records need 3 + (2 + 1) = 6. The copy loop below must skip and
        // separate by the same rule, since it writes into this buffer without further bounds
        // checks.
        records += own + (kept > 0 ? 1 : 0);
        ++kept;
    }
    std::vector<std::uint8_t> merged(records * TRAJECTORY_STRIDE);
    std::uint8_t* out = merged.data();
    bool first = true;
    for (const TrajectoryPart& part : parts) {
        const std::size_t own = part.bytes.size() / TRAJECTORY_STRIDE;
        if (own == 0) continue;
        if (!first) {
            // The separator repeats the position and settings of the part's first record, but as a
            // non-motion record with no time or travel, so it adds nothing to either sum.
            std::memcpy(out, part.bytes.data(), TRAJECTORY_STRIDE);
            out[kSampleKindAt] = kNonMotionSampleKind;
            std::memset(out + kSampleSecondsAt, 0, 4);
            std::memset(out + kSampleDistanceAt, 0, 4);
            // The separator is shifted on its own, because the loop below works on a fresh copy of
            // the part's records.
            shift_line(out, part.line_offset);
            out += TRAJECTORY_STRIDE;
        }
        first = false;
        const std::size_t bytes = own * TRAJECTORY_STRIDE;
        std::memcpy(out, part.bytes.data(), bytes);
        // The first kept part is shifted too if it has an offset; only the separator is left out
        // for it.
        if (part.line_offset != 0) {
            for (std::size_t i = 0; i < own; ++i) shift_line(out + i * TRAJECTORY_STRIDE, part.line_offset);
        }
        out += bytes;
    }
    return merged;
}

}  // namespace tarn

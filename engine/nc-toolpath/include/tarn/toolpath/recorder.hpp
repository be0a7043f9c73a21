#pragma once
// The recorded toolpath of one run, thinned for the 3-D view and for
// time-true playback.
//
// Accumulation hands the recorder two samples per timed segment (its start and
// its end) and two per non-motion event. Consecutive samples that continue one
// straight line within a chord-height tolerance are merged as they arrive;
// whenever the point list reaches its budget the whole list is thinned,
// doubling the tolerance and, when that no longer helps, relaxing which
// attributes must match. Every kept point carries the values of the motion
// that brought the tool there (time, distance, source line, tool, feed, modal
// state, time class, limiting cause).
//
// The kept points are finally written as records of the sample layout
// (tarn/toolpath/layout.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "tarn/toolpath/sample.hpp"

namespace tarn {

// The attributes two neighbours must share to merge (modes 0 and 1).
struct PointAttributes {
    std::uint32_t tool = 0;
    float feed = 0.0f;
    float spindle = 0.0f;
    std::uint8_t motion_mode = 0;
    std::uint8_t plane = 0;
    std::uint8_t smoothing = 0;

    // Exact comparison of the stored values.
    friend bool operator==(const PointAttributes&, const PointAttributes&) = default;
};

class DecimatedTrajectory {
public:
    static constexpr double kStartTolerance = 0.02;    // mm
    static constexpr std::size_t kBudget = 200000;     // points

    DecimatedTrajectory() = default;

    // Records one sample.
    void push(const PathSample& sample);

    // Ends the recording: a pending sample becomes the last point with its
    // own class and cause.
    void finish();

    // The cause of the segment being recorded; set before pushing a
    // segment's end sample. Event samples keep the cause of the last segment.
    void set_current_cause(LimitCause cause) { current_cause_ = cause; }

    // The kept points, parallel lists of equal length.
    std::size_t size() const { return size_; }
    std::span<const std::array<float, 3>> points() const { return {points_.get(), size_}; }
    std::span<const std::array<float, 3>> tool_axes() const { return {tool_axes_.get(), size_}; }
    std::span<const TimeClass> classes() const { return {classes_.get(), size_}; }
    std::span<const LimitCause> causes() const { return {causes_.get(), size_}; }
    std::span<const std::uint32_t> lines() const { return {lines_.get(), size_}; }
    std::span<const double> times() const { return {times_.get(), size_}; }
    std::span<const double> distances() const { return {distances_.get(), size_}; }
    std::span<const PointAttributes> attributes() const { return {attributes_.get(), size_}; }
    std::span<const std::array<float, 6>> axis_positions() const { return {axis_positions_.get(), size_}; }

    double distance() const { return distance_; }        // cumulative, mm (+ degrees)
    double tolerance() const { return tolerance_; }      // chord height, mm
    std::size_t budget() const { return kBudget; }
    std::uint32_t passes() const { return passes_; }     // tolerance doublings in force

private:
    // What the recorder reads of a sample (not its velocity), together with
    // what it decided for it; held apart from the PathSample, so holding a
    // sample copies only these fields.
    struct Held {
        double time = 0.0;
        std::array<double, 6> axes{};
        std::array<double, 3> tip{};
        std::array<double, 3> tool_axis{};
        PointAttributes attributes;
        std::uint32_t line = 0;
        TimeClass time_class = TimeClass::Cutting;
        LimitCause cause = LimitCause::ProgrammedFeed;
        double distance = 0.0;  // cumulative distance at the sample
    };
    // What the merge test reads of the last kept point.
    struct Anchor {
        std::array<double, 3> tip{};
        TimeClass time_class = TimeClass::Cutting;
        LimitCause cause = LimitCause::ProgrammedFeed;
    };
    // Where a thinning pass stands between two stretches of the list: the
    // seconds gathered since the last kept point, the point before the next
    // one, the last kept point's tip and how many points are kept so far.
    struct ThinPass {
        std::array<double, kLimitCauseCount> cause_sums{};
        std::array<double, kTimeClassCount> class_sums{};
        TimeClass prev_class = TimeClass::Cutting;
        LimitCause prev_cause = LimitCause::ProgrammedFeed;
        double prev_time = 0.0;
        std::array<double, 3> last_kept_tip{};
        std::size_t kept = 1;
    };

    void push_unheld(const PathSample& sample);
    void decimate(const Held& point);
    void make_room();
    void grow();
    bool thin_once();
    void thin_stretch(ThinPass& pass, std::size_t from, std::size_t to);
    void halve();
    void move_point(std::size_t from, std::size_t to);
    void truncate_points(std::size_t n);
    void reset_sums();

    // The lists share one length and one capacity, so a kept point is
    // appended after a single test for room.
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::unique_ptr<std::array<float, 3>[]> points_;
    std::unique_ptr<std::array<float, 3>[]> tool_axes_;
    std::unique_ptr<TimeClass[]> classes_;
    std::unique_ptr<LimitCause[]> causes_;
    std::unique_ptr<std::uint32_t[]> lines_;
    std::unique_ptr<double[]> times_;
    std::unique_ptr<double[]> distances_;
    std::unique_ptr<PointAttributes[]> attributes_;
    std::unique_ptr<std::array<float, 6>[]> axis_positions_;

    std::optional<Anchor> anchor_;
    std::optional<Held> pending_;
    std::array<double, kLimitCauseCount> cause_seconds_{};
    std::array<double, kTimeClassCount> class_seconds_{};
    LimitCause current_cause_ = LimitCause::ProgrammedFeed;
    double distance_ = 0.0;
    // The axes of the last sample; while a sample is held, its axes are
    // these (and only they are kept up to date).
    std::optional<std::array<double, 6>> last_axes_;
    double tolerance_ = kStartTolerance;
    std::uint32_t passes_ = 0;
    std::uint8_t merge_mode_ = 0;  // 0..3: what a merge may ignore; only relaxes
};

}  // namespace tarn

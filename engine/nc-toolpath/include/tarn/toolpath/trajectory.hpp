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
// The kept points are finally written as TrajectorySample records of
// TRAJECTORY_STRIDE bytes each (little-endian, no padding).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tarn/core/diagnostics.hpp"

namespace tarn {

// Time class of a moment of the run. NoClass marks "no stamp yet" wherever a
// class is remembered between stamps.
enum class TimeClass : std::uint8_t {
    Cutting = 0,
    Rapid = 1,
    Idle = 2,
    NoClass = 255,
};
inline constexpr std::size_t kTimeClassCount = 3;

// What bounded a segment's speed.
enum class LimitCause : std::uint8_t {
    ProgrammedFeed = 0,
    AxisVelocity = 1,
    ArcClamp = 2,
    Corner = 3,
    Accel = 4,
    BlockRate = 5,
};
inline constexpr std::size_t kLimitCauseCount = 6;

// One sample of the toolpath. Accumulation builds it at the start and at the
// end of every segment and event; the Breakdown and the recorder both read it.
struct PathSample {
    double time = 0.0;                    // s since the start of the run
    std::array<double, 6> axes{};         // X Y Z A B C (mm, degrees)
    std::array<double, 6> velocity{};     // mm/s per axis; not read by the recorder
    std::uint32_t tool = 0;               // tool code; 0 for events
    float feed = 0.0f;                    // programmed feed, mm/min
    float spindle = 0.0f;                 // rpm
    std::uint8_t motion_mode = 0;
    std::uint8_t plane = 0;
    std::uint8_t smoothing = 0;
    std::array<double, 3> tip{};          // tool tip, workpiece coordinates, mm
    std::array<double, 3> tool_axis{};    // tool axis direction
    SourcePos source;                     // the recorder reads source.line
    TimeClass time_class = TimeClass::Cutting;
};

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
    LimitCause current_cause() const { return current_cause_; }

    // The kept points, parallel lists of equal length.
    std::size_t size() const { return points_.size(); }
    const std::vector<std::array<float, 3>>& points() const { return points_; }
    const std::vector<std::array<float, 3>>& tool_axes() const { return tool_axes_; }
    const std::vector<TimeClass>& classes() const { return classes_; }
    const std::vector<LimitCause>& causes() const { return causes_; }
    const std::vector<std::uint32_t>& lines() const { return lines_; }
    const std::vector<double>& times() const { return times_; }
    const std::vector<double>& distances() const { return distances_; }
    const std::vector<PointAttributes>& attributes() const { return attributes_; }
    const std::vector<std::array<float, 6>>& axis_positions() const { return axis_positions_; }

    double distance() const { return distance_; }        // cumulative, mm (+ degrees)
    double tolerance() const { return tolerance_; }      // chord height, mm
    std::size_t budget() const { return kBudget; }
    std::uint32_t passes() const { return passes_; }     // tolerance doublings in force
    std::uint8_t merge_mode() const { return merge_mode_; }  // 0..3, only relaxes

private:
    // A sample together with what the recorder decided for it.
    struct Held {
        PathSample sample;
        TimeClass time_class = TimeClass::Cutting;
        LimitCause cause = LimitCause::ProgrammedFeed;
        double distance = 0.0;  // cumulative distance at the sample
    };

    void decimate(const Held& point);
    bool thin_once();
    void halve();
    void move_point(std::size_t from, std::size_t to);
    void truncate_points(std::size_t n);
    void reset_sums();

    std::vector<std::array<float, 3>> points_;
    std::vector<std::array<float, 3>> tool_axes_;
    std::vector<TimeClass> classes_;
    std::vector<LimitCause> causes_;
    std::vector<std::uint32_t> lines_;
    std::vector<double> times_;
    std::vector<double> distances_;
    std::vector<PointAttributes> attributes_;
    std::vector<std::array<float, 6>> axis_positions_;

    std::optional<Held> anchor_;
    std::optional<Held> pending_;
    std::array<double, kLimitCauseCount> cause_seconds_{};
    std::array<double, kTimeClassCount> class_seconds_{};
    LimitCause current_cause_ = LimitCause::ProgrammedFeed;
    double distance_ = 0.0;
    std::optional<std::array<double, 6>> last_axes_;
    double tolerance_ = kStartTolerance;
    std::uint32_t passes_ = 0;
    std::uint8_t merge_mode_ = 0;
};

// Size of one TrajectorySample record in bytes. Readers take the stride from
// here (reported at run time) and never assume it.
inline constexpr std::size_t TRAJECTORY_STRIDE = 45;

// Byte offset of every field of a record (the page's toolpath-format.js
// names the same offsets).
inline constexpr std::size_t kSampleXAt = 0;            // f32 tool tip, mm
inline constexpr std::size_t kSampleYAt = 4;            // f32
inline constexpr std::size_t kSampleZAt = 8;            // f32
inline constexpr std::size_t kSampleKindAt = 12;        // u8 TimeClass
inline constexpr std::size_t kSampleLimitAt = 13;       // u8 LimitCause
inline constexpr std::size_t kSampleLineAt = 14;        // u32 source line, 0 = unknown
inline constexpr std::size_t kSampleSecondsAt = 18;     // f32
inline constexpr std::size_t kSampleDistanceAt = 22;    // f32
inline constexpr std::size_t kSampleToolAt = 26;        // u16 encode_trajectory_tool
inline constexpr std::size_t kSampleFeedAt = 28;        // f32 mm/min
inline constexpr std::size_t kSampleRpmAt = 32;         // f32
inline constexpr std::size_t kSampleMotionModeAt = 36;  // u8
inline constexpr std::size_t kSamplePlaneAt = 37;       // u8
inline constexpr std::size_t kSampleSmoothingAt = 38;   // u8
inline constexpr std::size_t kSampleAxisAt = 39;        // i16 x 3, tool axis x 32767
static_assert(kSampleAxisAt + 3 * 2 == TRAJECTORY_STRIDE, "the last field ends the record");
// The kind of a sample that is no motion (the Idle class).
inline constexpr std::uint8_t kNonMotionSampleKind = 2;

// One record as written; field order and sizes are the byte layout.
struct TrajectorySample {
    float x = 0.0f;             // tool tip, mm
    float y = 0.0f;
    float z = 0.0f;
    std::uint8_t kind = 0;      // TimeClass
    std::uint8_t limit = 0;     // LimitCause
    std::uint32_t line = 0;     // 0 = unknown
    float seconds = 0.0f;       // since the previous point
    float distance = 0.0f;      // path length since the previous point
    std::uint16_t tool = 0;     // encode_trajectory_tool
    float feed = 0.0f;          // mm/min
    float rpm = 0.0f;
    std::uint8_t motion_mode = 0;
    std::uint8_t plane = 0;
    std::uint8_t smoothing = 0;
    std::int16_t axis_x = 0;    // tool-axis component x 32767
    std::int16_t axis_y = 0;
    std::int16_t axis_z = 0;
};

// Tool code -> 16 bits: tool numbers up to 65278 as they are, larger ones
// 0xFEFF; the k-th named tool (0xFFFFFF00 + k) 0xFF00 + k, or 0xFFFE from
// k = 254 on.
std::uint16_t encode_trajectory_tool(std::uint32_t tool_code);

// round(component x 32767), half away from zero, clamped to +-32767; a
// component that is not a number gives 0.
std::int16_t encode_tool_axis_component(double component);

// Writes one record, little-endian, into exactly TRAJECTORY_STRIDE bytes.
void write_trajectory_sample(const TrajectorySample& sample,
                             std::span<std::uint8_t, TRAJECTORY_STRIDE> out);

// The record of kept point `index`; time and distance steps are taken from
// the previous point (0 for the first point, never negative).
TrajectorySample trajectory_sample(const DecimatedTrajectory& trajectory, std::size_t index);

// All kept points as records, appended to `out`.
void append_trajectory_samples(const DecimatedTrajectory& trajectory,
                               std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> encode_trajectory(const DecimatedTrajectory& trajectory);

// One operation's records and the line its file starts after in the joined
// line space (0 for the first file).
struct TrajectoryPart {
    std::span<const std::uint8_t> bytes;
    std::uint32_t line_offset = 0;
};

// The operations' toolpaths as one stream in the joined line space. Parts
// without a whole record are left out; every kept part but the first is
// preceded by a separator, a copy of its first record made a non-motion
// sample with zero seconds and distance, so no path joins one operation's
// last point to the next one's first. Every non-zero line is raised by its
// part's offset (saturating at 4294967295); nothing else changes. Bytes past
// a part's last whole record are dropped. No record at all gives an empty
// stream.
std::vector<std::uint8_t> merge_trajectories(std::span<const TrajectoryPart> parts);

}  // namespace tarn

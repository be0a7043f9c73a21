#pragma once
// One sample of the toolpath as accumulation builds it, and the time class
// and limiting cause that every timed moment of a run carries.

#include <array>
#include <cstddef>
#include <cstdint>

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

}  // namespace tarn

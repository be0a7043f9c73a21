#pragma once
// The payloads of the code tables' commands: motion modes, planes, feed
// modes, cycle kinds and the small records a command's bytes unpack into.

#include <cstdint>
#include <optional>

namespace tarn {

// Payload types of CodeCommand.
enum class MotionMode : std::uint8_t { Rapid = 0, Linear = 1, ArcCw = 2, ArcCcw = 3 };
enum class Plane : std::uint8_t { Xy = 0, Zx = 1, Yz = 2 };
// The G number that selects a plane: 17, 18 or 19.
constexpr std::uint8_t plane_g_number(Plane plane) {
    return plane == Plane::Zx ? 18 : (plane == Plane::Yz ? 19 : 17);
}
enum class Units : std::uint8_t { Metric = 0, Inch = 1 };
enum class FeedMode : std::uint8_t { PerMinute = 0, PerRevolution = 1, InverseTime = 2 };
enum class FeedProfileKind : std::uint8_t { Constant = 0, Linear = 1, Cubic = 2 };
enum class CannedCycleKind : std::uint8_t {
    Drill = 0,
    DrillDwell = 1,
    PeckFullRetract = 2,
    PeckHighSpeed = 3,
    Tap = 4,
    BoreFeedOut = 5,
    BoreSpindleStop = 6,
    BoreDwellFeedOut = 7,
};
enum class FrameKind : std::uint8_t { Translate = 0, Rotate = 1, Scale = 2, Mirror = 3 };
enum class PolarMoveKind : std::uint8_t { Line = 0, Arc = 1, Tangent = 2 };
// Where a pole given by the block's words is measured from: the pole at the
// position itself (no words), the position, program zero, the last pole.
enum class PoleReference : std::uint8_t { AtPosition = 0, Position = 1, ProgramZero = 2, LastPole = 3 };

// Index of a motion model of the machine (0 the first, continuous; 1 exact stop).
using SmoothingModeId = std::uint8_t;
// Number of an acceleration set of the machine.
using DynamicsSetId = std::uint8_t;

// Stored in a payload byte where an optional value is absent.
inline constexpr std::uint8_t kAbsentByte = 255;

struct FrameArgs {
    FrameKind kind = FrameKind::Translate;
    bool additive = false;  // adds to the frame in force instead of replacing it
    friend constexpr bool operator==(const FrameArgs&, const FrameArgs&) = default;
};

// A Heidenhain polar move: a line (rapid or at feed), an arc (clockwise,
// counter-clockwise, or absent for the direction in force) or a tangential arc.
struct HeidenhainPolarMove {
    PolarMoveKind kind = PolarMoveKind::Line;
    bool rapid = false;                // Line only
    std::optional<bool> clockwise;     // Arc only
    friend constexpr bool operator==(const HeidenhainPolarMove&, const HeidenhainPolarMove&) = default;
};

}  // namespace tarn

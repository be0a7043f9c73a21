#pragma once
// The machine's optional kinematic chain: its joints (offsets, linear and
// rotary) from the table to the spindle, and the tool's direction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarn/machine/axes.hpp"

namespace tarn {

enum class JointChain : std::uint8_t {
    Tool = 0,  // machine base to spindle
    Work = 1,  // machine base to workpiece
};

enum class JointKind : std::uint8_t {
    Offset = 0,
    Linear = 1,
    Rotary = 2,
};

// A fixed translation.
struct OffsetJoint {
    Vec3 vector{0.0, 0.0, 0.0};

    bool operator==(const OffsetJoint&) const = default;
};

// A slide driven by axis `axis` along the unit direction `vector`.
struct LinearJoint {
    std::size_t axis = 0;
    Vec3 vector{0.0, 0.0, 1.0};

    bool operator==(const LinearJoint&) const = default;
};

// A rotation driven by axis `axis` about the unit direction `vector`
// through the point `pivot`.
struct RotaryJoint {
    std::size_t axis = 0;
    Vec3 vector{0.0, 0.0, 1.0};
    Vec3 pivot{0.0, 0.0, 0.0};

    bool operator==(const RotaryJoint&) const = default;
};

struct Joint {
    JointChain chain = JointChain::Tool;
    // Alternative order follows JointKind.
    std::variant<OffsetJoint, LinearJoint, RotaryJoint> motion;

    JointKind kind() const { return static_cast<JointKind>(motion.index()); }
    // Offset: the translation as written; Linear and Rotary: the unit direction.
    const Vec3& vector() const {
        if (const auto* o = std::get_if<OffsetJoint>(&motion)) return o->vector;
        if (const auto* l = std::get_if<LinearJoint>(&motion)) return l->vector;
        return std::get_if<RotaryJoint>(&motion)->vector;
    }
    // The driving axis index; nothing for an offset joint.
    std::optional<std::size_t> axis() const {
        if (const auto* l = std::get_if<LinearJoint>(&motion)) return l->axis;
        if (const auto* r = std::get_if<RotaryJoint>(&motion)) return r->axis;
        return std::nullopt;
    }
    // The pivot of a rotary joint; the origin otherwise.
    Vec3 pivot() const {
        if (const auto* r = std::get_if<RotaryJoint>(&motion)) return r->pivot;
        return Vec3{0.0, 0.0, 0.0};
    }

    bool operator==(const Joint&) const = default;
};

struct Kinematics {
    std::vector<Joint> joints;  // composed in this order
    // Unit vector along which the tool extends from the end of the tool chain.
    Vec3 spindle_dir{0.0, 0.0, -1.0};

    bool operator==(const Kinematics&) const = default;
};
}  // namespace tarn

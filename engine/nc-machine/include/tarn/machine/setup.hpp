#pragma once
// The fixed positions and tools of one setup: work offsets, reference
// points, tool lengths and tool offsets, and the tools a program names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarn {

// Six values indexed by axis index (position in Machine::axes), not by letter.
inline constexpr std::size_t kAxisValueCount = 6;
using AxisValues = std::array<double, kAxisValueCount>;

struct ToolLength {
    std::uint16_t h = 1;   // 1..400
    double length = 0.0;   // gauge line to tool tip, mm

    bool operator==(const ToolLength&) const = default;
};

// A tool named by number (>= 1) or by name (non-empty), as the program writes it.
struct ToolRef {
    std::variant<std::uint32_t, std::string> value{std::uint32_t{1}};

    static ToolRef number(std::uint32_t n) { return ToolRef{n}; }
    static ToolRef named(std::string name) { return ToolRef{std::move(name)}; }

    bool is_number() const { return value.index() == 0; }
    bool is_name() const { return value.index() == 1; }
    std::uint32_t get_number() const { return is_number() ? std::get<0>(value) : 0; }
    std::string_view get_name() const {
        return is_name() ? std::string_view(std::get<1>(value)) : std::string_view();
    }
    // A number never equals a name, even one made of digits.
    bool operator==(const ToolRef&) const = default;

    // "T12" for a number; T="name" for a name.
    std::string display() const;
};

struct ToolOffset {
    ToolRef tool;
    std::uint16_t d = 1;  // 1..32000
    double length = 0.0;

    bool operator==(const ToolOffset&) const = default;
};

inline constexpr std::size_t kWorkOffsetSlots = 6;     // G54..G59
inline constexpr std::size_t kReferencePointSlots = 4;  // points 1..4

struct SetupTables {
    std::array<std::optional<AxisValues>, kWorkOffsetSlots> work_offsets{};        // slot 0 = G54
    std::array<std::optional<AxisValues>, kReferencePointSlots> reference_points{};  // slot 0 = point 1
    std::vector<ToolLength> tool_lengths;  // sorted by ascending h, unique h
    std::vector<ToolOffset> tool_offsets;  // file order

    bool operator==(const SetupTables&) const = default;
};
}  // namespace tarn

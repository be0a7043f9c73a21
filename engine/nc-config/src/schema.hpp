#pragma once
// The building blocks of the machine-file reader: typed getters, the
// known-key check with its nearest-key hint, and the readers of the kinematic
// chain and the setup tables. parse_machine (machine_file.hpp) runs them in
// its fixed order; they are public for the composer and for tests.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/toml.hpp"
#include "tarn/core/result.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn {

// Getters. Each returns the value of `key` in `table`, or a ConfigError at
// `path`. A key whose value is a section or an array of sections counts as
// absent ("缺少必填欄位").
ConfigResult<std::int64_t> required_integer(const TomlTable& table, std::string_view key, std::string_view path);
ConfigResult<std::string> required_string(const TomlTable& table, std::string_view key, std::string_view path);
// Integer (converted) or Float, any value.
ConfigResult<double> required_number(const TomlTable& table, std::string_view key, std::string_view path);
// Finite and >= 0 (-0.0 passes).
ConfigResult<double> required_non_negative(const TomlTable& table, std::string_view key, std::string_view path);
// Finite and > 0.
ConfigResult<double> required_positive(const TomlTable& table, std::string_view key, std::string_view path);

// The range a kind of machine value may take. Beyond it a value cannot come
// from a real machine and would only poison the estimate (a tool change of
// 1e308 s), so the reader refuses it with the key's line.
struct ValueRange {
    enum class Shape : std::uint8_t {
        Closed,     // min <= value <= max
        OrZero,     // 0, or min <= value <= max
        AboveZero,  // 0 < value <= max
    };
    double min = 0.0;
    double max = 0.0;
    Shape shape = Shape::Closed;
    std::string_view unit{};  // after the maximum: "mm/min"; empty for none
    bool seconds = false;     // the unit is seconds (a word in each language)
};

// A number (Integer or Float) within `range`. Out of range, infinite or NaN:
// "第 {line} 行：必須在 {min}~{max} 之間，實際是 {value}" at `path`.
ConfigResult<double> required_in_range(const TomlTable& table, std::string_view key, std::string_view path,
                                       const ValueRange& range);

// Whether `v` lies in `range` (NaN never does).
bool in_range(double v, const ValueRange& range);

// The out-of-range message at `path`, after "第 {line} 行：" unless `line` is 0.
ConfigError range_error(std::string_view path, std::uint32_t line, const ValueRange& range, double v);

// The 1-based line of `key` in `table`; 0 when it has none.
std::uint32_t key_line(const TomlTable& table, std::string_view key);

ConfigResult<bool> required_bool(const TomlTable& table, std::string_view key, std::string_view path);

// Fails on the first entry of `table` whose key is not in `known`, naming its
// line and, when one shares at least three leading bytes, the nearest known
// key. The path is "prefix.key", or the key alone for an empty prefix.
ConfigResult<Unit> check_known_keys(const TomlTable& table, std::string_view prefix,
                                    std::span<const std::string_view> known);

// The known-key hint: the known key sharing the longest leading byte run
// (at least 3) with `key`, the later one on a tie; nothing without one.
std::optional<std::string_view> nearest_known_key(std::string_view key, std::span<const std::string_view> known);

// The path of key `key` in table `position` of array `array`: "axes[0].kind".
std::string array_key_path(std::string_view array, std::size_t position, std::string_view key);

// [kinematics] and [[joint]]; nothing when the file has neither.
ConfigResult<std::optional<Kinematics>> read_kinematics(const TomlTable& root, const std::vector<Axis>& axes);

// The axis index of a linear or rotary joint's `axis`, matched byte for byte
// against the [[axes]] names as written. `joint_path` is e.g. "joint[2]".
ConfigResult<std::size_t> resolve_joint_axis(const TomlTable& joint, std::string_view joint_path, const TomlTable& root);

// [[work_offset]], [[reference_point]], [[tool_length]], [[tool_offset]].
ConfigResult<SetupTables> read_setup_tables(const TomlTable& root, const std::vector<Axis>& axes);

// The optional keys x, y, z, a, b, c of table `position` of section
// `section`, placed at the index of the axis with that letter.
ConfigResult<AxisValues> read_axis_values(const TomlTable& table, std::string_view section, std::size_t position,
                                          const std::vector<Axis>& axes);

}  // namespace tarn

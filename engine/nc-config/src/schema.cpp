/*
 * Turns entries of a parsed TOML table into checked values or into errors that name the key's
 * path. Each typed getter looks up a scalar, tells a missing key from one of the wrong type, and
 * hands back either the value or the error. The numeric getters stack: the non-negative, positive
 * and ranged ones first call required_number and then test what it returned, so its errors pass
 * through unchanged. The unknown-key check walks a whole table instead, and takes its hint from a
 * longest-prefix search. No state is kept between calls.
 */
#include "schema.hpp"

#include <algorithm>
#include <cmath>

#include "config_text.hpp"
#include "tarn/core/numbers.hpp"

namespace tarn {

using config_detail::cat;
using config_detail::config_error;
namespace tx = config_text;

namespace {

// The scalar of `key`; sections and arrays of sections count as absent.
const TomlScalar* find_scalar(const TomlTable& table, std::string_view key) {
    const TomlValue* value = table.find(key);
    return value != nullptr ? value->as_scalar() : nullptr;
}

}  // namespace

std::string array_key_path(std::string_view array, std::size_t position, std::string_view key) {
    return cat({array, "[", format_uint(position), "].", key});
}

ConfigResult<std::int64_t> required_integer(const TomlTable& table, std::string_view key, std::string_view path) {
    const TomlScalar* scalar = find_scalar(table, key);
    if (scalar == nullptr) return config_error(path, tx::kMissing);
    if (const std::int64_t* value = scalar->as_integer()) return *value;
    return config_error(path, tx::kMustBeInteger);
}

ConfigResult<std::string> required_string(const TomlTable& table, std::string_view key, std::string_view path) {
    const TomlScalar* scalar = find_scalar(table, key);
    if (scalar == nullptr) return config_error(path, tx::kMissing);
    if (const std::string* value = scalar->as_string()) return *value;
    return config_error(path, tx::kMustBeString);
}

ConfigResult<double> required_number(const TomlTable& table, std::string_view key, std::string_view path) {
    const TomlScalar* scalar = find_scalar(table, key);
    if (scalar == nullptr) return config_error(path, tx::kMissing);
    // Integers are tried first so that a file may write 5 where 5.0 is meant. Beyond 2^53 the
    // conversion can round: 9007199254740993 becomes 9007199254740992.
    if (const std::int64_t* value = scalar->as_integer()) return static_cast<double>(*value);
    if (const double* value = scalar->as_float()) return *value;
    return config_error(path, tx::kMustBeNumber);
}

ConfigResult<double> required_non_negative(const TomlTable& table, std::string_view key, std::string_view path) {
    auto value = required_number(table, key, path);
    if (!value) return value;
    const double v = *value;
    // The isfinite test is what stops NaN, since NaN < 0.0 is false. -0.0 < 0.0 is false too, so a
    // negative zero is returned as it is.
    if (!std::isfinite(v) || v < 0.0) {
        return config_error(path, tx::kNonNegative, {{"value", format_shortest_short(v)}});
    }
    return v;
}

ConfigResult<double> required_positive(const TomlTable& table, std::string_view key, std::string_view path) {
    auto value = required_number(table, key, path);
    if (!value) return value;
    const double v = *value;
    // Here isfinite is needed for +infinity, which is greater than zero. Both zeros fail the
    // second test.
    if (!std::isfinite(v) || !(v > 0.0)) {
        return config_error(path, tx::kPositive, {{"value", format_shortest_short(v)}});
    }
    return v;
}

std::uint32_t key_line(const TomlTable& table, std::string_view key) {
    // entries and lines run in parallel, with lines[i] belonging to entries[i]. The second bound
    // covers a table with fewer lines than entries; such a key gives 0, which range_error takes as
    // "no line".
    for (std::size_t i = 0; i < table.entries.size() && i < table.lines.size(); ++i) {
        if (table.entries[i].key == key) return table.lines[i];
    }
    return 0;
}

bool in_range(double v, const ValueRange& range) {
    using Shape = ValueRange::Shape;
    // Written so that NaN fails every shape.
    const bool within = v <= range.max && (range.shape == Shape::AboveZero ? v > 0.0 : v >= range.min);
    // With min 5 and max 100, OrZero accepts 0 and 5 but refuses 3. AboveZero ignores min, so it
    // accepts 3 and refuses 0.
    return within || (range.shape == Shape::OrZero && v == 0.0);
}

ConfigError range_error(std::string_view path, std::uint32_t line, const ValueRange& range, double v) {
    using Shape = ValueRange::Shape;
    std::string max = format_shortest_short(range.max);
    // Only the maximum carries the unit, so the message shows it once, after the pair of limits.
    if (!range.unit.empty()) max = cat({max, " ", range.unit});
    const std::string min = format_shortest_short(range.min);
    const std::string shown = format_shortest_short(v);
    // The shape is tested before the seconds flag, so that flag changes the wording of a Closed
    // range only.
    const LocalizedText& text = range.shape == Shape::OrZero      ? tx::kRangeOrZero
                                : range.shape == Shape::AboveZero ? tx::kRangeAboveZero
                                : range.seconds                   ? tx::kRangeSeconds
                                                                  : tx::kRange;
    std::vector<MessagePart> parts;
    if (line != 0) parts.push_back(config_detail::message_part(tx::kLine, {{"line", format_uint(line)}}));
    parts.push_back(config_detail::message_part(text, {{"min", min}, {"max", max}, {"value", shown}}));
    return config_error(path, std::move(parts));
}

ConfigResult<double> required_in_range(const TomlTable& table, std::string_view key, std::string_view path,
                                       const ValueRange& range) {
    auto value = required_number(table, key, path);
    if (!value) return value;
    if (in_range(*value, range)) return *value;
    return range_error(path, key_line(table, key), range, *value);
}

ConfigResult<bool> required_bool(const TomlTable& table, std::string_view key, std::string_view path) {
    const TomlScalar* scalar = find_scalar(table, key);
    if (scalar == nullptr) return config_error(path, tx::kMissing);
    if (const bool* value = scalar->as_bool()) return *value;
    return config_error(path, tx::kMustBeBool);
}

// For "feed_max" against "feed_rate" and "feed_min", the common runs are 5 and 6 bytes, so
// "feed_min" is chosen. The result is a view taken from `known`, whose text must outlive it.
std::optional<std::string_view> nearest_known_key(std::string_view key, std::span<const std::string_view> known) {
    std::optional<std::string_view> best;
    std::size_t best_length = 0;
    for (std::string_view candidate : known) {
        const std::size_t limit = std::min(key.size(), candidate.size());
        std::size_t common = 0;
        while (common < limit && key[common] == candidate[common]) ++common;
        // ">=" lets a later key win a tie.
        if (common >= 3 && common >= best_length) {
            best = candidate;
            best_length = common;
        }
    }
    return best;
}

ConfigResult<Unit> check_known_keys(const TomlTable& table, std::string_view prefix,
                                    std::span<const std::string_view> known) {
    // Stops at the first unknown key in entry order, so one call reports one key even if several
    // are wrong.
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const std::string& key = table.entries[i].key;
        bool is_known = false;
        for (std::string_view candidate : known) {
            if (candidate == key) {
                is_known = true;
                break;
            }
        }
        if (is_known) continue;

        std::string path = prefix.empty() ? key : cat({prefix, ".", key});
        const std::uint32_t line = i < table.lines.size() ? table.lines[i] : 0;
        std::vector<MessagePart> parts{config_detail::message_part(tx::kLine, {{"line", format_uint(line)}})};
        if (const auto nearest = nearest_known_key(key, known)) {
            parts.push_back(config_detail::message_part(tx::kUnknownKeyNearest, {{"key", *nearest}}));
        } else {
            parts.push_back(config_detail::message_part(tx::kUnknownKey));
        }
        return config_error(path, std::move(parts));
    }
    return Unit{};
}

}  // namespace tarn

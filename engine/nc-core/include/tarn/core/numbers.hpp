#pragma once
// Locale-free number reading and writing. Every number the engine reads from
// program text, machine files or probe output, and every number it writes into
// a message or listing, goes through these helpers: the process locale (which a
// GUI toolkit may set) must never turn "1.5" into "1,5".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// Correctly rounded decimal-to-double conversion of the whole text.
// Accepts an optional sign, digits with an optional point ("12", "1.", ".5",
// "1.25") and an optional exponent ("5e-324"). Anything else, including an
// empty text, a lone point or trailing bytes, gives nothing. Values beyond the
// double range give +/-infinity, as the decimal rounds.
std::optional<double> parse_decimal(std::string_view text);

// parse_decimal, or, after an optional sign, "inf", "infinity" or "nan" in any
// letter case (the words other programs write for these values).
std::optional<double> parse_decimal_or_special(std::string_view text);

// Shortest text that reads back as the same double, never with an exponent and
// never with a trailing ".0": 1 -> "1", 0.25 -> "0.25", 1e21 ->
// "1000000000000000000000", -0.0 -> "-0". Non-finite values print "inf", "-inf"
// and "NaN".
std::string format_shortest(double value);
void append_shortest(std::string& out, double value);

// format_shortest, but a value of 1e15 or more in magnitude, whose fixed form
// is a wall of digits, with a decimal exponent: 1e308, -2.5e20.
std::string format_shortest_short(double value);

// Fixed number of decimals, rounded to nearest: format_fixed(1.005, 2).
std::string format_fixed(double value, int decimals);

// Plain decimal integers.
std::string format_int(std::int64_t value);
std::string format_uint(std::uint64_t value);

// `value` as an unsigned 32-bit number: NaN and values below 0 give 0,
// values of 4294967295 and above give 4294967295, a fraction is dropped.
inline std::uint32_t truncate_to_u32(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

}  // namespace tarn

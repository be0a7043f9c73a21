// How the advice after a fit prints a value: three significant digits,
// and a value to write never outside the range it belongs to.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "tarn/core/numbers.hpp"
#include "tarn/fit/fit.hpp"

namespace tarn {

namespace {

// `value` to `digits` significant digits, rounded as asked, without
// trailing zeros after the point.
std::string significant(double value, int digits, ShownRounding rounding) {
    const int exponent = static_cast<int>(std::floor(std::log10(value)));
    const int decimals = digits - 1 - exponent;
    // The units of the last digit kept: scaled by a power of ten held exactly
    // (10^decimals or its inverse), so a value given to that digit is whole.
    const double scaled = decimals >= 0 ? value * std::pow(10.0, decimals) : value / std::pow(10.0, -decimals);
    // Digits past the kept ones that are noise of the scaling, not of the
    // value, do not push a value up or down a unit.
    const double nearest = std::round(scaled);
    const bool whole = std::fabs(scaled - nearest) <= 1e-9 * std::max(1.0, nearest);
    const double kept = whole || rounding == ShownRounding::Nearest ? nearest
                        : rounding == ShownRounding::Up             ? std::ceil(scaled)
                                                                    : std::floor(scaled);
    const double back = decimals >= 0 ? kept / std::pow(10.0, decimals) : kept * std::pow(10.0, -decimals);
    std::string text = format_fixed(back, std::max(0, decimals));
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0')) text.pop_back();
        if (text.ends_with('.')) text.pop_back();
    }
    return text;
}

}  // namespace

std::string shown_value(double value, ShownRounding rounding) {
    if (!(value > 0.0) || !std::isfinite(value)) return format_shortest_short(value);
    return significant(value, 3, rounding);
}

std::string shown_within(double value, double lower, double upper) {
    if (!(value > 0.0) || !std::isfinite(value)) return format_shortest_short(value);
    if (!(lower <= value && value <= upper)) return shown_value(value);
    // The most digits a double needs: past them the value itself is printed.
    constexpr int kMostDigits = 17;
    for (int digits = 3; digits < kMostDigits; ++digits) {
        for (const ShownRounding rounding : {ShownRounding::Nearest, ShownRounding::Up, ShownRounding::Down}) {
            const std::string text = significant(value, digits, rounding);
            const std::optional<double> back = parse_decimal(text);
            if (back && lower <= *back && *back <= upper) return text;
        }
    }
    return format_shortest(value);
}

std::string shown_range_end(double end, ShownRounding rounding, double excluded) {
    if (!(end > 0.0) || !std::isfinite(end)) return format_shortest_short(end);
    const bool lower = rounding == ShownRounding::Down;
    const bool outside = lower ? excluded < end : excluded > end;
    constexpr int kMostDigits = 17;
    for (int digits = 3; digits < kMostDigits; ++digits) {
        const std::string text = significant(end, digits, rounding);
        const std::optional<double> back = parse_decimal(text);
        if (!outside || (back && (lower ? excluded < *back : excluded > *back))) return text;
    }
    return format_shortest(end);
}

}  // namespace tarn

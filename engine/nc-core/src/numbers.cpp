#include "tarn/core/numbers.hpp"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>

namespace tarn {

namespace {

// Up to 15 digits fit a double's 53-bit significand exactly, and so does
// every power of ten up to 1e22: one division of the two is then the
// correctly rounded value of the decimal, the same that a full reader
// gives, without its general machinery.
constexpr std::size_t kExactDigits = 15;
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// [first, last) is digits with at most one point, at most kExactDigits digits.
double exact_decimal(const char* first, const char* last) {
    std::uint64_t significand = 0;
    std::size_t decimals = 0;
    bool after_point = false;
    for (const char* p = first; p != last; ++p) {
        if (*p == '.') {
            after_point = true;
            continue;
        }
        significand = significand * 10 + static_cast<std::uint64_t>(*p - '0');
        if (after_point) ++decimals;
    }
    return static_cast<double>(significand) / kExactPowers[decimals];
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first == last) return std::nullopt;
    // fast_float rejects a leading '+'; a program may write one.
    bool negate = false;
    if (*first == '+' || *first == '-') {
        negate = *first == '-';
        ++first;
        if (first == last || *first == '+' || *first == '-') return std::nullopt;
    }
    // Validate the grammar ourselves: digits, one optional point, at least one
    // digit, an optional exponent. fast_float would otherwise accept "inf".
    const char* p = first;
    std::size_t digits = 0;
    while (p != last && *p >= '0' && *p <= '9') { ++p; ++digits; }
    if (p != last && *p == '.') {
        ++p;
        while (p != last && *p >= '0' && *p <= '9') { ++p; ++digits; }
    }
    if (digits == 0) return std::nullopt;
    if (p == last && digits <= kExactDigits) return negate ? -exact_decimal(first, last) : exact_decimal(first, last);
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != last && (*p == '+' || *p == '-')) ++p;
        const char* exp_start = p;
        while (p != last && *p >= '0' && *p <= '9') ++p;
        if (p == exp_start) return std::nullopt;
    }
    if (p != last) return std::nullopt;

    double value = 0.0;
    auto result = fast_float::from_chars(first, last, value);
    if (result.ptr != last) {
        // Out-of-range results still carry the rounded value (0 or infinity).
        if (result.ec != std::errc::result_out_of_range) return std::nullopt;
    }
    return negate ? -value : value;
}

void append_shortest(std::string& out, double value) {
    if (std::isnan(value)) { out += "NaN"; return; }
    if (std::isinf(value)) { out += value < 0 ? "-inf" : "inf"; return; }
    // The longest fixed form of a double is about 330 characters (5e-324).
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, result.ptr);
}

std::string format_shortest(double value) {
    std::string out;
    append_shortest(out, value);
    return out;
}

std::string format_shortest_short(double value) {
    if (!std::isfinite(value) || std::fabs(value) < 1e15) return format_shortest(value);
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    // "1e+308" -> "1e308"; the exponent of such a value is never negative.
    std::string out;
    for (const char* p = buffer; p != result.ptr; ++p) {
        if (*p != '+') out += *p;
    }
    return out;
}

std::string format_fixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (decimals < 0) decimals = 0;
    if (decimals > 60) decimals = 60;
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string format_int(std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string format_uint(std::uint64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

bool equals_ascii_lower(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<double> parse_decimal_or_special(std::string_view text) {
    std::string_view word = text;
    bool negative = false;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (equals_ascii_lower(word, "inf") || equals_ascii_lower(word, "infinity")) {
        const double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }
    if (equals_ascii_lower(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
    return parse_decimal(text);
}

}  // namespace tarn

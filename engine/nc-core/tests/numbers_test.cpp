/*
 * Checks that decimal text and doubles convert both ways exactly, whatever the process locale. Two
 * helper functions hold the parse and format tables; the plain tests run them once, and the locale
 * test runs them again under a comma-decimal locale. Random short decimals are compared with
 * fast_float as the reference, and a round trip feeds formatted text back to the parser.
 */
#include <gtest/gtest.h>

#include <fast_float/fast_float.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "tarn/core/numbers.hpp"

namespace tarn {
namespace {

struct ParseCase {
    const char* text;
    // Empty means the text must be refused. Overflow is no refusal: "1e400" reads as infinity,
    // while the word "inf" is refused.
    std::optional<double> expected;
};

void check_parse_cases() {
    const ParseCase cases[] = {
        {"0.1", 0.1},
        {"123456789012345678901234", 123456789012345678901234.0},
        {"5e-324", 5e-324},
        {"9007199254740993", 9007199254740992.0},  // ties to even
        {"12", 12.0},
        {"1.", 1.0},
        {".5", 0.5},
        {"-2.5", -2.5},
        {"+3", 3.0},
        {"1e400", std::numeric_limits<double>::infinity()},
        {".", std::nullopt},
        {"", std::nullopt},
        {"1,5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"1e", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = parse_decimal(c.text);
        // A mismatch here returns from this function, so the later cases do not run; past it, both
        // sides hold a value or neither does.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

void check_format_cases() {
    // Very large and very small values are written out in full, without an exponent.
    const std::pair<double, const char*> cases[] = {
        {-1.0, "-1"},
        {0.25, "0.25"},
        {1e21, "1000000000000000000000"},
        {0.1, "0.1"},
        {1e-7, "0.0000001"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(format_shortest(value), text);
    }
    EXPECT_EQ(format_fixed(2.5, 3), "2.500");
    // -0.125 is exact in binary, so this is a true tie and goes to the even digit.
    EXPECT_EQ(format_fixed(-0.125, 2), "-0.12");
    EXPECT_EQ(format_int(-42), "-42");
}

TEST(Numbers, ParseDecimalCases) { check_parse_cases(); }

TEST(Numbers, FormatShortestCases) { check_format_cases(); }

// Short decimals take a quicker road than long ones; both must give the
// correctly rounded value, bit for bit what the full reader gives. Up to 15
// digits, the point anywhere, signs and zeros included.
TEST(Numbers, ShortDecimalsAsTheFullReaderReadsThem) {
    // A fixed seed gives the same texts on every run.
    std::mt19937_64 rng(53);
    const char* fixed[] = {"0", "-0", "0.", ".0", "000000000000000", "999999999999999", "99999999999999.9",
                           ".999999999999999", "0.000000000000001", "9007199254740.993", "1234567890.12345"};
    auto check = [](const std::string& text) {
        SCOPED_TRACE(text);
        // The reference reads the text without its sign, and the minus is put back by negation, so
        // "-0" is expected as -0.0.
        const std::string bare = text[0] == '+' || text[0] == '-' ? text.substr(1) : text;
        double want = 0.0;
        fast_float::from_chars(bare.data(), bare.data() + bare.size(), want);
        if (text[0] == '-') want = -want;
        const auto got = parse_decimal(text);
        ASSERT_TRUE(got.has_value());
        // -0.0 == 0.0 holds, so the value comparison alone would miss a lost sign.
        EXPECT_EQ(std::signbit(*got), std::signbit(want));
        EXPECT_EQ(*got, want);
    };
    for (const char* text : fixed) check(text);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 16);
        // With 3 digits this gives 0 to 4: 0 puts the point first, 3 puts it after the last digit,
        // 4 leaves it out.
        const int point = static_cast<int>(rng() % (digits + 2));  // past the end: no point
        std::string text = rng() % 4 == 0 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + rng() % 10);
        }
        if (point == digits) text += '.';
        check(text);
    }
}

TEST(Numbers, RoundTripOfShortestText) {
    const double values[] = {0.1, 1.0 / 3.0, 123.456, 5e-324, 1.7976931348623157e308, -0.000123};
    for (double v : values) {
        // A refused text yields an empty optional, which never equals v, so it fails here too.
        EXPECT_EQ(parse_decimal(format_shortest(v)), v);
    }
}

TEST(Numbers, IndependentOfProcessLocale) {
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    const char* chosen = nullptr;
    for (const char* name : locales) {
        // A null result leaves the locale unchanged, so the next spelling can be tried.
        if (std::setlocale(LC_ALL, name) != nullptr) { chosen = name; break; }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a comma decimal point is installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale really is in force
    check_parse_cases();
    check_format_cases();
    // The locale is process-wide; without this, later tests would run under it. A failed assertion
    // in the helpers returns only from them, so this line is still reached.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace tarn

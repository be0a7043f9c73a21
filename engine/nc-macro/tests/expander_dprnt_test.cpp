// DPRNT formatting and the capture of POPEN, DPRNT, PCLOS and BPRNT.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expander_render.hpp"
#include "tarn/test/catalogue_check.hpp"
#include "../src/dprnt.hpp"
#include "../src/expander_core.hpp"

namespace tarn {
namespace {

using test::codes;
using Codes = std::vector<std::string>;
using Lines = std::vector<std::string>;

TEST(DprntCatalogue, SamePlaceholdersInEveryLanguage) {
    const MessageDef all[] = {
        DprntMessages::bprnt_not_implemented, DprntMessages::dprnt_without_popen, DprntMessages::unbalanced,
        DprntMessages::bad_char,              DprntMessages::bad_var,             DprntMessages::missing_format,
        DprntMessages::format_not_digit,      DprntMessages::format_not_two_digits, DprntMessages::too_many_digits,
        DprntMessages::not_finite,            DprntMessages::truncated,
    };
    const auto problems = check_catalogue_placeholders(all);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

struct Formatted {
    std::string line;
    DiagnosticList diagnostics{Lang::En};
};

// Formats `arguments` with #1 and #101 holding `value` (null when absent).
Formatted format(std::string_view arguments, std::optional<double> value) {
    VariableStore store;
    Formatted out;
    const MacroValue v = value ? MacroValue::of(*value) : MacroValue::null();
    store.write_variable(1, v, SourcePos{}, out.diagnostics);
    store.write_variable(101, v, SourcePos{}, out.diagnostics);
    out.line = format_dprnt(arguments, store, out.diagnostics, SourcePos{3, 9, 2, 0}, nullptr);
    return out;
}

TEST(Dprnt, FormatsLikeTheControl) {
    const struct {
        const char* arguments;
        std::optional<double> value;
        const char* line;
        Codes codes;
    } cases[] = {
        // Sign position, integer digits padded with spaces, decimals with zeros.
        {"[X#101[53]]", 12.5, "X    12.500", {}},
        {"[X#101[53]]", -12.5, "X-   12.500", {}},
        {"[X#101[53]]", std::nullopt, "X     0.000", {}},
        {"[#1[30]]", 7.6, "   8", {}},
        {"[#1[30]]", -7.5, "-  8", {}},
        // Rounds to zero: no minus sign.
        {"[#1[12]]", -0.004, " 0.00", {}},
        {"[#1[23]]", 1234.5, " 34.500", {"macro.dprnt-truncated"}},
        {"[#1[55]]", 1, "     1.00000", {"macro.dprnt-too-many-digits"}},
        {"[#1[90]]", 123456789, " 123456789", {}},
        {"[#1[90]]", 1e18, "?", {}},
        {"[#1 [ 3 2 ]]", 1.5, "   1.50", {}},
        // No integer digits and none to print: the decimals alone.
        {"[#1[05]]", 0.25, " .25000", {}},
        {"[#1[05]]", 3.25, " .25000", {"macro.dprnt-truncated"}},
        // Text: letters, digits and & + - / ? @ _ as written, * as a space,
        // blanks dropped.
        {"[A*B]", 1, "A B", {}},
        {"[A B\t\r1]", 1, "AB1", {}},
        {"[&+-/?@_az09]", 1, "&+-/?@_az09", {}},
        {"[A%]", 1, "A", {"macro.dprnt-bad-char"}},
        {"[A\xC3\xA9]", 1, "A", {"macro.dprnt-bad-char", "macro.dprnt-bad-char"}},
        // Broken fields print nothing and the scan goes on.
        {"[#5]", 1, "", {"macro.dprnt-missing-format"}},
        {"[#1 X]", 1, "X", {"macro.dprnt-missing-format"}},
        {"[#A]", 1, "A", {"macro.dprnt-bad-var"}},
        {"[#]", 1, "", {"macro.dprnt-bad-var"}},
        {"[#1[5]Y]", 1, "Y", {"macro.dprnt-bad-format"}},
        {"[#1[532]Y]", 1, "Y", {"macro.dprnt-bad-format"}},
        {"[#1[5.3]]", 1, "3", {"macro.dprnt-bad-format", "macro.dprnt-bad-char"}},
        {"[#1[53", 1, "     1.000", {"macro.dprnt-unbalanced", "macro.dprnt-bad-char"}},
        // Brackets.
        {"[]", 1, "", {}},
        {"", 1, "", {"macro.dprnt-unbalanced"}},
        {"AB", 1, "AB", {"macro.dprnt-unbalanced"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Formatted f = format(c.arguments, c.value);
        EXPECT_EQ(f.line, c.line);
        EXPECT_EQ(codes(f.diagnostics), c.codes);
        for (const Diagnostic& d : f.diagnostics.records) EXPECT_EQ(d.pos.line, 2u);
    }
}

TEST(Dprnt, MessagesNameTheField) {
    const struct {
        const char* arguments;
        double value;
        const char* message;
    } cases[] = {
        {"[#1[23]]", 1234.5,
         "In DPRNT, #1 = 1234.5 has an integer part longer than the specified 2 digits; only the low digits are "
         "printed. A probe program reading this field would get the wrong value — increase the integer digits"},
        {"[#1[55]]", 1, "A DPRNT variable value is at most 9 digits; #1 asked for 5+5"},
        {"[#1[532]]", 1, "The DPRNT format specification must be two digits [integer decimal]; #1 gave 3"},
        {"[#1[5,3]]", 1, "The DPRNT format specification must be digits only; found ,"},
        {"[#99999999999]", 1,
         "In DPRNT, #4294967295 must be followed by a format specification [integer-digits decimal-digits]"},
        {"[A\xC3]", 1,
         "DPRNT cannot output the character \xC3\x83. Allowed are alphanumerics and * / + - ? @ & _ (`*` prints as "
         "a space)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Formatted f = format(c.arguments, c.value);
        ASSERT_FALSE(f.diagnostics.records.empty());
        EXPECT_EQ(f.diagnostics.records[0].message, c.message);
    }
}

TEST(Dprnt, StatementsCaptureEveryLine) {
    ExpanderCore expander(
        "#1=7.6\n"
        "DPRNT[A#1[30]]\n"
        "DPRNT[B]\n"
        "POPEN\n"
        "DPRNT[C]\n"
        "PCLOS\n"
        "DPRNT[D]\n"
        "BPRNT[E]\n"
        "BPRNT[F]\n"
        "X1\n"
        "M30\n",
        fanuc_syntax(), ExpanderLimits{}, Lang::En);
    // The statements hand nothing out themselves.
    EXPECT_EQ(test::drain(expander), (Lines{"L10 X1~"}));
    EXPECT_FALSE(expander.output_open());
    auto [diagnostics, dprnt] = std::move(expander).finish();
    EXPECT_EQ(dprnt.captured_lines, (Lines{"A   8", "B", "C", "D"}));
    EXPECT_EQ(dprnt.dropped_lines, 0u);
    // Each warning once per run, at the first statement.
    ASSERT_EQ(codes(diagnostics), (Codes{"macro.dprnt-without-popen", "macro.bprnt-not-implemented"}));
    EXPECT_EQ(diagnostics.records[0].pos.line, 2u);
    EXPECT_EQ(diagnostics.records[1].pos.line, 8u);
    EXPECT_EQ(diagnostics.records[1].severity, Severity::Warning);
}

TEST(Dprnt, KeepsTenThousandLinesAndCountsTheRest) {
    ExpanderCore expander(
        "POPEN\n"
        "#1=0\n"
        "WHILE [#1 LT 10002] DO1\n"
        "DPRNT[N#1[50]]\n"
        "#1=#1+1\n"
        "END1\n"
        "M30\n",
        fanuc_syntax(), ExpanderLimits{}, Lang::En);
    test::drain(expander);
    auto [diagnostics, dprnt] = std::move(expander).finish();
    ASSERT_EQ(dprnt.captured_lines.size(), 10000u);
    EXPECT_EQ(dprnt.captured_lines.front(), "N     0");
    EXPECT_EQ(dprnt.captured_lines.back(), "N  9999");
    EXPECT_EQ(dprnt.dropped_lines, 2u);
    EXPECT_EQ(dprnt.line_limit, 10000u);
    EXPECT_TRUE(diagnostics.records.empty());
}

TEST(Dprnt, ReadsTheCallersVariablesAndLocals) {
    ExpanderCore expander(
        "POPEN\n"
        "#100=2.5\n"
        "G65 P10 X1.5\n"
        "M30\n"
        "O10\n"
        "DPRNT[X#24[22]*C#100[11]*U#5001[11]]\n"
        "M99\n",
        fanuc_syntax(), ExpanderLimits{}, Lang::En);
    test::drain(expander);
    auto [diagnostics, dprnt] = std::move(expander).finish();
    EXPECT_EQ(dprnt.captured_lines, (Lines{"X  1.50 C 2.5 U 0.0"}));
    // No system variables in the standalone expander.
    EXPECT_EQ(codes(diagnostics), (Codes{"macro.unsupported-system-var"}));
}

// Random argument texts: the line holds only what DPRNT can send.
TEST(Dprnt, RandomArgumentsPrintOnlyPrintableText) {
    const std::string alphabet = "[]#0123456789 \t.AZaz*%&?-\xC3\x80";
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto below = [&state](std::size_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % n);
    };
    VariableStore store;
    DiagnosticList diagnostics(Lang::En);
    for (int run = 0; run < 3000; ++run) {
        std::string arguments;
        for (std::size_t i = below(24); i > 0; --i) arguments += alphabet[below(alphabet.size())];
        store.write_variable(1, MacroValue::of(static_cast<double>(below(2000000)) / 7.0 - 1e5), SourcePos{},
                             diagnostics);
        const std::string line = format_dprnt(arguments, store, diagnostics, SourcePos{}, nullptr);
        for (const char c : line) {
            ASSERT_TRUE(c == ' ' || c == '.' || c == '?' || c == '&' || c == '-' || (c >= '0' && c <= '9') ||
                        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                << arguments;
        }
        ASSERT_LE(line.size(), 4 * arguments.size()) << arguments;
    }
}

}  // namespace
}  // namespace tarn

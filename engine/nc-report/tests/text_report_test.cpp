/*
 * Checks the plain-text cycle-time report in three ways: whole texts against golden files, single
 * thresholds, and malformed input. The tests build a `ReportInputs`, pass it through the local
 * `render` and examine the returned string. The two tables share `check_case`, which starts from a
 * fresh small run, applies one adjustment and looks for whole English lines that must appear and
 * fragments that must not. The last test damages the rich run and renders it in several languages.
 * Cases share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "golden.hpp"
#include "report_fixture.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/report/text_report.hpp"

namespace {

using tarn::CalibrationLevel;
using tarn::Lang;
using tarn::Severity;
using tarn::report_fixture::ReportInputs;

// Spreads the fixture over the positional parameters of `render_text`, so a change to that
// signature is absorbed here and not in the tests.
std::string render(const ReportInputs& in, Lang lang) {
    return tarn::render_text(in.program_name, in.machine, in.breakdown, in.semantic_use, in.diagnostics,
                             in.cam_seconds, in.file_map, in.operation_times, lang);
}

// One golden comparison: which fixture to build, the language to render, and the file holding the
// expected text.
struct TextGoldenCase {
    // "empty" selects the empty program; another value falls through to the rich run, so a
    // misspelt name is not reported as such.
    const char* fixture;
    Lang lang;
    const char* file;
};

class GoldenReport : public ::testing::TestWithParam<TextGoldenCase> {};

TEST_P(GoldenReport, MatchesLineByLine) {
    const TextGoldenCase& c = GetParam();
    // Wrapping the name in std::string makes == compare characters; two const char* would compare
    // addresses.
    const ReportInputs in = std::string(c.fixture) == "empty" ? tarn::report_fixture::empty_program()
                                                               : tarn::report_fixture::rich_run();
    const std::string text = render(in, c.lang);
    // Must be a fatal assertion, because back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Three newlines in a row would mean two blank lines together; sections are separated by at
    // most one.
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
    // The two checks above are non-fatal, so the golden comparison still runs when the layout is
    // off.
    expect_golden(text, c.file);
}

// Two fixtures times three languages. GoogleTest numbers these cases by position, so inserting one
// in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenReport,
                         ::testing::Values(TextGoldenCase{"empty", Lang::ZhHant, "empty.zh-Hant.txt"},
                                           TextGoldenCase{"empty", Lang::En, "empty.en.txt"},
                                           TextGoldenCase{"empty", Lang::Ja, "empty.ja.txt"},
                                           TextGoldenCase{"rich", Lang::ZhHant, "rich.zh-Hant.txt"},
                                           TextGoldenCase{"rich", Lang::En, "rich.en.txt"},
                                           TextGoldenCase{"rich", Lang::Ja, "rich.ja.txt"}));

// Compares complete lines, so indentation, column padding and trailing text must all match. A
// substring search would let a wrong prefix or an extra suffix pass.
bool has_line(const std::string& text, const std::string& line) {
    for (const auto& l : split_lines(text)) {
        if (l == line) return true;
    }
    return false;
}

// English reports of a small cutting run, varied one threshold at a time:
// renders the small run changed by `adjust` in English and checks whole lines
// that must be there and pieces that must not.
void check_case(const char* what, void (*adjust)(ReportInputs&), const std::vector<std::string>& present,
                const std::vector<std::string>& absent) {
    // Built anew for each case, so one adjustment cannot leak into the next. The base is 100 + 10
    // + 2 = 112 s, which is the 1m 52s seen in many expectations.
    ReportInputs in = tarn::report_fixture::small_run();
    adjust(in);
    const std::string text = render(in, Lang::En);
    for (const auto& line : present) {
        // The message carries the case name and the full report, since a table runs inside a
        // single TEST and the line number alone would not tell which case failed.
        EXPECT_TRUE(has_line(text, line)) << what << ": no line\n" << line << "\nin\n" << text;
    }
    // Forbidden text is matched as a fragment anywhere in the report, which is stricter than a
    // line match: a changed indent or ending cannot hide it.
    for (const auto& piece : absent) EXPECT_FALSE(contains(text, piece)) << what << ": has " << piece;
}

TEST(TextReportThresholds, Table) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture; values they need
        // must be written inside them.
        void (*adjust)(ReportInputs&);
        std::vector<std::string> present;  // whole lines
        std::vector<std::string> absent;   // pieces
    };
    // Opening words only, enough to prove the advice absent. It needs a programmed-feed share
    // strictly above 0.6: 65/100 gets it, while 3/5 does not and lets the block-rate or corner
    // advice through.
    const std::string feed_advice = "→ The time is set by the programmed feedrate";
    const std::string block_advice = "→ The time is set by how fast the control reads blocks";
    const std::string corner_advice = "→ Most of the time goes into corner deceleration";
    // Serves both as a forbidden fragment and as the start of the full advice line expected in the
    // T1 case, so editing it affects both uses.
    const std::string tool_advice = "That figure is a template assumption.";
    // Cause shares are seconds over their sum. With 199 and 1 the second share is 1/200 = 0.005
    // and is left out; with 99 and 1 it is 0.01 and is listed. The percentage is right-aligned,
    // which explains the differing pads: after the two-space indent, 15 + 11 + 5, 19 + 8 + 4 and
    // 19 + 7 + 5 characters each end at column 31.
    const std::vector<Case> cases = {
        {"cause share of exactly 0.005 is not listed",
         [](ReportInputs& in) { in.breakdown.cause_seconds = {199, 1, 0, 0, 0, 0}; /* 1/200 */ },
         {"  Programmed feed" + std::string(11, ' ') + "99.5%    0 segments"},
         {"Axis velocity limit"}},
        {"cause share just above 0.005 is listed",
         [](ReportInputs& in) { in.breakdown.cause_seconds = {99, 1, 0, 0, 0, 0}; },
         {"  Axis velocity limit" + std::string(8, ' ') + "1.0%    0 segments"},
         {}},
        {"programmed feed at exactly 0.6 falls through to block rate",
         [](ReportInputs& in) { in.breakdown.cause_seconds = {3, 0, 0, 0, 0, 2}; /* 3/5 */ },
         {"  → The time is set by how fast the control reads blocks — fewer blocks helps more than a higher feed"},
         {feed_advice}},
        {"programmed feed at exactly 0.6 falls through to corner",
         [](ReportInputs& in) { in.breakdown.cause_seconds = {3, 0, 0, 2, 0, 0}; },
         {"  → Most of the time goes into corner deceleration — the smoothing mode and corner parameters matter a lot"},
         {feed_advice, block_advice}},
        {"programmed feed above 0.6 wins over a large corner share",
         [](ReportInputs& in) { in.breakdown.cause_seconds = {65, 0, 0, 35, 0, 0}; },
         {"  → The time is set by the programmed feedrate; the machine still has headroom"},
         {corner_advice, block_advice}},
        {"equal shares keep cause order",
         [](ReportInputs& in) { in.breakdown.cause_seconds = {0, 0, 0, 1, 1, 0}; },
         {"  Corner deceleration" + std::string(7, ' ') + "50.0%    0 segments"},
         {feed_advice, block_advice}},
        {"CAM 100 s against 112 s",
         [](ReportInputs& in) { in.cam_seconds = 100.0; },
         {"Your existing estimate    1m 40s", "Tarnwick estimate         1m 52s     (+12%)"},
         {"Estimated cycle time"}},
        {"CAM above the estimate",
         [](ReportInputs& in) { in.cam_seconds = 140.0; },
         {"Tarnwick estimate         1m 52s     (-20%)"},
         {}},
        {"CAM at +999 % is shown as it is",
         [](ReportInputs& in) { in.cam_seconds = 11.2; },
         {"Tarnwick estimate         1m 52s     (+900%)"},
         {">+999%"}},
        {"CAM just above +999 % is shown as >+999%",
         [](ReportInputs& in) { in.cam_seconds = 112.0 / 10.995; },
         {"Tarnwick estimate         1m 52s     (>+999%)"},
         {"1000%"}},
        {"CAM near zero does not print hundreds of digits",
         [](ReportInputs& in) { in.cam_seconds = 1e-300; },
         {"Tarnwick estimate         1m 52s     (>+999%)"},
         {"0000000"}},
        {"CAM of 0 gives the plain line",
         [](ReportInputs& in) { in.cam_seconds = 0.0; },
         {"Estimated cycle time    1m 52s"},
         {"Tarnwick"}},
        {"CAM not finite gives the plain line",
         [](ReportInputs& in) { in.cam_seconds = std::numeric_limits<double>::quiet_NaN(); },
         {"Estimated cycle time    1m 52s"},
         {"Tarnwick"}},
        {"a single T5 row",
         [](ReportInputs& in) {
             in.breakdown.tool_rows[0].tool = 5;
             // Same seconds as the whole run, so the row's share comes out at exactly 100%.
             in.breakdown.tool_rows[0].class_seconds = {100.0, 10.0, 2.0};
         },
         {"Per tool", "  T5       1m 52s   100.0%", "         cutting 1m 40s · rapid 0m 10s · idle 2.0 s"},
         {}},
        {"a single row without a tool prints no per-tool section",
         [](ReportInputs&) {},
         {},
         {"Per tool"}},
        {"named tool without a name prints the code",
         [](ReportInputs& in) {
             // Codes from 0xFFFFFF00 upwards index `tool_names`. This one is index 3 with just two
             // names present, so the report prints the raw number 4294967043 and must not read
             // past the list.
             in.breakdown.tool_rows[0].tool = 0xFFFFFF03u;
             in.breakdown.tool_names = {"a", "b"};
         },
         {"  T4294967043 0.0 s     0.0%"},
         {}},
        {"T1 without a measured tool change gets the advice",
         [](ReportInputs& in) {
             // The small run is T2, which gets no advice, so the level has to be lowered before
             // the advice can appear.
             in.machine.calibration = CalibrationLevel::T1;
             // Two changes at 4.0 s make 8.0 s, and 8/112 is 7.1% of the estimate.
             in.breakdown.tool_changes = 2;
         },
         {"Tool changes    2", "  4.0 s each, 8.0 s in total (7.1% of the estimate)", "  " + tool_advice +
              " Time one tool change chip-to-chip with a stopwatch and enter it in the machine configuration — it "
              "is the easiest to measure of the two largest influences."},
         {}},
        {"T1 with a measured tool change gets none",
         [](ReportInputs& in) {
             in.machine.calibration = CalibrationLevel::T1;
             // The entry "tool_change" is what silences the advice; the level stays T1 as in the
             // case before.
             in.machine.measured = {"rapid_velocity", "tool_change"};
             in.breakdown.tool_changes = 2;
         },
         {"  4.0 s each, 8.0 s in total (7.1% of the estimate)"},
         {tool_advice}},
        {"T2 is never advised",
         [](ReportInputs& in) { in.breakdown.tool_changes = 2; },
         {"Tool changes    2"},
         {tool_advice}},
        {"T3 is never advised",
         [](ReportInputs& in) {
             in.machine.calibration = CalibrationLevel::T3;
             in.breakdown.tool_changes = 2;
         },
         {"Tool changes    2"},
         {tool_advice}},
        {"no tool change, no detail line",
         [](ReportInputs& in) { in.machine.calibration = CalibrationLevel::T1; },
         {"Tool changes    0"},
         {"each", tool_advice}},
    };
    for (const Case& c : cases) check_case(c.what, c.adjust, c.present, c.absent);
}

using tarn::report_fixture::diagnostic;

// Covers which findings are printed, how the remainder is counted, and which warning stands at the
// top. Records stored but not printed and records dropped at the limit are reported separately,
// because the other reports can list just the former.
TEST(TextReportDiagnostics, Table) {
    struct Case {
        const char* what;
        void (*adjust)(ReportInputs&);
        std::vector<std::string> present;  // whole lines
        std::vector<std::string> absent;   // pieces
    };
    const std::vector<Case> cases = {
        {"25 stored warnings and 3 dropped: 20 lines and 8 more",
         [](ReportInputs& in) {
             // Of 28 warnings 25 are stored: 20 are printed, 5 are left to the other reports and 3
             // were dropped. The heading still says 28, so dropped records count there.
             in.diagnostics.limit = 25;
             for (std::uint32_t i = 1; i <= 28; ++i)
                 in.diagnostics.push(diagnostic(Severity::Warning, "parse.w", i, "w" + std::to_string(i)));
         },
         {"Diagnostics (0 errors, 28 warnings)", "  L20 warning [parse.w] w20",
          "  ... and 5 more in the HTML and Excel reports; 3 more were not kept (diagnostic cap for one analysis)"},
         {"L21 warning", "list them all"}},
        {"25 stored warnings: the reports list the rest",
         [](ReportInputs& in) {
             for (std::uint32_t i = 1; i <= 25; ++i)
                 in.diagnostics.push(diagnostic(Severity::Warning, "parse.w", i, "w" + std::to_string(i)));
         },
         {"  ... and 5 more (the HTML and Excel reports list them all)"},
         {"not kept"}},
        {"only dropped records still print the heading",
         [](ReportInputs& in) {
             // Nothing is stored, yet the section must still appear. The heading counts the
             // warning but not the info record, while the closing line counts both as lost.
             in.diagnostics.limit = 0;
             in.diagnostics.push(diagnostic(Severity::Warning, "parse.w", 1, "w"));
             in.diagnostics.push(diagnostic(Severity::Info, "parse.i", 1, "i"));
         },
         {"Diagnostics (0 errors, 1 warnings)",
          "  ... and 2 more were not kept (diagnostic cap for one analysis)"},
         {"list them all"}},
        {"errors behind a full list are counted and shown, twenty at most",
         [](ReportInputs& in) {
             in.diagnostics.limit = 25;
             for (std::uint32_t i = 1; i <= 30; ++i)
                 in.diagnostics.push(diagnostic(Severity::Warning, "parse.w", i, "w" + std::to_string(i)));
             // These arrive after the limit is reached and are kept all the same. Warnings and
             // errors each print up to 20 lines, so of 60 records 40 are shown, 5 + 10 = 15 stay
             // stored and 5 warnings are dropped.
             for (std::uint32_t i = 31; i <= 60; ++i)
                 in.diagnostics.push(diagnostic(Severity::Error, "parse.e", i, "e" + std::to_string(i)));
         },
         {"Diagnostics (30 errors, 30 warnings)", "  L31 error [parse.e] e31", "  L50 error [parse.e] e50",
          "⚠ There are error-level diagnostics — some commands were not handled correctly; the list below says "
          "where.",
          "  ... and 15 more in the HTML and Excel reports; 5 more were not kept (diagnostic cap for one analysis)"},
         {"L21 warning", "L51 error"}},
        {"line 120 of a two-file map names the second file",
         [](ReportInputs& in) {
             in.file_map = {{"a.nc", 1, 100}, {"b.nc", 101, 50}};
             in.diagnostics.push(diagnostic(Severity::Warning, "interp.x", 120, "L120 stays in the message"));
             // One past the last covered line, so the report falls back to the program line
             // without a file name.
             in.diagnostics.push(diagnostic(Severity::Info, "interp.y", 151, "past the map"));
             in.diagnostics.push(diagnostic(Severity::Info, "interp.z", 0, "no line"));
         },
         {"  b.nc:L20 warning [interp.x] L120 stays in the message", "  L151 info [interp.y] past the map",
          "  L0 info [interp.z] no line"},
         {}},
        {"the first covering entry names an overlapping line",
         [](ReportInputs& in) {
             in.file_map = {{"a.nc", 1, 10}, {"b.nc", 5, 10}};
             in.diagnostics.push(diagnostic(Severity::Warning, "interp.x", 7, "m"));
         },
         {"  a.nc:L7 warning [interp.x] m"},
         {"b.nc:L3"}},
        {"ignored records: ten lines, the more-line, repeat suffixes",
         [](ReportInputs& in) {
             // Two line numbers are known for five occurrences, so the suffix ends in an ellipsis.
             in.diagnostics.push(diagnostic(Severity::Ignored, "interp.i", 3, "five", 5, {9}));
             in.diagnostics.push(diagnostic(Severity::Ignored, "interp.i", 0, "zero lines", 3, {0, 4}));
             in.diagnostics.push(diagnostic(Severity::Ignored, "interp.i", 2, "all listed", 2, {8}));
             in.diagnostics.push(diagnostic(Severity::Ignored, "interp.i", 6, "count zero", 0));
             // Twelve records in total against ten printed lines, hence 2 more.
             for (int i = 0; i < 8; ++i) in.diagnostics.push(diagnostic(Severity::Ignored, "interp.i", 1, "more"));
         },
         {"Ignored (skipped, with no effect on the time):", "  · five (5 times: L3 L9 …)",
          "  · zero lines (3 times: L4 …)", "  · all listed (2 times: L2 L8)", "  · count zero",
          "  ... and 2 more (the HTML report lists them all)", "Diagnostics (0 errors, 0 warnings)"},
         {"[interp.i]"}},
        {"missing subprograms are counted by repeats",
         [](ReportInputs& in) {
             in.diagnostics.push(diagnostic(Severity::Error, "macro.subprogram-not-found", 4, "a", 3));
             // A count of 0 still stands for one call, so the warning says 3 + 1 = 4. A fatal
             // record is counted among the errors in the heading.
             in.diagnostics.push(diagnostic(Severity::Fatal, "macro.subprogram-not-found", 5, "b", 0));
         },
         {"Diagnostics (2 errors, 0 warnings)",
          "⚠ 4 calls refer to programs that are not in this batch - those sections were not computed, so the cycle "
          "time is short by them. Load those files alongside and they will be included (see the diagnostics "
          "below)."},
         {"error-level"}},
        {"the call count saturates",
         [](ReportInputs& in) {
             // The two counts add up to 8589934590, more than 32 bits hold; the sum must stop at
             // 4294967295 and neither wrap nor widen.
             in.diagnostics.push(diagnostic(Severity::Error, "macro.subprogram-not-found", 4, "a", 4294967295u));
             in.diagnostics.push(diagnostic(Severity::Error, "macro.subprogram-not-found", 5, "b", 4294967295u));
         },
         {"⚠ 4294967295 calls refer to programs that are not in this batch - those sections were not computed, so "
          "the cycle time is short by them. Load those files alongside and they will be included (see the "
          "diagnostics below)."},
         {"8589934590"}},
        {"any other error gives the general warning",
         [](ReportInputs& in) {
             in.diagnostics.push(diagnostic(Severity::Error, "macro.subprogram-not-found", 4, "a"));
             // A single error of another kind is enough to replace the missing-program warning
             // with the general one.
             in.diagnostics.push(diagnostic(Severity::Error, "interp.bad", 5, "b"));
         },
         {"⚠ There are error-level diagnostics — some commands were not handled correctly; the list below says "
          "where."},
         {"calls refer"}},
    };
    for (const Case& c : cases) check_case(c.what, c.adjust, c.present, c.absent);
}

// Feeds non-finite, negative and extreme numbers together with raw bytes. The report must still be
// produced, showing a dash where a time cannot be given and leaving the texts unaltered.
TEST(TextReportBadInput, NeverFailsAndPrintsBytesAsGiven) {
    ReportInputs in = tarn::report_fixture::rich_run();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The explicit length keeps the literal's terminating NUL as the eleventh byte, so the name
    // checked below contains an embedded zero.
    in.program_name = std::string("bad\tname\xFF\x01", 11);
    // 0xE5 opens a three-byte sequence, and the third byte is absent.
    in.machine.name = "\xE5\x90";  // cut-off UTF-8
    in.breakdown.class_seconds = {nan, -3.0, inf};
    in.breakdown.tool_rows[0].class_seconds = {-1.0, nan, -0.0};
    in.breakdown.tool_names = {std::string("\xC0\xAF\t", 3)};
    in.breakdown.cause_seconds = {nan, 1, 1, inf, -5, 0};
    in.breakdown.program_range[1] = tarn::AxisRange{nan, inf};
    in.breakdown.machine_range[0] = tarn::AxisRange{-inf, nan};
    // Start plus length exceeds 32 bits, so a range test that adds them without care would wrap.
    in.file_map.push_back({"\xFFhuge", 4294967295u, 4294967295u});
    // Four times against three file map entries, so the two lists also differ in length.
    in.operation_times = {nan, -1.0, inf, 1.0};
    in.cam_seconds = inf;
    // Inserted straight into the records because `push` would apply the limit, which the rich run
    // has already reached. At the front it also falls within the twenty warnings that are printed.
    in.diagnostics.records.insert(in.diagnostics.records.begin(),
                                  diagnostic(Severity::Warning, "x.y", 4294967295u, std::string("m\0\xFE", 3)));
    // More axes and tool rows than the report tracks.
    for (char letter : {'C', 'U', 'V', 'W'}) in.machine.axes.push_back(tarn::report_fixture::linear_axis(letter, 0, 1));
    in.breakdown.tool_rows.resize(70, tarn::ToolRow{});
    // Renumbers the rows T1 to T70, so the cut after 64 can be recognised by tool number.
    for (std::size_t i = 0; i < in.breakdown.tool_rows.size(); ++i)
        in.breakdown.tool_rows[i].tool = static_cast<std::uint32_t>(i + 1);
    for (const Lang lang : {Lang::ZhHant, Lang::En, Lang::Ja, static_cast<Lang>(7)}) {
        const std::string text = render(in, lang);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        // Rendering twice would expose state kept between calls or uninitialised values.
        EXPECT_EQ(text, render(in, lang)) << "the writer is a pure function";
        EXPECT_TRUE(contains(text, in.program_name));
        EXPECT_TRUE(contains(text, in.machine.name));
        EXPECT_TRUE(contains(text, std::string("m\0\xFE", 3)));
        EXPECT_FALSE(contains(text, "NaN"));
        // The surrounding characters keep ordinary words that contain "inf" from matching.
        for (const char* piece : {" inf ", "-inf", "inf%", " inf\n"}) EXPECT_FALSE(contains(text, piece)) << piece;
        EXPECT_TRUE(contains(text, "  T64 ")) << "the 64th row prints";
        EXPECT_FALSE(contains(text, "  T65 ")) << "rows past 64 do not";
        EXPECT_FALSE(contains(text, "\n  U ")) << "axes past the sixth are not tracked";
    }
    const std::string en = render(in, Lang::En);
    // The infinite CAM time gives no comparison, so the plain line is used, with a dash for the
    // unusable total.
    EXPECT_TRUE(has_line(en, "Estimated cycle time    —"));
    EXPECT_TRUE(has_line(en, "  Rapid     —        —"));  // no share of a time that is none
    // The first row holds -1.0, NaN and -0.0: the first two become dashes, and negative zero must
    // print without its sign.
    EXPECT_TRUE(has_line(en, "         cutting — · rapid — · idle 0.0 s"));
    // A language value outside the three named ones is rendered as Japanese.
    EXPECT_EQ(render(in, static_cast<Lang>(7)), render(in, Lang::Ja));
}

}  // namespace

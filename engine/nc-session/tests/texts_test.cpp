/*
 * Pins the exact tab-separated texts that a session's results, a machine, the template catalogue
 * and the diagnostics are turned into. Some tests fill a record by hand to reach odd values such
 * as NaN or embedded tabs; others run a short program through a Session and read its last
 * analysis. Expected strings are mostly written out whole, so field order, decimals and line ends
 * are all part of what is checked. The longer texts are cut up by lines_of and split, which keep
 * empty fields so that positions stay meaningful.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "session_fixture.hpp"
#include "../src/diagnosis.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/session/session.hpp"
#include "tarn/session/texts.hpp"

namespace {

using tarn::Analysis;
using tarn::Lang;

// Empty parts are kept: "a\t\tb" gives three parts, a trailing separator gives an empty last part,
// and an empty text gives one empty part. Field counts in the tests depend on this.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// Lines of a text whose every line ends with LF (the empty part after the
// last LF dropped).
std::vector<std::string> lines_of(const std::string& text) {
    EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
    std::vector<std::string> lines = split(text, '\n');
    // There is always a part to drop, since split returns at least one even for an empty text;
    // that case ends up with no lines.
    lines.pop_back();
    return lines;
}

TEST(TextNumbers, FixedAndShortestForms) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int decimals;  // -1: shortest
        const char* expected;
    };
    // The sign survives on zero and on values that round to zero, but not on NaN. Ties go to the
    // even digit: 0.0625 is 62.5 thousandths and becomes 0.062, while 0.375 is 37.5 hundredths and
    // becomes 0.38.
    const Case cases[] = {
        {12.5, 3, "12.500"},
        {0.0, 6, "0.000000"},
        {300.0, -1, "300"},
        {-12.5, -1, "-12.5"},
        {-0.5, -1, "-0.5"},
        {1e-7, -1, "0.0000001"},
        {-0.0, -1, "-0"},
        {-0.0, 3, "-0.000"},
        {-0.0001, 3, "-0.000"},
        {inf, 3, "inf"},
        {-inf, 6, "-inf"},
        {inf, -1, "inf"},
        {-inf, -1, "-inf"},
        {nan, 3, "NaN"},
        {-nan, 3, "NaN"},
        {nan, -1, "NaN"},
        {-nan, -1, "NaN"},
        {0.0625, 3, "0.062"},   // exact tie: to even
        {0.125, 2, "0.12"},     // exact tie: to even
        {0.375, 2, "0.38"},     // exact tie: to even, upwards
        {1.005, 2, "1.00"},     // the binary value lies below the tie
        {845.12, 3, "845.120"},
        {1e21, -1, "1000000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A negative count of decimals selects the shortest form, which never uses an exponent in
        // these cases, even for 1e-7 and 1e21.
        const std::string got = c.decimals < 0 ? tarn::format_shortest(c.value) : tarn::format_fixed(c.value, c.decimals);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(SummaryText, SevenFieldsWithoutLineFeed) {
    Analysis a;
    a.total_seconds = 845.12;
    a.cut_seconds = 12.5;
    a.rapid_seconds = std::numeric_limits<double>::quiet_NaN();
    a.idle_seconds = -std::numeric_limits<double>::infinity();
    a.tool_changes = 12;
    a.ideal_seconds = 0.0625;
    // The largest 64-bit unsigned value; passing it through a double would round it up to 2^64 and
    // change the printed digits.
    a.rapid_segments = 18446744073709551615ull;
    EXPECT_EQ(tarn::summary_text(a), "845.120\t12.500\tNaN\t-inf\t12\t0.062\t18446744073709551615");
    EXPECT_EQ(tarn::summary_text(Analysis()), "0.000\t0.000\t0.000\t0.000\t0\t0.000\t0");
}

TEST(LimitsText, SixLinesAlwaysInCauseOrder) {
    // A default analysis still lists all six causes, so a reader can rely on the line's position
    // as well as its key.
    EXPECT_EQ(tarn::limits_text(Analysis()),
              "programmed_feed\t0.000000\t0\naxis_velocity\t0.000000\t0\narc_clamp\t0.000000\t0\n"
              "corner\t0.000000\t0\naccel\t0.000000\t0\nblock_rate\t0.000000\t0\n");
    Analysis a;
    // Only indices 3 and 5 are filled, so the checks below show that the array index decides the
    // line. Seconds and counts are independent: a NaN time still stands beside a count of 0.
    a.limit_seconds[3] = 1.25;
    a.limit_counts[3] = 4;
    a.limit_seconds[5] = std::numeric_limits<double>::quiet_NaN();
    const auto lines = lines_of(tarn::limits_text(a));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "corner\t1.250000\t4");
    EXPECT_EQ(lines[5], "block_rate\tNaN\t0");
    EXPECT_EQ(tarn::limit_cause_key(tarn::LimitCause::ArcClamp), "arc_clamp");
}

TEST(LimitsText, RunWithoutCuttingHasSixZeroLines) {
    tarn::Session s;
    ASSERT_TRUE(s.set_machine(tarn::testing::fixture_machine()).ok());
    // Both moves are rapids, so no limit time or count may be booked and the text has to equal
    // that of a default analysis.
    s.estimate("G0 X10 Y10\nG0 Z5\nM30\n", std::nullopt, tarn::RunOutputs{});
    ASSERT_TRUE(s.last_analysis().has_value());
    EXPECT_EQ(tarn::limits_text(*s.last_analysis()), tarn::limits_text(Analysis()));
}

TEST(TravelText, AxesOfTheMachineShortestForm) {
    tarn::Machine m;
    m.axes.resize(2);
    m.axes[0].letter = 'X';
    // The two axes mix fractional, whole, infinite and very small limits, because travel is
    // written in the shortest form rather than with fixed decimals.
    m.axes[0].travel_min = -0.5;
    m.axes[0].travel_max = 300.0;
    m.axes[1].letter = 'B';
    m.axes[1].travel_min = -std::numeric_limits<double>::infinity();
    m.axes[1].travel_max = 1e-7;
    EXPECT_EQ(tarn::travel_text(m), "X\t-0.5\t300\nB\t-inf\t0.0000001\n");
    // A Result holding an error is accepted in place of a machine and gives an empty text instead
    // of an error line.
    const tarn::Result<tarn::Machine> failed = tarn::make_error("cannot build");
    EXPECT_EQ(tarn::travel_text(failed), "");
}

TEST(SemanticsText, OneLinePerDisclosureInItsLanguage) {
    tarn::SemanticUse use;
    use.power_on_modal = true;
    use.cutter_comp = true;
    const auto rows = tarn::disclosure_rows(use, Lang::En);
    const auto lines = lines_of(tarn::semantics_text(rows));
    // The sizes must agree before the loop, because lines and rows are read with the same index.
    ASSERT_EQ(lines.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto fields = split(lines[i], '\t');
        // Exactly four fields also shows that no tab inside a name or note has leaked through as a
        // separator.
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[0], rows[i].key);
        EXPECT_TRUE(fields[1] == "assumed" || fields[1] == "not-modelled") << fields[1];
        EXPECT_EQ(fields[2], rows[i].name);
        EXPECT_EQ(fields[3], rows[i].note);
    }
    EXPECT_EQ(tarn::semantics_text({}), "");
}

TEST(DiagnosticLinesText, FieldsSeparatorsAndCap) {
    tarn::DiagnosticLine plain;
    plain.severity = "error";
    plain.code = "lex.unknown-byte";
    plain.line = 7;
    plain.count = 1;
    plain.message = "bad";
    tarn::DiagnosticLine messy = plain;
    messy.severity = "warning";
    messy.line = 0;
    messy.count = 3;
    messy.also = {9, 12};
    // Each tab, line feed and carriage return becomes one space of its own, so the CR LF pair
    // leaves two spaces: "a b c  d". Without this a message could add fields or lines.
    messy.message = "a\tb\nc\r\nd";
    const std::vector<tarn::DiagnosticLine> rows{plain, messy};
    // The extra line numbers are joined by a space in one field. The plain row has none, yet its
    // field stays as two adjacent tabs, which keeps the message in the sixth place.
    EXPECT_EQ(tarn::diagnostic_lines_text(rows),
              "error\tlex.unknown-byte\t7\t1\t\tbad\nwarning\tlex.unknown-byte\t0\t3\t9 12\ta b c  d\n");
    EXPECT_EQ(tarn::diagnostic_lines_text({}), "");

    // Five rows above the cap: the surplus is dropped without adding a line to say so.
    const std::vector<tarn::DiagnosticLine> many(tarn::kMaxDiagnosticLines + 5, plain);
    EXPECT_EQ(lines_of(tarn::diagnostic_lines_text(many)).size(), tarn::kMaxDiagnosticLines);
}

// Checks a listing: `fields` per line, exactly one default flag, ids in
// catalogue order.
void expect_listing(const std::string& text, std::size_t fields, std::size_t flag_field,
                    const std::vector<std::string>& ids, const std::string& default_id) {
    const auto lines = lines_of(text);
    // An ASSERT here leaves only this helper; the calling test carries on with its next listing.
    ASSERT_EQ(lines.size(), ids.size());
    int defaults = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto f = split(lines[i], '\t');
        ASSERT_EQ(f.size(), fields) << lines[i];
        EXPECT_EQ(f[0], ids[i]);
        EXPECT_EQ(f[flag_field], f[0] == default_id ? "1" : "0");
        // Adds one for each line flagged "1". The count below also catches a default_id that is
        // absent from ids, where every flag would rightly be "0".
        defaults += f[flag_field] == "1";
    }
    EXPECT_EQ(defaults, 1);
}

TEST(Listings, TemplatesAndClassesInEachLanguage) {
    std::vector<std::string> template_ids;
    for (const auto& t : tarn::templates()) template_ids.emplace_back(t.id);
    std::vector<std::string> class_ids;
    for (const auto& c : tarn::size_classes()) class_ids.emplace_back(c.id);
    // A fixed count, so adding or removing a template makes this test fail until the number is
    // changed too.
    ASSERT_EQ(template_ids.size(), 11u);
    // Ids, order and default flag have to be the same in each language; only the translated fields
    // may differ.
    for (Lang lang : {Lang::ZhHant, Lang::En, Lang::Ja}) {
        SCOPED_TRACE(static_cast<int>(lang));
        expect_listing(tarn::templates_text(lang), 6, 3, template_ids, "3axis");
        expect_listing(tarn::classes_text(lang), 4, 3, class_ids, "general");
    }
    const auto en = lines_of(tarn::templates_text(Lang::En));
    const auto& first = tarn::templates()[0];
    const auto fields = split(en[0], '\t');
    EXPECT_EQ(fields[1], first.name.en);
    EXPECT_EQ(fields[4], tarn::format_uint(first.axes));
    EXPECT_EQ(fields[5], "");  // "3axis" has no rotary label
}

TEST(Listings, MissingTranslationFallsBackToChinesePerField) {
    // Gaps are placed in different fields to show that each falls back by itself: in English the
    // first row takes the Chinese name but keeps "Suits". The default flag follows the id "3axis",
    // not the position, and a label empty in Chinese too stays empty.
    const tarn::Template catalogue[] = {
        {"4axis-x", {"四軸", "", "四軸J"}, {"說明", "Suits", ""}, {"A（轉台）", "", ""}, "", 4},
        {"3axis", {"三軸", "Three", "三軸J"}, {"三說明", "", "三J"}, {"", "", ""}, "", 3},
    };
    EXPECT_EQ(tarn::templates_text(catalogue, Lang::En),
              "4axis-x\t四軸\tSuits\t0\t4\tA（轉台）\n3axis\tThree\t三說明\t1\t3\t\n");
    EXPECT_EQ(tarn::templates_text(catalogue, Lang::Ja),
              "4axis-x\t四軸J\t說明\t0\t4\tA（轉台）\n3axis\t三軸J\t三J\t1\t3\t\n");
    // The tab inside the English note has to come out as a space, giving "Rapid 30", or the line
    // would have five fields.
    const tarn::SizeClass classes[] = {
        {"general", {"一般", "", "一般J"}, {"快速移動 30~40 m/min", "Rapid\t30", ""}, ""},
    };
    EXPECT_EQ(tarn::classes_text(classes, Lang::En), "general\t一般\tRapid 30\t1\n");
    EXPECT_EQ(tarn::classes_text(classes, Lang::Ja), "general\t一般J\t快速移動 30~40 m/min\t1\n");
}

TEST(Listings, Controllers) {
    EXPECT_EQ(tarn::controllers_text(Lang::ZhHant),
              "fanuc\tFanuc 系列\nsiemens\tSiemens 系列\nheidenhain\tHEIDENHAIN 系列\n");
    EXPECT_EQ(tarn::controllers_text(Lang::En),
              "fanuc\tFanuc series\nsiemens\tSiemens series\nheidenhain\tHEIDENHAIN series\n");
    EXPECT_EQ(tarn::controllers_text(Lang::Ja),
              "fanuc\tFanuc シリーズ\nsiemens\tSiemens シリーズ\nheidenhain\tHEIDENHAIN シリーズ\n");
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // argument at the comma inside the braces.
    EXPECT_EQ(tarn::controller_entries(Lang::En)[2], (tarn::ControllerEntry{"heidenhain", "HEIDENHAIN series"}));
}

// ---- Requirements ---------------------------------------------------------

TEST(RequirementsText, EmptyRecordGivesTheTwelveCategoryLines) {
    // Categories with nothing to report keep their line, so each one has a fixed index. Speeds and
    // counts show zero, and the feed factor is 1.
    EXPECT_EQ(tarn::requirements_text(tarn::Requirements{}, tarn::AxisRanges{}, nullptr),
              "WCS\t\nH\t\nTOOL\t\nTOOLNAME\t\nTOOLOFFSET\t\nCYCLE\t\nD\t\nSMAX\t0.000\nFMAX\t0.000\t1\n"
              "REFRET\t0\nFEAT\t\nAXISOFF\t\n");
}

TEST(RequirementsText, ListsNamesOffsetsAndFeatures) {
    tarn::Requirements r;
    // Offsets are stored from zero and written as G-code numbers: 0 becomes 54 and 1 becomes 55.
    r.work_offsets = {0, 1};
    r.h_numbers = {1, 12};
    r.tools = {5, 7};
    r.tool_names = {"SF12", "a\tb\nc"};
    // Each entry is written as a tool field and an offset field: a numbered tool as T5, a named
    // one in quotes. The carriage return in the last name becomes a space, like the tab and line
    // feed in tool_names.
    r.tool_offsets = {tarn::RequiredToolOffset{tarn::ToolRef::number(5), 1},
                      tarn::RequiredToolOffset{tarn::ToolRef::named("SF12"), 2},
                      tarn::RequiredToolOffset{tarn::ToolRef::named("x\ry"), 3}};
    r.cycles = {81, 83};
    r.d_numbers = {0, 2};
    // An exact tie at three decimals, so it is written as 12000.062 rather than 12000.063.
    r.max_spindle_speed = 12000.0625;
    r.max_feed = std::numeric_limits<double>::quiet_NaN();
    r.reference_returns = 3;
    r.tilt = true;
    r.rtcp = true;
    r.absent_axes = {'U', 'W'};
    EXPECT_EQ(tarn::requirements_text(r, tarn::AxisRanges{}, nullptr),
              "WCS\t54 55\nH\t1 12\nTOOL\t5 7\nTOOLNAME\tSF12\ta b c\n"
              "TOOLOFFSET\tT5\t1\t\"SF12\"\t2\t\"x y\"\t3\nCYCLE\t81 83\nD\t0 2\nSMAX\t12000.062\nFMAX\tNaN\t1\n"
              "REFRET\t3\nFEAT\ttilt rtcp\nAXISOFF\tU W\n");
    // With tilt cleared, rtcp must follow the tab directly, with no separator left over from the
    // absent feature.
    r = tarn::Requirements{};
    r.rtcp = true;
    // The line feeds on both sides of the search text make it match a whole line, not part of one.
    EXPECT_NE(tarn::requirements_text(r, tarn::AxisRanges{}, nullptr).find("\nFEAT\trtcp\n"), std::string::npos);
}

TEST(RequirementsText, AxisLinesNamedByTheInstalledMachine) {
    tarn::Requirements r;
    r.axes_moved = {4, 0, 2};  // slot order decides, not the record's order
    tarn::AxisRanges envelope;
    envelope[0] = tarn::AxisRange{-12.5, 300.0};
    envelope[1] = tarn::AxisRange{1.0, 2.0};  // not moved: no line
    // slot 2 moved but has no range: no line
    envelope[4] = tarn::AxisRange{-0.0, 90.0};
    // Moved axes without ranges add no AXIS line, so this text is the common start of the three
    // results below.
    const std::string head = tarn::requirements_text(r, tarn::AxisRanges{}, nullptr);

    // With no machine to supply letters, an axis is named by its slot number. The lower limit of
    // slot 4 keeps its negative zero.
    EXPECT_EQ(tarn::requirements_text(r, envelope, nullptr), head + "AXIS\t0\t-12.500\t300.000\nAXIS\t4\t-0.000\t90.000\n");

    tarn::Machine m;
    m.axes.resize(5);
    const char letters[] = {'X', 'Y', 'Z', 'A', 'B'};
    for (std::size_t i = 0; i < 5; ++i) m.axes[i].letter = static_cast<std::uint8_t>(letters[i]);
    // Slots 0 and 4 now take the letters X and B. The ranges still come from the envelope, as this
    // machine sets no travel of its own.
    EXPECT_EQ(tarn::requirements_text(r, envelope, &m), head + "AXIS\tX\t-12.500\t300.000\nAXIS\tB\t-0.000\t90.000\n");

    m.axes.resize(3);  // the installed machine has no axis at slot 4
    EXPECT_EQ(tarn::requirements_text(r, envelope, &m), head + "AXIS\tX\t-12.500\t300.000\nAXIS\t4\t-0.000\t90.000\n");
}

TEST(RequirementsText, FullRunListsMovedAxes) {
    tarn::Session s;
    ASSERT_TRUE(s.set_machine(tarn::testing::fixture_machine()).ok());
    s.estimate("G55 G90 G0 X10 Y-5\nG1 X20 F600\nM30\n", std::nullopt, tarn::RunOutputs{});
    ASSERT_TRUE(s.last_analysis().has_value());
    const auto& a = *s.last_analysis();
    // Taking the address of the dereferenced machine gives the plain pointer the function expects;
    // the machine was installed above, so there is one to point to.
    const auto lines = lines_of(tarn::requirements_text(a.requirements, a.machine_envelope, &*s.machine()));
    // Twelve category lines plus at least one axis line, which makes the fixed indices 8 and 12
    // below valid.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "WCS\t54 55");  // G54 is in force from the start
    EXPECT_EQ(lines[8], "FMAX\t600.000\t1");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // that leaves the range itself open.
    EXPECT_EQ(lines[12].rfind("AXIS\tX\t", 0), 0u) << lines[12];
}

// The highest feed is written as programmed, with the factor that turns it into
// mm/min; feeds in more than one unit give mm/min and no factor.
TEST(RequirementsText, HighestFeedInTheProgramsUnit) {
    struct Case {
        tarn::ControllerFamily controller;
        const char* program;
        const char* fmax;
    };
    // The inch program keeps its 20 with factor 25.4, and the Heidenhain inch program its 250 with
    // factor 2.54. In the mixed program 20 in/min is 508 mm/min, which beats the later 300, so 508
    // is written with an empty factor. Without a feed the line reads 0 with factor 1.
    const Case cases[] = {
        {tarn::ControllerFamily::Fanuc, "G21 G90 G94\nG1 X10 F200.\nX20 F1500.\nM30\n", "FMAX\t1500.000\t1"},
        {tarn::ControllerFamily::Fanuc, "G20 G90 G94\nG0 X0 Y0 Z1.\nG1 Z-0.1 F10.\nX4. F20.\nM30\n", "FMAX\t20.000\t25.4"},
        {tarn::ControllerFamily::Heidenhain, "BEGIN PGM A INCH\nL X+1 R0 F100\nL X+2 F250\nEND PGM A INCH\n",
         "FMAX\t250.000\t2.54"},
        {tarn::ControllerFamily::Fanuc, "G20 G90 G94\nG1 X1. F20.\nG21\nG1 X30. F300.\nM30\n", "FMAX\t508.000\t"},
        {tarn::ControllerFamily::Fanuc, "G0 X10\nM30\n", "FMAX\t0.000\t1"},
    };
    for (const Case& c : cases) {
        // A new session for each case keeps the controller and analysis of one program out of the
        // next.
        tarn::Session s;
        s.set_controller(c.controller);
        ASSERT_TRUE(s.set_machine(tarn::testing::fixture_machine()).ok());
        s.estimate(c.program, std::nullopt, tarn::RunOutputs{});
        ASSERT_TRUE(s.last_analysis().has_value()) << c.program;
        // Empty ranges suppress the axis lines; FMAX stays at index 8 either way, since axis lines
        // come after the categories.
        const auto lines = lines_of(tarn::requirements_text(s.last_analysis()->requirements, tarn::AxisRanges{}, nullptr));
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ(lines[8], c.fmax) << c.program;
    }
}

// ---- Result digest ----------------------------------------------------------

TEST(Diagnosis, FreshSessionHasAnEmptyHash) {
    tarn::Session s;
    EXPECT_EQ(s.diagnosis(), "HASH\t\nSCALE\t0\t0\n");
    // The estimate runs without a machine, so the hash stays empty while the scale already counts
    // the two source lines. Only the prefix is compared, which leaves the second number open.
    s.estimate("G1 X1 F100\nM30\n", std::nullopt, tarn::RunOutputs{});
    EXPECT_EQ(s.diagnosis().rfind("HASH\t\nSCALE\t2\t", 0), 0u) << s.diagnosis();
}

TEST(Diagnosis, SemanticRowsInChineseAndCountsPerCode) {
    tarn::Session s;
    const std::string machine = tarn::testing::fixture_machine();
    ASSERT_TRUE(s.set_machine(machine).ok());
    // The session speaks English on purpose: the expected SEM rows below are built in Chinese, so
    // the digest must not follow the session's language.
    s.set_lang(Lang::En);
    s.estimate("G1 X1 F100\nM30\n", std::nullopt, tarn::RunOutputs{});
    ASSERT_TRUE(s.last_analysis().has_value());
    // A copy, so that the edits below leave the session's own analysis as the run produced it.
    std::optional<Analysis> last = s.last_analysis();
    Analysis& a = *last;
    a.semantic_use.cutter_comp = true;
    a.semantic_use.power_on_modal = true;
    a.source_lines = 12;
    a.blocks_executed = 9;

    tarn::DiagnosticList list;
    tarn::Diagnostic secret;
    secret.code = "parse.bad-word";
    secret.severity = tarn::Severity::Error;
    secret.message = "SECRET-PROGRAM-TEXT";
    list.push(secret);
    tarn::Diagnostic repeated = secret;
    repeated.code = "interp.repeat";
    repeated.severity = tarn::Severity::Warning;
    // The record's own repeat count must not reach the digest: this one record is expected as 1,
    // not 7.
    repeated.count = 7;
    list.push(repeated);
    secret.severity = tarn::Severity::Fatal;  // listed as "error": same pair
    list.push(secret);
    a.diagnostic_counts = tarn::diagnostic_counts(list);

    std::string expected = "HASH\t" + tarn::format_machine_hash(tarn::machine_text_hash(machine)) + "\nSCALE\t12\t9\n";
    for (const auto& row : tarn::disclosure_rows(a.semantic_use, Lang::ZhHant)) {
        expected += "SEM\t" + std::string(row.key) + "\t" + std::string(tarn::disclosure_kind(row)) + "\t" +
                    std::string(row.name) + "\t" + row.note + "\n";
    }
    // The code pushed as Error and again as Fatal forms one row with a count of 2. Rows follow the
    // order in which the codes first appeared.
    expected += "DIAG\tparse.bad-word\terror\t2\nDIAG\tinterp.repeat\twarning\t1\n";
    // Two separate checks: the session's digest equals the one built from its unedited analysis,
    // and the edited copy then has to match the expected text in full.
    EXPECT_EQ(s.diagnosis(), tarn::diagnosis_text(s.machine_hash(), s.last_analysis()));
    const std::string digest = tarn::diagnosis_text(s.machine_hash(), last);
    EXPECT_EQ(digest, expected);
    // The pushed message may not appear: DIAG rows carry only code, severity and count.
    EXPECT_EQ(digest.find("SECRET"), std::string::npos);
    EXPECT_NE(digest.find("SEM\tcutter-comp\t"), std::string::npos);
}

TEST(Diagnosis, ProgramTextNeverAppears) {
    tarn::Session s;
    s.estimate("G1 X1 F100\nG999 QZXWV#@!\n(PROGRAMCOMMENT)\nM30\n", std::nullopt, tarn::RunOutputs{});
    ASSERT_TRUE(s.last_analysis().has_value());
    // Without a finding the searches below would pass on an empty digest and prove nothing.
    ASSERT_FALSE(s.last_analysis()->diagnostic_lines.empty());
    const std::string digest = s.diagnosis();
    EXPECT_NE(digest.find("\nDIAG\t"), std::string::npos) << digest;
    for (const char* fragment : {"G999", "QZXWV", "PROGRAMCOMMENT"}) {
        EXPECT_EQ(digest.find(fragment), std::string::npos) << fragment;
    }
    // Whole messages are searched for as well, because they can quote program text in forms the
    // fragments above do not cover.
    for (const auto& line : s.last_analysis()->diagnostic_lines) {
        EXPECT_EQ(digest.find(line.message), std::string::npos) << line.message;
    }
}

}  // namespace

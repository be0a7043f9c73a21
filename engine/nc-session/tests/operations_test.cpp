// Several operations estimated one by one and summed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "session_fixture.hpp"
#include "tarn/interp/records.hpp"
#include "tarn/session/operations.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

Session fixture_session(const testing::FixtureValues& values = {}) {
    Session session;
    EXPECT_TRUE(session.set_machine(testing::fixture_machine(values)).ok());
    return session;
}

// `lines` lines: a cut, comment lines, M30 last; `m8_line` (1-based, 0 for
// none) holds an M8, which the run lists as ignored on that line.
std::string operation(int lines, int m8_line = 0, bool final_feed = true) {
    std::vector<std::string> rows;
    rows.push_back("G90 G1 X50. F6000");
    for (int i = 2; i < lines; ++i) rows.push_back("(filler)");
    rows.push_back("M30");
    if (m8_line > 0) rows[static_cast<std::size_t>(m8_line - 1)] = "M8";
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += rows[i];
        if (i + 1 < rows.size() || final_feed) text += '\n';
    }
    return text;
}

std::vector<std::uint32_t> lines_of_code(const DiagnosticList& list, std::string_view code) {
    std::vector<std::uint32_t> lines;
    for (const Diagnostic& d : list.records) {
        if (d.code == code) lines.push_back(d.pos.line);
    }
    return lines;
}

const ToolRow* row_of(const Breakdown& b, std::uint32_t tool) {
    for (const ToolRow& row : b.tool_rows) {
        if (row.tool == tool) return &row;
    }
    return nullptr;
}

double row_seconds(const ToolRow& row) { return row.class_seconds[0] + row.class_seconds[1] + row.class_seconds[2]; }

TEST(AnalyzeOps, EmptySetGivesNoOperationsAndAnEmptyAnalysis) {
    Session session = fixture_session();
    const std::string text = operation(3);
    const std::vector<std::string_view> one = {text, text};
    session.analyze_ops(one, std::nullopt, RunOutputs{});
    ASSERT_EQ(session.operations().size(), 2u);

    session.analyze_ops({}, 12.0, RunOutputs{});
    EXPECT_TRUE(session.operations().empty());
    ASSERT_TRUE(session.last_analysis().has_value());
    const Analysis& a = *session.last_analysis();
    EXPECT_EQ(a.total_seconds, 0.0);
    EXPECT_EQ(a.source_lines, 0u);
    EXPECT_EQ(a.text_report, "");
    EXPECT_TRUE(a.diagnostics.records.empty());
    EXPECT_TRUE(a.operation_times.empty());
    EXPECT_TRUE(a.breakdown.tool_rows.empty());
}

TEST(AnalyzeOps, LinesAndDiagnosticsInTheJoinedNumbering) {
    Session session = fixture_session();
    const std::string first = operation(100);
    const std::string second = operation(50, 7);
    const std::string third = operation(20, 3, false);  // no final line feed
    const std::vector<std::string_view> texts = {first, second, third};
    session.analyze_ops(texts, std::nullopt, RunOutputs{});

    ASSERT_EQ(session.operations().size(), 3u);
    EXPECT_EQ(session.operations()[0].lines, 100u);
    EXPECT_EQ(session.operations()[1].lines, 50u);
    EXPECT_EQ(session.operations()[2].lines, 20u);
    // Each operation keeps its own findings in its own numbering.
    EXPECT_EQ(lines_of_code(session.operations()[1].diagnostics, "interp.ignored-m"), (std::vector<std::uint32_t>{7}));

    const Analysis& a = *session.last_analysis();
    EXPECT_TRUE(a.several_operations);
    EXPECT_EQ(lines_of_code(a.diagnostics, "interp.ignored-m"), (std::vector<std::uint32_t>{107, 153}));
    EXPECT_EQ(a.source_lines, 170u);
    EXPECT_EQ(a.next_line_offset, 170u);
    ASSERT_EQ(a.operation_times.size(), 3u);
    double sum = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.operation_times[i], session.operations()[i].total, 1e-9);
        EXPECT_GT(session.operations()[i].total, 0.0);
        sum += session.operations()[i].total;
    }
    EXPECT_NEAR(a.total_seconds, sum, 1e-9);
    EXPECT_FALSE(a.text_report.empty());
}

TEST(AnalyzeOps, EmptyOperationTakesOneLine) {
    Session session = fixture_session();
    const std::string first = operation(2);
    const std::string last = operation(3, 1);
    const std::vector<std::string_view> texts = {first, "", last};
    session.analyze_ops(texts, std::nullopt, RunOutputs{});
    ASSERT_EQ(session.operations().size(), 3u);
    EXPECT_EQ(session.operations()[1].lines, 1u);
    const Analysis& a = *session.last_analysis();
    EXPECT_EQ(lines_of_code(a.diagnostics, "interp.ignored-m"), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(a.source_lines, 6u);
    EXPECT_EQ(a.next_line_offset, 6u);
}

TEST(AnalyzeOps, NumberedToolSummedAcrossOperations) {
    Session session = fixture_session();
    const std::string a = "T1 M6\nG90 G1 X100. F3000\nM30\n";
    const std::string b = "T1 M6\nG90 G1 X40. F3000\nT2 M6\nG1 Y30.\nM30\n";
    const std::vector<std::string_view> texts = {a, b, a};
    session.analyze_ops(texts, std::nullopt, RunOutputs{});
    const Breakdown& combined = session.last_analysis()->breakdown;
    const ToolRow* one = row_of(combined, 1);
    const ToolRow* two = row_of(combined, 2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    double expected_one = 0.0;
    for (const Operation& op : session.operations()) {
        if (const ToolRow* own = row_of(op.breakdown, 1)) expected_one += row_seconds(*own);
    }
    EXPECT_NEAR(row_seconds(*one), expected_one, 1e-9);
    EXPECT_NEAR(row_seconds(*two), row_seconds(*row_of(session.operations()[1].breakdown, 2)), 1e-9);
    EXPECT_EQ(std::count_if(combined.tool_rows.begin(), combined.tool_rows.end(),
                            [](const ToolRow& r) { return r.tool == 1; }),
              1);
    EXPECT_EQ(combined.tool_changes, 4u);
}

TEST(AnalyzeOps, NamedToolsStayApartByName) {
    testing::FixtureValues values;
    values.controller = "siemens";
    Session session = fixture_session(values);
    const std::string a = "T=\"A\"\nM6\nG90 G1 X100. F3000\nM30\n";
    const std::string b = "T=\"B\"\nM6\nG90 G1 X20. F3000\nM30\n";
    const std::string c = "T=\"B\"\nM6\nG90 G1 X30. F3000\nT=\"A\"\nM6\nG1 X60.\nM30\n";
    const std::vector<std::string_view> texts = {a, b, c};
    session.analyze_ops(texts, std::nullopt, RunOutputs{});
    ASSERT_EQ(session.operations()[1].breakdown.tool_names, (std::vector<std::string>{"B"}));

    const Breakdown& combined = session.last_analysis()->breakdown;
    ASSERT_EQ(combined.tool_names, (std::vector<std::string>{"A", "B"}));
    const ToolRow* named_a = row_of(combined, kNamedToolBase);
    const ToolRow* named_b = row_of(combined, kNamedToolBase + 1);
    ASSERT_NE(named_a, nullptr);
    ASSERT_NE(named_b, nullptr);
    // A: all of operation 1 and the second tool of operation 3; B: the rest.
    const Breakdown& op1 = session.operations()[0].breakdown;
    const Breakdown& op2 = session.operations()[1].breakdown;
    const Breakdown& op3 = session.operations()[2].breakdown;
    ASSERT_EQ(op3.tool_names, (std::vector<std::string>{"B", "A"}));
    EXPECT_NEAR(row_seconds(*named_a),
                row_seconds(*row_of(op1, kNamedToolBase)) + row_seconds(*row_of(op3, kNamedToolBase + 1)), 1e-9);
    EXPECT_NEAR(row_seconds(*named_b),
                row_seconds(*row_of(op2, kNamedToolBase)) + row_seconds(*row_of(op3, kNamedToolBase)), 1e-9);
}

TEST(AnalyzeOps, NamesFromTheFileMapWhereItHasThem) {
    Session session = fixture_session();
    ASSERT_TRUE(session.set_file_map("op10.nc\t1\t3\n\t4\t3\n").ok());
    const std::string text = operation(3);
    const std::vector<std::string_view> texts = {text, text, text};
    session.analyze_ops(texts, std::nullopt, RunOutputs{});
    ASSERT_EQ(session.operations().size(), 3u);
    EXPECT_EQ(session.operations()[0].name, std::optional<std::string>("op10.nc"));
    EXPECT_FALSE(session.operations()[1].name.has_value());  // an empty name
    EXPECT_FALSE(session.operations()[2].name.has_value());  // no entry
}

TEST(AnalyzeOps, CarriedRunWidensTheEnvelopeFromItsOwnFirstMove) {
    Session session = fixture_session();
    const std::string first = "G90 G0 X100. Y5.\nG1 X120. F3000\nM30\n";
    const std::string last = "G90 G0 X110. Y8.\nG1 X130. F3000\nM30\n";
    const std::vector<std::string_view> texts = {first, last};
    session.analyze_ops(texts, std::nullopt, RunOutputs{});
    const Analysis& a = *session.last_analysis();
    // The last operation's start at the origin is not part of the envelope.
    ASSERT_TRUE(a.breakdown.program_range[0].has_value());
    EXPECT_EQ(*a.breakdown.program_range[0], (AxisRange{100.0, 130.0}));
    EXPECT_EQ(*a.breakdown.program_range[1], (AxisRange{5.0, 8.0}));
    ASSERT_TRUE(a.machine_envelope[0].has_value());
    EXPECT_EQ(a.machine_envelope[0]->max, 130.0);
    EXPECT_LE(a.machine_envelope[0]->min, 100.0);
}

TEST(AnalyzeOps, LabelCountsTheFileMapInTheSessionLanguage) {
    Session session = fixture_session();
    session.set_lang(Lang::En);
    ASSERT_TRUE(session.set_file_map("a\t1\t3\nb\t4\t3\nc\t7\t3\nd\t10\t3\n").ok());
    const std::string text = operation(3);
    const std::vector<std::string_view> texts = {text, text};
    session.analyze_ops(texts, std::nullopt, RunOutputs{});
    ASSERT_TRUE(session.report_inputs().has_value());
    EXPECT_EQ(session.report_inputs()->program_label, "4 operations");
    EXPECT_TRUE(session.report_inputs()->several_operations);
    EXPECT_NE(session.last_analysis()->text_report.find("4 operations"), std::string::npos);

    session.set_lang(Lang::Ja);
    ASSERT_TRUE(session.set_file_map("").ok());
    session.analyze_ops(texts, std::nullopt, RunOutputs{});
    EXPECT_EQ(session.report_inputs()->program_label, "1 工程");
}

TEST(AnalyzeOps, EstimateAfterwardsClearsTheOperations) {
    Session session = fixture_session();
    const std::string text = operation(3);
    const std::vector<std::string_view> texts = {text, text};
    session.analyze_ops(texts, 30.0, RunOutputs{true, false, false});
    ASSERT_EQ(session.operations().size(), 2u);
    EXPECT_FALSE(session.operations()[0].trajectory.empty());
    EXPECT_EQ(session.last_analysis()->cam_seconds, std::optional<double>(30.0));
    EXPECT_FALSE(session.last_analysis()->trajectory.empty());
    session.estimate(text, std::nullopt, RunOutputs{});
    EXPECT_TRUE(session.operations().empty());
    EXPECT_FALSE(session.last_analysis()->several_operations);
}

// Two operations and what the sum refers to. Lists that keep the order of
// first use are given for each order; everything else is the same either way.
struct RequirementsPair {
    const char* name;
    const char* controller;
    const char* a;
    const char* b;
    std::vector<std::uint32_t> tools;
    std::vector<std::string> names_ab;
    std::vector<std::string> names_ba;
    std::vector<std::uint16_t> h;
    std::vector<std::uint8_t> wcs;
    std::vector<std::uint16_t> cycles;
    std::vector<std::uint8_t> axes;
    std::vector<std::uint8_t> absent;
    double speed;
    double feed;
    double factor;
    std::uint32_t returns;
};

const RequirementsPair kRequirementPairs[] = {
    {"ToolsOffsetsAndWorkOffsets", "",
     "O10\nT1 M06\nG55 G00 X-60. Y-40. S3000 M03\nG43 H01 Z5.\nG01 Z0. F1500.\nX60.\nG00 Z50.\nM30\n",
     "O20\nT2 M06\nG54 G00 X-20. Y0. S2500 M03\nG43 H02 Z20.\nG99 G81 X-20. Y0. Z-10. R2. F300.\nX0.\n"
     "G80 G00 Z50.\nM30\n",
     {1, 2}, {}, {}, {1, 2}, {0, 1}, {81}, {0, 1, 2}, {}, 3000.0, 1500.0, 1.0, 0},
    {"SameToolAndOffsetOnce", "", "T3 M6\nG43 H3 Z10.\nG1 X5. F200.\nM30\n",
     "T3 M6\nG43 H3 Z20.\nG83 X0. Y0. Z-5. R1. Q1. F100.\nG80\nM30\n", {3}, {}, {}, {3}, {0}, {83}, {0, 2},
     {}, 0.0, 200.0, 1.0, 0},
    {"ToolsByName", "siemens", "T=\"DRILL\"\nM6\nG90 G1 X10. F300\nM30\n",
     "T=\"MILL\"\nM6\nT=\"DRILL\"\nM6\nG90 G1 Y10. F900\nM30\n", {}, {"DRILL", "MILL"}, {"MILL", "DRILL"}, {}, {0},
     {}, {0, 1}, {}, 0.0, 900.0, 1.0, 0},
    {"AxesTheMachineLacks", "", "G90 G1 X10. F100.\nM30\n", "G90 G1 Z-2. A30. F100.\nB10.\nM30\n", {}, {}, {}, {},
     {0}, {}, {0, 2}, {'A', 'B'}, 0.0, 100.0, 1.0, 0},
    {"InchAndMetricMixed", "", "G20 G90 G1 X1. F10.\nM30\n", "G21 G90 G1 X10. F100.\nM30\n", {}, {}, {}, {}, {0},
     {}, {0}, {}, 0.0, 254.0, 0.0, 0},
    {"InchBesideAnOperationWithoutFeed", "", "G90 G0 X10.\nM30\n", "G20 G90 G1 X1. F10.\nM30\n", {}, {}, {}, {},
     {0}, {}, {0}, {}, 0.0, 254.0, 25.4, 0},
    {"ReferenceReturnsAdded", "", "G91 G28 Z0.\nG90 G1 X5. F100.\nM30\n", "G91 G28 Z0.\nG91 G30 Z0.\nM30\n", {}, {},
     {}, {}, {0}, {}, {0}, {}, 0.0, 100.0, 1.0, 3},
    {"OperationWithoutMotionOrTool", "", "M30\n", "T5 M6\nS1200 M3\nG90 G1 Y7. F700.\nM30\n", {5}, {}, {}, {}, {0},
     {}, {1}, {}, 1200.0, 700.0, 1.0, 0},
};

class MergedRequirements : public ::testing::TestWithParam<RequirementsPair> {};

TEST_P(MergedRequirements, SumOfBothOperationsInEitherOrder) {
    const RequirementsPair& p = GetParam();
    testing::FixtureValues values;
    values.controller = p.controller;
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "b then a" : "a then b");
        Session session = fixture_session(values);
        const std::vector<std::string_view> texts =
            swapped ? std::vector<std::string_view>{p.b, p.a} : std::vector<std::string_view>{p.a, p.b};
        session.analyze_ops(texts, std::nullopt, RunOutputs{});
        const Analysis& a = *session.last_analysis();
        const Requirements& r = a.requirements;
        EXPECT_EQ(r.tools, p.tools);
        EXPECT_EQ(r.tool_names, swapped ? p.names_ba : p.names_ab);
        EXPECT_EQ(r.h_numbers, p.h);
        EXPECT_EQ(r.work_offsets, p.wcs);
        EXPECT_EQ(r.cycles, p.cycles);
        EXPECT_EQ(r.axes_moved, p.axes);
        EXPECT_EQ(r.absent_axes, p.absent);
        EXPECT_EQ(r.max_spindle_speed, p.speed);
        EXPECT_NEAR(r.max_feed, p.feed, 1e-9);
        EXPECT_EQ(r.max_feed_factor, p.factor);
        EXPECT_EQ(r.reference_returns, p.returns);

        // The summary is the sum of the rows, and its classes add up to it.
        ASSERT_EQ(session.operations().size(), 2u);
        EXPECT_NEAR(a.total_seconds, session.operations()[0].total + session.operations()[1].total, 1e-9);
        const auto& c = a.breakdown.class_seconds;
        EXPECT_NEAR(c[0] + c[1] + c[2], a.total_seconds, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, MergedRequirements, ::testing::ValuesIn(kRequirementPairs),
                         [](const ::testing::TestParamInfo<RequirementsPair>& info) { return info.param.name; });

TEST(MergeRequirements, ToolCompensationsInOrderOfFirstUse) {
    Requirements a;
    a.tool_offsets = {{ToolRef::number(2), 1}, {ToolRef::number(1), 1}};
    Requirements b;
    b.tool_offsets = {{ToolRef::number(1), 1}, {ToolRef::number(3), 2}};
    merge_requirements(a, b);
    EXPECT_EQ(a.tool_offsets, (std::vector<RequiredToolOffset>{
                                  {ToolRef::number(2), 1}, {ToolRef::number(1), 1}, {ToolRef::number(3), 2}}));
}

TEST(MergeBreakdown, ToolRowsStayWithinTheCap) {
    Breakdown combined;
    for (std::uint32_t round = 0; round < 2; ++round) {
        Breakdown op;
        for (std::uint32_t t = 1; t <= 50; ++t) {
            ToolRow row;
            row.tool = round * 50 + t;
            row.class_seconds = {1.0, 0.0, 0.0};
            op.tool_rows.push_back(row);
        }
        op.class_seconds = {50.0, 0.0, 0.0};
        merge_breakdown(combined, op);
    }
    EXPECT_EQ(combined.tool_rows.size(), kMaxToolRows);
    double booked = 0.0;
    for (const ToolRow& row : combined.tool_rows) booked += row_seconds(row);
    EXPECT_EQ(booked, 100.0);  // nothing lost past the cap: it shares the last row
    EXPECT_EQ(combined.class_seconds[0], 100.0);
}

}  // namespace
}  // namespace tarn

#include "tarn/report/xlsx_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "report_fixture.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/report/xlsx_package.hpp"

namespace tarn {
namespace {

using report_fixture::ReportInputs;

// The operations of a run kept beside their views.
struct Ops {
    std::vector<std::string> names;
    std::vector<Breakdown> breakdowns;
    std::vector<DiagnosticList> diagnostics;
    std::vector<SemanticUse> uses;

    std::vector<OperationView> views() const {
        std::vector<OperationView> out;
        for (std::size_t i = 0; i < breakdowns.size(); ++i) {
            out.push_back(OperationView{names[i], &breakdowns[i], &diagnostics[i], &uses[i], std::nullopt, {}});
        }
        return out;
    }
};

Ops operations(std::size_t n, double seconds_each = 10.0) {
    Ops ops;
    for (std::size_t i = 0; i < n; ++i) {
        ops.names.push_back("OP" + format_uint((i + 1) * 10));
        Breakdown b;
        b.class_seconds = {seconds_each, 1.0, 2.0};
        b.source_lines = 10;
        b.blocks_executed = 12;
        b.motion_segments = 8;
        ops.breakdowns.push_back(b);
    }
    ops.diagnostics.resize(n);
    ops.uses.resize(n);
    return ops;
}

std::vector<Sheet> sheets_of(const ReportInputs& in, const ReportOptions& options = {}, Lang lang = Lang::En,
                             const Ops& ops = {}) {
    const std::vector<OperationView> views = ops.views();
    return workbook_sheets(in.program_name, in.machine, in.breakdown, in.semantic_use, in.diagnostics,
                           in.cam_seconds, in.file_map, in.operation_times, views, options, lang);
}

std::vector<std::string> names_of(const std::vector<Sheet>& sheets) {
    std::vector<std::string> names;
    for (const Sheet& s : sheets) names.push_back(s.name);
    return names;
}

// A row as "kind:value" cells joined by " | "; Empty is "_". Counts (lines,
// blocks, segments, tool changes) are whole-number cells "C:", seconds and
// lengths "N:".
std::string row_text(const SheetRow& row) {
    std::string out;
    for (const Cell& c : row) {
        if (!out.empty()) out += " | ";
        switch (c.kind) {
            case CellKind::Empty: out += "_"; break;
            case CellKind::Text: out += "T:" + c.text; break;
            case CellKind::Header: out += "H:" + c.text; break;
            case CellKind::Title: out += "Title:" + c.text; break;
            case CellKind::Bold: out += "B:" + c.text; break;
            case CellKind::Number: out += "N:" + format_shortest(c.number); break;
            case CellKind::Percent: out += "P:" + format_fixed(c.number, 4); break;
            case CellKind::Count: out += "C:" + format_shortest(c.number); break;
        }
    }
    return out;
}

std::vector<std::string> rows_of(const Sheet& sheet) {
    std::vector<std::string> rows;
    for (const SheetRow& row : sheet.rows) rows.push_back(row_text(row));
    return rows;
}

const Sheet* find_sheet(const std::vector<Sheet>& sheets, std::string_view name) {
    for (const Sheet& s : sheets) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

TEST(Workbook, SheetPresence) {
    const std::vector<std::string> sections = {"Summary",
                                               "Per tool",
                                               "What limits the time",
                                               "Semantic parameter sources",
                                               "Per operation",
                                               "Diagnostics"};
    ReportOptions hidden;
    hidden.show_per_tool = hidden.show_limits = hidden.show_scale = false;
    hidden.show_travel = hidden.show_semantic = hidden.show_diagnostics = false;
    const auto with = [](std::vector<std::string> names, std::vector<std::string> more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    struct Case {
        const char* what;
        std::function<void(ReportInputs&)> change;
        ReportOptions options;
        std::size_t ops;
        std::vector<std::string> sheets;
    };
    const Case cases[] = {
        {"defaults, rich run", nullptr, {}, 0, sections},
        {"defaults, empty program", [](ReportInputs& in) { in = report_fixture::empty_program(); }, {}, 0,
         {"Summary", "Per tool"}},
        {"every switch off", nullptr, hidden, 0, {"Summary", "Per operation"}},
        {"every switch off, two operations", nullptr, hidden, 2, {"Summary", "Per operation", "OP10", "OP20"}},
        {"one operation", nullptr, {}, 1, sections},
        {"two operations", nullptr, {}, 2, with(sections, {"OP10", "OP20"})},
        {"twenty operations", nullptr, {}, 20, with(sections, {"OP10", "OP20", "OP30", "OP40", "OP50", "OP60",
                                                                "OP70", "OP80", "OP90", "OP100", "OP110", "OP120",
                                                                "OP130", "OP140", "OP150", "OP160", "OP170",
                                                                "OP180", "OP190", "OP200"})},
        {"21 operations", nullptr, {}, 21, sections},
        {"total 0", [](ReportInputs& in) { in.breakdown.class_seconds = {0, 0, 0}; }, {}, 0,
         {"Summary", "Per tool", "What limits the time", "Semantic parameter sources", "Diagnostics"}},
        {"more operation times than files", [](ReportInputs& in) { in.operation_times.push_back(1.0); }, {}, 0,
         {"Summary", "Per tool", "What limits the time", "Semantic parameter sources", "Diagnostics"}},
        // The files after the operations are subprogram files run inside them.
        {"fewer operation times than files", [](ReportInputs& in) { in.operation_times.pop_back(); }, {}, 0,
         {"Summary", "Per tool", "What limits the time", "Semantic parameter sources", "Per operation",
          "Diagnostics"}},
        {"only ignored diagnostics and no limits",
         [](ReportInputs& in) {
             in.diagnostics = DiagnosticList{};
             in.diagnostics.push(report_fixture::diagnostic(Severity::Ignored, "interp.code-ignored", 3, "M08"));
             in.breakdown.cause_seconds = {};
             in.semantic_use = SemanticUse{};
         },
         {}, 0, {"Summary", "Per tool", "Per operation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportInputs in = report_fixture::rich_run();
        if (c.change) c.change(in);
        const std::vector<Sheet> sheets = sheets_of(in, c.options, Lang::En, operations(c.ops));
        EXPECT_EQ(names_of(sheets), c.sheets);
        for (std::size_t i = 1; i < sheets.size(); ++i) EXPECT_TRUE(sheets[i].freeze_header) << sheets[i].name;
        EXPECT_FALSE(sheets[0].freeze_header);
    }

    // An operation without time of its own gets no sheet.
    Ops ops = operations(3);
    ops.breakdowns[1].class_seconds = {0, 0, 0};
    EXPECT_EQ(names_of(sheets_of(report_fixture::rich_run(), hidden, Lang::En, ops)),
              (std::vector<std::string>{"Summary", "Per operation", "OP10", "OP30"}));
}

TEST(Workbook, SummaryOfTheRichRun) {
    ReportInputs in = report_fixture::rich_run();
    ReportOptions options;
    options.company = "  Acme  ";
    options.customer = " \t ";
    options.date = "2026-12-12";
    options.note = "\n rush order \n";
    const std::vector<Sheet> sheets = sheets_of(in, options);
    const std::vector<std::string> expected = {
        "Title:NC cycle time estimate",
        "_",
        "T:Company | T:Acme",
        "T:Date | T:2026-12-12",
        "T:Program | T:bracket-op10",
        "T:Machine | T:VMC-850 五面",
        "T:Calibration | T:T1 parameter file",
        "T:Software version | T:0.3.1",
        "T:Files | T:bracket-op10.nc, 子程式 O1234.nc",
        "_",
        "T:Note | T:rush order",
        "_",
        "H:Item | H:Time | H:Seconds",
        "B:Estimated cycle time | B:10m 51s | N:650.95",
        "T:Your existing estimate | T:10m 00s | N:600",
        "B:Difference | B:+0m 51s | N:" + format_shortest(650.95 - 600.0),
        "T:Difference（%） | _ | P:0.0849",
        "_",
        "B:Time breakdown",
        "H:Item | H:Seconds | H:Time | H:Share",
        "T:Cutting | N:605.25 | T:10m 05s | P:0.9298",
        "T:Rapid | N:31.7 | T:0m 32s | P:0.0487",
        "T:Idle | N:14 | T:0m 14s | P:0.0215",
        "B:Total | N:650.95 | B:10m 51s | P:1.0000",
        "_",
        "B:Program size",
        "H:Item | H:Value | H:Note",
        "T:Source lines | C:160 | T:",
        "T:Blocks executed | C:1480 | T:after macro and subprogram expansion",
        "T:Motion segments | C:2210 | T:arcs are split into several segments",
        "T:Path samples | C:1242 | T:sample points for the 3D view",
        "T:Tool changes | C:3 | T:",
        "_",
        "B:Travel check",
        "H:Axis | H:Range used (min) | H:Range used (max) | H:Span | H:Machine travel | H:Fits",
        "T:X | N:-430 | N:440 | N:870 | N:850 | T:no",
        "T:Y | N:-120.25 | N:130 | N:250.25 | N:500 | T:yes",
        "T:Z | N:-95.5 | N:50 | N:145.5 | N:500 | T:yes",
        "T:B | N:-30 | N:45 | N:75 | N:240 | T:yes",
    };
    EXPECT_EQ(rows_of(sheets[0]), expected);
    EXPECT_EQ(sheets[0].widths, (std::vector<double>{24, 34, 14, 12, 14, 12}));

    // Switched off, program size and travel leave the summary.
    ReportOptions hidden;
    hidden.show_scale = hidden.show_travel = false;
    const std::vector<std::string> short_rows = rows_of(sheets_of(in, hidden)[0]);
    EXPECT_EQ(short_rows.back(), "B:Total | N:650.95 | B:10m 51s | P:1.0000");
}

TEST(Workbook, CamComparisonAndZeroTotal) {
    ReportInputs in = report_fixture::rich_run();
    in.cam_seconds = 700.0;  // above the estimate: a minus sign and negative values
    std::vector<std::string> rows = rows_of(sheets_of(in)[0]);
    auto at = std::find(rows.begin(), rows.end(), "B:Estimated cycle time | B:10m 51s | N:650.95");
    ASSERT_NE(at, rows.end());
    EXPECT_EQ(at[1], "T:Your existing estimate | T:11m 40s | N:700");
    EXPECT_EQ(at[2], "B:Difference | B:\xE2\x88\x92" "0m 49s | N:" + format_shortest(650.95 - 700.0));
    EXPECT_EQ(at[3], "T:Difference（%） | _ | P:-0.0701");

    for (const std::optional<double> cam : {std::optional<double>{}, std::optional<double>{0.0}}) {
        in.cam_seconds = cam;
        rows = rows_of(sheets_of(in)[0]);
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [](const std::string& r) { return r.find("existing") != std::string::npos; }),
                  0);
    }

    in.breakdown.class_seconds = {0, 0, 0};
    rows = rows_of(sheets_of(in)[0]);
    for (const char* row : {"T:Cutting | N:0 | T:0m 00s | P:0.0000", "B:Total | N:0 | B:0m 00s | P:1.0000"}) {
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
    }
}

// A time that is no time (infinite, NaN, 2^53 s or more) is written as no
// number, and neither is any share of it; the operations' own times stay.
TEST(Workbook, TimesThatAreNoTimeHaveNoNumber) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const std::array<double, 3> seconds :
         {std::array<double, 3>{inf, 1.0, 2.0}, std::array<double, 3>{std::nan(""), 1.0, 2.0},
          std::array<double, 3>{4.0e15, 4.0e15, 4.0e15}}) {
        SCOPED_TRACE(seconds[0]);
        ReportInputs in = report_fixture::rich_run();
        in.cam_seconds = 700.0;
        in.breakdown.class_seconds = seconds;
        Ops ops = operations(in.file_map.size(), 4.0e15);
        in.operation_times.assign(in.file_map.size(), 4.0e15 + 3.0);
        const std::vector<Sheet> sheets = sheets_of(in, {}, Lang::En, ops);
        const std::vector<std::string> rows = rows_of(sheets[0]);
        for (const char* row : {"B:Estimated cycle time | B:— | _", "T:Your existing estimate | T:11m 40s | N:700",
                                "T:Difference（%） | _ | _", "B:Total | _ | B:— | _"}) {
            EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
        }
        const auto difference = std::find_if(rows.begin(), rows.end(),
                                             [](const std::string& r) { return r.starts_with("B:Difference | "); });
        ASSERT_NE(difference, rows.end());
        EXPECT_TRUE(difference->ends_with("— | _")) << *difference;
        // A class that is a time keeps its number, but not its share.
        const std::string rapid = "T:Rapid | N:" + format_shortest(seconds[1]) + " | T:" +
                                  format_duration(seconds[1], Lang::En) + " | _";
        EXPECT_NE(std::find(rows.begin(), rows.end(), rapid), rows.end()) << rapid;
        const Sheet* per_operation = find_sheet(sheets, "Per operation");
        if (in.breakdown.class_seconds[0] > 0.0) {
            ASSERT_NE(per_operation, nullptr);
            EXPECT_NE(row_text(per_operation->rows[1]).find("| N:4000000000000003 | _ |"), std::string::npos)
                << row_text(per_operation->rows[1]);
            EXPECT_NE(row_text(per_operation->rows.back()).find("| B:— | _ | _ |"), std::string::npos)
                << row_text(per_operation->rows.back());
        }
        // The package holds no value for those cells.
        const std::vector<std::uint8_t> bytes = write_package(sheets);
        const std::string xml(bytes.begin(), bytes.end());
        EXPECT_EQ(xml.find("100000000000000000000"), std::string::npos);
        EXPECT_EQ(xml.find("12000000000000000"), std::string::npos);
    }
}

TEST(Workbook, SectionSheets) {
    ReportInputs in = report_fixture::rich_run();
    in.breakdown.tool_rows.push_back(ToolRow{});                // code 0
    in.breakdown.tool_rows.back().tool = 0xFFFFFF00u + 7;       // named, beyond the names
    in.breakdown.tool_rows.push_back(ToolRow{});
    // Cause shares: 0.6, 0.394, 0.006 and 0.005 exactly (not listed).
    in.breakdown.cause_seconds = {600.0, 0.0, 5.0, 389.0, 6.0, 0.0};
    in.breakdown.cause_segments = {10, 0, 2, 7, 3, 0};
    in.diagnostics = DiagnosticList{};
    in.diagnostics.push(report_fixture::diagnostic(Severity::Warning, "interp.feed-missing", 120, "feed <F> & 'x'"));
    in.diagnostics.push(report_fixture::diagnostic(Severity::Ignored, "interp.code-ignored", 3, "M08"));
    in.diagnostics.push(report_fixture::diagnostic(Severity::Error, "parse.bad", 0, "no line"));
    const std::vector<Sheet> sheets = sheets_of(in);

    const Sheet* tools = find_sheet(sheets, "Per tool");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(rows_of(*tools),
              (std::vector<std::string>{
                  "H:Tool | H:Seconds | H:Share | H:Cutting | H:Rapid | H:Idle",
                  "T:T1 | N:9.75 | P:0.0150 | N:5.25 | N:1.5 | N:3",
                  "T:平刀D10 | N:639.2 | P:0.9819 | N:600 | N:30.2 | N:9",
                  "T:T4294967047 | N:0 | P:0.0000 | N:0 | N:0 | N:0",
                  "T:unspecified | N:0 | P:0.0000 | N:0 | N:0 | N:0",
              }));
    EXPECT_EQ(tools->widths, (std::vector<double>{12, 12, 10, 12, 14, 12}));

    const Sheet* limits = find_sheet(sheets, "What limits the time");
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(rows_of(*limits), (std::vector<std::string>{
                                    "H:Cause | H:Share | H:Cutting segments",
                                    "T:Programmed feed | P:0.6000 | C:10",
                                    "T:Corner deceleration | P:0.3890 | C:7",
                                    "T:Acceleration / jerk | P:0.0060 | C:3",
                                }));

    const Sheet* semantic = find_sheet(sheets, "Semantic parameter sources");
    ASSERT_NE(semantic, nullptr);
    ASSERT_EQ(semantic->rows.size(), 9u);
    EXPECT_EQ(row_text(semantic->rows[1]),
              "T:Decimal-point input format | T:currently an assumption — This program has 42 coordinates/feeds "
              "without a decimal point; getting it backwards is a factor of 1000. No machine setting settles it: "
              "writing the decimal points in the program does");
    EXPECT_EQ(semantic->rows[8][1].text.rfind("not modelled in this version — path length", 0), 0u);
    EXPECT_EQ(semantic->widths, (std::vector<double>{26, 60}));

    const Sheet* per_op = find_sheet(sheets, "Per operation");
    ASSERT_NE(per_op, nullptr);
    EXPECT_EQ(rows_of(*per_op),
              (std::vector<std::string>{
                  "H:Operation | H:Source lines | H:Time | H:Seconds | H:Share | H:Cutting | H:Rapid | H:Idle | "
                  "H:Tool changes | H:Motion segments",
                  "T:bracket-op10.nc | C:100 | T:4m 11s | N:250.5 | P:0.3848 | _ | _ | _ | _ | _",
                  "T:子程式 O1234.nc | C:60 | T:6m 40s | N:400.45 | P:0.6152 | _ | _ | _ | _ | _",
                  "B:Estimated cycle time | _ | B:10m 51s | N:650.95 | P:1.0000 | N:605.25 | N:31.7 | N:14 | C:3 | "
                  "C:2210",
              }));

    // Ignored findings stay out; a line inside the second file is traced to it.
    in.file_map = {FileMapEntry{"main.nc", 1, 9}, FileMapEntry{"sub.nc", 10, 5}};
    in.diagnostics = DiagnosticList{};
    in.diagnostics.push(report_fixture::diagnostic(Severity::Warning, "interp.feed-missing", 12, "L12 feed"));
    in.diagnostics.push(report_fixture::diagnostic(Severity::Ignored, "interp.code-ignored", 3, "M08"));
    in.diagnostics.push(report_fixture::diagnostic(Severity::Error, "parse.bad", 0, "no line"));
    in.diagnostics.push(report_fixture::diagnostic(Severity::Info, "interp.note", 40, "outside"));
    const std::vector<Sheet> traced = sheets_of(in);
    const Sheet* diagnostics = find_sheet(traced, "Diagnostics");
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(rows_of(*diagnostics), (std::vector<std::string>{
                                         "H:Message",
                                         "T:sub.nc:L3 warning [interp.feed-missing] L12 feed",
                                         "T:L0 error [parse.bad] no line",
                                         "T:L40 info [interp.note] outside",
                                     }));
    EXPECT_EQ(diagnostics->widths, (std::vector<double>{90}));
}

TEST(Workbook, OperationSheets) {
    ReportInputs in = report_fixture::rich_run();
    Ops ops = operations(2);
    ops.breakdowns[0].tool_rows.push_back(ToolRow{});
    ops.breakdowns[0].tool_rows[0].tool = 0xFFFFFF00u;
    ops.breakdowns[0].tool_rows[0].class_seconds = {10.0, 1.0, 2.0};
    ops.breakdowns[0].tool_names = {"End mill"};
    const std::vector<Sheet> sheets = sheets_of(in, {}, Lang::En, ops);
    const Sheet* first = find_sheet(sheets, "OP10");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rows_of(*first), (std::vector<std::string>{
                                   "H:Item | H:Time | H:Seconds | H:Share",
                                   "B:Estimated cycle time | B:0m 13s | N:13 | P:0.0200",
                                   "_",
                                   "B:Time breakdown",
                                   "T:Cutting | T:0m 10s | N:10 | P:0.7692",
                                   "T:Rapid | T:0m 01s | N:1 | P:0.0769",
                                   "T:Idle | T:0m 02s | N:2 | P:0.1538",
                                   "_",
                                   "B:Per tool",
                                   "T:End mill | T:0m 13s | N:13 | P:1.0000",
                                   "_",
                                   "B:Program size",
                                   "T:Source lines | _ | C:10 | _",
                                   "T:Blocks executed | _ | C:12 | _",
                                   "T:Motion segments | _ | C:8 | _",
                               }));
    EXPECT_EQ(first->widths, (std::vector<double>{22, 16, 14, 12}));
    // Per operation now has the operations' own figures.
    EXPECT_EQ(row_text(find_sheet(sheets, "Per operation")->rows[1]),
              "T:bracket-op10.nc | C:100 | T:4m 11s | N:250.5 | P:0.3848 | N:10 | N:1 | N:2 | C:0 | C:8");
}

TEST(Workbook, OperationSheetNamesAreLegalAndUnique) {
    const std::string long_name = "A very long operation name that goes on";  // 39 characters
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> tabs;  // after the section sheets
    };
    const Case cases[] = {
        {{"OP10", "OP10", "OP10"}, {"OP10", "OP10~2", "OP10~3"}},
        {{"Summary", "summary", "Per Tool"}, {"Summary~2", "summary~3", "Per Tool~2"}},
        {{"", "", "x"}, {"Operation 1", "Operation 2", "x"}},
        {{"Operation 2", ""}, {"Operation 2", "Operation 2~2"}},
        {{"a/b:c", "a_b_c"}, {"a_b_c", "a_b_c~2"}},
        {{"'quoted'", "it's'"}, {"_quoted_", "it's_"}},
        {{long_name, long_name}, {"A very long operation name that", "A very long operation name th~2"}},
    };
    ReportOptions hidden;
    hidden.show_per_tool = hidden.show_limits = hidden.show_semantic = hidden.show_diagnostics = false;
    for (const Case& c : cases) {
        Ops ops = operations(c.names.size());
        ops.names = c.names;
        ReportInputs in = report_fixture::rich_run();
        in.file_map.clear();
        const std::vector<Sheet> sheets = sheets_of(in, c.names[0] == "Summary" ? ReportOptions{} : hidden,
                                                    Lang::En, ops);
        std::vector<std::string> tabs;
        for (std::size_t i = sheets.size() - c.names.size(); i < sheets.size(); ++i) tabs.push_back(sheets[i].name);
        EXPECT_EQ(tabs, c.tabs) << c.names[0];
    }

    // Nameless operations in the other languages.
    Ops ops = operations(2);
    ops.names = {"", ""};
    EXPECT_EQ(sheets_of(report_fixture::rich_run(), {}, Lang::ZhHant, ops).back().name, "工序 2");
    EXPECT_EQ(sheets_of(report_fixture::rich_run(), {}, Lang::Ja, ops).back().name, "工程 2");
}

TEST(Workbook, SheetNamesInEveryLanguageAndRepeatableBytes) {
    const ReportInputs in = report_fixture::rich_run();
    EXPECT_EQ(names_of(sheets_of(in, {}, Lang::ZhHant)),
              (std::vector<std::string>{"摘要", "逐刀具", "時間受什麼限制", "語意參數來源", "逐道工序", "診斷"}));
    EXPECT_EQ(names_of(sheets_of(in, {}, Lang::Ja)),
              (std::vector<std::string>{"概要", "工具別", "何が時間を決めているか", "意味パラメータの出どころ", "工程別",
                                        "診断"}));
    EXPECT_EQ(row_text(sheets_of(in, {}, Lang::Ja)[0].rows[0]), "Title:NC サイクルタイム見積り");

    const Ops ops = operations(3);
    const std::vector<OperationView> views = ops.views();
    const auto render = [&] {
        return render_xlsx(in.program_name, in.machine, in.breakdown, in.semantic_use, in.diagnostics,
                           in.cam_seconds, in.file_map, in.operation_times, views, ReportOptions{}, Lang::ZhHant);
    };
    const std::vector<std::uint8_t> bytes = render();
    EXPECT_EQ(bytes, render());
    EXPECT_GT(bytes.size(), 4000u);
}

}  // namespace
}  // namespace tarn

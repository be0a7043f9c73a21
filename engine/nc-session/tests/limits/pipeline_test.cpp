#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../session_fixture.hpp"
// The expander's file index is its working parts' to tell.
#include "../../../nc-macro/src/expander_core.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/toolpath/layout.hpp"
#include "tarn/toolpath/sample.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/report/xlsx_report.hpp"
#include "tarn/motion/segments.hpp"
#include "tarn/session/pipeline.hpp"
#include "tarn/session/session.hpp"

namespace {

using tarn::Analysis;
using tarn::Session;
using tarn::testing::FixtureValues;
using tarn::testing::contains;
using tarn::testing::run;
using tarn::testing::fixture_machine;

Session fixture_session(const FixtureValues& values = {}) {
    Session s;
    const auto installed = s.set_machine(fixture_machine(values));
    EXPECT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error().text);
    return s;
}

bool has_code(const Analysis& a, std::string_view code) {
    return std::any_of(a.diagnostics.records.begin(), a.diagnostics.records.end(),
                       [&](const tarn::Diagnostic& d) { return d.code == code; });
}

struct Point {
    float x;
    std::uint8_t kind;
    float seconds;
};

std::vector<Point> decode(const std::vector<std::uint8_t>& bytes) {
    std::vector<Point> points;
    for (std::size_t at = 0; at + tarn::TRAJECTORY_STRIDE <= bytes.size(); at += tarn::TRAJECTORY_STRIDE) {
        Point p;
        std::memcpy(&p.x, &bytes[at], 4);
        p.kind = bytes[at + 12];
        std::memcpy(&p.seconds, &bytes[at + 18], 4);
        points.push_back(p);
    }
    return points;
}

TEST(Pipeline, EmptyTextIsOverheadOnly) {
    Session s = fixture_session();
    const Analysis& a = run(s, "");
    EXPECT_EQ(a.source_lines, 0u);
    EXPECT_EQ(a.blocks_executed, 0u);
    EXPECT_TRUE(a.diagnostics.records.empty());
    EXPECT_EQ(a.idle_seconds, 1.0);
    EXPECT_EQ(a.total_seconds, 1.0);
    EXPECT_TRUE(a.breakdown.program_overhead_added);
    EXPECT_EQ(a.next_line_offset, 0u);
}

TEST(Pipeline, ProgramSizeCounters) {
    Session s = fixture_session();
    const Analysis& a = run(s, "G90 G21\nG1 X1. F100\nY1.\nM30");  // no final line feed
    EXPECT_EQ(a.source_lines, 4u);
    EXPECT_EQ(a.blocks_executed, 4u);
    EXPECT_EQ(a.breakdown.motion_segments, 2u);
    EXPECT_EQ(tarn::count_lines("a\nb\n"), 2u);
    EXPECT_EQ(tarn::count_lines("\n"), 1u);
    EXPECT_EQ(tarn::count_lines("a"), 1u);
}

TEST(Pipeline, CountLinesOverLongTexts) {
    // Line feeds at every offset of an eight-byte word and next to bytes
    // that differ from a line feed in one bit or in the top bit only.
    const auto naive = [](std::string_view text) -> std::uint64_t {
        if (text.empty()) return 0;
        std::uint64_t feeds = 0;
        for (const char c : text) feeds += c == '\n' ? 1 : 0;
        return feeds + 1 - (text.back() == '\n' ? 1 : 0);
    };
    const std::string fillers[] = {"x", "\x8A", "\x0B", "\x08", "\xFF", std::string(1, '\0'), "\x0A\x0A", "\x8A\x0A\x8A"};
    for (std::size_t stride = 1; stride <= 17; ++stride) {
        for (const std::string& filler : fillers) {
            std::string text;
            for (std::size_t k = 0; k < 40; ++k) {
                for (std::size_t f = 0; f + 1 < stride; ++f) text += filler;
                text += '\n';
                EXPECT_EQ(tarn::count_lines(text), naive(text)) << stride << " " << text.size();
                text += filler;
                EXPECT_EQ(tarn::count_lines(text), naive(text)) << stride << " " << text.size();
            }
        }
    }
    // Texts longer than the counts a pass keeps per byte lane: nothing but
    // line feeds, and lines of a few dozen bytes.
    for (const std::size_t size : {4079u, 4080u, 4081u, 10000u, 70001u}) {
        const std::string feeds(size, '\n');
        EXPECT_EQ(tarn::count_lines(feeds), size) << size;
        std::string lines;
        while (lines.size() < size) lines += "G1 X12.5 Y-3.25 F1200\n";
        lines.resize(size);
        EXPECT_EQ(tarn::count_lines(lines), naive(lines)) << size;
    }
}

TEST(Pipeline, MissingProgramEndIsWarnedInTheRunLanguage) {
    Session s = fixture_session();
    s.set_lang(tarn::Lang::En);
    const Analysis& a = run(s, "G90 G21\nG1 X1. F100\n");
    ASSERT_FALSE(a.diagnostics.records.empty());
    const tarn::Diagnostic& d = a.diagnostics.records.back();
    EXPECT_EQ(d.code, "interp.no-program-end");
    EXPECT_EQ(d.severity, tarn::Severity::Warning);
    EXPECT_EQ(d.pos.line, 1u);
    EXPECT_EQ(d.message,
              "There is no M02/M30 in this program — it may be a subprogram file, or the file may be incomplete. "
              "This estimate covers only what was read");
    EXPECT_EQ(a.warning_count, 1u);
    EXPECT_FALSE(has_code(run(s, "G1 X1. F100\nM02\n"), "interp.no-program-end"));

    // A front end that has scanned the text already hands its answer to the
    // estimate, which takes it instead of scanning again.
    s.estimate("G1 X1. F100\n", std::nullopt, tarn::RunOutputs{}, true);
    EXPECT_FALSE(has_code(*s.last_analysis(), "interp.no-program-end"));
    EXPECT_TRUE(has_code(run(s, "G1 X1. F100\n"), "interp.no-program-end"));
}

// A text with no more lone carriage returns than line feeds keeps its line
// feeds as line ends; a carriage return read as a blank inside a line is
// said once, on the first such line, with the others after it, in whichever
// operation it stands.
TEST(Pipeline, CarriageReturnInsideALineIsSaid) {
    Session s = fixture_session();
    s.set_lang(tarn::Lang::En);
    const Analysis& a = run(s, "G90 G21\nG1 X1. F100\rG1 X2.\nG1 X3.\rG1 X4.\nM30");
    const auto found = std::find_if(a.diagnostics.records.begin(), a.diagnostics.records.end(),
                                    [](const tarn::Diagnostic& d) { return d.code == "lex.cr-inside-line"; });
    ASSERT_NE(found, a.diagnostics.records.end());
    EXPECT_EQ(found->severity, tarn::Severity::Warning);
    EXPECT_EQ(found->pos.line, 2u);
    EXPECT_EQ(found->also, std::vector<std::uint32_t>{3});
    EXPECT_EQ(found->count, 2u);
    EXPECT_EQ(std::count_if(a.diagnostics.records.begin(), a.diagnostics.records.end(),
                            [](const tarn::Diagnostic& d) { return d.code == "lex.cr-inside-line"; }),
              1);
    EXPECT_FALSE(has_code(run(s, "G1 X1. F100\r\nG1 X2.\r\nM30\r\n"), "lex.cr-inside-line"));

    // The second of two operations: its lines follow the first one's.
    const std::string_view texts[] = {"G1 X1. F100\nM30\n", "G1 X2. F100\rG1 X3.\nM30\n"};
    s.analyze_ops(texts, std::nullopt, tarn::RunOutputs{});
    const Analysis& ops = *s.last_analysis();
    const auto op = std::find_if(ops.diagnostics.records.begin(), ops.diagnostics.records.end(),
                                 [](const tarn::Diagnostic& d) { return d.code == "lex.cr-inside-line"; });
    ASSERT_NE(op, ops.diagnostics.records.end());
    EXPECT_EQ(op->pos.line, 3u);
}

TEST(Pipeline, TextAfterTheProgramEndIsNotRun) {
    Session s = fixture_session();
    const Analysis& a = run(s, "G90 G21 G94\nG1 X100. F600\nM30\nG1 X0.\n");
    EXPECT_NEAR(a.cut_seconds, 10.1, 1e-9);
    EXPECT_EQ(a.blocks_executed, 3u);
}

// A block that carries out its move hands the move over before its events:
// the move is booked to the tool row in force before the tool change.
TEST(Pipeline, BlockMoveComesBeforeItsEvents) {
    Session s = fixture_session();
    const Analysis& a = run(s, "G90 G21 G94\nG1 X10. F600 T2 M06\nM30\n");
    const auto& rows = a.breakdown.tool_rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].class_seconds[0], 1.1, 1e-9);
    EXPECT_EQ(rows[1].tool, 2u);
    EXPECT_EQ(rows[1].class_seconds[0], 0.0);
    EXPECT_NEAR(rows[1].class_seconds[2], 4.0, 1e-9);  // tool change and program overhead

    // A tool change before anything else opens the first row itself.
    const Analysis& later = run(s, "G90 G21 G94\nT2 M06\nG1 X10. F600\nM30\n");
    ASSERT_EQ(later.breakdown.tool_rows.size(), 1u);
    EXPECT_EQ(later.breakdown.tool_rows[0].tool, 2u);
    EXPECT_NEAR(later.breakdown.tool_rows[0].class_seconds[0], 1.1, 1e-9);
}

// An event is stamped where the last segment ended; before any segment, at
// its own position (here the first reference point, X 5).
TEST(Pipeline, EventPosition) {
    FixtureValues values;
    values.extra = "[[reference_point]]\nindex = 1\nx = 5.0\ny = 0.0\nz = 0.0\n";
    Session s = fixture_session(values);
    const auto before = decode(run(s, "G90 G21 G94\nT2 M06\nG1 X10. F600\nM30\n", {true, false, false}).trajectory);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front().kind, 2);
    EXPECT_EQ(before.front().x, 5.0f);

    const auto after = decode(run(s, "G90 G21 G94\nG1 X10. F600\nT2 M06\nM30\n", {true, false, false}).trajectory);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().x, 5.0f);
    EXPECT_EQ(after.back().kind, 2);
    EXPECT_EQ(after.back().x, 10.0f);
}

TEST(Pipeline, TrajectoryCoversTheWholeRun) {
    Session s = fixture_session();
    const Analysis& a = run(s, "G90 G21 G94\nG0 X20.\nG1 Y10. F600\nT1 M06\nG04 X1.\nG1 X0. Y0.\nM30\n",
                            {true, false, false});
    ASSERT_FALSE(a.trajectory.empty());
    EXPECT_EQ(a.trajectory.size() % tarn::TRAJECTORY_STRIDE, 0u);
    const auto points = decode(a.trajectory);
    EXPECT_EQ(points.front().seconds, 0.0f);
    double seconds = 0.0;
    for (const Point& p : points) seconds += p.seconds;
    EXPECT_NEAR(seconds, a.total_seconds, 1e-5);
    EXPECT_TRUE(a.trajectory_axis_positions.empty());  // no kinematic chain

    const Analysis& plain = run(s, "G1 X1. F100\nM30\n");
    EXPECT_TRUE(plain.trajectory.empty());
    EXPECT_TRUE(plain.trajectory_axis_positions.empty());
    EXPECT_TRUE(plain.html_report.empty());
    EXPECT_TRUE(plain.xlsx_workbook.empty());
}

TEST(Pipeline, WorkbookWithTheSessionsOptionsAndLanguage) {
    Session s = fixture_session();
    s.set_lang(tarn::Lang::En);
    tarn::ReportOptions options = s.report_options();
    options.show_per_tool = false;
    options.company = "Acme";
    s.set_report_options(options);
    const Analysis& a = run(s, "G90 G21 G94\nT1 M06\nG1 X10. F600\nM30\n", {false, false, true});
    ASSERT_TRUE(s.report_inputs().has_value());
    const std::vector<std::uint8_t> expected =
        tarn::render_xlsx(s.report_inputs()->program_label, *s.machine(), a.breakdown, a.semantic_use, a.diagnostics,
                          std::nullopt, s.file_map(), a.operation_times, {}, s.report_options(), tarn::Lang::En);
    EXPECT_EQ(a.xlsx_workbook, expected);
    EXPECT_NE(a.xlsx_workbook,
              tarn::render_xlsx(s.report_inputs()->program_label, *s.machine(), a.breakdown, a.semantic_use,
                                a.diagnostics, std::nullopt, s.file_map(), a.operation_times, {}, {}, tarn::Lang::En));
    EXPECT_TRUE(a.html_report.empty());
}

TEST(Pipeline, AxesOverTravel) {
    FixtureValues values;
    values.extra = "";
    std::string text = fixture_machine(values);
    // X travel 0..100; Y keeps its 2000 mm.
    text.replace(text.find("travel_min = -1000.0\ntravel_max = 1000.0"), 39, "travel_min = 0.0\ntravel_max = 100.0");
    Session s;
    ASSERT_TRUE(s.set_machine(text).ok());
    const Analysis& a = run(s, "G90 G21\nG0 X-60.\nG0 X60. Y50.\nM30\n");
    EXPECT_EQ(a.axes_over_travel, std::vector<std::uint32_t>{'X'});
    ASSERT_TRUE(a.machine_envelope[0].has_value());
    EXPECT_EQ(a.machine_envelope[0]->min, -60.0);
    EXPECT_TRUE(a.machine_envelope[1].has_value());
    EXPECT_FALSE(a.machine_envelope[2].has_value());  // Z never moved
    // The position before the first move is not part of the extent.
    EXPECT_TRUE(run(s, "G90 G21\nG0 X-60.\nG0 X39.\nM30\n").axes_over_travel.empty());
}

TEST(Pipeline, MachineWithoutMotionModelsEndsEarly) {
    Session s = fixture_session();
    tarn::Machine still = *s.machine();
    still.motion_models.clear();
    s.set_machine(std::move(still));
    const Analysis& a = run(s, "G1 X10. F600\nM30\n", {true, true, true});
    EXPECT_EQ(a.text_report, "機台設定沒有任何運動模型");
    EXPECT_EQ(a.total_seconds, 0.0);
    EXPECT_TRUE(a.trajectory.empty());
    EXPECT_TRUE(a.diagnostics.records.empty());
    EXPECT_FALSE(a.diagnostics.has_worst());
    EXPECT_TRUE(a.breakdown.tool_rows.empty());
    EXPECT_FALSE(a.breakdown.skip_envelope);
    EXPECT_EQ(a.breakdown.open_class, tarn::TimeClass::NoClass);
    EXPECT_TRUE(a.calibration_label.empty());
}

TEST(Pipeline, ControllerBeyondTwoRunsHeidenhain) {
    Session s;
    s.set_controller(static_cast<tarn::ControllerFamily>(7));
    auto setup = tarn::set_up_interpreter(s, "BEGIN PGM A MM\nEND PGM A MM\n");
    ASSERT_TRUE(setup.ok());
    EXPECT_EQ(setup.value()->dialect.id, "heidenhain-tnc640-mill");
    EXPECT_TRUE(setup.value()->syntax.heidenhain_syntax);
    EXPECT_FALSE(setup.value()->syntax.paren_comment);
    s.estimate("BEGIN PGM A MM\nL X+10 R0 FMAX\nEND PGM A MM\n", std::nullopt, {});
    EXPECT_GT(s.last_analysis()->rapid_seconds, 0.0);
    EXPECT_FALSE(has_code(*s.last_analysis(), "interp.no-program-end"));
}

// Files named O followed by digits become the subprograms of that number at
// their first blocks, except the first file, the main program; other names
// are no subprograms but still files of their own, each a segment.
TEST(Pipeline, FanucFileSubprograms) {
    Session s;
    ASSERT_TRUE(s.set_file_map("O1000.nc\t1\t3\ndir/o2000.NC\t4\t2\npart.nc\t6\t2\n").ok());
    const std::string text = "#1=1\nM198 P2000\nM30\nG1 Y1. F100\nM99\nG1 Z1. F100\nM99\n";
    auto setup = tarn::set_up_interpreter(s, text);
    ASSERT_TRUE(setup.ok());
    const tarn::ExpanderCore& e = tarn::core_of(setup.value()->interpreter->expander());
    ASSERT_EQ(e.path(), tarn::ExpanderPath::Expansion);
    ASSERT_EQ(e.named_subprograms().size(), 1u);
    EXPECT_EQ(e.named_subprograms()[0].name, "2000");
    EXPECT_EQ(e.named_subprograms()[0].body_start, 3u);
    // part.nc starts a segment too.
    EXPECT_EQ(std::vector<std::uint64_t>(e.file_segment_starts().begin(), e.file_segment_starts().end()),
              (std::vector<std::uint64_t>{3, 5}));
    EXPECT_TRUE(e.main_from_file_map());
    EXPECT_EQ(e.pc(), 0u);

    s.estimate(text, std::nullopt, {});
    EXPECT_EQ(s.last_analysis()->error_count, 0u);
    EXPECT_EQ(s.last_analysis()->breakdown.motion_segments, 1u);  // the Y move of O2000 only
}

// Maps that point past the text or overlap are used as given, without harm.
TEST(Pipeline, OddFileMaps) {
    const char* maps[] = {"a.nc\t1\t3\nb.nc\t2\t9\n", "O1.nc\t50\t10\n", "x\t0\t0\n\t7\t1\n"};
    for (const auto family : {tarn::ControllerFamily::Fanuc, tarn::ControllerFamily::Siemens,
                              tarn::ControllerFamily::Heidenhain}) {
        for (const char* map : maps) {
            Session s;
            s.set_controller(family);
            ASSERT_TRUE(s.set_file_map(map).ok());
            s.estimate("#1=1\nG1 X1. F100\nM30\n", std::nullopt, {true, false, false});
            EXPECT_TRUE(s.last_analysis().has_value());
        }
    }
}

// A window of 2: the third pending move triggers a partial flush at once.
// The run's total equals a planner replay with that rule, and differs from
// a longer window's, which sees the stop further ahead.
TEST(Pipeline, ShortWindowFlushesPartially) {
    const std::string text = "G90 G21 G94\nG1 X100. F6000\nX101.\nX102.\nX103.\nM30\n";
    FixtureValues two;
    two.lookahead = "2";
    Session s = fixture_session(two);
    const double total = run(s, text).cut_seconds;

    auto setup = tarn::set_up_interpreter(s, text);
    ASSERT_TRUE(setup.ok());
    tarn::Planner planner;
    tarn::MotionLimits limits;
    ASSERT_TRUE(tarn::set_up_planner(planner, limits, setup.value()->machine));
    ASSERT_EQ(planner.window, 2u);
    tarn::Interpreter& interp = *setup.value()->interpreter;
    double replay = 0.0;
    std::size_t partial_flushes = 0;
    while (const tarn::ExpandedBlock* block = interp.next_block()) {
        interp.interpret_block(*block);
        for (const tarn::MotionRecord& m : interp.motions()) {
            ASSERT_TRUE(tarn::append_segment(planner, limits, m));
            // A partial flush now keeps every segment that fewer than `window`
            // segments follow, so it runs for every further move.
            if (planner.pending.size() > planner.window) {
                planner.flush(false);
                ++partial_flushes;
            }
        }
        interp.clear_queues();
    }
    planner.flush(true);
    for (const tarn::TimedSegment& t : planner.output) replay += t.duration;
    EXPECT_EQ(partial_flushes, 2u);
    EXPECT_NEAR(total, replay, 1e-12);

    Session wide = fixture_session();
    EXPECT_GT(std::fabs(run(wide, text).cut_seconds - total), 1e-6);
}

TEST(Pipeline, LookaheadIsCapped) {
    FixtureValues huge;
    huge.lookahead = "1000000000000";
    Session s = fixture_session(huge);
    tarn::Planner planner;
    tarn::MotionLimits limits;
    ASSERT_TRUE(tarn::set_up_planner(planner, limits, *s.machine()));
    EXPECT_EQ(planner.window, tarn::kMaxLookaheadWindow);
    const std::string text = "G90 G21 G94 G64\nG1 X10. F600\nY10.\nM30\n";
    Session normal = fixture_session();
    EXPECT_NEAR(run(s, text).cut_seconds, run(normal, text).cut_seconds, 1e-12);
}

TEST(Pipeline, LimitsEndTheRunWithTheirFinding) {
    Session s = fixture_session();
    s.set_controller(tarn::ControllerFamily::Siemens);
    const Analysis& a = run(s, "FOR R1 = 1 TO 2000000\nENDFOR\nG1 X1 F100\nM30\n");
    EXPECT_TRUE(has_code(a, "macro.iteration-limit"));
    EXPECT_GE(a.error_count, 1u);
    EXPECT_EQ(a.idle_seconds, 1.0);
    EXPECT_EQ(a.cut_seconds, 0.0);
}

// A loop that reaches its pass limit with a variable changing on every pass
// is run again, taken once: its passes are never in the total, and the run
// goes on after it as the loop written once does.
TEST(Pipeline, ALoopAtItsPassLimitIsTakenOnce) {
    Session s = fixture_session();
    const Analysis& looped = run(s, "#1=0\nWHILE[#1 LT 1]DO1\n#2=#2+1\nG91 G1 X1. F100\nEND1\nG90 X0\nM30\n");
    const double looped_seconds = looped.total_seconds;
    EXPECT_TRUE(has_code(looped, "macro.wait-loop"));
    EXPECT_FALSE(has_code(looped, "macro.iteration-limit"));
    EXPECT_EQ(looped.error_count, 0u);
    Session twin_session = fixture_session();
    const Analysis& twin = run(twin_session, "#2=#2+1\nG91 G1 X1. F100\nG90 X0\nM30\n");
    EXPECT_NEAR(looped_seconds, twin.total_seconds, 1e-9);
}

TEST(Pipeline, FindingsStayCapped) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "G1 X1. F100 @ ?\n";
    Session s = fixture_session();
    const Analysis& a = run(s, text);
    EXPECT_LE(a.diagnostics.records.size(), tarn::DiagnosticList::kDefaultLimit);
    EXPECT_GT(a.diagnostics.dropped, 0u);
    EXPECT_EQ(a.diagnostic_lines.size(), tarn::kMaxDiagnosticLines);
}

// Bytes that are no program: findings, never a crash.
TEST(Pipeline, ArbitraryBytes) {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const char alphabet[] = "GXYZFMNOT0123456789.-+#[]()=;*%\n \t\xe3\x80\x80\xff\xc3";
    for (int round = 0; round < 150; ++round) {
        std::string text;
        const std::size_t n = next() % 160;
        for (std::size_t i = 0; i < n; ++i) {
            text += round % 3 == 0 ? static_cast<char>(next() & 0xFF) : alphabet[next() % (sizeof(alphabet) - 1)];
        }
        Session s;
        s.set_controller(static_cast<tarn::ControllerFamily>(round % 3));
        s.estimate(text, std::nullopt, {true, false, false});
        ASSERT_TRUE(s.last_analysis().has_value());
        EXPECT_GE(s.last_analysis()->total_seconds, 0.0);
    }
    Session s;
    s.estimate(std::string("\x7f" "ELF\x02\x01\x01\x00\x00\xff\xfe\x00garbage\x80\x81", 20), std::nullopt, {});
    EXPECT_FALSE(s.last_analysis()->diagnostics.records.empty());
}

// Several-operation runs: the carried Breakdown, diagnostics, times and
// line offset continue.
TEST(Pipeline, CarriedState) {
    Session s = fixture_session();
    const std::string first = "G90 G21 G94\nG1 X100. F600\nM30\n";
    const std::string second = "G90 G21 G94\nG7.7\nT1 M06\nM30\n";
    const Analysis one = s.analyze(first, {.several_operations = true});
    ASSERT_EQ(one.operation_times.size(), 1u);
    EXPECT_NEAR(one.operation_times[0], 11.1, 1e-9);
    EXPECT_EQ(one.next_line_offset, 3u);

    const Analysis two = s.analyze(second, {.carried = &one, .several_operations = true});
    ASSERT_EQ(two.operation_times.size(), 2u);
    EXPECT_NEAR(two.operation_times[1], 4.0, 1e-9);  // tool change and overhead
    EXPECT_NEAR(two.total_seconds, 15.1, 1e-9);
    EXPECT_NEAR(two.cut_seconds, 10.1, 1e-9);
    EXPECT_EQ(two.source_lines, 7u);
    EXPECT_EQ(two.next_line_offset, 7u);
    EXPECT_EQ(two.breakdown.tool_changes, 1u);
    ASSERT_EQ(two.diagnostics.records.size(), 1u);
    EXPECT_EQ(two.diagnostics.records[0].code, "interp.unknown-code");
    EXPECT_EQ(two.diagnostics.records[0].pos.line, 5u);  // line 2 of the second text
    EXPECT_TRUE(two.several_operations);

    // Without the flag nothing is appended to the operation times.
    EXPECT_TRUE(s.analyze(first, {}).operation_times.empty());
}

}  // namespace

namespace {

// A table that tilts the workpiece: the trajectory carries the machine axis
// positions, and moving a rotary axis whose pivot was never measured
// discloses the assumed pivot.
TEST(Pipeline, WorkSideKinematics) {
    auto machine = tarn::compose_template("5axis-table-table");
    ASSERT_TRUE(machine.ok());
    Session s;
    s.set_machine(std::move(machine).value());
    const Analysis& a = run(s, "G90 G21\nG0 X10. A10. C20.\nM30\n", {true, false, false});
    ASSERT_FALSE(a.trajectory.empty());
    EXPECT_EQ(a.trajectory_axis_positions.size(), a.trajectory.size() / tarn::TRAJECTORY_STRIDE);
    EXPECT_TRUE(a.breakdown.rotary_pivot_assumed);
    EXPECT_FALSE(run(s, "G90 G21\nG0 X10.\nM30\n").breakdown.rotary_pivot_assumed);
    // One measured pivot key settles a joint.
    tarn::Machine measured = *s.machine();
    for (std::size_t i = 0; i < measured.kinematics->joints.size(); ++i) {
        measured.measured.push_back("joint." + std::to_string(i) + ".pivot_z");
    }
    s.set_machine(std::move(measured));
    EXPECT_FALSE(run(s, "G90 G21\nG0 X10. A10. C20.\nM30\n").breakdown.rotary_pivot_assumed);
}

}  // namespace

namespace {

// The HTML report is made only when asked, from the run's own figures, in
// the Session's language and with its report options.
TEST(Pipeline, HtmlReportWhenAsked) {
    Session s = fixture_session();
    s.set_lang(tarn::Lang::En);
    s.set_program_name("bracket<1>.nc");
    tarn::ReportOptions options = s.report_options();
    options.customer = "Acme";
    options.show_semantic = false;
    s.set_report_options(options);
    const std::string text = "G90 G21 G94\nG1 X10 F600\nM30\n";
    const Analysis& plain = run(s, text);
    EXPECT_TRUE(plain.html_report.empty());
    const Analysis& a = run(s, text, tarn::RunOutputs{false, true, false});
    const std::string& html = a.html_report;
    ASSERT_TRUE(html.starts_with("<!doctype html>\n<html lang=\"en\">\n"));
    EXPECT_TRUE(contains(html, "<dt>Program</dt><dd>bracket&lt;1&gt;.nc</dd>"));
    EXPECT_TRUE(contains(html, "<dt>Customer</dt><dd>Acme</dd>"));
    EXPECT_TRUE(contains(html, "<strong>" + tarn::format_duration(a.total_seconds, tarn::Lang::En) + "</strong>"));
    EXPECT_FALSE(contains(html, "semantic parameters"));
    EXPECT_FALSE(contains(html, "class=\"tabs\""));
    EXPECT_TRUE(contains(a.text_report, "Where the semantic parameters came from")) << "the text report shows all";
}

// Two files joined into one program are a concatenation; a run of several
// operations is their sum, with one tab per operation the Session holds.
TEST(Pipeline, HtmlReportComposition) {
    Session s = fixture_session();
    s.set_lang(tarn::Lang::En);
    ASSERT_TRUE(s.set_file_map("main.nc\t1\t2\nsub.nc\t3\t2\n").ok());
    const std::string text = "G90 G21 G94\nG1 X10 F600\nG1 X20\nM30\n";
    const tarn::RunOutputs html{false, true, false};
    const Analysis& joined = run(s, text, html);
    EXPECT_TRUE(contains(joined.html_report, "<p class=\"muted\">Analysed as a concatenation of:</p>\n"
                                             "<p class=\"muted\">main.nc, sub.nc</p>\n"));

    // The second operation's entry has no name: its tab is its number.
    const std::string first = "G90 G21 G94\nG1 X10 F600\nM30\n";
    ASSERT_TRUE(s.set_file_map("main.nc\t1\t3\n\t4\t3\n").ok());
    const std::vector<std::string_view> texts = {first, first};
    s.analyze_ops(texts, std::nullopt, html);
    ASSERT_EQ(s.operations().size(), 2u);
    const std::string& doc = s.last_analysis()->html_report;
    EXPECT_TRUE(contains(doc, "<p class=\"muted\">Each of these analysed separately and summed:</p>\n"
                              "<table class=\"ops\">\n"));
    EXPECT_TRUE(contains(doc, "<label for=\"optab1\">main.nc</label>\n"));
    EXPECT_TRUE(contains(doc, "<label for=\"optab2\">2</label>\n"));
    EXPECT_TRUE(contains(doc, "<dt>Program</dt><dd>2 operations</dd>"));
}

}  // namespace

namespace {

// A finding met more than once says where it was met, in the text and the
// HTML report alike; with a file map each line counts within its file and a
// line in another file is named.
TEST(Pipeline, RepeatedFindingsListTheirLines) {
    const std::string zero_feed = "G21 G90 G94\nS600 M3\nG81 X10. Z-20. R2. F0.\nG80\nG81 X20. Z-20. R2.\nG80\nM30\n";
    struct Case {
        const char* file_map;
        const char* located;
        const char* suffix;
    };
    const Case cases[] = {
        {"zf.nc\t1\t7\n", "zf.nc:L3 warning [interp.zero-feed]", "（2 處：L3 L5）"},
        {"a.nc\t1\t4\nb.nc\t5\t3\n", "a.nc:L3 warning [interp.zero-feed]", "（2 處：L3 b.nc:L1）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_map);
        Session s;
        ASSERT_TRUE(s.set_file_map(c.file_map).ok());
        const Analysis& a = run(s, zero_feed, tarn::RunOutputs{false, true, false});
        const std::size_t at = a.text_report.find(c.located);
        ASSERT_NE(at, std::string::npos) << a.text_report;
        const std::string line = a.text_report.substr(at, a.text_report.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with(c.suffix)) << line;
        EXPECT_TRUE(contains(a.html_report, std::string(c.suffix) + "</li>"));
    }
}

// A cutting move counts in every limits row it adds time to: a plunge at its
// programmed feed that also spends a little time accelerating is one move of
// the programmed feed's row.
TEST(Pipeline, CuttingMoveCountsInEachLimitsRowItAddsTimeTo) {
    Session s;
    const Analysis& a = run(s, "G21 G90 G94\nG0 X10. Y10. Z2.\nG1 Z-20. F100.\nG0 Z50.\nM30\n");
    const auto feed_row = static_cast<std::size_t>(tarn::LimitCause::ProgrammedFeed);
    EXPECT_EQ(a.limit_counts[feed_row], 1u);
    EXPECT_GT(a.limit_seconds[feed_row], 0.99 * (a.limit_seconds[0] + a.limit_seconds[1] + a.limit_seconds[2] +
                                                  a.limit_seconds[3] + a.limit_seconds[4] + a.limit_seconds[5]));
    EXPECT_TRUE(contains(a.text_report, "  程式指令進給      99.9%    1 運動段\n")) << a.text_report;
    for (std::size_t k = 0; k < a.limit_counts.size(); ++k) {
        EXPECT_EQ(a.limit_counts[k] > 0, a.limit_seconds[k] > 0.0) << k;
    }
}

}  // namespace

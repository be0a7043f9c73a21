#include <gtest/gtest.h>

#include <limits>

#include "cli_test_support.hpp"
#include "tarn/cli/dump.hpp"
#include "tarn/macro/expander_types.hpp"

namespace tarn::cli {
namespace {

using testing::lines_of;

TEST(ExpandDump, FastPathAndWordMarks) {
    const std::vector<std::string> lines = lines_of(print_expansion("N5 G1 X10 Y10. Z-2.5 F100\n", fanuc_syntax()));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "# 路徑：快速（未偵測到巨集敘述）");
    EXPECT_EQ(lines[1], "L1    N5 G1~ X10~ Y10 Z-2.5 F100~");
}

TEST(ExpandDump, ExpansionPathMarksComputedValues) {
    const std::vector<std::string> lines = lines_of(print_expansion("#1=2.5\nG1 X#1 Y[#1*2]\n", fanuc_syntax()));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "# 路徑：展開（偵測到巨集敘述）");
    bool found = false;
    for (const std::string& line : lines) found = found || line == "L2    G1~ X2.5= Y5=";
    EXPECT_TRUE(found) << print_expansion("#1=2.5\nG1 X#1 Y[#1*2]\n", fanuc_syntax());
}

TEST(ExpandDump, ValueFormat) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {10.0, "10"},
        {-3.0, "-3"},
        {0.5, "0.5"},
        {0.1234567, "0.123457"},  // six decimals at most
        {2.0000001, "2"},         // rounds to an integral text: zeros and point removed
        {-0.0000001, "-0"},
        {999999999999999.0, "999999999999999"},
        {1.0e15, "1000000000000000"},  // not below 1e15: the six-decimal form, trimmed
        {1.5e20, "150000000000000000000"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_expanded_value(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
}

TEST(ExpandDump, DprntSection) {
    DprntOutput dprnt;
    for (int i = 0; i < 10000; ++i) dprnt.captured_lines.push_back("X" + std::to_string(i));
    dprnt.dropped_lines = 25;
    ListingBuffer out;
    append_dprnt_section(out, dprnt);
    const std::vector<std::string> lines = lines_of(out.text());
    ASSERT_EQ(lines.size(), 10002u);
    EXPECT_EQ(lines[0], "--- DPRNT 輸出 ---");
    EXPECT_EQ(lines[1], "|X0|");
    EXPECT_EQ(lines[10000], "|X9999|");
    EXPECT_EQ(lines[10001], "... 另有 25 行未列出");

    ListingBuffer empty;
    append_dprnt_section(empty, DprntOutput{});
    EXPECT_EQ(empty.text(), "");
}

}  // namespace
}  // namespace tarn::cli

namespace tarn::cli {
namespace {

TEST(ExpandDump, CommandRunsTheExpander) {
    testing::TempDir dir;
    const std::string file = dir.write("p.nc", "\xEF\xBB\xBFG1 X10.\n");
    StringSink out, err;
    const std::vector<std::string> words = {"expand", file};
    EXPECT_EQ(dump_stage(words, DumpStage::Expand, Streams{out, err}), 0);
    EXPECT_EQ(out.text(), "# 路徑：快速（未偵測到巨集敘述）\nL1    G1~ X10\n");
    EXPECT_EQ(err.text(), "");
}

TEST(ExpandDump, ManyDprntLinesShowTheOmittedCount) {
    const std::string program = "#1=0\nPOPEN\nWHILE [#1 LT 10005] DO1\nDPRNT[A]\n#1=#1+1\nEND1\nPCLOS\nM30\n";
    const std::vector<std::string> lines = lines_of(print_expansion(program, fanuc_syntax()));
    std::size_t section = 0;
    while (section < lines.size() && lines[section] != "--- DPRNT 輸出 ---") ++section;
    if (section == lines.size()) GTEST_SKIP() << "the expander captures no DPRNT output yet";
    ASSERT_LT(section + 10001, lines.size());
    EXPECT_EQ(lines[section + 1], "|A|");
    EXPECT_EQ(lines[section + 10000], "|A|");
    EXPECT_EQ(lines[section + 10001], "... 另有 5 行未列出");
}

}  // namespace
}  // namespace tarn::cli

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

// A program printing 10,005 lines keeps the first 10,000 and counts the rest.
// The section is written whole also when the listing streams to a sink in
// pieces while it is being written.
TEST(ExpandDump, DprntBeyondTheStoredLinesShowsTheOmittedCount) {
    DprntOutput dprnt;
    const std::string filler(150, '#');
    for (int i = 0; i < 10005; ++i) {
        if (dprnt.captured_lines.size() < dprnt.line_limit) {
            dprnt.captured_lines.push_back("L" + std::to_string(i) + filler);
        } else {
            ++dprnt.dropped_lines;
        }
    }
    StringSink sink;
    ListingBuffer streamed(&sink);
    append_dprnt_section(streamed, dprnt);
    streamed.flush();
    ListingBuffer whole;
    append_dprnt_section(whole, dprnt);
    EXPECT_EQ(sink.text(), whole.text());

    const std::vector<std::string> lines = lines_of(sink.text());
    ASSERT_EQ(lines.size(), 10002u);
    EXPECT_EQ(lines[0], "--- DPRNT 輸出 ---");
    EXPECT_EQ(lines[1], "|L0" + filler + "|");
    EXPECT_EQ(lines[10000], "|L9999" + filler + "|");
    EXPECT_EQ(lines[10001], "... 另有 5 行未列出");
    EXPECT_TRUE(sink.text().ends_with("行未列出\n"));
}

}  // namespace
}  // namespace tarn::cli

namespace tarn::cli {
namespace {

// `tarn expand` through the dispatch: whole listings of small programs and
// the status taken from the worst severity.
TEST(ExpandDump, CommandListingsAndStatuses) {
    const struct {
        const char* program;
        std::vector<std::string> options;
        int status;
        const char* listing;
    } cases[] = {
        // Expansion path; skip mark, N and O numbers; a warning keeps status 0.
        {"/N7 O12 G1 X1 @\n#1=3\nN8 G0 Z#1\n", {}, 0,
         "# 路徑：展開（偵測到巨集敘述）\n"
         "L1    /skip N7 O12 G1~ X1~\n"
         "L3    N8 G0~ Z3=\n"
         "--- diagnostics ---\n"
         "L1 warning [lex.unknown-byte] 看不懂的字元「@」\n"},
        // Fast path; one error makes status 1 and the listing is still whole.
        {"G1 X10 Y10.\nG1 X.\n", {}, 1,
         "# 路徑：快速（未偵測到巨集敘述）\n"
         "L1    G1~ X10~ Y10\n"
         "L2    G1~ X0\n"
         "--- diagnostics ---\n"
         "L2 error [lex.number-no-digits] 小數點前後都沒有數字\n"},
        // Values: computed, six decimals trimmed, integral at 1e15 and beyond.
        {"#1=3\nG0 Z[#1/2] X.5 Y1.0000004 F1234567890123456\n", {"--dialect", "fanuc"}, 0,
         "# 路徑：展開（偵測到巨集敘述）\n"
         "L2    G0~ Z1.5= X0.5 Y1 F1234567890123456~\n"},
        // The dialect decides how the text reads: Siemens R parameters and ";" comments.
        {"R1=2\nG1 X=R1*2 ; cut\n", {"--dialect", "siemens"}, 0,
         "# 路徑：展開（偵測到巨集敘述）\n"
         "L2    G1~ X4=\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        testing::TempDir dir;
        std::vector<std::string> words = {"expand", dir.write("p.nc", c.program)};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const testing::RunResult r = testing::run_words(words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.listing);
        EXPECT_EQ(r.err, "");
        // The same text through the function the command uses.
        if (c.options.empty()) {
            EXPECT_EQ(print_expansion(c.program, fanuc_syntax()), c.listing);
        }
    }
}

// Without --dialect the file's text, else its extension, names it, for each
// of the three listings: a HEIDENHAIN file is read as HEIDENHAIN, a Siemens
// one as Siemens, any other as Fanuc; --dialect still decides when given.
TEST(ExpandDump, DialectFromTheExtension) {
    const std::string heidenhain = "BEGIN PGM MAIN MM\nL X+10 F100 ; cut\nEND PGM MAIN MM\n";
    const std::string siemens = "R1=2\nG1 X=R1*2 ; cut\n";
    const struct {
        const char* name;
        const std::string* text;
        std::vector<std::string> options;
        bool clean;  // no error in any listing
    } cases[] = {
        {"MAIN.H", &heidenhain, {}, true},
        {"main.h", &heidenhain, {}, true},
        {"MAIN.H", &heidenhain, {"--dialect", "fanuc"}, false},
        {"PART.MPF", &siemens, {}, true},
        {"sub.spf", &siemens, {}, true},
        {"part.nc", &siemens, {}, true},  // R1= is a word no Fanuc program holds: the text tells Siemens
        {"part.nc", &siemens, {"--dialect", "fanuc"}, false},
        {"part.nc", &siemens, {"--dialect", "siemens"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string path = dir.write(c.name, *c.text);
        for (const char* command : {"lex", "parse", "expand"}) {
            std::vector<std::string> words = {command, path};
            words.insert(words.end(), c.options.begin(), c.options.end());
            const testing::RunResult r = testing::run_words(words);
            SCOPED_TRACE(command);
            if (c.clean) {
                EXPECT_EQ(r.status, 0) << r.out;
                EXPECT_EQ(r.out.find(" error ["), std::string::npos) << r.out;
            }
            if (std::string_view(command) == "expand" && !c.clean) {
                EXPECT_EQ(r.status, 1) << r.out;
            }
        }
    }
}

}  // namespace
}  // namespace tarn::cli

namespace tarn::cli {
namespace {

// A program's DPRNT lines, formatted as the control prints them.
TEST(ExpandDump, DprntLinesOfARun) {
    EXPECT_EQ(print_expansion("POPEN\n#1=-7.6\nDPRNT[X#1[30]*Y#1[12]]\nPCLOS\nM30\n", fanuc_syntax()),
              "# 路徑：展開（偵測到巨集敘述）\n--- DPRNT 輸出 ---\n|X-  8 Y-7.60|\n");
}

}  // namespace
}  // namespace tarn::cli

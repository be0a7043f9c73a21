#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cli_test_support.hpp"
#include "tarn/cli/dump.hpp"
#include "tarn/cli/machine_file.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn::cli {
namespace {

using testing::lines_of;
using testing::run_words;

// Runs `tarn <words...>` with the program text written to a file named first.
testing::RunResult run_on(const std::string& command, std::string_view program,
                          std::vector<std::string> options = {}) {
    testing::TempDir dir;
    std::vector<std::string> words = {command, dir.write("p.nc", program)};
    words.insert(words.end(), options.begin(), options.end());
    return run_words(words);
}

TEST(LexDump, RowsPerKindLineByLine) {
    const testing::RunResult r = run_on("lex", "%\nN10 G01 X10. Y-2.5 F1 000 (A\tB)\n#1=[#2+1]*3\n/M30\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> expected = {
        "L1    PROGDELIM",
        "L1    EOB",
        "L2    ADDRESS   N",
        "L2    NUMBER    10           no-point  as-written=10",
        "L2    ADDRESS   G",
        "L2    NUMBER    01           no-point  as-written=1",
        "L2    ADDRESS   X",
        "L2    NUMBER    10.          point     as-written=10",
        "L2    ADDRESS   Y",
        "L2    MINUS",
        "L2    NUMBER    2.5          point     as-written=2.5",
        "L2    ADDRESS   F",
        "L2    NUMBER    1 000        no-point  as-written=1000",
        "L2    COMMENT   \"A\\tB\"",
        "L2    EOB",
        "L3    HASH",
        "L3    NUMBER    1            no-point  as-written=1",
        "L3    ASSIGN",
        "L3    LBRACKET",
        "L3    HASH",
        "L3    NUMBER    2            no-point  as-written=2",
        "L3    PLUS",
        "L3    NUMBER    1            no-point  as-written=1",
        "L3    RBRACKET",
        "L3    STAR",
        "L3    NUMBER    3            no-point  as-written=3",
        "L3    EOB",
        "L4    BLOCKSKIP",
        "L4    ADDRESS   M",
        "L4    NUMBER    30           no-point  as-written=30",
        "L4    EOB",
    };
    EXPECT_EQ(lines_of(r.out), expected);
}

TEST(LexDump, KeywordStringIdentPrintArgsAndUnknown) {
    const std::vector<std::string> fanuc = lines_of(lex_listing("IF DPRNT[X#1]\n", fanuc_syntax()));
    ASSERT_GE(fanuc.size(), 3u);
    EXPECT_EQ(fanuc[0], "L1    KEYWORD   IF");
    EXPECT_EQ(fanuc[1], "L1    KEYWORD   DPRNT");
    EXPECT_EQ(fanuc[2], "L1    PRINTARGS \"[X#1]\"");

    const std::vector<std::string> siemens = lines_of(lex_listing("MSG(\"a\\\"\") @\n", siemens_syntax()));
    EXPECT_EQ(siemens[0], "L1    IDENT     MSG");
    EXPECT_EQ(siemens[1], "L1    LPAREN");
    EXPECT_EQ(siemens[2], "L1    STRING    \"a\\\\\"");
    // The unknown character, quoted, and its warning in the diagnostics section.
    const std::string listing = lex_listing("G1 @\n", fanuc_syntax());
    EXPECT_NE(listing.find("L1    UNKNOWN   \"@\"\n"), std::string::npos);
    EXPECT_NE(listing.find("--- diagnostics ---\nL1 warning [lex.unknown-byte] "), std::string::npos);
}

TEST(LexDump, LineFieldGrowsPastFourDigits) {
    std::string program(12344, '\n');
    program += "G1\n";
    const std::vector<std::string> lines = lines_of(lex_listing(program, fanuc_syntax()));
    const std::string& g = lines[12344];
    EXPECT_EQ(g, "L12345 ADDRESS   G");
}

// A byte-order mark, and line ends of carriage returns alone (read as an
// estimate reads them), list as the plain text.
TEST(LexDump, ByteOrderMarkAndLoneCarriageReturnsListTheSame) {
    const std::string program = "O1 (X)\nG0 X1. (A\nG1 X2. F100\n";
    std::string cr_only = program;
    std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
    for (const char* command : {"lex", "parse", "expand"}) {
        SCOPED_TRACE(command);
        const testing::RunResult plain = run_on(command, program);
        EXPECT_EQ(plain.status, 0);
        for (const std::string& variant : {"\xEF\xBB\xBF" + program, cr_only}) {
            const testing::RunResult got = run_on(command, variant);
            EXPECT_EQ(got.status, 0);
            EXPECT_EQ(got.out, plain.out);
        }
    }
}

TEST(LexDump, QuotingOfControlAndFormatCharacters) {
    const std::string program = std::string("(A\tB\0C\xE2\x80\x8B" "D\\E\"F)\n", 16);
    const std::vector<std::string> lines = lines_of(lex_listing(program, fanuc_syntax()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "L1    COMMENT   \"A\\tB\\0C\\u{200b}D\\\\E\\\"F\"");
}

TEST(LexDump, DialectWordSelectsTheSwitches) {
    const std::string program = "X2^3 (C)\n";
    // Heidenhain alone reads "^" as an operator; Fanuc alone reads "(" as a comment.
    const testing::RunResult heidenhain = run_on("lex", program, {"--dialect", "tnc640"});
    EXPECT_EQ(heidenhain.status, 0);
    EXPECT_NE(heidenhain.out.find("L1    CARET\n"), std::string::npos);
    EXPECT_NE(heidenhain.out.find("L1    LPAREN\n"), std::string::npos);
    const testing::RunResult siemens = run_on("lex", program, {"--dialect", "siemens-840dsl"});
    EXPECT_EQ(siemens.out.find("CARET"), std::string::npos);
    EXPECT_NE(siemens.out.find("L1    LPAREN\n"), std::string::npos);
    const testing::RunResult fanuc = run_on("lex", program, {"--dialect", "fanuc"});
    EXPECT_EQ(fanuc.status, 0);
    EXPECT_NE(fanuc.out.find("L1    COMMENT   \"C\"\n"), std::string::npos);

    EXPECT_EQ(dump_syntax("heidenhain-tnc640-mill").heidenhain_syntax, true);
    EXPECT_EQ(dump_syntax("siemens-840dsl-mill").paren_comment, false);
    EXPECT_EQ(dump_syntax("fanuc-30i-mill").paren_comment, true);
    EXPECT_EQ(dump_syntax("").paren_comment, true);
}

TEST(LexDump, ArgumentErrors) {
    testing::TempDir dir;
    const std::string file = dir.write("p.nc", "G0\n");
    const std::string usage = std::string(kUsageText) + "\n";
    const struct {
        std::vector<std::string> words;
        int status;
        std::string err;
    } cases[] = {
        {{"lex"}, 2, usage},
        {{"lex", "--dialect", "siemens", file}, 2, usage},  // option before the file
        {{"lex", "--x"}, 2, "不認得的選項 --x，已略過\n" + usage},
        {{"lex", file, "--dialect", "fanuc-30i-mill"}, 2,
         "不認得的方言「fanuc-30i-mill」—— 只能是 fanuc、siemens、heidenhain\n"},
        {{"lex", file, "--dialect", ""}, 2, "不認得的方言「」—— 只能是 fanuc、siemens、heidenhain\n"},
        {{"lex", file, "--dialect", "Fanuc"}, 2, "不認得的方言「Fanuc」—— 只能是 fanuc、siemens、heidenhain\n"},
        {{"lex", file, "--dialect", "\xff"}, 2, "不認得的方言「\xEF\xBF\xBD」—— 只能是 fanuc、siemens、heidenhain\n"},
        // Only the first --dialect counts.
        {{"lex", file, "--dialect", "bogus", "--dialect", "fanuc"}, 2,
         "不認得的方言「bogus」—— 只能是 fanuc、siemens、heidenhain\n"},
        {{"lex", dir.path() + "/none.nc"}, 1, "無法讀取 " + dir.path() + "/none.nc：No such file or directory\n"},
        {{"lex", dir.path()}, 1, "無法讀取 " + dir.path() + "：Is a directory\n"},
        {{"lex", "-"}, 1, "無法讀取 -：No such file or directory\n"},  // one dash is a file name
        {{"lex", file, "--dialect", "heidenhain", "extra", "words"}, 0, ""},
        // The three commands share the rules.
        {{"expand"}, 2, usage},
        {{"parse", "--dialect", "tnc640", file}, 2, usage},
        {{"expand", file, "--dialect", "fanuc-30i-mill"}, 2,
         "不認得的方言「fanuc-30i-mill」—— 只能是 fanuc、siemens、heidenhain\n"},
        {{"expand", dir.path()}, 1, "無法讀取 " + dir.path() + "：Is a directory\n"},
        {{"expand", file, "--dialect", "itnc530"}, 0, ""},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& w : c.words) trace += w + " ";
        SCOPED_TRACE(trace);
        const testing::RunResult r = run_words(c.words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(LexDump, StatusFollowsTheWorstSeverity) {
    const testing::RunResult warnings = run_on("lex", "G1 @ X1\n");  // unknown character: a warning
    EXPECT_EQ(warnings.status, 0);
    EXPECT_NE(warnings.out.find("--- diagnostics ---\n"), std::string::npos);
    const testing::RunResult error = run_on("lex", "G1 X.\n");  // a point without digits: an error
    EXPECT_EQ(error.status, 1);
    EXPECT_NE(error.out.find("L1 error [lex.number-no-digits]"), std::string::npos);
    EXPECT_EQ(error.err, "");
    const testing::RunResult clean = run_on("lex", "G1 X1\n");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out.find("--- diagnostics ---"), std::string::npos);
}

TEST(LexDump, DroppedDiagnosticsAreCounted) {
    std::string program;
    for (int i = 0; i < 1500; ++i) program += "@\n";
    const std::vector<std::string> lines = lines_of(lex_listing(program, fanuc_syntax()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "... 另有 500 則未列出");
    EXPECT_EQ(lines[lines.size() - 1002], "--- diagnostics ---");
}

TEST(LexDump, ArbitraryBytesNeverBreakTheListing) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(static_cast<std::size_t>(random() % 300), '\0');
        for (char& b : bytes) b = static_cast<char>(random() % 256);
        for (const SyntaxOptions& syntax : {fanuc_syntax(), siemens_syntax(), heidenhain_syntax()}) {
            for (const std::string& listing :
                 {lex_listing(bytes, syntax), parse_listing(bytes, syntax), print_expansion(bytes, syntax)}) {
                EXPECT_TRUE(listing.empty() || listing.back() == '\n');
                // Program bytes that are not UTF-8 show as U+FFFD: the listing is UTF-8.
                EXPECT_TRUE(is_valid_utf8(listing));
            }
        }
    }
}

}  // namespace
}  // namespace tarn::cli

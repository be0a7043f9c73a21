// The expander's two paths, its caps and its sequence-number index.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expander_render.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/lex/lexer.hpp"
#include "../src/expander_core.hpp"

namespace tarn {
namespace {

using test::codes;
using test::drain;
using test::expand;
using test::with_code;
using Lines = std::vector<std::string>;

TEST(ExpanderPath, ChosenByThePreScan) {
    struct Case {
        const char* text;
        SyntaxOptions options;
        ExpanderPath path;
    };
    const Case cases[] = {
        {"G01 X10. Y20. F500\n", fanuc_syntax(), ExpanderPath::Fast},
        {"#1=10\n", fanuc_syntax(), ExpanderPath::Expansion},
        {"G1 X10\n", siemens_syntax(), ExpanderPath::Fast},
        {"R1=5\n", siemens_syntax(), ExpanderPath::Expansion},
        {"", heidenhain_syntax(), ExpanderPath::Expansion},
    };
    for (const Case& c : cases) {
        ExpanderCore expander(c.text, c.options);
        EXPECT_EQ(expander.path(), c.path) << c.text;
    }
}

// Whether a program may hold a rounding or chamfer block, as the
// interpreter asks before it holds straight moves back for one: read from
// the blocks of a conversational program (in any file of the set, after
// any header), never guessed away elsewhere.
TEST(ExpanderPath, CornerBlocksReadFromTheBlocks) {
    struct Case {
        const char* text;
        SyntaxOptions options;
        bool may_cut_corners;
    };
    const Case cases[] = {
        {"BEGIN PGM A MM\nL X+10 Y+0 R0 F500\nL X+10 Y+10\nEND PGM A MM\n", heidenhain_syntax(), false},
        {"BEGIN PGM A MM\nL X+10 Y+0 R0 F500\nRND R2\nL X+10 Y+10\nEND PGM A MM\n", heidenhain_syntax(), true},
        {"BEGIN PGM A MM\nL X+10 Y+0 R0 F500\nCHF 2\nL X+10 Y+10\nEND PGM A MM\n", heidenhain_syntax(), true},
        // Codes the parser makes itself (RL, the plane) and written ones.
        {"BEGIN PGM A MM\nL X+10 Y+0 RL F500\nCYCL DEF 7.0\nL X+10 Y+10 G17\nEND PGM A MM\n", heidenhain_syntax(), false},
        {"BEGIN PGM A MM\nL X+10 Y+0 R0 F500\nG25 R2\nL X+10 Y+10\nEND PGM A MM\n", heidenhain_syntax(), true},
        // The rounding in a second file of the set, reached by a call.
        {"BEGIN PGM A MM\nCALL PGM B\nEND PGM A MM\nBEGIN PGM B MM\nL X+1 F100\nRND R1 F50\nL Y+1\n"
         "END PGM B MM\n",
         heidenhain_syntax(), true},
        {"G01 X10. Y20. F500\n", fanuc_syntax(), true},
        {"#1=10\nG01 X#1\n", fanuc_syntax(), true},
    };
    for (const Case& c : cases) {
        ExpanderCore expander(c.text, c.options);
        EXPECT_EQ(expander.may_cut_corners(), c.may_cut_corners) << c.text;
    }
}

// A program read once serves every later run of the same text read the
// same way, and such a run hands out the blocks and findings of a run that
// reads the text itself; any other text, syntax, block cap or language is
// read afresh and takes the shared place. The runs below share one place,
// in order.
TEST(ExpanderPath, ProgramReadBeforeServesOnlyItsOwnText) {
    const std::string loop = "O1\n#1=0\nN5 G01 X#1 F100\n#1=#1+1\nIF[#1LT3]GOTO5\nM30\n";
    const std::string other = "O1\n#1=0\nN5 G01 Y#1 F100\n#1=#1+1\nIF[#1LT3]GOTO5\nM30\n";  // same length
    const std::string broken = "#1=[2+\nG01 X#1 ;\nM30\n";  // a parse error and a stray ';'
    ExpanderLimits capped;
    capped.max_raw_blocks = 3;
    struct Run {
        std::string text;
        SyntaxOptions options;
        ExpanderLimits limits;
        Lang lang;
        bool taken;  // the program read before is taken
    };
    const Run runs[] = {
        {loop, fanuc_syntax(), {}, Lang::En, false},
        {loop, fanuc_syntax(), {}, Lang::En, true},
        {std::string(loop), fanuc_syntax(), {}, Lang::En, true},  // the same text elsewhere in memory
        {other, fanuc_syntax(), {}, Lang::En, false},
        {loop, fanuc_syntax(), {}, Lang::En, false},
        {loop, fanuc_syntax(), capped, Lang::En, false},
        {loop, fanuc_syntax(), capped, Lang::En, true},
        {loop, fanuc_syntax(), {}, Lang::En, false},
        {broken, fanuc_syntax(), {}, Lang::En, false},
        {broken, fanuc_syntax(), {}, Lang::En, true},
        {broken, fanuc_syntax(), {}, Lang::Ja, false},
        {broken, siemens_syntax(), {}, Lang::Ja, false},
        {broken, siemens_syntax(), {}, Lang::Ja, true},
    };
    std::shared_ptr<const ParsedProgram> shared;
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        const Run& run = runs[i];
        const test::Expansion own = expand(run.text, run.options, run.limits, run.lang);
        const ParsedProgram* before = shared.get();
        ExpanderCore expander(run.text, run.options, run.limits, run.lang, &shared);
        ASSERT_EQ(expander.path(), ExpanderPath::Expansion) << i;
        const Lines lines = drain(expander);
        const DiagnosticList findings = std::move(expander).finish().first;
        EXPECT_EQ(lines, own.lines) << i;
        EXPECT_EQ(codes(findings), codes(own.diagnostics)) << i;
        ASSERT_EQ(findings.records.size(), own.diagnostics.records.size()) << i;
        for (std::size_t k = 0; k < findings.records.size(); ++k) {
            EXPECT_EQ(findings.records[k].message, own.diagnostics.records[k].message) << i;
            EXPECT_EQ(findings.records[k].pos.line, own.diagnostics.records[k].pos.line) << i;
        }
        EXPECT_EQ(shared.get() == before, run.taken) << i;
        ASSERT_NE(shared, nullptr) << i;
    }
    EXPECT_FALSE(expand(broken).diagnostics.empty());
    EXPECT_FALSE(with_code(expand(loop, fanuc_syntax(), capped).diagnostics, "macro.program-too-large").empty());
}

// A number as written reaches the interpreter with the very double
// number_value gives it (0 when it gives none), on both paths: in the words
// of streamed and of compact blocks, in N numbers, and on the expansion path
// in blocks held whole and in expressions.
TEST(ExpanderPath, NumbersKeepTheirNumberValue) {
    const std::string written[] = {
        "12", "12.5", ".5", "5.", "123456789012.345", "1234567890123456", std::string(41, '1'),
        "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x8E\xEF\xBC\x95", "1 2.5", "1 2. 5", "-0.125", "+7.5", "- 3.25",
        "-1 000.5",
    };
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const std::string& w : written) {
        // What the lexer reads: the sign and number_value of the digits.
        const std::string probe = "X" + w;
        Lexer lexer(probe, fanuc_syntax());
        double sign = 1.0;
        std::optional<double> value;
        while (const auto token = lexer.next_token()) {
            if (token->kind == TokenKind::Minus) sign = -1.0;
            if (token->kind == TokenKind::Number) value = number_value(*token, probe);
        }
        const double expected = sign * value.value_or(0.0);
        const bool signed_number = w[0] == '-' || w[0] == '+';
        for (const bool expansion : {false, true}) {
            std::string text = expansion ? "#1=1\n" : "";
            if (!signed_number) text += "N" + w + " ";
            text += "G1 X" + w + "\n";
            text += expansion ? "Z[" + w + "] A" + w + "\n" : "A" + w + "\n";
            SCOPED_TRACE(text);
            ExpanderCore expander(text, fanuc_syntax());
            ASSERT_EQ(expander.path(), expansion ? ExpanderPath::Expansion : ExpanderPath::Fast);
            const ExpandedBlock* first = expander.next_block();
            ASSERT_NE(first, nullptr);
            if (!signed_number) {
                ASSERT_EQ(first->n.has_value(), value.has_value());
                if (value) {
                    EXPECT_EQ(bits(*first->n), bits(*value));
                }
            }
            ASSERT_EQ(first->words.size(), 2u);
            EXPECT_EQ(bits(first->words[1].value), bits(expected));
            const ExpandedBlock* second = expander.next_block();
            ASSERT_NE(second, nullptr);
            ASSERT_FALSE(second->words.empty());
            EXPECT_EQ(second->words.back().letter, 'A');
            EXPECT_EQ(bits(second->words.back().value), bits(expected));
            if (expansion && value) {
                ASSERT_EQ(second->words.size(), 2u);
                EXPECT_EQ(bits(second->words[0].value), bits(expected));
            }
        }
    }
}

TEST(ExpanderPath, FastPathStreamsWithoutIndexOrOutputCap) {
    ExpanderLimits limits;
    limits.max_expanded_blocks = 1;
    const char* text = "N10 G1 X1\n(only a comment)\nN10 X2. Y-3\n";
    ExpanderCore expander(text, fanuc_syntax(), limits);
    EXPECT_EQ(drain(expander), (Lines{"L1 N10 G1~ X1~", "L2", "L3 N10 X2 Y-3~"}));
    EXPECT_FALSE(expander.find_sequence_number(10).has_value());
    EXPECT_EQ(expander.expanded_count(), 3u);
    EXPECT_TRUE(expander.diagnostics().empty());
}

TEST(ExpanderPath, FastPathLeavesUnreadableValuesToTheParser) {
    // A letter without a readable value ("XIF": the lexer reads X and IF) is
    // a fault of the program, which the parser reports; the fast path drops
    // the word and blames no software fault for it.
    struct Case {
        const char* text;
        Lines lines;
    };
    const Case cases[] = {
        {"QQQ\nG0 X1\n", {"L1", "L2 G0~ X1~"}},
        {"G1 X Y2\n", {"L1 G1~ Y2~"}},
        {"G1 XIF YIF\nX1 XIF\n", {"L1 G1~", "L2 X1~"}},
    };
    for (const Case& c : cases) {
        const auto run = expand(c.text);
        EXPECT_EQ(run.lines, c.lines) << c.text;
        EXPECT_FALSE(run.diagnostics.records.empty()) << c.text;
        for (const Diagnostic& d : run.diagnostics.records) EXPECT_EQ(d.code.substr(0, 6), "parse.") << c.text;
    }
}

TEST(ExpanderPath, StandaloneReportsInChinese) {
    ExpanderCore expander("#1=1\nGOTO 99\n", fanuc_syntax());
    drain(expander);
    const auto list = std::move(expander).finish().first;
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.records[0].message, "找不到序號 N99");
    EXPECT_EQ(expand_all("#1=1\nGOTO 99\n", fanuc_syntax()).records.size(), 1u);
}

TEST(ExpanderPath, ParserFindingsComeFirstOnTheExpansionPath) {
    const auto run = expand("#1=\nGOTO 99\n");
    const auto list = codes(run.diagnostics);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "parse.expected-operand");
    EXPECT_EQ(list[1], "macro.label-not-found");
}

TEST(ExpanderLimits, RawBlockCap) {
    ExpanderLimits limits;
    limits.max_raw_blocks = 3;
    const auto exact = expand("#1=1\nX1\nX2\n", fanuc_syntax(), limits);
    EXPECT_TRUE(exact.diagnostics.empty());
    EXPECT_EQ(exact.lines, (Lines{"L2 X1~", "L3 X2~"}));

    const auto over = expand("#1=\nX1\n\nX2\nX3\nX4\n", fanuc_syntax(), limits);
    EXPECT_EQ(over.lines, (Lines{"L2 X1~", "L4 X2~"}));
    EXPECT_EQ(codes(over.diagnostics),
              (std::vector<std::string>{"parse.expected-operand", "macro.program-too-large"}));
    const auto found = with_code(over.diagnostics, "macro.program-too-large");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->pos.line, 5u);
    EXPECT_EQ(found[0]->pos.start, 0u);
    EXPECT_EQ(found[0]->message,
              "The program has macro statements but its block count exceeds the 3 buffer limit; nothing after "
              "line 5 was executed. The result cannot be trusted");
}

TEST(ExpanderLimits, RawBlockCapAtItsDefault) {
    // 2,000,000 blocks fit; one more does not.
    const ExpanderLimits limits = ExpanderLimits::from_dialect(fanuc_dialect());
    for (const std::uint64_t blocks : {limits.max_raw_blocks, limits.max_raw_blocks + 1}) {
        std::string text = "#1=1\n";
        text.reserve(3 * blocks + 8);
        for (std::uint64_t i = 1; i < blocks; ++i) text += "X1\n";
        ExpanderCore expander(text, fanuc_syntax(), limits, Lang::En);
        std::uint64_t out = 0;
        while (expander.next_block() != nullptr) ++out;
        const auto list = std::move(expander).finish().first;
        const bool over = blocks > limits.max_raw_blocks;
        EXPECT_EQ(out, limits.max_raw_blocks - 1);
        EXPECT_EQ(with_code(list, "macro.program-too-large").size(), over ? 1u : 0u) << blocks;
    }
}

TEST(ExpanderIndex, RepeatedNumbersJumpToTheFirstBlock) {
    // N and O numbers that come back later in the program: a jump or call
    // goes to the first block that carries the number.
    const auto run = expand("#1=1\nGOTO 20\nN20 X1\nN10 X2\nN20 X3\nM98 P7\nM30\nO7\nY1\nM99\nO7\nY2\nM99\n");
    EXPECT_EQ(run.lines, (Lines{"L3 N20 X1~", "L4 N10 X2~", "L5 N20 X3~", "L9 Y1~"}));
}

// Everything a block hands out, field by field.
std::string full_render(const ExpandedBlock& block) {
    std::string out = format_uint(block.pos.start) + "-" + format_uint(block.pos.end) + " L" +
                      format_uint(block.pos.line) + (block.block_skip ? " /" : "");
    if (block.n) out += " N" + format_shortest(*block.n);
    if (block.o) out += " O" + format_shortest(*block.o);
    for (const ExpandedWord& w : block.words) {
        out += ' ';
        out += w.letter;
        if (w.index) out += "[" + format_shortest(*w.index) + "]";
        out += format_shortest(w.value) + "@" + format_uint(w.start) + "-" + format_uint(w.end) + ":" +
               format_uint(static_cast<unsigned>(w.mode)) + (w.has_decimal_point ? "." : "") +
               (w.from_expression ? "=" : "");
        if (w.text) out += "'" + format_uint(w.text->start) + "-" + format_uint(w.text->end);
    }
    for (const TextSpan& c : block.comments) out += " (" + format_uint(c.start) + "-" + format_uint(c.end) + ")";
    return out;
}

std::vector<std::string> full_drain(std::string_view text, const SyntaxOptions& options) {
    ExpanderCore expander(text, options, ExpanderLimits{}, Lang::En);
    std::vector<std::string> lines;
    while (const ExpandedBlock* block = expander.next_block()) lines.push_back(full_render(*block));
    return lines;
}

TEST(ExpanderBuffer, BufferedBlocksHandOutWhatTheParserRead) {
    // The expansion path keeps most blocks in a compact form; what it hands
    // out must be what the fast path streams from the parser, to the byte
    // offsets. A macro statement at the end sends the same blocks down the
    // expansion path.
    const std::string wide_gap(300, ' ');
    struct Case {
        std::string text;
        SyntaxOptions options;
    };
    const Case cases[] = {
        {"N10 G01 X-1.5 Y+2. Z.25 F1200\nG0X1Y2(first)(second)\n/N5 X1\nO100 (PROG)\n", fanuc_syntax()},
        {"X 1 . 5 Y - 2\nX--3 Y-+4.\nN7.5 M8\n", fanuc_syntax()},
        {"X1" + wide_gap + ".5 Y2\nX" + wide_gap + "3\n(" + wide_gap + ")\n", fanuc_syntax()},
        {"X123456789012345678901234567890.5 Y.000000000000000000000000000001\n", fanuc_syntax()},
        {"G1 X=IC(1.5) Y=AC(-2) Z3 ; comment\nN20 G0 X0\n", siemens_syntax()},
        {"G1 X10 Y20 F500\nM99\n", heidenhain_syntax()},
    };
    const std::string statements[] = {"#1=1\n", "#1=1\n", "#1=1\n", "#1=1\n", "R1=1\n", "Q1=1\n"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::vector<std::string> streamed = full_drain(c.text, c.options);
        std::vector<std::string> buffered = full_drain(c.text + statements[i], c.options);
        ASSERT_GE(buffered.size(), streamed.size()) << c.text;
        buffered.resize(streamed.size());
        EXPECT_EQ(buffered, streamed) << c.text;
    }
}

TEST(ExpanderBuffer, PlainBlocksAreHeldCompactly) {
    // N1 G1 X0.5 Y-1.25 F1200 and the like: a block of words and a comment
    // holds well under the parsed form's size.
    std::string text = "#1=1\n";
    constexpr std::size_t kBlocks = 100'000;
    for (std::size_t i = 1; i <= kBlocks; ++i) {
        text += "N" + format_uint(i) + " G1 X0.5 Y-1.25 F1200" + (i % 10 == 0 ? " (PASS)" : "") + "\n";
    }
    ExpanderCore expander(text, fanuc_syntax());
    EXPECT_EQ(expander.buffered_block_count(), kBlocks + 1);
    EXPECT_LE(expander.buffered_bytes(), 128u * (kBlocks + 1));
    EXPECT_EQ(expander.find_sequence_number(kBlocks), std::optional<std::uint64_t>(kBlocks));
}

TEST(ExpanderLimits, OutputCapStopsForEver) {
    ExpanderLimits limits;
    limits.max_expanded_blocks = 2;
    ExpanderCore expander("#1=1\nX1\nX2\nX3\n", fanuc_syntax(), limits, Lang::En);
    EXPECT_EQ(drain(expander), (Lines{"L2 X1~", "L3 X2~"}));
    EXPECT_EQ(expander.next_block(), nullptr);
    const auto list = std::move(expander).finish().first;
    ASSERT_EQ(codes(list), (std::vector<std::string>{"macro.output-limit"}));
    EXPECT_EQ(list.records[0].message, "The expanded block count exceeds the limit of 2");
}

TEST(ExpanderLimits, ExecutionBudgetEndsAnEndlessProgram) {
    // Without the budget this would run a million backward jumps.
    ExpanderLimits limits;
    limits.max_executed_blocks = 10;
    const auto run = expand("N1 #1=#1+1 GOTO 1\n", fanuc_syntax(), limits);
    EXPECT_TRUE(run.lines.empty());
    const auto found = with_code(run.diagnostics, "macro.execution-limit");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->severity, Severity::Error);
    EXPECT_EQ(found[0]->message,
              "The macro program ran more than 10 blocks without finishing and is treated as endless; the path "
              "from here on is not counted");
    EXPECT_EQ(run.diagnostics.records.size(), 1u);
}

TEST(ExpanderLimits, EvaluatedNodesBoundALoopOfLongExpressions) {
    // Few blocks, each with a long expression: the work is in the nodes.
    std::string sum = "#2=0";
    for (int i = 0; i < 50; ++i) sum += "+SIN[#1]";
    const std::string program = "#1=0\nWHILE[#1LT1000000]DO1\n" + sum + "\n#1=#1+1\nEND1\nM30\n";
    ExpanderLimits limits;
    limits.max_evaluated_nodes = 20'000;
    const auto run = expand(program, fanuc_syntax(), limits);
    const auto found = with_code(run.diagnostics, "macro.execution-limit");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->severity, Severity::Error);
    EXPECT_TRUE(found[0]->stops_run);
    EXPECT_EQ(found[0]->message,
              "The macro program evaluated more than 20000 expression nodes without finishing and is treated as "
              "endless; the path from here on is not counted");
    // About 210 nodes a pass: the loop ended after about a hundred passes.
    EXPECT_GE(found[0]->pos.line, 2u);
    EXPECT_LE(found[0]->pos.line, 5u);

    // The same program with the default bound is no runaway at this size.
    const std::string hundred = "#1=0\nWHILE[#1LT100]DO1\n" + sum + "\n#1=#1+1\nEND1\nM30\n";
    ExpanderCore counted(hundred, fanuc_syntax(), ExpanderLimits{}, Lang::En);
    while (counted.next_block() != nullptr) {
    }
    EXPECT_GT(counted.evaluated_nodes(), 100u * 100u);
    EXPECT_LT(counted.evaluated_nodes(), 100u * 250u);
    EXPECT_TRUE(std::move(counted).finish().first.records.empty());
}

TEST(ExpanderLimits, EveryNodeEvaluatedIsCounted) {
    // A number written out as a variable number or as a whole value counts
    // one node, read with the evaluator or without it: the run's budget
    // sees the same work either way.
    const std::string program = "#1=0\n#2=#1+5\n#[#1+3]=7\nIF[#2GT4]THEN#4=#2\n#5=-1\nM30\n";
    ExpanderCore counted(program, fanuc_syntax(), ExpanderLimits{}, Lang::En);
    while (counted.next_block() != nullptr) {
    }
    EXPECT_EQ(counted.evaluated_nodes(), 22u);
    EXPECT_TRUE(std::move(counted).finish().first.records.empty());
}

TEST(ExpanderLimits, FromDialect) {
    const ExpanderLimits fanuc = ExpanderLimits::from_dialect(fanuc_dialect());
    EXPECT_DOUBLE_EQ(fanuc.linear_increment, 0.001);
    EXPECT_DOUBLE_EQ(fanuc.rotary_increment, 0.001);
    EXPECT_DOUBLE_EQ(fanuc.feed_increment, 1.0);
    EXPECT_EQ(fanuc.max_raw_blocks, 2'000'000u);
    EXPECT_EQ(fanuc.max_expanded_blocks, 200'000'000u);
    EXPECT_EQ(fanuc.max_call_depth, 8u);
    EXPECT_EQ(fanuc.max_loop_iterations, 1'000'000u);
    EXPECT_EQ(fanuc.max_executed_blocks, 100'000'000u);

    Dialect inch = fanuc_dialect();
    inch.starts_inch = true;
    const ExpanderLimits in = ExpanderLimits::from_dialect(inch);
    EXPECT_DOUBLE_EQ(in.linear_increment, 0.0001);
    EXPECT_DOUBLE_EQ(in.rotary_increment, 0.001);
    EXPECT_DOUBLE_EQ(in.feed_increment, 0.01);

    const ExpanderLimits siemens = ExpanderLimits::from_dialect(siemens_dialect());
    EXPECT_DOUBLE_EQ(siemens.linear_increment, 1.0);
    EXPECT_DOUBLE_EQ(siemens.rotary_increment, 1.0);
    EXPECT_DOUBLE_EQ(siemens.feed_increment, 1.0);
}

// Where GOTO 10 lands among several candidates: the first block whose N
// value is within 1e-6 of 10 wins, wherever it stands.
TEST(ExpanderIndex, SequenceNumbersThroughGoto) {
    struct Case {
        const char* text;
        Lines lines;
    };
    const Case cases[] = {
        {"#1=1\nGOTO 10\nX1\nN10 X2\nN10 X3\n", {"L4 N10 X2~", "L5 N10 X3~"}},
        {"#1=1\nGOTO 10\nN10.0000005 X2\nN10 X3\n", {"L3 N10.0000005 X2~", "L4 N10 X3~"}},
        {"#1=1\nGOTO 10\nN10.5 X2\nN10 X3\n", {"L4 N10 X3~"}},
        // Backwards and in the same block.
        {"N10 #1=#1+1\nIF [#1 LT 3] GOTO 10\nX[#1]\n", {"L1 N10", "L1 N10", "L1 N10", "L3 X3="}},
    };
    for (const Case& c : cases) {
        const auto run = expand(c.text);
        EXPECT_EQ(run.lines, c.lines) << c.text;
        EXPECT_TRUE(run.diagnostics.empty()) << c.text;
    }
}

TEST(ExpanderIndex, RepeatedNumbersSmallAndLarge) {
    // Numbers repeated many times, small and large, zero among them: each
    // finds the first block that carries it.
    std::string text = "#1=1\n";
    const std::uint64_t numbers[] = {0, 1, 63, 64, 65535, 1048575, 1048576, 1048577, 999999999999};
    for (int round = 0; round < 3; ++round) {
        for (const std::uint64_t n : numbers) text += "N" + format_uint(n) + " X1\n";
    }
    ExpanderCore expander(text, fanuc_syntax());
    std::uint64_t block = 1;  // block 0 is the assignment
    for (const std::uint64_t n : numbers) {
        EXPECT_EQ(expander.find_sequence_number(n), std::optional<std::uint64_t>(block)) << n;
        ++block;
    }
    EXPECT_FALSE(expander.find_sequence_number(2).has_value());
    EXPECT_FALSE(expander.find_sequence_number(1048578).has_value());
}

TEST(ExpanderIndex, NumberRanges) {
    ExpanderCore expander("#1=1\nN1000000000000 X1\nN1000000000001 X2\nO4294967295\nO4294967296\nN-5\n", fanuc_syntax());
    EXPECT_EQ(expander.find_sequence_number(1000000000000ull), std::optional<std::uint64_t>(1));
    EXPECT_FALSE(expander.find_sequence_number(1000000000001ull).has_value());
    EXPECT_EQ(expander.find_program_number(4294967295u), std::optional<std::uint64_t>(3));
    EXPECT_FALSE(expander.find_program_number(0).has_value());
}

// The interpreter's state is copied for the system variables only when a
// block reads one, once per block however many read it; statements that
// read none (most macro programs) never copy it.
TEST(ExpanderSnapshot, MadeOnlyWhenASystemNumberIsRead) {
    struct Source {
        mutable int made = 0;
        SystemSnapshot snapshot;
    } source;
    source.snapshot.axis_count = 3;
    source.snapshot.position = {1.5, 2.5, 3.5, 0, 0, 0};
    ExpanderCore expander("#1=2\nWHILE[#1GT0]DO1\n#1=#1-1\nG1 X#1\nEND1\nG1 X#5001 Y#5002\n", fanuc_syntax());
    expander.set_snapshot_source(SnapshotSource{&source, [](const void* s) {
        const auto* counted = static_cast<const Source*>(s);
        ++counted->made;
        return counted->snapshot;
    }});
    std::vector<std::string> lines;
    while (const ExpandedBlock* block = expander.next_block()) {
        lines.push_back(test::render_block(*block, expander.text()));
        expander.snapshot_changed();
    }
    EXPECT_EQ(lines, (Lines{"L4 G1~ X1=", "L4 G1~ X0=", "L6 G1~ X1.5= Y2.5="}));
    EXPECT_EQ(source.made, 1);
}

}  // namespace
}  // namespace tarn

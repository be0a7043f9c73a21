#include <gtest/gtest.h>

#include "cli_test_support.hpp"
#include "tarn/cli/dump.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/parse/block.hpp"

namespace tarn::cli {
namespace {

using testing::lines_of;

TEST(ParseDump, BlockAndWordLines) {
    const std::vector<std::string> lines =
        lines_of(parse_listing("N10 G01 X10 Y10. Z-1.5 (CUT\t1)\n/N20 Y-.5\nO5\n", fanuc_syntax()));
    const std::vector<std::string> expected = {
        "L1    BLOCK N=10",
        "        WORD     G 1~",
        "        WORD     X 10~",  // no decimal point: marked
        "        WORD     Y 10",   // written with a point
        "        WORD     Z -1.5",
        "        COMMENT  \"CUT\\t1\"",
        "L2    BLOCK /skip N=20",
        "        WORD     Y -0.5",
        "L3    BLOCK O=5",
    };
    EXPECT_EQ(lines, expected);
}

TEST(ParseDump, UnparsableDigitsAndTheErrorStatus) {
    testing::TempDir dir;
    const std::string file = dir.write("p.nc", "X" + std::string(45, '1') + "\n");
    const testing::RunResult r = testing::run_words({"parse", file});
    EXPECT_EQ(r.status, 1);  // the number is too long: an error, yet the listing is whole
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "L1    BLOCK");
    EXPECT_EQ(lines[1], "        WORD     X <unparsable>");
    EXPECT_EQ(lines[2], "--- diagnostics ---");
    EXPECT_TRUE(lines[3].starts_with("L1 error [lex.number-too-long] "));
}

TEST(ParseDump, FanucStatements) {
    const std::string program =
        "#1=1\nIF [#1 EQ 1] GOTO 20\nIF [#1 GT 0] THEN #2=3\nWHILE [#1 LT 3] DO1\nEND1\nGOTO 30\n"
        "POPEN\nDPRNT[X#1[53]]\nBPRNT[A]\nPCLOS\n";
    const std::vector<std::string> lines = lines_of(parse_listing(program, fanuc_syntax()));
    const std::vector<std::string> statements = {
        "#1~ = 1~", "IF (#1~ EQ 1~) GOTO 20~", "IF (#1~ GT 0~) THEN #2~ = 3~", "WHILE (#1~ LT 3~) DO1",
        "END1",     "GOTO 30~",                "POPEN",                         "DPRNT[X#1[53]]",
        "BPRNT[A]", "PCLOS",
    };
    ASSERT_EQ(lines.size(), 2 * statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) {
        EXPECT_EQ(lines[2 * i], "L" + pad_right(std::to_string(i + 1), 4) + " BLOCK");
        EXPECT_EQ(lines[2 * i + 1], "        STMT     " + statements[i]);
    }
}

TEST(ParseDump, SiemensStatementsAndNamedCalls) {
    const std::string program =
        "R1=5 Y1=3\nIF R1>2 GOTOF MARK\nFOR R2=1 TO 3\nENDFOR\nWHILE R1>0\nENDWHILE\nLOOP\nENDLOOP\n"
        "REPEAT\nUNTIL R1==0\nIF R1>1\nELSE\nENDIF\nGOTOB N10\nMSG(\"hi\")\n";
    const std::string listing = parse_listing(program, siemens_syntax());
    for (const char* line : {
             "        STMT     R1 = 5~\n        WORD     Y[1] 3~\n",
             "        STMT     IF (R1 GT 2~) GOTOF MARK\n",
             "        STMT     FOR R2 = 1~ TO 3~\n",
             "        STMT     ENDFOR\n",
             "        STMT     WHILE (R1 GT 0~)\n",
             "        STMT     ENDWHILE\n",
             "        STMT     LOOP\n",
             "        STMT     ENDLOOP\n",
             "        STMT     REPEAT\n",
             "        STMT     UNTIL (R1 EQ 0~)\n",
             "        STMT     IF (R1 GT 1~)\n",
             "        STMT     ELSE\n",
             "        STMT     ENDIF\n",
             "        STMT     GOTOB N10~\n",
             "        NAMED    MSG(hi)\n",
         }) {
        EXPECT_NE(listing.find(line), std::string::npos) << line;
    }
}

// Hand-built blocks reach the forms a particular dialect's parser may not
// produce yet, and spans that lie outside the text.
TEST(ParseDump, HandBuiltItems) {
    const std::string text = "LBL7 Q5";
    Block block;
    block.pos.line = 3;
    block.exprs.push_back(Expr::make_constant(2.0));                                     // 0
    NumberLiteral literal;
    literal.int_start = 6;
    literal.int_end = 7;
    literal.digits = 1;
    block.exprs.push_back(Expr::make_number(literal));                                    // 1: 5~
    block.exprs.push_back(Expr::make_name(5, 7, false));                                  // 2: Q5
    block.items.push_back(BlockItem{Statement{Statement::CallLabel{TextSpan{3, 4}, OptExprId::none()}}});
    block.items.push_back(BlockItem{Statement{Statement::CallLabel{TextSpan{3, 4}, OptExprId::of(1)}}});
    block.items.push_back(BlockItem{Statement{
        Statement::Jump{JumpTarget::make_label(TextSpan{0, 4}), OptExprId::of(2), JumpKind::GotoC}}});
    block.items.push_back(BlockItem{Statement{Statement::For{TextSpan{5, 7}, 0, 1}}});
    block.items.push_back(BlockItem{BlockItem::Comment{5, 99}});
    block.items.push_back(BlockItem{Statement{Statement::Print{TextSpan{90, 99}, false}}});
    Word word;
    word.letter = 'R';
    word.index = 1.5;
    word.negative = true;
    word.value = ExprRef{2};
    block.items.push_back(BlockItem{word});
    NamedCall call;
    call.name = TextSpan{0, 3};
    block.call_args = {1, 2};
    call.args = NamedCall::Range{0, 2};
    block.items.push_back(BlockItem{call});

    std::string out;
    append_parse_block(out, block, text);
    const std::vector<std::string> expected = {
        "L3    BLOCK",
        "        STMT     CALL LBL 7",
        "        STMT     CALL LBL 7 REP 5~",
        "        STMT     IF Q5 GOTOC LBL7",
        "        STMT     FOR Q5 = 2 TO 5~",
        "        COMMENT  <out-of-range>",
        "        STMT     DPRNT<out-of-range>",
        "        WORD     R[1.5] -Q5",
        "        NAMED    LBL(5~,Q5)",
    };
    EXPECT_EQ(lines_of(out), expected);
}

}  // namespace
}  // namespace tarn::cli

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>
#include <string>
#include <vector>

#include "../src/parser_core.hpp"
#include "render.hpp"

namespace tarn {
namespace {

using test::parse_all;
using test::run_cases;

// ---------------------------------------------------------------------------
// The block loop

TEST(BlockLoop, EmptyBlocksAreNeverHandedOut) {
    run_cases(fanuc_syntax(), {
        {"\n\n/\n\x01\nG1\n", "G1~", "lex.unknown-byte"},
        {"(only a comment)\n", "(only a comment)", ""},
        {"/ X1\n", "/ | X1~", ""},
        {"G1 X1\nG0 Y2", "G1~ | X1~ // G0~ | Y2~", ""},  // the last line has no LF
        {"N10\n", "N10", ""},
        {"", "", ""},
        {"\xEF\xBB\xBFG1\n", "G1~", ""},
    });
}

TEST(BlockLoop, PositionAndEndOfText) {
    const std::string text = "\n  G1 X1\nY2";
    Parser parser(text, fanuc_syntax());
    const Block* b = parser.next_block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pos.start, 3u);
    EXPECT_EQ(b->pos.end, 4u);
    EXPECT_EQ(b->pos.line, 2u);
    EXPECT_EQ(b->pos.call_site, 0u);
    b = parser.next_block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pos.line, 3u);
    EXPECT_EQ(parser.next_block(), nullptr);
    EXPECT_EQ(parser.next_block(), nullptr);
    EXPECT_TRUE(parser.finish().empty());
}

// The block buffers keep their capacity; a long block followed by short ones
// must not leave anything behind.
TEST(BlockLoop, BuffersAreClearedBetweenBlocks) {
    const std::string text = "N5 #1=[1+2]*3 X#1 (c)\nG1\n";
    Parser parser(text, fanuc_syntax());
    const Block* b = parser.next_block();
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b->exprs.size(), 3u);
    b = parser.next_block();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->n);
    EXPECT_EQ(b->items.size(), 1u);
    EXPECT_TRUE(b->exprs.empty());
    EXPECT_TRUE(b->call_args.empty());
}

// Callers keep blocks by copying them; a copy outlives the parser's buffer.
TEST(BlockLoop, CopiesStayValid) {
    static_assert(std::is_copy_constructible_v<Block> && std::is_nothrow_move_constructible_v<Block>);
    const std::string text = "RES=R2*2+1 CYCLE(1)\nG0 X1\n";
    Parser parser(text, siemens_syntax());
    const Block first = *parser.next_block();
    Block moved = *parser.next_block();
    const Block second = std::move(moved);
    EXPECT_EQ(parser.next_block(), nullptr);
    parser.finish();
    EXPECT_EQ(test::render_block(first, text), "RES=((R2 * 2~) + 1~) | CYCLE(1~)");
    EXPECT_EQ(test::render_block(second, text), "G0~ | X1~");
}

TEST(Tokens, SkipBlockAndEquality) {
    const std::string text = "G1 (a) X1 ; b\nG2\n";
    ParserCore parser(text, siemens_syntax());
    parser.skip_block();
    ASSERT_EQ(parser.block().items.size(), 1u);  // the ';' comment; '(' opens none here
    EXPECT_EQ(test::render_item(parser.block(), parser.block().items[0], text), "( b)");
    EXPECT_TRUE(parser.at(TokenKind::Eob));
    EXPECT_TRUE(parser.peek_second() && parser.peek_second()->kind == TokenKind::Address);

    ParserCore fanuc("G1 G1 G2 X1 X2", fanuc_syntax());
    std::vector<Token> tokens;
    while (const Token* t = fanuc.peek()) {
        tokens.push_back(*t);
        fanuc.advance();
    }
    ASSERT_EQ(tokens.size(), 10u);
    EXPECT_TRUE(ParserCore::token_eq(tokens[0], tokens[2]));    // G and G
    EXPECT_FALSE(ParserCore::token_eq(tokens[0], tokens[6]));   // G and X
    EXPECT_FALSE(ParserCore::token_eq(tokens[1], tokens[3]));   // numbers at other spans
    EXPECT_TRUE(ParserCore::token_eq(tokens[1], tokens[1]));
}

// ---------------------------------------------------------------------------
// Address words

TEST(Words, Fanuc) {
    run_cases(fanuc_syntax(), {
        {"N-5\n", "N-5~", ""},
        {"N5 O7\n", "N5 | O7", ""},
        {"O[#1+1]\n", "O(#1~ + 1~)", ""},
        {"N1.5 G1\n", "N1.5 | G1~", ""},
        {"N1 N2\n", "N2", ""},  // the later N number replaces the earlier one
        {"N10 G1 X5 X6\n", "N10 | G1~ | X5~ | X6~", "parse.duplicate-address"},
        {"G1 G2 M3 M4\n", "G1~ | G2~ | M3~ | M4~", ""},
        {"G1 X\n", "G1~ | X<error>", "parse.address-without-value"},
        {"X+-+5 Y--2\n", "X-5~ | Y2~", ""},
        {"X-[#1] Z#2\n", "X-#1~ | Z#2~", ""},
        {"X1.5 Y.5 Z7.\n", "X1.5 | Y0.5 | Z7", ""},
        {"R1=5\n", "R[1]=5~", ""},  // the index before "=" (not a named variable outside Siemens)
        {"X=5\n", "X5~", ""},
        {"X1 000.5\n", "X1000.5", ""},
        {"X SIN[30]\n", "XSIN[30~]", ""},
        // ",R" and ",C" with a value: the corner at the end of the move;
        // a comma before any other text stays unexpected.
        {"G1 X10. ,R5. F100\n", "G1~ | X10 | ,R5 | F100~", ""},
        {"Y20. , C-2\n", "Y20 | ,C-2~", ""},
        {"X1 ,CAN\n", "X1~ | C<error> | A<error> | N<error>",
         "parse.unexpected-token parse.address-without-value parse.address-without-value parse.address-without-value"},
        // A '/' inside the block: the words after it run while block delete is off.
        {"G43 H6 Z.25 /M8\n", "/ | G43~ | H6~ | Z0.25 | M8~", ""},
    });
}

TEST(Words, DuplicateAddressPosition) {
    const test::ParseResult r = parse_all("\nG1 X5 X-6.5\n", fanuc_syntax());
    ASSERT_EQ(r.diagnostics.records.size(), 1u);
    const Diagnostic& d = r.diagnostics.records[0];
    EXPECT_EQ(d.severity, Severity::Warning);
    EXPECT_EQ(d.pos.start, 7u);
    EXPECT_EQ(d.pos.end, 12u);
    EXPECT_EQ(d.pos.line, 2u);
    EXPECT_EQ(d.message,
              "Address X appears more than once in the same block; both values are kept and used according to "
              "this control's rules");
}

TEST(Words, AddressWithoutValuePositions) {
    // At the token that follows; all zero when the text has ended.
    test::ParseResult r = parse_all("X\n", fanuc_syntax());
    ASSERT_EQ(r.diagnostics.records.size(), 1u);
    EXPECT_EQ(r.diagnostics.records[0].pos.start, 1u);
    EXPECT_EQ(r.diagnostics.records[0].pos.line, 1u);
    EXPECT_EQ(r.diagnostics.records[0].message, "Address X is not followed by a number or an expression");
    r = parse_all("G1 X", fanuc_syntax());
    ASSERT_EQ(r.diagnostics.records.size(), 1u);
    EXPECT_EQ(r.diagnostics.records[0].pos.start, 0u);
    EXPECT_EQ(r.diagnostics.records[0].pos.end, 0u);
    EXPECT_EQ(r.diagnostics.records[0].pos.line, 0u);
}

TEST(Words, SpansAndModes) {
    const std::string text = "G1 X=AC(5) Y=ic(2+1) Z-[1] F";
    Parser parser(text, siemens_syntax());
    const Block* b = parser.next_block();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->items.size(), 5u);
    const Word* x = b->items[1].word();
    EXPECT_EQ(x->mode, WordMode::Absolute);
    EXPECT_EQ(std::string(TextSpan{x->start, x->end}.view(text)), "X=AC(5)");
    const Word* y = b->items[2].word();
    EXPECT_EQ(y->mode, WordMode::Incremental);
    EXPECT_EQ(dump_expr(*b, y->expr()->index, text), "(2~ + 1~)");
    const Word* z = b->items[3].word();
    EXPECT_TRUE(z->negative);
    EXPECT_EQ(std::string(TextSpan{z->start, z->end}.view(text)), "Z-[1]");
    const Word* f = b->items[4].word();
    EXPECT_EQ(f->start, 27u);
    EXPECT_EQ(f->end, 28u);  // never before the letter's end
}

TEST(Words, Siemens) {
    run_cases(siemens_syntax(), {
        // R parameters are named variables: assigned by name, read by name.
        {"R1=5 R2=R1*2\n", "R1=5~ | R2=(R1 * 2~)", ""},
        {"G1 X=R1 Y=-R12\n", "G1~ | XR1 | Y(-R12)", ""},
        {"R 1=5\n", "R[1]=5~", ""},
        {"X10 Y20\n", "X10~ | Y20~", ""},
        // A power of ten after the number: the word holds its value.
        {"R1=0.5EX2 R2=-2EX-1 X1EX+3\n", "R1=50 | R2=(-0.2) | X1000", ""},
        {"R3=7EX0 R4=25EX-3 X3EX1\n", "R3=7 | R4=0.025 | X30", ""},
        // Address words written without blanks read as with them.
        {"N10G1X100Y-50F1000\n", "N10 | G1~ | X100~ | Y-50~ | F1000~", ""},
        {"T1D1M6\n", "T1~ | D1~ | M6~", ""},
        {"X=$P_TOOL\n", "X$P_TOOL", ""},
        {"X=$\n", "X<error>", "parse.dollar-without-name"},
        // A system name assigned at the start of a block, with or without an
        // index; a system name alone is no statement.
        {"$P_TOOL=1\n", "$P_TOOL=1~", ""},
        {"$A_OUT[2]=1 G1 X1\n", "$A_OUT[2]=1~ | G1~ | X1~", ""},
        {"$A_IN[1]\n", "", "parse.unexpected-token"},
        {"$\n", "", "parse.unexpected-token"},
    });
}

// ---------------------------------------------------------------------------
// The item dispatch

TEST(Dispatch, Fanuc) {
    run_cases(fanuc_syntax(), {
        {"G1 ] X1\n", "G1~ | X1~", "parse.unexpected-token"},
        {"DO1\n", "", "parse.unexpected-token parse.unexpected-token"},
        {"%\nG1\n%\n", "G1~", ""},
        {"G1 (a) (b)\n", "G1~ | (a) | (b)", ""},
        {"G1 \"A\" X1\n", "G1~ | A<error> | X1~", "lex.unknown-byte lex.unknown-byte parse.address-without-value"},
        {"G1 , X1\n", "G1~ | X1~", "parse.unexpected-token"},
    });
}

TEST(Dispatch, Siemens) {
    run_cases(siemens_syntax(), {
        {"\"SUB1\"\n", "SUB1(SUB1)", ""},
        {"G1, X1\n", "G1~ | X1~", ""},
        {"PCALL /PATH/SUB\n", "PCALL | PATH | SUB", ""},
        {"G1 / X1\n", "G1~ | X1~", "parse.unexpected-token"},
        {"G1 ; note\n", "G1~ | ( note)", ""},
        {"G1 %\n", "G1~", ""},
    });
}

// ---------------------------------------------------------------------------
// Keyword statements

TEST(Statements, Fanuc) {
    run_cases(fanuc_syntax(), {
        {"#1=2\n", "#1~=2~", ""},
        {"##1=#[#2+1]\n", "##1~=#(#2~ + 1~)", ""},
        {"#1 X5\n", "#1~=<error> | X5~", "parse.expected-assign"},
        {"#1=\nG1\n", "#1~=<error> // G1~", "parse.expected-operand"},
        {"=5\n", "", "parse.unexpected-token parse.unexpected-token"},
        {"IF[#1EQ1]GOTO10\n", "IF (#1~ EQ 1~) GOTO 10~", ""},
        {"IF[#1EQ1]THEN#2=3\n", "IF (#1~ EQ 1~) THEN #2~=3~", ""},
        {"IF[#1EQ1]THEN#2[3]\n", "IF (#1~ EQ 1~) THEN #2~=3~", "parse.expected-assign"},
        {"IF[#1EQ0]\n", "IF (#1~ EQ 0~) GOTO <error>", "parse.if-without-action"},
        {"N5 GOTO#1\n", "N5 | GOTO #1~", ""},
        {"POPEN\nPCLOS\n", "POPEN // PCLOS", ""},
        {"DPRNT[X#1[53]]\n", "DPRNT[X#1[53]]", ""},
        {"BPRNT[A]\n", "BPRNT[A]", ""},
        {"DPRNT\n", "", "parse.print-without-args"},
        {"WHILE[1]\n", "WHILE 1~ DO0", "parse.while-without-do"},
        {"WHILE[1]DO\n", "WHILE 1~ DO0", "parse.loop-id-missing"},
    });
}

TEST(Statements, ThenWithoutAssignUsesTheThenText) {
    const test::ParseResult r = parse_all("IF[1]THEN#2[3]\n", fanuc_syntax());
    ASSERT_EQ(r.diagnostics.records.size(), 1u);
    EXPECT_EQ(r.diagnostics.records[0].message, "The variable after THEN is not followed by `=`");
    EXPECT_EQ(r.diagnostics.records[0].pos.start, 11u);
}

TEST(Statements, DoLoops) {
    run_cases(fanuc_syntax(), {
        // A reused id warns once; each END closes the innermost.
        {"WHILE[#1LT3]DO1\nWHILE[#1LT3]DO1\nEND1\nEND1\n",
         "WHILE (#1~ LT 3~) DO1 // WHILE (#1~ LT 3~) DO1 // END1 // END1", "parse.reused-loop-id"},
        // Crossing loops: END2 closes DO2 under DO1; END1 then closes DO1.
        {"WHILE[1]DO2\nWHILE[1]DO1\nEND2\nEND1\n", "WHILE 1~ DO2 // WHILE 1~ DO1 // END2 // END1",
         "parse.mismatched-end"},
        {"WHILE[1]DO4\n", "WHILE 1~ DO0", "parse.loop-id-out-of-range"},
        {"WHILE[1]DO0\n", "WHILE 1~ DO0", "parse.loop-id-out-of-range"},
        {"WHILE[1]DO1.5\n", "WHILE 1~ DO0", "parse.loop-id-out-of-range"},
        {"END1\n", "END1", "parse.end-without-do"},
        {"END 7\n", "END0", "parse.loop-id-out-of-range"},
        {"WHILE[1]DO1\nWHILE[1]DO2\n", "WHILE 1~ DO1 // WHILE 1~ DO2", "parse.unclosed-do parse.unclosed-do"},
        // END3 matches nothing open: the crossing is reported, nothing closes.
        {"WHILE[1]DO1\nEND3\nEND1\n", "WHILE 1~ DO1 // END3 // END1", "parse.mismatched-end"},
    });
}

TEST(Statements, LoopFindingsCarryTheLineOnly) {
    const test::ParseResult r = parse_all("G1\nWHILE[1]DO2\nWHILE[1]DO1\nEND2\nWHILE[1]DO3\n", fanuc_syntax());
    ASSERT_EQ(r.codes(), "parse.mismatched-end parse.unclosed-do parse.unclosed-do");
    const auto& d = r.diagnostics.records;
    EXPECT_EQ(d[0].message, "END2 does not match the most recently opened DO1 (the loops cross)");
    EXPECT_EQ(d[0].pos.line, 4u);
    EXPECT_EQ(d[0].pos.start, 0u);
    EXPECT_EQ(d[0].pos.end, 0u);
    // Outermost first.
    EXPECT_EQ(d[1].message, "DO1 has no matching END1");
    EXPECT_EQ(d[1].pos.line, 3u);
    EXPECT_EQ(d[2].message, "DO3 has no matching END3");
    EXPECT_EQ(d[2].pos.line, 5u);

    const test::ParseResult range = parse_all("WHILE[1]DO 4\n", fanuc_syntax());
    ASSERT_EQ(range.diagnostics.records.size(), 1u);
    EXPECT_EQ(range.diagnostics.records[0].message, "The DO identifier must be an integer from 1 to 3");
    EXPECT_EQ(range.diagnostics.records[0].pos.start, 11u);
    EXPECT_EQ(range.diagnostics.records[0].pos.end, 12u);
}

TEST(Statements, OpenLoopStack) {
    ParserCore parser("WHILE[1]DO1\nWHILE[1]DO1\nWHILE[1]DO2\nEND1\n", fanuc_syntax());
    while (parser.next_block()) {
    }
    using Entries = std::vector<std::pair<std::uint8_t, std::uint32_t>>;
    // END1 crosses DO2 and closes the nearer DO1; DO2 stays on top of it.
    EXPECT_EQ(parser.open_loops(), (Entries{{1, 1}, {2, 3}}));
}

// 100,000 open loops and their crossing ENDs stay cheap: every search goes
// through the per-id lists.
TEST(Statements, ManyOpenLoops) {
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "WHILE[1]DO1\n";
    for (int i = 0; i < 50000; ++i) text += "WHILE[1]DO2\n";
    for (int i = 0; i < 50000; ++i) text += "END1\n";
    ParserCore parser(text, fanuc_syntax());
    std::size_t blocks = 0;
    while (parser.next_block()) ++blocks;
    EXPECT_EQ(blocks, 150000u);
    EXPECT_EQ(parser.open_loops().size(), 50000u);
    const DiagnosticList d = parser.finish();
    // Two runs of reused ids, every END crossing DO2, every DO2 left open.
    EXPECT_EQ(d.records.size() + d.dropped, 49999u + 49999u + 50000u + 50000u);
}

// A block takes at most kMaxBlockItems items: the rest of a longer one is
// skipped with one finding, kept however full the list is, and the next
// block reads as usual.
TEST(Statements, BlockItemBound) {
    struct Case {
        const char* name;
        SyntaxOptions syntax;
        std::string word;
        std::size_t words;
        std::string before;
    };
    const std::string many_unknown(1200, '@');
    const std::vector<Case> cases = {
        {"4096 words", fanuc_syntax(), " X1", 4096, ""},
        {"4097 words", fanuc_syntax(), " X1", 4097, ""},
        {"100000 words", fanuc_syntax(), " X1", 100000, ""},
        {"letters without numbers", fanuc_syntax(), "X", 100000, ""},
        {"identifiers", siemens_syntax(), " X1", 4097, ""},
        {"comments count as items", fanuc_syntax(), "(c)", 5000, ""},
        {"behind a full list", fanuc_syntax(), " X1", 4097, many_unknown + "\n"},
    };
    for (const Case& c : cases) {
        std::string text = c.before + "G1";
        for (std::size_t i = 1; i < c.words; ++i) text += c.word;
        text += "\nG0 Y2\n";
        Parser parser(text, c.syntax);
        const Block* b = parser.next_block();
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->items.size(), std::min<std::size_t>(c.words, Parser::kMaxBlockItems)) << c.name;
        b = parser.next_block();
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->items.size(), 2u) << c.name;
        EXPECT_EQ(parser.next_block(), nullptr) << c.name;
        const DiagnosticList d = parser.finish();
        std::size_t found = 0;
        for (const Diagnostic& r : d.records) {
            if (r.code != "parse.block-too-long") continue;
            ++found;
            EXPECT_EQ(r.pos.line, c.before.empty() ? 1u : 2u) << c.name;
            EXPECT_EQ(r.message, "程式段超過 4096 個字，其餘沒有讀 —— 可能不是 NC 程式，或行尾不是換行") << c.name;
        }
        EXPECT_EQ(found, c.words > Parser::kMaxBlockItems ? 1u : 0u) << c.name;
        EXPECT_FALSE(d.cut_short()) << c.name;
    }
    // A text that ends inside the long block ends the parse there.
    const std::string endless_text = "G" + std::string(200000, 'X');
    Parser endless(endless_text, fanuc_syntax());
    const Block* b = endless.next_block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->items.size(), Parser::kMaxBlockItems);
    EXPECT_EQ(endless.next_block(), nullptr);
}

// ---------------------------------------------------------------------------
// Identifier forms

TEST(Identifiers, Siemens) {
    run_cases(siemens_syntax(), {
        {"N10 MARK1:\n", "N10 | L:MARK1", ""},
        {"G1 MARK1:\n", "G1~ | MARK1", "parse.unexpected-token"},
        {"IF R1>5 GOTOF MARK1\n", "IF (R1 GT 5~) GOTOF label MARK1", ""},
        {"GOTOB N100\n", "GOTOB N100~", ""},
        {"gotoc LBL_2\n", "GOTOC label LBL_2", ""},
        {"GOTO 10+1\n", "GOTO N(10~ + 1~)", ""},
        {"IF (R1==1) AND (R2<>2)\nELSE\nENDIF\n", "IF ((R1 EQ 1~) AND (R2 NE 2~)) // ELSE // ENDIF", ""},
        {"IF AA OR BB XOR CC AND DD\n", "IF (AA OR (BB XOR (CC AND DD)))", ""},
        {"IF A>1\n", "IF (<error> GT 1~)", "parse.expected-operand"},  // one letter is an address,
        {"WHILE CNT<=10\nENDWHILE\n", "WHILE (CNT LE 10~) // ENDWHILE", ""},
        {"FOR CNT=1 TO 10\nENDFOR\n", "FOR CNT=1~ TO 10~ // ENDFOR", ""},
        {"FOR R3=1 TO 2\n", "FOR R3=1~ TO 2~", ""},
        {"FOR CNT 1 TO 2\n", "FOR CNT=1~ TO 2~", ""},
        {"FOR CNT=1\n", "", "parse.for-syntax"},
        {"FOR =1 TO 2\n", "TO", "parse.for-syntax parse.unexpected-token parse.unexpected-token parse.unexpected-token"},
        {"REPEAT\nUNTIL CNT>=3\n", "REPEAT // UNTIL (CNT GE 3~)", ""},
        {"REPEAT ; loop\n", "REPEAT | ( loop)", ""},
        {"REPEAT LBL1 P=2\n", "REPEAT | LBL1 | P2~", ""},
        {"LOOP\nENDLOOP\n", "LOOP // ENDLOOP", ""},
        {"CYCLE800(1,\"TABLE\",,57)\n", "CYCLE800(1~,TABLE,,57~)", ""},
        {"CYCLE81()\n", "CYCLE81", ""},
        {"CYCLE81(1,)\n", "CYCLE81(1~,)", ""},
        {"CYCLE81(1\n", "CYCLE81(1~)", "parse.unclosed-paren"},
        {"PROC SUB(REAL A=1, INT B)\n", "PROC | SUB(A,1~,B,)", ""},
        {"PROC SUB(VAR REAL C[3], D=2) SAVE\n", "PROC | SUB(C,,D,2~) | SAVE", ""},
        {"PROC SUB()\n", "PROC | SUB", ""},
        // An L-number subprogram with parameters, declared and called.
        {"PROC L140(INT NUM) SAVE\n", "PROC | L140(NUM,) | SAVE", ""},
        {"L140(2)\n", "L140(2~)", ""},
        {"DEF REAL TABLE[3,4], X1\n", "DEF | REAL | TABLE | X1~", ""},
        {"DEF INT COUNT=5\n", "DEF | INT | COUNT=5~", ""},
        {"FA[X]=100\n", "FA100~", ""},
        {"POS[Y]\n", "POS(Y)", ""},
        // The control's addresses written with their names are words, never
        // variables; A2= to C7= are the tool's orientation, no axis.
        {"G2 X10 AP=IC(90) RP=5 CR=-R1 TURN=2\n", "G2~ | X10~ | APIC:90~ | RP5~ | CR(-R1) | TURN2~", ""},
        {"A3=0 B3=1 C=5\n", "A3[3]=0~ | B3[3]=1~ | C5~", ""},
        {"SPOS[1]=90 RND=2\n", "SPOS90~ | RND2~", ""},
        {"AP\n", "AP", ""},
        {"CR=\n", "CR<error>", "parse.address-without-value"},
        {"COUNTER=COUNTER+1\n", "COUNTER=(COUNTER + 1~)", ""},
        {"L100 P2\n", "L100~ | P2~", ""},
        {"MCALL CYCLE81(10)\n", "MCALL | CYCLE81(10~)", ""},
        {"SUB_A\n", "SUB_A", ""},
    });
}

// ---------------------------------------------------------------------------
// Heidenhain-syntax parts of the block loop and of address words

TEST(Heidenhain, BlockLoop) {
    run_cases(heidenhain_syntax(), {
        {"5 G1 X10\n", "N5 | G1~ | X10~", ""},
        {"7\n", "N7", ""},
        {"N12 G0 Z5\n", "N12 | G0~ | Z5~", ""},
        {"8 G28 X Y\n", "N8 | G28~ | X1 | Y1", ""},
        {"9 X Y\n", "N9 | X<error> | Y<error>",
         "parse.address-without-value parse.address-without-value"},
        {"G98 L5\n", "L:5 | G98~", ""},
        {"G98 L\"END\"\n", "L:END | G98~", ""},
        {"G98 L#1\n", "G98~ | L#1~", ""},
        {"G1 L5 G98\n", "L:5 | G1~ | G98~", ""},
        {"G201 CYCLE DRILL X5 Q200=2\n", "G201~ | X5~ | Q[200]=2~", ""},
        {"G200.5 X1 ABC(1)\n", "G200.5 | X1~ | ABC(1~)", ""},
        {"G1 ABC\n", "G1~ | ABC", ""},
        {"10 X Q5\n", "N10 | XQ5", ""},
        {"11 * comment\n", "N11 | ( comment)", ""},
        {"12 G1 X1 *\n", "N12 | G1~ | X1~", ""},
    });
}

// ---------------------------------------------------------------------------
// finish

TEST(Finish, LexerFindingsComeFirst) {
    Parser parser("WHILE[1]DO1\nX1 X2 \x01\n", fanuc_syntax(), Lang::ZhHant);
    while (parser.next_block()) {
    }
    const DiagnosticList d = parser.finish();
    ASSERT_EQ(d.records.size(), 3u);
    EXPECT_EQ(d.records[0].code, "lex.unknown-byte");
    EXPECT_EQ(d.records[1].code, "parse.duplicate-address");
    EXPECT_EQ(d.records[1].message, "位址 X 在同一 block 出現多次；兩個值都留著，照這個控制器的規則取用");
    EXPECT_EQ(d.records[2].code, "parse.unclosed-do");
    EXPECT_EQ(d.records[2].message, "DO1 沒有對應的 END1");
    EXPECT_EQ(d.worst, static_cast<std::uint8_t>(Severity::Error));
    EXPECT_EQ(d.lang, Lang::ZhHant);
}

// ---------------------------------------------------------------------------
// The catalogue

TEST(Catalogue, CodesSeveritiesAndTexts) {
    const auto catalogue = parse_catalogue();
    ASSERT_EQ(catalogue.size(), kParseMessageCount);
    std::set<std::string_view> codes;
    for (const MessageDef& def : catalogue) {
        codes.insert(def.code);
        EXPECT_EQ(def.code.substr(0, 6), "parse.");
        EXPECT_FALSE(def.text.zh.empty());
        EXPECT_FALSE(def.text.en.empty());
        EXPECT_FALSE(def.text.ja.empty());
        const bool warning = def.code == "parse.duplicate-address" || def.code == "parse.reused-loop-id" ||
                             def.code == "parse.mismatched-end";
        EXPECT_EQ(def.severity, warning ? Severity::Warning : Severity::Error) << def.code;
    }
    EXPECT_EQ(codes.size(), 25u);  // "parse.expected-assign" has two texts
    const MessageDef& long_block = parse_message(ParseMessage::BlockTooLong);
    EXPECT_EQ(long_block.code, "parse.block-too-long");
    EXPECT_TRUE(long_block.always_kept);
    EXPECT_FALSE(long_block.stops_run);
    EXPECT_EQ(render_message(Lang::En, long_block.text, {{"max", "4096"}}),
              "The block has more than 4096 words; the rest of it was not read — this may not be an NC program, or "
              "its lines do not end in line feeds");
    EXPECT_EQ(render_message(Lang::Ja, long_block.text, {{"max", "4096"}}),
              "ブロックが 4096 語を超えています。残りは読み取っていません —— NC プログラムではないか、行末が改行ではない可能性があります");
    EXPECT_EQ(parse_message(ParseMessage::ExpectedAssignAfterThen).code, "parse.expected-assign");
    const MessageDef& deep = parse_message(ParseMessage::ExpressionTooDeep);
    EXPECT_EQ(deep.code, "parse.expression-too-deep");
    EXPECT_EQ(deep.text.zh, "算式巢狀太深，這一段沒有讀");
    EXPECT_EQ(deep.text.en, "The expression is nested too deeply; this part was not read");
    EXPECT_EQ(deep.text.ja, "式の入れ子が深すぎるため、この部分は読み取っていません");
    EXPECT_EQ(render_message(Lang::Ja, parse_message(ParseMessage::LoopIdOutOfRange).text,
                             {{"kw", "END"}, {"max", "3"}}),
              "END の識別番号は 1~3 の整数である必要があります");
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

// Every number of the blocks the parser hands out, in words and in
// expressions, carries the value number_value gives its spans: numbers
// read in the parser's one-step path, after a sign, before a '=', inside
// expressions, with full-width digits or blanks inside, and too long.
TEST(Parser, NumbersCarryTheirNumberValue) {
    struct Case {
        SyntaxOptions options;
        std::string text;
        int numbers;  // in words and pools
    };
    std::string long_line;
    for (int i = 0; i < 40; ++i) long_line += "A" + std::to_string(i) + "." + std::to_string(i * 7) + " ";
    const Case cases[] = {
        {fanuc_syntax(),
         "G1 X12.5 Y-0.125 F1200\nN20 X\xEF\xBC\x91.5 Y1 2.5 Z1234567890123456.5\n" + long_line +
             "\nG1 X.5 Y5. Z0 W" + std::string(41, '1') + "\n",
         4 + 3 + 40 + 5},
        {fanuc_syntax(), "#1=3.25\nG1 X[1.5+#1] Y-[2*0.1] Z+ 7\nIF [#1 GT 2.] GOTO 10\n", 2 + 6 + 3},
        {siemens_syntax(), "R1=5.5 X=AC(2.5) Y=-0.75\nG1 Z3 F=R1*1.5\n", 3 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto check = [&](const NumberLiteral& number) {
            const std::optional<double> expected = number_value(number, c.text);
            ASSERT_EQ(number.has_value, expected.has_value());
            if (expected) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(number.value), std::bit_cast<std::uint64_t>(*expected));
            }
        };
        Parser parser(c.text, c.options);
        int numbers = 0;
        while (const Block* block = parser.next_block()) {
            for (const BlockItem& item : block->items) {
                const Word* word = item.word();
                const NumberLiteral* number = word ? word->number() : nullptr;
                if (!number) continue;
                ++numbers;
                check(*number);
            }
            for (const Expr& expr : block->exprs) {
                if (!expr.is_number()) continue;
                ++numbers;
                check(expr.number);
            }
        }
        EXPECT_EQ(numbers, c.numbers);
    }
}

}  // namespace
}  // namespace tarn

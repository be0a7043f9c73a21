// Heidenhain conversational blocks: each form as the ISO-style block content
// it becomes, in the parse-dump style of render.hpp. A Q parameter dumps as
// its name, a Constant the parser made as its value (no "~").

#include <gtest/gtest.h>

#include <string>

#include "../src/parser_core.hpp"
#include "render.hpp"

namespace tarn {
namespace {

using test::parse_all;

void run_cases(std::initializer_list<test::ParseCase> cases) { test::run_cases(heidenhain_syntax(), cases); }

TEST(HeidenhainPath, LinesAndCompensation) {
    run_cases({
        {"5 L X+10 Y+5 R0 FMAX\n", "N5 | G0 | X10~ | Y5~ | G40", ""},
        {"L X+10 Y-5 RL F200 M3\n", "G1 | X10~ | Y-5~ | G41 | F200~ | M3~", ""},
        {"L IX-5 IY+2.5 RR\n", "G1 | XIC:-5~ | YIC:2.5 | G42", ""},
        // Only R0 is a compensation word; another R value (an approach
        // radius) is dropped. R, F and M with no value are the empty words
        // older controls print; CR's radius must have its value.
        {"L X+1 R+5\n", "G1 | X1~", ""},
        {"L X+1 R\n", "G1 | X1~", ""},
        {"L X+12,500 R F M\n", "G1 | X12.5", ""},
        {"L X+1 R F M ; c\n", "G1 | X1~ | ( c)", ""},
        {"L X+1 F Q2 M\n", "G1 | X1~ | FQ2", ""},
        {"CR X+1 Y+2 R\n", "G5 | X1~ | Y2~ | R<error>", "parse.address-without-value"},
        {"ln x+1 y+2 z+3 nx+0 ny+0.7 nz+0.7 tx+0 ty+0.5 tz+0.8\n", "G1 | X1~ | Y2~ | Z3~ | tx | ty | tz", ""},
        {"L X+Q1 Y+QL2 F AUTO\n", "G1 | XQ1 | YQL2 | F AUTO", ""},
        {"L Z+100 R0 FMAX M91 MB MAX\n", "G0 | Z100~ | G40 | M91~ | MB(inf)", ""},
        // M140 MB in a block of its own, as posts write it at a tool change.
        {"M140 MB MAX\n", "M140~ | MB(inf)", ""},
        {"M140 MB 100\n", "M140~ | MB(100~)", ""},
        {"L M140 MB+50\n", "G1 | M140~ | MB(50~)", ""},
        // F MAX, as some posts write FMAX.
        {"L X+165 Y-60 R0 F MAX M3\n", "G0 | X165~ | Y-60~ | G40 | M3~", ""},
        {"LP PR+30 PA+60 f max\n", "G10 | R30~ | H60~", ""},
        {"L X+1 FZ 0.05 FU\n", "G1 | X1~ | FZ(0.05) | FU", ""},
        {"L X+1 X+2 ; note\n", "G1 | X1~ | X2~ | ( note)", "parse.duplicate-address"},
        {"L\n", "G1", ""},
        {"L X+1 ]\n", "G1 | X1~", "parse.unexpected-token"},
        // C with a value is the rotary axis of an ISO block, not a circle.
        {"C+90 F100\n", "C90~ | F100~", ""},
    });
}

TEST(HeidenhainPath, CirclesPolesAndPolar) {
    run_cases({
        // A circle centre is given as I, J, K (the pole), not as a move.
        {"6 CC X+25 Y+25\n", "N6 | I25~ | J25~", ""},
        {"CC IX+5 IY+0 Z+1\n", "IIC:5~ | JIC:0~ | K1~", ""},
        {"7 CC\n", "N7 | G29", ""},
        {"8 C X+40 Y+25 DR-\n", "N8 | G2 | X40~ | Y25~", ""},
        {"C X+40 Y+25 DR+ R0\n", "G3 | X40~ | Y25~ | G40", ""},
        {"C X+40 Y+25\n", "G5 | X40~ | Y25~", ""},
        {"CR X+10 Y+0 R+20 DR-\n", "G2 | X10~ | Y0~ | R20~", ""},
        {"CR X+10 R0 DR+\n", "G3 | X10~ | R0~", ""},
        {"CT X+5 Y+5\n", "G6 | X5~ | Y5~", ""},
        {"RND R5 F100\n", "G25 | R5~ | F100~", ""},
        {"CHF 2\n", "G24 | R2~", ""},
        {"LP PR+30 PA+60 RL FMAX\n", "G10 | R30~ | H60~ | G41", ""},
        {"LP IPR+5 IPA-10\n", "G11 | RIC:5~ | HIC:-10~", ""},
        {"CP IPA+360 IZ-5 DR+\n", "G13 | HIC:360~ | ZIC:-5~", ""},
        {"CP PA+90 DR-\n", "G12 | H90~", ""},
        {"CP PA+90\n", "G15 | H90~", ""},
        {"CTP PR+10 PA+45\n", "G16 | R10~ | H45~", ""},
        {"FL X+10 Y+5 AN+45\n", "FL", ""},
        {"FPOL X+0 Y+0\n", "FPOL", ""},
        {"APPR LCT X+10 Y+20 R+5 RL F100\n", "APPR LCT | G1 | X10~ | Y20~ | G41 | F100~", ""},
        {"APPR CT X+10 Y+10 CCA 180 R+10 RR FMAX\n", "APPR CT | G0 | X10~ | Y10~ | G42", ""},
        // The arc radius R does not pass for the polar radius PR.
        {"APPR PLCT PR+10 PA+45 R+5 RL F100\n", "APPR PLCT | G11 | R10~ | H45~ | G41 | F100~", ""},
        {"DEP PCT PR+10 PA+0 CCA 90 R+Q5 F100\n", "DEP PCT | G11 | R10~ | H0~ | F100~", ""},
        {"DEP PLT PR+10 PA+0 F100\n", "DEP PLT | G11 | R10~ | H0~ | F100~", ""},
        {"DEP LT LEN 12.5\n", "DEP LT | G1", ""},
        {"APPR\n", "APPR", ""},
    });
}

// The inserted G word carries the span of the path word; R0's G40 spans both
// tokens.
TEST(HeidenhainPath, Spans) {
    const std::string text = "5 L X+10 Y+5 R0 FMAX\nAPPR LT X+1\n";
    Parser parser(text, heidenhain_syntax());
    const Block* b = parser.next_block();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->items.size(), 4u);
    const Word* g0 = b->items[0].word();
    ASSERT_NE(g0, nullptr);
    EXPECT_EQ(text.substr(g0->start, g0->end - g0->start), "L");
    const Word* g40 = b->items[3].word();
    ASSERT_NE(g40, nullptr);
    EXPECT_EQ(text.substr(g40->start, g40->end - g40->start), "R0");
    b = parser.next_block();
    ASSERT_NE(b, nullptr);
    const Word* g1 = b->items[1].word();
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(text.substr(g1->start, g1->end - g1->start), "APPR LT");
}

// A hidden block: the '/' before the block number or right after it; the
// block's own form is still read.
TEST(HeidenhainPath, HiddenBlocks) {
    run_cases({
        {"/5 L X+10 FMAX\n", "N5 | / | G0 | X10~", ""},
        {"5 /L X+10 FMAX\n", "N5 | / | G0 | X10~", ""},
        {"/ N10 D01 Q1 P01 +1 P02 +2\n", "N10 | / | Q1=(1~ + 2~)", ""},
        {"/L X+1\n", "/ | G1 | X1~", ""},
        {"/\n5 /\n", "N5 | /", ""},
    });
}

TEST(HeidenhainQ, Assignments) {
    run_cases({
        {"10 Q1 = 3 LEN 4\n", "N10 | Q1=SQRT[((3~ * 3~) + (4~ * 4~))]", ""},
        {"Q2 = +5 ANG -5\n", "Q2=ATAN[5~,(-5~)]", ""},
        {"QL5 = Q1 * 2 ; c\n", "QL5=(Q1 * 2~) | ( c)", ""},
        {"QR12 = SQ Q1\n", "QR12=(Q1 * Q1)", ""},
        {"QS3 = SET UNDEFINED\n", "QS3=", ""},
        // Text parameters: assigned, declared, joined by a string formula.
        {"QS10 = \"SUB.H\"\n", "QS10=SUB.H", ""},
        {"5 DECLARE STRING QS10 = \"SUB\"\n", "N5 | QS10=SUB", ""},
        {"QS10 = QS1 || \".H\"\n", "QS10=QS1 || \".H\"", ""},
        {"QS10 = QS1||QS2 || QS3\n", "QS10=QS1||QS2 || QS3", ""},
        {"QS5 = TOCHAR( DAT+Q1 DECIMALS3 )\n", "QS5=TOCHAR( DAT+Q1 DECIMALS3 )", ""},
        {"QS5 = \"P\" || TOCHAR(DAT+2 DECIMALS 0) || \".H\"\n", "QS5=\"P\" || TOCHAR(DAT+2 DECIMALS 0) || \".H\"", ""},
        {"QS5 = TOCHAR( DAT+Q1 DECIMALS3\n", "QS5=TOCHAR( DAT+Q1 DECIMALS3", "parse.unclosed-paren"},
        {"DECLARE STRING Q1\n", "", "parse.expected-assign"},
        {"Q7 SET\n", "Q7=", ""},
        {"3 Q1 5 ; c\n", "N3 | ( c)", "parse.expected-assign"},
        {"Q1", "", "parse.expected-assign"},
        {"Q1 =\n", "Q1=<error>", "parse.expected-operand"},
        // Q written apart from its number is no parameter.
        {"Q 5 = 1\n", "Q[5]=1~", ""},
    });
}

TEST(HeidenhainQ, FindingPositions) {
    const std::string text = "Q1 5\nQ2";
    const test::ParseResult r = parse_all(text, heidenhain_syntax());
    ASSERT_EQ(r.diagnostics.records.size(), 2u);
    const SourcePos first = r.diagnostics.records[0].pos;
    EXPECT_EQ(text.substr(first.start, first.end - first.start), "5");
    EXPECT_EQ(first.line, 1u);
    EXPECT_EQ(r.diagnostics.records[1].message, "The variable is not followed by `=`");
    const SourcePos second = r.diagnostics.records[1].pos;  // at the end of the text
    EXPECT_EQ(second.start, 0u);
    EXPECT_EQ(second.end, 0u);
    EXPECT_EQ(second.line, 0u);
}

TEST(HeidenhainFn, Conversational) {
    run_cases({
        {"12 FN 1: Q1 = +Q2 + +3\n", "N12 | Q1=(Q2 + 3~)", ""},
        {"FN 0: Q5 = +10\n", "Q5=10~", ""},
        {"FN 5: Q3 = SQRT +Q2\n", "Q3=SQRT[Q2]", ""},
        {"FN 8: QL1 = +3 LEN +4\n", "QL1=SQRT[((3~ * 3~) + (4~ * 4~))]", ""},
        {"15 FN 11: IF +Q1 GT +Q2 GOTO LBL 7\n", "N15 | IF (Q1 GT Q2) GOTO label 7", ""},
        // The word decides the comparison, not the number.
        {"FN 9: IF +Q1 GT +0 GOTO LBL 7\n", "IF (Q1 GT 0~) GOTO label 7", ""},
        {"FN 10: IF +Q1 NE +Q2 GOTO LBL \"DONE\"\n", "IF (Q1 NE Q2) GOTO label DONE", ""},
        {"fn 12: if +q1 lt +5 goto lbl qs2\n", "IF (q1 LT 5~) GOTO label qs2", ""},
        {"FN 9: IF +Q1 EQU +0 LBL 3\n", "IF (Q1 EQ 0~) GOTO label 3", ""},
        {"FN 9: IF +Q1 IS UNDEFINED GOTO LBL 3\n", "IF (NOT (DEFINED Q1)) GOTO label 3", ""},
        {"FN 9: IF +Q1 IS DEFINED GOTO LBL 3\n", "IF (DEFINED Q1) GOTO label 3", ""},
        {"FN 9: IF +Q1 IS GOTO LBL 3\n", "IF (DEFINED Q1) GOTO label 3", ""},
        // Forms that cannot be read: the FN word alone, nothing else.
        {"16 FN 9: IF +Q1 ABOUT +0 GOTO LBL 7\n", "N16 | FN", ""},
        {"FN 12: IF +Q1 LT +5 GOTO LBL\n", "FN", ""},
        {"FN 9: IF GOTO LBL 3\n", "FN", ""},
        // FN 14 raises an error: the call FN 14 with the error number.
        {"FN 14: ERROR = 1000 ; c\n", "FN 14(1000~) | ( c)", ""},
        {"FN 14: ERROR = Q5\n", "FN 14(Q5)", ""},
        {"FN 14:\n", "FN 14", ""},
        // A read of the control's data, with the parameter it reads into.
        {"FN 18: SYSREAD Q1 = ID210 NR4\n", "FN 18(Q1)", ""},
        {"FN 18: SYSREAD Q1 = ID210 NR4 IDX3 ; c\n", "FN 18(Q1) | ( c)", ""},
        {"FN 1: X = 5\n", "FN", ""},
        {"FN\n", "FN", ""},
        {"5 FN 1: Q1 5\n", "N5", "parse.expected-assign"},
    });
}

TEST(HeidenhainFn, IsoForm) {
    run_cases({
        {"N10 D09 P01 +Q1 P02 +0 P03 5\n", "N10 | IF (Q1 EQ 0~) GOTO label 5", ""},
        {"D10 P01 +Q1 P02 +0 P03 5\n", "IF (Q1 NE 0~) GOTO label 5", ""},
        {"D11 P01 +Q1 P02 +Q2 P03 \"END\"\n", "IF (Q1 GT Q2) GOTO label END", ""},
        {"D12 P01 +Q1 P02 +Q2 P03 LOOP\n", "IF (Q1 LT Q2) GOTO label LOOP", ""},
        {"D09 P01 +Q1 IS UNDEFINED P 5\n", "IF (NOT (DEFINED Q1)) GOTO label 5", ""},
        {"D00 Q1 P01 +5\n", "Q1=5~", ""},
        {"D01 Q1 P01 +Q2 P02 +3\n", "Q1=(Q2 + 3~)", ""},
        {"D02 Q1 P01 +Q2 P02 +3\n", "Q1=(Q2 - 3~)", ""},
        {"D03 Q1 P01 +Q2 P02 +3\n", "Q1=(Q2 * 3~)", ""},
        {"D04 Q1 P01 +Q2 P02 3\n", "Q1=(Q2 / 3~)", ""},
        {"D05 Q1 P01 +16\n", "Q1=SQRT[16~]", ""},
        {"D06 Q1 P01 +30\n", "Q1=SIN[30~]", ""},
        {"D07 Q1 P01 +30\n", "Q1=COS[30~]", ""},
        {"D08 Q1 P01 +3 P02 +4\n", "Q1=SQRT[((3~ * 3~) + (4~ * 4~))]", ""},
        {"D13 Q1 P01 +1 P02 -1\n", "Q1=ATAN[1~,(-1~)]", ""},
        {"D01 Q1 = 5\n", "Q1=5~", ""},
        // D14 raises an error: the call D14 with the error number.
        {"D14 P01 100\n", "D14(100~)", ""},
        {"D01 Q1 P01 +5\n", "D01", ""},
        {"D09 P01 +Q1 P02 +0 P03\n", "D09", ""},
        {"D00 X1 P01 +5\n", "D00", ""},
    });
}

TEST(HeidenhainLabels, CallsAndLabels) {
    run_cases({
        {"11 CALL LBL 3 REP 2\n", "N11 | CALL LBL 3 REP 2~", ""},
        {"12 LBL 3\n", "N12 | L:3", ""},
        {"LBL \"LOOP\"\n", "L:LOOP", ""},
        {"LBL 0\n", "L:0", ""},
        {"CALL LBL \"LOOP\"\n", "CALL LBL LOOP", ""},
        {"CALL LBL QS5 REP Q2\n", "CALL LBL QS5 REP Q2", ""},
        {"4 CALL LBL\n", "N4", ""},
        {"4 CALL LBL 1 REP\n", "N4 | CALL LBL 1", ""},
        {"4 CALL LBL 1 REP ; once\n", "N4 | CALL LBL 1 | ( once)", ""},
        {"4 LBL\n", "N4", ""},
        // ISO: L n,m calls; G98 L n defines.
        {"L5,2\n", "CALL LBL 5 REP 2~", ""},
        {"L5,Q2\n", "CALL LBL 5 REP Q2", ""},
        {"L12,10\n", "CALL LBL 12 REP 10~", ""},
        {"L5 G98\n", "CALL LBL 5 | G98~", ""},
        {"L\"SUB\"\n", "CALL LBL SUB", ""},
        {"L+5\n", "", ""},
        {"G98 L5\n", "L:5 | G98~", ""},
    });
}

TEST(HeidenhainCommands, KeptByName) {
    run_cases({
        {"14 BEGIN PGM PART MM\n", "N14 | G71", ""},
        {"BEGIN PGM P2 INCH ; c\n", "G70 | ( c)", ""},
        {"15 END PGM PART\n", "N15", ""},
        {"END PGM PART MM\n", "", ""},
        // A path as program name is one raw word: no unknown characters.
        {"BEGIN PGM TNC:\\PARTS\\P1.H MM\n", "G71", ""},
        {"CALL PGM TNC:\\SUB\\DRILL.H\n", "CALL PGM(TNC:\\SUB\\DRILL.H)", ""},
        {"SEL PGM \"PART 2\"\n", "SEL PGM(PART 2)", ""},
        // A QS parameter in the name's place: its text names the program.
        {"CALL PGM QS10\n", "CALL PGM(QS10)", ""},
        {"SEL PGM QS5\n", "SEL PGM(QS5)", ""},
        {"TOOL DEF 5 L+0 R+3\n", "TOOL DEF", ""},
        {"BLK FORM 0.1 Z X+0 Y+0 Z-40\n", "BLK FORM", ""},
        {"PLANE RESET STAY\n", "PLANE RESET", ""},
        {"PLANE\n", "PLANE", ""},
        {"FUNCTION TCPM F TCP AXIS POS\n", "FUNCTION TCPM", ""},
        {"TCH PROBE 400 BASIC ROTATION\n", "TCH PROBE", ""},
        {"CALL SUB1\n", "CALL SUB1", ""},
        {"CYCL CALL M13 F100\n", "CYCL CALL | M13~", ""},
        {"CYCL CALL PAT F5000 M13\n", "CYCL CALL PAT | M13~", ""},
        {"CYCL CALL POS X+10 Y+10 Z+0\n", "CYCL CALL POS", ""},
        {"CYCL ABC 1\n", "CYCL ABC", ""},
        {"STOP M0 ; wait\n", "STOP | M0~ | ( wait)", ""},
        {"STOP\n", "STOP", ""},
        // The empty words older controls print in every block kind.
        {"CYCL CALL M\n", "CYCL CALL", ""},
        {"STOP M\n", "STOP", ""},
        {"CYCL CALL M ; c\n", "CYCL CALL | ( c)", ""},
    });
}

TEST(HeidenhainToolCall, Forms) {
    run_cases({
        {"13 TOOL CALL 4 Z S3000\n", "N13 | T4~ | G17 | S3000~", ""},
        {"TOOL CALL 5 Z S3000 DL+0.1 DR-0.2\n", "T5~ | G17 | S3000~ | DL", ""},
        {"TOOL CALL \"MILL_D10\" Z S5000 F200\n", "TMILL_D10 | G17 | S5000~ | F200~", ""},
        {"TOOL CALL Q5 Y\n", "TQ5 | G18", ""},
        {"TOOL CALL QS3 X M3\n", "TQS3 | G19 | M3~", ""},
        {"TOOL CALL Z S1000\n", "G17 | S1000~", ""},
        {"TOOL CALL 1 Z S\n", "T1~ | G17", ""},
        {"TOOL CALL 1 Z S F M\n", "T1~ | G17", ""},
        {"TOOL CALL 1 Z S1000 VC: 200 FZ: 0.1 DR2+0.05 ; c\n", "T1~ | G17 | S1000~ | VC | FZ | DR2 | ( c)", ""},
        {"TOOL CALL 1 Z 2\n", "T1~ | G17", "parse.unexpected-token"},
        {"TOOL CALL 1 Z X\n", "T1~ | G17 | X<error>", "parse.address-without-value"},
    });
}

TEST(HeidenhainCycleDef, Arguments) {
    run_cases({
        {"CYCL DEF 9.0 VERWEILZEIT\n", "CYCL DEF(9)", ""},
        // The continuation's name word is read whole, not as V and a lone point.
        {"CYCL DEF 9.1 V.ZEIT 2\n", "CYCL DEF(9.1,2~)", ""},
        {"CYCL DEF 9.1 DWELL 2 3\n", "CYCL DEF(9.1,2~)", ""},
        {"CYCL DEF 10.1 ROT+30\n", "CYCL DEF(10.1,30~)", ""},
        {"CYCL DEF 10.1 IROT+30\n", "CYCL DEF(10.1,30~,1)", ""},
        {"CYCL DEF 11.1 SCL 0.75\n", "CYCL DEF(11.1,0.75)", ""},
        {"CYCL DEF 7.1 #5\n", "CYCL DEF(7.1,5~,2)", ""},
        {"CYCL DEF 7.1 X+10 IY-5\n", "CYCL DEF(7.1) | X10~ | YIC:-5~", ""},
        {"CYCL DEF 8.1 X Y\n", "CYCL DEF(8.1) | X1 | Y1", ""},
        {"CYCL DEF 7.1 X\n", "CYCL DEF(7.1) | X<error>", "parse.address-without-value"},
        // Only numbers count as the cycle number, wherever they stand.
        {"CYCL DEF X+5 7.1 ; c\n", "CYCL DEF(5~,7.1) | ( c)", ""},
    });
}

TEST(HeidenhainCycleDef, CyclesFrom200) {
    run_cases({
        {"CYCL DEF 200 BOHREN ~\n  Q200=2 ;SICHERHEITS-ABST. ~\n  Q201=-15 ;TIEFE\nL Z+5\n",
         "CYCL DEF(200~) | Q200=2~ | (SICHERHEITS-ABST. ) | Q201=(-15~) | (TIEFE) // G1 | Z5~", ""},
        // Name words of any characters are skipped without findings.
        {"CYCL DEF 200 \xE7\xA9\xB4(\xE3\x81\x82) X+5 ~\nQ200=2\n", "CYCL DEF(200~) | Q200=2~", ""},
        // All on one line: the parameters still count.
        {"CYCL DEF 200 DRILLING Q200=2 Q201=-10\n", "CYCL DEF(200~) | Q200=2~ | Q201=(-10~)", ""},
        {"CYCL DEF 200 DRILLING\nQ200=2\n", "CYCL DEF(200~) // Q200=2~", ""},
        {"CYCL DEF 200", "CYCL DEF(200~)", ""},
        {"CYCL DEF 200 ~", "CYCL DEF(200~)", ""},
        // '~' glued to the name or a comment continues the block all the same.
        {"CYCL DEF 200 DRILLING~\n  Q200=2 ;SET-UP CLEARANCE~\n  Q201=-15 ;DEPTH\nL Z+5\n",
         "CYCL DEF(200~) | Q200=2~ | (SET-UP CLEARANCE) | Q201=(-15~) | (DEPTH) // G1 | Z5~", ""},
    });
}

TEST(HeidenhainProgram, PercentLines) {
    {
        const std::string text = "%TEST G71\nL X+1\nN99 %test G71\n";
        ParserCore parser(text, heidenhain_syntax());
        std::string blocks;
        while (const Block* b = parser.next_block()) blocks += test::render_block(*b, text) + " // ";
        EXPECT_EQ(blocks, "G71~ // G1 | X1~ // N99 | G71~ // ");
        ASSERT_TRUE(parser.program_name());
        EXPECT_EQ(parser.program_name()->view(text), "TEST");
        EXPECT_TRUE(parser.finish().empty());
    }
    run_cases({
        {"%MAIN\n%SUB1 ; c\n%MAIN\n", "%(SUB1) | ( c)", ""},
        {"%PART-1.H\nX1\n", "X1~", ""},
        {"%\n%A\n", "", ""},
        {"%\"A B\"\n%\"C\"\n", "%(C)", ""},
    });
}


// The words the control prints glued to their number or parameter read as
// the same words written apart; the cycle and probe names are text.
TEST(HeidenhainGlued, ReadAsWrittenApart) {
    run_cases({
        {"L X+1 FQ10\n", "G1 | X1~ | FQ10", ""},
        {"L X+1 F+Q10\n", "G1 | X1~ | FQ10", ""},
        {"L X+1 F Q10\n", "G1 | X1~ | FQ10", ""},
        {"L X+1 FQL3\n", "G1 | X1~ | FQL3", ""},
        {"L X+Q1 ZQ5 R0 FMAX\n", "G0 | XQ1 | ZQ5 | G40", ""},
        {"L X+1 FQ\n", "G1 | X1~ | FQ", ""},  // no parameter: an unknown word
        {"FN0: Q1 = +100\n", "Q1=100~", ""},
        {"FN0:Q1=+100\n", "Q1=100~", ""},
        {"FN12: IF +Q1 LT +5 GOTO LBL1\n", "IF (Q1 LT 5~) GOTO label 1", ""},
        {"FN99: Q1\n", "FN", ""},
        {"LBL1\n", "L:1", ""},
        {"LBL\"LOOP\"\n", "L:LOOP", ""},
        {"CALL LBL1 REP2\n", "CALL LBL 1 REP 2~", ""},
        {"CALL LBL 1 REP 25/25\n", "CALL LBL 1 REP 25~", ""},
        {"CALL LBL 1 REPQ106\n", "CALL LBL 1 REP Q106", ""},
        // The probe's and the older cycles' names in any language.
        {"TCH PROBE 417 BZPKT TS.-ACHSE ~\n  Q263=+0 ;1. PUNKT\n", "TCH PROBE | (1. PUNKT)", ""},
        {"TCH PROBE 0.0 BEZUGSEBENE Z-\n", "TCH PROBE", ""},
        {"CYCL DEF 7.0 NULLPUNKT\n", "CYCL DEF(7)", ""},
        {"CYCL DEF 7.0 POSUNUTÍ NULOVÉHO BODU\n", "CYCL DEF(7)", ""},
        // A circle without an end point goes round to where it starts.
        {"C DR+ F600\n", "G3 | F600~ | XIC:0 | YIC:0 | ZIC:0", ""},
        {"C\n", "G5 | XIC:0 | YIC:0 | ZIC:0", ""},
        {"CYCL DEF 7.1 X+10\n", "CYCL DEF(7.1) | X10~", ""},
    });
}

}  // namespace
}  // namespace tarn

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarn/session/dialect_signs.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

constexpr auto Fanuc = ControllerFamily::Fanuc;
constexpr auto Siemens = ControllerFamily::Siemens;
constexpr auto Heidenhain = ControllerFamily::Heidenhain;
constexpr auto None = ControllerFamily::None;

const std::string kHeidenhain = "0 BEGIN PGM PART MM\n1 TOOL CALL 1 Z S1000\n2 L X+10 Y+0 R0 FMAX\n3 END PGM PART MM\n";
const std::string kSiemens = "; PART\nT=\"MILL 10\"\nM6\nG0 X10 Y0\nMSG(\"DONE\")\nM30\n";
const std::string kFanuc = "%\nO1000 (PART)\nG90 G0 X10 Y0\nM98 P2000\nM30\n%\n";

TEST(DialectSigns, WhatTheTextAndNameSay) {
    struct Case {
        std::string text;
        std::string name;
        ControllerFamily want;
    };
    const std::vector<Case> cases = {
        {kHeidenhain, "part.h", Heidenhain},
        {kHeidenhain, "part.nc", Heidenhain},  // the text wins over the name
        {"\xEF\xBB\xBF\r\n  \r\nBEGIN PGM X INCH\r\nL X+1 FMAX\r\n", "", Heidenhain},
        {"0  begin  pgm x mm\n", "", Heidenhain},
        {std::string(2, '\0') + "\xEF\xBB\xBF\r\n0 BEGIN PGM X MM\n", "x.nc", Heidenhain},  // padding before the mark
        {"0 BEGIN PGMX MM\n", "", None},            // not the word PGM
        {"; 0 BEGIN PGM X MM\n", "x.txt", Siemens},  // BEGIN PGM in a comment: a comment line alone
        {"L X+1\n0 BEGIN PGM X MM\n", "", None},      // not on the first line
        {kSiemens, "part.txt", Siemens},              // MSG( and T="…"
        {"; PART\nG0 X1 ; RAPID\nmsg (\"A\")\n", "", Siemens},
        {"; PART\nT = \"DRILL\"\n", "", Siemens},
        {"; PART\nG0 X1\nM30\n", "PART.MPF", Siemens},
        {"; PART\nG0 X1\nM30\n", "sub.spf", Siemens},
        {"; PART\nG0 X1\nM30\n", "part.nc", Siemens},  // a ';' comment line: no Fanuc line
        {"; PART\n5 L X+1 R0 FMAX\n", "part.nc", None},   // HEIDENHAIN writes them too, numbering its blocks
        {"%\n; SETUP: VISE\n\n0 BEGIN PGM X MM\n1 L X+1 FMAX\n", "x.nc", Heidenhain},  // lines before BEGIN PGM
        {"(; NOT A COMMENT LINE)\nG0 X1\n", "part.nc", None},
        {"; SAMPLE\n(FEED)\nG1 X1 F100\n", "part.nc", None},  // Fanuc's comment lines beside it
        {"G0 X1;\nG1 X2 F100;\nM30;\n", "part.mpf", None},  // ';' ending blocks is no comment
        // Words no Fanuc program holds tell Siemens without a ';' comment.
        {"MSG(\"A\")\nG0 X1\n", "", Siemens},
        {"G17 G90\nMCALL CYCLE81(10,0,2,-5)\nHOLES2(50,50,20,0,90,4)\nMCALL\nM30\n", "part.nc", Siemens},
        {"N10 POCKET4(10,0,1,-5,20,0,0,3)\n", "", Siemens},
        {"G111 X10 Y10\nG0 AP=0 RP=50\nAP=IC(90)\n", "part.txt", Siemens},
        {"r1=5\nG1 X=R1 F100\n", "", Siemens},
        {"G1 X=AC(5) F100\n", "", Siemens},
        {"G2 X10 Y10 CR=10\n", "", Siemens},
        {"N20 G0 SUPA Z0 D0\n", "part.nc", Siemens},
        {"G1 X0\nCT X10 Y5\n", "", Siemens},
        {"$TC_DP6[1,1]=5\nG0 X1\n", "", Siemens},
        {"G1 X1 F100\nIF $AA_IM[X]>5 GOTOF SKIP\n", "", Siemens},
        {"G0 X1\n/N5 TRANS X10\n", "", Siemens},
        {"N10 G1 X1 F100\nN20 RET\n", "", Siemens},
        {"G1 X1 F100\nRETRACT\n", "", None},  // not the word RET
        // Fanuc macro B, Haas with ';' ending blocks, and Siemens words in
        // comments keep a Fanuc program Fanuc.
        {"%\nO1000\n#1=5\n#[#1+100]=2\n#_UO[1] = 1\nIF [#1 EQ 5] THEN #2=3\nWHILE [#1 LT 10] DO1\n#1=#1+1\n"
         "END1(LOOP END)\nENDIF (DONE)\nGOTO10 (JUMP)\nDPRNT[DIA=#100[33]]\nG65 P9810 Z-5. F1000.\nM99\n",
         "", Fanuc},
        {"%\nO10001 (PART) ;\nG103 P1 ;\nG187 P1 E0.01 ;\n#3000= 15 (ALARM X=1) ;\nM98 P10002 ;\nM30 ;\n%\n", "",
         Fanuc},
        {"O1234 (R1=5 CYCLE81(1) $P_X SUPA CT)\nG0 X0 ; CT AP=5\nPOPEN(OPEN)\nM99\n", "", Fanuc},
        // HEIDENHAIN lines (a bare block number, Q parameters) are no Siemens sign.
        {"5 CYCL DEF 200 DRILLING\n  Q200=2 ;SET-UP CLEARANCE\n  QL1 = 5\n6 FN 0: Q1 = +5\n7 L X+1 R0 FMAX\n", "",
         None},
        {"PROC POCKET(REAL DEPTH)\nG1 Z=DEPTH F100\nRET\n", "", Siemens},  // a subprogram's head
        {"N10 PROC L140 SAVE\nG0 X1\nM17\n", "l140", Siemens},
        {"PROCESS X\nG0 X1\n", "", None},          // not the word PROC
        {"G0 X1\nPROC A\n", "", Siemens},           // a PROC header on any line of the head
        {kFanuc, "part.txt", Fanuc},                  // O number and M98
        {"O1000\nG0 X1\nM99\n", "", Fanuc},
        {"O0001 (PART)\nG0 X1\nM30\n", "PART.NC", Fanuc},  // O number and .nc
        {"O0001 (PART)\nG0 X1\nM30\n", "part.txt", None},
        {"G0 X1\nO1000\nM98 P1\n", "", None},       // the O number not first
        {"O1000\nM980\nM198 P1\n", "", None},        // no M98 or M99 word
        {"G0 X1\nM30\n", "part.nc", None},           // .nc alone
        {"", "", None},
        {std::string(70000, '\n') + "BEGIN PGM X MM\n", "", Heidenhain},  // however far, before any motion
        {std::string(70000, '\n') + "G1 X1 F100\n" + std::string(70000, '\n') + "R1=5\n", "", Siemens},
        // Read as the run reads them: full-width forms folded, words glued
        // to a number, a ';' inside a string or a nested comment.
        {"G1 X1 F100\n\xEF\xBC\xB2\xEF\xBC\x91\xEF\xBC\x9D\xEF\xBC\x95\n", "", Siemens},  // R1=5 full width
        {"G90X10\nBEGIN PGM X MM\n", "", None},  // X10 moves: BEGIN PGM comes after the first motion
        {"G0 X1\nM5 (STOP ((A) ; B))\n", "", None},  // the ';' is inside the comment
        {"O1000\nG0 X1\nM30\n", "part.nc", Fanuc},
        {"O1000\nG0 X1 (CALL M98)\nM30\n", "part.txt", Fanuc},  // M98 anywhere
        // Lines as the run reads them: a bare block number leads its line
        // after blanks too, as it does beside a word of two letters; a lone
        // carriage return among line feeds is a blank inside the line, and
        // among carriage returns a line end.
        {"G0 Z5\n 7 L X+1\n; NOTE\n", "part.nc", None},
        {"G0 Z5\n 7 L X+1 R0 FMAX\n; NOTE\n", "part.nc", None},
        {"G0 X1\nM3\rRET\nM30\n", "", None},
        {"G0 X1\rM3\rRET\rM30\r", "", Siemens},
        {";\rM3\nG0 X1\n", "", Siemens},  // a ';' comment with text, alone on its line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.text.substr(0, 40));
        EXPECT_EQ(signature_family(c.text, c.name), c.want);
    }
    EXPECT_EQ(named_family("a.H"), Heidenhain);
    EXPECT_EQ(named_family("dir/a.MPF"), Siemens);
    EXPECT_EQ(named_family("a.nc"), Fanuc);
    EXPECT_EQ(named_family("a.txt"), None);
    EXPECT_EQ(named_family(""), None);
}

// A 50 MB text whose only sign is its last line is read through to it, its
// lines ended by carriage returns alone, without a copy of the text.
TEST(DialectSigns, TheLastLineOfALargeTextIsRead) {
    const std::string line = "G1 X10.5 Y-2 F1000\r";
    std::string text;
    text.reserve((50u << 20) + 64);
    while (text.size() < (50u << 20)) text += line;
    const std::size_t size = text.size();
    EXPECT_EQ(signature_family(text, "big.nc"), None);
    for (const auto& [last, family] : {std::pair<std::string, ControllerFamily>{"R1=5\r", Siemens},
                                       {"; finish\r", Siemens},
                                       {"5 L X+1", None}}) {
        text.resize(size);
        text += last;
        EXPECT_EQ(signature_family(text, "big.nc"), family) << last;
    }
    // Such a text is read a stretch of lines at a time: what the first lines
    // said (an O number, a ';' comment line) still counts at the last.
    std::string head = "O1000\r; NOTE\r";
    while (head.size() < (3u << 20)) head += line;
    for (const auto& [last, family] : {std::pair<std::string, ControllerFamily>{"M98 P1\r", Fanuc},
                                       {"5 L X+1\r", None},
                                       {"M30\r", Siemens}}) {
        EXPECT_EQ(signature_family(head + last, "part.txt"), family) << last;
    }
}

// A sign is seen wherever it falls among the bytes read at a time: after
// plain lines of every length up to a few hundred bytes, on a line of its
// own or inside one.
TEST(DialectSigns, ASignIsSeenAtEveryOffset) {
    struct Case {
        std::string head;
        std::string sign;
        std::string name;
        ControllerFamily family;
    };
    const Case cases[] = {
        {"G1 X0\n", "R1=5\n", "a.txt", Siemens},
        {"G1 X0\n", "G1 X1 SUPA Z0\n", "a.txt", Siemens},
        {"G1 X0\n", "G1 X1 ; done\n", "a.mpf", Siemens},
        {"O1234\nG1 X0\n", "M98 P100\n", "a.txt", Fanuc},
        // After macro statements the lexer passes: a name, a word inside a
        // line of them, a word after a bracket.
        {"G1 X0\n", "#2=1\nG1 X[#2 MOD 7]\nIF[#2GT0]GOTO9\nGOTOF END\n", "a.txt", Siemens},
        {"G1 X0\n", "#2=1\nIF[#2GT0]GOTO9\nG1 X[#2 MOD 7] CIP\n", "a.txt", Siemens},
        {"G1 X0\n", "#2=1\nG1 X[#2 MOD 7]SOFT\n", "a.txt", Siemens},
        {"O1234\nG1 X0\n", "#2=1\nG1 X[#2 MOD 7]\nIF[#2GT0]GOTO9\nWHILE[#2LT3]DO1\n", "a.nc", Fanuc},
    };
    std::string tail;
    for (int i = 0; i < 20; ++i) tail += "G1 Z3\n";
    for (const Case& c : cases) {
        for (std::size_t pad = 0; pad < 300; ++pad) {
            const std::string text = c.head + "G1 X" + std::string(pad, '1') + "\nG1 Y2\n" + c.sign + tail;
            ASSERT_EQ(signature_family(text, c.name), c.family) << c.sign << " after " << pad;
        }
    }
}

// Bad input: a line of 10,000 distinct unknown words, and a text whose
// every line may hold a sign (a comment, a byte beyond ASCII) and whose only
// sign is its last line, are read through in one pass.
TEST(DialectSigns, BadInputIsReadThrough) {
    std::string words = "G1 X1 F100\n";
    for (int i = 0; i < 10000; ++i) words += "W" + std::to_string(i * 7919) + "QZ ";
    EXPECT_EQ(signature_family(words + "\n", "big.nc"), None);
    EXPECT_EQ(signature_family(words + "SUPA\n", "big.nc"), Siemens);
    std::string commented;
    while (commented.size() < (4u << 20)) commented += "G1 X10.5 Y-2 F1000 (\xE7\xB2\x97\xE5\x8A\xA0\xE5\xB7\xA5; A=1)\n";
    EXPECT_EQ(signature_family(commented, "big.nc"), None);
    EXPECT_EQ(signature_family(commented + "R1=5\n", "big.nc"), Siemens);
}

// The codes of the dialect findings of the last run, with their lines, in order.
std::vector<std::string> dialect_findings(const Session& s) {
    std::vector<std::string> out;
    for (const Diagnostic& d : s.last_analysis()->diagnostics.records) {
        if (d.code.starts_with("dialect.") || d.code == "interp.no-begin-pgm") {
            EXPECT_EQ(d.severity, Severity::Warning) << d.code;
            out.push_back(std::string(d.code) + " L" + std::to_string(d.pos.line));
        }
    }
    return out;
}

std::vector<std::string> estimate(Session& s, ControllerFamily family, const std::string& text, const std::string& name) {
    s.set_controller(family);
    EXPECT_TRUE(s.set_file_map(name + "\t1\t" + std::to_string(count_lines(text)) + "\n").ok());
    s.estimate(text, std::nullopt, {});
    return dialect_findings(s);
}

using Codes = std::vector<std::string>;

TEST(DialectCheck, AnotherControllersProgramIsNamedWhateverItsErrors) {
    Session s;
    // Read with its own controller: nothing.
    EXPECT_EQ(estimate(s, Heidenhain, kHeidenhain, "part.h"), Codes{});
    EXPECT_EQ(estimate(s, Siemens, kSiemens, "part.mpf"), Codes{});
    EXPECT_EQ(estimate(s, Fanuc, kFanuc, "part.nc"), Codes{});
    // With another, the family it is.
    EXPECT_EQ(estimate(s, Fanuc, kHeidenhain, "part.h"), Codes{"dialect.looks-heidenhain L1"});
    EXPECT_EQ(estimate(s, Siemens, kHeidenhain, "part.txt"), Codes{"dialect.looks-heidenhain L1"});
    EXPECT_EQ(estimate(s, Fanuc, kSiemens, "part.mpf"), Codes{"dialect.looks-siemens L1"});
    // Under HEIDENHAIN a file without BEGIN PGM also gets its own finding.
    EXPECT_EQ(estimate(s, Heidenhain, kSiemens, "part.mpf"),
              (Codes{"interp.no-begin-pgm L1", "dialect.looks-siemens L1"}));
    EXPECT_EQ(estimate(s, Heidenhain, kFanuc, "part.nc"), (Codes{"interp.no-begin-pgm L1", "dialect.looks-fanuc L1"}));
    // No signature: under HEIDENHAIN the missing BEGIN PGM tells, and the
    // name orders the controllers offered.
    const std::string plain = "G0 X10 Y0\nG1 X20 F100\nM30\n";
    EXPECT_EQ(estimate(s, Heidenhain, plain, "part.nc"), (Codes{"interp.no-begin-pgm L1", "dialect.looks-fanuc L1"}));
    EXPECT_EQ(estimate(s, Heidenhain, plain, "part.txt"), (Codes{"interp.no-begin-pgm L1", "dialect.foreign L1"}));
    EXPECT_EQ(estimate(s, Fanuc, plain, "part.mpf"), Codes{});
    // The finding names both controllers in the Session's language.
    s.set_lang(Lang::En);
    estimate(s, Fanuc, kHeidenhain, "part.h");
    const auto& records = s.last_analysis()->diagnostics.records;
    const auto found = std::find_if(records.begin(), records.end(),
                                    [](const Diagnostic& d) { return d.code == "dialect.looks-heidenhain"; });
    ASSERT_NE(found, records.end());
    EXPECT_EQ(found->message,
              "This file looks like a HEIDENHAIN program, not a Fanuc one — the time was computed as Fanuc reads it "
              "and is most likely wrong. Check the controller chosen");
}

TEST(DialectCheck, ErrorsOnMostBlocksOrManyStructuralOnesCallItForeign) {
    Session s;
    // Errors on most lines, none of them the lexer's or the parser's (a feed
    // below 1 mm/min is a turning program's).
    std::string text = "G1 X0 F100\n";
    for (int i = 1; i < 8; ++i) text += "G1 X" + std::to_string(i) + " F0.5\n";
    text += "M30\n";
    const Codes most = estimate(s, Fanuc, text, "part.mpf");
    ASSERT_GE(s.last_analysis()->error_count, 1u);  // one finding, repeated on every line
    EXPECT_EQ(most, Codes{"dialect.looks-siemens L1"}) << "the name orders the offer";
    // One malformed block among many is a typo.
    std::string typo;
    for (int i = 0; i < 20; ++i) typo += "G1 X" + std::to_string(i) + " F100\n";
    typo += "G1 X1.2.3 Y20 F\nM30\n";
    EXPECT_EQ(estimate(s, Fanuc, typo, "part.nc"), Codes{});
    EXPECT_GE(s.last_analysis()->error_count, 1u);
    // Fewer than half: not foreign.
    std::string half = "G1 X0 F100\n";
    for (int i = 1; i < 8; ++i) half += "G1 X" + std::to_string(i) + (i % 3 == 0 ? " F0.5\n" : " F100\n");
    half += "M30\n";
    EXPECT_EQ(estimate(s, Fanuc, half, "part.mpf"), Codes{});
    EXPECT_GE(s.last_analysis()->error_count, 1u);
    // A program whose own signature names the controller is its own, errors or not.
    EXPECT_EQ(estimate(s, Fanuc, "O1000\n" + text, "part.nc"), Codes{});
}

TEST(DialectCheck, TheFindingSurvivesAFullListAndEveryFileOfAJoinedProgramIsChecked) {
    Session s;
    // Thousands of errors fill the list; the finding is kept.
    std::string many = "0 BEGIN PGM BIG MM\n";
    for (int i = 1; i < 3000; ++i) many += std::to_string(i) + " L X+" + std::to_string(i) + " R0 FMAX\n";
    EXPECT_EQ(estimate(s, Fanuc, many, "big.h"), Codes{"dialect.looks-heidenhain L1"});
    EXPECT_GT(s.last_analysis()->diagnostics.dropped, 0u);

    // A main program with two files behind it: the one without BEGIN PGM is named at its first line.
    const std::string sub = "0 BEGIN PGM SUB MM\n1 L X+1 FMAX\n2 END PGM SUB MM\n";
    const std::string bare = "\n1 L X+2 FMAX\n";
    const std::string main = "0 BEGIN PGM MAIN MM\n1 CALL PGM SUB\n2 END PGM MAIN MM\n";
    s.set_controller(Heidenhain);
    ASSERT_TRUE(s.set_file_map("MAIN.h\t1\t3\nSUB.h\t4\t3\nBARE.h\t7\t2\n").ok());
    s.estimate(main + sub + bare, std::nullopt, {});
    EXPECT_EQ(dialect_findings(s), Codes{"interp.no-begin-pgm L7"});

    // A map that names more lines than the text holds warns of nothing past its end.
    ASSERT_TRUE(s.set_file_map("MAIN.h\t1\t3\nGONE.h\t40\t5\n").ok());
    s.estimate(main, std::nullopt, {});
    EXPECT_EQ(dialect_findings(s), Codes{});

    // Operations: each is checked by its own name, and its finding keeps its place in the line space.
    ASSERT_TRUE(s.set_file_map("a.h\t1\t4\nb.mpf\t5\t6\n").ok());
    const std::vector<std::string_view> ops = {kHeidenhain, kSiemens};
    s.analyze_ops(ops, std::nullopt, {});
    EXPECT_EQ(dialect_findings(s), (Codes{"interp.no-begin-pgm L5", "dialect.looks-siemens L5"}));
}

}  // namespace
}  // namespace tarn

// Siemens subprogram calls: by name, by L number, CALL, PCALL, EXTCALL,
// MCALL, CALL BLOCK ... TO ..., RET and the declarations passed over.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expander_render.hpp"
#include "tarn/test/catalogue_check.hpp"
#include "../src/call_names.hpp"
#include "../src/expander_core.hpp"
#include "../src/subprogram_index.hpp"
#include "../src/flow_messages.hpp"

namespace tarn {
namespace {

using test::codes;
using Lines = std::vector<std::string>;
using Codes = std::vector<std::string>;

// A Siemens or Heidenhain program with its subprograms indexed, as the
// pipeline runs it.
test::Expansion run_indexed(std::string_view text, const SyntaxOptions& options, std::vector<ProgramFile> files,
                            ExpanderLimits limits) {
    ExpanderCore expander(text, options, limits, Lang::En);
    if (options.heidenhain_syntax) {
        expander.index_heidenhain_files(files);
    } else {
        expander.index_named_subprograms(files);
    }
    test::Expansion result;
    result.lines = test::drain(expander);
    result.diagnostics = std::move(expander).finish().first;
    return result;
}

test::Expansion run_siemens(std::string_view text, std::vector<ProgramFile> files = {},
                            ExpanderLimits limits = ExpanderLimits{}) {
    return run_indexed(text, siemens_syntax(), std::move(files), limits);
}

TEST(SiemensCalls, CatalogueHasTheSamePlaceholdersInEveryLanguage) {
    const MessageDef all[] = {FlowMessages::subprogram_not_found, FlowMessages::isocall_unsupported,
                              FlowMessages::block_label_not_found, FlowMessages::call_label_not_found,
                              FlowMessages::structure_unmatched, FlowMessages::jump_target_not_found};
    const auto problems = check_catalogue_placeholders(all);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(SiemensCalls, SubprogramFileCalledByName) {
    constexpr const char* kText =
        "N10 X1\n"
        "SUB1\n"
        "X2\n"
        "M30\n"
        "G1 X5\n"
        "M17\n";
    const auto run = run_siemens(kText, {{"MAIN.MPF", 1}, {"dir/_N_SUB1_SPF.SPF", 5}});
    EXPECT_EQ(run.lines, (Lines{"L1 N10 X1~", "L5 G1~ X5~", "L6", "L3 X2~"}));
    EXPECT_TRUE(run.diagnostics.records.empty());

    // Without the file, a bare name is a command for the interpreter (the
    // expander cannot tell it from a cycle); the call forms that can only
    // name a program report it and drop the block.
    const auto missing = run_siemens("X1\nSUB1\nCALL SUB1\nX2\nM30\n", {{"MAIN.MPF", 1}});
    EXPECT_EQ(missing.lines, (Lines{"L1 X1~", "L2", "L4 X2~"}));
    ASSERT_EQ(codes(missing.diagnostics), (Codes{"macro.subprogram-not-found"}));
    EXPECT_EQ(missing.diagnostics.records[0].message,
              "Subprogram SUB1 not found. Load its file together with this program to include it; this call is not "
              "counted in the time");
    EXPECT_EQ(missing.diagnostics.records[0].pos.line, 3u);
}

TEST(SiemensCalls, LWordCallsWithRepetitions) {
    // The subprogram L10 is one block: X1 with its end word.
    const std::vector<ProgramFile> files = {{"MAIN.MPF", 1}, {"L10.SPF", 6}};
    const auto run = run_siemens("L10 P3\nL010\nL10 P0\nX2\nM30\nX1 M17\n", files);
    EXPECT_EQ(run.lines, (Lines{"L6 X1~", "L6 X1~", "L6 X1~", "L6 X1~", "L4 X2~"}));
    ASSERT_EQ(codes(run.diagnostics), (Codes{"macro.subprogram-not-found"}));
    EXPECT_NE(run.diagnostics.records[0].message.find("L010"), std::string::npos);

    const auto capped = run_siemens("L10 P12000\nM30\nX1 M17\n", {{"MAIN.MPF", 1}, {"L10.SPF", 3}});
    EXPECT_EQ(capped.lines.size(), 9999u);
    EXPECT_TRUE(capped.diagnostics.records.empty());
}

TEST(SiemensCalls, ProcArgumentsThroughEveryCallForm) {
    constexpr const char* kText =
        "SUB(3) P2\n"
        "PCALL SUB(5)\n"
        "PNAME=\"SUB\"\n"
        "CALL PNAME\n"
        "EXTCALL(\"C:\\DIR\\_N_SUB_SPF.SPF\")\n"
        "M30\n"
        "PROC SUB(REAL AA=1)\n"
        "X=AA M17\n";
    const auto run = run_siemens(kText);
    EXPECT_EQ(run.lines, (Lines{"L8 X3=", "L8 X3=", "L8 X5=", "L8 X1=", "L8 X1="}));
    EXPECT_TRUE(run.diagnostics.records.empty());
}

TEST(SiemensCalls, NamesThatAreNoSubprogram) {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"CALL NOPE\nX1\n", "NOPE"},
        {"PCALL NOPE(1)\nX1\n", "NOPE"},
        {"EXTCALL(\"x/nope.spf\")\nX1\n", "NOPE"},
        {"EXTCALL\nX1\n", "EXTCALL"},
        {"MCALL L99\nX1\n", "L99"},
        {"CALL NOPE BLOCK AAA TO BBB\nX1\n", "NOPE"},
    };
    for (const Case& c : cases) {
        const auto run = run_siemens(c.text);
        EXPECT_EQ(run.lines, (Lines{"L2 X1~"})) << c.text;
        ASSERT_EQ(codes(run.diagnostics), (Codes{"macro.subprogram-not-found"})) << c.text;
        EXPECT_EQ(run.diagnostics.records[0].message.substr(0, 11 + std::string(c.name).size()),
                  "Subprogram " + std::string(c.name))
            << c.text;
    }
}

TEST(SiemensCalls, DeclarationsReturnsAndIsocall) {
    // Both declaration words, with parameter types, are no call and no
    // expression; a word without a name or with an open list is a declaration
    // all the same (the open list said as such).
    for (const char* declaration : {"EXTERNAL SUB(REAL)", "EXTERN SUB(REAL, REAL)", "extern SUB(VAR REAL, INT, STRING[32])",
                                    "EXTERN", "EXTERN SUB(REAL,", "EXTERN SUB"}) {
        SCOPED_TRACE(declaration);
        const auto run =
            run_siemens(std::string(declaration) + "\nCALLPATH(\"/_N_WKS_DIR\")\nISOCALL PART\nX1\nRET\nX2\n");
        EXPECT_EQ(run.lines, (Lines{"L4 X1~"}));  // RET in the main program ends it
        const bool open = std::string_view(declaration).back() == ',';
        ASSERT_EQ(codes(run.diagnostics), open ? (Codes{"parse.unclosed-paren", "macro.isocall-unsupported"})
                                               : (Codes{"macro.isocall-unsupported"}));
        EXPECT_EQ(run.diagnostics.records.back().pos.line, 3u);
    }

    // RET returns from a subprogram; running into a PROC header drops it.
    const auto ret = run_siemens("SUB\nX1\nPROC SUB\nX2\nRET\nX3\n");
    EXPECT_EQ(ret.lines, (Lines{"L4 X2~", "L2 X1~", "L4 X2~"}));
    EXPECT_TRUE(ret.diagnostics.records.empty());
}

TEST(SiemensCalls, ModalCall) {
    constexpr const char* kText =
        "MCALL CYCLE1\n"
        "X10\n"
        "Y10\n"
        "MCALL\n"  // off; the block goes on as a command
        "X20\n"
        "MCALL CYCLE1\n"
        "MCALL CYCLE81\n"  // no subprogram: off, and on to the interpreter
        "X30\n"
        "M30\n"
        "PROC CYCLE1\n"
        "Z-1 M17\n";
    const auto run = run_siemens(kText);
    EXPECT_EQ(run.lines,
              (Lines{"L2 X10~", "L11 Z-1~", "L3 Y10~", "L11 Z-1~", "L4", "L5 X20~", "L7", "L8 X30~"}));
    EXPECT_TRUE(run.diagnostics.records.empty());

    // MCALL with an L word; a later MCALL naming a missing L program keeps it.
    const auto l_word = run_siemens("MCALL L7\nMCALL L8\nX1\nM30\nZ1 M17\n", {{"MAIN.MPF", 1}, {"L7.SPF", 5}});
    EXPECT_EQ(l_word.lines, (Lines{"L3 X1~", "L5 Z1~"}));
    EXPECT_EQ(codes(l_word.diagnostics), (Codes{"macro.subprogram-not-found"}));
}

TEST(SiemensCalls, BlockRanges) {
    struct Case {
        const char* name;
        const char* text;
        Lines lines;
        std::string label;  // of "macro.label-not-found", empty for none
    };
    const Case cases[] = {
        {"runs the range and returns",
         "X0\nSTART: X1\nX2\nENDE: X3\nCALL BLOCK START TO ENDE\nX4\nM30\n",
         {"L1 X0~", "L2 X1~", "L3 X2~", "L4 X3~", "L2 X1~", "L3 X2~", "L4 X3~", "L6 X4~"}, ""},
        {"one block", "START: X1\nCALL BLOCK start TO START\nX4\n", {"L1 X1~", "L1 X1~", "L3 X4~"}, ""},
        {"end before start", "ENDE: X1\nSTART: X2\nCALL BLOCK START TO ENDE\nX4\n", {"L1 X1~", "L2 X2~", "L4 X4~"},
         "ENDE"},
        {"first label missing", "ENDE: X1\nCALL BLOCK NOWHERE TO ENDE\nX4\n", {"L1 X1~", "L3 X4~"}, "NOWHERE"},
        {"TO missing", "START: X1\nCALL BLOCK START ENDE\nX4\n", {"L1 X1~", "L3 X4~"}, "BLOCK … TO …"},
        {"second label missing", "START: X1\nCALL BLOCK START TO\nX4\n", {"L1 X1~", "L3 X4~"}, "BLOCK … TO …"},
    };
    for (const Case& c : cases) {
        const auto run = run_siemens(c.text);
        EXPECT_EQ(run.lines, c.lines) << c.name;
        if (c.label.empty()) {
            EXPECT_TRUE(run.diagnostics.records.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(codes(run.diagnostics), (Codes{"macro.label-not-found"})) << c.name;
        EXPECT_EQ(run.diagnostics.records[0].message,
                  "Label " + c.label + " not found; the CALL … BLOCK … TO … section is not counted in the time")
            << c.name;
    }
}

TEST(SiemensCalls, BlockRangeOfASubprogramFile) {
    // The labels are searched in the subprogram's file only.
    constexpr const char* kText =
        "AAA: X9\n"
        "CALL SUBF BLOCK AAA TO BBB\n"
        "X8\n"
        "M30\n"
        "PROC SUBF\n"
        "X1\n"
        "AAA: X2\n"
        "X3\n"
        "BBB: X4\n"
        "X5\n"
        "M17\n";
    const auto run = run_siemens(kText, {{"MAIN.MPF", 1}, {"SUBF.SPF", 5}});
    EXPECT_EQ(run.lines, (Lines{"L1 X9~", "L7 X2~", "L8 X3~", "L9 X4~", "L3 X8~"}));
    EXPECT_TRUE(run.diagnostics.records.empty());
}

TEST(SiemensCalls, BlockRangeCallingItselfStopsAtTheDepthLimit) {
    const auto run = run_siemens("START: X1\nCALL BLOCK START TO ENDE\nENDE: X2\nM30\n");
    EXPECT_EQ(run.lines, Lines(9, "L1 X1~"));
    ASSERT_EQ(codes(run.diagnostics), (Codes{"macro.call-depth-limit"}));
    EXPECT_EQ(run.diagnostics.records[0].message, "Subprogram nesting exceeds the limit of 8");
}

TEST(SiemensCalls, NameHelpers) {
    EXPECT_EQ(file_stem_program_name("C:\\DIR\\_n_sub_spf.SPF"), "SUB");
    EXPECT_EQ(file_stem_program_name("a/b.c/part.v2.mpf"), "PART");
    SubprogramIndex list;
    list.add({std::nullopt, "A", 0});
    list.add({std::nullopt, "B", 3});
    list.add({4, "B", 5});
    EXPECT_EQ(list.find("B"), std::optional<std::uint64_t>(1));
    EXPECT_EQ(list.find("b"), std::nullopt);
    // A later entry of a name still counts for where that name starts.
    EXPECT_TRUE(list.starts_at("B", 3));
    EXPECT_TRUE(list.starts_at("B", 4));
    EXPECT_TRUE(list.starts_at("B", 5));
    EXPECT_FALSE(list.starts_at("A", 3));
    EXPECT_FALSE(list.starts_at("C", 0));
}

// ---------------------------------------------------------------------------
// Heidenhain label and program calls

test::Expansion run_heidenhain(std::string_view text, std::vector<ProgramFile> files = {},
                               ExpanderLimits limits = ExpanderLimits{}) {
    return run_indexed(text, heidenhain_syntax(), std::move(files), limits);
}

TEST(HeidenhainCalls, SectionRepeats) {
    constexpr const char* kText =
        "0 LBL 1\n"
        "1 L X+1 FMAX\n"
        "2 CALL LBL 1 REP 2\n"
        "3 L X+2 FMAX\n";
    const Lines section = {"L1 N0", "L2 N1 G0= X1~"};
    Lines expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), section.begin(), section.end());
    expected.insert(expected.end(), {"L3 N2", "L4 N3 G0= X2~"});
    const auto run = run_heidenhain(kText);
    EXPECT_EQ(run.lines, expected);
    EXPECT_TRUE(run.diagnostics.records.empty());

    // Repeats behind the call count as passes of a loop.
    ExpanderLimits limits;
    limits.max_loop_iterations = 3;
    const auto capped = run_heidenhain("0 LBL 1\n1 L X+1 FMAX\n2 CALL LBL 1 REP 100\n", {}, limits);
    EXPECT_EQ(capped.lines.size(), 8u);
    EXPECT_EQ(codes(capped.diagnostics), (Codes{"macro.iteration-limit"}));
}

TEST(HeidenhainCalls, LabelCallsReturnAtLabelZero) {
    constexpr const char* kText =
        "0 BEGIN PGM MAIN MM\n"
        "1 QS1 = \"FIVE\"\n"
        "2 CALL LBL QS1\n"      // a QS parameter names the label
        "3 CALL LBL 5 REP -2\n"  // no repeats: a call
        "4 L5,0\n"
        "5 CALL LBL \"nope\"\n"
        "6 M30\n"
        "7 LBL \"five\"\n"
        "8 L Z+1 FMAX\n"
        "9 LBL 0\n"
        "10 LBL 5\n"
        "11 L Z+2 FMAX\n"
        "12 LBL 0\n"
        "13 END PGM MAIN MM\n";
    const auto run = run_heidenhain(kText);
    EXPECT_EQ(run.lines, (Lines{"L1 N0 G71=", "L2 N1", "L9 N8 G0= Z1~", "L12 N11 G0= Z2~", "L12 N11 G0= Z2~"}));
    ASSERT_EQ(codes(run.diagnostics), (Codes{"macro.label-not-found"}));
    EXPECT_EQ(run.diagnostics.records[0].message,
              "Label nope not found; the CALL LBL section is not counted in the time");
    EXPECT_EQ(run.diagnostics.records[0].pos.line, 6u);

    // Without LBL 0 the end of the text returns; a call of its own section
    // nests until the depth limit.
    const auto open = run_heidenhain("0 CALL LBL 1\n1 L X+9 FMAX\n2 M30\n3 LBL 1\n4 L X+1 FMAX\n");
    EXPECT_EQ(open.lines, (Lines{"L5 N4 G0= X1~", "L2 N1 G0= X9~"}));
    const auto deep = run_heidenhain("0 LBL 1\n1 CALL LBL 1\n");
    EXPECT_EQ(deep.lines, (Lines{"L1 N0"}));
    ASSERT_EQ(codes(deep.diagnostics), (Codes{"macro.call-depth-limit"}));
    EXPECT_EQ(deep.diagnostics.records[0].message, "Subprogram nesting exceeds the limit of 8");
}

TEST(HeidenhainCalls, RepeatsBelowOneCallTheSection) {
    // A REP that is null, negative or rounds to 0 calls the section once and
    // returns at LBL 0, as CALL LBL without REP does.
    for (const char* repeat : {"Q1", "-2", "0.4"}) {
        const std::string text = std::string("0 Q1 = SET UNDEFINED\n1 CALL LBL 5 REP ") + repeat +
                                 "\n2 L X+1 FMAX\n3 M30\n4 LBL 5\n5 L Z+2 FMAX\n6 LBL 0\n";
        const auto run = run_heidenhain(text);
        EXPECT_EQ(run.lines, (Lines{"L1 N0", "L6 N5 G0= Z2~", "L3 N2 G0= X1~"})) << repeat;
        EXPECT_TRUE(run.diagnostics.records.empty()) << repeat;
    }
}

TEST(HeidenhainCalls, LabelsStayInTheirFile) {
    constexpr const char* kText =
        "0 BEGIN PGM MAIN MM\n"
        "1 CALL PGM SUB1\n"
        "2 CALL LBL 3\n"
        "3 M30\n"
        "4 END PGM MAIN MM\n"
        "0 BEGIN PGM SUB1 MM\n"
        "1 CALL LBL 3\n"
        "2 M2\n"
        "3 LBL 3\n"
        "4 L Z+1 FMAX\n"
        "5 LBL 0\n"
        "6 END PGM SUB1 MM\n";
    const auto run = run_heidenhain(kText, {{"MAIN.H", 1}, {"SUB1.H", 6}});
    // SUB1's own call returns at its LBL 0; running into LBL 0 outside a
    // label call is an ordinary block.
    EXPECT_EQ(run.lines, (Lines{"L1 N0 G71=", "L6 N0 G71=", "L10 N4 G0= Z1~", "L8 N2 M2~", "L9 N3", "L10 N4 G0= Z1~",
                                "L11 N5", "L12 N6"}));
    ASSERT_EQ(codes(run.diagnostics), (Codes{"macro.label-not-found"}));
    EXPECT_EQ(run.diagnostics.records[0].pos.line, 3u);
}

TEST(HeidenhainCalls, ProgramCalls) {
    constexpr const char* kText =
        "0 BEGIN PGM MAIN MM\n"
        "1 CALL PGM SUB1\n"
        "2 CALL PGM NOPE\n"
        "3 L X+1 FMAX\n"
        "4 M30\n"
        "5 END PGM MAIN MM\n"
        "0 BEGIN PGM SUB1 MM\n"
        "1 L Z+5 FMAX\n"
        "2 END PGM SUB1 MM\n";
    const auto run = run_heidenhain(kText, {{"MAIN.H", 1}, {"C:\\NC\\SUB1.H", 7}});
    EXPECT_EQ(run.lines, (Lines{"L1 N0 G71=", "L7 N0 G71=", "L8 N1 G0= Z5~", "L9 N2", "L4 N3 G0= X1~"}));
    ASSERT_EQ(codes(run.diagnostics), (Codes{"macro.subprogram-not-found"}));
    EXPECT_NE(run.diagnostics.records[0].message.find("Subprogram NOPE not found"), std::string::npos);

    // ISO programs: "%name" calls, and the header and end lines of the
    // called file are not calls of it.
    constexpr const char* kIso =
        "%MAIN G71 *\n"
        "N10 %SUB1 *\n"
        "N20 G00 X1 *\n"
        "N30 M30 *\n"
        "%MAIN *\n"
        "%SUB1 G71 *\n"
        "N10 G00 Z5 *\n"
        "%SUB1 *\n";
    const auto iso = run_heidenhain(kIso, {{"MAIN.H", 1}, {"SUB1.H", 6}});
    EXPECT_EQ(iso.lines, (Lines{"L1 G71~", "L6 G71~", "L7 N10 G0~ Z5~", "L8", "L3 N20 G0~ X1~"}));
    EXPECT_TRUE(iso.diagnostics.records.empty());
}

}  // namespace
}  // namespace tarn

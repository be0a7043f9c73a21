// The call stack, the call-site table, the named-subprogram index and the
// choice of the main program among the files of a program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expander_render.hpp"
#include "../src/expander_core.hpp"
#include "../src/subprograms.hpp"

namespace tarn {
namespace {

using test::codes;
using test::drain;
using test::with_code;
using Lines = std::vector<std::string>;
using Codes = std::vector<std::string>;

TEST(ExpanderNames, Helpers) {
    EXPECT_EQ(normalise_subprogram_name("_N_drill_SPF"), "DRILL");
    EXPECT_EQ(normalise_subprogram_name(" DRILL_MPF \t"), "DRILL");
    EXPECT_EQ(normalise_subprogram_name("drill"), "DRILL");
    EXPECT_EQ(normalise_subprogram_name("_N_"), "");
    EXPECT_EQ(file_stem("C:\\progs\\O0100.nc"), "O0100");
    EXPECT_EQ(file_stem("dir/sub/_N_DRILL_SPF.SPF.bak"), "_N_DRILL_SPF");
    EXPECT_EQ(file_stem("plain"), "plain");
    EXPECT_EQ(file_name("a/b\\c.nc"), "b\\c.nc");
}

// A Siemens program whose subprogram is entered by hand (the call forms
// that enter it live elsewhere).
constexpr const char* kProcProgram =
    "DEF REAL AA=42\n"
    "X1\n"
    "M30\n"
    "PROC SUB(REAL AA=1, INT BB, C) SAVE\n"
    "X=AA Y=BB\n"
    "M17\n";

TEST(ExpanderCallStack, ProcParametersDefaultsAndRestore) {
    ExpanderCore expander(kProcProgram, siemens_syntax(), ExpanderLimits{}, Lang::En);
    expander.index_named_subprograms({});
    ASSERT_EQ(expander.named_subprograms().size(), 1u);
    EXPECT_EQ(expander.named_subprograms()[0].name, "SUB");
    EXPECT_EQ(expander.named_subprograms()[0].body_start, 4u);

    Lines lines;
    const ExpandedBlock* first = expander.next_block();
    ASSERT_NE(first, nullptr);
    lines.push_back(test::render_block(*first, expander.text()));
    // A passed null takes the default; no value and no default give 0.
    const MacroValue arguments[] = {MacroValue::null()};
    EXPECT_EQ(expander.enter_subprogram(0, arguments, 1, first->pos, false, std::nullopt),
              StatementOutcome::Consumed);
    EXPECT_EQ(expander.variables().lookup_named("AA"), std::optional<MacroValue>(MacroValue::of(1.0)));
    for (const auto& line : drain(expander)) lines.push_back(line);
    // The M17 block returns; its end word is taken out.
    EXPECT_EQ(lines, (Lines{"L2 X1~", "L5 X1= Y0=", "L6"}));
    EXPECT_EQ(expander.variables().lookup_named("C"), std::nullopt);

    // After the return: A has its old value, B is gone again.
    EXPECT_EQ(expander.variables().lookup_named("AA"), std::optional<MacroValue>(MacroValue::of(42.0)));
    EXPECT_FALSE(expander.variables().lookup_named("BB").has_value());

    // SAVE and the one-letter parameter are each reported once for the
    // subprogram, however often it is called.
    const MacroValue passed[] = {MacroValue::of(3.0), MacroValue::of(4.0)};
    EXPECT_EQ(expander.enter_subprogram(0, passed, 1, SourcePos{}, false, std::nullopt), StatementOutcome::Consumed);
    EXPECT_TRUE(expander.leave_subprogram());
    const auto list = expander.diagnostics();
    EXPECT_EQ(codes(list), (Codes{"macro.proc-save-not-modelled", "macro.proc-address-parameter"}));
    EXPECT_EQ(list.records[1].message,
              "Parameter C of subprogram SUB is a single letter and cannot be told apart from an address; where "
              "the subprogram uses it, the passed value is not substituted");
    EXPECT_EQ(list.records[0].severity, Severity::Warning);
}

// Defaults are evaluated before any parameter is bound: a default that names
// another parameter reads the caller's variable, not the bound value.
TEST(ExpanderCallStack, DefaultsSeeTheCallersVariables) {
    ExpanderCore expander("DEF REAL AA=10\nX1\nM30\nPROC SUB(REAL AA=5, REAL BB=AA+1)\nX=AA Y=BB\nM17\n", siemens_syntax(),
                      ExpanderLimits{}, Lang::En);
    expander.index_named_subprograms({});
    const ExpandedBlock* first = expander.next_block();
    ASSERT_NE(first, nullptr);
    const MacroValue arguments[] = {MacroValue::of(2.0)};
    ASSERT_EQ(expander.enter_subprogram(0, arguments, 1, first->pos, false, std::nullopt),
              StatementOutcome::Consumed);
    const ExpandedBlock* body = expander.next_block();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(test::render_block(*body, expander.text()), "L5 X2= Y11=");
    EXPECT_TRUE(expander.diagnostics().empty());
}

TEST(ExpanderCallStack, NinthCallIsRefused) {
    ExpanderCore expander(kProcProgram, siemens_syntax(), ExpanderLimits{}, Lang::En);
    expander.index_named_subprograms({});
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(expander.enter_subprogram(0, {}, 1, SourcePos{0, 0, 7, 0}, false, std::nullopt),
                  StatementOutcome::Consumed);
    }
    EXPECT_EQ(expander.enter_subprogram(0, {}, 1, SourcePos{0, 0, 7, 0}, false, std::nullopt),
              StatementOutcome::EndExpansion);
    const auto refused = with_code(expander.diagnostics(), "macro.call-depth-limit");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]->message, "Subprogram nesting exceeds the limit of 8");
    EXPECT_EQ(expander.call_stack().size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(expander.leave_subprogram());
    EXPECT_FALSE(expander.leave_subprogram());
    EXPECT_EQ(expander.current_call_site(), 0u);
    // A PROC parameter bound eight times deep is restored all the way.
    EXPECT_FALSE(expander.variables().lookup_named("AA").has_value());
    // An index outside the table makes no call.
    EXPECT_EQ(expander.enter_subprogram(5, {}, 1, SourcePos{}, false, std::nullopt), StatementOutcome::Consumed);
    EXPECT_TRUE(expander.call_stack().empty());
}

TEST(ExpanderCallStack, RepetitionsGetTheirOwnCallSites) {
    ExpanderCore expander("X1\nM30\nPROC SUB\nX5 M17\n", siemens_syntax());
    expander.index_named_subprograms({});
    ASSERT_EQ(expander.enter_subprogram(0, {}, 3, SourcePos{0, 0, 9, 0}, false, std::nullopt),
              StatementOutcome::Consumed);
    std::vector<std::uint32_t> sites;
    Lines lines;
    while (const ExpandedBlock* block = expander.next_block()) {
        lines.push_back(test::render_block(*block, expander.text()));
        sites.push_back(block->pos.call_site);
    }
    EXPECT_EQ(lines, (Lines{"L4 X5~", "L4 X5~", "L4 X5~", "L1 X1~"}));
    EXPECT_EQ(sites, (std::vector<std::uint32_t>{1, 2, 3, 0}));
    const auto table = expander.call_sites();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].call.line, 9u);
    EXPECT_EQ(table[0].call.pass, 0u);
    for (std::uint32_t pass = 1; pass < 3; ++pass) {
        EXPECT_EQ(table[pass].parent, 0u);
        EXPECT_EQ(table[pass].call.line, 0u);
        EXPECT_EQ(table[pass].call.pass, pass);
        EXPECT_EQ(table[pass].call.callee, 0u);
    }
}

TEST(ExpanderCallStack, CallSiteTableIsBounded) {
    ExpanderCore expander("#1=1\n", fanuc_syntax());
    std::uint32_t id = 0;
    for (std::uint64_t i = 0; i < kMaxCallSites; ++i) id = expander.push_site(0, CallSiteCall{});
    EXPECT_EQ(id, 4194304u);
    EXPECT_EQ(expander.push_site(0, CallSiteCall{}), 4294967295u);
    EXPECT_EQ(expander.call_sites().size(), kMaxCallSites);
}

// Fanuc files named O and a number: the run starts in the first file, the
// main program, whichever file holds a program end, and the end of its file
// ends the run: the files after it run only when called. The main
// program's own number calls nothing.
TEST(ExpanderFiles, MainProgramChoice) {
    struct Case {
        const char* name;
        const char* text;
        Lines lines;
    };
    // File O0001 holds lines 1-4, file O0100 lines 5-6.
    const ProgramFile files[] = {{"dir/O0001.nc", 1}, {"C:\\nc\\O0100.NC", 5}};
    const Case cases[] = {
        {"no file with an end: the first runs, to its own end",
         "#1=1\nIF [#1 EQ 1] GOTO 5\nX0\nN5 X2\nX9\nX10\n", {"L4 N5 X2~"}},
        {"the first file ends: its end stops the run",
         "#1=1\nIF [#1 EQ 1] GOTO 5\nM30\nN5 X2\nX9\nX10\n", {"L4 N5 X2~"}},
        {"both files end: the run starts at the first block",
         "#1=1\nIF [#1 EQ 1] GOTO 5\nM30\nN5 X2\nX9\nM30\n", {"L4 N5 X2~"}},
        {"only the second file ends: the run still starts in the first", "#1=1\nX1\nX2\nX3\nX9\nM30\n",
         {"L2 X1~", "L3 X2~", "L4 X3~"}},
        // (Its M30 goes on to the interpreter, which ends the run there.)
        {"the second file ends and is called", "#1=1\nX1\nM98 P100\nX3\nX9\nM30\n",
         {"L2 X1~", "L5 X9~", "L6 M30~", "L4 X3~"}},
        {"the main program calls its own number: nothing runs twice", "#1=1\nX1\nM98 P1\nX3\nX9\n",
         {"L2 X1~", "L4 X3~"}},
    };
    for (const Case& c : cases) {
        ExpanderCore expander(c.text, fanuc_syntax());
        expander.index_numbered_files(files);
        EXPECT_TRUE(expander.numbered_files());
        ASSERT_EQ(expander.named_subprograms().size(), 1u) << c.name;
        EXPECT_EQ(expander.named_subprograms()[0].name, "100");
        EXPECT_EQ(expander.named_subprograms()[0].body_start, 4u);
        EXPECT_EQ(std::vector<std::uint64_t>(expander.file_segment_starts().begin(),
                                             expander.file_segment_starts().end()),
                  (std::vector<std::uint64_t>{4}));
        EXPECT_EQ(drain(expander), c.lines) << c.name;
    }
}

TEST(ExpanderFiles, NumberedFileNames) {
    const ProgramFile files[] = {{"O+12.nc", 1}, {"O.nc", 2}, {"O12a.nc", 3}, {"P12.nc", 3},
                                 {"o4294967296.nc", 3}, {" O0000 .nc", 3}, {"O7.nc", 99}};
    ExpanderCore expander("#1=1\nX1\nX2\n", fanuc_syntax());
    expander.index_numbered_files(files);
    std::vector<std::string> names;
    for (const NamedSubprogram& entry : expander.named_subprograms()) names.push_back(entry.name);
    // The first file is the main program: no call reaches it by its number.
    EXPECT_EQ(names, (std::vector<std::string>{"0"}));

    // The fast path indexes nothing.
    ExpanderCore fast("X1\n", fanuc_syntax());
    fast.index_numbered_files(files);
    EXPECT_TRUE(fast.named_subprograms().empty());
}

TEST(ExpanderFiles, SiemensFilesAndProcHeaders) {
    const char* text =
        "X1\n"              // MAIN
        "M30\n"
        "PROC DRILL\n"      // _N_DRILL_SPF
        "X2\n"
        "M17\n"
        "X3\n"              // second file with the same stem
        "M17\n";
    const ProgramFile files[] = {{"MAIN.MPF", 1}, {"progs/_N_DRILL_SPF.SPF", 3}, {"other/drill.spf", 6}};
    ExpanderCore expander(text, siemens_syntax());
    expander.index_named_subprograms(files);
    EXPECT_TRUE(expander.named_calls());
    EXPECT_FALSE(expander.heidenhain_calls());
    std::vector<std::string> names;
    for (const NamedSubprogram& entry : expander.named_subprograms()) names.push_back(entry.name);
    // The main program's file is no subprogram of its name.
    EXPECT_EQ(names, (std::vector<std::string>{"DRILL"}));
    EXPECT_EQ(expander.named_subprograms()[0].proc_block, std::optional<std::uint64_t>(2));
    EXPECT_EQ(std::vector<std::uint64_t>(expander.file_segment_starts().begin(),
                                         expander.file_segment_starts().end()),
              (std::vector<std::uint64_t>{2, 5}));
    EXPECT_TRUE(expander.main_from_file_map());
    EXPECT_EQ(expander.pc(), 0u);
}

// A Siemens main program never calls itself through its file name: a call
// of that name stays a command; a subprogram file of the name is called.
TEST(ExpanderFiles, MainProgramIsNoSubprogramOfItsName) {
    const ProgramFile alone[] = {{"pocket_a.mpf", 1}};
    ExpanderCore single("X1\nPOCKET_A(5)\nX2\nM30\n", siemens_syntax());
    single.index_named_subprograms(alone);
    EXPECT_TRUE(single.named_subprograms().empty());
    EXPECT_EQ(drain(single), (Lines{"L1 X1~", "L2", "L3 X2~"}));

    // Its link is the same file.
    const ProgramFile linked[] = {{"pocket_a.mpf", 1}, {"POCKET_LINK.MPF", 1}, {"other/POCKET_A.SPF", 5}};
    ExpanderCore set("X1\nPOCKET_A(5)\nX2\nM30\nX7\nM17\n", siemens_syntax());
    set.index_named_subprograms(linked);
    ASSERT_EQ(set.named_subprograms().size(), 1u);
    EXPECT_EQ(set.named_subprograms()[0].body_start, 4u);
    EXPECT_EQ(drain(set), (Lines{"L1 X1~", "L5 X7~", "L6", "L3 X2~"}));
}

// CALL PGM with the extension reaches the file of that whole name; a bare
// name reaches the first file of that stem.
TEST(ExpanderFiles, HeidenhainCallsByWholeName) {
    const char* text =
        "0 BEGIN PGM MAIN MM\n1 CALL PGM SLOT.H\n2 CALL PGM SLOT\n3 END PGM MAIN MM\n"  // MAIN.H
        "0 BEGIN PGM SLOT MM\n1 L X+7\n2 END PGM SLOT MM\n"                            // SLOT.SPF
        "0 BEGIN PGM SLOT MM\n1 L X+5\n2 END PGM SLOT MM\n";                           // slot.h
    const ProgramFile files[] = {{"MAIN.H", 1}, {"SLOT.SPF", 5}, {"dir/slot.h", 8}};
    ExpanderCore expander(text, heidenhain_syntax());
    expander.index_heidenhain_files(files);
    Lines lines;
    for (const std::string& line : drain(expander)) lines.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(lines, (Lines{"L1", "L8", "L9", "L10", "L5", "L6", "L7", "L4"}));
}

// A HEIDENHAIN main program ends at its END PGM, in a single text as in a
// set: the blocks after it do not run and are named once; a called program
// returns at its own.
TEST(ExpanderFiles, HeidenhainEndsAtEndPgm) {
    const char* text = "0 BEGIN PGM MAIN MM\n1 L X+1\n2 END PGM MAIN MM\n; note\n3 L X+9\n4 L X+10\n";
    const test::Expansion single = test::expand(text, heidenhain_syntax());
    ASSERT_EQ(single.lines.size(), 3u);
    const auto after = with_code(single.diagnostics, "macro.blocks-after-end-pgm");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->pos.line, 5u);
    EXPECT_NE(after[0]->message.find("line 5"), std::string::npos) << after[0]->message;

    // Without block numbers END PGM is no block of its own; its line ends
    // the program all the same.
    const test::Expansion bare =
        test::expand("BEGIN PGM MAIN MM\nL X+1\nEND PGM MAIN MM\nL X+9\n", heidenhain_syntax());
    EXPECT_EQ(bare.lines.size(), 2u);
    const auto bare_after = with_code(bare.diagnostics, "macro.blocks-after-end-pgm");
    ASSERT_EQ(bare_after.size(), 1u);
    EXPECT_EQ(bare_after[0]->pos.line, 4u);
    EXPECT_NE(bare_after[0]->message.find("(line 3)"), std::string::npos) << bare_after[0]->message;

    const char* set_text =
        "0 BEGIN PGM MAIN MM\n1 CALL PGM SUB\n2 L X+2\n3 END PGM MAIN MM\n"
        "0 BEGIN PGM SUB MM\n1 L X+5\n2 END PGM SUB MM\n3 L X+99\n";
    const ProgramFile files[] = {{"MAIN.H", 1}, {"SUB.H", 5}};
    ExpanderCore set(set_text, heidenhain_syntax());
    set.index_heidenhain_files(files);
    const Lines lines = drain(set);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].substr(0, 3), "L6 ");
    EXPECT_EQ(lines[3].substr(0, 3), "L7 ");
    EXPECT_EQ(lines[4].substr(0, 3), "L3 ");
    EXPECT_TRUE(with_code(std::move(set).finish().first, "macro.blocks-after-end-pgm").empty());
}

TEST(ExpanderFiles, HeidenhainKeepsBareNamesOff) {
    const char* text = "0 BEGIN PGM MAIN MM\n1 L X1\n2 END PGM MAIN MM\n";
    ExpanderCore expander(text, heidenhain_syntax());
    expander.index_heidenhain_files({});
    EXPECT_TRUE(expander.heidenhain_calls());
    EXPECT_FALSE(expander.named_calls());
}

// At the end of the text an open call returns, so a subprogram without its
// own return still comes back.
TEST(ExpanderCallStack, EndOfTextReturns) {
    ExpanderCore expander("X1\nM30\nPROC SUB\nX5\n", siemens_syntax());
    expander.index_named_subprograms({});
    expander.enter_subprogram(0, {}, 2, SourcePos{}, false, std::nullopt);
    EXPECT_EQ(drain(expander), (Lines{"L4 X5~", "L4 X5~", "L1 X1~"}));
}

}  // namespace
}  // namespace tarn

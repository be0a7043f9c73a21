// What a run leaves out of its total when its loops run their full count
// of passes (a million, two hundred thousand): the pass limit of a loop is
// the engine's own here, so these runs are never stopped by it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "left_out_runs.hpp"
#include "session_fixture.hpp"
#include "tarn/core/left_out.hpp"
#include "tarn/session/session.hpp"

namespace tarn_left_out_long_loops {

using tarn::ControllerFamily;
using tarn::Diagnostic;
using tarn::LeftOut;
using tarn::Session;
using tarn::testing::fixture_machine;

using tarn::testing::has_code;
using tarn::testing::kFanucCut;
using tarn::testing::kFanucHead;
using tarn::testing::kHeidenhainHead;
using tarn::testing::kSiemensCut;
using tarn::testing::kSiemensHead;
using tarn::testing::Outcome;
using tarn::testing::run_text;

// A machine input read a million times in a loop: one note, one place.
TEST(LeftOut, MachineInputReadInALoopIsOnePlace) {
    // Both counters run from 0 to 999999, so the input is read a million times from a single line.
    // The cut after the loop gives the run something to machine.
    const std::pair<ControllerFamily, std::string> loops[] = {
        {ControllerFamily::Fanuc, std::string(kFanucHead) + "#1=0\nWHILE[#1LT1000000]DO1\n#2=#1000\n#1=#1+1\nEND1\n" +
                                      std::string(kFanucCut) + "M30\n"},
        {ControllerFamily::Siemens, std::string(kSiemensHead) +
                                        "R1=0\nWHILE R1<1000000\nR2=$A_IN[1]\nR1=R1+1\nENDWHILE\n" +
                                        std::string(kSiemensCut) + "M30\n"},
    };
    for (const auto& [family, text] : loops) {
        // A new Session for each dialect, so the findings counted below come from this run alone.
        Session s;
        ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
        s.set_controller(family);
        s.estimate(text, std::nullopt, {});
        const Analysis& a = *s.last_analysis();
        // Fatal on purpose: parts[0] is read next and must exist.
        ASSERT_EQ(a.left_out.parts.size(), 1u) << a.text_report;
        EXPECT_EQ(a.left_out.parts[0].kind, LeftOut::MachineInput);
        // Counts places in the program, not reads: a million passes over one line are still 1.
        EXPECT_EQ(a.left_out.parts[0].places, 1u);
        EXPECT_TRUE(a.left_out.parts[0].names[0] == "#1000" || a.left_out.parts[0].names[0] == "$A_IN[1]");
        EXPECT_EQ(a.diagnostics.counts().errors, 0u) << a.text_report;
        // The repeated reads must also fold into one warning rather than one for each pass.
        EXPECT_EQ(a.diagnostics.counts().warnings, 1u) << a.text_report;
        EXPECT_EQ(a.diagnostics.records[0].code, "macro.unsupported-system-var");
    }
}

// An alarm the program raises ends the run where it stands, with the time up
// to it kept, and only when the run reaches it.
TEST(LeftOut, AlarmsStopTheRunOnlyWhenReached) {
    // The shared heads are string views, which do not join with + to a literal; these copies let
    // the table below build its texts.
    const std::string hh(kHeidenhainHead);
    const std::string sh(kSiemensHead);
    struct Alarm {
        std::string_view label;
        ControllerFamily family;
        std::string text;
        // Also chooses the checks: with a text, the alarm must stop the run and the times are
        // compared; when empty, the run must pass the alarm by and finish with nothing left out.
        std::string up_to;  // the same program cut where the alarm stands; empty: not reached
        // Entries that omit it expect macro.alarm. For an alarm that is not reached it names the
        // finding that must be absent.
        std::string_view code = "macro.alarm";  // the finding it stops with
    };
    const std::string fh(kFanucHead);
    // Several divisors are variables the program never sets, such as #3, R1 and Q9. The first two
    // must count as a division by zero, while Q9 in FN 4 expects macro.divide-by-unknown. In the
    // loop condition 1/#1 the alarm comes before the first pass, so the cut-down program drops the
    // whole loop, its X100. included.
    const std::vector<Alarm> alarms = {
        {"FN 14 reached", ControllerFamily::Heidenhain,
         hh + "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n5 FN 14: ERROR = 1000\n6 L X+100 F800\n99 END PGM POCK MM\n",
         hh + "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n99 END PGM POCK MM\n"},
        {"FN 14 with a Q parameter", ControllerFamily::Heidenhain,
         hh + "3 Q1 = 1001\n4 L Z-5 F300\n5 FN 14: ERROR = Q1\n6 L X+100 F800\n99 END PGM POCK MM\n",
         hh + "3 Q1 = 1001\n4 L Z-5 F300\n99 END PGM POCK MM\n"},
        {"FN 14 jumped over in a loop", ControllerFamily::Heidenhain,
         hh + "3 Q1 = 0\n4 LBL 1\n5 Q1 = Q1 + 1\n6 FN 9: IF +Q1 EQU +Q1 GOTO LBL 2\n7 FN 14: ERROR = 1000\n8 LBL 2\n"
              "9 FN 12: IF +Q1 LT +1000 GOTO LBL 1\n10 L Z-5 F300\n11 L X+100 F800\n99 END PGM POCK MM\n",
         {}},
        {"D14 reached in an ISO program", ControllerFamily::Heidenhain,
         "%ISO G71 *\nN10 T1 G17 S4000 *\nN20 G00 G90 Z+100 M03 *\nN30 G01 Z-5 F300 *\nN40 D14 P01 1000 *\n"
         "N50 X+100 F800 *\nN99999 %ISO G71 *\n",
         "%ISO G71 *\nN10 T1 G17 S4000 *\nN20 G00 G90 Z+100 M03 *\nN30 G01 Z-5 F300 *\nN99999 %ISO G71 *\n"},
        {"SETAL reached", ControllerFamily::Siemens, sh + "G1 Z-5 F300\nSETAL(61000)\nX100 F800\nM30\n",
         sh + "G1 Z-5 F300\nM30\n"},
        {"SETAL in a branch not taken", ControllerFamily::Siemens,
         sh + "R1=1\nIF R1==0\nSETAL(61000)\nENDIF\nG1 Z-5 F300\nX100 F800\nM30\n", {}},
        // A division by zero is the control's own alarm, in every dialect
        // and with every operator.
        {"fanuc, in a move's address", ControllerFamily::Fanuc, fh + "G1 Z-5. F300.\nG1 X[100./#3]\nY100.\nM30\n",
         fh + "G1 Z-5. F300.\nM30\n", "macro.divide-by-zero"},
        {"fanuc MOD", ControllerFamily::Fanuc, fh + "G1 Z-5. F300.\n#1=7 MOD 0\nX100.\nM30\n",
         fh + "G1 Z-5. F300.\nM30\n", "macro.divide-by-zero"},
        {"fanuc, in a loop's condition", ControllerFamily::Fanuc,
         fh + "G1 Z-5. F300.\nWHILE[[1/#1]GT0]DO1\nX100.\nEND1\nM30\n", fh + "G1 Z-5. F300.\nM30\n", "macro.divide-by-zero"},
        {"siemens /", ControllerFamily::Siemens, sh + "G1 Z-5 F300\nR2=R1/0\nX100 F800\nM30\n",
         sh + "G1 Z-5 F300\nM30\n", "macro.divide-by-zero"},
        {"siemens DIV in an address", ControllerFamily::Siemens, sh + "G1 Z-5 F300\nX=100 DIV R1 F800\nM30\n",
         sh + "G1 Z-5 F300\nM30\n", "macro.divide-by-zero"},
        {"siemens MOD", ControllerFamily::Siemens, sh + "G1 Z-5 F300\nR2=7 MOD R1\nX100 F800\nM30\n",
         sh + "G1 Z-5 F300\nM30\n", "macro.divide-by-zero"},
        {"heidenhain /", ControllerFamily::Heidenhain,
         hh + "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n5 Q5 = 10 / 0\n6 L X+100 F800\n99 END PGM POCK MM\n",
         hh + "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n99 END PGM POCK MM\n", "macro.divide-by-zero"},
        {"heidenhain FN 4 glued", ControllerFamily::Heidenhain,
         hh + "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n5 FN4: Q5 = +10 DIV +Q9\n6 L X+100 F800\n99 END PGM POCK MM\n",
         hh + "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n99 END PGM POCK MM\n", "macro.divide-by-unknown"},
        {"heidenhain FN 14 glued", ControllerFamily::Heidenhain,
         hh + "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n5 FN14: ERROR=1000\n6 L X+100 F800\n99 END PGM POCK MM\n",
         hh + "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n99 END PGM POCK MM\n", "macro.alarm"},
        // Inside a loop of many passes, behind a branch the run never takes.
        {"fanuc, in a branch a long loop never takes", ControllerFamily::Fanuc,
         fh + "#1=0\nWHILE[#1LT200000]DO1\n#1=#1+1\nIF[#1GT0]GOTO10\n#2=1/0\nN10\nEND1\nG1 Z-5. F300.\nX100.\nM30\n",
         {}, "macro.divide-by-zero"},
        {"heidenhain, in a branch a long loop never takes", ControllerFamily::Heidenhain,
         hh + "3 Q1 = 0\n4 LBL 1\n5 Q1 = Q1 + 1\n6 FN 9: IF +Q1 EQU +Q1 GOTO LBL 2\n7 Q2 = 1 / 0\n8 LBL 2\n"
              "9 FN 12: IF +Q1 LT +200000 GOTO LBL 1\n10 L Z-5 F300\n11 L X+100 F800\n99 END PGM POCK MM\n",
         {}, "macro.divide-by-zero"},
    };
    // In the long loops the counter is raised before it is tested, so the jump over the division
    // is taken in each of the 200000 passes.
    for (const Alarm& a : alarms) {
        SCOPED_TRACE(std::string(a.label));
        const Outcome run = run_text(a.family, a.text);
        if (a.up_to.empty()) {
            EXPECT_TRUE(run.analysis.left_out.empty()) << run.all_messages;
            // The alarm must not be reported merely because its line stands in the program; only
            // running it counts.
            EXPECT_FALSE(has_code(run.analysis, a.code));
            // Shows that the run got beyond the branch or loop, as the cutting moves stand after
            // it.
            EXPECT_GT(run.analysis.cut_seconds, 0.0);
            // There is no cut-down program to compare with here.
            continue;
        }
        ASSERT_EQ(run.analysis.left_out.parts.size(), 1u) << run.all_messages;
        // The run counts as cut short, whether the program raised the alarm itself or a division
        // caused it.
        EXPECT_EQ(run.analysis.left_out.parts[0].kind, LeftOut::CutShort);
        EXPECT_TRUE(has_code(run.analysis, a.code));
        EXPECT_TRUE(run.analysis.diagnostics.cut_short());
        // Times the program without the alarm and what follows it, which is the time the stopped
        // run must have kept.
        const Outcome cut = run_text(a.family, a.up_to);
        // Catches moves counted past the alarm: in "FN 14 reached" the move to X+100 at F800 would
        // add about 100 / 800 min, or 7.5 s, far above the tolerance. It equally catches time lost
        // from before the alarm.
        EXPECT_NEAR(run.analysis.total_seconds, cut.analysis.total_seconds, 1e-9);
    }
}

}  // namespace tarn_left_out_long_loops

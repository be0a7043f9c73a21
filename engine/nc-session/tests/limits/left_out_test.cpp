// What a run leaves out of its total: each kind of finding that leaves
// machining out, in each dialect where it occurs, is named beside the total
// on every rendering of it; the same program without the offending line
// shows nothing of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../left_out_runs.hpp"
#include "../session_fixture.hpp"
#include "tarn/core/left_out.hpp"
#include "tarn/report/left_out_note.hpp"
#include "tarn/session/session.hpp"
#include "tarn/session/texts.hpp"

namespace {

using tarn::Analysis;
using tarn::ControllerFamily;
using tarn::LeftOut;
using tarn::Session;
using tarn::Severity;
using tarn::testing::contains;
using tarn::testing::fixture_machine;

// A program with one line that leaves machining out ("@" marks where it
// goes); without that line the program leaves nothing out.
struct Case {
    std::string_view label;
    ControllerFamily family;
    std::string_view before;
    std::string_view line;  // the offending line(s), each ending in a line feed
    std::string_view after;
    LeftOut kind;
    std::vector<std::string> names;
    std::uint64_t places;
    std::string_view end = {};  // the program's end, when not the family's usual one
    std::string_view machine_extra = {};  // appended to the fixture machine
};

// A machine file with the G54 origin and no other (and the length of H1, so
// that the travel check it enables has what it needs).
constexpr std::string_view kG54Only =
    "[[work_offset]]\ncode = \"G54\"\nx = 0.0\ny = 0.0\nz = 0.0\n[[tool_length]]\nh = 1\nlength = 100\n";

using tarn::testing::kFanucCut;
using tarn::testing::kFanucHead;
using tarn::testing::kHeidenhainHead;
using tarn::testing::kSiemensCut;
using tarn::testing::kSiemensHead;
constexpr std::string_view kHeidenhainCut = "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n5 L X+100 F800\n6 L Z+100 FMAX\n";

std::vector<Case> cases() {
    return {
        {"heidenhain pockets, each defined and called once", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 CYCL DEF 251 RECTANGULAR POCKET Q218=+60 Q219=+40 Q201=-10 Q200=+2 Q203=+0\n"
         "8 L X+50 Y+50 R0 FMAX M99\n"
         "9 CYCL DEF 252 CIRCULAR POCKET Q223=+30 Q201=-8 Q200=+2 Q203=+0\n"
         "10 L X+20 Y+20 R0 FMAX M99\n"
         "11 CYCL DEF 253 SLOT MILLING Q218=+40 Q219=+8 Q201=-5 Q200=+2 Q203=+0\n"
         "12 L X+80 Y+20 R0 FMAX M99\n",
         kHeidenhainCut, LeftOut::Cycle, {"251", "252", "253"}, 3},
        {"heidenhain pocket defined once, called three times", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 CYCL DEF 251 RECTANGULAR POCKET Q218=+60 Q219=+40 Q201=-10 Q200=+2 Q203=+0\n"
         "8 L X+50 Y+50 R0 FMAX M99\n9 L X+150 Y+50 R0 FMAX M99\n10 CYCL CALL\n",
         kHeidenhainCut, LeftOut::Cycle, {"251"}, 3},
        {"heidenhain drilling cycle machining upwards", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 CYCL DEF 200 DRILLING Q200=+2 Q201=+10 Q206=+150 Q202=+5 Q203=+0 Q204=+50\n8 L X+10 Y+10 R0 FMAX M99\n",
         kHeidenhainCut, LeftOut::Cycle, {"200"}, 1},
        {"heidenhain ISO program: a cycle without a model, called twice", ControllerFamily::Heidenhain,
         "%ISO G71 *\nN10 T1 G17 S4000 *\nN20 G00 G90 Z+100 M03 *\n",
         "N30 G251 Q218=60 Q201=-10 Q200=2 Q203=+0 *\nN40 X+50 Y+50 M99 *\nN50 X+60 M99 *\n",
         "N60 G00 X+0 Y+0 *\nN70 G01 Z-5 F300 *\nN80 X+100 F800 *\n", LeftOut::Cycle, {"251"}, 2,
         "N99 G00 Z+100 M30 *\nN99999 %ISO G71 *\n"},
        {"heidenhain program call of a file not loaded", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 CALL PGM SUBPART.H\n", kHeidenhainCut, LeftOut::Program, {"SUBPART.H"}, 1},
        {"siemens subprogram by name not loaded", ControllerFamily::Siemens, kSiemensHead,
         "N100 KANAVKA_SFERA(0.5,0.5,995,150.0,20)\n", kSiemensCut, LeftOut::Program, {"KANAVKA_SFERA"}, 1},
        {"siemens standard cycle", ControllerFamily::Siemens, kSiemensHead,
         "MCALL CYCLE82(50,0,2,-10,,1)\nCYCLE801(10,20,0,5,5,10,5,1,1,1,1)\nMCALL\n", kSiemensCut,
         LeftOut::StandardCycle, {"CYCLE801"}, 1},
        {"siemens bare unknown name where a call stands", ControllerFamily::Siemens, kSiemensHead, "KONTUR1\n",
         kSiemensCut, LeftOut::Command, {"KONTUR1"}, 1},
        {"siemens drilling cycle without its reference plane", ControllerFamily::Siemens, kSiemensHead,
         "CYCLE81(50)\n", kSiemensCut, LeftOut::Cycle, {"CYCLE81"}, 1},
        {"siemens loop that never ends, taken once", ControllerFamily::Siemens, kSiemensHead,
         "LOOP\nR1=R1+1\nENDLOOP\n", kSiemensCut, LeftOut::WaitLoop, {}, 1},
        {"siemens FOR loop stopped at its bound", ControllerFamily::Siemens, kSiemensHead,
         "FOR R1 = 1 TO 2000000\nENDFOR\n", kSiemensCut, LeftOut::EndlessLoop, {}, 1},
        {"fanuc subprogram not loaded", ControllerFamily::Fanuc, kFanucHead, "M98 P1234\n", kFanucCut,
         LeftOut::Program, {"O1234"}, 1},
        {"fanuc macro not loaded, called twice", ControllerFamily::Fanuc, kFanucHead,
         "G65 P9001 A1.\nG65 P9001 A2.\n", kFanucCut, LeftOut::Program, {"O9001"}, 2},
        {"fanuc program from an external device", ControllerFamily::Fanuc, kFanucHead, "M198 P100\n", kFanucCut,
         LeftOut::Program, {"P100"}, 1},
        {"fanuc branch on a machine input", ControllerFamily::Fanuc, kFanucHead,
         "IF[#1000NE0]GOTO1001\n", std::string_view("G1 Z-5. F300.\nX100. F800.\nY100.\nG0 Z50.\nN1001\n"),
         LeftOut::MachineInput, {"#1000"}, 1},
        {"siemens branch on a machine input", ControllerFamily::Siemens, kSiemensHead,
         "IF $A_IN[3]==0 GOTOF WAIT\n", std::string_view("G1 Z-5 F300\nX100 F800\nY100\nG0 Z50\nWAIT:\n"),
         LeftOut::MachineInput, {"$A_IN[3]"}, 1},
        {"siemens loop decided by a PLC data word", ControllerFamily::Siemens, kSiemensHead,
         "WHILE $A_DBB[12]==1\nG4 F1\nENDWHILE\n", kSiemensCut, LeftOut::MachineInput, {"$A_DBB[12]"}, 1},
        {"fanuc endless loop, taken once", ControllerFamily::Fanuc, kFanucHead, "WHILE[1GT0]DO1\n#1=#1+1\nEND1\n",
         kFanucCut, LeftOut::WaitLoop, {}, 1},
        {"fanuc wait on a common variable, taken once", ControllerFamily::Fanuc, kFanucHead,
         "N1 IF[#890EQ3]GOTO2\nG04 P1000\nGOTO1\nN2\n", kFanucCut, LeftOut::WaitLoop, {"#890"}, 1},
        {"heidenhain label loop that never ends, taken once", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 LBL 1\n8 Q1 = Q1 + 1\n9 FN 11: IF +Q1 GT +0 GOTO LBL 1\n", kHeidenhainCut,
         LeftOut::WaitLoop, {}, 1},
        // A division by zero is an alarm on every control: the run stops.
        {"fanuc division by zero", ControllerFamily::Fanuc, kFanucHead, "#1=0\n#2=10/#1\n", kFanucCut,
         LeftOut::CutShort, {}, 1},
        {"siemens DIV by zero", ControllerFamily::Siemens, kSiemensHead, "R1=0\nR2=10 DIV R1\n", kSiemensCut,
         LeftOut::CutShort, {}, 1},
        {"heidenhain FN 4 by zero", ControllerFamily::Heidenhain, kHeidenhainHead, "7 FN 4: Q2 = +10 DIV +Q1\n",
         kHeidenhainCut, LeftOut::CutShort, {}, 1},
        {"heidenhain error raised by glued FN14", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 FN14: ERROR=1000\n", kHeidenhainCut, LeftOut::CutShort, {}, 1},
        // A pattern cycle machines the cycle defined before it where it is
        // defined: each of its points is a place.
        {"heidenhain polar pattern", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 CYCL DEF 200 DRILLING Q200=+2 Q201=-20 Q206=+150 Q202=+5 Q203=+0 Q204=+50\n"
         "8 CYCL DEF 220 POLAR PATTERN Q216=+50 Q217=+50 Q244=+80 Q245=+0 Q246=+360 Q247=+0 Q241=+6 Q200=+2 "
         "Q203=+0 Q204=+50 Q301=+1\n",
         kHeidenhainCut, LeftOut::Cycle, {"220"}, 6},
        {"heidenhain ISO polar pattern", ControllerFamily::Heidenhain,
         "%ISO G71 *\nN10 T1 G17 S4000 *\nN20 G00 G90 Z+100 M03 *\n",
         "N30 G200 Q200=2 Q201=-20 Q206=150 Q203=+0 Q204=50 *\nN40 G220 Q216=+50 Q217=+50 Q244=80 Q241=6 *\n",
         "N60 G00 X+0 Y+0 *\nN70 G01 Z-5 F300 *\nN80 X+100 F800 *\n", LeftOut::Cycle, {"220"}, 6,
         "N99 G00 Z+100 M30 *\nN99999 %ISO G71 *\n"},
        {"heidenhain linear pattern, its parameters one a line", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 CYCL DEF 200 DRILLING Q200=+2 Q201=-20 Q206=+150 Q202=+5 Q203=+0 Q204=+50\n"
         "8 CYCL DEF 221 CARTESIAN PATTERN\n   Q225=+10 ;STARTNG PNT 1ST AXIS\n   Q226=+10 ;STARTNG PNT 2ND AXIS\n"
         "   Q237=+20 ;SPACING IN 1ST AXIS\n   Q238=+15 ;SPACING IN 2ND AXIS\n   Q242=+4 ;NUMBER OF COLUMNS\n"
         "   Q243=+3 ;NUMBER OF LINES\n   Q224=+0 ;ANGLE OF ROTATION\n   Q200=+2 ;SET-UP CLEARANCE\n"
         "   Q203=+0 ;SURFACE COORDINATE\n   Q204=+50 ;2ND SET-UP CLEARANCE\n   Q301=+1 ;MOVE TO CLEARANCE\n",
         kHeidenhainCut, LeftOut::Cycle, {"221"}, 12},
        // A jump to a label the program lacks stops the control there.
        {"fanuc jump to a missing sequence number", ControllerFamily::Fanuc, kFanucHead, "GOTO999\n", kFanucCut,
         LeftOut::CutShort, {}, 1},
        {"siemens jump to a missing label", ControllerFamily::Siemens, kSiemensHead, "GOTOF NOWHERE\n",
         kSiemensCut, LeftOut::CutShort, {}, 1},
        {"siemens loop without its end", ControllerFamily::Siemens, kSiemensHead, "WHILE 1>3\n", kSiemensCut,
         LeftOut::CutShort, {}, 1},
        // A PROC declared with EXTERN and not given is a program not loaded
        // where it is called; the declaration itself is nothing.
        {"siemens declared subprogram not loaded", ControllerFamily::Siemens, kSiemensHead,
         "EXTERN MYSUB(REAL, REAL)\nMYSUB(1.5, 2)\n", kSiemensCut, LeftOut::Program, {"MYSUB"}, 1},
        // The control would return to N20 of the caller, not to the block
        // after the call.
        {"fanuc return to a numbered block", ControllerFamily::Fanuc, kFanucHead, "M98 P100\n",
         "N20 G1 Z-5. F300.\nX100. F800.\nY100.\nG0 Z50.\n", LeftOut::ReturnPoint, {"N20"}, 1,
         "M30\nO100\nG1 X50. F500.\nM99 P20\n"},
        // Machining cycles of Fanuc-style controls that are not run: a circle
        // pocket (one without its radius), an engraving, a pocket, a fine
        // boring cycle.
        {"fanuc machining codes not run", ControllerFamily::Fanuc, kFanucHead,
         "G12 I10. D1 K5. Z-5. F300.\nG13 I10. Q2. Z-5. F300.\nG12 Z-5.\nG47 P0 (TAG) X0 Y0 I0 J.5 R.05 Z-.5 F150.\n"
         "G150 P1000 X0 Y0 Z-5. Q1. R.1 F300.\nG76 X10. Y10. Z-20. R2. Q0.5 F100.\nG80\n",
         kFanucCut, LeftOut::StandardCycle, {"G12", "G13", "G47", "G150", "G76"}, 6},
        // Alarms the program raises stop the control, in every dialect.
        {"heidenhain error raised by FN 14", ControllerFamily::Heidenhain, kHeidenhainHead, "7 FN 14: ERROR = 1000\n",
         kHeidenhainCut, LeftOut::CutShort, {}, 1},
        {"siemens alarm raised by SETAL", ControllerFamily::Siemens, kSiemensHead, "SETAL(61000)\n", kSiemensCut,
         LeftOut::CutShort, {}, 1},
        // Call forms read but not run.
        {"heidenhain cycle called at a pattern's points", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 CYCL DEF 200 DRILLING Q200=+2 Q201=-20 Q206=+150 Q202=+5 Q203=+0 Q204=+50\n"
         "8 PATTERN DEF POS1 (X+10 Y+10 Z+0) POS2 (X+30 Y+10 Z+0)\n9 CYCL CALL PAT FMAX M13\n",
         kHeidenhainCut, LeftOut::Call, {"CYCL CALL PAT"}, 1},
        {"heidenhain cycle called at a position given in the call", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 CYCL DEF 200 DRILLING Q200=+2 Q201=-20 Q206=+150 Q202=+5 Q203=+0 Q204=+50\n"
         "8 CYCL CALL POS X+10 Y+10 Z+0 FMAX\n9 CYCL CALL POS X+30 Y+10 Z+0 FMAX\n",
         kHeidenhainCut, LeftOut::Call, {"CYCL CALL POS"}, 2},
        {"heidenhain program selected, then called", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 SEL PGM \"SUBPART\"\n8 CALL SELECTED PGM\n", kHeidenhainCut, LeftOut::Call, {"CALL SELECTED PGM"}, 1},
        {"fanuc-style local subprogram call", ControllerFamily::Fanuc, kFanucHead, "M97 P100 L3\n", kFanucCut,
         LeftOut::Call, {"M97 P100"}, 1},
        // Tool-vector moves of 5-axis output outside G43.5: X, Y and Z are
        // timed, the orientation is not.
        {"fanuc tool-vector moves", ControllerFamily::Fanuc, kFanucHead,
         "G1 X10. Y0. Z5. I0. J0. K1. F500.\nG1 X20. Y5. Z5. I0.1 J0. K0.995\n", kFanucCut, LeftOut::Orientation, {},
         2},
        // Touch probes: how long they probe depends on what they meet.
        {"heidenhain touch-probe cycles", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 TCH PROBE 400 BASIC ROTATION ~\n  Q263=+10 ;1ST POINT 1ST AXIS\n8 TCH PROBE 411 DATUM OUTS. RECTAN\n",
         kHeidenhainCut, LeftOut::Probing, {"TCH PROBE"}, 2},
        // Moves whose path cannot be computed.
        {"heidenhain circle about a pole that does not tell its plane", ControllerFamily::Heidenhain,
         kHeidenhainHead, "7 L X+10 Y+0 R0 FMAX\n8 CC Z+0\n9 C X+30 DR+ F200\n", kHeidenhainCut, LeftOut::Move, {},
         1},
        {"heidenhain circle about the pole without its angle", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 L X+10 Y+0 R0 FMAX\n8 CC X+0 Y+0\n9 CP DR+ F200\n", kHeidenhainCut, LeftOut::Move, {}, 1},
        {"fanuc cut without a feed", ControllerFamily::Fanuc, "O1000\nG90 G17 G21\nT1 M6\nS3000 M3\nG0 X0. Y0.\n",
         "G1 X20.\nG0 X0.\n", "G43 H1 Z50.\nG1 Z-5. F300.\nX100. F800.\nY100.\nG0 Z50.\n", LeftOut::Move, {}, 1},
        // A branch on the control's live data.
        {"heidenhain branch on a system datum", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 FN 18: SYSREAD Q1 = ID20 NR1\n8 FN 9: IF +Q1 EQU +5 GOTO LBL 1\n",
         "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n5 L X+100 F800\n6 L Z+100 FMAX\n9 LBL 1\n", LeftOut::MachineInput,
         {"FN 18: SYSREAD Q1 = ID20 NR1"}, 1},
        {"heidenhain branch on a system datum read with the number glued", ControllerFamily::Heidenhain,
         kHeidenhainHead, "7 FN18: SYSREAD Q1 = ID270 NR1 IDX1\n8 FN 9: IF +Q1 EQU +5 GOTO LBL 1\n",
         "3 L X+0 Y+0 R0 FMAX\n4 L Z-5 F300\n5 L X+100 F800\n6 L Z+100 FMAX\n9 LBL 1\n", LeftOut::MachineInput,
         {"FN18: SYSREAD Q1 = ID270 NR1 IDX1"}, 1},
        // A command read and not run; a cycle timed only approximately.
        {"heidenhain wait for a machine signal", ControllerFamily::Heidenhain, kHeidenhainHead,
         "7 FN 20: WAIT FOR M4711\n", kHeidenhainCut, LeftOut::NotRun, {"FN 20"}, 1},
        {"siemens peck cycle with a degression", ControllerFamily::Siemens, kSiemensHead,
         "G1 F200\nCYCLE83(10,0,2,-30,,-5,,2,,,,1)\n", kSiemensCut, LeftOut::Detail, {"CYCLE83"}, 1},
        // Legs to a reference point the machine file does not place: the
        // detour through it only adds to the path.
        {"fanuc reference returns without the reference points", ControllerFamily::Fanuc, kFanucHead,
         "G91 G28 Z0.\nG30 Z0.\nG90\n", kFanucCut, LeftOut::Move, {"G28", "G30"}, 2},
        // Moves into a coordinate system whose origin the machine file
        // lacks: the real shift makes them longer or shorter.
        {"fanuc work offset without its origin", ControllerFamily::Fanuc, kFanucHead, "G55\n", kFanucCut,
         LeftOut::Origin, {"G55"}, 1, {}, kG54Only},
        {"fanuc additional work offsets", ControllerFamily::Fanuc, kFanucHead, "G54.1 P3\nG54.1 P12\n", kFanucCut,
         LeftOut::Origin, {"G54.1 P3", "G54.1 P12"}, 2},
    };
}

std::string program(const Case& c, bool with_line) {
    std::string text(c.before);
    if (with_line) text += c.line;
    text += c.after;
    if (!c.end.empty()) {
        text += c.end;
    } else {
        text += c.family == ControllerFamily::Heidenhain ? "99 END PGM POCK MM\n" : "M30\n";
    }
    return text;
}

const Analysis& run_case(Session& s, const Case& c, bool with_line, tarn::Lang lang = tarn::Lang::ZhHant) {
    s.set_controller(c.family);
    s.set_lang(lang);
    s.estimate(program(c, with_line), std::nullopt, tarn::RunOutputs{.html = true, .xlsx = true});
    return *s.last_analysis();
}

std::string estimate_line(const std::string& report, std::string_view label) {
    const std::size_t at = report.find(label);
    if (at == std::string::npos) return {};
    return report.substr(at, report.find('\n', at) - at);
}

std::size_t field_count(const std::string& line) {
    std::size_t n = 1;
    for (char c : line) n += c == '\t';
    return n;
}

TEST(LeftOut, EachKindIsNamedBesideEveryTotalAndGoneWithoutItsLine) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.label));
        Session s;
        tarn::testing::FixtureValues machine;
        machine.extra = c.machine_extra;
        ASSERT_TRUE(s.set_machine(fixture_machine(machine)).ok());

        const Analysis& with = run_case(s, c, true);
        ASSERT_EQ(with.left_out.parts.size(), 1u) << with.text_report;
        const tarn::LeftOutPart& part = with.left_out.parts[0];
        EXPECT_EQ(part.kind, c.kind);
        EXPECT_EQ(part.names, c.names);
        EXPECT_EQ(part.places, c.places);
        EXPECT_EQ(with.left_out.places, c.places);

        const std::string note = tarn::left_out_note(with.left_out, tarn::Lang::ZhHant);
        ASSERT_FALSE(note.empty());
        EXPECT_TRUE(contains(estimate_line(with.text_report, "預估總工時"), " —— " + note)) << with.text_report;
        EXPECT_TRUE(contains(with.html_report, "<p class=\"bad\">")) << "the HTML hero";
        // The short note of a table row says what the whole note says.
        const bool endless = c.kind == LeftOut::EndlessLoop;
        const bool doubt = c.kind == LeftOut::Command || c.kind == LeftOut::MachineInput ||
                           c.kind == LeftOut::ReturnPoint || c.kind == LeftOut::Form || c.kind == LeftOut::NotRun ||
                           c.kind == LeftOut::Detail || c.kind == LeftOut::Origin || c.kind == LeftOut::WaitLoop ||
                           endless;
        // A note whose whole bound is known carries it after the count.
        const std::string places_note = tarn::left_out_places_note(with.left_out, tarn::Lang::ZhHant);
        const std::string short_note =
            endless ? "有迴圈沒有結束，實際可能不同"
                    : std::to_string(c.places) + (doubt ? " 處沒有計入，實際可能不同" : " 處加工沒有計入");
        EXPECT_TRUE(places_note.starts_with(short_note)) << places_note;
        EXPECT_EQ(places_note.size() > short_note.size(), !endless && with.left_out.bound_seconds() > 0.0)
            << places_note;
        EXPECT_EQ(contains(note, "實際可能不同"), doubt) << note;
        EXPECT_TRUE(contains(std::string(with.xlsx_workbook.begin(), with.xlsx_workbook.end()), note))
            << "the workbook's summary";
        const std::string summary = tarn::summary_text(with);
        // A run that stopped early says so in a tenth field.
        EXPECT_EQ(field_count(summary), c.kind == LeftOut::CutShort || endless ? 10u : 9u);
        EXPECT_TRUE(contains(summary, "\t" + std::to_string(c.places) + "\t" + note)) << summary;

        const Analysis& without = run_case(s, c, false);
        EXPECT_TRUE(without.left_out.empty()) << without.text_report;
        EXPECT_EQ(estimate_line(without.text_report, "預估總工時").find("——"), std::string::npos);
        EXPECT_FALSE(contains(without.html_report, "<p class=\"bad\">"));
        EXPECT_EQ(field_count(tarn::summary_text(without)), 7u);
        EXPECT_EQ(tarn::left_out_places_note(without.left_out, tarn::Lang::ZhHant), "");
    }
}

TEST(LeftOut, NoteFollowsTheRunLanguage) {
    const Case c = cases()[0];
    Session s;
    ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
    const Analysis& zh = run_case(s, c, true);
    EXPECT_EQ(tarn::left_out_note(zh.left_out, tarn::Lang::ZhHant),
              "沒有計入：循環 251、252、253 的加工（3 處），實際會更久");
    EXPECT_EQ(tarn::left_out_places_note(zh.left_out, tarn::Lang::ZhHant), "3 處加工沒有計入");
    const Analysis& en = run_case(s, c, true, tarn::Lang::En);
    EXPECT_TRUE(contains(estimate_line(en.text_report, "Estimated cycle time"),
                         " — Not counted: the machining of cycle 251, 252, 253 (3 places) — the real time is longer"))
        << en.text_report;
    EXPECT_TRUE(contains(tarn::summary_text(en), "Not counted"));
    const Analysis& ja = run_case(s, c, true, tarn::Lang::Ja);
    EXPECT_TRUE(contains(estimate_line(ja.text_report, "推定サイクルタイム"), "サイクル 251、252、253 の加工（3 箇所）"));
}

// A leg to a reference point only adds to the path: "longer", with the
// bound of its travel. A move into an origin the machine file lacks runs
// longer or shorter by the real shift: "may differ", in every language.
TEST(LeftOut, ReferenceLegIsLongerAMissingOriginMayDiffer) {
    Session s;
    ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
    s.set_controller(ControllerFamily::Fanuc);
    struct Expected {
        std::string_view line;
        tarn::Lang lang;
        std::string_view note;
    };
    const Expected expected[] = {
        {"G91 G28 Z0.\nG90\n", tarn::Lang::ZhHant, "沒有計入：G28 裡算不出來的移動（1 處，最多約 42.5 秒），實際會更久"},
        {"G91 G28 Z0.\nG90\n", tarn::Lang::En,
         "Not counted: the moves of G28 that could not be computed (1 place, at most about 42.5 s) — the real time "
         "is longer"},
        {"G91 G28 Z0.\nG90\n", tarn::Lang::Ja,
         "計上していないもの：G28 の計算できなかった移動（1 箇所、最大約 42.5 秒）。実際はもっと長くなります"},
        // With a cut without a feed, a move of the same kind that names
        // nothing: the names end in "…", never read as all the places.
        {"G91 G28 Z0.\nG90\nG1 X20.\nG0 X0.\n", tarn::Lang::ZhHant,
         "沒有計入：G28、… 裡算不出來的移動（2 處），實際會更久"},
        {"G91 G28 Z0.\nG90\nG1 X20.\nG0 X0.\n", tarn::Lang::En,
         "Not counted: the moves of G28, … that could not be computed (2 places) — the real time is longer"},
        {"G54.1 P3\n", tarn::Lang::ZhHant, "沒有計入：切到機台設定檔沒有原點的 G54.1 P3 的那一段移動（1 處），實際可能不同"},
        {"G54.1 P3\n", tarn::Lang::En,
         "Not counted: the move into G54.1 P3, whose origin is not in the machine file (1 place) — the real time may "
         "differ"},
        {"G54.1 P3\n", tarn::Lang::Ja,
         "計上していないもの：機械設定ファイルに原点がない G54.1 P3 への移動（1 箇所）。実際とは異なる可能性があります"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.line));
        s.set_lang(e.lang);
        s.estimate(std::string(kFanucHead) + std::string(e.line) + std::string(kFanucCut) + "M30\n", std::nullopt, {});
        EXPECT_EQ(tarn::left_out_note(s.last_analysis()->left_out, e.lang), e.note);
        EXPECT_TRUE(contains(s.last_analysis()->text_report, std::string(e.note) + "\n"));
    }
}

TEST(LeftOut, KindsTogetherInOneNote) {
    Session s;
    ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
    s.set_controller(ControllerFamily::Siemens);
    s.estimate(std::string(kSiemensHead) + "KONTUR1\nCYCLE801(1,2,3)\nHOLES1(1,2,3)\nFOO_BAR(1)\nFOO_BAR(2)\n" +
                   std::string(kSiemensCut) + "M30\n",
               std::nullopt, {});
    const Analysis& a = *s.last_analysis();
    EXPECT_EQ(tarn::left_out_note(a.left_out, tarn::Lang::ZhHant),
              "沒有計入：標準循環 CYCLE801、HOLES1 的加工（2 處）；沒有載入的程式 FOO_BAR 的加工（2 處）；"
              "認不得的指令 KONTUR1（1 處），實際會更久");
    EXPECT_EQ(a.left_out.places, 5u);
}

// Only what may run otherwise: the note says the real time may differ.
TEST(LeftOut, DoubtAloneIsNotSaidToBeLonger) {
    Session s;
    ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
    s.set_controller(ControllerFamily::Fanuc);
    s.estimate(std::string(kFanucHead) + "IF[#1000EQ1]GOTO10\n" + std::string(kFanucCut) + "N10 M30\n",
               std::nullopt, {});
    EXPECT_EQ(tarn::left_out_note(s.last_analysis()->left_out, tarn::Lang::ZhHant),
              "沒有計入：由機台輸入 #1000 決定的分支（1 處），實際可能不同");
}

// A return the control makes elsewhere may change the path either way; a
// plain return says nothing.
TEST(LeftOut, ReturnToANumberedBlockMayDiffer) {
    Session s;
    ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
    s.set_controller(ControllerFamily::Fanuc);
    const std::string main = std::string(kFanucHead) + "M98 P100\nN20 " + std::string(kFanucCut) + "M30\nO100\nG1 X50. F500.\n";
    s.estimate(main + "M99 P20\n", std::nullopt, {});
    EXPECT_EQ(tarn::left_out_note(s.last_analysis()->left_out, tarn::Lang::ZhHant),
              "沒有計入：回到 N20 之後的路徑（1 處），實際可能不同");
    EXPECT_EQ(tarn::left_out_note(s.last_analysis()->left_out, tarn::Lang::En),
              "Not counted: the path after the return to N20 (1 place) — the real time may differ");
    const double seconds = s.last_analysis()->total_seconds;
    s.estimate(main + "M99\n", std::nullopt, {});
    EXPECT_TRUE(s.last_analysis()->left_out.empty()) << s.last_analysis()->text_report;
    EXPECT_NEAR(s.last_analysis()->total_seconds, seconds, 1e-9);
}

// Many places give one note with their count, however the findings were
// kept: merged into one record, or stored one by one past a full list.
TEST(LeftOut, ManyPlacesGiveOneNoteWithTheCount) {
    struct Many {
        std::string_view label;
        ControllerFamily family;
        std::string text;
        LeftOut kind;
        std::uint64_t places;
    };
    std::string heidenhain = std::string(kHeidenhainHead) + "7 CYCL DEF 251 POCKET Q201=-10 Q200=+2 Q203=+0\n";
    std::string siemens(kSiemensHead);
    std::string fanuc(kFanucHead);
    for (int i = 0; i < 10000; ++i) {
        heidenhain += "L X+" + std::to_string(i % 100) + " R0 FMAX M99\n";
        siemens += "KANAVKA_SFERA(0.5,0.5,995,150.0,20)\n";
        fanuc += "M98 P1234\n";
    }
    heidenhain += "END PGM POCK MM\n";
    siemens += "M30\n";
    fanuc += "M30\n";
    const std::vector<Many> many = {
        {"heidenhain", ControllerFamily::Heidenhain, heidenhain, LeftOut::Cycle, 10000},
        {"siemens", ControllerFamily::Siemens, siemens, LeftOut::Program, 10000},
        {"fanuc", ControllerFamily::Fanuc, fanuc, LeftOut::Program, 10000},
    };
    for (const Many& m : many) {
        SCOPED_TRACE(std::string(m.label));
        Session s;
        ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
        s.set_controller(m.family);
        s.estimate(m.text, std::nullopt, {});
        const Analysis& a = *s.last_analysis();
        ASSERT_EQ(a.left_out.parts.size(), 1u);
        EXPECT_EQ(a.left_out.parts[0].kind, m.kind);
        EXPECT_EQ(a.left_out.parts[0].places, m.places);
        EXPECT_EQ(a.left_out.parts[0].names.size(), 1u);
        const std::string line = estimate_line(a.text_report, "預估總工時");
        EXPECT_TRUE(contains(line, "（10000 處）")) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

// Setting an output takes no time and is a warning that names it, once per
// output however often it is set; it leaves nothing out and defines no
// variable of that name. Reading an input is a warning too.
TEST(LeftOut, SettingAnOutputIsAWarningThatTakesNoTime) {
    Session s;
    ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
    s.set_controller(ControllerFamily::Siemens);
    const std::string body = std::string(kSiemensCut) + "M30\n";
    s.estimate(std::string(kSiemensHead) + body, std::nullopt, {});
    const Analysis plain = *s.last_analysis();
    struct Case {
        std::string lines;
        std::string named;
    };
    const Case cases[] = {
        {"$A_OUT[2]=1\n", "$A_OUT[2]"},
        {"$A_OUTA[1]=5.5\n", "$A_OUTA[1]"},
        {"$a_out[ 2 ]=0\n", "$a_out[ 2 ]"},
        {"R1=0\nWHILE R1<1000\n$A_OUT[4]=R1\nR1=R1+1\nENDWHILE\n", "$A_OUT[4]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        s.estimate(std::string(kSiemensHead) + c.lines + body, std::nullopt, {});
        const Analysis set = *s.last_analysis();
        EXPECT_TRUE(set.left_out.empty()) << set.text_report;
        EXPECT_EQ(set.total_seconds, plain.total_seconds);
        EXPECT_EQ(set.diagnostics.counts().errors, 0u) << set.text_report;
        ASSERT_EQ(set.diagnostics.records.size(), 1u) << set.text_report;
        EXPECT_EQ(set.diagnostics.records[0].code, "macro.unsupported-system-var");
        EXPECT_EQ(set.diagnostics.records[0].severity, Severity::Warning);
        EXPECT_TRUE(contains(set.diagnostics.records[0].message, c.named)) << set.diagnostics.records[0].message;
    }
    // Other system names stay errors.
    s.estimate(std::string(kSiemensHead) + "$P_TOOL=1\n" + body, std::nullopt, {});
    EXPECT_EQ(s.last_analysis()->diagnostics.counts().errors, 1u);
}

// Operations that each leave something out: one note over the set, with
// every operation's places, and each operation's own pane names its own.
TEST(LeftOut, EveryOperationOfASetLeavesSomethingOut) {
    Session s;
    ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
    s.set_controller(ControllerFamily::Fanuc);
    const std::string first = std::string(kFanucHead) + "M98 P1234\n" + std::string(kFanucCut) + "M30\n";
    const std::string second = std::string(kFanucHead) + "M98 P2345\nM98 P2345\n" + std::string(kFanucCut) + "M30\n";
    const std::string third = std::string(kFanucHead) + "IF[#1001EQ1]GOTO9\n" + std::string(kFanucCut) + "N9 M30\n";
    const std::vector<std::string_view> texts = {first, second, third};
    s.analyze_ops(texts, std::nullopt, tarn::RunOutputs{.html = true});
    const Analysis& a = *s.last_analysis();
    ASSERT_EQ(a.left_out.parts.size(), 2u);
    EXPECT_EQ(a.left_out.parts[0].names, (std::vector<std::string>{"O1234", "O2345"}));
    EXPECT_EQ(a.left_out.parts[0].places, 3u);
    EXPECT_EQ(a.left_out.parts[1].names, (std::vector<std::string>{"#1001"}));
    EXPECT_EQ(a.left_out.places, 4u);
    EXPECT_TRUE(contains(estimate_line(a.text_report, "預估總工時"), tarn::left_out_note(a.left_out, tarn::Lang::ZhHant)));
    for (const std::string_view piece : {"O1234 的加工（1 處）", "O2345 的加工（2 處）", "#1001 決定的分支（1 處）"}) {
        EXPECT_TRUE(contains(a.html_report, std::string(piece))) << piece;
    }
}

// The 840D file header and the structure words of programs written at the
// machine take no time and say nothing: a program with them times and reads
// like the same program without them, in a file of the header's own name as
// in any other, on the streamed path and on the expanded one.
TEST(LeftOut, FileHeaderAndStructureWordsTakeNoTime) {
    const std::string body = std::string(kSiemensHead) + "G1 Z-5 F300\nX100 F800\nY100\nG0 Z50\nM30\n";
    const std::string grouped = std::string(kSiemensHead) +
                                "N5 GROUP_BEGIN(0,\"Pocket\",0,0)\n"
                                "WORKPIECE(,\"\",,\"BOX\",112,0,-50,-80,-50,-50,50,50)\n"
                                "G1 Z-5 F300\nX100 F800\nY100\nGROUP_END(0,0)\nG0 Z50\nM30\n";
    const std::string header = "%_N_PART1_MPF\n;$PATH=/_N_WKS_DIR/_N_PART1_WPD\n";
    for (const std::string_view statement : {std::string_view(), std::string_view("R1=5\n")}) {
        for (const std::string_view file : {std::string_view("PART1.MPF"), std::string_view("OTHER.MPF")}) {
            SCOPED_TRACE(std::string(file) + (statement.empty() ? " streamed" : " expanded"));
            Session s;
            ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
            s.set_controller(ControllerFamily::Siemens);
            // The total and the findings' codes of a run.
            const auto timed = [&](const std::string& text) {
                const std::string whole = std::string(statement) + text;
                std::string map(file);
                map += "\t1\t" + std::to_string(std::count(whole.begin(), whole.end(), '\n')) + "\n";
                EXPECT_TRUE(s.set_file_map(map).ok());
                s.estimate(whole, std::nullopt, {});
                const Analysis& a = *s.last_analysis();
                EXPECT_TRUE(a.left_out.empty()) << a.text_report;
                std::string codes;
                for (const tarn::Diagnostic& d : a.diagnostics.records) codes += std::string(d.code) + " ";
                return std::make_pair(a.total_seconds, codes);
            };
            const auto plain = timed(body);
            EXPECT_GT(plain.first, 0.0);
            for (const std::string& text : {header + body, grouped, header + grouped}) {
                const auto other = timed(text);
                EXPECT_DOUBLE_EQ(other.first, plain.first) << text;
                EXPECT_EQ(other.second, plain.second) << text;
            }
        }
    }
}

}  // namespace

namespace tarn_left_out_more {

using tarn::Diagnostic;

using tarn::testing::has_code;
using tarn::testing::Outcome;
using tarn::testing::run_text;

// The 840D's built-in commands and predefined procedures that move no axis
// are known words: alone in a fully timed program each takes no time, leaves
// nothing out and asks for no file. Those whose effect on the timing is not
// modelled say so in a finding of their own.
TEST(LeftOut, SiemensBuiltInsAreKnownWordsThatTakeNoTime) {
    struct Word {
        std::string_view line;
        bool own_finding;
    };
    const Word words[] = {
        {"SETMS(1)", false},          {"SETMS", false},
        {"WRITE(ERR,\"LOG.TXT\",\"X\")", false},
        {"FGROUP(X,Y,Z)", false},     {"WAITM(1,1,2)", false},     {"TOFFON(Z,5)", false},
        {"TOFFOF()", false},          {"CTRANS(X,10)", false},     {"SETPIECE(1)", false},
        {"ORIWKS", false},            {"CFTCP", false},            {"DISPLOF", false},
        {"DISPLON", false},           {"SBLOF", false},            {"SBLON", false},
        {"FFWOF", false},             {"SPCON", false},            {"WAITE", false},
        {"CDON", false},              {"CUT2D", false},            {"STOPREOF", false},
        {"FFWON", true},              {"CUT3DC", true},            {"TOFRAME", true},
        // Predefined procedures of every kind: axis-wise acceleration, axis
        // exchange, interrupts, synchronized actions, presets, work-area
        // limits, orientation and compensation modes, FIFO and look-ahead.
        {"PRESETON(X,0)", false},     {"SOFTA(X,Y,Z)", false},     {"BRISKA(X,Y)", false},
        {"DRIVEA(Z)", false},         {"JERKA(X)", false},         {"RELEASE(C)", false},
        {"GET(C)", false},            {"GETD(C)", false},          {"CANCEL(1)", false},
        {"LOCK(1)", false},           {"UNLOCK(1)", false},        {"SETINT(3) PRIO=1 ABHEBEN LIFTFAST", false},
        {"ENABLE(3)", false},         {"DISABLE(3)", false},       {"CLRINT(3)", false},
        {"TRAILON(Y,X,1)", false},    {"TRAILOF(Y,X)", false},     {"GETT(\"EM10\")", false},
        {"ORISON", false},            {"ORISOF", false},           {"ORIC", false},
        {"ORID", false},              {"CUTCONON", false},         {"CUTCONOF", false},
        {"FTOCON", false},            {"FTOCOF", false},           {"CHKDNO", false},
        {"DRFOF", false},             {"WALIMON", false},          {"WALIMOF", false},
        {"STOPFIFO", false},          {"STARTFIFO", false},        {"FIFOCTRL", false},
        {"LFON", false},              {"LFOF", false},             {"DELDTG", false},
        {"CPRECON", false},           {"CPRECOF", false},          {"TCOABS", false},
        {"TCOFR", false},             {"PTP", false},              {"CP", false},
        {"AROTS X30 Y45", false},     {"ROTS X30 Y45", false},     {"WALCS1", false},
        {"AXTOCHAN(C,2)", false},
        // Indexed writes of axis settings and of the tool data.
        {"FGREF[C]=50", false},       {"$TC_DP6[1,1]=5", false},
    };
    const std::string body = std::string(kSiemensCut) + "M30\n";
    const Outcome plain = run_text(ControllerFamily::Siemens, std::string(kSiemensHead) + body);
    for (const Word& w : words) {
        SCOPED_TRACE(std::string(w.line));
        const Outcome with = run_text(ControllerFamily::Siemens, std::string(kSiemensHead) + std::string(w.line) + "\n" + body);
        const tarn::Analysis& a = with.analysis;
        EXPECT_TRUE(a.left_out.empty()) << tarn::left_out_note(a.left_out, tarn::Lang::ZhHant);
        EXPECT_FALSE(contains(with.all_messages, "載入")) << with.all_messages;
        EXPECT_FALSE(has_code(a, "interp.unknown-named")) << with.all_messages;
        EXPECT_FALSE(has_code(a, "interp.program-not-loaded")) << with.all_messages;
        EXPECT_EQ(a.diagnostics.counts().errors, 0u) << with.all_messages;
        EXPECT_EQ(has_code(a, "interp.unsupported-named"), w.own_finding) << with.all_messages;
        EXPECT_EQ(a.total_seconds, plain.analysis.total_seconds);
    }
    // An indexed spindle positioning or acceleration is no error either: the
    // first turns the spindle (timed), the second is said as not modelled.
    for (const char* line : {"SPOS[1]=90", "ACC[X]=80"}) {
        SCOPED_TRACE(line);
        const Outcome with = run_text(ControllerFamily::Siemens, std::string(kSiemensHead) + line + "\n" + body);
        EXPECT_EQ(with.analysis.diagnostics.counts().errors, 0u) << with.all_messages;
        EXPECT_FALSE(has_code(with.analysis, "interp.unknown-named")) << with.all_messages;
        EXPECT_FALSE(with.analysis.left_out.surely_longer()) << with.all_messages;
        EXPECT_GE(with.analysis.total_seconds, plain.analysis.total_seconds);
    }
    // Several of them together, as a CAM post writes them: still nothing.
    const Outcome many = run_text(ControllerFamily::Siemens,
                              std::string(kSiemensHead) +
                                  "WRITE(ERR,\"LOG.TXT\",\"X\")\nSETMS(1)\nFFWON\nORIWKS\nDISPLOF\nSBLOF\nSBLON\n" + body);
    EXPECT_TRUE(many.analysis.left_out.empty()) << many.all_messages;
    // The routine SETINT names runs only when its interrupt fires, never
    // where it is named.
    const std::string routine = "PROC ABHEBEN\nG1 Z100 F10\nRET\n";
    const Outcome assigned = run_text(ControllerFamily::Siemens, std::string(kSiemensHead) +
                                                                  "SETINT(3) PRIO=1 ABHEBEN LIFTFAST\n" + body + routine);
    const Outcome without = run_text(ControllerFamily::Siemens, std::string(kSiemensHead) + body + routine);
    EXPECT_TRUE(assigned.analysis.left_out.empty()) << assigned.all_messages;
    EXPECT_EQ(assigned.analysis.total_seconds, without.analysis.total_seconds);
    // A name with an argument list that is neither such a word nor a program
    // of the set is still a program not loaded.
    const Outcome missing = run_text(ControllerFamily::Siemens, std::string(kSiemensHead) + "SETMSX(1)\n" + body);
    ASSERT_EQ(missing.analysis.left_out.parts.size(), 1u);
    EXPECT_EQ(missing.analysis.left_out.parts[0].kind, LeftOut::Program);
}

// A Heidenhain cycle counts where it is called: its definition alone adds
// nothing, and the places are the call lines. Cycles that hold data or
// settings are never machining.
TEST(LeftOut, HeidenhainCycleCountsWhereItIsCalled) {
    const std::string head(kHeidenhainHead);
    const std::string tail = std::string(kHeidenhainCut) + "99 END PGM POCK MM\n";
    const std::string def = "4 CYCL DEF 252 CIRCULAR POCKET ~\n  Q223=+30 ;DIAMETER ~\n  Q201=-8 ;DEPTH ~\n"
                            "  Q200=+2 ;SET-UP CLEARANCE ~\n  Q203=+0 ;SURFACE COORDINATE\n";
    // Lines: the DEF takes 4 to 8, so the first block after it is line 9.
    struct Calls {
        std::string_view label;
        std::string text;
        std::uint64_t places;
        std::vector<std::uint32_t> lines;
    };
    std::vector<Calls> table = {
        {"defined, never called", head + def + tail, 0, {}},
        {"called once by M99", head + def + "L X+50 Y+50 R0 FMAX M99\n" + tail, 1, {9}},
        {"called three times", head + def + "L X+50 Y+50 R0 FMAX\nL X+10 M99\nL X+20 M99\nCYCL CALL\n" + tail, 3,
         {10, 11, 12}},
        {"called modally at three positions",
         head + def + "L X+50 Y+50 R0 FMAX M89\nL X+60\nL X+70\n" + "CYCL DEF 200 DRILLING Q200=+2 Q201=-5 Q203=+0\n" +
             tail,
         3, {9, 10, 11}},
        {"old-style cycle of several DEF lines, called twice",
         head + "CYCL DEF 4.0 POCKET MILLING\nCYCL DEF 4.1 SET UP 2\nCYCL DEF 4.2 DEPTH -10\nCYCL DEF 4.3 PLNGNG 5 F80\n"
                "CYCL DEF 4.4 X20\nCYCL DEF 4.5 Y20\nCYCL DEF 4.6 F100 DR+ RADIUS 2\nL X+50 Y+50 R0 FMAX M99\n"
                "L X+80 M99\n" + tail,
         2, {11, 12}},
        {"contour geometry and data before the rough-out that is called",
         head + "CYCL DEF 14.0 CONTOUR\nCYCL DEF 14.1 CONTOUR LABEL 1\nCYCL DEF 20 CONTOUR DATA ~\n  Q1=-20 ;MILLING DEPTH\n"
                "CYCL DEF 22 ROUGH-OUT Q10=-5\nCYCL CALL\n" + tail,
         1, {9}},
        {"a machine-dynamics setting at the top, never called",
         head + "CYCL DEF 392 ATC ~\n  Q240=0 ;TUNING MODE ~\n  Q241=1 ;WEIGHT MODE\n" + tail, 0, {}},
    };
    std::string many_defs = head;
    for (int i = 0; i < 10000; ++i) many_defs += "CYCL DEF " + std::to_string(251 + i % 6) + " Q201=-5 Q200=+2 Q203=+0\n";
    table.push_back({"ten thousand definitions, none called", many_defs + tail, 0, {}});
    const Outcome plain = run_text(ControllerFamily::Heidenhain, head + tail);
    for (const Calls& c : table) {
        SCOPED_TRACE(std::string(c.label));
        const Outcome run = run_text(ControllerFamily::Heidenhain, c.text);
        const tarn::Analysis& a = run.analysis;
        if (c.places == 0) {
            EXPECT_TRUE(a.left_out.empty()) << tarn::left_out_note(a.left_out, tarn::Lang::ZhHant);
            EXPECT_EQ(a.total_seconds, plain.analysis.total_seconds);
            continue;
        }
        ASSERT_EQ(a.left_out.parts.size(), 1u) << run.all_messages;
        EXPECT_EQ(a.left_out.parts[0].kind, LeftOut::Cycle);
        EXPECT_EQ(a.left_out.parts[0].places, c.places);
        const auto record = std::find_if(a.diagnostics.records.begin(), a.diagnostics.records.end(),
                                         [](const Diagnostic& d) { return d.left_out == LeftOut::Cycle; });
        ASSERT_NE(record, a.diagnostics.records.end());
        std::vector<std::uint32_t> lines{record->pos.line};
        lines.insert(lines.end(), record->also.begin(), record->also.end());
        EXPECT_EQ(lines, c.lines);
        for (const std::string_view data : {"14", "20"}) EXPECT_FALSE(contains(record->subject, std::string(data)));
    }
}

// Each form that leaves machining out against the same program with the form
// replaced by the moves it stands for: the form is named, the moves are not.
TEST(LeftOut, FormsReplacedByTheirMovesLeaveNothingOut) {
    const std::string hh(kHeidenhainHead);
    const std::string ht = std::string(kHeidenhainCut) + "99 END PGM POCK MM\n";
    const std::string drill = "7 CYCL DEF 200 DRILLING Q200=+2 Q201=-20 Q206=+150 Q202=+5 Q203=+0 Q204=+50\n";
    struct Pair {
        std::string_view label;
        ControllerFamily family;
        std::string form;
        std::string moves;
    };
    const std::vector<Pair> pairs = {
        {"pattern", ControllerFamily::Heidenhain,
         hh + drill + "8 PATTERN DEF POS1 (X+10 Y+10 Z+0) POS2 (X+30 Y+10 Z+0)\n9 CYCL CALL PAT FMAX M13\n" + ht,
         hh + drill + "8 L X+10 Y+10 R0 FMAX M99\n9 L X+30 Y+10 R0 FMAX M99\n" + ht},
        {"position in the call", ControllerFamily::Heidenhain, hh + drill + "8 CYCL CALL POS X+10 Y+10 Z+0 FMAX\n" + ht,
         hh + drill + "8 L X+10 Y+10 R0 FMAX M99\n" + ht},
        {"local subprogram", ControllerFamily::Fanuc,
         std::string(kFanucHead) + "M97 P100 L3\n" + std::string(kFanucCut) + "M30\nN100 G91 G1 X10. F600\nG90 M99\n",
         std::string(kFanucHead) + "G91 G1 X10. F600\nX10.\nX10.\nG90\n" + std::string(kFanucCut) + "M30\n"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.label));
        const Outcome form = run_text(p.family, p.form);
        ASSERT_EQ(form.analysis.left_out.parts.size(), 1u) << form.all_messages;
        EXPECT_EQ(form.analysis.left_out.parts[0].kind, LeftOut::Call);
        EXPECT_FALSE(has_code(form.analysis, "interp.ignored-m"));
        const Outcome moves = run_text(p.family, p.moves);
        EXPECT_TRUE(moves.analysis.left_out.empty()) << moves.all_messages;
        EXPECT_GT(moves.analysis.total_seconds, form.analysis.total_seconds);
    }
    // An M code without a row and without a P word is still an auxiliary
    // function that takes no time.
    const Outcome aux = run_text(ControllerFamily::Fanuc, std::string(kFanucHead) + "M97\n" + std::string(kFanucCut) + "M30\n");
    EXPECT_TRUE(aux.analysis.left_out.empty());
    EXPECT_TRUE(has_code(aux.analysis, "interp.ignored-m"));
}

// A division by zero is the control's own alarm, in every dialect and with
// every operator: its finding names the alarm in the run's language.
TEST(LeftOut, DivisionByZeroNamesTheAlarm) {
    const std::string fh(kFanucHead);
    Session s;
    ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
    s.set_controller(ControllerFamily::Fanuc);
    for (const auto& [lang, alarm] : {std::pair{tarn::Lang::ZhHant, "除以零的警報"},
                                      std::pair{tarn::Lang::En, "division-by-zero alarm"},
                                      std::pair{tarn::Lang::Ja, "ゼロ除算のアラーム"}}) {
        s.set_lang(lang);
        s.estimate(fh + "#2=1/0\nM30\n", std::nullopt, {});
        const auto& records = s.last_analysis()->diagnostics.records;
        const auto found = std::find_if(records.begin(), records.end(),
                                        [](const Diagnostic& r) { return r.code == "macro.divide-by-zero"; });
        ASSERT_NE(found, records.end());
        EXPECT_TRUE(contains(found->message, alarm)) << found->message;
    }
}

// A run that stops at the pass limit of a loop has counted a million passes:
// the note says a loop did not end, never that the real time is longer. A
// loop nothing in the program ends is taken once instead, and said so.
TEST(LeftOut, LoopThatDidNotEndIsNeverSaidToBeShort) {
    Session s;
    ASSERT_TRUE(s.set_machine(fixture_machine()).ok());
    s.set_controller(ControllerFamily::Siemens);
    s.estimate(std::string(kSiemensHead) + "CYCLE801(1,2,3)\nFOR R1 = 1 TO 2000000\nENDFOR\n" + std::string(kSiemensCut) +
                   "M30\n",
               std::nullopt, {});
    const Analysis& a = *s.last_analysis();
    EXPECT_FALSE(a.left_out.surely_longer());
    EXPECT_EQ(tarn::left_out_note(a.left_out, tarn::Lang::ZhHant),
              "沒有計入：標準循環 CYCLE801 的加工（1 處）；沒有結束的迴圈之後的路徑（1 處），實際可能不同");
    EXPECT_EQ(tarn::left_out_note(a.left_out, tarn::Lang::En),
              "Not counted: the machining of standard cycle CYCLE801 (1 place); the path after a loop that did not "
              "end (1 place) — the real time may differ");
    EXPECT_EQ(tarn::left_out_places_note(a.left_out, tarn::Lang::En), "a loop did not end — the real time may differ");

    s.estimate(std::string(kSiemensHead) + "CYCLE801(1,2,3)\nLOOP\nIF $A_IN[2]==1 GOTOF DONE\nG4 F1\nENDLOOP\n"
                   "DONE:\n" + std::string(kSiemensCut) + "M30\n",
               std::nullopt, {});
    const Analysis& once = *s.last_analysis();
    EXPECT_FALSE(once.left_out.surely_longer());
    EXPECT_EQ(tarn::left_out_note(once.left_out, tarn::Lang::En),
              "Not counted: the machining of standard cycle CYCLE801 (1 place); the branch decided by machine input "
              "$A_IN[2] (1 place); the further passes of the loop that waits on $A_IN[2], set outside the program: "
              "one pass counted (1 place) — the real time may differ");
    EXPECT_EQ(tarn::left_out_places_note(once.left_out, tarn::Lang::En),
              "3 places not counted — the real time may differ");
}

// A pattern cycle counts at its definition with its points, however many;
// the drilling cycle defined before it still counts where it is called.
TEST(LeftOut, PatternCycleCountsItsPointsAtItsDefinition) {
    const std::string head(kHeidenhainHead);
    const std::string tail = std::string(kHeidenhainCut) + "99 END PGM POCK MM\n";
    const std::string drill = "CYCL DEF 200 DRILLING Q200=+2 Q201=-20 Q206=+150 Q202=+5 Q203=+0 Q204=+50\n";
    const Outcome many = run_text(ControllerFamily::Heidenhain,
                                  head + drill + "CYCL DEF 220 POLAR PATTERN Q216=+0 Q217=+0 Q244=+80 Q241=+100000\n" +
                                      "L X+0 Y+0 R0 FMAX M99\n" + tail);
    const tarn::Analysis& a = many.analysis;
    ASSERT_EQ(a.left_out.parts.size(), 1u) << many.all_messages;
    EXPECT_EQ(a.left_out.parts[0].kind, LeftOut::Cycle);
    EXPECT_EQ(a.left_out.parts[0].names, std::vector<std::string>{"220"});
    EXPECT_EQ(a.left_out.places, 100000u);
    const auto record = std::find_if(a.diagnostics.records.begin(), a.diagnostics.records.end(),
                                     [](const Diagnostic& d) { return d.code == "interp.heidenhain-pattern-not-timed"; });
    ASSERT_NE(record, a.diagnostics.records.end());
    EXPECT_EQ(record->pos.line, 5u);
    EXPECT_TRUE(contains(record->message, "100000")) << record->message;
    // The drilling cycle is still the one a call runs: the hole at M99 is timed.
    const Outcome without = run_text(ControllerFamily::Heidenhain, head + drill + "L X+0 Y+0 R0 FMAX M99\n" + tail);
    EXPECT_TRUE(without.analysis.left_out.empty()) << without.all_messages;
    EXPECT_NEAR(a.cut_seconds, without.analysis.cut_seconds, 1e-9);
    // A pattern whose count is not given still says so, as one place.
    const Outcome open = run_text(ControllerFamily::Heidenhain, head + drill + "CYCL DEF 221 CARTESIAN PATTERN Q242=+4\n" + tail);
    ASSERT_EQ(open.analysis.left_out.parts.size(), 1u) << open.all_messages;
    EXPECT_EQ(open.analysis.left_out.places, 1u);
}

// Only M97 and M98 call by P: any other M code with a P is an auxiliary
// function whose P is its own argument (an output relay, a media file, an
// operator input). Each takes the time a coolant code takes, with no note.
TEST(LeftOut, OnlyCallCodesCallByP) {
    const std::string body = "G1 Z-5. F300.\nX100. F800.\nM30\n";
    // The same blocks with a coolant code in their place.
    const Outcome plain = run_text(ControllerFamily::Fanuc, std::string(kFanucHead) + "M8\nG4 P500\nM9\n" + body);
    for (const char* codes : {"M59 P1101\nG4 P500\nM69 P1101\n", "M130 P1\nG4 P500\nM8\n", "M109 P501\nG4 P500\nM9\n"}) {
        const Outcome aux = run_text(ControllerFamily::Fanuc, std::string(kFanucHead) + codes + body);
        EXPECT_TRUE(aux.analysis.left_out.empty()) << codes << aux.all_messages;
        EXPECT_FALSE(has_code(aux.analysis, "interp.call-not-run")) << codes;
        EXPECT_TRUE(has_code(aux.analysis, "interp.ignored-m")) << codes;
        EXPECT_EQ(aux.analysis.total_seconds, plain.analysis.total_seconds) << codes;
    }
    const Outcome call = run_text(ControllerFamily::Fanuc, std::string(kFanucHead) + "M97 P100\n" + body);
    EXPECT_TRUE(has_code(call.analysis, "interp.call-not-run"));
}

// A cylinder-surface transformation has no model: the note says its effect
// is not counted and that the time may differ.
TEST(LeftOut, TransformationWithoutModelIsSaid) {
    const Outcome run = run_text(ControllerFamily::Siemens, std::string(kSiemensHead) + "TRACYL(20)\n" +
                                                             std::string(kSiemensCut) + "TRAFOOF\nM30\n");
    const tarn::Analysis& a = run.analysis;
    ASSERT_EQ(a.left_out.parts.size(), 1u) << run.all_messages;
    EXPECT_EQ(a.left_out.parts[0].kind, LeftOut::Form);
    EXPECT_EQ(a.left_out.parts[0].names, std::vector<std::string>{"TRACYL"});
    EXPECT_FALSE(a.left_out.surely_longer());
    EXPECT_TRUE(has_code(a, "interp.form-not-modelled"));
    EXPECT_FALSE(has_code(a, "interp.program-not-loaded"));
    EXPECT_EQ(tarn::left_out_note(a.left_out, tarn::Lang::En),
              "Not counted: the forms TRACYL, which this version does not model (1 place) — the real time may differ");
}

// A run that stopped at an alarm before its first move is not an empty file.
// The verdict that a file is empty or no NC program stands only where
// nothing was read that machines or calls: a run that stopped at an alarm
// before its first move, or whose machining lies in calls and cycles it left
// out, is neither.
TEST(LeftOut, OnlyAFileWithNothingToRunIsCalledEmpty) {
    const std::string none = "沒有任何運動指令";
    struct Program {
        std::string_view label;
        ControllerFamily family;
        std::string text;
        bool empty;
    };
    const Program programs[] = {
        {"alarm before the first move", ControllerFamily::Heidenhain,
         "0 BEGIN PGM POCK MM\n1 TOOL CALL 5 Z S4000 F800\n2 FN 14: ERROR = 7\n3 L X+10 F100\n99 END PGM POCK MM\n",
         false},
        {"a master of calls loaded alone", ControllerFamily::Fanuc, "O1000\nT1 M6\nM98 P2001\nM98 P2002\nM30\n", false},
        {"a local subprogram call", ControllerFamily::Fanuc, "O1000\nM97 P100\nM30\nN100 G1 X10. F100\nM99\n", false},
        {"a program call of a file not loaded", ControllerFamily::Heidenhain,
         "0 BEGIN PGM MAIN MM\n1 CALL PGM PART1\n2 END PGM MAIN MM\n", false},
        {"a procedure not loaded", ControllerFamily::Siemens, "G90\nPART_ONE(1, 2)\nM30\n", false},
        {"an empty program", ControllerFamily::Heidenhain, "0 BEGIN PGM POCK MM\n99 END PGM POCK MM\n", true},
        {"tool changes and M codes only", ControllerFamily::Fanuc, "O1000\nT1 M6\nM8\nM30\n", true},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(std::string(p.label));
        const Outcome run = run_text(p.family, p.text);
        EXPECT_EQ(contains(run.analysis.text_report, none), p.empty) << run.analysis.text_report;
        EXPECT_EQ(contains(run.analysis.html_report, none), p.empty);
        EXPECT_EQ(run.analysis.left_out.empty(), p.empty) << run.all_messages;
    }
    const Outcome stopped = run_text(programs[0].family, programs[0].text);
    EXPECT_TRUE(contains(tarn::summary_text(stopped.analysis), "\t1")) << tarn::summary_text(stopped.analysis);
}

// A plain input of the program is never blamed on the software: a Siemens
// subprogram run alone ends at its M17, with a warning, as M99 in a main
// program does; an address assigned as another control writes it is the
// program's fault.
TEST(LeftOut, PlainInputIsNoFaultOfTheSoftware) {
    const std::string fault = "軟體本身的問題";
    struct Program {
        std::string_view label;
        ControllerFamily family;
        std::string text;
        std::string_view code;
        Severity severity;
    };
    const Program programs[] = {
        {"siemens subprogram run alone", ControllerFamily::Siemens, "G90 G71\nG1 X10 F100\nY20\nM17\n",
         "interp.return-ends-program", Severity::Warning},
        {"siemens subprogram with a statement, run alone", ControllerFamily::Siemens,
         "R1=10\nG90 G71\nG1 X=R1 F100\nY20\nM17\n", "", Severity::Info},
        {"a siemens assignment read as fanuc", ControllerFamily::Fanuc, "R1=100\nG1 X10. F100.\nM30\n",
         "macro.address-assignment", Severity::Error},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(std::string(p.label));
        const Outcome run = run_text(p.family, p.text);
        EXPECT_FALSE(contains(run.all_messages, fault)) << run.all_messages;
        EXPECT_GT(run.analysis.total_seconds, 0.0);
        if (p.code.empty()) continue;
        const auto record = std::find_if(run.analysis.diagnostics.records.begin(), run.analysis.diagnostics.records.end(),
                                         [&](const Diagnostic& d) { return d.code == p.code; });
        ASSERT_NE(record, run.analysis.diagnostics.records.end()) << run.all_messages;
        EXPECT_EQ(record->severity, p.severity);
    }
}

}  // namespace tarn_left_out_more

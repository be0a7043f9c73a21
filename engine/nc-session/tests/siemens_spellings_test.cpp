// Siemens spellings of what the engine times in other forms, each against
// the same job written out: functions with their arguments in round
// brackets, rotary positions reached the shorter way or in one direction,
// section repeats (REPEAT, REPEATB, ENDLABEL), and the words that take no
// time (text joined with <<, STRING[n] parameters, working-area limits, the
// parameters of a PROC that runs alone).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarn/session/session.hpp"
#include "tarn/test/program_sets.hpp"
#include "tarn/test/written_forms.hpp"

namespace tarn {
// A namespace of its own: the tests are compiled as one unity source.
namespace siemens_spellings {

using test::expect_same;
using test::Outcome;

const std::string kHead = "G17 G90 G71 G94\nT1 D1 M6\nG0 X0 Y0 Z5 S3000 M3\nG1 Z-2 F500\n";

Outcome siemens(const std::string& body, const std::string& machine = {}) {
    Session session;
    session.set_controller(ControllerFamily::Siemens);
    if (!machine.empty()) {
        EXPECT_TRUE(session.set_template(machine).ok()) << machine;
    }
    session.estimate(kHead + body + "M30\n", std::nullopt, RunOutputs{});
    return test::outcome_of(*session.last_analysis());
}

using test::has_code;
using test::joined;

// ---------------------------------------------------------------------------
// Functions

// A bolt circle of eight holes whose positions come from COS( and SIN( in a
// loop, against the positions written out.
TEST(SiemensSpellings, BoltCircleFromSinAndCos) {
    const std::string loop =
        "R1=40 R2=0\nAGAIN:\nG0 X=R1*COS(R2) Y=R1*SIN(R2)\nG1 Z-5 F200\nG0 Z2\nR2=R2+45\n"
        "IF R2<360 GOTOB AGAIN\n";
    std::string written;
    const char* positions[] = {"X40 Y0", "X28.284271247461902 Y28.2842712474619", "X0 Y40",
                               "X-28.2842712474619 Y28.284271247461902", "X-40 Y0",
                               "X-28.284271247461909 Y-28.284271247461898", "X0 Y-40",
                               "X28.284271247461894 Y-28.284271247461909"};
    for (const char* at : positions) written += std::string("G0 ") + at + "\nG1 Z-5 F200\nG0 Z2\n";
    const Outcome out = siemens(written);
    EXPECT_TRUE(out.findings.empty()) << joined(out.findings);
    const Outcome read = siemens(loop);
    EXPECT_TRUE(read.findings.empty()) << joined(read.findings);
    EXPECT_NEAR(read.seconds, out.seconds, 1e-6);
}

// Each function lands its value where the written number would.
TEST(SiemensSpellings, FunctionsInRoundBrackets) {
    const struct {
        const char* form;
        const char* written;
    } cases[] = {
        {"R3=SQRT(9)\nG1 X=R3*10\n", "G1 X30\n"},
        {"R4=POT(3)\nG1 X=R4\n", "G1 X9\n"},
        {"G1 X=POT(-4)+ABS(-6)\n", "G1 X22\n"},
        {"G1 X=TRUNC(7.9)*10 Y=TRUNC(-7.9)\n", "G1 X70 Y-7\n"},
        {"G1 X=ROUND(2.5) Y=ROUND(-2.5)\n", "G1 X3 Y-3\n"},
        {"G1 X=MINVAL(30,8) Y=MAXVAL(-3,-8)\n", "G1 X8 Y-3\n"},
        {"G1 X=MINVAL(0.1,0.3)*100 Y=MAXVAL(0.1,0.3)*10\n", "G1 X10 Y3\n"},
        {"G1 X=ATAN2(10,10)\n", "G1 X45\n"},
        {"G1 X=ATAN2(-10,-10)\n", "G1 X-135\n"},   // the control's angle lies within -180..180
        {"G1 X=ASIN(-0.5)*2\n", "G1 X-60\n"},      // and ASIN's within -90..90
        {"G1 X=ACOS(0.5)\n", "G1 X60\n"},
        {"G1 X=TAN(45)*20 Y=COS(60)*20\n", "G1 X20 Y10\n"},
        {"G1 X=ROUND(LN(EXP(3))*10)\n", "G1 X30\n"},
        {"DEF REAL LEN=sqrt(16)\nG1 X=len\n", "G1 X4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const Outcome form = siemens(c.form);
        EXPECT_TRUE(form.findings.empty()) << joined(form.findings);
        EXPECT_NEAR(form.seconds, siemens(c.written).seconds, 1e-6);
    }
    // Out of the domain or beyond a number: a finding, the address dropped,
    // no crash.
    const double no_x = siemens("G1\n").seconds;
    for (const char* bad : {"G1 X=SQRT(-1)\n", "G1 X=ACOS(2)\n", "R9=10\nG1 X=POT(POT(POT(POT(POT(POT(POT(POT(POT(R9)))))))))\n", "G1 X=ASIN(-2)\n",
                            "G1 X=LN(0)\n", "G1 X=SQRT(-1)*0\n"}) {
        SCOPED_TRACE(bad);
        const Outcome out = siemens(bad);
        EXPECT_TRUE(has_code(out, "macro.domain-error") || has_code(out, "macro.non-finite")) << joined(out.findings);
        EXPECT_FALSE(has_code(out, "macro.undeclared-variable")) << joined(out.findings);
        EXPECT_NEAR(out.seconds, no_x, 1e-9);
    }
    // Written short of an argument or a bracket: a parse finding.
    for (const char* bad : {"G1 X=ATAN2(1)\n", "G1 X=MINVAL(1)\n", "G1 X=SQRT(\n", "G1 X=POT()\n"}) {
        SCOPED_TRACE(bad);
        const Outcome out = siemens(bad);
        ASSERT_FALSE(out.findings.empty());
        EXPECT_TRUE(out.findings.front().starts_with("parse.")) << joined(out.findings);
        EXPECT_GE(out.seconds, 0.0);
    }
}

// ---------------------------------------------------------------------------
// Rotary positions

// =DC( turns the shorter way, =ACP( in the positive and =ACN( in the
// negative direction: each equals the turn written incrementally.
TEST(SiemensSpellings, RotaryPositionAlongItsWay) {
    const struct {
        const char* from;
        const char* form;
        const char* written;
    } cases[] = {
        {"10", "DC(350)", "IC(-20)"},   {"350", "DC(10)", "IC(20)"},   {"0", "DC(180)", "IC(180)"},
        {"370", "DC(20)", "IC(10)"},    {"60", "ACP(30)", "IC(330)"},  {"10", "ACP(30)", "IC(20)"},
        {"-30", "ACP(30)", "IC(60)"},   {"10", "ACN(30)", "IC(-340)"}, {"350", "ACN(10)", "IC(-340)"},
        {"45", "ACN(45)", "IC(0)"},     {"10", "ACP(370)", "IC(0)"},   {"720", "DC(0)", "IC(0)"},
    };
    for (const char* machine : {"4axis-table-c", "5axis-table-table"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(machine) + " from " + c.from + " " + c.form);
            const std::string head = std::string("G0 C") + c.from + "\nG1 F1000 X10\n";
            const Outcome written = siemens(head + "G1 F2000 C=" + c.written + "\nG1 X20\n", machine);
            const Outcome form = siemens(head + "G1 F2000 C=" + c.form + "\nG1 X20\n", machine);
            EXPECT_TRUE(form.findings.empty()) << joined(form.findings);
            expect_same(form, written, true);
        }
    }
    // The A axis of a rotary table and of the cradle, at rapid, and two
    // words in one block.
    expect_same(siemens("G0 A10\nG0 A=DC(350)\nG0 A=ACN(20)\n", "4axis-table"),
                siemens("G0 A10\nG0 A=IC(-20)\nG0 A=IC(-330)\n", "4axis-table"), true);
    const Outcome written = siemens("G0 A10 C10\nG0 A=IC(20) C=IC(-20)\n", "5axis-table-table");
    expect_same(siemens("G0 A10 C10\nG0 A=ACP(30) C=DC(350)\n", "5axis-table-table"), written, true);
}

// ---------------------------------------------------------------------------
// Section repeats

// Each form of REPEAT runs its section as often as the blocks written out.
TEST(SiemensSpellings, SectionRepeatsEqualTheirWrittenTwins) {
    const struct {
        const char* label;
        const char* form;
        const char* written;
    } cases[] = {
        {"from a label to the REPEAT",
         "BEGIN: G1 X10\nY10\nX0 Y0\nREPEAT BEGIN P=2\nG1 Z0\n",
         "G1 X10\nY10\nX0 Y0\nG1 X10\nY10\nX0 Y0\nG1 X10\nY10\nX0 Y0\nG1 Z0\n"},
        {"once without P", "BEGIN: G1 X10\nY10\nREPEAT BEGIN\nG1 Z0\n", "G1 X10\nY10\nG1 X10\nY10\nG1 Z0\n"},
        {"the count from a parameter", "R5=1+1\nBA1: G1 X30\nX0\nREPEAT BA1 P=R5\n",
         "G1 X30\nX0\nG1 X30\nX0\nG1 X30\nX0\n"},
        {"between two labels", "START: G1 X10\nSTOP: Y10\nX50 Y0\nREPEAT START STOP P=2\nG1 Z0\n",
         "G1 X10\nY10\nX50 Y0\nG1 X10\nY10\nG1 X10\nY10\nG1 Z0\n"},
        {"between two labels after it", "G1 X5\nREPEAT FROM UPTO P=1\nG1 Y5\nFROM: G1 X40\nUPTO: Y40\nX0\n",
         "G1 X5\nG1 X40\nY40\nG1 Y5\nG1 X40\nY40\nX0\n"},
        {"one line", "LINE1: G1 X25\nX0\nREPEATB LINE1 P=3\nG1 Z0\n", "G1 X25\nX0\nG1 X25\nG1 X25\nG1 X25\nG1 Z0\n"},
        {"one line after it", "G1 X5\nREPEATB LATER P=2\nLATER: G1 Y30\n", "G1 X5\nG1 Y30\nG1 Y30\nG1 Y30\n"},
        {"from a label to ENDLABEL", "BEG: G1 X10\nY10\nENDLABEL: X0\nY0\nREPEAT BEG P=2\n",
         "G1 X10\nY10\nX0\nY0\nG1 X10\nY10\nX0\nG1 X10\nY10\nX0\n"},
        {"to the ENDLABEL after it", "REPEAT AHEAD P=2\nAHEAD: G1 X15\nENDLABEL: Y15\nX0 Y0\n",
         "G1 X15\nY15\nG1 X15\nY15\nG1 X15\nY15\nX0 Y0\n"},
        {"nested", "IN: G1 X10\nX0\nREPEAT IN P=1\nY5\nREPEAT IN P=1\n",
         "G1 X10\nX0\nG1 X10\nX0\nY5\nG1 X10\nX0\nG1 X10\nX0\nY5\n"},
        {"the nearest label before it", "LA1: G1 X10\nX0\nLA1: G1 Y10\nY0\nREPEAT LA1 P=1\n",
         "G1 X10\nX0\nG1 Y10\nY0\nG1 Y10\nY0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome written = siemens(c.written);
        EXPECT_TRUE(written.findings.empty()) << joined(written.findings);
        expect_same(siemens(c.form), written, false);
    }
}

// A label that is not there (or not where the form looks), a count below 1,
// and repeats nested past the bound: a finding each, no crash, the rest of
// the program timed.
TEST(SiemensSpellings, SectionRepeatsThatCannotRun) {
    const Outcome plain = siemens("G1 X10\nX0\n");
    for (const char* bad : {"G1 X10\nX0\nREPEAT NOWHERE P=2\n", "G1 X10\nX0\nREPEATB NOWHERE\n",
                            "G1 X10\nX0\nREPEAT LATER P=2\nLATER: G1 Z-2\n",
                            "SA1: G1 X10\nX0\nREPEAT SA1 MISSING P=2\n",
                            "G1 X10\nX0\nREPEAT P=2\n"}) {
        SCOPED_TRACE(bad);
        const Outcome out = siemens(bad);
        ASSERT_FALSE(out.findings.empty());
        EXPECT_TRUE(has_code(out, "macro.label-not-found")) << joined(out.findings);
        EXPECT_NEAR(out.seconds, plain.seconds, 1e-9);
    }
    for (const char* count : {"0", "-1", "0.5", "R9"}) {
        SCOPED_TRACE(count);
        const Outcome out = siemens(std::string("R9=0\nSA1: G1 X10\nX0\nREPEAT SA1 P=") + count + "\n");
        EXPECT_TRUE(has_code(out, "macro.repeat-count")) << joined(out.findings);
        EXPECT_NEAR(out.seconds, plain.seconds, 1e-9);
    }
    // 10,000 repeats, each section holding all the ones before it: nested
    // up to the call depth, then a finding that ends the run.
    std::string nested = "LA0: G1 X1\n";
    for (int i = 0; i < 10000; ++i) nested += "G1 X" + std::to_string(i % 2) + "\nREPEAT LA0 P=2\n";
    const Outcome out = siemens(nested);
    EXPECT_TRUE(has_code(out, "macro.call-depth-limit")) << joined(out.findings);
    EXPECT_GT(out.seconds, 0.0);
}

// ---------------------------------------------------------------------------
// What takes no time

TEST(SiemensSpellings, WordsThatTakeNoTime) {
    const Outcome plain = siemens("G1 X100\nG1 Y50\n");
    EXPECT_TRUE(plain.findings.empty()) << joined(plain.findings);
    // Texts joined with <<, in a message and in a text variable.
    for (const char* form : {"R1=3\nMSG(\"PASS \"<<R1)\nG1 X100\nMSG()\nG1 Y50\n",
                             "DEF STRING[40] TXT\nTXT=\"PART \"<<R1<<\" OF \"<<2\nMSG(TXT)\nG1 X100\nG1 Y50\n",
                             "MSG(\"X=\"<<R1+2<<\" Y=\"<<(R2*3))\nG1 X100\nG1 Y50\n"}) {
        SCOPED_TRACE(form);
        const Outcome out = siemens(form);
        for (const std::string& f : out.findings) EXPECT_TRUE(f.starts_with("interp.ignored-named ")) << f;
        EXPECT_NEAR(out.seconds, plain.seconds, 1e-9);
    }
    // Working-area limits move no axis and leave the spindle as it is.
    const Outcome limits = siemens("G25 X-10 Y-10 Z-100 S100\nG26 X1000 Y500 Z100 S12000\nG1 X100\nG1 Y50\n");
    EXPECT_NEAR(limits.seconds, plain.seconds, 1e-9);
    for (const std::string& f : limits.findings) EXPECT_TRUE(f.starts_with("interp.ignored-code ")) << f;
}

// A PROC with a STRING[n] parameter reads without a parse error, called or
// alone; run alone, each of its parameters is said once, as what it is.
TEST(SiemensSpellings, ProcParameters) {
    const std::string proc =
        "PROC CONTOUR(REAL DEPTH, STRING[32] NAME, REAL FEED=300) SAVE\nG0 X0 Y0 Z5\nG1 Z=-DEPTH F=FEED\n"
        "G1 X50\nG1 Z=-DEPTH\nG0 Z5\nM17\n";
    Session alone;
    alone.set_controller(ControllerFamily::Siemens);
    alone.estimate(proc, std::nullopt, RunOutputs{});
    const Outcome out = test::outcome_of(*alone.last_analysis());
    std::size_t said = 0;
    for (const std::string& f : out.findings) {
        EXPECT_FALSE(f.starts_with("parse.")) << f;
        EXPECT_FALSE(f.starts_with("macro.undeclared-variable")) << f;
        if (f.starts_with("macro.proc-parameter-not-given ")) ++said;
    }
    EXPECT_EQ(said, 2u) << joined(out.findings);  // FEED has its default
    EXPECT_GT(out.seconds, 0.0);
}

}  // namespace siemens_spellings
}  // namespace tarn

// Roundings and chamfers at the corners of a contour, in each control's
// spelling, time as the same contour with the rounding arcs and chamfer
// lines written out; a corner that cannot be cut is said and stays sharp,
// and nothing else of the program is lost.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "tarn/session/session.hpp"
#include "tarn/test/written_forms.hpp"

namespace tarn {
// A namespace of its own: the tests are compiled as one unity source.
namespace corners {

using test::estimate;
using test::has_code;
using test::joined;
using test::Outcome;

std::string heidenhain(const std::string& body) {
    return "0 BEGIN PGM C MM\n1 TOOL CALL 1 Z S3000\n2 L X+0 Y+0 Z+0 R0 FMAX M3\n" + body +
           "L Z+50 R0 FMAX M30\nEND PGM C MM\n";
}
// The tool along Y: the working plane is Z, X.
std::string heidenhain_y(const std::string& body) {
    return "0 BEGIN PGM C MM\n1 TOOL CALL 1 Y S3000\n2 L X+0 Y+0 Z+0 R0 FMAX M3\n" + body +
           "L Y+50 R0 FMAX M30\nEND PGM C MM\n";
}
std::string siemens(const std::string& body) {
    return "G54 G90 G17 G71 G94\nT1 D1 M6\nS3000 M3\nG0 X0 Y0 Z0\n" + body + "G0 Z50\nM30\n";
}
std::string fanuc(const std::string& body) { return "T1 M6\nS3000 M3\nG90 G0 X0 Y0 Z0\n" + body + "G0 Z50.\nM30\n"; }

std::string number(double v) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6).ptr;
    return std::string(buffer, end);
}

struct Case {
    const char* label;
    ControllerFamily family;
    std::string with;
    std::string twin;
};

// A square of 200 with three corners rounded (radius 40) or chamfered (40
// along each leg), and the same with the arcs and lines written out.
std::vector<Case> square_cases() {
    const auto h = ControllerFamily::Heidenhain;
    const auto s = ControllerFamily::Siemens;
    const auto f = ControllerFamily::Fanuc;
    const std::string h_arcs =
        "L X+160 F1000\nCC X+160 Y+40\nC X+200 Y+40 DR+\nL Y+160\nCC X+160 Y+160\nC X+160 Y+200 DR+\nL X+40\n"
        "CC X+40 Y+160\nC X+0 Y+160 DR+\nL Y+0\n";
    const std::string h_lines = "L X+160 F1000\nL X+200 Y+40\nL Y+160\nL X+160 Y+200\nL X+40\nL X+0 Y+160\nL Y+0\n";
    const std::string s_arcs =
        "G1 X160 F1000\nG3 X200 Y40 CR=40\nG1 Y160\nG3 X160 Y200 CR=40\nG1 X40\nG3 X0 Y160 CR=40\nG1 Y0\n";
    const std::string s_lines = "G1 X160 F1000\nX200 Y40\nY160\nX160 Y200\nX40\nX0 Y160\nY0\n";
    const std::string f_arcs =
        "G1 X160. F1000.\nG3 X200. Y40. R40.\nG1 Y160.\nG3 X160. Y200. R40.\nG1 X40.\nG3 X0 Y160. R40.\nG1 Y0\n";
    const std::string f_lines = "G1 X160. F1000.\nX200. Y40.\nY160.\nX160. Y200.\nX40.\nX0 Y160.\nY0\n";
    // A chamfer of 40 along each leg of a right angle is 40 * sqrt(2) long.
    const std::string hypotenuse = number(40.0 * std::sqrt(2.0));
    return {
        {"RND R40", h, heidenhain("L X+200 F1000\nRND R40\nL Y+200\nRND R40\nL X+0\nRND R40\nL Y+0\n"),
         heidenhain(h_arcs)},
        {"RND R40 F200", h, heidenhain("L X+200 F1000\nRND R40 F200\nL Y+200\nRND R40 F200\nL X+0\nRND R40 F200\nL Y+0\n"),
         heidenhain("L X+160 F1000\nCC X+160 Y+40\nC X+200 Y+40 DR+ F200\nL Y+160 F1000\nCC X+160 Y+160\n"
                    "C X+160 Y+200 DR+ F200\nL X+40 F1000\nCC X+40 Y+160\nC X+0 Y+160 DR+ F200\nL Y+0 F1000\n")},
        {"CHF 40", h, heidenhain("L X+200 F1000\nCHF 40\nL Y+200\nCHF 40\nL X+0\nCHF 40\nL Y+0\n"), heidenhain(h_lines)},
        {"RND R40 before CC", h,
         heidenhain("L X+200 F1000\nRND R40\nCC X+100 Y+100\nL Y+200\nRND R40\nF1000\nL X+0\nRND R40\nL Y+0\n"),
         heidenhain(h_arcs)},
        {"RND=40", s, siemens("G1 X200 F1000 RND=40\nY200 RND=40\nX0 RND=40\nY0\n"), siemens(s_arcs)},
        {"RNDM=40", s, siemens("RNDM=40\nG1 X200 F1000\nY200\nX0 RNDM=0\nY0\n"),
         siemens("G1 X160 F1000\nG3 X200 Y40 CR=40\nG1 Y160\nG3 X160 Y200 CR=40\nG1 X0\nY0\n")},
        {"RND=40 FRC=200", s, siemens("G1 X200 F1000 RND=40 FRC=200\nY200 RND=40\nX0\nY0\n"),
         siemens("G1 X160 F1000\nG3 X200 Y40 CR=40 F200\nG1 Y160 F1000\nG3 X160 Y200 CR=40\nG1 X0\nY0\n")},
        {"FRCM=200", s, siemens("FRCM=200\nG1 X200 F1000 RND=40\nY200 RND=40\nX0\nY0\n"),
         siemens("G1 X160 F1000\nG3 X200 Y40 CR=40 F200\nG1 Y160 F1000\nG3 X160 Y200 CR=40 F200\nG1 X0 F1000\nY0\n")},
        {"CHR=40", s, siemens("G1 X200 F1000 CHR=40\nY200 CHR=40\nX0 CHR=40\nY0\n"), siemens(s_lines)},
        {"CHF=", s, siemens("G1 X200 F1000 CHF=" + hypotenuse + "\nY200 CHF=" + hypotenuse + "\nX0 CHF=" + hypotenuse +
                            "\nY0\n"),
         siemens(s_lines)},
        {",R40.", f, fanuc("G1 X200. F1000. ,R40.\nY200. ,R40.\nX0 ,R40.\nY0\n"), fanuc(f_arcs)},
        {",C40.", f, fanuc("G1 X200. F1000. ,C40.\nY200. ,C40.\nX0 ,C40.\nY0\n"), fanuc(f_lines)},
    };
}

TEST(Corners, EachFormTimesAsItsWrittenOutTwin) {
    for (const Case& c : square_cases()) {
        SCOPED_TRACE(c.label);
        const Outcome with = estimate(c.with, c.family);
        const Outcome twin = estimate(c.twin, c.family);
        EXPECT_TRUE(with.findings.empty()) << joined(with.findings);
        EXPECT_TRUE(twin.findings.empty()) << joined(twin.findings);
        EXPECT_NEAR(with.seconds, twin.seconds, 1e-6);
    }
    // A corner at another angle: a turn of 60 degrees rounded with radius 10
    // meets the legs tan(30) * 10 from the corner.
    const double cut = 10.0 * std::tan(3.14159265358979323846 / 6.0);
    const double ux = 0.5, uy = std::sqrt(3.0) / 2.0;
    const std::string end = "X" + number(100.0 + 100.0 * ux) + " Y" + number(100.0 * uy);
    const Outcome oblique = estimate(fanuc("G1 X100. F800. ,R10.\n" + end + "\n"), ControllerFamily::Fanuc);
    const Outcome written = estimate(fanuc("G1 X" + number(100.0 - cut) + " F800.\nG3 X" + number(100.0 + cut * ux) +
                                           " Y" + number(cut * uy) + " R10.\nG1 " + end + "\n"),
                                     ControllerFamily::Fanuc);
    EXPECT_TRUE(oblique.findings.empty()) << joined(oblique.findings);
    EXPECT_NEAR(oblique.seconds, written.seconds, 1e-6);
    // The cut corners are shorter than the sharp ones.
    const Outcome sharp = estimate(fanuc("G1 X200. F1000.\nY200.\nX0\nY0\n"), ControllerFamily::Fanuc);
    EXPECT_LT(estimate(square_cases().back().with, ControllerFamily::Fanuc).seconds, sharp.seconds - 1.0);
}

// Corners beside arcs, at F1000 from X0 Y0 (the rounding points worked out
// by hand, to six places):
// - line to arc: X0 to X100, then the half circle clockwise about X140 Y0
//   to X180; a rounding of 25 turns about X80 Y25 (65 from the arc's
//   centre, 25 above the line) from X80 Y0 to X103.076923 Y15.384615;
// - arc to line: its mirror, the half circle clockwise about X40 Y0 to X80,
//   then the line to X180; the rounding turns about X100 Y25 from
//   X76.923077 Y15.384615 to X100 Y0;
// - arc to arc: a quarter circle clockwise about X40 Y0 to X40 Y40, then a
//   half circle counter-clockwise about X80 Y40 to X120 Y40; a rounding of
//   10 turns clockwise about X31.291713 Y28.708287 (30 from the first
//   centre, 50 from the second) from X28.388951 Y38.277716 to X41.033370
//   Y30.966630;
// - chamfers 20 along each leg: on the first half circle from X100 Y0 the
//   point 20 away is X105 Y19.364917, on the second from X80 Y0 it is X75
//   Y19.364917; 10 along each arc of the quarter and half circle it is
//   X30.078433 Y38.75 and X41.25 Y30.078433, a chamfer 10 * sqrt(2) long.
std::vector<Case> beside_arc_cases() {
    const auto h = ControllerFamily::Heidenhain;
    const auto s = ControllerFamily::Siemens;
    const auto f = ControllerFamily::Fanuc;
    const std::string h_line_arc =
        "L X+80 F1000\nCC X+80 Y+25\nC X+103.076923 Y+15.384615 DR+\nCC X+140 Y+0\nC X+180 Y+0 DR-\n";
    const std::string h_arc_line =
        "CC X+40 Y+0\nC X+76.923077 Y+15.384615 DR- F1000\nCC X+100 Y+25\nC X+100 Y+0 DR+\nL X+180\n";
    const std::string h_arc_arc =
        "CC X+40 Y+0\nC X+28.388951 Y+38.277716 DR- F1000\nCC X+31.291713 Y+28.708287\n"
        "C X+41.033370 Y+30.966630 DR-\nCC X+80 Y+40\nC X+120 Y+40 DR+\n";
    const std::string s_line_arc = "G1 X80 F1000\nG3 X103.076923 Y15.384615 I0 J25\nG2 X180 Y0 I36.923077 J-15.384615\n";
    const std::string s_arc_line = "G2 X76.923077 Y15.384615 I40 J0 F1000\nG3 X100 Y0 I23.076923 J9.615385\nG1 X180\n";
    const std::string s_arc_arc =
        "G2 X28.388951 Y38.277716 I40 J0 F1000\nG2 X41.033370 Y30.966630 I2.902762 J-9.569429\n"
        "G3 X120 Y40 I38.966630 J9.033370\n";
    const std::string f_line_arc =
        "G1 X80. F1000.\nG3 X103.076923 Y15.384615 I0 J25.\nG2 X180. Y0 I36.923077 J-15.384615\n";
    const std::string f_arc_line = "G2 X76.923077 Y15.384615 I40. J0 F1000.\nG3 X100. Y0 I23.076923 J9.615385\nG1 X180.\n";
    const std::string h_ct_line =
        "L X+100 F1000\nCC X+100 Y+40\nC X+139.752320 Y+35.555556 DR+\nCC X+144.721360 Y+35\n"
        "C X+144.721360 Y+40 DR-\nL X+200\n";
    const std::string s_ct_line =
        "G1 X100 F1000\nG3 X139.752320 Y35.555556 I0 J40\nG2 X144.721360 Y40 I4.969040 J-0.555556\nG1 X200\n";
    const std::string f_arc_arc =
        "G2 X28.388951 Y38.277716 I40. J0 F1000.\nG2 X41.033370 Y30.966630 I2.902762 J-9.569429\n"
        "G3 X120. Y40. I38.966630 J9.033370\n";
    return {
        {"TNC line to C", h, heidenhain("CC X+140 Y+0\nL X+100 F1000\nRND R25\nC X+180 Y+0 DR-\n"), heidenhain(h_line_arc)},
        {"TNC line to CR", h, heidenhain("L X+100 F1000\nRND R25\nCR X+180 Y+0 R+40 DR-\n"), heidenhain(h_line_arc)},
        {"TNC C to line", h, heidenhain("CC X+40 Y+0\nC X+80 Y+0 DR- F1000\nRND R25\nL X+180\n"), heidenhain(h_arc_line)},
        {"TNC CR to line", h, heidenhain("CR X+80 Y+0 R+40 DR- F1000\nRND R25\nL X+180\n"), heidenhain(h_arc_line)},
        {"TNC C to C", h, heidenhain("CC X+40 Y+0\nC X+40 Y+40 DR- F1000\nRND R10\nCC X+80 Y+40\nC X+120 Y+40 DR+\n"),
         heidenhain(h_arc_arc)},
        {"840D line to G2", s, siemens("G1 X100 F1000 RND=25\nG2 X180 Y0 I40 J0\n"), siemens(s_line_arc)},
        {"840D line to CR=", s, siemens("G1 X100 F1000 RND=25\nG2 X180 Y0 CR=40\n"), siemens(s_line_arc)},
        {"840D G2 to line", s, siemens("G2 X80 Y0 I40 J0 F1000 RND=25\nG1 X180\n"), siemens(s_arc_line)},
        {"840D G2 to G3", s, siemens("G2 X40 Y40 I40 J0 F1000 RND=10\nG3 X120 Y40 I40 J0\n"), siemens(s_arc_arc)},
        {"840D RNDM= G2 to G3", s, siemens("RNDM=10\nG2 X40 Y40 I40 J0 F1000\nG3 X120 Y40 I40 J0 RNDM=0\n"),
         siemens(s_arc_arc)},
        {"Fanuc line to G2", f, fanuc("G1 X100. F1000. ,R25.\nG2 X180. Y0 R40.\n"), fanuc(f_line_arc)},
        {"Fanuc G2 to line", f, fanuc("G2 X80. Y0 R40. F1000. ,R25.\nG1 X180.\n"), fanuc(f_arc_line)},
        {"Fanuc G2 to G3", f, fanuc("G2 X40. Y40. I40. J0 F1000. ,R10.\nG3 X120. Y40. I40. J0\n"), fanuc(f_arc_arc)},
        {"840D CHR= line to G2", s, siemens("G1 X100 F1000 CHR=20\nG2 X180 Y0 I40 J0\n"),
         siemens("G1 X80 F1000\nX105 Y19.364917\nG2 X180 Y0 I35 J-19.364917\n")},
        {"840D CHF= G2 to G3", s, siemens("G2 X40 Y40 I40 J0 F1000 CHF=" + number(10.0 * std::sqrt(2.0)) +
                                          "\nG3 X120 Y40 I40 J0\n"),
         siemens("G2 X30.078433 Y38.75 I40 J0 F1000\nG1 X41.25 Y30.078433\nG3 X120 Y40 I38.75 J9.921567\n")},
        {"840D CHR= line to CR=", s, siemens("G1 X100 F1000 CHR=20\nG2 X180 Y0 CR=40\n"),
         siemens("G1 X80 F1000\nX105 Y19.364917\nG2 X180 Y0 I35 J-19.364917\n")},
        {"840D CHF= CR= to CR=", s, siemens("G2 X40 Y40 CR=40 F1000 CHF=" + number(10.0 * std::sqrt(2.0)) +
                                            "\nG3 X120 Y40 CR=40\n"),
         siemens("G2 X30.078433 Y38.75 I40 J0 F1000\nG1 X41.25 Y30.078433\nG3 X120 Y40 I38.75 J9.921567\n")},
        {"Fanuc ,C G2 to line", f, fanuc("G2 X80. Y0 R40. F1000. ,C20.\nG1 X180.\n"),
         fanuc("G2 X75. Y19.364917 I40. J0 F1000.\nG1 X100. Y0\nX180.\n")},
        {"Fanuc ,C G2 to G3", f, fanuc("G2 X40. Y40. I40. J0 F1000. ,C10.\nG3 X120. Y40. I40. J0\n"),
         fanuc("G2 X30.078433 Y38.75 I40. J0 F1000.\nG1 X41.25 Y30.078433\nG3 X120. Y40. I38.75 J9.921567\n")},
        // Tangential and three-point arcs are arcs as any other once their
        // centre is known: a tangential arc from X100 along X to X140 Y40 is
        // the quarter circle about X100 Y40; a rounding of 5 after it, into
        // the line on to X200, turns clockwise about X144.721360 Y35 (45
        // from the arc's centre, 5 below the line) from X139.752320
        // Y35.555556. The same circle through X128.284271 Y11.715729 by CIP.
        {"TNC CT to line", h, heidenhain("L X+100 F1000\nCT X+140 Y+40\nRND R5\nL X+200\n"), heidenhain(h_ct_line)},
        {"840D CT to line", s, siemens("G1 X100 F1000\nCT X140 Y40 RND=5\nG1 X200\n"), siemens(s_ct_line)},
        {"840D CIP to line", s, siemens("G1 X100 F1000\nCIP X140 Y40 I1=128.284271 J1=11.715729 RND=5\nG1 X200\n"),
         siemens(s_ct_line)},
        {"840D line to CIP", s, siemens("G1 X100 F1000 RND=25\nCIP X180 Y0 I1=140 J1=40\n"), siemens(s_line_arc)},
        // A straight move to a polar point is a line as any other: along X
        // to X100, then on to X0 Y100, a turn of 135 degrees rounded with
        // radius 10 from X75.857864 about X75.857864 Y10.
        {"TNC LP to LP", h, heidenhain("CC X+0 Y+0\nLP PR+100 PA+0 F1000\nRND R10\nLP PR+100 PA+90\n"),
         heidenhain("L X+75.857864 F1000\nCC X+75.857864 Y+10\nC X+82.928932 Y+17.071068 DR+\nL X+0 Y+100\n")},
        {"840D AP= RP= lines", s, siemens("G1 AP=0 RP=100 F1000 RND=10\nAP=90 RP=100\n"),
         siemens("G1 X75.857864 F1000\nG3 X82.928932 Y17.071068 CR=10\nG1 X0 Y100\n")},
        // Modal rounding passes a tangential join without a word.
        {"840D RNDM= across a tangential join", s, siemens("RNDM=5\nG1 X100 F1000\nG2 X140 Y-40 I0 J-40 RNDM=0\n"),
         siemens("G1 X100 F1000\nG2 X140 Y-40 I0 J-40\n")},
        // Corners in the other main planes: G18 (Z, X), G19 (Y, Z), and a
        // TNC whose tool axis is Y.
        {"Fanuc G18 ,R", f, fanuc("G18 G1 X100. F1000. ,R10.\nZ-100.\n"),
         fanuc("G18 G1 X90. F1000.\nG3 X100. Z-10. I0 K-10.\nG1 Z-100.\n")},
        {"840D G19 RND=", s, siemens("G19 G1 Y100 F1000 RND=10\nZ100\n"),
         siemens("G19 G1 Y90 F1000\nG3 Y100 Z10 CR=10\nG1 Z100\n")},
        {"TNC tool axis Y", h, heidenhain_y("L X+100 F1000\nRND R10\nL Z-100\n"),
         heidenhain_y("L X+90 F1000\nCC X+90 Z-10\nC X+100 Z-10 DR+\nL Z-100\n")},
    };
}

TEST(Corners, BesideArcsEachFormTimesAsItsWrittenOutTwin) {
    for (const Case& c : beside_arc_cases()) {
        SCOPED_TRACE(c.label);
        const Outcome with = estimate(c.with, c.family);
        const Outcome twin = estimate(c.twin, c.family);
        EXPECT_TRUE(with.findings.empty()) << joined(with.findings);
        EXPECT_TRUE(twin.findings.empty()) << joined(twin.findings);
        EXPECT_NEAR(with.seconds, twin.seconds, 1e-6);
    }
}

// Each corner that is not cut is said once and timed sharp: the program
// times as itself without the rounding or chamfer, findings aside.
TEST(Corners, CornersThatCannotBeCutStaySharpAndAreSaid) {
    const auto h = ControllerFamily::Heidenhain;
    const auto s = ControllerFamily::Siemens;
    struct Bad {
        const char* label;
        ControllerFamily family;
        std::string with;
        std::string sharp;
        const char* code;
    };
    const Bad cases[] = {
        {"RND R0", h, heidenhain("L X+200 F1000\nRND R0\nL Y+200\n"), heidenhain("L X+200 F1000\nL Y+200\n"),
         "interp.corner-not-cut"},
        {"RND larger than a leg", h, heidenhain("L X+100 F1000\nRND R150\nL Y+200\n"),
         heidenhain("L X+100 F1000\nL Y+200\n"), "interp.corner-does-not-fit"},
        {"CHF larger than a leg", h, heidenhain("L X+100 F1000\nCHF 40\nL Y+30\n"),
         heidenhain("L X+100 F1000\nL Y+30\n"), "interp.corner-does-not-fit"},
        {"CHF between arcs", h,
         heidenhain("L X+100 F1000\nCC X+150 Y+0\nC X+200 Y+0 DR+\nCHF 5\nCC X+250 Y+0\nC X+300 Y+0 DR+\n"),
         heidenhain("L X+100 F1000\nCC X+150 Y+0\nC X+200 Y+0 DR+\nCC X+250 Y+0\nC X+300 Y+0 DR+\n"),
         "interp.chamfer-beside-arc"},
        {"CHF between a line and an arc", h, heidenhain("L X+100 F1000\nCHF 5\nCC X+140 Y+0\nC X+180 Y+0 DR-\n"),
         heidenhain("L X+100 F1000\nCC X+140 Y+0\nC X+180 Y+0 DR-\n"), "interp.chamfer-beside-arc"},
        {"RND R0 before an arc", h, heidenhain("L X+100 F1000\nRND R0\nCC X+140 Y+0\nC X+180 Y+0 DR-\n"),
         heidenhain("L X+100 F1000\nCC X+140 Y+0\nC X+180 Y+0 DR-\n"), "interp.corner-not-cut"},
        {"RND beyond the line before an arc", h, heidenhain("L X+100 F1000\nRND R1000\nCC X+140 Y+0\nC X+180 Y+0 DR-\n"),
         heidenhain("L X+100 F1000\nCC X+140 Y+0\nC X+180 Y+0 DR-\n"), "interp.corner-does-not-fit"},
        {"RND beyond an arc", h,
         heidenhain("CC X+40 Y+0\nC X+40 Y+40 DR- F1000\nRND R60\nCC X+80 Y+40\nC X+120 Y+40 DR+\n"),
         heidenhain("CC X+40 Y+0\nC X+40 Y+40 DR- F1000\nCC X+80 Y+40\nC X+120 Y+40 DR+\n"),
         "interp.corner-does-not-fit"},
        {"RND before a side arc", h, heidenhain("L X+20 F1000\nRND R5\nCC X+20 Z+20\nC X+40 Z+20 DR-\n"),
         heidenhain("L X+20 F1000\nCC X+20 Z+20\nC X+40 Z+20 DR-\n"), "interp.corner-not-cut"},
        // A tangential arc leaves the move before it tangentially: no corner.
        {"RND before CT", h, heidenhain("L X+100 F1000\nRND R5\nCT X+140 Y+40\n"),
         heidenhain("L X+100 F1000\nCT X+140 Y+40\n"), "interp.corner-tangent"},
        {"RND= before CT", s, siemens("G1 X100 F1000 RND=5\nCT X140 Y40\n"), siemens("G1 X100 F1000\nCT X140 Y40\n"),
         "interp.corner-tangent"},
        {"CHF straight on", h, heidenhain("L X+100 F1000\nCHF 10\nL X+200\n"), heidenhain("L X+100 F1000\nL X+200\n"),
         "interp.corner-tangent"},
        {"CHR= where a line touches an arc", s, siemens("G1 X100 F1000 CHR=10\nG2 X140 Y-40 I0 J-40\n"),
         siemens("G1 X100 F1000\nG2 X140 Y-40 I0 J-40\n"), "interp.corner-tangent"},
        {",R where a line touches an arc", ControllerFamily::Fanuc, fanuc("G1 X100. F1000. ,R10.\nG2 X140. Y-40. R40.\n"),
         fanuc("G1 X100. F1000.\nG2 X140. Y-40. R40.\n"), "interp.corner-tangent"},
        {"RND beyond the line after an arc", h, heidenhain("CC X+40 Y+0\nC X+80 Y+0 DR- F1000\nRND R300\nL X+180\n"),
         heidenhain("CC X+40 Y+0\nC X+80 Y+0 DR- F1000\nL X+180\n"), "interp.corner-does-not-fit"},
        {"RND between an arc and a tool change", h,
         heidenhain("CC X+40 Y+0\nC X+80 Y+0 DR- F1000\nRND R25\nTOOL CALL 2 Z S3000\nL X+180 F1000\n"),
         heidenhain("CC X+40 Y+0\nC X+80 Y+0 DR- F1000\nTOOL CALL 2 Z S3000\nL X+180 F1000\n"),
         "interp.corner-not-cut"},
        {"RND before CP", h, heidenhain("CC X+0 Y+0\nLP PR+50 PA+0 F1000\nRND R10\nCP PA+90 DR+\n"),
         heidenhain("CC X+0 Y+0\nLP PR+50 PA+0 F1000\nCP PA+90 DR+\n"), "interp.corner-not-cut"},
        {"RND after a helical CT", h, heidenhain("L X+100 F1000\nCT X+140 Y+40 Z-5\nRND R5\nL X+200\n"),
         heidenhain("L X+100 F1000\nCT X+140 Y+40 Z-5\nL X+200\n"), "interp.corner-not-cut"},
        {"RND before a tool change", h, heidenhain("L X+200 F1000\nRND R40\nTOOL CALL 2 Z S3000\nL Y+200 F1000\n"),
         heidenhain("L X+200 F1000\nTOOL CALL 2 Z S3000\nL Y+200 F1000\n"), "interp.corner-not-cut"},
        {"RND at the end", h, heidenhain("L X+200 F1000\nRND R40\n"), heidenhain("L X+200 F1000\n"),
         "interp.corner-not-cut"},
        {"RND= on a rapid move", s, siemens("G0 X200 RND=10\nG1 Y200 F1000\n"), siemens("G0 X200\nG1 Y200 F1000\n"),
         "interp.corner-not-cut"},
        {"RND= before a helix", s, siemens("G1 X200 F1000 RND=10\nG1 Y200 Z-5\n"), siemens("G1 X200 F1000\nG1 Y200 Z-5\n"),
         "interp.corner-not-cut"},
        {"RND= before a helical arc", s, siemens("G1 X100 F1000 RND=10\nG2 X180 Y0 Z-5 I40 J0\n"),
         siemens("G1 X100 F1000\nG2 X180 Y0 Z-5 I40 J0\n"), "interp.corner-not-cut"},
        {"RND= on a helical arc", s, siemens("G2 X80 Y0 Z-5 I40 J0 F1000 RND=10\nG1 X180\n"),
         siemens("G2 X80 Y0 Z-5 I40 J0 F1000\nG1 X180\n"), "interp.corner-not-cut"},
        {"RND= on a polar arc", s, siemens("G1 X50 F1000\nG2 AP=90 RP=50 RND=10\nG1 X0 Y0\n"),
         siemens("G1 X50 F1000\nG2 AP=90 RP=50\nG1 X0 Y0\n"), "interp.corner-not-cut"},
        {"RND= before an arc in another plane", s, siemens("G1 X100 F1000 RND=10\nG18 G2 X140 Z40 I20 K20\n"),
         siemens("G1 X100 F1000\nG18 G2 X140 Z40 I20 K20\n"), "interp.corner-not-cut"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome with = estimate(c.with, c.family);
        const Outcome sharp = estimate(c.sharp, c.family);
        EXPECT_TRUE(sharp.findings.empty()) << joined(sharp.findings);
        ASSERT_EQ(with.findings.size(), 1u) << joined(with.findings);
        EXPECT_TRUE(has_code(with, c.code)) << joined(with.findings);
        EXPECT_TRUE(with.findings[0].find(" 2 x1 ") != std::string::npos) << with.findings[0];  // a warning
        EXPECT_NEAR(with.seconds, sharp.seconds, 1e-6);
    }
}

}  // namespace corners
}  // namespace tarn

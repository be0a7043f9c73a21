// Forms the controls print or accept that read like another form of the same
// job: a HEIDENHAIN circle without its end point, feeds taken from Q
// parameters written glued or apart, FN and LBL glued to their numbers,
// probe and cycle names in another language; the Siemens operators MOD and
// DIV and the constants TRUE and FALSE. Each is timed against the same job
// written out the plain way.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tarn/session/session.hpp"
#include "tarn/test/program_sets.hpp"
#include "tarn/test/written_forms.hpp"

namespace tarn {
// A namespace of its own: the tests are compiled as one unity source.
namespace control_forms {

using test::estimate;
using test::has_code;
using test::joined;
using test::expect_same;
using test::Outcome;

// ---------------------------------------------------------------------------
// HEIDENHAIN circles

const std::string kHead = "0 BEGIN PGM CIRCLES MM\n1 TOOL CALL 1 Z S3000\n2 L X+0 Y+0 Z+5 R0 FMAX M3\n";
const std::string kTail = "L Z+50 R0 FMAX M30\nEND PGM CIRCLES MM\n";

// Each circle written without its end point, with it (back where it starts),
// and as a polar circle of a whole turn: the same time, no finding.
TEST(ControlForms, HeidenhainCircleWithoutEndPoint) {
    struct Case {
        std::string label;
        std::string without;  // C without an end point
        std::string with;     // the same circle with its end point
        std::string polar;    // the same circle as CP with its angle
    };
    const std::vector<Case> cases = {
        {"counter-clockwise at its feed", "CC X+0 Y+0\nL X+100 Y+0 F600\nC DR+ F600\n",
         "CC X+0 Y+0\nL X+100 Y+0 F600\nC X+100 Y+0 DR+ F600\n", "CC X+0 Y+0\nL X+100 Y+0 F600\nCP IPA+360 DR+ F600\n"},
        {"clockwise, feed kept from before", "L X+20 Y+10 F900\nCC X+40 Y+10\nC DR-\n",
         "L X+20 Y+10 F900\nCC X+40 Y+10\nC X+20 Y+10 DR-\n", "L X+20 Y+10 F900\nCC X+40 Y+10\nCP IPA-360 DR-\n"},
        {"three circles round one pole", "CC X+0 Y+0\nL X+100 Y+0 F600\nC DR+\nC DR+\nC DR+\n",
         "CC X+0 Y+0\nL X+100 Y+0 F600\nC X+100 Y+0 DR+\nC X+100 Y+0 DR+\nC X+100 Y+0 DR+\n",
         "CC X+0 Y+0\nL X+100 Y+0 F600\nCP IPA+360 DR+\nCP IPA+360 DR+\nCP IPA+360 DR+\n"},
        {"direction kept from the circle before", "CC X+0 Y+0\nL X+50 Y+0 F600\nC X+0 Y+50 DR+\nC\n",
         "CC X+0 Y+0\nL X+50 Y+0 F600\nC X+0 Y+50 DR+\nC X+0 Y+50\n",
         "CC X+0 Y+0\nL X+50 Y+0 F600\nC X+0 Y+50 DR+\nCP IPA+360\n"},
        {"pole at the position (CC alone)", "L X+30 Y+0 F600\nCC\nL X+60 Y+0\nC DR+\n",
         "L X+30 Y+0 F600\nCC\nL X+60 Y+0\nC X+60 Y+0 DR+\n", "L X+30 Y+0 F600\nCC\nL X+60 Y+0\nCP IPA+360 DR+\n"},
        {"incremental pole", "L X+10 Y+10 F600\nCC IX+25 IY+0\nC DR+ F450\n",
         "L X+10 Y+10 F600\nCC IX+25 IY+0\nC X+10 Y+10 DR+ F450\n",
         "L X+10 Y+10 F600\nCC IX+25 IY+0\nCP IPA+360 DR+ F450\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome with = estimate(kHead + c.with + kTail, ControllerFamily::Heidenhain);
        EXPECT_TRUE(with.findings.empty()) << joined(with.findings);
        expect_same(estimate(kHead + c.without + kTail, ControllerFamily::Heidenhain), with, true);
        // The polar end point is computed from its angle: equal to rounding.
        expect_same(estimate(kHead + c.polar + kTail, ControllerFamily::Heidenhain), with, true, 1e-6);
    }
    // A circle of radius 100 at F600 takes over a minute: the circle is timed.
    const Outcome line_only = estimate(kHead + "L X+100 Y+0 F600\n" + kTail, ControllerFamily::Heidenhain);
    const Outcome circle = estimate(kHead + cases[0].without + kTail, ControllerFamily::Heidenhain);
    EXPECT_GT(circle.seconds - line_only.seconds, 2 * 3.14159 * 100 / 600 * 60);
}

// A torus-like program: a small arc about a pole in the ZX plane, then a
// full circle in the working plane, again and again. Both are timed, the side
// arcs in their own plane; each circle runs round the point the side arc ends
// at, and a line after a side arc has its true length.
TEST(ControlForms, HeidenhainArcsOutsideThePlaneAreTimedInTheirPlane) {
    const std::string torus = "0 BEGIN PGM TORUS MM\n1 TOOL CALL 1 Z S3000\n2 L X+50 Y+0 Z+0 R0 FMAX M3\n3 LBL 1\n"
                              "4 CC X+0 Z+0\n5 CP IPA+1 DR+ F500\n6 CC X+0 Y+0\n7 C DR+ F500\n8 LBL 0\n"
                              "9 CALL LBL 1 REP 79\n10 L Z+100 R0 FMAX M30\n11 END PGM TORUS MM\n";
    const Outcome run = estimate(torus, ControllerFamily::Heidenhain);
    double circles = 0.0;  // seconds at F500
    for (int k = 1; k <= 80; ++k) circles += 2.0 * 3.14159265358979 * 50.0 * std::cos(k * 3.14159265358979 / 180.0);
    circles *= 60.0 / 500.0;
    const double side_arcs = 80 * 50.0 * 3.14159265358979 / 180.0 * 60.0 / 500.0;
    EXPECT_GT(run.seconds, circles + side_arcs);
    EXPECT_LT(run.seconds, (circles + side_arcs) * 1.2 + 30.0);
    EXPECT_TRUE(run.findings.empty()) << joined(run.findings);

    // A semicircle in ZX and a whole circle about a ZX pole time as the
    // same arcs written in G18.
    const std::string side = "0 BEGIN PGM SIDE MM\n1 TOOL CALL 1 Z S3000\n2 L X+0 Y+0 Z+0 R0 FMAX M3\n"
                             "3 CC X+20 Z+0\n4 C X+40 Z+0 DR+ F500\n5 L X+0 Z+0 R0 FMAX\n"
                             "6 CP IPA+360 DR- F500\n7 L Z+100 R0 FMAX M30\n8 END PGM SIDE MM\n";
    const std::string g18 = "T1 M6\nS3000 M3\nG90 G0 X0 Y0 Z0\nG18 G3 X40. Z0 R20. F500.\nG0 X0 Z0\n"
                            "G2 I20. F500.\nG17 G0 Z100.\nM30\n";
    const Outcome side_run = estimate(side, ControllerFamily::Heidenhain);
    EXPECT_TRUE(side_run.findings.empty()) << joined(side_run.findings);
    const Outcome g18_run = estimate(g18, ControllerFamily::Fanuc);
    EXPECT_TRUE(g18_run.findings.empty()) << joined(g18_run.findings);
    EXPECT_NEAR(side_run.seconds, g18_run.seconds, 1e-6);
    EXPECT_GT(side_run.seconds, 2 * 3.14159 * 20.0 * 1.5 / 500.0 * 60.0);

    // A quarter turn in ZX about X+10 Z+0 from X+60 Z+0 ends at X+10 Z-50;
    // the line on from there is 100 long, as from the same point reached by
    // a straight move.
    const std::string head = "0 BEGIN PGM SIDE MM\n1 TOOL CALL 1 Z S3000\n2 L X+60 Y+0 Z+0 R0 FMAX M3\n";
    const std::string tail = "9 L Z+100 R0 FMAX M30\n10 END PGM SIDE MM\n";
    const auto line_seconds = [&](const std::string& to_start) {
        const Outcome with = estimate(head + to_start + "5 L X+110 Z-50 F600\n" + tail, ControllerFamily::Heidenhain);
        const Outcome without = estimate(head + to_start + tail, ControllerFamily::Heidenhain);
        return with.seconds - without.seconds;
    };
    const double after_arc = line_seconds("3 CC X+10 Z+0\n4 CP IPA+90 DR+ F600\n");
    const double after_line = line_seconds("3 L X+10 Z-50 FMAX\n");
    EXPECT_NEAR(after_arc, after_line, 0.05);
    EXPECT_GT(after_arc, 100.0 / 600.0 * 60.0);

    // A side arc with a zero radius (its pole on the start) is said and made
    // a straight move; the run goes on.
    const Outcome zero = estimate(head + "3 CC X+60 Z+0\n4 C X+80 Z+0 DR+ F600\n" + tail, ControllerFamily::Heidenhain);
    EXPECT_TRUE(has_code(zero, "interp.arc-zero-radius")) << joined(zero.findings);
    EXPECT_GT(zero.seconds, 20.0 / 600.0 * 60.0);
}

// A tangential arc whose end point names the axis across the working plane
// lies in the plane of its two axes, tangent there to the move before it:
// timed as the same arc written about its centre, and in G18 or G19.
TEST(ControlForms, HeidenhainTangentialArcInASidePlane) {
    const std::string head = "0 BEGIN PGM CT MM\n1 TOOL CALL 1 Z S3000\n2 L X+0 Y+0 Z+0 R0 FMAX M3\n";
    const std::string tail = "L Z+100 R0 FMAX M30\nEND PGM CT MM\n";
    const std::string g_head = "T1 M6\nS3000 M3\nG90 G0 X0 Y0 Z0\n";
    const std::string g_tail = "G17 G0 Z100.\nM30\n";
    struct Case {
        const char* label;
        std::string ct;
        std::string centre;  // the same arc about its centre
        std::string g;       // in G18 or G19
    };
    const Case cases[] = {
        // Along X, then a quarter turn up to Z+20 about X+20 Z+20.
        {"ZX after a line", "L X+20 F500\nCT X+40 Z+20\n", "L X+20 F500\nCC X+20 Z+20\nC X+40 Z+20 DR-\n",
         "G1 X20. F500.\nG18 G2 X40. Z20. R20.\n"},
        // Along Y, then a quarter turn up to Z+20 about Y+20 Z+20.
        {"YZ after a line", "L Y+20 F500\nCT Y+40 Z+20\n", "L Y+20 F500\nCC Y+20 Z+20\nC Y+40 Z+20 DR+\n",
         "G1 Y20. F500.\nG19 G3 Y40. Z20. R20.\n"},
        // A half circle in ZX, then on tangentially into the opposite half
        // circle about X+60 Z+0.
        {"ZX after a side arc", "CC X+20 Z+0\nC X+40 Z+0 DR+ F500\nCT X+80 Z+0\n",
         "CC X+20 Z+0\nC X+40 Z+0 DR+ F500\nCC X+60 Z+0\nC X+80 Z+0 DR-\n",
         "G18 G3 X40. Z0 R20. F500.\nG2 X80. Z0 R20.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome ct = estimate(head + c.ct + tail, ControllerFamily::Heidenhain);
        EXPECT_TRUE(ct.findings.empty()) << joined(ct.findings);
        const Outcome centre = estimate(head + c.centre + tail, ControllerFamily::Heidenhain);
        EXPECT_TRUE(centre.findings.empty()) << joined(centre.findings);
        EXPECT_NEAR(ct.seconds, centre.seconds, 1e-6);
        const Outcome g = estimate(g_head + c.g + g_tail, ControllerFamily::Fanuc);
        EXPECT_TRUE(g.findings.empty()) << joined(g.findings);
        EXPECT_NEAR(ct.seconds, g.seconds, 1e-6);
    }
}

// A tangential arc after an arc about the pole takes its tangent from where
// that circle ends, not from the move before it: along X to X50, a quarter
// circle about the origin to Y50, then on tangentially round to X-50.
TEST(ControlForms, TangentialArcAfterAPolarArc) {
    const std::string h_head = "0 BEGIN PGM CT MM\n1 TOOL CALL 1 Z S3000\n2 L X+0 Y+0 Z+0 R0 FMAX M3\n";
    const std::string h_tail = "L Z+100 R0 FMAX M30\nEND PGM CT MM\n";
    const std::string s_head = "G54 G90 G17 G71 G94\nT1 D1 M6\nS3000 M3\nG0 X0 Y0 Z0\n";
    const std::string s_tail = "G0 Z100\nM30\n";
    struct Case {
        const char* label;
        ControllerFamily family;
        std::string ct;
        std::string twin;
    };
    const Case cases[] = {
        {"CT after CP", ControllerFamily::Heidenhain,
         h_head + "CC X+0 Y+0\nL X+50 F1000\nCP IPA+90 DR+\nCT X-50 Y+0\n" + h_tail,
         h_head + "CC X+0 Y+0\nL X+50 F1000\nCP IPA+90 DR+\nC X-50 Y+0 DR+\n" + h_tail},
        {"CT after G3 AP= RP=", ControllerFamily::Siemens, s_head + "G1 X50 F1000\nG3 AP=90 RP=50\nCT X-50 Y0\n" + s_tail,
         s_head + "G1 X50 F1000\nG3 AP=90 RP=50\nG3 X-50 Y0 CR=50\n" + s_tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome ct = estimate(c.ct, c.family);
        const Outcome twin = estimate(c.twin, c.family);
        EXPECT_TRUE(ct.findings.empty()) << joined(ct.findings);
        EXPECT_TRUE(twin.findings.empty()) << joined(twin.findings);
        EXPECT_NEAR(ct.seconds, twin.seconds, 1e-6);
    }
}

// A comment wrapped over lines that begin with a blank is one comment, even
// where a wrapped line begins with a number: the program runs on to its end.
TEST(ControlForms, HeidenhainWrappedCommentWithNumbers) {
    const std::string head = "0 BEGIN PGM WRAP MM\n";
    const std::string tail = "2 TOOL CALL 1 Z S3000\n3 L X+0 Y+0 Z+5 R0 FMAX M3\n4 L X+600 F600\n"
                             "5 L Z+50 R0 FMAX M30\n6 END PGM WRAP MM\n";
    const Outcome one_line = estimate(
        head + "1 ; licensed under the GPL, either version 3 of the License, or later; 5 M30 ends it\n" + tail,
        ControllerFamily::Heidenhain);
    EXPECT_TRUE(one_line.findings.empty()) << joined(one_line.findings);
    EXPECT_GT(one_line.seconds, 60.0);
    for (const char* wrapped : {"1 ; licensed under the GPL, either version ~\n 3 of the License, or later; ~\n"
                                " 5 M30 ends it\n",
                                "1 ; licensed under the GPL, either version ~\n\t3 of the License, or later; 5 M30 ends it\n",
                                "1 * licensed under the GPL, either version ~\n 3 of the License, or later; 5 M30 ends it\n"}) {
        SCOPED_TRACE(wrapped);
        expect_same(estimate(head + wrapped + tail, ControllerFamily::Heidenhain), one_line, false);
    }
}

// A circle without an end point and without a pole is what a circle with its
// end point and without a pole is: the same finding, no time for it.
TEST(ControlForms, HeidenhainCircleWithoutPole) {
    const Outcome with = estimate(kHead + "L X+100 Y+0 F600\nC X+100 Y+0 DR+\n" + kTail, ControllerFamily::Heidenhain);
    const Outcome without = estimate(kHead + "L X+100 Y+0 F600\nC DR+\n" + kTail, ControllerFamily::Heidenhain);
    EXPECT_FALSE(with.findings.empty());
    expect_same(without, with, true);
}

// ---------------------------------------------------------------------------
// HEIDENHAIN feeds in Q parameters, FN and LBL glued

// The code part of a line (before a ';' comment) and its comment.
std::pair<std::string, std::string> split_comment(const std::string& line) {
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) return {line, std::string()};
    return {line.substr(0, semicolon), line.substr(semicolon)};
}

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Every numeric feed word (F600, F+600) taken from a Q parameter set on the
// line after BEGIN PGM, the parameter written as `form` ("FQ", "F+Q", "F Q").
std::string feeds_in_q(const std::string& text, const std::string& form, std::size_t& moved) {
    std::map<std::string, int> q_of;
    std::vector<std::string> lines;
    for (const std::string& line : test::set_lines_of(text)) {
        auto [code, comment] = split_comment(line);
        for (std::size_t at = 0; at < code.size(); ++at) {
            if (code[at] != 'F' || (at > 0 && code[at - 1] != ' ')) continue;
            std::size_t digits = at + 1;
            if (digits < code.size() && code[digits] == '+') ++digits;
            std::size_t end = digits;
            while (end < code.size() && (is_digit(code[end]) || code[end] == '.')) ++end;
            if (end == digits || (end < code.size() && code[end] != ' ')) continue;
            const std::string value = code.substr(digits, end - digits);
            auto [it, added] = q_of.emplace(value, 900 + static_cast<int>(q_of.size()));
            const std::string word = form + std::to_string(it->second);
            code.replace(at, end - at, word);
            at += word.size();
            ++moved;
        }
        lines.push_back(code + comment);
    }
    std::string head;
    for (const auto& [value, q] : q_of) head += "Q" + std::to_string(q) + " = " + value + "\n";
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i] + "\n";
        if (i == 0) out += head;
    }
    return out;
}

// FN n: written FNn:, LBL n as LBLn and LBL "name" as LBL"name", outside
// comments.
std::string glue_fn_and_labels(const std::string& text, std::size_t& glued) {
    std::string out;
    for (const std::string& line : test::set_lines_of(text)) {
        auto [code, comment] = split_comment(line);
        for (const std::string word : {"FN ", "LBL "}) {
            for (std::size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
                const char next = at + word.size() < code.size() ? code[at + word.size()] : '\0';
                if (!is_digit(next) && next != '"') continue;
                code.erase(at + word.size() - 1, 1);
                ++glued;
            }
        }
        out += code + comment + "\n";
    }
    return out;
}

TEST(ControlForms, HeidenhainSamplesWithFeedsInQParameters) {
    std::size_t moved = 0;
    for (const char* form : {"FQ", "F+Q", "F Q"}) {
        SCOPED_TRACE(form);
        const auto in_q = [&](const std::string& text) { return feeds_in_q(text, form, moved); };
        // The Q lines moved the findings down: their texts stay.
        EXPECT_EQ(test::expect_samples_alike(ControllerFamily::Heidenhain, in_q, false), 6u);
    }
    EXPECT_GT(moved, 3 * 100u);
}

// The samples, and loops of label jumps, with FN and LBL glued to their
// numbers time as written apart.
TEST(ControlForms, HeidenhainFnAndLabelsGlued) {
    std::vector<std::pair<std::string, std::string>> programs;
    for (const test::SetSample& sample : test::load_set_samples()) {
        if (sample.family == ControllerFamily::Heidenhain) programs.emplace_back(sample.name, sample.text);
    }
    // Five passes of a loop on FN jumps, and a label called by CALL LBL.
    programs.emplace_back("loop",
                          kHead + "FN 0: Q1 = +0\nLBL 1\nL X+100 Y+0 F600\nL X+0 Y+0\nFN 1: Q1 = +Q1 + +1\n"
                                  "FN 12: IF +Q1 LT +5 GOTO LBL 1\nCALL LBL \"SQ\" REP 2\nFN 9: IF +0 EQU +0 GOTO LBL 9\n"
                                  "LBL \"SQ\"\nL X+50 F300\nL X+0\nLBL 0\nLBL 9\n" + kTail);
    std::size_t glued = 0;
    for (const auto& [name, text] : programs) {
        SCOPED_TRACE(name);
        const Outcome original = estimate(text, ControllerFamily::Heidenhain);
        ASSERT_GT(original.seconds, 0.0);
        expect_same(estimate(glue_fn_and_labels(text, glued), ControllerFamily::Heidenhain), original, true);
    }
    EXPECT_GT(glued, 15u);
    // The loop runs its five passes: longer than one pass by four more.
    const Outcome loop = estimate(programs.back().second, ControllerFamily::Heidenhain);
    EXPECT_TRUE(loop.findings.empty()) << joined(loop.findings);
    EXPECT_GT(loop.seconds, 5 * 200.0 / 600 * 60);
}

// Bad forms: a finding, never a crash, and no time made up.
TEST(ControlForms, HeidenhainBadGluedForms) {
    const struct {
        const char* body;
        const char* code;
    } cases[] = {
        {"L X+100 FQ\n", "interp.unknown-named"},  // and the move has no feed
        {"L X+100 FQ77\n", nullptr},  // an unset Q parameter: its own finding
        {"FN99: Q1 = 5\n", nullptr},
        {"LBL\nL X+100 F600\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Outcome outcome = estimate(kHead + c.body + kTail, ControllerFamily::Heidenhain);
        EXPECT_GE(outcome.seconds, 0.0);
        if (c.code != nullptr) {
            EXPECT_TRUE(has_code(outcome, c.code)) << joined(outcome.findings);
        }
    }
}

// A probe cycle and an older cycle named in another language read as named
// in English.
TEST(ControlForms, HeidenhainCycleNamesInAnyLanguage) {
    const std::string probe = "TCH PROBE 417 {name} ~\n  Q263=+0 ;1. POINT ~\n  Q305=1 ;TABLE\n";
    const std::string dwell = "CYCL DEF 9.0 {name}\nCYCL DEF 9.1 V.ZEIT 2\n";
    const auto with = [](std::string form, const std::string& name) {
        form.replace(form.find("{name}"), 6, name);
        return form;
    };
    const std::string body = "L X+100 Y+0 F600\n";
    const Outcome english =
        estimate(kHead + with(probe, "DATUM IN TS AXIS") + with(dwell, "DWELL TIME") + body + kTail,
                 ControllerFamily::Heidenhain);
    for (const auto& [probe_name, dwell_name] :
         std::vector<std::pair<std::string, std::string>>{{"BZPKT TS.-ACHSE", "VERWEILZEIT"},
                                                          {"VZTAŽ. BOD V OSE TS", "ČAS PRODLEVY"},
                                                          {"ORIGINE ASSE TS", "TEMPO SOSTA"}}) {
        SCOPED_TRACE(probe_name);
        expect_same(estimate(kHead + with(probe, probe_name) + with(dwell, dwell_name) + body + kTail,
                             ControllerFamily::Heidenhain),
                    english, true);
    }
}

// An unknown word that opens its line leaves the line out: the note beside
// the total names it, as an unknown command first in a Siemens block; a word
// the line goes on with after a known one does not.
TEST(ControlForms, HeidenhainUnknownWordOpeningALineIsNoted) {
    const struct {
        const char* body;
        const char* named;  // the word the note names, or none
    } cases[] = {
        {"CYCLE DEF 9.0 VERWEILZEIT\nCYCLE DEF 9.1 V.ZEIT 2\n", "CYCLE"},
        {"MILL X+10\n", "MILL"},
        {"L X+10 F600 ABC\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Session session;
        session.set_controller(ControllerFamily::Heidenhain);
        session.estimate(kHead + c.body + "L X+100 F600\n" + kTail, std::nullopt, RunOutputs{});
        const LeftOutMachining& left_out = session.last_analysis()->left_out;
        if (c.named == nullptr) {
            EXPECT_TRUE(left_out.empty());
            continue;
        }
        ASSERT_EQ(left_out.parts.size(), 1u);
        EXPECT_EQ(left_out.parts[0].kind, LeftOut::Command);
        EXPECT_EQ(left_out.parts[0].names, std::vector<std::string>{c.named});
        EXPECT_FALSE(left_out.surely_longer());
    }
}

// ---------------------------------------------------------------------------
// Siemens MOD, DIV, TRUE and FALSE

const std::string kSiemensHead = "G17 G90 G71 G94\nT1 D1 M6\nG0 X0 Y0 Z5 S3000 M3\nG1 Z-2 F500\n";

// A zig-zag of four passes that turns on the parity of its pass against the
// same passes written out.
TEST(ControlForms, SiemensModZigZag) {
    const std::string loop =
        "DEF INT PASS\nFOR PASS=1 TO 4\nIF PASS MOD 2 == 0\nG1 X0 F1000\nELSE\nG1 X100 F1000\nENDIF\n"
        "G1 Y=PASS*10\nENDFOR\nG0 Z50\nM30\n";
    const std::string written =
        "G1 X100 F1000\nG1 Y10\nG1 X0\nG1 Y20\nG1 X100\nG1 Y30\nG1 X0\nG1 Y40\nG0 Z50\nM30\n";
    const Outcome out = estimate(kSiemensHead + written, ControllerFamily::Siemens);
    EXPECT_TRUE(out.findings.empty()) << joined(out.findings);
    expect_same(estimate(kSiemensHead + loop, ControllerFamily::Siemens), out, false);
    // R parameters and the jump form alike.
    const std::string jumps =
        "R1=1\nLOOP1:\nIF R1 MOD 2==1 GOTOF ODD\nG1 X0 F1000\nGOTOF NEXT\nODD:\nG1 X100 F1000\nNEXT:\nG1 Y=R1*10\n"
        "R1=R1+1\nIF R1<=4 GOTOB LOOP1\nG0 Z50\nM30\n";
    expect_same(estimate(kSiemensHead + jumps, ControllerFamily::Siemens), out, false);
}

// DIV divides to the whole part; the value lands where the written number
// would.
TEST(ControlForms, SiemensDivAndTruth) {
    const struct {
        const char* form;
        const char* written;
    } cases[] = {
        {"R1=10\nG1 X=100 DIV R1 F500\n", "G1 X10 F500\n"},
        {"R1=7 DIV 2\nG1 X=R1*10 F500\n", "G1 X30 F500\n"},
        {"R1=-7 DIV 2\nG1 X=-R1*10 F500\n", "G1 X30 F500\n"},
        {"R1=7.9 DIV 2\nG1 X=R1*10 F500\n", "G1 X30 F500\n"},
        {"R1=17 MOD 5\nG1 X=R1*10 F500\n", "G1 X20 F500\n"},
        {"R1=2+3*7 DIV 2\nG1 X=R1 F500\n", "G1 X12 F500\n"},  // DIV binds as '/'
        {"DEF BOOL DONE=FALSE\nIF DONE==FALSE\nG1 X40 F500\nENDIF\n", "G1 X40 F500\n"},
        {"DEF BOOL DONE=TRUE\nIF NOT DONE\nG1 X90 F500\nENDIF\nG1 X40 F500\n", "G1 X40 F500\n"},
        {"IF TRUE GOTOF SKIP\nG1 X90 F500\nSKIP:\nG1 X40 F500\n", "G1 X40 F500\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const Outcome written = estimate(kSiemensHead + c.written + "M30\n", ControllerFamily::Siemens);
        const Outcome form = estimate(kSiemensHead + c.form + "M30\n", ControllerFamily::Siemens);
        EXPECT_TRUE(form.findings.empty()) << joined(form.findings);
        EXPECT_NEAR(form.seconds, written.seconds, 1e-9);
    }
    // By zero: a finding, no crash.
    for (const char* zero : {"R1=7 MOD 0\nG1 X=R1 F500\n", "R2=0\nG1 X=100 DIV R2 F500\n"}) {
        SCOPED_TRACE(zero);
        const Outcome out = estimate(kSiemensHead + zero + "M30\n", ControllerFamily::Siemens);
        EXPECT_FALSE(out.findings.empty());
        EXPECT_GE(out.seconds, 0.0);
    }
}

// ---------------------------------------------------------------------------
// Fanuc and Haas

const std::string kFanucHead = "O1000\nG90 G17 G21\nT1 M6\nS3000 M3\nG0 X0. Y0.\nG43 H1 Z50.\n";

// M99 P<n> in a main program goes on at block N<n>, as GOTO n does; the
// smoothing setting G187 of Haas-style posts takes no time and says nothing.
// Each form times as the program written without it.
TEST(ControlForms, FanucJumpsAndSettingsThatTakeNoTime) {
    const struct {
        const char* form;
        const char* written;
    } cases[] = {
        {"G1 X100. F600.\nM99 P20\nN20 G1 X0.\n", "G1 X100. F600.\nN20 G1 X0.\n"},
        {"G1 X100. F600.\nM99 P20\nG1 Y300.\nN20 G1 X0.\n", "G1 X100. F600.\nN20 G1 X0.\n"},
        {"G1 X100. F600.\nGOTO 20\nG1 Y300.\nN20 G1 X0.\n", "G1 X100. F600.\nN20 G1 X0.\n"},
        {"#1=0\nN10 G91 G1 X10. F600.\n#1=#1+1\nIF [#1 GE 3] GOTO 30\nM99 P10\nN30 G90\n",
         "G91 G1 X10. F600.\nX10.\nX10.\nG90\n"},
        {"G187 P2\nG1 X100. F600.\nG187 P1 E0.05\nG1 Y100.\n", "G1 X100. F600.\nG1 Y100.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const Outcome written = estimate(kFanucHead + c.written + "M30\n", ControllerFamily::Fanuc);
        const Outcome form = estimate(kFanucHead + c.form + "M30\n", ControllerFamily::Fanuc);
        // G187 is a known code that moves nothing: at most the lowest level
        // of finding, which says it was skipped.
        for (const std::string& finding : form.findings) {
            EXPECT_TRUE(finding.starts_with("interp.ignored-code ") && finding.find("G187") != std::string::npos)
                << finding;
        }
        EXPECT_NEAR(form.seconds, written.seconds, 1e-9);
    }
    // M99 P to a block the main program does not have ends it, as M99 does.
    for (const char* end : {"G1 X100. F600.\nM99 P0\nG1 Y100.\n", "G1 X100. F600.\nM99 P7\nG1 Y100.\n"}) {
        SCOPED_TRACE(end);
        const Outcome ended = estimate(kFanucHead + end + "M30\n", ControllerFamily::Fanuc);
        EXPECT_TRUE(has_code(ended, "macro.m99-in-main")) << joined(ended.findings);
        EXPECT_NEAR(ended.seconds, estimate(kFanucHead + "G1 X100. F600.\nM30\n", ControllerFamily::Fanuc).seconds,
                    1e-9);
    }
}

}  // namespace control_forms
}  // namespace tarn

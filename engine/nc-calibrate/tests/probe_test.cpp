/*
 * Checks the path from a control's printed text to a calibrated machine. parse_probe_output turns
 * the text into readings plus a list of rows it could not read, and apply_probe lays those
 * readings over a Machine and returns a new one with a list of changes. The two stages refuse
 * different things: the parser judges the form of a row, while apply_probe passes over readings
 * that parsed but do not suit the machine, such as an axis it lacks. Tests of the second stage
 * start from composed templates, so a change in template values can break them too.
 */
#include "tarn/calibrate/probe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tarn/config/templates.hpp"

namespace tarn {
namespace {

// What P1 prints on a three-axis control that reads parameters, field for
// field as its DPRNT formats lay it out (a blank sign position before every
// number, leading zeros as blanks, "-" apart from its digits when the
// integer field is wider than the number), with CRLF line ends as a
// control's print file has them.
const std::string kP1ThreeAxis =
    "TARN_P1_V1\r\n"
    "AXES  3\r\n"
    "MODAL   0  17  90  21  54\r\n"
    "SETTING      1      0\r\n"
    "PRM_YES\r\n"
    "P_3401_0  1\r\n"
    "P_3402    0\r\n"
    "P_1004    0\r\n"
    "P_6001    0\r\n"
    "P_1772     32.000\r\n"
    "P_1732     300.000\r\n"
    "P_5114      1.500\r\n"
    "P_5115      0.800\r\n"
    "A_1660  1  1    1500.000\r\n"
    "A_1671  1  1    3000.000\r\n"
    "A_1735  1  1    2000.000\r\n"
    "A_1783  1  1     500.000\r\n"
    "A_1660  2  1    1200.000\r\n"
    "A_1671  2  1    3000.000\r\n"
    "A_1735  2  1       0.000\r\n"
    "A_1783  2  0       0.000\r\n"
    "A_1660  3  1    1100.000\r\n"
    "A_1671  3  1    2500.000\r\n"
    "A_1735  3  1    1500.000\r\n"
    "A_1783  3  1     450.000\r\n";

// Uses EXPECT because gtest's fatal ASSERT macros do not compile in a function that returns a
// value.
Machine three_axis() {
    ConfigResult<Machine> m = compose_template("3axis");
    EXPECT_TRUE(m.ok());
    return *m;
}

TEST(ProbeOutput, ReadsEveryRowKindOfP1) {
    const ProbeOutput p = parse_probe_output(kP1ThreeAxis);
    EXPECT_EQ(p.version, 1u);
    EXPECT_EQ(p.axes, 3u);
    EXPECT_TRUE(p.prm);
    EXPECT_FALSE(p.bare_x1_delta);
    EXPECT_EQ(p.modal, (std::vector<double>{0, 17, 90, 21, 54}));
    ASSERT_EQ(p.params.size(), 8u);
    EXPECT_EQ(p.params[0].param, 3401u);
    EXPECT_EQ(p.params[0].bit, std::optional<std::uint32_t>(0));
    EXPECT_EQ(p.params[0].value, 1.0);
    EXPECT_EQ(p.params[4].param, 1772u);
    EXPECT_FALSE(p.params[4].bit);
    EXPECT_EQ(p.params[4].value, 32.0);
    EXPECT_EQ(p.axis_params.size(), 11u);  // the unreadable 1783 of axis 2 is gone
    // SETTING has no check of its own here; the empty list shows that its row is known and not
    // reported as unread.
    EXPECT_TRUE(p.unrecognised.empty());

    const ProbeOutput no_prm = parse_probe_output("TARN_P1_V1\nAXES  3\nPRM_NO\nB_DELTA  1.0000\nB_SKIP 20\n");
    EXPECT_FALSE(no_prm.prm);
    EXPECT_EQ(no_prm.bare_x1_delta, std::optional<double>(1.0));
    EXPECT_EQ(no_prm.unrecognised, std::vector<std::string>{"B_SKIP 20"});
}

// A print saved by an editor that writes a byte-order mark reads as the print
// without it, whatever its first line; a mark anywhere else is text.
TEST(ProbeOutput, ByteOrderMarkAtTheStartIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string firsts[] = {kP1ThreeAxis, "%\r\n" + kP1ThreeAxis, "\r\n  " + kP1ThreeAxis};
    for (const std::string& text : firsts) {
        const ProbeOutput plain = parse_probe_output(text);
        const ProbeOutput marked = parse_probe_output(bom + text);
        // Checked against a fixed 1, because comparing with the plain text alone would also pass
        // if both had failed to read the header.
        EXPECT_EQ(marked.version, 1u);
        EXPECT_EQ(marked.axes, plain.axes);
        EXPECT_EQ(marked.prm, plain.prm);
        EXPECT_EQ(marked.modal, plain.modal);
        EXPECT_EQ(marked.params.size(), plain.params.size());
        EXPECT_EQ(marked.axis_params.size(), plain.axis_params.size());
        EXPECT_TRUE(marked.unrecognised.empty()) << marked.unrecognised.front();
    }
    const ProbeOutput inside = parse_probe_output("TARN_P1_V1\n" + bom + "AXES 3\n");
    EXPECT_EQ(inside.axes, 0u);
    EXPECT_EQ(inside.unrecognised, std::vector<std::string>{bom + "AXES 3"});
}

TEST(ProbeOutput, EdgeCases) {
    struct Case {
        const char* name;
        std::string text;
        // A failed ASSERT inside one of these lambdas returns from that lambda alone, so the cases
        // after it still run.
        void (*check)(const ProbeOutput&);
    };
    const Case cases[] = {
        {"header and blanks before the axis count", "TARN_P1_V1\nAXES      3\n",
         [](const ProbeOutput& p) {
             EXPECT_EQ(p.version, 1u);
             EXPECT_EQ(p.axes, 3u);
         }},
        {"bare header gives version 0", "TARN_P1_V\n", [](const ProbeOutput& p) { EXPECT_EQ(p.version, 0u); }},
        {"no header", "AXES 5\n", [](const ProbeOutput& p) { EXPECT_EQ(p.version, 0u); }},
        {"sign apart from its digits", "A_1660 2 1 - 1200.\n",
         [](const ProbeOutput& p) {
             // The lone minus is joined to the number after the blank, and the trailing point
             // needs no digits.
             ASSERT_EQ(p.axis_params.size(), 1u);
             EXPECT_EQ(p.axis_params[0].value, -1200.0);
         }},
        {"unreadable axis leaves no trace", "A_1660 2 0 1200.\n",
         [](const ProbeOutput& p) {
             EXPECT_TRUE(p.axis_params.empty());
             EXPECT_TRUE(p.unrecognised.empty());
         }},
        {"letter bit is unrecognised, digit bit is a bit reading", "P_3401_X 1\nP_1772_0 32\n",
         [](const ProbeOutput& p) {
             EXPECT_EQ(p.unrecognised, std::vector<std::string>{"P_3401_X 1"});
             ASSERT_EQ(p.params.size(), 1u);
             // The parser takes a digit suffix even on 1772; refusing a bit reading of a whole
             // parameter is left to apply_probe.
             EXPECT_EQ(p.params[0].bit, std::optional<std::uint32_t>(0));
         }},
        {"words inf and nan are numbers", "P_1732 INF\nP_5114 -Infinity\nB_DELTA nan\n",
         [](const ProbeOutput& p) {
             // Such values get through parsing, so apply_probe has to deal with them. NaN needs
             // isnan because it equals nothing, itself included.
             ASSERT_EQ(p.params.size(), 2u);
             EXPECT_TRUE(std::isinf(p.params[0].value));
             EXPECT_LT(p.params[1].value, 0.0);
             ASSERT_TRUE(p.bare_x1_delta);
             EXPECT_TRUE(std::isnan(*p.bare_x1_delta));
         }},
        {"rows that cannot be read", "P_\nA_\nX\nP_1772\nA_1660 1\nA_1660 1 1\nA_1660 1 1 -\nP_99999999999 1\n  junk  line \n",
         [](const ProbeOutput& p) {
             // Rows are reported in input order with outer blanks trimmed and inner ones kept.
             // 99999999999 is above 4294967295, the largest unsigned 32-bit number.
             EXPECT_EQ(p.unrecognised, (std::vector<std::string>{"P_", "A_", "X", "P_1772", "A_1660 1", "A_1660 1 1",
                                                                 "A_1660 1 1 -", "P_99999999999 1", "junk  line"}));
         }},
        {"later rows overwrite, last PRM row wins", "AXES 3\nAXES x\nPRM_YES\nPRM_NO\nMODAL 1 2\nMODAL 3 a 4\n",
         [](const ProbeOutput& p) {
             // An unreadable count overwrites the 3 with 0 instead of leaving it. In MODAL the
             // word a is skipped, and the second row replaces the first instead of extending it.
             EXPECT_EQ(p.axes, 0u);
             EXPECT_FALSE(p.prm);
             EXPECT_EQ(p.modal, (std::vector<double>{3, 4}));
         }},
        {"no final line feed, empty lines, Unicode blanks",
         "\n\xe3\x80\x80TARN_P1_V2\xc2\xa0\n\n  AXES\xe2\x80\x83" "4",
         [](const ProbeOutput& p) {
             // The blanks are U+3000, U+00A0 and U+2003. The literal above is split before the 4
             // because a hex escape takes in all hex digits after it, so \x83 and 4 would merge.
             EXPECT_EQ(p.version, 2u);
             EXPECT_EQ(p.axes, 4u);
         }},
        {"tape marks around the print are no rows, a mark with more is", "%\r\nTARN_P1_V1\n  %  \n% 1\n%%\n",
         [](const ProbeOutput& p) {
             EXPECT_EQ(p.version, 1u);
             EXPECT_EQ(p.unrecognised, (std::vector<std::string>{"% 1", "%%"}));
         }},
        {"invalid UTF-8 is kept as unrecognised", std::string("\xff\xfe bad\n"),
         [](const ProbeOutput& p) { EXPECT_EQ(p.unrecognised, std::vector<std::string>{"\xff\xfe bad"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parse_probe_output(c.text));
    }
    // Very long lines are read like short ones.
    const ProbeOutput long_line = parse_probe_output(std::string(200000, 'Q') + "\n");
    ASSERT_EQ(long_line.unrecognised.size(), 1u);
    EXPECT_EQ(long_line.unrecognised[0].size(), 200000u);
}

TEST(ApplyProbe, ChangesInStepOrderWithPaths) {
    const Machine before = three_axis();
    const ProbeApplied applied = apply_probe(parse_probe_output(kP1ThreeAxis), before);
    struct Expected {
        const char* path;
        double after;
        std::uint32_t param;
    };
    // Axis paths count from 0 while the print counts from 1. Jerk is the axis's cut acceleration
    // divided by the time in P_1772, taken from milliseconds to seconds: 1200 / 0.032 = 37500 for
    // axis 2. The arc clamp 1500 is the lower of the positive A_1735 readings 2000 and 1500, axis
    // 2's 0 being passed over; 450 is likewise the lower of 500 and 450.
    const Expected expected[] = {
        {"axes.0.cut_accel", 1500, 1660},
        {"axes.0.rapid_accel", 3000, 1671},
        {"axes.0.jerk", 1500 / 0.032, 1772},
        {"axes.1.cut_accel", 1200, 1660},
        {"axes.1.rapid_accel", 3000, 1671},
        {"axes.1.jerk", 37500, 1772},
        {"axes.2.cut_accel", 1100, 1660},
        {"axes.2.rapid_accel", 2500, 1671},
        {"axes.2.jerk", 1100 / 0.032, 1772},
        {"motion_models.0.arc_accel_clamp", 1500, 1735},
        {"motion_models.1.arc_accel_clamp", 1500, 1735},
        {"motion_models.0.arc_min_feedrate", 300, 1732},
        {"motion_models.1.arc_min_feedrate", 300, 1732},
        {"motion_models.0.corner_axis_velocity_delta", 450, 1783},  // exact stop (0) keeps its value
        {"canned.peck_clearance", 0.8, 5115},
        {"canned.high_speed_retract", 1.5, 5114},
    };
    ASSERT_EQ(applied.changes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(applied.changes[i].path, expected[i].path);
        // Allows a few units in the last place, as the jerk may have been computed with a
        // different rounding than 1500 / 0.032 here.
        EXPECT_DOUBLE_EQ(applied.changes[i].after, expected[i].after);
        EXPECT_EQ(applied.changes[i].param, expected[i].param);
    }
    EXPECT_EQ(applied.changes[0].before, before.axes[0].cut_accel);
    // Index 13 is the corner delta, after nine axis changes and four arc changes. 600 is the
    // template's own value.
    EXPECT_EQ(applied.changes[13].before, 600.0);
    EXPECT_DOUBLE_EQ(applied.machine.axes[1].jerk, 37500);
    EXPECT_EQ(applied.machine.motion_models[1].corner_axis_velocity_delta, 0.0);
    EXPECT_EQ(applied.machine.calibration, CalibrationLevel::T1);
    // The machine handed in is untouched.
    EXPECT_EQ(before.axes[1].cut_accel, three_axis().axes[1].cut_accel);
    EXPECT_EQ(before.calibration, CalibrationLevel::T0);
}

// Parameters read from the control raise a template to T1; a machine whose
// values were measured keeps its higher level.
TEST(ApplyProbe, NeverLowersTheCalibrationLevel) {
    const ProbeOutput probe = parse_probe_output(kP1ThreeAxis);
    const std::pair<CalibrationLevel, CalibrationLevel> cases[] = {
        {CalibrationLevel::T0, CalibrationLevel::T1},
        {CalibrationLevel::T1, CalibrationLevel::T1},
        {CalibrationLevel::T2, CalibrationLevel::T2},
        {CalibrationLevel::T3, CalibrationLevel::T3},
    };
    for (const auto& [given, expected] : cases) {
        Machine m = three_axis();
        m.calibration = given;
        const ProbeApplied applied = apply_probe(probe, m);
        // Without changes the level stays as given, so an empty list would let the T1 to T3 cases
        // pass without testing anything.
        ASSERT_FALSE(applied.changes.empty());
        EXPECT_EQ(applied.machine.calibration, expected) << static_cast<int>(given);
    }
}

TEST(ApplyProbe, IgnoredReadings) {
    const Machine m = three_axis();
    struct Case {
        const char* name;
        const char* text;
    };
    // Axis 4 is the first one a three-axis machine lacks. A bell time of 0 would make the quotient
    // for jerk infinite and a negative one would turn it negative, so both leave jerk alone.
    const Case cases[] = {
        {"PRM_NO output", "TARN_P1_V1\nAXES 3\nPRM_NO\nB_DELTA 0.001\n"},
        {"display-only parameters", "P_3401_0 1\nP_1004 0\nA_1620 1 1 60\nP_19709 5\n"},
        {"axis beyond the machine", "A_1660 4 1 900\nA_1671 7 1 900\n"},
        {"bit reading of a whole parameter", "P_1772_0 32\nP_1732_1 5\nP_5115_0 3\n"},
        {"non-positive bell time", "P_1772 0\nP_1772 -5\n"},
        {"arc and corner readings not above zero", "A_1735 1 1 0\nA_1783 1 1 -5\nA_1735 2 1 inf\n"},
        {"pivots without a joint chain", "P_19700 1\nP_19701 2\nP_19702 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeApplied applied = apply_probe(parse_probe_output(c.text), m);
        EXPECT_TRUE(applied.changes.empty());
        EXPECT_EQ(applied.machine.calibration, m.calibration);
    }
    // Equal values still count as changes (the value is now confirmed).
    const ProbeApplied same =
        apply_probe(parse_probe_output("A_1660 1 1 " + std::to_string(static_cast<int>(m.axes[0].cut_accel))), m);
    // There is one change and no jerk, as P_1772 is absent and gives no time to divide by. The
    // cast drops any fraction, so the equality below needs a whole-number cut_accel in the
    // template.
    ASSERT_EQ(same.changes.size(), 1u);
    EXPECT_EQ(same.changes[0].before, same.changes[0].after);
}

TEST(ApplyProbe, RotaryCentres) {
    ConfigResult<Machine> five = compose_template("5axis-table-table");
    ASSERT_TRUE(five.ok());
    ASSERT_TRUE(five->kinematics);
    std::vector<std::size_t> work_rotaries;
    // Collects joint indices because pivots belong to joints, not axes, and the change paths use
    // the same index. List order matters: the first match takes the first centre, the second the
    // centre built on it.
    for (std::size_t j = 0; j < five->kinematics->joints.size(); ++j) {
        const Joint& joint = five->kinematics->joints[j];
        if (joint.kind() == JointKind::Rotary && joint.chain == JointChain::Work) work_rotaries.push_back(j);
    }
    ASSERT_EQ(work_rotaries.size(), 2u);

    const ProbeApplied full = apply_probe(
        parse_probe_output("P_19700 10\nP_19701 20\nP_19702 30\nP_19703 1\nP_19704 2\nP_19705 3\n"), *five);
    const Vec3 first = std::get<RotaryJoint>(full.machine.kinematics->joints[work_rotaries[0]].motion).pivot;
    const Vec3 second = std::get<RotaryJoint>(full.machine.kinematics->joints[work_rotaries[1]].motion).pivot;
    EXPECT_EQ(first, (Vec3{10, 20, 30}));
    // The second centre is given as an offset from the first: (10, 20, 30) + (1, 2, 3) = (11, 22,
    // 33).
    EXPECT_EQ(second, (Vec3{11, 22, 33}));
    ASSERT_FALSE(full.changes.empty());
    const std::string prefix = "joint." + std::to_string(work_rotaries[1]) + ".";
    // The flag is needed because the checks sit inside the if: were this path absent, the loop
    // would pass without checking anything.
    bool second_has_x = false;
    for (const ProbeChange& c : full.changes) {
        if (c.path == prefix + "pivot_x") {
            second_has_x = true;
            // The change names 19700, the parameter of the first centre, although 11 is the sum of
            // 19700 and 19703.
            EXPECT_EQ(c.param, 19700u);
            EXPECT_EQ(c.after, 11.0);
        }
    }
    EXPECT_TRUE(second_has_x);
    EXPECT_EQ(full.machine.calibration, CalibrationLevel::T1);

    // Incomplete second centre counts as zero; incomplete first centre: nothing.
    const ProbeApplied no_q = apply_probe(parse_probe_output("P_19700 10\nP_19701 20\nP_19702 30\nP_19703 1\n"), *five);
    // The offset needs all three of its parameters, so the lone 1 from P_19703 is not added and x
    // stays 10.
    EXPECT_EQ(std::get<RotaryJoint>(no_q.machine.kinematics->joints[work_rotaries[1]].motion).pivot,
              (Vec3{10, 20, 30}));
    EXPECT_TRUE(apply_probe(parse_probe_output("P_19700 10\nP_19701 20\n"), *five).changes.empty());

    // Pivots equal to the current ones are no changes.
    const ProbeApplied again = apply_probe(
        parse_probe_output("P_19700 10\nP_19701 20\nP_19702 30\nP_19703 1\nP_19704 2\nP_19705 3\n"), full.machine);
    // Differs from axis readings, where an equal value is still listed as a change.
    EXPECT_TRUE(again.changes.empty());
}

}  // namespace
}  // namespace tarn

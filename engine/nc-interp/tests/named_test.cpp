// Commands written by name, Siemens drilling cycles and frames, and the
// Heidenhain cycle definitions and calls.

#include <gtest/gtest.h>

#include <cmath>

#include "interp_fixture.hpp"

namespace tarn {
namespace {

using test::find_code;
using test::machine_xyz;
using test::run;
using test::values;
using test::kSiemens;
using test::kHeidenhain;

std::vector<double> z_ends(const test::Run& r) {
    std::vector<double> out;
    for (const MotionRecord& m : r.motions) out.push_back(m.end[2]);
    return out;
}

TEST(SiemensCycles, DrillingCycleLevels) {
    struct Case {
        const char* program;
        std::vector<double> z;
    };
    const Case cases[] = {
        // RTP 10, RFP 0, SDIS 2, DP -20: R level 2, bottom -20, back to 10.
        {"G0 Z50\nF100\nCYCLE81(10, 0, 2, -20)\nM30\n", {50, 2, -20, 10}},
        {"G0 Z50\nF100\nCYCLE81(10, 0, 2, , 5)\nM30\n", {50, 2, -5, 10}},
        // High-speed pecks of 5 (VARI 0), each followed by a 1 mm retract.
        {"G0 Z50\nF100\nCYCLE83(10,0,2,-10,,-5,,,,,,0)\nM30\n", {50, 2, -3, -2, -8, -7, -10, 10}},
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program, machine_xyz(), kSiemens);
        EXPECT_EQ(z_ends(r), c.z) << c.program;
        EXPECT_TRUE(r.state.cycle_used);
        EXPECT_TRUE(r.state.clear_modal_cycle_next) << c.program;  // a plain call serves one block
    }
    const test::Run no_rfp = run("CYCLE81(10)\n", machine_xyz(), kSiemens);
    EXPECT_NE(find_code(no_rfp.diagnostics, "interp.named-cycle-without-reference-plane"), nullptr);
    const test::Run no_depth = run("CYCLE81(10, 0, 2)\n", machine_xyz(), kSiemens);
    EXPECT_NE(find_code(no_depth.diagnostics, "interp.named-cycle-without-depth"), nullptr);
}

TEST(SiemensCycles, ModalCallDrillsAtEveryPosition) {
    const test::Run r = run("G0 Z50\nF100\nMCALL CYCLE81(10, 0, 2, -20)\nX10\nX20\nMCALL\nX30\n", machine_xyz(),
                            kSiemens);
    // Two holes of four legs each (across, down to R, bottom, up) plus the moves.
    EXPECT_EQ(r.moved, (std::vector<bool>{true, false, false, true, true, false, true}));
    EXPECT_DOUBLE_EQ(r.motions.back().end[0], 30.0);
}

TEST(SiemensCycles, PositioningMovesKeepTheModalCall) {
    // G0 is a motion code, but under MCALL it only positions for the next hole.
    const test::Run r = run("G0 Z50\nF100\nMCALL CYCLE81(10, 0, 2, -20)\nG0 X10 Y10\nX20\nX30\nMCALL\nX40\n",
                            machine_xyz(), kSiemens);
    std::vector<double> holes;
    for (const MotionRecord& m : r.motions) {
        if (!m.rapid && m.end[2] == -20.0) holes.push_back(m.end[0]);
    }
    EXPECT_EQ(holes, (std::vector<double>{10.0, 20.0, 30.0}));
    EXPECT_FALSE(r.state.modal_cycle.has_value());  // the bare MCALL ended it
    EXPECT_DOUBLE_EQ(r.motions.back().end[0], 40.0);
    EXPECT_DOUBLE_EQ(r.motions.back().end[2], 10.0);  // X40 only moves across, at the return level
}

TEST(SiemensFrames, TranslateRotateScaleMirror) {
    const test::Run trans = run("TRANS X10\nG1 X0 F100\n", machine_xyz(), kSiemens);
    EXPECT_DOUBLE_EQ(trans.state.local_offset[0], 10.0);
    EXPECT_EQ(trans.moved, (std::vector<bool>{false, true}));
    EXPECT_DOUBLE_EQ(trans.motions[0].length, 10.0);

    const test::Run rot = run("ROT Z90\nG1 X10 F100\n", machine_xyz(), kSiemens);
    ASSERT_EQ(rot.motions.size(), 1u);
    EXPECT_NEAR(rot.motions[0].end[1], 10.0, 1e-12);

    const test::Run multi = run("ROT X10 Z30\n", machine_xyz(), kSiemens);
    EXPECT_NE(find_code(multi.diagnostics, "interp.frame-rotation-multi-axis"), nullptr);
    EXPECT_FALSE(multi.state.rotation_frame.has_value());

    const test::Run scale = run("SCALE X2\nMIRROR Y0\nATRANS X1\nG1 X5 Y5 F100\n", machine_xyz(), kSiemens);
    EXPECT_EQ(scale.state.frame_scale, (Vec3{2.0, -1.0, 1.0}));
    EXPECT_NE(find_code(scale.diagnostics, "interp.scaled-additive-translate"), nullptr);
    EXPECT_DOUBLE_EQ(scale.state.position[0], 10.0);
    EXPECT_DOUBLE_EQ(scale.state.position[1], -5.0);
}

TEST(NamedCommands, TableEffectsAndFindings) {
    const test::Run r = run("SOFT\nBRISK\nFOO\nfoo\nFLIN\nF100\nG1 X10 F300\n", machine_xyz(), kSiemens);
    EXPECT_FALSE(r.state.jerk_limit);
    const Diagnostic* unknown = find_code(r.diagnostics, "interp.unknown-named");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->count, 2u);
    EXPECT_NE(unknown->message.find("calls subprograms by name"), std::string::npos);
    ASSERT_EQ(r.motions.size(), 1u);
    // FLIN from F100 to F300: the logarithmic mean feed.
    EXPECT_NEAR(r.motions[0].feed, 200.0 / std::log(3.0) / 60.0, 1e-12);
    EXPECT_FALSE(r.motions[0].jerk_limited);
}

TEST(HeidenhainCycles, DefinitionAndCall) {
    const char* program =
        "0 BEGIN PGM T MM\n"
        "1 L Z+50 R0 FMAX\n"
        "2 CYCL DEF 200 BOHREN ~\n"
        "  Q200=2 ~\n"
        "  Q201=-20 ~\n"
        "  Q206=150 ~\n"
        "  Q202=5 ~\n"
        "  Q210=0 ~\n"
        "  Q203=+0 ~\n"
        "  Q204=50 ~\n"
        "  Q211=0\n"
        "3 L X+10 Y+10 R0 FMAX M99\n"
        "4 END PGM T MM\n";
    const test::Run r = run(program, machine_xyz(), kHeidenhain);
    EXPECT_TRUE(r.diagnostics.records.empty()) << r.diagnostics.records[0].code << r.diagnostics.records[0].message;
    std::vector<double> z = z_ends(r);
    ASSERT_GE(z.size(), 4u);
    EXPECT_EQ(z.front(), 50.0);
    EXPECT_EQ(z.back(), 50.0);  // back to the return level Q203 + Q204
    EXPECT_TRUE(r.state.cycle_used);
    EXPECT_EQ(r.state.defined_cycle, 200u);

    const test::Run dwell = run("0 BEGIN PGM T MM\n1 CYCL DEF 9.0 VERWEILZEIT\n2 CYCL DEF 9.1 V.ZEIT 2\n3 END PGM T MM\n",
                                machine_xyz(), kHeidenhain);
    ASSERT_EQ(dwell.events.size(), 1u);
    EXPECT_DOUBLE_EQ(dwell.events[0].duration, 2.0);
}

TEST(HeidenhainCommands, FeedAutoAndToolCall) {
    const test::Run r = run("0 BEGIN PGM T MM\n1 L X+10 R0 F AUTO\n2 END PGM T MM\n", machine_xyz(), kHeidenhain);
    EXPECT_NE(find_code(r.diagnostics, "interp.feed-auto-without-tool-call"), nullptr);
}

}  // namespace
}  // namespace tarn

// Rotation frames, the Heidenhain coordinate transformations written as
// CYCL DEF 7, 8, 10 and 11, and the Siemens frames and cycles around them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "interp_fixture.hpp"

namespace tarn {
namespace {

using test::find_code;
using test::machine_xyz;
using test::run;
using test::kSiemens;
using test::kHeidenhain;
using test::heidenhain;

TEST(HeidenhainTransformCycles, WrittenAsCycleDefinitions) {
    // An inch datum shift of X1 is 25.4 mm; the machine does not move with it.
    const test::Run shift = run(heidenhain("1 CYCL DEF 7.0 NULLPUNKT\n2 CYCL DEF 7.1 X+1\n", "INCH"), machine_xyz(),
                                kHeidenhain);
    EXPECT_TRUE(shift.diagnostics.records.empty());
    EXPECT_DOUBLE_EQ(shift.state.local_offset[0], 25.4);
    EXPECT_DOUBLE_EQ(shift.state.position[0] + shift.origin[0], 0.0);

    // ROT+90, then IROT+90 adds to it: X10 ends on -X.
    const test::Run rot = run(heidenhain("1 CYCL DEF 10.0 DREHUNG\n2 CYCL DEF 10.1 ROT+90\n3 L X+10 Y+0 R0 F100\n"
                                         "4 CYCL DEF 10.0 DREHUNG\n5 CYCL DEF 10.1 IROT+90\n6 L X+10 Y+0 R0 F100\n"),
                              machine_xyz(), kHeidenhain);
    EXPECT_TRUE(rot.diagnostics.records.empty());
    ASSERT_EQ(rot.motions.size(), 2u);
    EXPECT_NEAR(rot.motions[0].end[1], 10.0, 1e-9);
    EXPECT_NEAR(rot.motions[1].end[0], -10.0, 1e-9);
    EXPECT_NEAR(rot.motions[1].end[1], 0.0, 1e-9);

    const test::Run back = run(heidenhain("1 CYCL DEF 10.0 DREHUNG\n2 CYCL DEF 10.1 ROT+90\n"
                                          "3 CYCL DEF 10.0 DREHUNG\n4 CYCL DEF 10.1 ROT+0\n"),
                               machine_xyz(), kHeidenhain);
    EXPECT_FALSE(back.state.rotation_frame.has_value());

    const test::Run mirror = run(heidenhain("1 CYCL DEF 8.0 SPIEGELUNG\n2 CYCL DEF 8.1 X\n"
                                            "3 CYCL DEF 11.0 MASSFAKTOR\n4 CYCL DEF 11.1 SCL 2\n"),
                                 machine_xyz(), kHeidenhain);
    EXPECT_EQ(mirror.state.frame_scale, (Vec3{-2.0, 2.0, 2.0}));
}

TEST(SiemensFrames, RotationsComposeAndResets) {
    // AROT turns on from the active rotation: 30 + 30 degrees.
    const test::Run arot = run("ROT Z30\nAROT Z30\nG1 X10 F100\n", machine_xyz(), kSiemens);
    ASSERT_EQ(arot.motions.size(), 1u);
    EXPECT_NEAR(arot.motions[0].end[0], 5.0, 1e-9);
    EXPECT_NEAR(arot.motions[0].end[1], 10.0 * std::sqrt(0.75), 1e-9);

    struct Case {
        const char* program;
        bool rotated;
    };
    const Case cases[] = {
        {"ROT Z30\nTRANS X5\n", false},  {"ROT Z30\nATRANS X5\n", true}, {"ROT Z30\nSCALE X2\n", false},
        {"ROT Z30\nASCALE X2\n", true},  {"ROT Z30\nMIRROR X0\n", true}, {"ROT Z30\nROT\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.program, machine_xyz(), kSiemens).state.rotation_frame.has_value(), c.rotated) << c.program;
    }
    const test::Run mirror = run("MIRROR X0 Y0\nAMIRROR Z0\nMIRROR Y0\n", machine_xyz(), kSiemens);
    EXPECT_EQ(mirror.state.frame_scale, (Vec3{1.0, -1.0, 1.0}));
}

TEST(SiemensCycles, TappingBoringAndPeckingArguments) {
    struct Case {
        const char* program;
        std::vector<double> feeds;  // of the feed legs, mm/s
        const char* code;           // expected finding, or nullptr
    };
    const Case cases[] = {
        // PIT 1.5 at SST 300 in, SST1 900 out.
        {"S600 M3\nG0 Z50\nCYCLE84(10,0,2,-10,,1,,,1.5,,300,900)\n", {7.5, 22.5}, nullptr},
        // FFR 600 in, RFF 1200 out; no RTP: back to the current Z.
        {"G0 Z50\nCYCLE85(,0,2,-10,,0.5,600,1200)\n", {10.0, 20.0}, nullptr},
        {"G0 Z50\nF100\nCYCLE83(10,0,2,-10,,-5,,1,,,,1)\n", {100.0 / 60, 100.0 / 60, 100.0 / 60}, "interp.peck-degression-ignored"},
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program, machine_xyz(), kSiemens);
        std::vector<double> feeds;
        for (const MotionRecord& m : r.motions) {
            if (!m.rapid) feeds.push_back(m.feed);
        }
        EXPECT_EQ(feeds, c.feeds) << c.program;
        if (c.code) {
            EXPECT_NE(find_code(r.diagnostics, c.code), nullptr) << c.program;
        } else {
            EXPECT_TRUE(r.diagnostics.records.empty()) << c.program;
        }
    }
    const test::Run back = run("G0 Z50\nCYCLE85(,0,2,-10,,0.5,600,1200)\n", machine_xyz(), kSiemens);
    EXPECT_DOUBLE_EQ(back.motions.back().end[2], 50.0);
}

// A CYCLE832 mode that is not a finite number has no units digit.
TEST(NamedCommands, HighSpeedModeThatIsNotANumber) {
    const DialectWithSyntax d = dialect_options(kSiemens);
    const Machine machine = machine_xyz();
    const std::string text = "CYCLE832(0.01, 1)";
    Interpreter interp(text, d.syntax, d.dialect, machine, Lang::En);
    const DynamicsSetId before = interp.state().dynamics;
    for (const double mode : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        ExpandedBlock block;
        block.argument_values = {MacroValue::null(), MacroValue::of(mode)};
        CallArguments call;
        call.name_end = 8;
        call.values_end = 2;
        call.span_end = static_cast<std::uint32_t>(text.size());
        block.call_arguments = {call};
        interp.interpret_block(block);
    }
    EXPECT_EQ(interp.state().dynamics, before);  // acceleration stays on the current set
    const DiagnosticList diagnostics = interp.take_diagnostics();
    ASSERT_NE(find_code(diagnostics, "interp.cycle832-unknown-mode"), nullptr);
    EXPECT_EQ(find_code(diagnostics, "interp.cycle832-unknown-mode")->count, 2u);
}

}  // namespace
}  // namespace tarn

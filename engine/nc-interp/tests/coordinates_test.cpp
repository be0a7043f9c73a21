// Coordinate systems, machine-coordinate moves, reference returns, polar
// programming and rotation frames.

#include <gtest/gtest.h>

#include <cmath>

#include "../src/interpreter_core.hpp"
#include "../src/move_messages.hpp"
#include "interp_fixture.hpp"
#include "tarn/test/catalogue_check.hpp"

namespace tarn {
namespace {

using test::find_code;
using test::machine_xyz;
using test::run;
using test::values;

Machine machine_with_setup() {
    Machine machine = machine_xyz();
    machine.setup.work_offsets[0] = values(-200, -100, -300);
    machine.setup.reference_points[0] = values(0, 0, 0);
    return machine;
}

TEST(ReferenceReturn, TwoRapidLegsThroughTheIntermediatePoint) {
    const Machine machine = machine_with_setup();
    const test::Run r = run("G0 X10. Y10. Z10.\nG1 F100.\nG91 G28 Z5.\n", machine);
    ASSERT_EQ(r.motions.size(), 3u);
    EXPECT_EQ(r.motions[1].end, values(10, 10, 15));  // intermediate point
    EXPECT_EQ(r.motions[2].end, values(10, 10, 300));  // reference point 1 in program coordinates
    EXPECT_TRUE(r.motions[1].rapid && r.motions[2].rapid);
    EXPECT_EQ(r.state.motion, MotionMode::Linear);  // the modal motion is put back
    EXPECT_EQ(r.state.reference_return_count, 1u);
    EXPECT_EQ(r.moved.back(), true);
}

TEST(ReferenceReturn, UncountedLegIsReportedPerPoint) {
    struct Case {
        const char* program;
        const char* text;
    };
    const Case cases[] = {
        {"G28 Z0\nG28 Z0\n", "reference point 1 was not"},
        {"G30 P7 Z0\n", "reference point 4 was not"},
        {"G30 Z0\n", "reference point 2 was not"},
        {"G30 P1 Z0\n", "reference point 2 was not"},
    };
    for (const Case& c : cases) {
        const test::Run r = run(c.program);
        ASSERT_EQ(r.diagnostics.records.size(), 1u) << c.program;
        EXPECT_EQ(r.diagnostics.records[0].code, "interp.reference-return-leg");
        EXPECT_NE(r.diagnostics.records[0].message.find(c.text), std::string::npos) << r.diagnostics.records[0].message;
        // Both legs, the climb and the way back, each from rest to rest (it used
        // to be one leg at travel / rapid rate): 2 x (1000 / 200 + 0.04) s.
        EXPECT_NE(r.diagnostics.records[0].message.find("a full-travel move on Z (about 10.1 s)"), std::string::npos);
    }
    EXPECT_EQ(run("G28 Z0\nG28 Z0\n").diagnostics.records[0].count, 2u);
}

TEST(ReferenceReturn, G29ReturnsThroughTheStoredPoint) {
    const test::Run r = run("G28 X50. Y0 Z0\nG29 X80. Y20.\n", machine_with_setup());
    ASSERT_GE(r.motions.size(), 3u);
    EXPECT_EQ(r.motions.back().end, values(80, 20, 0));
    EXPECT_NE(find_code(run("G29 X10.\n").diagnostics, "interp.g29-without-g28"), nullptr);
}

TEST(ReferenceReturn, G30WithAnUnusableP) {
    const DialectWithSyntax d = dialect_options(ControllerFamily::Fanuc);
    const Machine machine = machine_xyz();
    InterpreterCore interp("", d.syntax, d.dialect, machine, Lang::En);
    AxisWords words{};
    words[2] = AxisWord{0.0, false};
    EXPECT_TRUE(interp.reference_return(0, std::nan(""), words, SourcePos{}));
    ASSERT_EQ(interp.diagnostics().records.size(), 1u);
    EXPECT_NE(interp.diagnostics().records[0].message.find("reference point 2 was not"), std::string::npos);
}

TEST(CoordinateFindings, TextsInEveryLanguage) {
    struct Case {
        const char* program;
        Lang lang;
        const char* message;
    };
    const Case cases[] = {
        {"G29 X10.\n", Lang::ZhHant,
         "G29 出現在任何 G28／G30 之前（實機為 PS0305 警報）—— 中間點沒有值，這一段的路徑不可信"},
        {"G29 X10.\n", Lang::Ja,
         "G28／G30 より前に G29 が出現しました（実機ではアラーム PS0305）—— 中間点に値がないため、この経路は信頼できません"},
        {"1 LP PR+10 PA+0\n", Lang::ZhHant,
         "極座標（LP／CP、ISO 的 G10~G16）之前沒有設極點（CC、ISO 的 I J）—— 這一段沒有算"},
        {"1 LP PR+10 PA+0\n", Lang::Ja,
         "極座標（LP／CP、ISO の G10～G16）の前に極（CC、ISO の I J）が設定されていません —— この区間は計上されていません"},
    };
    for (const Case& c : cases) {
        const ControllerFamily family = c.program[0] == '1' ? ControllerFamily::Heidenhain : ControllerFamily::Fanuc;
        const test::Run r = run(c.program, machine_xyz(), family, c.lang);
        ASSERT_FALSE(r.diagnostics.records.empty()) << c.program;
        EXPECT_EQ(r.diagnostics.records[0].message, c.message);
    }
}

TEST(PolarCoordinates, HeidenhainLineAndCircleAboutThePole) {
    const test::Run r = run("1 CC X+0 Y+0\n2 LP PR+10 PA+90 FMAX\n3 LP PA+180\n4 CP PA+180 DR+\n",
                            machine_xyz(), ControllerFamily::Heidenhain);
    ASSERT_GT(r.motions.size(), 3u);
    EXPECT_NEAR(r.motions[1].end[0], -10.0, 1e-9);  // the radius is kept
    EXPECT_NEAR(r.motions[1].end[1], 0.0, 1e-9);
    // The same angle again is a full circle: through (10, 0) and back.
    double turned = 0.0;
    for (std::size_t i = 2; i < r.motions.size(); ++i) turned = std::max(turned, r.motions[i].end[0]);
    EXPECT_NEAR(turned, 10.0, 1e-9);
    EXPECT_NEAR(r.state.position[0], -10.0, 1e-9);
    EXPECT_NEAR(r.state.polar_angle, 540.0, 1e-9);
}

TEST(ToolOffsets, EachToolAndEdgeIsRecordedAndReportedOnce) {
    Machine machine = machine_xyz();
    machine.setup.tool_offsets = {ToolOffset{ToolRef::number(1), 1, 50.0}};
    const test::Run r = run("T2 D3\nD3\nT1 D1\n", machine, ControllerFamily::Siemens);
    ASSERT_EQ(r.diagnostics.records.size(), 1u);
    EXPECT_EQ(r.diagnostics.records[0].code, "interp.tool-offset-unknown");
    EXPECT_EQ(r.diagnostics.records[0].count, 2u);
    EXPECT_NE(r.diagnostics.records[0].message.find("T2 D3"), std::string::npos);
    ASSERT_EQ(r.state.used_tool_offsets.size(), 2u);
    EXPECT_TRUE(r.state.tool_offset_missing);
    EXPECT_EQ(r.state.tool_offset_length, 50.0);
}

TEST(MachineCoordinates, G53MovesInMachineCoordinates) {
    const test::Run r = run("G53 Z-10.\n", machine_with_setup());
    ASSERT_EQ(r.motions.size(), 1u);
    EXPECT_DOUBLE_EQ(r.motions[0].end[2], 290.0);
    EXPECT_TRUE(r.motions[0].rapid);

    const test::Run incremental = run("G91 G53 Z0\n", machine_with_setup());
    EXPECT_TRUE(incremental.motions.empty());
    EXPECT_EQ(incremental.state.position, values(200, 100, 300));
    EXPECT_NE(find_code(incremental.diagnostics, "interp.g53-incremental"), nullptr);

    EXPECT_NE(find_code(run("G53 Z0\n").diagnostics, "interp.g53-without-offsets"), nullptr);
}

// A Siemens block in the machine frame moves as the same block written in
// program coordinates of the same machine position: G0 at rapid, G1, G2 and
// G3 at their feed. Fanuc's G53 moves at rapid whatever the modal motion.
TEST(MachineCoordinates, SiemensMachineFrameKeepsTheProgrammedMotion) {
    const Machine machine = machine_with_setup();  // G54 at X-200 Y-100 Z-300
    const std::string start = "G54 G0 X0 Y0 Z0\n";
    struct Case {
        const char* motion;   // the block's motion words before the machine-frame word
        const char* machine;  // its positions in machine coordinates
        const char* program;  // the same positions in G54 coordinates
    };
    const Case cases[] = {
        {"G0", "X-150 Y-80 Z-310", "X50 Y20 Z-10"},
        {"G1 F600", "X-150 Y-80", "X50 Y20"},
        {"G1 F600", "X=IC(30) Y-100", "X=IC(30) Y0"},
        {"G2 F400", "X-160 Y-100 I20 J0", "X40 Y0 I20 J0"},
        {"G3 F400", "X-160 Y-100 CR=20", "X40 Y0 CR=20"},
    };
    for (const Case& c : cases) {
        const test::Run plain = run(start + c.motion + " " + c.program + "\nG1 X0 Y0\n", machine, ControllerFamily::Siemens);
        ASSERT_GE(plain.motions.size(), 3u) << c.motion;
        for (const char* word : {"G53", "G153", "SUPA"}) {
            const std::string program = start + c.motion + " " + word + " " + c.machine + "\nG1 X0 Y0\n";
            SCOPED_TRACE(program);
            const test::Run framed = run(program, machine, ControllerFamily::Siemens);
            ASSERT_EQ(framed.motions.size(), plain.motions.size());
            for (std::size_t i = 0; i < plain.motions.size(); ++i) {
                const MotionRecord& a = framed.motions[i];
                const MotionRecord& b = plain.motions[i];
                EXPECT_EQ(a.rapid, b.rapid) << i;
                EXPECT_EQ(a.motion, b.motion) << i;
                EXPECT_EQ(a.shape.kind, b.shape.kind) << i;
                EXPECT_NEAR(a.shape.radius, b.shape.radius, 1e-9) << i;
                EXPECT_NEAR(a.feed, b.feed, 1e-9) << i;
                EXPECT_NEAR(a.length, b.length, 1e-9) << i;
                for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(a.end[k], b.end[k], 1e-9) << i << " " << k;
            }
            EXPECT_EQ(framed.diagnostics.records.size(), plain.diagnostics.records.size());
        }
    }
    // Without a feed the block is a feed move without one, as without the word.
    const test::Run no_feed = run("G1 SUPA X10\n", machine, ControllerFamily::Siemens);
    const test::Run no_feed_plain = run("G1 X210\n", machine, ControllerFamily::Siemens);
    ASSERT_EQ(no_feed.diagnostics.records.size(), no_feed_plain.diagnostics.records.size());
    for (std::size_t i = 0; i < no_feed.diagnostics.records.size(); ++i) {
        EXPECT_EQ(no_feed.diagnostics.records[i].code, no_feed_plain.diagnostics.records[i].code);
    }
    EXPECT_EQ(no_feed.motions.size(), no_feed_plain.motions.size());

    // HEIDENHAIN M91 keeps its block's motion too; an incremental word is
    // the same distance in either frame.
    for (const auto& [m91, program] : {std::pair<const char*, const char*>{"L Z+10 R0 F500 M91\n", "L Z+310 R0 F500\n"},
                                       {"L Z+10 R0 FMAX M91\n", "L Z+310 R0 FMAX\n"},
                                       {"L IZ+5 R0 F500 M91\n", "L IZ+5 R0 F500\n"}}) {
        SCOPED_TRACE(m91);
        const std::string start = "L X+0 Y+0 Z+0 R0 FMAX\n";
        const test::Run a = run(start + m91, machine, ControllerFamily::Heidenhain);
        const test::Run b = run(start + program, machine, ControllerFamily::Heidenhain);
        ASSERT_EQ(a.motions.size(), 2u);
        ASSERT_EQ(b.motions.size(), 2u);
        EXPECT_EQ(a.motions[1].rapid, b.motions[1].rapid);
        EXPECT_NEAR(a.motions[1].feed, b.motions[1].feed, 1e-9);
        EXPECT_NEAR(a.motions[1].end[2], b.motions[1].end[2], 1e-9);
    }

    // Fanuc: G53 is a rapid move, in G1 as in G0, and G1 stays modal after it.
    const test::Run fanuc = run("G54 G1 X0 Y0 Z0 F600.\nG53 X-150. Y-80.\nX0\n", machine);
    ASSERT_EQ(fanuc.motions.size(), 3u);
    EXPECT_FALSE(fanuc.motions[0].rapid);
    EXPECT_TRUE(fanuc.motions[1].rapid);
    EXPECT_NEAR(fanuc.motions[1].end[0], 50.0, 1e-9);
    EXPECT_FALSE(fanuc.motions[2].rapid);
}

TEST(CoordinateShifts, G92AndG52KeepTheMachineStill) {
    const test::Run g92 = run("G0 X10.\nG92 X0\nG1 X5. F100.\nG92.1\n");
    EXPECT_DOUBLE_EQ(g92.motions.back().end[0], 5.0);
    EXPECT_EQ(g92.moved, (std::vector<bool>{true, false, true, false}));
    EXPECT_DOUBLE_EQ(g92.state.position[0], 15.0);  // the shift is gone again

    const test::Run g52 = run("G52 X10.\nG0 X0\n");
    EXPECT_DOUBLE_EQ(g52.state.local_offset[0], 10.0);
    ASSERT_EQ(g52.motions.size(), 1u);
    EXPECT_DOUBLE_EQ(g52.motions[0].length, 10.0);
}

// The origin is kept between blocks; every change of one of its parts
// shows at once, in the origin and in the next move's machine position.
TEST(CoordinateShifts, OriginFollowsEveryChangeOfItsParts) {
    Machine machine = machine_with_setup();
    machine.setup.work_offsets[1] = values(10, 20, 30);
    machine.setup.tool_lengths = {ToolLength{5, 100.0}};
    struct Step {
        const char* block;
        AxisValues origin;
    };
    const Step steps[] = {
        {"G0 X0 Y0 Z0", values(-200, -100, -300)},
        {"G55", values(10, 20, 30)},
        {"G43 H5 Z0", values(10, 20, 130)},
        {"G52 X1.", values(11, 20, 130)},
        {"G92 X0", values(-200, 20, 130)},  // the machine stands at X -200
        {"G1 X2. F100.", values(-200, 20, 130)},
        {"G92.1", values(11, 20, 130)},
        {"G49", values(11, 20, 30)},
        {"G52 X0", values(10, 20, 30)},
        {"G54", values(-200, -100, -300)},
    };
    std::string text;
    for (const Step& step : steps) text += std::string(step.block) + "\n";
    const DialectWithSyntax d = dialect_options(ControllerFamily::Fanuc);
    Interpreter interp(text, d.syntax, d.dialect, machine, Lang::En);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.block);
        const ExpandedBlock* block = interp.next_block();
        ASSERT_NE(block, nullptr);
        interp.interpret_block(*block);
        const AxisValues origin = interp.active_origin();
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(origin[i], step.origin[i], 1e-12) << i;
        if (std::string_view(step.block).starts_with("G1")) {
            ASSERT_EQ(interp.motions().size(), 1u);
            EXPECT_NEAR(interp.motions()[0].end[0] + origin[0], -198.0, 1e-12);
        }
        interp.clear_queues();
    }
}

TEST(PolarCoordinates, G16ReadsRadiusAndAngle) {
    const test::Run r = run("G17 G16\nG1 X10. Y90. F100.\nY180.\n");
    ASSERT_EQ(r.motions.size(), 2u);
    EXPECT_NEAR(r.motions[0].end[0], 0.0, 1e-12);
    EXPECT_NEAR(r.motions[0].end[1], 10.0, 1e-12);
    EXPECT_NEAR(r.motions[1].end[0], -10.0, 1e-12);
}

TEST(RotationFrames, G68RotatesLaterMoves) {
    const test::Run r = run("G68 X0 Y0 R90.\nG1 X10. F100.\nG69\n");
    ASSERT_EQ(r.motions.size(), 1u);
    EXPECT_NEAR(r.motions[0].end[0], 0.0, 1e-12);
    EXPECT_NEAR(r.motions[0].end[1], 10.0, 1e-12);
    EXPECT_FALSE(r.state.rotation_frame.has_value());
    EXPECT_NEAR(r.state.position[1], 10.0, 1e-12);  // cancelling turns the position back
    EXPECT_TRUE(r.state.rotation_frame_used);

    const test::Run twice = run("G68 X0 Y0\nG68 R30.\nG68 R30.\n");
    ASSERT_EQ(twice.diagnostics.records.size(), 1u);
    EXPECT_EQ(twice.diagnostics.records[0].code, "interp.rotate-without-r");
    EXPECT_EQ(twice.diagnostics.records[0].count, 2u);
}

TEST(RotationFrames, FrameAndBackLeavesThePositionUnchanged) {
    const DialectWithSyntax d = dialect_options(ControllerFamily::Fanuc);
    const Machine machine = machine_xyz();
    InterpreterCore interp("", d.syntax, d.dialect, machine, Lang::En);
    const AxisValues before = interp.state().position;
    const Transform turn = Transform::about_axis(Vec3{0.3, 0.4, std::sqrt(0.75)}, Vec3{1, 2, 3}, 0.7);
    interp.set_rotation_frame(true, turn.t, turn.r);
    interp.set_rotation_frame(false, Vec3{}, Matrix3{});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(interp.state().position[i], before[i], 1e-12);
}

TEST(RotationFrames, TiltedPlaneVariants) {
    EXPECT_NE(find_code(run("G68.2 P3 I0 J0 K0\n").diagnostics, "interp.tilted-plane-variant"), nullptr);
    EXPECT_NE(find_code(run("G68.2 P1 Q124 I0 J0 K0\n").diagnostics, "interp.tilted-plane-bad-order"), nullptr);
    const test::Run r = run("G68.2 X0 Y0 Z0 I0 J90. K0\nG1 Z10. F100.\n");
    ASSERT_TRUE(r.state.rotation_frame.has_value());
    ASSERT_EQ(r.motions.size(), 1u);
    // The plane's Z, tilted 90 degrees about X, points along -Y.
    EXPECT_NEAR(r.motions[0].end[1], -10.0, 1e-9);
}

TEST(ToolCentrePoint, NeedsAKinematicChain) {
    const test::Run r = run("G43.4 H1\nG1 X10. F100.\n");
    EXPECT_NE(find_code(r.diagnostics, "interp.rtcp-without-kinematics"), nullptr);
    EXPECT_FALSE(r.state.rtcp);
    EXPECT_EQ(r.motions.size(), 1u);
    EXPECT_NE(find_code(run("G43.5\n").diagnostics, "interp.g43_5-wrong-configuration"), nullptr);
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

TEST(HeidenhainTransforms, MirrorScaleRotateShift) {
    const DialectWithSyntax d = dialect_options(ControllerFamily::Heidenhain);
    const Machine machine = test::machine_xyz();
    InterpreterCore interp("", d.syntax, d.dialect, machine, Lang::En);
    ExpandedWord x;
    x.letter = 'X';
    x.value = 1.0;
    const ExpandedWord words[] = {x};
    interp.heidenhain_transform(8, true, std::nullopt, false, false, words, SourcePos{});
    interp.heidenhain_transform(11, true, 2.0, false, false, {}, SourcePos{});
    EXPECT_EQ(interp.state().frame_scale, (Vec3{-2.0, 2.0, 2.0}));

    interp.heidenhain_transform(10, true, 0.0, false, false, {}, SourcePos{});
    EXPECT_FALSE(interp.state().rotation_frame.has_value());
    interp.heidenhain_transform(10, true, 90.0, false, false, {}, SourcePos{});
    EXPECT_TRUE(interp.state().rotation_frame.has_value());

    interp.heidenhain_transform(7, true, std::nullopt, false, false, words, SourcePos{});
    EXPECT_DOUBLE_EQ(interp.state().local_offset[0], 1.0);
    interp.heidenhain_transform(7, true, std::nullopt, false, true, words, SourcePos{});
    ASSERT_EQ(interp.diagnostics().records.size(), 1u);
    EXPECT_EQ(interp.diagnostics().records[0].code, "interp.datum-table");
}

TEST(InterpDiagnostics, MoveCatalogueTextsShareTheirPlaceholders) {
    EXPECT_EQ(check_catalogue_placeholders(kMoveCatalogue), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarn

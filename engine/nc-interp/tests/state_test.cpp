// Construction, the origin of program coordinates and the snapshot.

#include <gtest/gtest.h>

#include "../src/interpreter_core.hpp"
#include "interp_fixture.hpp"

namespace tarn {
namespace {

using test::machine_xyz;
using test::run;
using test::values;

TEST(InterpreterState, PowerOnPositionIsReferencePointSeenFromG54) {
    Machine bare = machine_xyz();
    EXPECT_EQ(run("", bare).state.position, values(0, 0, 0));

    Machine machine = machine_xyz();
    machine.setup.reference_points[0] = values(0, 0, 500);
    machine.setup.work_offsets[0] = values(0, 0, -300);
    const test::Run r = run("", machine);
    EXPECT_EQ(r.state.position, values(0, 0, 800));
    EXPECT_EQ(r.state.used_work_offsets, std::vector<std::uint8_t>{0});
}

TEST(InterpreterState, FanucGroupsStartFromTheTableRows) {
    const DialectWithSyntax d = dialect_options(ControllerFamily::Fanuc);
    const Machine machine = machine_xyz();
    Interpreter interp("", d.syntax, d.dialect, machine, Lang::En);
    const auto& g = interp.state().group_values;
    const std::pair<std::size_t, double> expected[] = {{1, 0},  {2, 17},  {3, 90},  {5, 94},  {6, 21},  {7, 40},
                                                       {8, 49}, {9, 80},  {10, 98}, {14, 54}, {16, 69}, {17, 15}};
    std::size_t filled = 0;
    for (std::size_t slot = 0; slot < g.size(); ++slot) {
        if (g[slot]) ++filled;
    }
    EXPECT_EQ(filled, std::size(expected));
    for (const auto& [slot, value] : expected) {
        ASSERT_TRUE(g[slot].has_value()) << slot;
        EXPECT_EQ(*g[slot], value) << slot;
    }
    const SystemSnapshot snapshot = interp.snapshot();
    EXPECT_EQ(snapshot.axis_count, 3u);
    EXPECT_EQ(snapshot.group_values[2], 17.0);
}

TEST(InterpreterState, ModalGroups) {
    EXPECT_EQ(modal_group_of(CodeCommand::motion(MotionMode::Linear)), 1u);
    EXPECT_EQ(modal_group_of(CodeCommand::thread_motion(true)), 1u);
    EXPECT_EQ(modal_group_of(CodeCommand::thread_motion(false)), std::nullopt);
    EXPECT_EQ(modal_group_of(CodeCommand::tool_center_point(true)), 8u);
    EXPECT_EQ(modal_group_of(CodeCommand::additional_work_offset()), 14u);
    EXPECT_EQ(modal_group_of(CodeCommand::coordinate_rotate()), 16u);
    EXPECT_EQ(modal_group_of(CodeCommand::dwell()), std::nullopt);
}

TEST(InterpreterState, GroupValuesFollowTheWordsAndReachMacros) {
    // #4014 reads the work-offset group the previous block left.
    const test::Run r = run("G54.1 P2\n#100=#4014\nG1 X#100\n");
    EXPECT_EQ(r.state.group_values[14], 54.1);
    EXPECT_DOUBLE_EQ(r.state.position[0], 54.1);
}

TEST(InterpreterState, PositionVariablesReadThePositionEachBlockLeft) {
    // #5001.. read the position as the previous block left it, block after
    // block, also when several statements read it in one block and when a
    // block moves without any statement reading it.
    Machine machine = machine_xyz();
    machine.setup.work_offsets[0] = values(100, 50, -300);
    const test::Run r = run("G90 G0 X5. Y7.\n#1=#5001 #2=#5002\nG0 X10.\nG0 Y3.\n#3=#5001 #4=#5022\n"
                            "G1 X[#1+#3] Y[#2+#4] F100.\n",
                            machine);
    EXPECT_DOUBLE_EQ(r.state.position[0], 15.0);
    EXPECT_DOUBLE_EQ(r.state.position[1], 7.0 + 53.0);
}

TEST(InterpreterState, ActiveOriginAddsTheToolLengthOnZOnly) {
    Machine machine = machine_xyz();
    machine.setup.work_offsets[0] = values(100, 50, -300);
    machine.setup.tool_lengths = {ToolLength{5, 120.0}};
    const test::Run r = run("G43 H5\n", machine);
    EXPECT_EQ(r.origin, values(100, 50, -180));
    // The machine stays put: the program Z drops by the tool length.
    EXPECT_DOUBLE_EQ(r.state.position[2], 300.0 - 120.0);
    EXPECT_TRUE(r.state.tool_length_applied);

    Machine no_z = machine;
    no_z.axes.pop_back();
    EXPECT_EQ(run("G43 H5\n", no_z).origin, values(100, 50, -300));
}

}  // namespace
}  // namespace tarn

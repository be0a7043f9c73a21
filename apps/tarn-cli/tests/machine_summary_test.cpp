/*
 * Feeds machine descriptions to the `machine` command, or straight to machine_summary, and
 * compares the printed report line by line. Most descriptions are built from one small machine
 * without a chain or from a five-axis machine with a kinematic chain, then altered by text
 * replacement or by editing the parsed Machine. The chain cases follow the summary's self check:
 * two rotary joints must be independent, and poses must survive a forward and inverse round trip.
 * A failed self check is only reported in the text and leaves the status at 0, whereas a file that
 * cannot be read or parsed gives status 1 and an empty output stream. An unrecognised controller
 * word is also followed through `estimate` and `batch`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/kinematics/kinematics.hpp"

namespace tarn::cli {
namespace {

using testing::lines_of;
using testing::run_words;

// Two axes, one motion model, no [non_cutting], [canned] or chain.
constexpr std::string_view kSmallMachine = R"(schema = 1
id = "small"
name = "小機台"
calibration = "T1"

[[axes]]
name = "X"
kind = "linear"
travel_min = -250.5
travel_max = 250
rapid_velocity = 36000
cut_velocity_max = 15000.5
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "B"
kind = "rotary"
travel_min = -120
travel_max = 30
rapid_velocity = 9000
cut_velocity_max = 4500
rapid_accel = 500
cut_accel = 250
jerk = 5000

[[motion_models]]
name = "continuous"
cascade = 2
lookahead_blocks = 200
corner_axis_velocity_delta = 600
arc_accel_clamp = 2000
arc_min_feedrate = 300
block_processing_time = 0.0015
in_position_check = false
in_position_time = 0.0
)";

// X, Y, Z, A, C with the given joints after the three tool-side slides.
std::string chain_machine(std::string_view calibration, std::string_view extra_joints) {
    std::string text = "schema = 1\nid = \"chain\"\nname = \"鏈\"\ncalibration = \"";
    text += calibration;
    text += "\"\n";
    // The order fixes the axis indices, X = 0 up to C = 4, so any index from 5 upwards names no
    // axis of this machine.
    for (const char* axis : {"X", "Y", "Z", "A", "C"}) {
        const bool rotary = axis[0] == 'A' || axis[0] == 'C';
        text += "\n[[axes]]\nname = \"" + std::string(axis) + "\"\nkind = \"" + (rotary ? "rotary" : "linear") +
                "\"\ntravel_min = -360\ntravel_max = 360\nrapid_velocity = 9000\ncut_velocity_max = 4500\n"
                "rapid_accel = 500\ncut_accel = 250\njerk = 5000\n";
    }
    text += R"(
[[motion_models]]
name = "exact_stop"
cascade = 1
lookahead_blocks = 1
corner_axis_velocity_delta = 0
arc_accel_clamp = 2000
arc_min_feedrate = 300
block_processing_time = 0.001
in_position_check = true
in_position_time = 0.01

[kinematics]
spindle_dir_x = 0.0
spindle_dir_y = 0.0
spindle_dir_z = -1.0
)";
    const char* slides[][2] = {{"X", "dir_x = 1.0\ndir_y = 0.0\ndir_z = 0.0"},
                               {"Y", "dir_x = 0.0\ndir_y = 1.0\ndir_z = 0.0"},
                               {"Z", "dir_x = 0.0\ndir_y = 0.0\ndir_z = 1.0"}};
    // The slides are written first and take joint indices 0 to 2, so the first of extra_joints is
    // joint 3. Tests rely on that index in joints[3] and in the key joint[3].chain.
    for (const auto& slide : slides) {
        text += "\n[[joint]]\nchain = \"tool\"\nkind = \"linear\"\naxis = \"" + std::string(slide[0]) + "\"\n" +
                slide[1] + "\n";
    }
    text += extra_joints;
    return text;
}

// This is the first joint on the work chain, since the slides are all on the tool chain. A search
// for chain = "work" in the finished text therefore lands here.
constexpr std::string_view kJointA = R"(
[[joint]]
chain = "work"
kind = "rotary"
axis = "A"
dir_x = -1.0
dir_y = 0.0
dir_z = 0.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = -180.0
)";

// C turning about X as well: parallel to A.
constexpr std::string_view kJointCParallel = R"(
[[joint]]
chain = "work"
kind = "rotary"
axis = "C"
dir_x = 2.0
dir_y = 0.0
dir_z = 0.0
pivot_x = 0.0
pivot_y = 50.0
pivot_z = -100.0
)";

// These are matched from the start of a line, so the leading spaces are part of the expected text.
// The first and third are followed by a reason or a number, while the second is a whole line.
constexpr std::string_view kFailureLine = "              ⚠ 自我檢查失敗：";
constexpr std::string_view kFailureTail = "              運動鏈的描述有問題 —— RTCP 會算不出來或算錯。";
constexpr std::string_view kResidualPrefix = "              自我檢查：正逆運動學往返殘差 ";

// The path is not handed back to the caller, so a test expecting an error that names the file can
// match only the text around the path.
testing::RunResult run_machine_text(std::string_view text) {
    testing::TempDir dir;
    const std::string path = dir.write("m.toml", text);
    return run_words({"machine", path});
}

// count_if returns a signed difference. The cast lets callers compare the result with unsigned
// literals such as 0u without a sign mismatch.
std::size_t count_lines_starting(const std::vector<std::string>& lines, std::string_view prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

TEST(MachineCommand, SummaryOfASmallFile) {
    const testing::RunResult r = run_machine_text(kSmallMachine);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(r.out);
    const std::vector<std::string> expected = {
        "機台        小機台 （small）",
        "校正等級    T1 參數檔",
        "",
        "軸          名稱  種類    行程(mm)         快速(mm/min)  切削上限  加速度(mm/s²)          jerk",
        // Widths count display columns (they used to count characters): the
        // kind label takes four of its six columns, and every head ends over
        // its right-aligned values.
        "            X     直線     -250.5 ~ 250.0         36000   15000.5     3000/1500          60000",
        "            B     旋轉     -120.0 ~ 30.0           9000      4500      500/250            5000",
        "",
        "平滑模式    索引  級聯  前視  轉角差(mm/min)  圓弧夾制  圓弧下限  段處理(ms)     到位",
        "            0     2     200              600      2000       300       1.500     否",
        "",
        // The defaults of a file without [non_cutting] and [canned].
        "停等        換刀 4.0s · 主軸升速 3000rpm/s · 主軸定位 0.8s · 程式起訖 2.0s",
        "固定循環    啄鑽間隙 1.00mm · 高速啄鑽退刀 1.00mm · 攻牙回程倍率 1.00",
        // A rotary axis without a chain; no T0 warning at T1.
        "",
        "⚠ 這台機器有旋轉軸，但設定檔沒有 [[joint]] 運動鏈。",
        "  定位五軸（3+2）照樣可以算 —— 旋轉軸的速度與加速度會進進給規劃。",
        "  但 RTCP（G43.4／G43.5）需要運動鏈，用到它的程式會被回報為不支援。",
    };
    // Comparing the whole vector also catches extra, missing or reordered lines. Some values
    // change unit or form on the way: a block_processing_time of 0.0015 s is shown as 1.500 ms,
    // and in_position_check = false as 否.
    EXPECT_EQ(lines, expected);
}

// A controller word that names no controller is said under the header, with
// the words allowed; an estimate on the machine says it among its warnings
// with the controller the program is read in instead.
TEST(MachineCommand, ControllerWordNotTakenIsSaid) {
    std::string with_word(kSmallMachine);
    // The match starts at the newline that ends the calibration line, so + 1 puts the key on its
    // own line before the first table. After [[axes]] it would belong to that axis instead of the
    // file.
    with_word.insert(with_word.find("\n\n[[axes]]") + 1, "controller = \"Mazak\"\n");
    const testing::RunResult r = run_machine_text(with_word);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "");
    // The word is written as "Mazak" in the file and quoted in lower case here.
    EXPECT_EQ(lines[3], "⚠ 機台設定檔的 controller「mazak」不是認得的控制器 —— 只能是 fanuc、siemens、heidenhain 或留空；"
                        "讀程式時當成沒有寫 controller。");
    EXPECT_TRUE(lines[5].starts_with("軸 ")) << lines[5];
    for (const char* word : {"siemens-840dsl", "", "TNC640"}) {
        std::string known(kSmallMachine);
        known.insert(known.find("\n\n[[axes]]") + 1, std::string("controller = \"") + word + "\"\n");
        // Equal output means no note was added. The recognised words therefore go beyond the three
        // that the note lists: longer names such as siemens-840dsl and TNC640 pass, and so does an
        // empty word.
        EXPECT_EQ(run_machine_text(known).out, run_machine_text(kSmallMachine).out) << word;
    }

    testing::TempDir dir;
    std::string three = compose_template_text("3axis").value();
    // The first line that opens with a bracket starts the first table, so the key goes just before
    // it to stay at the top level.
    three.insert(three.find("\n[") + 1, "controller = \"mazak\"\n");
    const std::string machine = dir.write("m.toml", three);
    const std::string fanuc = dir.write("a.nc", "G0 X10 Y10\nG1 X50 F600\nM30\n");
    const std::string heidenhain = dir.write("A.H", "0 BEGIN PGM A MM\n1 L X+50 R0 F600\n2 END PGM A MM\n");
    // The machine is the same in both runs, so the controller named as the replacement has to come
    // from the program: fanuc for a.nc and heidenhain for A.H.
    for (const auto& [program, used] : {std::pair{fanuc, "fanuc"}, std::pair{heidenhain, "heidenhain"}}) {
        const testing::RunResult run = run_words({"estimate", program, "--machine", machine});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(std::string("warning [machine.unknown-controller] 機台設定檔的 controller「mazak」"
                                           "不是認得的控制器 —— 只能是 fanuc、siemens、heidenhain 或留空；這次改用 ") +
                               used + " 讀程式。"),
                  std::string::npos)
            << run.out;
    }
    // Operations: said once after the table.
    const testing::RunResult ops = run_words({"estimate", fanuc, dir.write("b.nc", "G0 X5\nM30\n"), "--machine", machine});
    EXPECT_EQ(ops.status, 0) << ops.out;
    const std::string said = "\n⚠ 機台設定檔的 controller「mazak」不是認得的控制器 —— 只能是 fanuc、siemens、heidenhain 或留空；"
                             "這次改用 fanuc 讀程式。\n";
    // An equal first and last position rules out a second copy, but it also holds when the text is
    // absent and both calls return npos. The next check excludes that case.
    EXPECT_EQ(ops.out.find(said), ops.out.rfind(said)) << ops.out;
    EXPECT_NE(ops.out.find(said), std::string::npos) << ops.out;
    // A batch reads each file in its own controller: said under the start line.
    const testing::RunResult batch = run_words({"batch", fanuc, heidenhain, "--machine", machine});
    EXPECT_EQ(batch.status, 0) << batch.err;
    const std::vector<std::string> err = lines_of(batch.err);
    ASSERT_GE(err.size(), 2u) << batch.err;
    EXPECT_TRUE(err[0].ends_with("· 2 支程式")) << err[0];
    // The wording is the general one that `machine` prints, without a replacement controller,
    // because the two programs of this batch do not share one.
    EXPECT_EQ(err[1], "⚠ 機台設定檔的 controller「mazak」不是認得的控制器 —— 只能是 fanuc、siemens、heidenhain 或留空；"
                      "讀程式時當成沒有寫 controller。");
}

TEST(MachineCommand, StatedSectionsAndT0Warning) {
    std::string text(kSmallMachine);
    text.replace(text.find("\"T1\""), 4, "\"T0\"");
    // The text ends inside [[motion_models]], and each new table header closes the table before
    // it, so these keys do not fall into the motion model.
    text += "\n[non_cutting]\ntool_change = 6.26\nspindle_accel_rpm_per_s = 2500.5\nspindle_orient = 1\n"
            "program_overhead = 0\n\n[canned]\npeck_clearance = 0.126\nhigh_speed_retract = 2\n"
            "tap_return_feed_factor = 1.5\n";
    // Linear axes only: no chain warning.
    text.replace(text.find("\"rotary\""), 8, "\"linear\"");
    const testing::RunResult r = run_machine_text(text);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    // The exact count shows that the chain warning is absent: twelve lines up to the canned
    // cycles, a blank line and the three T0 lines make 16.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[1], "校正等級    T0 控制器族預設");
    // Seconds are rounded to one decimal, 6.26 to 6.3, while the spindle rate keeps its 2500.5. On
    // the next line millimetres get two decimals, 0.126 to 0.13. A stated 0 is shown as 0.0 and is
    // not replaced by the default of 2.0.
    EXPECT_EQ(lines[10], "停等        換刀 6.3s · 主軸升速 2500.5rpm/s · 主軸定位 1.0s · 程式起訖 0.0s");
    EXPECT_EQ(lines[11], "固定循環    啄鑽間隙 0.13mm · 高速啄鑽退刀 2.00mm · 攻牙回程倍率 1.50");
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13], "⚠ 校正來源是控制器族預設值 —— 沒有一項來自你這一台機器。");
    EXPECT_EQ(lines[14], "  把機台的實際參數填進設定檔，結果才會反映這一台機器的行為。");
    EXPECT_EQ(lines[15], "  每個欄位對應的 Fanuc 參數編號寫在 machines/_template.toml 裡。");
}

TEST(MachineCommand, ChainRowsAndOneRotaryJoint) {
    const testing::RunResult r = run_machine_text(chain_machine("T2", kJointA));
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    const auto header = std::find(lines.begin(), lines.end(), "運動鏈        關節  鏈    軸  方向                軸心");
    ASSERT_NE(header, lines.end());
    // Seven lines are the header, three slides, joint A, the spindle direction and the check
    // result. Nothing may follow them, so a T2 machine with a chain gets neither warning. The
    // count also keeps the indexing below within the vector.
    ASSERT_EQ(lines.end() - header, 7);
    EXPECT_EQ(header[-1], "");
    EXPECT_EQ(header[1], "              0     刀具  X      1.0    0.0    0.0");
    EXPECT_EQ(header[3], "              2     刀具  Z      0.0    0.0    1.0");
    // Only the rotary joint fills the pivot columns. The rows of the slides end after the
    // direction.
    EXPECT_EQ(header[4], "              3     工件  A     -1.0    0.0    0.0       0.0      0.0   -180.0");
    EXPECT_EQ(header[5], "              主軸方向 0.0 0.0 -1.0");
    // One rotary joint: no independence test, only the round trip.
    EXPECT_EQ(header[6], std::string(kResidualPrefix) + "0.00 mm");
}

TEST(MachineCommand, ParallelRotaryAxesFailTheCheck) {
    std::string joints(kJointA);
    joints += kJointCParallel;
    // A turns about (-1, 0, 0) and C about (2, 0, 0). Neither the opposite sign nor the length
    // makes them independent, and the different pivots do not help either, because a pivot shifts
    // the position and not the orientation.
    const testing::RunResult r = run_machine_text(chain_machine("T1", joints));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 3u);
    // The chain rows, the spindle line, then the two failure lines close the summary.
    EXPECT_EQ(lines[lines.size() - 3], "              主軸方向 0.0 0.0 -1.0");
    EXPECT_EQ(lines[lines.size() - 2],
              std::string(kFailureLine) + "兩個旋轉軸的姿態自由度重疊（方向平行？）—— 這台機器做不了真五軸");
    EXPECT_EQ(lines.back(), kFailureTail);
    // A failure replaces the residual, so a summary never shows both for this chain.
    EXPECT_EQ(count_lines_starting(lines, kResidualPrefix), 0u);
    // The direction is shown as the unit vector the reader made of it.
    EXPECT_EQ(lines[lines.size() - 4], "              4     工件  C      1.0    0.0    0.0       0.0     50.0   -100.0");
}

TEST(MachineCommand, RoundTripThatCannotBeSolvedBack) {
    // The third slide driven by Y as well: the tip cannot be solved back.
    std::string text = chain_machine("T1", kJointA);
    // The axis tables say name = "Z", so this pattern, ten characters long, matches only in the
    // joint of the third slide.
    const std::size_t z = text.find("axis = \"Z\"");
    ASSERT_NE(z, std::string::npos);
    // The slide keeps its direction (0, 0, 1). Y now moves the tip along Y and Z together by equal
    // amounts and Z moves nothing, so the linear axes cannot reach every position.
    text.replace(z, 10, "axis = \"Y\"");
    const testing::RunResult r = run_machine_text(text);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 2u);
    // With a single rotary joint there is no independence test to fail, so this failure comes from
    // the round trip, at its first pose.
    EXPECT_EQ(lines[lines.size() - 2], std::string(kFailureLine) + "第 1 組姿態反解失敗：直線軸解不出來：三個直線軸線性相依，請檢查運動鏈設定");
    EXPECT_EQ(lines.back(), kFailureTail);
    EXPECT_EQ(count_lines_starting(lines, kResidualPrefix), 0u);
}

// Every built-in chain with rotary joints passes the check within 0.01 mm.
TEST(MachineCommand, TemplateChainsRoundTrip) {
    // Counts the templates that were really checked. Without the minimum at the end, the test
    // would pass even if the filter skipped every one of them.
    std::size_t checked = 0;
    for (const Template& entry : templates()) {
        SCOPED_TRACE(entry.id);
        const ConfigResult<Machine> machine = parse_machine(entry.text);
        ASSERT_TRUE(machine.ok()) << machine.error().display();
        if (!machine->kinematics || rotary_axis_indices(machine->kinematics->joints).empty()) continue;
        const testing::RunResult r = run_machine_text(entry.text);
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> lines = lines_of(r.out);
        EXPECT_EQ(count_lines_starting(lines, kFailureLine), 0u) << r.out;
        // This must stop the test on failure, because the search below dereferences its result and
        // relies on there being a matching line.
        ASSERT_EQ(count_lines_starting(lines, kResidualPrefix), 1u) << r.out;
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.starts_with(kResidualPrefix); });
        std::string value = line->substr(kResidualPrefix.size());
        ASSERT_TRUE(value.ends_with(" mm"));
        // Drops the three characters of " mm" so that only the number is left to parse. The
        // assertion before it keeps the subtraction from wrapping round on a shorter string.
        value.resize(value.size() - 3);
        const std::optional<double> residual = parse_decimal(value);
        ASSERT_TRUE(residual.has_value()) << *line;
        // The summary prints the residual with two decimals, so the comparison sees the rounded
        // number: a printed 0.00 passes and a printed 0.01 already fails.
        EXPECT_LT(*residual, 0.01);
        // Templates are T0 throughout: the warning closes the summary.
        EXPECT_EQ(lines.back(), "  每個欄位對應的 Fanuc 參數編號寫在 machines/_template.toml 裡。");
        ++checked;
    }
    EXPECT_GE(checked, 10u);
}

// A chain that gives no numbers fails the check, and the solve ends.
TEST(MachineSummary, ChainWithoutNumbersFails) {
    ConfigResult<Machine> parsed = parse_machine(chain_machine("T1", kJointA));
    ASSERT_TRUE(parsed.ok());
    Machine machine = *parsed;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first round has NaN only in the pivot, the second in the spindle direction as well. Both
    // are set on the parsed Machine, so they reach machine_summary without passing through the
    // reader.
    for (const Vec3 spindle : {Vec3{0.0, 0.0, -1.0}, Vec3{nan, 0.0, -1.0}}) {
        machine.kinematics->spindle_dir = spindle;
        // Joint 3 is the A joint behind the three slides. std::get throws if that place holds
        // another kind of joint.
        std::get<RotaryJoint>(machine.kinematics->joints[3].motion).pivot = Vec3{0.0, nan, -180.0};
        const std::vector<std::string> lines = lines_of(machine_summary(machine));
        ASSERT_GE(lines.size(), 2u);
        // NaN makes every ordered comparison false, so a check that only asks whether the residual
        // is too large would let it pass. The match stops after the pose number and leaves the
        // reason open.
        EXPECT_TRUE(lines[lines.size() - 2].starts_with(std::string(kFailureLine) + "第 1 組姿態")) << lines[lines.size() - 2];
        EXPECT_EQ(lines.back(), kFailureTail);
    }
}

TEST(MachineSummary, OffsetJointAndAxisOutOfRange) {
    ConfigResult<Machine> parsed = parse_machine(chain_machine("T1", kJointA));
    ASSERT_TRUE(parsed.ok());
    Machine machine = *parsed;
    // Inserting at the front moves every other joint up by one: the slides become 1 to 3 and A
    // becomes 4. The joint appended next is therefore number 5, which is header[6].
    machine.kinematics->joints.insert(machine.kinematics->joints.begin(),
                                      Joint{JointChain::Work, OffsetJoint{Vec3{10.0, -2.26, 0.0}}});
    // Axis index 9 lies beyond the five axes. The row must show a question mark in place of a
    // name, without reading past the axis list.
    machine.kinematics->joints.push_back(Joint{JointChain::Tool, LinearJoint{9, Vec3{0.0, 0.0, 1.0}}});
    const std::vector<std::string> lines = lines_of(machine_summary(machine));
    const auto header = std::find(lines.begin(), lines.end(), "運動鏈        關節  鏈    軸  方向                軸心");
    ASSERT_NE(header, lines.end());
    // An offset joint has no axis, hence the dashes, and its vector fills the direction columns
    // with one decimal: -2.26 is shown as -2.3.
    EXPECT_EQ(header[1], "              0     工件  --    10.0   -2.3    0.0");
    EXPECT_EQ(header[6], "              5     刀具  ?      0.0    0.0    1.0");
}

TEST(MachineCommand, Failures) {
    const testing::RunResult none = run_words({"machine"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, std::string(kUsageText) + "\n");

    testing::TempDir dir;
    // The additional word is ignored: the error concerns the first path and the status is 1, not
    // the 2 of a usage error.
    const testing::RunResult missing = run_words({"machine", dir.path() + "/none.toml", "extra"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "機台設定檔有問題：無法讀取 " + dir.path() + "/none.toml：No such file or directory\n");

    const std::string latin1 = dir.write("l.toml", "name = \"M\xE4schine\"\n");
    const testing::RunResult bytes = run_words({"machine", latin1});
    EXPECT_EQ(bytes.status, 1);
    // The heading here carries no path, since the message itself names the file. For an invalid
    // value, below, the path stands in the heading.
    EXPECT_EQ(bytes.err, "機台設定檔有問題：無法讀取 " + latin1 + "：檔案不是有效的 UTF-8 文字\n");

    // An invalid value: the reader's error with its key, one line even when
    // the quoted value holds a line break.
    std::string text = chain_machine("T1", kJointA);
    // The doubled backslash puts a backslash and an n into the file, which TOML reads as a real
    // line break. The error has to escape it again, otherwise the message would spread over two
    // lines.
    text.replace(text.find("chain = \"work\""), 14, "chain = \"wo\\nrk\"");
    const testing::RunResult invalid = run_machine_text(text);
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.out, "");
    EXPECT_TRUE(invalid.err.starts_with("機台設定檔 ") && invalid.err.find(" 有問題：joint[3].chain：") != std::string::npos) << invalid.err;
    EXPECT_TRUE(invalid.err.ends_with("實際是 \"wo\\nrk\"\n")) << invalid.err;
    EXPECT_EQ(lines_of(invalid.err).size(), 1u);
}

}  // namespace
}  // namespace tarn::cli

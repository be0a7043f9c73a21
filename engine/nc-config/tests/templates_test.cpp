/*
 * Checks the built-in machine templates against expected values written out by hand in the tables
 * below. A text, or a composition of a configuration with a size class, is parsed and handed to
 * expect_machine, which takes the linear axes and models apart from the rotary axes and chain
 * because a composition draws them from two texts. Spelling, comments and line order are lost in
 * parsing, so other tests read the raw text line by line. The remaining tests cover the catalogue
 * order, the splitting of ids, the error messages, the line rules of composing and the names in
 * each language.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"

#include "../src/template_compose.hpp"

namespace tarn {
namespace {

// --- Expected values ---------------------------------------------------------

struct AxisRow {
    char letter;
    // Rows are filled by position, so the order of these fields must stay in step with the tables.
    // Velocities are per minute and accelerations per second squared: 36000 mm/min is 600 mm/s,
    // and at 3000 mm/s² that speed is reached in 0.2 s.
    double travel_min, travel_max, rapid_velocity, cut_velocity_max, rapid_accel, cut_accel, jerk;
    // Empty in the linear rows and set in the rotary ones; expect_axis compares the optional
    // itself, so a value that turns up on a linear axis fails too.
    std::optional<double> corner_velocity_delta;
};

using LinearSet = std::vector<AxisRow>;

// The rows stand in the order X, Y, Z because expect_machine pairs them with the parsed axes by
// index. Z travels from a negative limit up to 0 in every linear set.
const LinearSet kGeneralAxes = {
    {'X', -500.0, 500.0, 36000, 15000, 3000, 1500, 60000, std::nullopt},
    {'Y', -250.0, 250.0, 36000, 15000, 3000, 1500, 60000, std::nullopt},
    {'Z', -500.0, 0.0, 30000, 12000, 2500, 1200, 48000, std::nullopt},
};
// Only the travel differs from kGeneralAxes; the velocities, accelerations and jerk are the same.
const LinearSet kTableTableAxes = {
    {'X', -250.0, 250.0, 36000, 15000, 3000, 1500, 60000, std::nullopt},
    {'Y', -200.0, 200.0, 36000, 15000, 3000, 1500, 60000, std::nullopt},
    {'Z', -400.0, 0.0, 30000, 12000, 2500, 1200, 48000, std::nullopt},
};
// Again the dynamics of kGeneralAxes with a travel of its own: X is shorter, Y is longer and Z
// stops at -450.
const LinearSet kHeadTableAxes = {
    {'X', -400.0, 400.0, 36000, 15000, 3000, 1500, 60000, std::nullopt},
    {'Y', -300.0, 300.0, 36000, 15000, 3000, 1500, 60000, std::nullopt},
    {'Z', -450.0, 0.0, 30000, 12000, 2500, 1200, 48000, std::nullopt},
};
// The dynamics match kLargeAxes but for the rapid velocity of Z, which is 20000 here and 18000
// there.
const LinearSet kHeadHeadAxes = {
    {'X', -1500.0, 1500.0, 24000, 10000, 1500, 800, 16000, std::nullopt},
    {'Y', -800.0, 800.0, 24000, 10000, 1500, 800, 16000, std::nullopt},
    {'Z', -800.0, 0.0, 20000, 8000, 1200, 600, 12000, std::nullopt},
};
// Expected from the compact class text, and from every configuration composed with that class.
const LinearSet kCompactAxes = {
    {'X', -250.0, 250.0, 48000, 20000, 5000, 2500, 156250, std::nullopt},
    {'Y', -200.0, 200.0, 48000, 20000, 5000, 2500, 156250, std::nullopt},
    {'Z', -350.0, 0.0, 36000, 15000, 4000, 2000, 125000, std::nullopt},
};
const LinearSet kLargeAxes = {
    {'X', -1000.0, 1000.0, 24000, 10000, 1500, 800, 16000, std::nullopt},
    {'Y', -500.0, 500.0, 24000, 10000, 1500, 800, 16000, std::nullopt},
    {'Z', -800.0, 0.0, 18000, 8000, 1200, 600, 12000, std::nullopt},
};

// A rotary row is shared by each template that has this axis, so a change here moves the
// expectation of all of them. kHeadB serves both `4axis-head` and `5axis-head-table`. kHeadA
// further down carries the same figures under another letter.
const AxisRow kHeadB = {'B', -110.0, 110.0, 6000, 3000, 400, 200, 4000, 300};
const AxisRow kTable4A = {'A', -360.0, 360.0, 15000, 7200, 800, 400, 8000, 600};
const AxisRow kTable4C = {'C', -360.0, 360.0, 15000, 7200, 800, 400, 8000, 600};
// The tilt range is lopsided, -120 to 30 degrees, so a swapped or negated limit shows up here
// where a symmetric range would hide part of the mistake.
const AxisRow kTrunnionA = {'A', -120.0, 30.0, 9000, 4500, 500, 250, 5000, 450};
const AxisRow kTrunnionB = {'B', -120.0, 30.0, 9000, 4500, 500, 250, 5000, 450};
// 18000 degrees per minute is 50 rpm or 300 degrees per second; at 1200 degrees/s² full speed
// takes 0.25 s. The table-table texts quote this same derivation in a comment.
const AxisRow kTableC = {'C', -360.0, 360.0, 18000, 9000, 1200, 600, 12000, 900};
const AxisRow kHeadA = {'A', -110.0, 110.0, 6000, 3000, 400, 200, 4000, 300};
const AxisRow kForkC = {'C', -360.0, 360.0, 9000, 4500, 500, 250, 5000, 450};
const AxisRow kForkB = {'B', -110.0, 110.0, 5000, 2500, 300, 150, 3000, 250};
const AxisRow kForkA = {'A', -110.0, 110.0, 5000, 2500, 300, 150, 3000, 250};
const AxisRow kBiRotaryA = {'A', -110.0, 110.0, 9000, 4500, 500, 250, 5000, 450};

struct ModelSet {
    // The two models are told apart by position: the continuous one is the first [[motion_models]]
    // entry of a text and the exact-stop one the second.
    MotionModel continuous;
    MotionModel exact_stop;
    NonCutting non_cutting;
};

// The continuous model looks 200 blocks ahead and has no in-position check. The exact-stop model
// looks one block ahead, allows no corner velocity change and checks the position at each stop.
// The last row is tool change, spindle acceleration, spindle orientation and program overhead.
const ModelSet kM1 = {{2, 200, 600, 2000, 300, 0.0010, false, 0.0},
                      {1, 1, 0, 2000, 300, 0.0010, true, 0.010},
                      {4.0, 3000, 0.8, 2.0}};
// Copies both models from kM1, which must therefore be defined above it, and changes only the
// program overhead, from 2.0 to 3.0.
const ModelSet kM2 = {kM1.continuous, kM1.exact_stop, {4.0, 3000, 0.8, 3.0}};
// The slowest of the sets: 0.0016 s a block and 8 s for a tool change. It serves the head-head
// configurations as well as the large class.
const ModelSet kM3 = {{2, 200, 300, 1000, 200, 0.0016, false, 0.0},
                      {1, 1, 0, 1000, 200, 0.0016, true, 0.015},
                      {8.0, 1500, 1.2, 3.0}};
// The quickest of the sets, with 0.0006 s a block and 2.5 s for a tool change; used for the
// compact class.
const ModelSet kM4 = {{2, 200, 1000, 2500, 400, 0.0006, false, 0.0},
                      {1, 1, 0, 2500, 400, 0.0006, true, 0.008},
                      {2.5, 6000, 0.6, 2.0}};

struct RotaryJointRow {
    JointChain chain;
    char axis;
    // A rotary joint on the tool side has a positive unit vector and one on the work side a
    // negative one. For C that gives {0, 0, 1} on the tool side and {0, 0, -1} on the table.
    Vec3 dir;
    // The pivot lies on Z in every row: above zero for the tool side, below zero for the work
    // side.
    Vec3 pivot;
};

constexpr JointChain kTool = JointChain::Tool;
constexpr JointChain kWork = JointChain::Work;

// How a text is commented: fully (with setup sections) or briefly (chain
// block under one of three headings).
enum class Layout { Full, FourAxis, HeadTable, HeadHead };

struct TextCase {
    std::string_view key;  // template id, or "class:<id>"
    // The id written inside the text, which need not equal the key: the three class texts all call
    // themselves `3axis`.
    std::string_view file_id;
    std::string_view file_name;
    std::string_view title;
    // Points at one of the tables above, which live for the whole program; nothing is copied or
    // owned.
    const LinearSet* linear;
    std::vector<AxisRow> rotary;
    // The address matters as well as the values: ValueSpellingAndRewriteFriendlyLayout compares
    // this pointer with &kM1 and &kM2 to decide which spellings to ask for.
    const ModelSet* models;
    // Whether the first reference point is set. When it is, all six of its values must be zero.
    bool reference_point;
    bool chain;
    // Lists the rotary joints only. The three linear joints are the same for every chain and are
    // checked in expect_machine without a row.
    std::vector<RotaryJointRow> joints;
    Layout layout;
    bool short_fitting_header;  // "# 適用特徵：" rather than the long form
};

// One entry for each of the eleven templates and one for each of the three classes. That makes
// fourteen entries for thirteen different texts, since `3axis` and `class:general` are the same
// text. The list is built on the first call and kept, so references into it, such as those from
// case_of, stay valid.
const std::vector<TextCase>& text_cases() {
    static const std::vector<TextCase> cases = {
        {"3axis", "3axis", "三軸", "# 構型範本 · 一般立式綜合加工機（三軸）", &kGeneralAxes, {}, &kM1, true, false, {},
         Layout::Full, true},
        {"4axis-head", "4axis-head", "四軸 head（刀具側 B）", "# 構型範本 · 四軸（刀具側 B）—— 擺頭", &kGeneralAxes,
         {kHeadB}, &kM2, false, true, {{kTool, 'B', {0, 1, 0}, {0, 0, 150}}}, Layout::FourAxis, false},
        {"4axis-table", "4axis-table", "四軸 table（工作台側 A）", "# 構型範本 · 四軸（工作台側 A）—— 附加轉台／分度盤",
         &kGeneralAxes, {kTable4A}, &kM2, false, true, {{kWork, 'A', {-1, 0, 0}, {0, 0, -150}}}, Layout::FourAxis,
         false},
        {"4axis-table-c", "4axis-table-c", "四軸 table（工作台側 C）",
         "# 構型範本 · 四軸（工作台側 C）—— 平放的分度盤／迴轉台", &kGeneralAxes, {kTable4C}, &kM2, false, true,
         {{kWork, 'C', {0, 0, -1}, {0, 0, -150}}}, Layout::FourAxis, false},
        {"5axis-table-table", "5axis-table-table", "五軸 table-table（工作台側 A+C）",
         "# 構型範本 · 搖籃式五軸（table-table，A + C）", &kTableTableAxes, {kTrunnionA, kTableC}, &kM2, true, true,
         {{kWork, 'A', {-1, 0, 0}, {0, 0, -180}}, {kWork, 'C', {0, 0, -1}, {0, 0, -180}}}, Layout::Full, true},
        {"5axis-head-table", "5axis-head-table", "五軸 head-table（刀具側 B ＋ 工作台側 C）",
         "# 構型範本 · 五軸 Head-Table（刀具側 B ＋ 工作台側 C）", &kHeadTableAxes, {kHeadB, kTableC}, &kM2, false,
         true, {{kTool, 'B', {0, 1, 0}, {0, 0, 150}}, {kWork, 'C', {0, 0, -1}, {0, 0, -150}}}, Layout::HeadTable,
         false},
        {"5axis-head-head", "5axis-head-head", "五軸 head-head（刀具側 C+B）",
         "# 構型範本 · 五軸 Head-Head（刀具側 C ＋ B，叉式頭）", &kHeadHeadAxes, {kForkC, kForkB}, &kM3, false, true,
         {{kTool, 'C', {0, 0, 1}, {0, 0, 300}}, {kTool, 'B', {0, 1, 0}, {0, 0, 200}}}, Layout::HeadHead, false},
        {"5axis-table-table-bc", "5axis-table-table-bc", "五軸 table-table（工作台側 B+C）",
         "# 構型範本 · 搖籃式五軸（table-table，B + C）", &kTableTableAxes, {kTrunnionB, kTableC}, &kM2, true, true,
         {{kWork, 'B', {0, -1, 0}, {0, 0, -180}}, {kWork, 'C', {0, 0, -1}, {0, 0, -180}}}, Layout::Full, true},
        {"5axis-head-table-ac", "5axis-head-table-ac", "五軸 head-table（刀具側 A ＋ 工作台側 C）",
         "# 構型範本 · 五軸 Head-Table（刀具側 A ＋ 工作台側 C）", &kHeadTableAxes, {kHeadA, kTableC}, &kM2, false,
         true, {{kTool, 'A', {1, 0, 0}, {0, 0, 150}}, {kWork, 'C', {0, 0, -1}, {0, 0, -150}}}, Layout::HeadTable,
         false},
        {"5axis-head-head-ca", "5axis-head-head-ca", "五軸 head-head（刀具側 C+A）",
         "# 構型範本 · 五軸 Head-Head（刀具側 C ＋ A，叉式頭）", &kHeadHeadAxes, {kForkC, kForkA}, &kM3, false, true,
         {{kTool, 'C', {0, 0, 1}, {0, 0, 300}}, {kTool, 'A', {1, 0, 0}, {0, 0, 200}}}, Layout::HeadHead, false},
        {"5axis-head-head-ab", "5axis-head-head-ab", "五軸 head-head（刀具側 A+B）",
         "# 構型範本 · 五軸 Head-Head（刀具側 A ＋ B，正交雙擺頭）", &kHeadHeadAxes, {kBiRotaryA, kForkB}, &kM3, false,
         true, {{kTool, 'A', {1, 0, 0}, {0, 0, 300}}, {kTool, 'B', {0, 1, 0}, {0, 0, 200}}}, Layout::HeadHead, false},
        {"class:compact", "3axis", "三軸 · 小型高速", "# 構型範本 · 小型高速立式綜合加工機（三軸）", &kCompactAxes, {},
         &kM4, true, false, {}, Layout::Full, false},
        {"class:general", "3axis", "三軸", "# 構型範本 · 一般立式綜合加工機（三軸）", &kGeneralAxes, {}, &kM1, true,
         false, {}, Layout::Full, true},
        {"class:large", "3axis", "三軸 · 大型重切削", "# 構型範本 · 大型立式／龍門（三軸）", &kLargeAxes, {}, &kM3, true,
         false, {}, Layout::Full, true},
    };
    return cases;
}

// Picks the lookup by the prefix of the key: `class:large` asks for the size class `large`, and
// other keys ask for a template. An unknown key gives an empty view, which
// EachTextReadsToItsValues stops at before parsing.
std::string_view text_of(const TextCase& c) {
    constexpr std::string_view kClassPrefix = "class:";
    // substr clamps the length, so a key shorter than the prefix, such as `3axis`, simply compares
    // unequal.
    if (c.key.substr(0, kClassPrefix.size()) == kClassPrefix) {
        const SizeClass* size_class = find_size_class(c.key.substr(kClassPrefix.size()));
        return size_class != nullptr ? size_class->text : std::string_view();
    }
    const Template* t = find_template(c.key);
    return t != nullptr ? t->text : std::string_view();
}

const TextCase& case_of(std::string_view key) {
    for (const TextCase& c : text_cases()) {
        if (c.key == key) return c;
    }
    // Marks the test as failed but still returns the first case, because a reference has to refer
    // to something. The checks that follow then run against the wrong row.
    ADD_FAILURE() << "no case " << key;
    return text_cases().front();
}

// The views point into `text`, which must outlive them. A final line feed adds no empty line,
// while an empty line in between is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        // A last line without a line feed still counts; taking the end of the text as its stop
        // also ends the loop.
        if (lf == std::string_view::npos) lf = text.size();
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

// Matches a whole line and nothing less, so an indent, a trailing comment or a different number of
// decimals makes it false.
bool has_line(std::string_view text, std::string_view line) {
    for (const std::string_view l : lines_of(text)) {
        if (l == line) return true;
    }
    return false;
}

// --- Machine checks ----------------------------------------------------------

void expect_axis(const Axis& axis, const AxisRow& row, AxisKind kind) {
    // Adds the axis letter to the failure output, as one machine sends several axes through here.
    SCOPED_TRACE(std::string(1, row.letter));
    EXPECT_EQ(axis.letter, static_cast<std::uint8_t>(row.letter));
    EXPECT_EQ(axis.kind, kind);
    EXPECT_EQ(axis.travel_min, row.travel_min);
    EXPECT_EQ(axis.travel_max, row.travel_max);
    EXPECT_EQ(axis.rapid_velocity, row.rapid_velocity);
    EXPECT_EQ(axis.cut_velocity_max, row.cut_velocity_max);
    EXPECT_EQ(axis.rapid_accel, row.rapid_accel);
    EXPECT_EQ(axis.cut_accel, row.cut_accel);
    EXPECT_EQ(axis.jerk, row.jerk);
    EXPECT_EQ(axis.corner_velocity_delta, row.corner_velocity_delta);
    // No template sets dynamics for a single slot, so the figures of the axis itself are the ones
    // in force.
    for (const auto& slot : axis.dynamics) EXPECT_FALSE(slot.has_value());
}

// Compares the values alone. The names of the models and their order are checked on the raw text
// in ValueSpellingAndRewriteFriendlyLayout.
void expect_model(const MotionModel& got, const MotionModel& want) {
    EXPECT_EQ(got.cascade, want.cascade);
    EXPECT_EQ(got.lookahead_blocks, want.lookahead_blocks);
    EXPECT_EQ(got.corner_axis_velocity_delta, want.corner_axis_velocity_delta);
    EXPECT_EQ(got.arc_accel_clamp, want.arc_accel_clamp);
    EXPECT_EQ(got.arc_min_feedrate, want.arc_min_feedrate);
    EXPECT_EQ(got.block_processing_time, want.block_processing_time);
    EXPECT_EQ(got.in_position_check, want.in_position_check);
    EXPECT_EQ(got.in_position_time, want.in_position_time);
}

// The machine a text (or a composition) must give: the linear axes and
// models may come from another text than the rotary axes and the chain.
void expect_machine(const Machine& m, const TextCase& configuration, const LinearSet& linear, const ModelSet& models) {
    // These three values are the same in all texts and compositions, so they stand here and not in
    // the tables.
    EXPECT_EQ(m.calibration, CalibrationLevel::T0);
    EXPECT_EQ(m.controller, "");
    EXPECT_EQ(m.rapid_in_position_time, 0.06);

    // The count must hold before the indexed reads below. A failed ASSERT leaves this helper only;
    // the calling test goes on with its next case.
    ASSERT_EQ(m.axes.size(), linear.size() + configuration.rotary.size());
    // Linear axes come first and rotary axes follow in the order of the table, so rotary axis i
    // sits at linear.size() + i.
    for (std::size_t i = 0; i < linear.size(); ++i) expect_axis(m.axes[i], linear[i], AxisKind::Linear);
    for (std::size_t i = 0; i < configuration.rotary.size(); ++i) {
        expect_axis(m.axes[linear.size() + i], configuration.rotary[i], AxisKind::Rotary);
    }

    ASSERT_EQ(m.motion_models.size(), 2u);
    expect_model(m.motion_models[0], models.continuous);
    expect_model(m.motion_models[1], models.exact_stop);
    EXPECT_EQ(m.non_cutting.tool_change, models.non_cutting.tool_change);
    EXPECT_EQ(m.non_cutting.spindle_accel_rpm_per_s, models.non_cutting.spindle_accel_rpm_per_s);
    EXPECT_EQ(m.non_cutting.spindle_orient, models.non_cutting.spindle_orient);
    EXPECT_EQ(m.non_cutting.program_overhead, models.non_cutting.program_overhead);
    // A default-built CannedSettings is the expectation: the canned values spelt out in the texts
    // have to agree with the defaults of the struct.
    const CannedSettings canned;
    EXPECT_EQ(m.canned.peck_clearance, canned.peck_clearance);
    EXPECT_EQ(m.canned.high_speed_retract, canned.high_speed_retract);
    EXPECT_EQ(m.canned.tap_return_feed_factor, canned.tap_return_feed_factor);

    // No template brings work offsets, further reference points, tool tables or measurements;
    // those belong to one real machine.
    for (const auto& slot : m.setup.work_offsets) EXPECT_FALSE(slot.has_value());
    EXPECT_EQ(m.setup.reference_points[0].has_value(), configuration.reference_point);
    if (m.setup.reference_points[0]) {
        EXPECT_EQ(*m.setup.reference_points[0], (AxisValues{0, 0, 0, 0, 0, 0}));
    }
    for (std::size_t i = 1; i < m.setup.reference_points.size(); ++i) {
        EXPECT_FALSE(m.setup.reference_points[i].has_value());
    }
    EXPECT_TRUE(m.setup.tool_lengths.empty());
    EXPECT_TRUE(m.setup.tool_offsets.empty());
    EXPECT_TRUE(m.measured.empty());

    // A text without a chain must parse to no kinematics at all. The function ends there, so the
    // joint checks below run only when there is a chain.
    ASSERT_EQ(m.kinematics.has_value(), configuration.chain);
    if (!m.kinematics) return;
    EXPECT_EQ(m.kinematics->spindle_dir, (Vec3{0, 0, -1}));
    const std::vector<Joint>& joints = m.kinematics->joints;
    // With three linear joints in front, a four-axis chain has four joints and a five-axis chain
    // has five.
    ASSERT_EQ(joints.size(), 3 + configuration.joints.size());
    const Vec3 linear_dirs[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        // All three linear joints sit on the tool side in every template, also where the rotary
        // axes are in the table.
        EXPECT_EQ(joints[i].chain, JointChain::Tool);
        EXPECT_EQ(joints[i].kind(), JointKind::Linear);
        // The linear joints refer to axes 0, 1 and 2, which are X, Y and Z in every linear set.
        EXPECT_EQ(joints[i].axis(), std::optional<std::size_t>(i));
        EXPECT_EQ(joints[i].vector(), linear_dirs[i]);
    }
    for (std::size_t i = 0; i < configuration.joints.size(); ++i) {
        const RotaryJointRow& row = configuration.joints[i];
        const Joint& joint = joints[3 + i];
        SCOPED_TRACE(std::string("joint ") + row.axis);
        EXPECT_EQ(joint.chain, row.chain);
        EXPECT_EQ(joint.kind(), JointKind::Rotary);
        // Checked before the dereference below. The index is then resolved through m.axes, so a
        // joint tied to the wrong axis is caught by its letter.
        ASSERT_TRUE(joint.axis().has_value());
        EXPECT_EQ(m.axes[*joint.axis()].letter, static_cast<std::uint8_t>(row.axis));
        EXPECT_EQ(joint.vector(), row.dir);
        EXPECT_EQ(joint.pivot(), row.pivot);
    }
}

// --- Catalogue ---------------------------------------------------------------

TEST(TemplateCatalogue, OrderAndAxisCounts) {
    // The order is part of the expectation: SampleEntries indexes the catalogue directly, and the
    // error message for an unknown id lists the ids in this order.
    const std::string_view ids[] = {"3axis",
                                    "4axis-head",
                                    "4axis-table",
                                    "4axis-table-c",
                                    "5axis-table-table",
                                    "5axis-head-table",
                                    "5axis-head-head",
                                    "5axis-table-table-bc",
                                    "5axis-head-table-ac",
                                    "5axis-head-head-ca",
                                    "5axis-head-head-ab"};
    // Has to stop the test on a mismatch, since the loop indexes templates() up to the length of
    // `ids`.
    ASSERT_EQ(templates().size(), std::size(ids));
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        const Template& t = templates()[i];
        EXPECT_EQ(t.id, ids[i]);
        const TextCase& c = case_of(t.id);
        EXPECT_EQ(t.axes, 3 + c.rotary.size()) << t.id;
        // The rotary text is made of letters and technical terms, so it must be the same in all
        // three languages. It is empty only for the first entry, the three-axis template.
        EXPECT_EQ(t.rotary.zh, t.rotary.en) << t.id;
        EXPECT_EQ(t.rotary.zh, t.rotary.ja) << t.id;
        EXPECT_EQ(t.rotary.zh.empty(), i == 0) << t.id;
        EXPECT_FALSE(t.suits.zh.empty() || t.suits.en.empty() || t.suits.ja.empty()) << t.id;
    }
    ASSERT_EQ(size_classes().size(), 3u);
    EXPECT_EQ(size_classes()[0].id, "compact");
    EXPECT_EQ(size_classes()[1].id, "general");
    EXPECT_EQ(size_classes()[2].id, "large");
}

TEST(TemplateCatalogue, SampleEntries) {
    // Index 5 is `5axis-head-table` in the order fixed by the test above.
    const Template& head_table = templates()[5];
    EXPECT_EQ(head_table.name.zh, "五軸 head-table（刀具側 B ＋ 工作台側 C）");
    EXPECT_EQ(head_table.name.en, "5-axis head-table (tool-side B + table-side C)");
    EXPECT_EQ(head_table.name.ja, "5軸 head-table（工具側 B ＋ テーブル側 C）");
    EXPECT_EQ(head_table.rotary.en, "B+C (head-table)");
    // The text is shown where no class control stands beside it, so it points at none.
    EXPECT_EQ(templates()[0].suits.en, "Vertical machining centre, no rotary axis · size and speed follow the parameter profile (class)");
    const SizeClass& large = size_classes()[2];
    EXPECT_EQ(large.name.en, "Large, heavy cutting");
    EXPECT_EQ(large.note.zh, "快速移動 20~30 m/min · 加速度低、換刀慢");
    EXPECT_EQ(large.note.ja, "早送り 20~30 m/min・加速度が低く、工具交換が遅い");
    EXPECT_EQ(size_classes()[0].note.en, "Rapid 40–60 m/min");
}

TEST(TemplateCatalogue, ThreeAxisTextIsTheGeneralClassText) {
    const Template* three = find_template("3axis");
    const SizeClass* general = find_size_class("general");
    ASSERT_NE(three, nullptr);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(three->text, general->text);
    // The lookup is case-sensitive: `General` finds nothing and gives a null pointer.
    EXPECT_EQ(find_size_class("General"), nullptr);
}

// --- The thirteen texts ------------------------------------------------------

TEST(TemplateTexts, EachTextReadsToItsValues) {
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE(std::string(c.key));
        const std::string_view text = text_of(c);
        ASSERT_FALSE(text.empty());
        // The view is parsed as it stands, without composing, so the id and name checked below are
        // those written in the file itself.
        const ConfigResult<Machine> machine = parse_machine(text);
        ASSERT_TRUE(machine.ok()) << machine.error().display();
        EXPECT_EQ(machine->id, c.file_id);
        EXPECT_EQ(machine->name, c.file_name);
        expect_machine(*machine, c, *c.linear, *c.models);
    }
}

// Values are spelt as integers, lengths with one decimal, and the times
// 0.0010 / 0.010 / 0.06; the calibration rewrite needs every motion model to
// start with its name line and every [non_cutting] key written out.
TEST(TemplateTexts, ValueSpellingAndRewriteFriendlyLayout) {
    // Works on lines, not on parsed values, because 0.001 and 0.0010 read to the same number and
    // only the text shows which one was written.
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE(std::string(c.key));
        const std::string_view text = text_of(c);
        EXPECT_TRUE(has_line(text, "schema = 1"));
        EXPECT_TRUE(has_line(text, "calibration = \"T0\""));
        EXPECT_TRUE(has_line(text, "rapid_in_position_time = 0.06"));
        EXPECT_TRUE(has_line(text, "peck_clearance = 1.0"));
        EXPECT_TRUE(has_line(text, "tap_return_feed_factor = 1.0"));
        // Comes from the continuous model, which has no in-position check; the exact-stop model
        // carries the time that is not zero.
        EXPECT_TRUE(has_line(text, "in_position_time = 0.0"));
        EXPECT_TRUE(has_line(text, "lookahead_blocks = 200"));
        EXPECT_TRUE(has_line(text, "in_position_check = false"));
        // Satisfied by the Z axis, whose upper limit is 0 in every linear set.
        EXPECT_TRUE(has_line(text, "travel_max = 0.0"));
        // Converted to int first, because std::to_string of a double writes six decimals: 36000
        // has to appear as `36000`, not `36000.000000`.
        const std::string rapid = "rapid_velocity = " + std::to_string(static_cast<int>((*c.linear)[0].rapid_velocity));
        EXPECT_TRUE(has_line(text, rapid));
        // The minus sign and the `.0` are written by hand around a positive integer. A limit of
        // -500.0 becomes 500 and then `travel_min = -500.0`.
        const std::string xmin =
            "travel_min = -" + std::to_string(static_cast<int>(-(*c.linear)[0].travel_min)) + ".0";
        EXPECT_TRUE(has_line(text, xmin));
        // kM1 and kM2 differ only in the program overhead, so the four spellings below apply to
        // both.
        if (c.models == &kM1 || c.models == &kM2) {
            EXPECT_TRUE(has_line(text, "block_processing_time = 0.0010"));
            EXPECT_TRUE(has_line(text, "in_position_time = 0.010"));
            EXPECT_TRUE(has_line(text, "tool_change = 4.0"));
            EXPECT_TRUE(has_line(text, "spindle_accel_rpm_per_s = 3000"));
        }

        const std::vector<std::string_view> lines = lines_of(text);
        EXPECT_EQ(text.find('\r'), std::string_view::npos);
        EXPECT_EQ(text.back(), '\n');
        int models = 0;
        int non_cutting_keys = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == "[[motion_models]]") {
                ASSERT_LT(i + 1, lines.size());
                // The running count chooses the name: the first entry must be `continuous`, the
                // second `exact_stop`. A third entry would fail the total after the loop.
                EXPECT_EQ(lines[i + 1], models == 0 ? "name = \"continuous\"" : "name = \"exact_stop\"");
                ++models;
            }
            if (lines[i] == "[non_cutting]") {
                // Counts every line up to the first empty one, comments included. The total of
                // four therefore also means that no comment stands between the keys.
                for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j) ++non_cutting_keys;
            }
            // No trailing comments on value lines.
            if (!lines[i].empty() && lines[i][0] != '#') {
                EXPECT_EQ(lines[i].find('#'), std::string_view::npos);
            }
        }
        EXPECT_EQ(models, 2);
        EXPECT_EQ(non_cutting_keys, 4);
    }
}

TEST(TemplateTexts, CommentLayout) {
    const std::string eq = "# " + std::string(76, '=');
    const std::string dash76 = "# " + std::string(76, '-');
    // One dash shorter than the rule inside the banner: 76 there and 75 between the sections. Both
    // are matched as whole lines, so they cannot be exchanged.
    const std::string rule = "# " + std::string(75, '-');
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE(std::string(c.key));
        const std::string_view text = text_of(c);
        const std::vector<std::string_view> lines = lines_of(text);
        ASSERT_GT(lines.size(), 2u);
        EXPECT_EQ(lines[0], eq);
        EXPECT_EQ(lines[1], c.title);

        // The banner: fitting features, a rule, the warning block, the closing line.
        std::size_t close = 1;
        while (close < lines.size() && lines[close] != eq) ++close;
        ASSERT_LT(close, lines.size());
        // Holds the lines from the opening rule up to the closing one, without the closing one
        // itself.
        const std::vector<std::string_view> banner(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(close));
        // Gives the index within the banner, or banner.size() when the line is absent. With that
        // value a missing heading or rule fails the ASSERT_LT checks below, even if both are
        // missing.
        auto index_of = [&](std::string_view line) -> std::size_t {
            for (std::size_t i = 0; i < banner.size(); ++i) {
                if (banner[i] == line) return i;
            }
            return banner.size();
        };
        const std::size_t fitting = index_of(c.short_fitting_header ? "# 適用特徵："
                                                                      : "# 適用特徵（用你確定知道的事對照，不要用型號對照）：");
        const std::size_t dash = index_of(dash76);
        ASSERT_LT(fitting, dash);
        ASSERT_LT(dash + 1, banner.size());
        // The two table-table texts open their warning with a limitation in two layers; the others
        // open with the T0 notice. Only the start of the line is compared, as the sentence goes
        // on.
        const bool two_layer = c.key == "5axis-table-table" || c.key == "5axis-table-table-bc";
        const std::string_view warning = two_layer ? "# ⚠ 兩層限制，請先讀完再用：" : "# ⚠ 這是 T0：";
        EXPECT_EQ(banner[dash + 1].substr(0, warning.size()), warning);

        const bool full = c.layout == Layout::Full;
        // Comparing with `full` checks both ways: the setup sections must be present in a full
        // text and absent from a brief one.
        EXPECT_EQ(has_line(text, "# 快速移動停下來時的到位穩定時間（秒）"), full);
        EXPECT_EQ(has_line(text, "# 機械座標裡的固定位置"), full);
        EXPECT_EQ(has_line(text, "# 刀長表（`G43` 的 `H`，控制器的刀具補正畫面）"), full);
        EXPECT_EQ(has_line(text, "# [[tool_length]]"), full);
        EXPECT_EQ(has_line(text, "# [[work_offset]]"), full);
        EXPECT_EQ(has_line(text, "# code = \"G54\""), full);
        EXPECT_EQ(has_line(text, "# code = \"G55\""), full);
        EXPECT_TRUE(has_line(text, rule));
        if (full) {
            // The in-position block is ruled above and below its heading.
            for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
                // The bounds of the loop leave out the first and last line, so both neighbours
                // exist.
                if (lines[i] == "# 快速移動停下來時的到位穩定時間（秒）") {
                    EXPECT_EQ(lines[i - 1], rule);
                    EXPECT_EQ(lines[i + 1], rule);
                }
            }
            bool derivation = false;
            for (const std::string_view line : lines) {
                derivation = derivation || line.substr(0, std::string_view("# 推導：").size()) == "# 推導：";
            }
            EXPECT_TRUE(derivation);
        }
        std::string_view chain_heading;
        // A full text without a chain, as for three axes, leaves the heading empty and skips the
        // block below. All other cases have a heading to find.
        switch (c.layout) {
            case Layout::Full: chain_heading = c.chain ? "# 運動鏈（M3）" : ""; break;
            case Layout::FourAxis: chain_heading = "# 運動鏈"; break;
            case Layout::HeadTable: chain_heading = "# 運動鏈 —— **兩條鏈各有一個旋轉軸，那是這個構型的全部**"; break;
            case Layout::HeadHead: chain_heading = "# 運動鏈 —— **工件側是空的**"; break;
        }
        if (!chain_heading.empty()) {
            std::size_t at = 0;
            while (at < lines.size() && lines[at] != chain_heading) ++at;
            ASSERT_LT(at, lines.size()) << chain_heading;
            // Guards the read of the line in front of the heading. That line is a row of equals
            // signs in a full text and the 75-dash rule in a brief one.
            ASSERT_GT(at, 0u);
            EXPECT_EQ(lines[at - 1], c.layout == Layout::Full ? eq : rule);
            // The chain block stands in front of [kinematics].
            std::size_t kin = at;
            while (kin < lines.size() && lines[kin] != "[kinematics]") ++kin;
            // The search starts at the heading, so a [kinematics] line that stands only before it
            // is not found and the check fails.
            EXPECT_LT(kin, lines.size());
        }
    }
}

TEST(TemplateTexts, QuotedDerivationLines) {
    // The figures tie in with kGeneralAxes: 600 mm/s reached in 0.2 s is the rapid acceleration of
    // 3000 in its X row. If the table changes, this quoted line has to change with it.
    EXPECT_TRUE(has_line(find_size_class("general")->text, "# 推導：快速 36000 mm/min = 600 mm/s，達全速約 0.2 秒"));
    EXPECT_TRUE(has_line(find_size_class("compact")->text, "# 推導：快速 48000 mm/min = 800 mm/s。小型機達全速約 0.15 秒"));
    EXPECT_TRUE(has_line(find_size_class("large")->text, "# 推導：快速 24000 mm/min = 400 mm/s，大型機達全速約 0.27 秒"));
    for (const std::string_view id : {"5axis-table-table", "5axis-table-table-bc"}) {
        EXPECT_TRUE(has_line(find_template(id)->text, "# 推導：50 rpm = 18000 度/分 = 300 度/秒，達全速約 0.25 秒 -> 1200 度/s²"))
            << id;
    }
}

// Each file's comments talk about its own rotary axes: a variant never names
// a rotary letter that it does not have.
TEST(TemplateTexts, CommentsNameTheFilesOwnAxes) {
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE(std::string(c.key));
        // The letters the configuration does have, `AC` for the trunnion for instance. For three
        // axes it stays empty, so A, B and C are all looked for.
        std::string own;
        for (const AxisRow& row : c.rotary) own += row.letter;
        for (const std::string_view line : lines_of(text_of(c))) {
            // Value lines are skipped; only comments are held to this rule.
            if (line.empty() || line[0] != '#') continue;
            for (const char letter : {'A', 'B', 'C'}) {
                if (own.find(letter) != std::string::npos) continue;
                // A rotary letter standing alone ("A 軸", "A、C", "(A)"), not inside a word such as HSK-A63.
                for (std::size_t at = line.find(letter); at != std::string_view::npos; at = line.find(letter, at + 1)) {
                    // The hyphen counts as part of a word, which lets the A in HSK-A63 pass. The
                    // bytes of Chinese characters do not count, so a letter with Chinese text on
                    // both sides still stands alone.
                    const auto is_word = [](char ch) {
                        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                               ch == '-';
                    };
                    const bool before = at > 0 && is_word(line[at - 1]);
                    const bool after = at + 1 < line.size() && is_word(line[at + 1]);
                    // One neighbour of a word is enough to excuse the letter. `(A)` has none and
                    // fails; `HSK-A63` has two and passes.
                    EXPECT_TRUE(before || after) << line;
                }
            }
        }
    }
}

// --- Ids ---------------------------------------------------------------------

TEST(TemplateIds, Split) {
    struct Case {
        std::string_view id, kind, size_class;
    };
    // The first `+` divides the id, so `a+b+c` gives `a` and `b+c`. Without a `+` the class is
    // `general`, or the one an old id implies, while `3axis+` gives an empty class and no default.
    // A class after the `+` wins over the implied one: `3axis-vmc-large+compact` is compact.
    const Case cases[] = {
        {"5axis-head-table+large", "5axis-head-table", "large"},
        {"3axis-vmc-large", "3axis", "large"},
        {"3axis-vmc-large+compact", "3axis", "compact"},
        {"3axis-vmc-compact", "3axis", "compact"},
        {"3axis-vmc-general", "3axis", "general"},
        {"5axis-trunnion", "5axis-table-table", "general"},
        {"5axis-trunnion+large", "5axis-table-table", "large"},
        {"3axis", "3axis", "general"},
        {"3axis+", "3axis", ""},
        {"a+b+c", "a", "b+c"},
        {"", "", "general"},
    };
    for (const Case& c : cases) {
        const TemplateIdParts parts = split_template_id(c.id);
        EXPECT_EQ(parts.kind, c.kind) << c.id;
        EXPECT_EQ(parts.size_class, c.size_class) << c.id;
    }
    // find_template goes by the kind alone, so an unknown class behind the `+` does not stop it
    // from finding the template.
    ASSERT_NE(find_template("5axis-trunnion+whatever"), nullptr);
    EXPECT_EQ(find_template("5axis-trunnion+whatever")->id, "5axis-table-table");
    // Ids are case-sensitive here as well.
    EXPECT_EQ(find_template("3AXIS"), nullptr);
}

TEST(TemplateIds, Errors) {
    // Lists all eleven ids in catalogue order, so a new or moved template needs its place in this
    // text too.
    const std::string kinds =
        "沒有這個內建範本。可用的是：3axis、4axis-head、4axis-table、4axis-table-c、5axis-table-table、"
        "5axis-head-table、5axis-head-head、5axis-table-table-bc、5axis-head-table-ac、5axis-head-head-ca、"
        "5axis-head-head-ab";
    const std::string classes = "沒有這個級別。可用的是：compact、general、large";
    struct Case {
        std::string_view id;
        const std::string* message;
    };
    // The kind is judged before the class: `3AXIS+Large` is wrong in both halves and reports the
    // kind. `3axis+large+compact` has a good kind but asks for the class `large+compact`, which
    // does not exist.
    const Case cases[] = {
        {"3AXIS", &kinds},        {"3axis+Large", &classes}, {"3axis+", &classes},
        {"a+b+c", &kinds},        {"6axis", &kinds},         {"3axis+large+compact", &classes},
        {"", &kinds},             {"3AXIS+Large", &kinds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id));
        const ConfigResult<std::string> text = compose_template_text(c.id);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().path, c.id);
        EXPECT_EQ(text.error().message, *c.message);
        // With an empty id there is no path to show, so the separator goes as well and the message
        // stands alone.
        EXPECT_EQ(text.error().display(), c.id.empty() ? *c.message : std::string(c.id) + "：" + *c.message);
        // Composing the machine must pass on the error of the text unchanged.
        const ConfigResult<Machine> machine = compose_template(c.id);
        ASSERT_FALSE(machine.ok());
        EXPECT_EQ(machine.error().path, c.id);
        EXPECT_EQ(machine.error().message, *c.message);
        // English is asked for, yet `message` stays Chinese: the field holds the default language,
        // and only display() follows the one requested.
        const ConfigResult<Machine> named = template_machine(c.id, Lang::En);
        ASSERT_FALSE(named.ok());
        EXPECT_EQ(named.error().message, *c.message);
    }
}

// --- Composition -------------------------------------------------------------

struct ClassCase {
    std::string_view id;
    std::string_view zh;
    const LinearSet* linear;
    const ModelSet* models;
};

// What each class contributes to a composition: the Chinese suffix of the name, the linear axes
// and the models. Everything else is expected from the configuration's own TextCase.
const ClassCase kClasses[] = {
    {"compact", "小型高速", &kCompactAxes, &kM4},
    {"general", "一般", &kGeneralAxes, &kM1},
    {"large", "大型重切削", &kLargeAxes, &kM3},
};

TEST(TemplateComposition, EveryTemplateWithEveryClass) {
    int count = 0;
    for (const Template& t : templates()) {
        const TextCase& configuration = case_of(t.id);
        for (const ClassCase& k : kClasses) {
            const std::string id = std::string(t.id) + "+" + std::string(k.id);
            SCOPED_TRACE(id);
            const ConfigResult<Machine> machine = compose_template(id);
            ASSERT_TRUE(machine.ok()) << machine.error().display();
            EXPECT_EQ(machine->id, id);
            EXPECT_EQ(machine->name, std::string(t.name.zh) + " · " + std::string(k.zh));
            // The class decides the linear axes and models even where the configuration's own text
            // has others. `4axis-head` alone has a program overhead of 3.0, but with `+general`
            // the 2.0 of kM1 is expected.
            expect_machine(*machine, configuration, *k.linear, *k.models);
            ++count;
        }
    }
    // Eleven templates times three classes; the count shows that neither loop ended early or ran
    // empty.
    EXPECT_EQ(count, 33);
}

TEST(TemplateComposition, DefaultAndLegacyIdsComposeTheSameText) {
    const ConfigResult<std::string> plain = compose_template_text("3axis");
    ASSERT_TRUE(plain.ok());
    // Both spellings must give the same text byte for byte, including the id line, so nothing of
    // the old id is left in the result.
    for (const std::string_view id : {"3axis+general", "3axis-vmc-general"}) {
        const ConfigResult<std::string> other = compose_template_text(id);
        ASSERT_TRUE(other.ok()) << id;
        EXPECT_EQ(*other, *plain) << id;
    }
    // The composed id names the class even when the caller left it out: `3axis` becomes
    // `3axis+general`.
    EXPECT_NE(plain->find("id = \"3axis+general\"\n"), std::string::npos);
    EXPECT_NE(plain->find("name = \"三軸 · 一般\"\n"), std::string::npos);
    const ConfigResult<Machine> machine = compose_template("3axis");
    ASSERT_TRUE(machine.ok());
    EXPECT_EQ(machine->id, "3axis+general");
    EXPECT_EQ(machine->name, "三軸 · 一般");

    const ConfigResult<std::string> large = compose_template_text("3axis-vmc-large");
    const ConfigResult<std::string> large_plus = compose_template_text("3axis+large");
    ASSERT_TRUE(large.ok() && large_plus.ok());
    EXPECT_EQ(*large, *large_plus);
}

TEST(TemplateComposition, TrunnionLegacyIdWithLargeClass) {
    const ConfigResult<Machine> m = compose_template("5axis-trunnion+large");
    ASSERT_TRUE(m.ok()) << m.error().display();
    // The old trunnion id is replaced by the current one, and the class asked for is kept.
    EXPECT_EQ(m->id, "5axis-table-table+large");
    EXPECT_EQ(m->name, "五軸 table-table（工作台側 A+C） · 大型重切削");
    // Must hold before axis 3 is read. X now has the travel of the large class, while A at index 3
    // keeps the -120 to 30 degrees of the trunnion.
    ASSERT_EQ(m->axes.size(), 5u);
    EXPECT_EQ(m->axes[0].travel_min, -1000.0);
    EXPECT_EQ(m->axes[0].travel_max, 1000.0);
    EXPECT_EQ(m->axes[3].letter, 'A');
    EXPECT_EQ(m->axes[3].travel_min, -120.0);
    EXPECT_EQ(m->axes[3].travel_max, 30.0);
    EXPECT_EQ(m->motion_models[0].block_processing_time, 0.0016);
    EXPECT_EQ(m->non_cutting.program_overhead, 3.0);
    EXPECT_EQ(m->non_cutting.tool_change, 8.0);
    ASSERT_TRUE(m->kinematics.has_value());
    EXPECT_EQ(m->kinematics->joints.size(), 5u);
}

TEST(TemplateComposition, HeadWithCompactKeepsItsRotaryAxis) {
    const ConfigResult<Machine> m = compose_template("4axis-head+compact");
    ASSERT_TRUE(m.ok()) << m.error().display();
    ASSERT_EQ(m->axes.size(), 4u);
    // The rotary axis comes from the configuration with its figures untouched, although the
    // compact class has changed the three axes in front of it.
    expect_axis(m->axes[3], kHeadB, AxisKind::Rotary);
    expect_axis(m->axes[0], kCompactAxes[0], AxisKind::Linear);
    EXPECT_EQ(m->non_cutting.program_overhead, 2.0);
    const ConfigResult<std::string> text = compose_template_text("4axis-head+compact");
    ASSERT_TRUE(text.ok());
    // The line feeds on both sides pin the match to a full line. The next check makes sure the
    // configuration's old value was replaced and does not stand beside the new one.
    EXPECT_NE(text->find("\nprogram_overhead = 2.0\n"), std::string::npos);
    EXPECT_EQ(text->find("program_overhead = 3.0"), std::string::npos);
}

TEST(TemplateComposition, HeaderThenTheConfigurationLineByLine) {
    const ConfigResult<std::string> text = compose_template_text("5axis-head-head-ab+compact");
    ASSERT_TRUE(text.ok());
    // Ten lines, counting the empty one at the end. That is the offset of 10 used below to reach
    // the first line of the configuration.
    const std::string header =
        "# ============================================================================\n"
        "# 這一份是**合成的**：構型 × 級別。識別碼 `5axis-head-head-ab+compact`。\n"
        "#\n"
        "# 構型（軸清單、旋轉軸的行程與動力學、運動鏈）來自 `+` 左邊那一支；\n"
        "# 級別（直線軸的行程與動力學、運動模型、非切削時間）來自右邊那一支。\n"
        "# 兩邊的依據都寫在下面各欄位旁邊的註解裡 —— 合成沒有引入任何新數字。\n"
        "#\n"
        "# 仍然是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。\n"
        "# ============================================================================\n"
        "\n";
    EXPECT_EQ(text->substr(0, header.size()), header);

    // Every composition: the header, then the configuration's lines one for
    // one, comments and headers unchanged; only key lines may differ.
    for (const Template& t : templates()) {
        for (const ClassCase& k : kClasses) {
            const std::string id = std::string(t.id) + "+" + std::string(k.id);
            SCOPED_TRACE(id);
            const ConfigResult<std::string> composed = compose_template_text(id);
            ASSERT_TRUE(composed.ok());
            EXPECT_EQ(composed->find('\r'), std::string::npos);
            const std::vector<std::string_view> out = lines_of(*composed);
            const std::vector<std::string_view> in = lines_of(t.text);
            ASSERT_EQ(out.size(), 10 + in.size());
            const std::string tail = "`" + id + "`。";
            // Compares the end of the second line only; the wording in front of the id is covered
            // by the full header above.
            EXPECT_EQ(out[1].substr(out[1].size() - tail.size()), tail);
            for (std::size_t i = 0; i < in.size(); ++i) {
                const std::string_view line = in[i];
                // Empty lines, comments and section headers must be copied as they are. Key lines
                // are left out, since the class may have replaced their values.
                if (line.empty() || line[0] == '#' || line[0] == '[') {
                    EXPECT_EQ(out[10 + i], line);
                }
            }
        }
    }
}

// The line rules on a small pair of texts: CR LF ends, a name key after the
// other keys of its entry, a class axis that is rotary on the other side, a
// trailing comment that travels with its value, sections that are not used.
TEST(TemplateComposition, LineRules) {
    // Twenty-four lines ending in CR LF, the last without any line end. The [weird] section
    // repeats two keys that are replaced elsewhere, to show that the section decides and not the
    // key alone.
    const std::string_view configuration =
        "# top\r\n"
        "schema = 1\r\n"
        "id = \"k\"\r\n"
        "  name = \"old\"\r\n"
        "rapid_in_position_time = 0.5\r\n"
        "[[axes]]\r\n"
        "travel_min = -1.0\r\n"
        "name = \"X\"\r\n"
        "kind = \"linear\"\r\n"
        "[[axes]]\r\n"
        "name = \"B\"\r\n"
        "kind = \"rotary\"\r\n"
        "jerk = 7\r\n"
        "[[motion_models]]\r\n"
        "name = \"fast\"\r\n"
        "\tcascade=3\r\n"
        "[non_cutting]\r\n"
        "tool_change = 9.0\r\n"
        "spindle_orient = 1.0\r\n"
        "[canned]\r\n"
        "peck_clearance = 2.0\r\n"
        "[weird]\r\n"
        "jerk = 5\r\n"
        "rapid_in_position_time = 0.7";
    // Offers more than may be taken: a second motion model the configuration does not have, a
    // [canned] value, and figures for a B axis that is linear here.
    const std::string_view size_class =
        "id = \"c\"\n"
        "rapid_in_position_time = 0.06   # settle\n"
        "[[axes]]\n"
        "name = \"X\"\n"
        "travel_min = -9.0\n"
        "kind = \"linear\"\n"
        "[[axes]]\n"
        "name = \"B\"\n"
        "kind = \"linear\"\n"
        "jerk = 1\n"
        "[[motion_models]]\n"
        "cascade = 2\n"
        "name = \"fast\"\n"
        "[[motion_models]]\n"
        "name = \"other\"\n"
        "cascade = 1\n"
        "[non_cutting]\n"
        "tool_change = 2.5\n"
        "[canned]\n"
        "peck_clearance = 0.5\n";
    const std::string out = detail::compose_texts(configuration, size_class, "k+c", "K · C");
    const std::vector<std::string_view> lines = lines_of(out);
    // Ten header lines and the twenty-four of the configuration. The extra model `other` adds
    // nothing, because the configuration alone decides which lines exist.
    ASSERT_EQ(lines.size(), 10u + 24u);
    EXPECT_EQ(lines[1], "# 這一份是**合成的**：構型 × 級別。識別碼 `k+c`。");
    // The travel of X becomes -9.0 although its name comes a line later, so an entry has to be
    // read whole before it can be matched. B keeps `jerk = 7`, being rotary on one side and linear
    // on the other. `cascade=3` becomes `cascade = 2` with its tab kept. `spindle_orient` stays,
    // as the class has none, and so do [canned] and [weird].
    const std::string_view body[] = {
        "# top",
        "schema = 1",
        "id = \"k+c\"",
        "  name = \"K · C\"",
        "rapid_in_position_time = 0.06   # settle",
        "[[axes]]",
        "travel_min = -9.0",
        "name = \"X\"",
        "kind = \"linear\"",
        "[[axes]]",
        "name = \"B\"",
        "kind = \"rotary\"",
        "jerk = 7",
        "[[motion_models]]",
        "name = \"fast\"",
        "\tcascade = 2",
        "[non_cutting]",
        "tool_change = 2.5",
        "spindle_orient = 1.0",
        "[canned]",
        "peck_clearance = 2.0",
        "[weird]",
        "jerk = 5",
        "rapid_in_position_time = 0.7",
    };
    for (std::size_t i = 0; i < std::size(body); ++i) EXPECT_EQ(lines[10 + i], body[i]) << i;
    EXPECT_EQ(out.find('\r'), std::string::npos);
    // The configuration ends without a line feed, so composing has to supply one.
    EXPECT_EQ(out.back(), '\n');
}

// --- Named in a language -----------------------------------------------------

TEST(TemplateMachine, NamesFollowTheLanguageAndTheNamedClass) {
    struct Case {
        std::string_view id;
        Lang lang;
        std::string_view name;
    };
    // The class is part of the name when it follows a `+`, `general` included, or when an old id
    // such as `3axis-vmc-large` stands for another class. `3axis` and `3axis-vmc-general` give the
    // bare template name.
    const Case cases[] = {
        {"3axis", Lang::ZhHant, "三軸"},
        {"3axis", Lang::En, "3-axis"},
        {"3axis+general", Lang::ZhHant, "三軸 · 一般"},
        {"3axis+compact", Lang::En, "3-axis · Compact, high speed"},
        {"3axis-vmc-large", Lang::Ja, "3軸 · 大型・重切削"},
        {"3axis-vmc-general", Lang::En, "3-axis"},
        {"5axis-trunnion", Lang::En, "5-axis table-table (table-side A+C)"},
        {"5axis-head-table+large", Lang::Ja, "5軸 head-table（工具側 B ＋ テーブル側 C） · 大型・重切削"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id));
        const ConfigResult<Machine> m = template_machine(c.id, c.lang);
        ASSERT_TRUE(m.ok()) << m.error().display();
        EXPECT_EQ(m->name, c.name);
    }
    // Everything but the name is the composed machine.
    const ConfigResult<Machine> named = template_machine("5axis-head-head+compact", Lang::En);
    const ConfigResult<Machine> composed = compose_template("5axis-head-head+compact");
    ASSERT_TRUE(named.ok() && composed.ok());
    // The language changes the name alone; the id stays the composed one,
    // `5axis-head-head+compact`.
    EXPECT_EQ(named->id, composed->id);
    // The rotary axes and chain are those of the head-head configuration, the linear axes and
    // models those of the compact class.
    expect_machine(*named, case_of("5axis-head-head"), kCompactAxes, kM4);
}

}  // namespace
}  // namespace tarn

/*
 * Drives parse_machine with TOML texts held in memory and checks either the Machine it returns or
 * the single error it reports, by dotted key path and full message. Many inputs start from one
 * small valid fixture that helpers edit or extend, and the expected messages quote line numbers in
 * that text, so the number of lines in the fixture is shared state between the constants and the
 * case tables. A second, fuller text checks how values land in the result: defaults, normalised
 * directions, sorted tables and slot indexes. The remaining tests cover the key hint rule, machine
 * files read from disk, truncated or damaged input, and copying a Machine.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarn/config/machine_file.hpp"
#include "../src/schema.hpp"

namespace tarn {
namespace {

// A minimal valid machine file, in pieces so cases can drop or repeat one.
constexpr std::string_view kTop =
    "schema = 1\n"               // 1
    "id = \"m1\"\n"              // 2
    "name = \"Test mill\"\n"     // 3
    "calibration = \"T1\"\n";    // 4

constexpr std::string_view kAxes =
    "[[axes]]\n"                 // 5
    "name = \"X\"\n"             // 6
    "kind = \"linear\"\n"        // 7
    "travel_min = -500.0\n"      // 8
    "travel_max = 500.0\n"       // 9
    "rapid_velocity = 36000\n"   // 10
    "cut_velocity_max = 15000\n" // 11
    "rapid_accel = 3000\n"       // 12
    "cut_accel = 1500\n"         // 13
    "jerk = 60000\n"             // 14
    "[[axes]]\n"
    "name = \"Y\"\n"
    "kind = \"linear\"\n"
    "travel_min = -250.0\n"
    "travel_max = 250.0\n"
    "rapid_velocity = 36001\n"
    "cut_velocity_max = 15001\n"
    "rapid_accel = 3001\n"
    "cut_accel = 1501\n"
    "jerk = 60001\n"
    "[[axes]]\n"
    "name = \"Z\"\n"
    "kind = \"linear\"\n"
    "travel_min = -400.0\n"
    "travel_max = 0.0\n"
    "rapid_velocity = 30000\n"
    "cut_velocity_max = 12000\n"
    "rapid_accel = 2500\n"
    "cut_accel = 1200\n"
    "jerk = 48000\n";

constexpr std::string_view kModels =
    "[[motion_models]]\n"
    "name = \"continuous\"\n"
    "cascade = 2\n"
    "lookahead_blocks = 200\n"
    "corner_axis_velocity_delta = 600\n"
    "arc_accel_clamp = 2000\n"
    "arc_min_feedrate = 300\n"
    "block_processing_time = 0.001\n"
    "in_position_check = false\n"
    "in_position_time = 0.0\n";

// Joins the pieces in the order top-level keys, axes, models. TOML assigns a bare key to the
// section header above it, so kTop has to come first.
std::string fixture() { return std::string(kTop) + std::string(kAxes) + std::string(kModels); }

// The fixture with the first `find` replaced (find must occur).
std::string edit(std::string_view find, std::string_view replace) {
    // Each call builds a fresh copy, so an edit in one case cannot leak into another.
    std::string text = fixture();
    const std::size_t at = text.find(find);
    // A non-fatal check is needed because the function returns a value, and gtest's ASSERT macros
    // work only in functions returning void. When the text isn't found the test is marked failed
    // and the unedited fixture is returned.
    EXPECT_NE(at, std::string::npos) << find;
    if (at != std::string::npos) text.replace(at, find.size(), replace);
    return text;
}

std::string append(std::string_view tail) { return fixture() + std::string(tail); }

// A linear joint on each of X, Y, Z, then the given joint text.
std::string with_joints(std::string_view extra) {
    return append(
        "[[joint]]\nchain = \"tool\"\nkind = \"linear\"\naxis = \"X\"\ndir_x = 1\ndir_y = 0\ndir_z = 0\n" +
        std::string(extra));
}

// One refused input with the exact error it must give. The path and message are compared
// separately, so a case fails if the right complaint is attached to the wrong key.
struct SchemaCase {
    // Printed on failure to identify the row, since the rows share one loop and one source line
    // for their checks.
    std::string label;
    // The whole machine file, not just the changed part, because the expected line numbers count
    // from its first line.
    std::string text;
    // Dotted path of the key at fault. Tables in an array are counted from zero in file order, so
    // the second [[axes]] is axes[1]. It is empty for a syntax error, which belongs to no key.
    std::string path;
    // Compared in full, so rewording a message in the parser means changing the rows here too. A
    // line number appears in range, unknown-key and syntax messages, while complaints such as a
    // wrong type or a missing key carry none.
    std::string message;
};

// Closing sentence shared by the unknown-key messages, held once so that a change of wording is
// made in one place.
constexpr std::string_view kUnknownTail = "。設定檔的鍵打錯時我們寧可報錯，也不要靜默用預設值";

std::string unknown(int line, std::string_view hint) {
    std::string out = "第 " + std::to_string(line) + " 行：看不懂這個設定項";
    // An empty hint means no known key is close enough, and the bracketed question is then left
    // out altogether rather than shown with nothing in it.
    if (!hint.empty()) out += "（你是不是要寫 " + std::string(hint) + "？）";
    return out + std::string(kUnknownTail);
}

std::vector<SchemaCase> schema_cases() {
    // A valid direction for joints whose fault lies elsewhere. It is a unit vector along Z, so
    // these rows cannot trip over the zero-vector check instead.
    const std::string joint_z = "dir_x = 0\ndir_y = 0\ndir_z = 1\n";
    // Several rows hold two faults to fix the order of checks. For example, "dynamics jerk first"
    // writes rapid_accel = 0 above jerk = -1 and expects the jerk error, so keys are not checked
    // in file order. Likewise a = -inf on a machine without an A axis is reported as not finite,
    // while a = 1 is reported as a missing axis. The coolant row expects the removed key to be
    // named although an unknown key stands above it.
    return {
        // Syntax errors arrive whole, with an empty path.
        {"syntax", edit("jerk = 60000\n", "jerk = 6 0000\n"), "",
         "TOML 語法錯誤：第 14 行：看不懂這個值：`6 0000`。字串要加雙引號，數值不能有多餘的符號"},
        // Top level.
        {"schema 2", edit("schema = 1", "schema = 2"), "schema", "不支援的設定檔版本 2（本引擎支援 1）"},
        {"schema float", edit("schema = 1", "schema = 1.0"), "schema", "必須是整數"},
        {"schema missing", edit("schema = 1\n", ""), "schema", "缺少必填欄位"},
        {"schema section", edit("schema = 1\n", "") + "[schema]\n", "schema", "缺少必填欄位"},
        {"id not string", edit("id = \"m1\"", "id = 5"), "id", "必須是字串"},
        {"name missing", edit("name = \"Test mill\"\n", ""), "name", "缺少必填欄位"},
        {"calibration case", edit("\"T1\"", "\"t1\""), "calibration",
         "必須是 T0（族預設）／T1（參數檔）／T2（探測）／T3（回歸），實際是 \"t1\""},
        {"controller integer", edit("schema = 1\n", "schema = 1\ncontroller = 3\n"), "controller", "必須是字串"},
        {"rapid in-position negative", edit("schema = 1\n", "schema = 1\nrapid_in_position_time = -0.01\n"),
         "rapid_in_position_time", "第 2 行：必須在 0~1 秒之間，實際是 -0.01"},
        // Unknown keys and the hint.
        {"unknown section hint", edit("schema = 1\n", "schema = 1\n[cannnned]\n"), "cannnned", unknown(2, "canned")},
        {"tie goes to the later key", "tool = 1\n" + fixture(), "tool", unknown(1, "tool_offset")},
        {"two bytes are no hint", "axis = 1\n" + fixture(), "axis", unknown(1, "")},
        {"axis key hint", edit("rapid_velocity = 36000", "rapid_velocty = 36000"), "axes[0].rapid_velocty",
         unknown(10, "rapid_velocity")},
        {"case matters for the hint", edit("rapid_velocity = 36000", "Rapid_velocity = 36000"),
         "axes[0].Rapid_velocity", unknown(10, "")},
        {"kinematics hint", with_joints("[kinematics]\nspindle_dir = 1\n"), "kinematics.spindle_dir",
         unknown(53, "spindle_dir_z")},
        // Axes.
        {"axes missing", std::string(kTop) + std::string(kModels), "axes", "缺少軸定義。至少要有一個 [[axes]]"},
        {"axes scalar", "axes = 1\n" + std::string(kTop) + std::string(kModels), "axes",
         "必須是 [[axes]] 形式的表格陣列"},
        {"axis name", edit("name = \"X\"", "name = \"XY\""), "axes[0].name", "軸名必須是單一英文字母，例如 \"X\""},
        {"axis name not ascii", edit("name = \"X\"", "name = \"Ｘ\""), "axes[0].name",
         "軸名必須是單一英文字母，例如 \"X\""},
        {"axis kind", edit("kind = \"linear\"", "kind = \"Linear\""), "axes[0].kind",
         "必須是 \"linear\" 或 \"rotary\"，實際是 \"Linear\""},
        {"travel equal", edit("travel_min = -500.0\ntravel_max = 500.0", "travel_min = 0\ntravel_max = 0"),
         "axes[0].travel_max", "行程上限必須大於下限（下限 0、上限 0）"},
        {"travel NaN", edit("travel_max = 500.0", "travel_max = nan"), "axes[0].travel_max",
         "行程上限必須大於下限（下限 -500、上限 NaN）"},
        {"travel string", edit("travel_min = -500.0", "travel_min = \"-500\""), "axes[0].travel_min", "必須是數值"},
        {"rapid_accel zero", edit("rapid_accel = 3000", "rapid_accel = 0"), "axes[0].rapid_accel",
         "第 12 行：必須在 1~1000000 mm/s² 之間，實際是 0"},
        {"cut_accel inf", edit("cut_accel = 1500", "cut_accel = inf"), "axes[0].cut_accel",
         "第 13 行：必須在 1~1000000 mm/s² 之間，實際是 inf"},
        {"jerk negative", edit("jerk = 60000", "jerk = -1.5"), "axes[0].jerk",
         "第 14 行：必須是 0，或在 1~1000000000 mm/s³ 之間，實際是 -1.5"},
        {"corner delta zero", edit("jerk = 60000\n", "jerk = 60000\ncorner_velocity_delta = 0\n"),
         "axes[0].corner_velocity_delta", "第 15 行：必須大於 0 且不超過 1000000 mm/min，實際是 0"},
        {"duplicate letter", edit("name = \"Y\"", "name = \"x\""), "axes[1].name", "軸名 X 重複（已在 axes[0] 出現）"},
        // Dynamics.
        {"dynamics section", append("[dynamics]\n"), "dynamics", "必須是 [[dynamics]] 形式的表格陣列"},
        {"dynamics set 1", append("[[dynamics]]\nset = 1\naxis = \"X\"\n"), "dynamics[0].set",
         "動態集的編號是 2~8（第 1 組就是 [[axes]] 上面那五格），實際 1"},
        {"dynamics lower-case axis", append("[[dynamics]]\nset = 2\naxis = \"x\"\n"), "dynamics[0].axis",
         "找不到軸 \"x\" —— [[dynamics]] 只能指到 [[axes]] 裡有的軸"},
        {"dynamics twice",
         append("[[dynamics]]\nset = 3\naxis = \"Y\"\n[[dynamics]]\nset = 2\naxis = \"Y\"\n[[dynamics]]\nset = 3\naxis = "
                "\"Y\"\n"),
         "dynamics[2].set", "軸 \"Y\" 的第 3 組給了兩次"},
        {"dynamics jerk first", append("[[dynamics]]\nset = 2\naxis = \"X\"\nrapid_accel = 0\njerk = -1\n"),
         "dynamics[0].jerk", "第 49 行：必須是 0，或在 1~1000000000 mm/s³ 之間，實際是 -1"},
        // Motion models.
        {"models missing", std::string(kTop) + std::string(kAxes), "motion_models",
         "缺少運動模型。至少要有一個 [[motion_models]]（索引 0 是預設模式）"},
        {"models section", std::string(kTop) + std::string(kAxes) + "[motion_models]\n", "motion_models",
         "必須是 [[motion_models]] 形式"},
        {"cascade 0", edit("cascade = 2", "cascade = 0"), "motion_models[0].cascade",
         "FIR 級聯數必須是 1（梯形）、2（S 曲線）或 3（snap 限制），實際是 0"},
        {"cascade 4", edit("cascade = 2", "cascade = 4"), "motion_models[0].cascade",
         "FIR 級聯數必須是 1（梯形）、2（S 曲線）或 3（snap 限制），實際是 4"},
        {"lookahead 0", edit("lookahead_blocks = 200", "lookahead_blocks = 0"), "motion_models[0].lookahead_blocks",
         "前視段數至少為 1"},
        {"in-position check integer", edit("in_position_check = false", "in_position_check = 1"),
         "motion_models[0].in_position_check", "必須是 true 或 false"},
        {"second model", append(std::string(kModels).replace(std::string(kModels).find("arc_accel_clamp = 2000"), 22,
                                                              "arc_accel_clamp = -1")),
         "motion_models[1].arc_accel_clamp", "第 50 行：必須在 1~1000000 mm/s² 之間，實際是 -1"},
        // Non-cutting and canned.
        {"coolant before unknown", append("[non_cutting]\ncoolnt = 1\ncoolant = 2\n"), "non_cutting.coolant",
         "這一項已移除：M8／M9 不產生時間事件，所以它從來不影響任何計算。把這一行刪掉即可"},
        {"non_cutting unknown", append("[non_cutting]\ntool_chang = 1\n"), "non_cutting.tool_chang",
         unknown(46, "tool_change")},
        {"non_cutting scalar", "non_cutting = 1\n" + fixture(), "non_cutting", "必須是一個表格（[section]）"},
        {"tool_change negative", append("[non_cutting]\ntool_change = -2\n"), "non_cutting.tool_change",
         "第 46 行：必須在 0~3600 秒之間，實際是 -2"},
        {"canned array", append("[[canned]]\n"), "canned", "必須是一個表格（[section]）"},
        {"tap factor zero", append("[canned]\ntap_return_feed_factor = 0\n"), "canned.tap_return_feed_factor",
         "第 46 行：必須在 0.01~100 之間，實際是 0"},
        // Measured.
        {"measured section", append("[measured]\n"), "measured", "必須是 [[measured]] 形式"},
        {"measured key type", append("[[measured]]\nkey = 1\n"), "measured[0].key", "必須是字串"},
        {"measured unknown", append("[[measured]]\nkeys = \"a\"\n"), "measured[0].keys", unknown(46, "key")},
        // Kinematics and joints.
        {"kinematics without joint", append("[kinematics]\nspindle_dir_x = 0\nspindle_dir_y = 0\nspindle_dir_z = -1\n"),
         "kinematics", "有 [kinematics] 卻沒有任何 [[joint]] —— 運動鏈是空的，那算不出刀尖位置"},
        {"joint scalar", "joint = 1\n" + fixture(), "joint", "必須是 [[joint]] 形式的表格陣列"},
        {"kinematics array", with_joints("[[kinematics]]\n"), "kinematics", "必須是一個表格（[section]）"},
        {"spindle zero", with_joints("[kinematics]\nspindle_dir_x = 0\nspindle_dir_y = 0\nspindle_dir_z = 0\n"),
         "kinematics", "主軸方向是零向量"},
        {"spindle inf", with_joints("[kinematics]\nspindle_dir_x = inf\nspindle_dir_y = 0\nspindle_dir_z = 0\n"),
         "kinematics.spindle_dir_x", "必須是有限數值，實際是 inf"},
        {"spindle missing", with_joints("[kinematics]\nspindle_dir_x = 0\nspindle_dir_z = 0\n"),
         "kinematics.spindle_dir_y", "缺少必填欄位"},
        {"chain", with_joints("[[joint]]\nchain = \"base\"\n"), "joint[1].chain",
         "必須是 \"tool\"（基座到主軸）或 \"work\"（基座到工件），實際是 \"base\""},
        {"joint kind", with_joints("[[joint]]\nchain = \"work\"\nkind = \"slide\"\n" + joint_z), "joint[1].kind",
         "必須是 \"linear\"、\"rotary\" 或 \"offset\"，實際是 \"slide\""},
        {"dir NaN", with_joints("[[joint]]\nchain = \"work\"\nkind = \"offset\"\ndir_x = nan\n"), "joint[1].dir_x",
         "必須是有限數值，實際是 NaN"},
        {"offset with axis", with_joints("[[joint]]\nchain = \"work\"\nkind = \"offset\"\naxis = \"X\"\n" + joint_z),
         "joint[1].axis", "kind = \"offset\" 是固定偏置，沒有軸也沒有軸心"},
        {"offset with pivot_z", with_joints("[[joint]]\nchain = \"work\"\nkind = \"offset\"\npivot_z = 1\n" + joint_z),
         "joint[1].pivot_z", "kind = \"offset\" 是固定偏置，沒有軸也沒有軸心"},
        {"linear zero dir",
         with_joints("[[joint]]\nchain = \"tool\"\nkind = \"linear\"\naxis = \"Y\"\ndir_x = 0\ndir_y = 0\ndir_z = 0\n"),
         "joint[1].dir_x", "直線軸的方向是零向量"},
        {"axis before zero dir",
         with_joints("[[joint]]\nchain = \"tool\"\nkind = \"linear\"\naxis = \"y\"\ndir_x = 0\ndir_y = 0\ndir_z = 0\n"),
         "joint[1].axis", "找不到名為 \"y\" 的軸。這台機器的軸是：X、Y、Z"},
        {"linear with pivot",
         with_joints("[[joint]]\nchain = \"tool\"\nkind = \"linear\"\naxis = \"Y\"\npivot_y = 0\n" + joint_z),
         "joint[1].pivot_y", "kind = \"linear\" 是直線軸，沒有軸心 —— 軸心只有 kind = \"rotary\" 才有"},
        {"linear without axis", with_joints("[[joint]]\nchain = \"tool\"\nkind = \"linear\"\n" + joint_z),
         "joint[1].axis", "缺少必填欄位"},
        {"rotary zero dir",
         with_joints("[[joint]]\nchain = \"work\"\nkind = \"rotary\"\naxis = \"Z\"\ndir_x = 0\ndir_y = 0\ndir_z = 0\n"),
         "joint[1].dir_x", "旋轉軸的方向是零向量"},
        {"rotary pivot inf",
         with_joints("[[joint]]\nchain = \"work\"\nkind = \"rotary\"\naxis = \"Z\"\npivot_y = inf\n" + joint_z),
         "joint[1].pivot_y", "必須是有限數值，實際是 inf"},
        // Setup tables.
        {"work offset section", append("[work_offset]\n"), "work_offset", "必須是 [[work_offset]] 形式"},
        {"work offset code", append("[[work_offset]]\ncode = \"g60\"\n"), "work_offset[0].code",
         "必須是 G54~G59 其中之一，實際是 \"G60\""},
        {"work offset twice", append("[[work_offset]]\ncode = \"g54\"\n[[work_offset]]\ncode = \"G54\"\n"),
         "work_offset[1].code", "G54 出現了兩次 —— 後面那一組會被靜默忽略，所以這裡報錯"},
        {"work offset no A axis", append("[[work_offset]]\ncode = \"G54\"\na = 1\n"), "work_offset[0].a",
         "這台機器沒有 A 軸"},
        {"work offset infinite first", append("[[work_offset]]\ncode = \"G54\"\na = -inf\n"), "work_offset[0].a",
         "必須是有限數值，實際是 -inf"},
        {"reference point section", append("[reference_point]\n"), "reference_point",
         "必須是 [[reference_point]] 形式"},
        {"reference point 0", append("[[reference_point]]\nindex = 0\n"), "reference_point[0].index",
         "參考點編號只有 1~4（對應參數 1240~1243），實際是 0"},
        {"reference point 5", append("[[reference_point]]\nindex = 5\n"), "reference_point[0].index",
         "參考點編號只有 1~4（對應參數 1240~1243），實際是 5"},
        {"reference point twice", append("[[reference_point]]\nindex = 1\n[[reference_point]]\nindex = 1\n"),
         "reference_point[1].index", "第 1 參考點出現了兩次"},
        {"tool length section", append("[tool_length]\n"), "tool_length", "必須是 [[tool_length]] 形式"},
        {"tool length h 401", append("[[tool_length]]\nh = 401\nlength = 1\n"), "tool_length[0].h",
         "H 編號只有 1~400（Fanuc 刀具補正組數的最大選配），實際是 401"},
        {"tool length twice",
         append("[[tool_length]]\nh = 3\nlength = 1\n[[tool_length]]\nh = 3\nlength = 2\n"), "tool_length[1].h",
         "H3 出現了兩次"},
        {"tool length NaN", append("[[tool_length]]\nh = 3\nlength = nan\n"), "tool_length[0].length",
         "必須是有限數值，實際是 NaN"},
        {"tool offset section", append("[tool_offset]\n"), "tool_offset", "必須是 [[tool_offset]] 形式"},
        {"tool missing", append("[[tool_offset]]\nd = 1\nlength = 1\n"), "tool_offset[0].tool", "缺少這個欄位"},
        {"tool 0", append("[[tool_offset]]\ntool = 0\n"), "tool_offset[0].tool", "必須是刀號（正整數）或刀名（字串）"},
        {"tool 1.5", append("[[tool_offset]]\ntool = 1.5\n"), "tool_offset[0].tool",
         "必須是刀號（正整數）或刀名（字串）"},
        {"tool empty name", append("[[tool_offset]]\ntool = \"\"\n"), "tool_offset[0].tool",
         "必須是刀號（正整數）或刀名（字串）"},
        {"tool too large", append("[[tool_offset]]\ntool = 4294967296\n"), "tool_offset[0].tool",
         "必須是刀號（正整數）或刀名（字串）"},
        {"d 0", append("[[tool_offset]]\ntool = 1\nd = 0\n"), "tool_offset[0].d", "D 號只有 1~32000，實際是 0"},
        {"d 32001", append("[[tool_offset]]\ntool = 1\nd = 32001\n"), "tool_offset[0].d",
         "D 號只有 1~32000，實際是 32001"},
        {"tool number twice",
         append("[[tool_offset]]\ntool = 12\nd = 1\nlength = 1\n[[tool_offset]]\ntool = \"12\"\nd = 1\nlength = "
                "1\n[[tool_offset]]\ntool = 12\nd = 1\nlength = 2\n"),
         "tool_offset[2].d", "T12 D1 出現了兩次"},
        {"tool name twice",
         append("[[tool_offset]]\ntool = \"drill\"\nd = 7\nlength = 1\n[[tool_offset]]\ntool = \"drill\"\nd = "
                "7\nlength = 1\n"),
         "tool_offset[1].d", "T=\"drill\" D7 出現了兩次"},
        // The first failing step wins.
        {"calibration before axes", std::string(edit("\"T1\"", "\"T9\"")).substr(0, kTop.size()), "calibration",
         "必須是 T0（族預設）／T1（參數檔）／T2（探測）／T3（回歸），實際是 \"T9\""},
        {"unknown key before schema", "bogus = 1\n" + edit("schema = 1", "schema = 3"), "bogus", unknown(1, "")},
        {"dynamics before duplicate letters",
         edit("name = \"Y\"", "name = \"X\"") + "[[dynamics]]\nset = 9\naxis = \"X\"\n", "dynamics[0].set",
         "動態集的編號是 2~8（第 1 組就是 [[axes]] 上面那五格），實際 9"},
        {"axes before models", edit("kind = \"linear\"", "kind = \"spin\"").substr(0, kTop.size() + kAxes.size() - 2),
         "axes[0].kind", "必須是 \"linear\" 或 \"rotary\"，實際是 \"spin\""},
        {"setup before measured", append("[[measured]]\nkey = 1\n[[tool_length]]\nh = 0\n"), "tool_length[0].h",
         "H 編號只有 1~400（Fanuc 刀具補正組數的最大選配），實際是 0"},
    };
}

// Guards the other tests: if the plain fixture stopped reading, edited texts could fail for a
// reason that has nothing to do with their edit.
TEST(MachineFile, FixtureReads) {
    // The text is a temporary that is gone by the next statement, so whatever the result keeps
    // from it must be its own copy.
    auto result = parse_machine(fixture());
    // The message behind the check is evaluated only if the check fails, so error() is not called
    // on a successful result. Other tests rely on the same gtest behaviour.
    ASSERT_TRUE(result.ok()) << result.error().display();
}

// Runs the whole table and reports each mismatch with its label. The last rows fix the order of
// the stages: an unknown top-level key is reported before a bad schema, calibration before missing
// axes, axes before missing models, a bad dynamics set before duplicate axis letters, and setup
// tables before [[measured]]. Moving a stage in the parser changes which error those texts give.
TEST(MachineFile, SchemaErrors) {
    for (const SchemaCase& c : schema_cases()) {
        // Letter case is treated differently from key to key, and the rows depend on it.
        // Calibration "t1" is refused as written, an axis named "x" clashes with X, and code "g60"
        // is echoed as "G60". A [[dynamics]] entry asking for "x" doesn't find the axis X.
        auto result = parse_machine(c.text);
        if (result.ok()) {
            // Records the failure and moves on, so one input that is wrongly accepted doesn't hide
            // the results of later rows. The continue is needed because there is no error to
            // compare.
            ADD_FAILURE() << c.label << ": read without error";
            continue;
        }
        // Two tool entries with the same D clash only if the tool is the same kind of reference.
        // With tool = 12, then "12", then 12 again, the error is expected at tool_offset[2],
        // because the quoted 12 is a name and not a number.
        EXPECT_EQ(result.error().path, c.path) << c.label;
        EXPECT_EQ(result.error().message, c.message) << c.label;
    }
}

// Each kind of value at both ends of its range and just outside them. A
// value outside is refused naming the key's path and line, the range and the
// value (from 1e15 on with an exponent).
TEST(MachineFile, ValueRanges) {
    // How the message shows a typed value.
    const auto read_back = [](std::string_view typed) -> std::string {
        if (typed == "2e6") return "2000000";
        if (typed == "-1e-9") return "-0.000000001";
        return std::string(typed);
    };
    // One key with two values that must read and two that must not. The key is written in place of
    // an existing fixture line, so its line number stays fixed.
    struct Case {
        const char* find;     // the fixture's line
        const char* key;      // the key written with the value
        const char* path;
        std::uint32_t line;
        const char* low;      // read
        const char* high;     // read
        const char* below;    // refused
        const char* above;    // refused
        const char* range;    // the message after "第 n 行："; {} is the value
    };
    // The limits themselves are allowed, so 1 and 1000000 read while 0.999 and 1000000.5 do not.
    // Jerk has a gap in its range: 0 is accepted, 0.5 is refused, and values from 1 up to 1e9 are
    // accepted. For in_position_time the lower end is typed as -0, which must count as zero and
    // not as a negative number.
    const Case cases[] = {
        {"rapid_velocity = 36000", "rapid_velocity", "axes[0].rapid_velocity", 10, "1", "1000000", "0.999",
         "1000000.5", "必須在 1~1000000 mm/min 之間，實際是 {}"},
        {"cut_velocity_max = 15000", "cut_velocity_max", "axes[0].cut_velocity_max", 11, "1", "1e6", "0", "2e6",
         "必須在 1~1000000 mm/min 之間，實際是 {}"},
        {"rapid_accel = 3000", "rapid_accel", "axes[0].rapid_accel", 12, "1", "1000000", "0.5", "1000001",
         "必須在 1~1000000 mm/s² 之間，實際是 {}"},
        {"jerk = 60000", "jerk", "axes[0].jerk", 14, "0", "1e9", "0.5", "1000000001",
         "必須是 0，或在 1~1000000000 mm/s³ 之間，實際是 {}"},
        {"corner_axis_velocity_delta = 600", "corner_axis_velocity_delta",
         "motion_models[0].corner_axis_velocity_delta", 39, "0", "1000000", "-0.001", "1e15",
         "必須在 0~1000000 mm/min 之間，實際是 {}"},
        {"arc_accel_clamp = 2000", "arc_accel_clamp", "motion_models[0].arc_accel_clamp", 40, "1", "1000000", "0",
         "1e308", "必須在 1~1000000 mm/s² 之間，實際是 {}"},
        {"block_processing_time = 0.001", "block_processing_time", "motion_models[0].block_processing_time", 42,
         "0", "1", "-1e-9", "1.0001", "必須在 0~1 秒之間，實際是 {}"},
        {"in_position_time = 0.0", "in_position_time", "motion_models[0].in_position_time", 44, "-0", "1", "-0.1",
         "inf", "必須在 0~1 秒之間，實際是 {}"},
    };
    for (const Case& c : cases) {
        // Adds the key to any failure inside the loop body, since the checks themselves print only
        // the value or nothing.
        SCOPED_TRACE(c.key);
        for (const char* value : {c.low, c.high}) {
            const auto read = parse_machine(edit(c.find, std::string(c.key) + " = " + value));
            EXPECT_TRUE(read.ok()) << value << ": " << read.error().display();
        }
        for (const char* value : {c.below, c.above}) {
            const auto read = parse_machine(edit(c.find, std::string(c.key) + " = " + value));
            // Fatal, unlike the check for accepted values, because the following lines read the
            // error and an accepted value has none.
            ASSERT_FALSE(read.ok()) << value;
            EXPECT_EQ(read.error().path, c.path);
            const std::string shown = read_back(value);
            std::string message = "第 " + std::to_string(c.line) + " 行：" + c.range;
            // Puts the printed value where the two characters "{}" stand. Every range text must
            // contain them, because replace throws when find returns npos.
            message.replace(message.find("{}"), 2, shown);
            EXPECT_EQ(read.error().message, message) << value;
        }
    }

    // The optional sections, each key at its limits; the line is the key's.
    struct Tail {
        const char* text;  // appended to the fixture (from line 45)
        bool read;
        // Left empty for texts that must read, where it isn't compared.
        const char* message;
    };
    const Tail tails[] = {
        {"[non_cutting]\ntool_change = 3600\n", true, ""},
        {"[non_cutting]\ntool_change = 1e308\n", false, "第 46 行：必須在 0~3600 秒之間，實際是 1e308"},
        {"[non_cutting]\nspindle_orient = 3600.01\n", false, "第 46 行：必須在 0~3600 秒之間，實際是 3600.01"},
        {"[non_cutting]\nprogram_overhead = 86400\n", true, ""},
        {"[non_cutting]\nprogram_overhead = 86401\n", false, "第 46 行：必須在 0~86400 秒之間，實際是 86401"},
        {"[non_cutting]\nspindle_accel_rpm_per_s = 0\n", true, ""},
        {"[non_cutting]\nspindle_accel_rpm_per_s = 1000000\n", true, ""},
        {"[non_cutting]\nspindle_accel_rpm_per_s = 0.9\n", false,
         "第 46 行：必須是 0，或在 1~1000000 rpm/s 之間，實際是 0.9"},
        {"[non_cutting]\nspindle_accel_rpm_per_s = nan\n", false,
         "第 46 行：必須是 0，或在 1~1000000 rpm/s 之間，實際是 NaN"},
        {"[canned]\npeck_clearance = 1000\n", true, ""},
        {"[canned]\nhigh_speed_retract = 1000.1\n", false, "第 46 行：必須在 0~1000 mm 之間，實際是 1000.1"},
        {"[canned]\ntap_return_feed_factor = 0.01\n", true, ""},
        {"[canned]\ntap_return_feed_factor = 100\n", true, ""},
        {"[canned]\ntap_return_feed_factor = 0.0099\n", false, "第 46 行：必須在 0.01~100 之間，實際是 0.0099"},
        {"[canned]\ntap_return_feed_factor = 101\n", false, "第 46 行：必須在 0.01~100 之間，實際是 101"},
        {"[[axes]]\nname = \"B\"\nkind = \"rotary\"\ntravel_min = -1\ntravel_max = 1\nrapid_velocity = 1e16\n",
         false, "第 50 行：必須在 1~1000000 mm/min 之間，實際是 1e16"},
        {"rapid_in_position_time = 1\n", true, ""},
        {"rapid_in_position_time = 2\n", false, "第 6 行：必須在 0~1 秒之間，實際是 2"},
        {"[[dynamics]]\nset = 2\naxis = \"X\"\ncut_accel = 1e7\n", false,
         "第 48 行：必須在 1~1000000 mm/s² 之間，實際是 10000000"},
        {"[[axes]]\nname = \"B\"\nkind = \"rotary\"\ntravel_min = -1\ntravel_max = 1\nrapid_velocity = 9000\n"
         "cut_velocity_max = 9000\nrapid_accel = 900\ncut_accel = 900\njerk = 0\ncorner_velocity_delta = 1e6\n",
         true, ""},
    };
    for (const Tail& t : tails) {
        SCOPED_TRACE(t.text);
        std::string text = fixture();
        // Top-level keys go before the first section.
        if (std::string_view(t.text).starts_with("rapid_in_position_time")) {
            text = std::string(kTop) + "\n" + t.text + std::string(kAxes) + std::string(kModels);
        } else {
            text += t.text;
        }
        const auto read = parse_machine(text);
        // Compares the outcome both ways, so this check can also fail on a text that read when it
        // shouldn't have. The message therefore tests ok() before it asks for the error.
        EXPECT_EQ(read.ok(), t.read) << (read.ok() ? std::string() : read.error().display());
        // Skips the message when the text read unexpectedly. That failure is already recorded
        // above, and there is no error to look at.
        if (!t.read && !read.ok()) {
            EXPECT_EQ(read.error().message, t.message);
        }
    }
}

// The shipped machine files read: the ranges lie far beyond every real machine.
TEST(MachineFile, ShippedMachineFilesRead) {
    // The tests don't assume a working directory. Without this variable the test is skipped rather
    // than failed, so a run outside the usual setup doesn't check the files on disk.
    const char* root = std::getenv("TARN_SOURCE_DIR");
    if (root == nullptr) GTEST_SKIP() << "TARN_SOURCE_DIR not set";
    int count = 0;
    // Walks subdirectories too. The iterator throws if the directory doesn't exist, which gtest
    // reports as a failure by default.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(root) / "machines")) {
        if (entry.path().extension() != ".toml") continue;
        // Binary mode hands the bytes to the parser as stored, without newline translation on
        // platforms that do it.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const auto read = parse_machine(text.str());
        EXPECT_TRUE(read.ok()) << entry.path() << ": " << (read.ok() ? "" : read.error().display());
        ++count;
    }
    // Without this the test would pass on a directory that holds no .toml file at all.
    EXPECT_GT(count, 0);
}

// With a path, the text is the path, a full-width colon and the message. With an empty path the
// colon goes as well, so a syntax error doesn't begin with a stray separator.
TEST(MachineFile, ErrorDisplay) {
    // The outer parentheses keep the comma inside the braces from being read as a separator
    // between macro arguments. The Vec3 and AxisValues comparisons further down need them for the
    // same reason.
    EXPECT_EQ((ConfigError{"axes[0].kind", "必須是字串"}).display(), "axes[0].kind：必須是字串");
    EXPECT_EQ((ConfigError{"", "TOML 語法錯誤：第 1 行：x"}).display(), "TOML 語法錯誤：第 1 行：x");
}

// The expected hints fit a rule of the longest shared beginning, at least three bytes long, with
// the later key winning a tie. "abcz" shares three bytes with both abcx and abcy, so abcy is
// chosen. "abd" shares two with "ab" and gets no hint, although it is one letter away. "abcxyz"
// shares four with abcx. The order of the known keys therefore matters.
TEST(MachineFile, HintRule) {
    const std::array<std::string_view, 3> known = {"abcx", "abcy", "ab"};
    EXPECT_EQ(nearest_known_key("abcz", known), std::optional<std::string_view>("abcy"));
    EXPECT_EQ(nearest_known_key("abd", known), std::nullopt);
    EXPECT_EQ(nearest_known_key("abcxyz", known), std::optional<std::string_view>("abcx"));
}

// Uses spellings and orders that the parser must change or preserve: a lower-case axis name, an
// upper-case controller, directions that aren't unit length, tool lengths out of order, and the
// tool 12 both as number and as name. It leaves out [canned] and parts of [non_cutting] so that
// defaults show. It is also the base for the truncation and line-deletion test, which relies on it
// ending in a newline.
constexpr std::string_view kComplete =
    "# A complete machine.\n"
    "schema = 1\n"
    "id = \"vmc-5\"\n"
    "name = \"五軸 mill\"\n"
    "calibration = \"T2\"\n"
    "controller = \"FANUC\"\n"
    "rapid_in_position_time = 0.06\n"
    "\n"
    "[[axes]]\n"
    "name = \"x\"\n"
    "kind = \"linear\"\n"
    "travel_min = -500.0\n"
    "travel_max = 500.0\n"
    "rapid_velocity = 48000\n"
    "cut_velocity_max = 20000\n"
    "rapid_accel = 5000\n"
    "cut_accel = 2500\n"
    "jerk = 0\n"
    "[[axes]]\n"
    "name = \"y\"\n"
    "kind = \"linear\"\n"
    "travel_min = -inf\n"
    "travel_max = inf\n"
    "rapid_velocity = 36000\n"
    "cut_velocity_max = 15000\n"
    "rapid_accel = 3000\n"
    "cut_accel = 1500\n"
    "jerk = 60000\n"
    "[[axes]]\n"
    "name = \"Z\"\n"
    "kind = \"linear\"\n"
    "travel_min = -400.0\n"
    "travel_max = 0.0\n"
    "rapid_velocity = 30000\n"
    "cut_velocity_max = 12000\n"
    "rapid_accel = 2500\n"
    "cut_accel = 1200\n"
    "jerk = 48000\n"
    "[[axes]]\n"
    "name = \"C\"\n"
    "kind = \"rotary\"\n"
    "travel_min = -360.0\n"
    "travel_max = 360.0\n"
    "rapid_velocity = 18000\n"
    "cut_velocity_max = 9000\n"
    "rapid_accel = 1200\n"
    "cut_accel = 600\n"
    "jerk = 12000\n"
    "corner_velocity_delta = 900\n"
    "\n"
    "[[dynamics]]\n"
    "set = 3\n"
    "axis = \"X\"\n"
    "rapid_accel = 1000\n"
    "\n"
    "[[motion_models]]\n"
    "name = \"continuous\"\n"
    "placement = \"default\"\n"
    "cascade = 2\n"
    "lookahead_blocks = 200\n"
    "corner_axis_velocity_delta = 600\n"
    "arc_accel_clamp = 2000\n"
    "arc_min_feedrate = 300\n"
    "block_processing_time = 0.0010\n"
    "in_position_check = false\n"
    "in_position_time = 0.0\n"
    "[[motion_models]]\n"
    "name = \"exact_stop\"\n"
    "cascade = 1\n"
    "lookahead_blocks = 1\n"
    "corner_axis_velocity_delta = 0\n"
    "arc_accel_clamp = 2000\n"
    "arc_min_feedrate = 300\n"
    "block_processing_time = 0.0010\n"
    "in_position_check = true\n"
    "in_position_time = 0.010\n"
    "\n"
    "[non_cutting]\n"
    "tool_change = 6.5\n"
    "\n"
    "[kinematics]\n"
    "spindle_dir_x = 0\n"
    "spindle_dir_y = 0\n"
    "spindle_dir_z = -2\n"
    "\n"
    "[[joint]]\n"
    "chain = \"tool\"\n"
    "kind = \"linear\"\n"
    "axis = \"x\"\n"
    "dir_x = 3\n"
    "dir_y = 4\n"
    "dir_z = 0\n"
    "[[joint]]\n"
    "chain = \"tool\"\n"
    "kind = \"offset\"\n"
    "dir_x = 0\n"
    "dir_y = 0\n"
    "dir_z = 5\n"
    "[[joint]]\n"
    "chain = \"work\"\n"
    "kind = \"rotary\"\n"
    "axis = \"C\"\n"
    "dir_x = 0\n"
    "dir_y = 0\n"
    "dir_z = -1\n"
    "pivot_z = -150\n"
    "\n"
    "[[work_offset]]\n"
    "code = \"g56\"\n"
    "z = -420.0\n"
    "c = 90\n"
    "[[reference_point]]\n"
    "index = 2\n"
    "x = 1\n"
    "[[tool_length]]\n"
    "h = 7\n"
    "length = 70\n"
    "[[tool_length]]\n"
    "h = 2\n"
    "length = 20\n"
    "[[tool_length]]\n"
    "h = 5\n"
    "length = 50\n"
    "[[tool_offset]]\n"
    "tool = 12\n"
    "d = 1\n"
    "length = 1.5\n"
    "[[tool_offset]]\n"
    "tool = \"12\"\n"
    "d = 1\n"
    "length = -2\n"
    "[[measured]]\n"
    "key = \"axes[0].rapid_accel\"\n"
    "[[measured]]\n"
    "key = \"rapid_in_position_time\"\n";

// Follows each section of the full text into the field where it ends up. Values copied straight
// from the file are compared exactly, while the computed direction of the first joint gets a
// tolerance.
TEST(MachineFile, CompleteFile) {
    auto result = parse_machine(kComplete);
    ASSERT_TRUE(result.ok()) << result.error().display();
    const Machine& m = *result;
    EXPECT_EQ(m.id, "vmc-5");
    EXPECT_EQ(m.name, "五軸 mill");
    EXPECT_EQ(m.calibration, CalibrationLevel::T2);
    // The file says "FANUC". The controller name is stored in lower case, unlike axis letters,
    // which are stored in upper case.
    EXPECT_EQ(m.controller, "fanuc");
    // Exact comparison of doubles works here as long as the parser rounds a decimal to the same
    // nearest double as the C++ literal.
    EXPECT_EQ(m.rapid_in_position_time, 0.06);

    ASSERT_EQ(m.axes.size(), 4u);
    EXPECT_EQ(m.axes[0].letter, 'X');
    EXPECT_EQ(m.axes[1].letter, 'Y');
    EXPECT_EQ(m.axes[3].letter, 'C');
    EXPECT_EQ(m.axes[3].kind, AxisKind::Rotary);
    // Infinite travel limits are allowed, though infinity is refused for rates and for directions.
    EXPECT_EQ(m.axes[1].travel_min, -INFINITY);
    EXPECT_EQ(m.axes[0].rapid_velocity, 48000.0);
    EXPECT_EQ(m.axes[0].jerk, 0.0);
    EXPECT_FALSE(m.axes[0].corner_velocity_delta.has_value());
    EXPECT_EQ(m.axes[3].corner_velocity_delta, 900.0);

    // Set 3 of X: only rapid_accel given, the rest copied from the axis.
    ASSERT_TRUE(m.axes[0].dynamics[1].has_value());
    const DynamicsSet& set3 = *m.axes[0].dynamics[1];
    EXPECT_EQ(set3.rapid_accel, 1000.0);
    EXPECT_EQ(set3.rapid_velocity, 48000.0);
    EXPECT_EQ(set3.cut_velocity_max, 20000.0);
    EXPECT_EQ(set3.cut_accel, 2500.0);
    EXPECT_EQ(set3.jerk, 0.0);
    EXPECT_FALSE(m.axes[0].dynamics[0].has_value());
    EXPECT_EQ(m.axes[0].dynamics_for(3).rapid_accel, 1000.0);
    // Set 2 was not given for X, so the lookup falls back to the axis's own value, 5000, instead
    // of failing.
    EXPECT_EQ(m.axes[0].dynamics_for(2).rapid_accel, 5000.0);

    ASSERT_EQ(m.motion_models.size(), 2u);
    EXPECT_EQ(m.motion_models[0].cascade, 2);
    EXPECT_EQ(m.motion_models[0].lookahead_blocks, 200u);
    EXPECT_EQ(m.motion_models[1].in_position_check, true);
    EXPECT_EQ(m.motion_models[1].in_position_time, 0.01);

    // The keys left out keep their defaults.
    const NonCutting non_cutting;
    EXPECT_EQ(m.non_cutting.tool_change, 6.5);
    EXPECT_EQ(m.non_cutting.spindle_accel_rpm_per_s, non_cutting.spindle_accel_rpm_per_s);
    EXPECT_EQ(m.non_cutting.spindle_orient, non_cutting.spindle_orient);
    EXPECT_EQ(m.non_cutting.program_overhead, non_cutting.program_overhead);
    EXPECT_EQ(m.canned.peck_clearance, CannedSettings{}.peck_clearance);

    ASSERT_TRUE(m.kinematics.has_value());
    // The file gives (0, 0, -2). The spindle direction is stored with length one, so the z part
    // becomes -1.
    EXPECT_EQ(m.kinematics->spindle_dir, (Vec3{0.0, 0.0, -1.0}));
    ASSERT_EQ(m.kinematics->joints.size(), 3u);
    const Joint& x = m.kinematics->joints[0];
    EXPECT_EQ(x.kind(), JointKind::Linear);
    EXPECT_EQ(x.axis(), std::optional<std::size_t>(0));  // "x" as written in the file
    // The direction (3, 4, 0) has length 5, giving 0.6 and 0.8. The tolerance allows for rounding
    // in the division.
    EXPECT_NEAR(x.vector()[0], 0.6, 1e-15);
    EXPECT_NEAR(x.vector()[1], 0.8, 1e-15);
    const Joint& offset = m.kinematics->joints[1];
    EXPECT_EQ(offset.kind(), JointKind::Offset);
    // An offset joint is a displacement, so its vector keeps the length 5 and must not be
    // normalised the way axis directions are.
    EXPECT_EQ(offset.vector(), (Vec3{0.0, 0.0, 5.0}));
    EXPECT_FALSE(offset.axis().has_value());
    const Joint& c = m.kinematics->joints[2];
    EXPECT_EQ(c.kind(), JointKind::Rotary);
    EXPECT_EQ(c.chain, JointChain::Work);
    EXPECT_EQ(c.axis(), std::optional<std::size_t>(3));
    EXPECT_EQ(c.vector(), (Vec3{0.0, 0.0, -1.0}));
    // The file gives pivot_z alone, and the missing x and y parts are taken as zero.
    EXPECT_EQ(c.pivot(), (Vec3{0.0, 0.0, -150.0}));

    // G56 is slot 2; c lands at the C axis's index 3.
    for (std::size_t slot = 0; slot < kWorkOffsetSlots; ++slot) {
        // Slots count from G54, so G56 is 56 - 54 = 2. Checking the other slots as well shows that
        // one entry doesn't fill its neighbours. The code was written "g56", so it is read without
        // regard to case.
        EXPECT_EQ(m.setup.work_offsets[slot].has_value(), slot == 2) << slot;
    }
    // Six values in axis order: z = -420 at index 2 and c = 90 at index 3. Axes without a value,
    // and places beyond the last axis, hold zero.
    EXPECT_EQ(*m.setup.work_offsets[2], (AxisValues{0.0, 0.0, -420.0, 90.0, 0.0, 0.0}));
    EXPECT_FALSE(m.setup.reference_points[0].has_value());
    // Reference points are numbered from 1, so index 2 in the file is slot 1 here.
    EXPECT_EQ(*m.setup.reference_points[1], (AxisValues{1.0, 0.0, 0.0, 0.0, 0.0, 0.0}));

    ASSERT_EQ(m.setup.tool_lengths.size(), 3u);
    // The file lists H7, H2 and H5. The table comes out sorted by H number, and code that searches
    // it can depend on that order.
    EXPECT_EQ(m.setup.tool_lengths[0].h, 2);
    EXPECT_EQ(m.setup.tool_lengths[1].h, 5);
    EXPECT_EQ(m.setup.tool_lengths[2].h, 7);
    EXPECT_EQ(m.setup.tool_lengths[2].length, 70.0);

    ASSERT_EQ(m.setup.tool_offsets.size(), 2u);
    EXPECT_EQ(m.setup.tool_offsets[0].tool, ToolRef::number(12));
    // A quoted "12" stays a name and is distinct from the number 12, so both entries may use D1
    // without counting as a duplicate. These two appear in file order.
    EXPECT_EQ(m.setup.tool_offsets[1].tool, ToolRef::named("12"));
    EXPECT_EQ(m.setup.tool_offsets[1].length, -2.0);

    EXPECT_EQ(m.measured, (std::vector<std::string>{"axes[0].rapid_accel", "rapid_in_position_time"}));
}

// With the optional sections left out, each one takes its default: an empty controller name, zero
// in-position time, no kinematics, and empty slots and tables. The motion model and axes come from
// the fixture and aren't checked again here.
TEST(MachineFile, MinimalFileDefaults) {
    auto result = parse_machine(fixture());
    ASSERT_TRUE(result.ok());
    const Machine& m = *result;
    EXPECT_EQ(m.controller, "");
    EXPECT_EQ(m.rapid_in_position_time, 0.0);
    const NonCutting non_cutting;
    EXPECT_EQ(m.non_cutting.tool_change, non_cutting.tool_change);
    EXPECT_EQ(m.non_cutting.spindle_accel_rpm_per_s, non_cutting.spindle_accel_rpm_per_s);
    EXPECT_EQ(m.non_cutting.spindle_orient, non_cutting.spindle_orient);
    EXPECT_EQ(m.non_cutting.program_overhead, non_cutting.program_overhead);
    const CannedSettings canned;
    EXPECT_EQ(m.canned.peck_clearance, canned.peck_clearance);
    EXPECT_EQ(m.canned.high_speed_retract, canned.high_speed_retract);
    EXPECT_EQ(m.canned.tap_return_feed_factor, canned.tap_return_feed_factor);
    EXPECT_FALSE(m.kinematics.has_value());
    for (const auto& slot : m.setup.work_offsets) EXPECT_FALSE(slot.has_value());
    for (const auto& slot : m.setup.reference_points) EXPECT_FALSE(slot.has_value());
    EXPECT_TRUE(m.setup.tool_lengths.empty());
    EXPECT_TRUE(m.setup.tool_offsets.empty());
    EXPECT_TRUE(m.measured.empty());
    for (const Axis& axis : m.axes) {
        for (const auto& slot : axis.dynamics) EXPECT_FALSE(slot.has_value());
    }
}

TEST(MachineFile, JointsWithoutKinematicsSectionPointDown) {
    auto result = parse_machine(with_joints(""));
    ASSERT_TRUE(result.ok()) << result.error().display();
    // A joint alone is enough to create the kinematics, even without a [kinematics] section. The
    // reverse, a section without joints, is an error in the table above.
    ASSERT_TRUE(result->kinematics.has_value());
    // The default spindle direction is along negative Z. An explicit zero vector is refused
    // instead of being replaced by this default.
    EXPECT_EQ(result->kinematics->spindle_dir, (Vec3{0.0, 0.0, -1.0}));
}

// Edits at the edge of what is allowed still read.
TEST(MachineFile, AcceptedEdits) {
    struct Accepted {
        std::string label;
        std::string text;
    };
    // The two checks after the loop pick out rows 1 and 3 by index, so a new row belongs at the
    // end. The controller row shows that a section in place of an optional key is treated as if
    // the key weren't there. For the required schema key the same mistake is reported as missing.
    const Accepted cases[] = {
        {"negative zero is not negative", edit("jerk = 60000", "jerk = -0.0")},
        {"a controller section counts as absent", append("[controller]\n")},
        {"infinite travel", edit("travel_min = -500.0\ntravel_max = 500.0", "travel_min = -inf\ntravel_max = inf")},
        {"rotary joint without pivots",
         with_joints("[[joint]]\nchain = \"work\"\nkind = \"rotary\"\naxis = \"Z\"\ndir_x = 0\ndir_y = 0\ndir_z = 1\n")},
    };
    for (const Accepted& c : cases) {
        auto result = parse_machine(c.text);
        // Fatal because the checks below dereference the results of the same texts without testing
        // them again.
        ASSERT_TRUE(result.ok()) << c.label << ": " << result.error().display();
    }
    EXPECT_EQ(parse_machine(cases[1].text)->controller, "");
    EXPECT_EQ(parse_machine(cases[3].text)->kinematics->joints[1].pivot(), (Vec3{0.0, 0.0, 0.0}));
}

// Axis values go by axis index; an axis past the sixth has no place.
TEST(MachineFile, AxisValuesPastTheSixthAxisAreDropped) {
    std::string text(kTop);
    // The order of the letters sets the axis indexes: U, V, W are 0 to 2, X, Y, Z are 3 to 5, and
    // C is 6, the seventh axis.
    for (char letter : std::string_view("UVWXYZC")) {
        text += "[[axes]]\nname = \"";
        text += letter;
        text += "\"\nkind = \"linear\"\ntravel_min = 0\ntravel_max = 1\nrapid_velocity = 1\n"
                "cut_velocity_max = 1\nrapid_accel = 1\ncut_accel = 1\njerk = 0\n";
    }
    text += kModels;
    text += "[[work_offset]]\ncode = \"G59\"\nx = 1\nz = 3\nc = 7\n";
    auto result = parse_machine(text);
    ASSERT_TRUE(result.ok()) << result.error().display();
    // G59 is slot 59 - 54 = 5. Within it x = 1 lands at index 3 and z = 3 at index 5. The c = 7
    // would need index 6, which six values don't have, so it is dropped and the file still reads
    // without an error.
    EXPECT_EQ(*result->setup.work_offsets[5], (AxisValues{0.0, 0.0, 0.0, 1.0, 0.0, 3.0}));
}

// Huge but finite components still normalise to a unit vector.
TEST(MachineFile, HugeDirectionsNormalise) {
    // Squaring 1e300 gives 1e600, which overflows a double to infinity, and dividing by that
    // length would give zero. The components have to be scaled down before the length is taken.
    // Two equal parts then give 1/√2 each.
    auto result = parse_machine(
        with_joints("[[joint]]\nchain = \"tool\"\nkind = \"linear\"\naxis = \"Y\"\ndir_x = 1e300\ndir_y = 1e300\n"
                    "dir_z = 0\n"));
    ASSERT_TRUE(result.ok()) << result.error().display();
    const Vec3& v = result->kinematics->joints[1].vector();
    EXPECT_NEAR(v[0], 0.7071067811865476, 1e-15);
    EXPECT_NEAR(v[1], 0.7071067811865476, 1e-15);
}

// Nothing relates a joint's kind to its axis's kind; two joints may share an axis.
TEST(MachineFile, JointsMayShareAnAxis) {
    // X is a linear axis already used by the first joint, and here a rotary joint in the other
    // chain refers to it too. Both must be accepted.
    EXPECT_TRUE(parse_machine(with_joints("[[joint]]\nchain = \"work\"\nkind = \"rotary\"\naxis = \"X\"\n"
                                          "dir_x = 1\ndir_y = 0\ndir_z = 0\n"))
                    .ok());
}

TEST(MachineFile, CopiesAreDeep) {
    auto result = parse_machine(kComplete);
    ASSERT_TRUE(result.ok());
    Machine copy = *result;
    // Changes three different parts of the copy: an axis, the optional kinematics, and a tool
    // reference that holds a name. Had any of them been shared, the original would show the change
    // in the checks below.
    copy.axes[0].letter = 'Q';
    copy.kinematics->joints.clear();
    copy.setup.tool_offsets[1].tool = ToolRef::named("other");
    EXPECT_EQ(result->axes[0].letter, 'X');
    EXPECT_EQ(result->kinematics->joints.size(), 3u);
    EXPECT_EQ(result->setup.tool_offsets[1].tool, ToolRef::named("12"));
}

// Every byte prefix and every one-line deletion of a complete file gives a
// Machine or one error, never a crash.
TEST(MachineFileRobustness, PrefixesAndLineDeletions) {
    const std::string text(kComplete);
    // Runs from the empty text to the whole one, both included. Cuts can fall inside a string, a
    // number, a header or one of the multi-byte characters in the name. Some prefixes may be valid
    // files, so success isn't an error here.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        auto result = parse_machine(std::string_view(text).substr(0, n));
        if (!result.ok()) {
            EXPECT_FALSE(result.error().message.empty());
        }
    }
    // Holds the offset at which each line begins. The text ends in a newline, so the last entry
    // equals the text size and marks the end of the last line, not a further line.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(i + 1);
    }
    // Stops one short because line k reaches from starts[k] to starts[k + 1]. The final entry is
    // needed as the end of the last line, which is removed in turn like the others.
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const std::string edited = text.substr(0, starts[k]) + text.substr(starts[k + 1]);
        auto result = parse_machine(edited);
        if (!result.ok()) {
            EXPECT_FALSE(result.error().message.empty());
        }
    }
}

// Each of these texts must be refused with a message, and the test must get through them without a
// crash or endless recursion. They hold bad UTF-8, NUL bytes, very long numbers and strings, and a
// run of 100000 opening brackets.
TEST(MachineFileRobustness, HostileTexts) {
    std::vector<std::string> texts = {
        std::string("\0\0\0", 3),
        "\xEF\xBB\xBF",
        "a = \"\xC3\"\n\xFF\xFE = 1\n",
        "a = " + std::string(400, '9') + "\n",
        "a = " + std::string(400, '9') + ".5\n",
        "a = \"" + std::string(200000, 'x') + "\"\n",
        std::string(100000, '['),
        std::string(100000, '#'),
    };
    std::string many_tables = fixture();
    // Repeats H1, so this text is refused as a duplicate. The earlier part is the valid fixture,
    // which means the parser has to take in a large table array first.
    for (int i = 0; i < 5000; ++i) many_tables += "[[tool_length]]\nh = 1\nlength = 1\n";
    texts.push_back(many_tables);
    std::string many_keys;
    // Distinct names, so the file isn't rejected for a repeated key. None of them is a known key.
    for (int i = 0; i < 50000; ++i) many_keys += "k" + std::to_string(i) + " = 1\n";
    texts.push_back(many_keys);
    for (const std::string& text : texts) {
        auto result = parse_machine(text);
        ASSERT_FALSE(result.ok());
        EXPECT_FALSE(result.error().message.empty());
    }
    // 400 digits: a float reads to infinity, an integer is out of range.
    auto huge = parse_machine("schema = 1" + std::string(400, '0') + "\n");
    ASSERT_FALSE(huge.ok());
    // The number is a 1 followed by 400 zeros. The empty path shows that it is refused while the
    // text is being read, before the check that would name the schema key.
    EXPECT_EQ(huge.error().path, "");
}

}  // namespace
}  // namespace tarn

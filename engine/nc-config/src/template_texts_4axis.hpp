/*
 * Holds three complete machine descriptions as TOML text, all with a single rotary axis: B on the
 * tool side, A on the work side, or C on the work side. Nothing here parses them; the constants
 * are views of string literals, so they own nothing and stay valid for the whole run. The three
 * share the same linear axes, motion models, non-cutting times and canned-cycle values, and differ
 * mainly in the rotary axis and its joint. An axis name ties an [[axes]] block to its [[joint]]
 * block, so the two have to be renamed together.
 */
#pragma once
// Built-in machine-file texts. The four-axis configurations.
// Compiled-in data of templates.cpp; include nowhere else.

#include <string_view>

namespace tarn::template_texts {

// B is the last tool joint, so X, Y and Z carry it and it carries only the spindle. With a
// right-handed turn about +Y, B = 90 swings the spindle direction from (0, 0, -1) to (-1, 0, 0).
// The pivot is 150 mm above the spindle face, so the face moves from (0, 0, 0) to (-150, 0, 150);
// a wrong pivot_z therefore shifts the tool at every nonzero angle. The rapid rate of 6000 deg/min
// is 100 deg/s, reached in 0.25 s at 400 deg/s² if jerk is ignored.
inline constexpr std::string_view kText4axisHead = R"toml(# ============================================================================
# 構型範本 · 四軸（刀具側 B）—— 擺頭
#
#          | Z
#      +---+---+
#      | 主軸頭 |  <- B：整個主軸頭繞 Y 擺動
#      +---+---+
#           \  刀具
#     ===========  工作台：只做 X、Y，不轉
#
# 適用特徵（用你確定知道的事對照，不要用型號對照）：
#   主軸頭可以繞 Y 前後擺動（B 軸，約 ±110°），工作台不轉
#   工件固定不動，斜面靠擺頭加工
#   行程約 X 1000 × Y 500 × Z 500 mm，主軸介面 BT40／HSK-A63
# ----------------------------------------------------------------------------
# ⚠ 這是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。
#   擺頭的旋轉軸心（pivot）也是假設值，探測程式填不了；
#   請從控制器的參數畫面抄進真正的值，再把 calibration 改成 T1。
# ============================================================================

schema = 1
id = "4axis-head"
name = "四軸 head（刀具側 B）"
calibration = "T0"
rapid_in_position_time = 0.06

[[axes]]
name = "X"
kind = "linear"
travel_min = -500.0
travel_max = 500.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Y"
kind = "linear"
travel_min = -250.0
travel_max = 250.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Z"
kind = "linear"
travel_min = -500.0
travel_max = 0.0
rapid_velocity = 30000
cut_velocity_max = 12000
rapid_accel = 2500
cut_accel = 1200
jerk = 48000

# B 軸：主軸頭繞 Y 擺動，行程 ±110°。
# 擺的是整個主軸頭，質量大：快速 6000 度/分（約 17 rpm），加速度 400 度/s²。
[[axes]]
name = "B"
kind = "rotary"
travel_min = -110.0
travel_max = 110.0
rapid_velocity = 6000
cut_velocity_max = 3000
rapid_accel = 400
cut_accel = 200
jerk = 4000
corner_velocity_delta = 300

# 運動模型：索引 0 是連續路徑（G64），索引 1 是準確停止（G61）。
[[motion_models]]
name = "continuous"
cascade = 2
lookahead_blocks = 200
corner_axis_velocity_delta = 600
arc_accel_clamp = 2000
arc_min_feedrate = 300
block_processing_time = 0.0010
in_position_check = false
in_position_time = 0.0

[[motion_models]]
name = "exact_stop"
cascade = 1
lookahead_blocks = 1
corner_axis_velocity_delta = 0
arc_accel_clamp = 2000
arc_min_feedrate = 300
block_processing_time = 0.0010
in_position_check = true
in_position_time = 0.010

# 非切削時間：換刀、主軸加速度（rpm/s）、主軸定位、每支程式固定多出的秒數。
[non_cutting]
tool_change = 4.0
spindle_accel_rpm_per_s = 3000
spindle_orient = 0.8
program_overhead = 3.0

# 固定循環：啄鑽間隙、高速啄鑽退刀量（mm），攻牙回程的進給倍率。
[canned]
peck_clearance = 1.0
high_speed_retract = 1.0
tap_return_feed_factor = 1.0

# ---------------------------------------------------------------------------
# 運動鏈
# ---------------------------------------------------------------------------
# 關節從機台基座往外列。這個構型只有刀具鏈：基座 → X → Y → Z → B → 主軸；
# 工件鏈是空的，工件固定在工作台上。
[kinematics]
spindle_dir_x = 0.0
spindle_dir_y = 0.0
spindle_dir_z = -1.0

# 刀具鏈先走 X、Y、Z 三個直線關節，方向就是各軸的正向。
[[joint]]
chain = "tool"
kind = "linear"
axis = "X"
dir_x = 1.0
dir_y = 0.0
dir_z = 0.0

[[joint]]
chain = "tool"
kind = "linear"
axis = "Y"
dir_x = 0.0
dir_y = 1.0
dir_z = 0.0

[[joint]]
chain = "tool"
kind = "linear"
axis = "Z"
dir_x = 0.0
dir_y = 0.0
dir_z = 1.0

# B 軸：繞 +Y 擺。軸心 (0, 0, 150) 是假設值：擺動中心在主軸端面上方 150 mm，
# 請改成控制器參數裡的擺頭中心（pivot length）。
[[joint]]
chain = "tool"
kind = "rotary"
axis = "B"
dir_x = 0.0
dir_y = 1.0
dir_z = 0.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = 150.0
)toml";

inline constexpr std::string_view kText4axisTable = R"toml(# ============================================================================
# 構型範本 · 四軸（工作台側 A）—— 附加轉台／分度盤
#
#          | 主軸
#          v
#      +--(A)---------+  <- A：轉台繞 X 轉，工件跟著轉
#     ==================  工作台：X、Y
#
# 適用特徵（用你確定知道的事對照，不要用型號對照）：
#   工作台上加裝一個繞 X 轉的轉台（A 軸），尾座頂住工件另一端
#   分度加工與四軸連動都是這個構型
#   行程約 X 1000 × Y 500 × Z 500 mm，主軸介面 BT40／HSK-A63
# ----------------------------------------------------------------------------
# ⚠ 這是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。
#   轉台的旋轉軸心（pivot）可以用探測程式讀出來，或從控制器的參數畫面抄進來；
#   換成實機的值以後，再把 calibration 改成 T1。
# ============================================================================

schema = 1
id = "4axis-table"
name = "四軸 table（工作台側 A）"
calibration = "T0"

# 到位穩定時間：快速移動每次停下來要等的秒數。轉台的分度也是快速移動，
# 每次分度停下來同樣要等這段時間。
rapid_in_position_time = 0.06

[[axes]]
name = "X"
kind = "linear"
travel_min = -500.0
travel_max = 500.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Y"
kind = "linear"
travel_min = -250.0
travel_max = 250.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Z"
kind = "linear"
travel_min = -500.0
travel_max = 0.0
rapid_velocity = 30000
cut_velocity_max = 12000
rapid_accel = 2500
cut_accel = 1200
jerk = 48000

# A 軸：轉台繞 X 轉，可以整圈轉；行程寫 ±360°。
# 轉台只帶夾具與工件：快速 15000 度/分（約 42 rpm），加速度 800 度/s²。
[[axes]]
name = "A"
kind = "rotary"
travel_min = -360.0
travel_max = 360.0
rapid_velocity = 15000
cut_velocity_max = 7200
rapid_accel = 800
cut_accel = 400
jerk = 8000
corner_velocity_delta = 600

# 運動模型：索引 0 是連續路徑（G64），索引 1 是準確停止（G61）。
[[motion_models]]
name = "continuous"
cascade = 2
lookahead_blocks = 200
corner_axis_velocity_delta = 600
arc_accel_clamp = 2000
arc_min_feedrate = 300
block_processing_time = 0.0010
in_position_check = false
in_position_time = 0.0

[[motion_models]]
name = "exact_stop"
cascade = 1
lookahead_blocks = 1
corner_axis_velocity_delta = 0
arc_accel_clamp = 2000
arc_min_feedrate = 300
block_processing_time = 0.0010
in_position_check = true
in_position_time = 0.010

# 非切削時間：換刀、主軸加速度（rpm/s）、主軸定位、每支程式固定多出的秒數。
[non_cutting]
tool_change = 4.0
spindle_accel_rpm_per_s = 3000
spindle_orient = 0.8
program_overhead = 3.0

# 固定循環：啄鑽間隙、高速啄鑽退刀量（mm），攻牙回程的進給倍率。
[canned]
peck_clearance = 1.0
high_speed_retract = 1.0
tap_return_feed_factor = 1.0

# ---------------------------------------------------------------------------
# 運動鏈
# ---------------------------------------------------------------------------
# 關節從機台基座往外列。刀具鏈：基座 → X → Y → Z → 主軸；
# 工件鏈：基座 → A（轉台）→ 工件。
# 工件側旋轉軸的方向是負的：轉的是工件，正向指令讓工件往反方向轉。
[kinematics]
spindle_dir_x = 0.0
spindle_dir_y = 0.0
spindle_dir_z = -1.0

# 刀具鏈先走 X、Y、Z 三個直線關節，方向就是各軸的正向。
[[joint]]
chain = "tool"
kind = "linear"
axis = "X"
dir_x = 1.0
dir_y = 0.0
dir_z = 0.0

[[joint]]
chain = "tool"
kind = "linear"
axis = "Y"
dir_x = 0.0
dir_y = 1.0
dir_z = 0.0

[[joint]]
chain = "tool"
kind = "linear"
axis = "Z"
dir_x = 0.0
dir_y = 0.0
dir_z = 1.0

# A 軸：繞 -X 轉。軸心 (0, 0, -150) 是假設值：轉台中心線在 Z -150 mm，
# 請用探測程式讀出，或改成控制器參數裡的轉台中心。
[[joint]]
chain = "work"
kind = "rotary"
axis = "A"
dir_x = -1.0
dir_y = 0.0
dir_z = 0.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = -150.0
)toml";

// Uses the same rotary rates and limits as the A-table text; what changes is the axis letter and
// the joint direction, now -Z. A right-handed C = 90 takes a part point at (100, 0, z) to (0,
// -100, z), so the part stays level and the tool meets the same top face at any angle. pivot_x and
// pivot_y set the centre of that turn, while pivot_z lies along the axis and cancels out: -150 or
// any other value gives the same positions. The cutting limit of 7200 deg/min is 20 rpm, or 120
// deg/s, reached in 0.3 s at 400 deg/s² without jerk.
inline constexpr std::string_view kText4axisTableC = R"toml(# ============================================================================
# 構型範本 · 四軸（工作台側 C）—— 平放的分度盤／迴轉台
#
#          | 主軸
#          v
#       ( C )     <- C：平放的迴轉台繞 Z 轉
#     ===========  工作台：X、Y
#
# 適用特徵（用你確定知道的事對照，不要用型號對照）：
#   迴轉台平放在工作台上，轉軸朝上（C 軸），工件只在水平面上轉
#   圓盤類、法蘭類工件的分度；程式裡的旋轉軸寫 C
#   行程約 X 1000 × Y 500 × Z 500 mm，主軸介面 BT40／HSK-A63
# ----------------------------------------------------------------------------
# ⚠ 這是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。
#   轉台的旋轉軸心（pivot）可以用探測程式讀出來，或從控制器的參數畫面抄進來；
#   換成實機的值以後，再把 calibration 改成 T1。
# ============================================================================

schema = 1
id = "4axis-table-c"
name = "四軸 table（工作台側 C）"
calibration = "T0"

# 到位穩定時間：快速移動每次停下來要等的秒數。轉台的分度也是快速移動，
# 每次分度停下來同樣要等這段時間。
rapid_in_position_time = 0.06

[[axes]]
name = "X"
kind = "linear"
travel_min = -500.0
travel_max = 500.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Y"
kind = "linear"
travel_min = -250.0
travel_max = 250.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Z"
kind = "linear"
travel_min = -500.0
travel_max = 0.0
rapid_velocity = 30000
cut_velocity_max = 12000
rapid_accel = 2500
cut_accel = 1200
jerk = 48000

# C 軸：平放的迴轉台繞 Z 轉，可以整圈轉；行程寫 ±360°。
# 快速 15000 度/分（約 42 rpm），加速度 800 度/s²。
[[axes]]
name = "C"
kind = "rotary"
travel_min = -360.0
travel_max = 360.0
rapid_velocity = 15000
cut_velocity_max = 7200
rapid_accel = 800
cut_accel = 400
jerk = 8000
corner_velocity_delta = 600

# 運動模型：索引 0 是連續路徑（G64），索引 1 是準確停止（G61）。
[[motion_models]]
name = "continuous"
cascade = 2
lookahead_blocks = 200
corner_axis_velocity_delta = 600
arc_accel_clamp = 2000
arc_min_feedrate = 300
block_processing_time = 0.0010
in_position_check = false
in_position_time = 0.0

[[motion_models]]
name = "exact_stop"
cascade = 1
lookahead_blocks = 1
corner_axis_velocity_delta = 0
arc_accel_clamp = 2000
arc_min_feedrate = 300
block_processing_time = 0.0010
in_position_check = true
in_position_time = 0.010

# 非切削時間：換刀、主軸加速度（rpm/s）、主軸定位、每支程式固定多出的秒數。
[non_cutting]
tool_change = 4.0
spindle_accel_rpm_per_s = 3000
spindle_orient = 0.8
program_overhead = 3.0

# 固定循環：啄鑽間隙、高速啄鑽退刀量（mm），攻牙回程的進給倍率。
[canned]
peck_clearance = 1.0
high_speed_retract = 1.0
tap_return_feed_factor = 1.0

# ---------------------------------------------------------------------------
# 運動鏈
# ---------------------------------------------------------------------------
# 關節從機台基座往外列。刀具鏈：基座 → X → Y → Z → 主軸；
# 工件鏈：基座 → C（迴轉台）→ 工件。
# 工件側旋轉軸的方向是負的：轉的是工件，正向指令讓工件往反方向轉。
[kinematics]
spindle_dir_x = 0.0
spindle_dir_y = 0.0
spindle_dir_z = -1.0

# 刀具鏈先走 X、Y、Z 三個直線關節，方向就是各軸的正向。
[[joint]]
chain = "tool"
kind = "linear"
axis = "X"
dir_x = 1.0
dir_y = 0.0
dir_z = 0.0

[[joint]]
chain = "tool"
kind = "linear"
axis = "Y"
dir_x = 0.0
dir_y = 1.0
dir_z = 0.0

[[joint]]
chain = "tool"
kind = "linear"
axis = "Z"
dir_x = 0.0
dir_y = 0.0
dir_z = 1.0

# C 軸：繞 -Z 轉。軸心 (0, 0, -150) 是假設值：迴轉台中心在 X 0、Y 0，
# 請用探測程式讀出，或改成控制器參數裡的轉台中心。
[[joint]]
chain = "work"
kind = "rotary"
axis = "C"
dir_x = 0.0
dir_y = 0.0
dir_z = -1.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = -150.0
)toml";

}  // namespace tarn::template_texts

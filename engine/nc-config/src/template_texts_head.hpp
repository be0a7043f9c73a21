/*
 * Holds five complete five-axis machine descriptions as TOML text, all with at least one rotary
 * axis in the tool chain. Two pair a swivelling head with a C table, and three put both rotary
 * axes in the head and leave the work chain empty. Linear axes, motion models and non-cutting
 * times are the same within each of these groups but differ between them, the second group having
 * longer travel and slower axes. When compose_texts merges a class into such a text, those values
 * give way to the class's, while the rotary axes, canned-cycle values and joints remain the
 * configuration's own.
 */
#pragma once
// Built-in machine-file texts. The five-axis configurations with a swivelling head.
// Compiled-in data of templates.cpp; include nowhere else.

#include <string_view>

namespace tarn::template_texts {

// The rotary axes sit in separate chains, so neither carries the other: B tilts the spindle about
// +Y and C turns the part about -Z. Their order in the file relative to each other therefore
// changes nothing, but B must stay after X, Y and Z in the tool chain. B is the slower of the two.
// For a 90 degree rapid without jerk, C reaches 300 deg/s in 0.25 s and needs 0.55 s in all,
// whereas B reaches only 100 deg/s and needs 1.15 s. Errors in the B pivot grow with tilt; the C
// pivot matters in X and Y only.
inline constexpr std::string_view kText5axisHeadTable = R"toml(# ============================================================================
# 構型範本 · 五軸 Head-Table（刀具側 B ＋ 工作台側 C）
#
#          | Z
#      +---+---+
#      | 主軸頭 |  <- B：主軸頭繞 Y 擺動
#      +---+---+
#           \  刀具
#        ( C )     <- C：轉台繞 Z 轉，只轉不擺
#     ===========  工作台：X、Y
#
# 適用特徵（用你確定知道的事對照，不要用型號對照）：
#   主軸頭繞 Y 擺（B 軸，約 ±110°），工作台上的轉台繞 Z 轉（C 軸）
#   工作台只轉不擺，承重比搖籃式好
#   行程約 X 800 × Y 600 × Z 450 mm，主軸介面 BT40／HSK-A63
# ----------------------------------------------------------------------------
# ⚠ 這是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。
#   擺頭 B 的旋轉軸心（pivot）是假設值，探測程式填不了；C 的軸心探測程式讀得到。
#   換成實機的值以後，再把 calibration 改成 T1。
# ============================================================================

schema = 1
id = "5axis-head-table"
name = "五軸 head-table（刀具側 B ＋ 工作台側 C）"
calibration = "T0"
rapid_in_position_time = 0.06

[[axes]]
name = "X"
kind = "linear"
travel_min = -400.0
travel_max = 400.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Y"
kind = "linear"
travel_min = -300.0
travel_max = 300.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Z"
kind = "linear"
travel_min = -450.0
travel_max = 0.0
rapid_velocity = 30000
cut_velocity_max = 12000
rapid_accel = 2500
cut_accel = 1200
jerk = 48000

# B 軸：主軸頭繞 Y 擺動，行程 ±110°。
# 擺的是整個主軸頭：快速 6000 度/分（約 17 rpm），加速度 400 度/s²。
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

# C 軸：轉台繞 Z 轉，可以整圈轉；行程寫 ±360°。
# 快速 18000 度/分（50 rpm），加速度 1200 度/s²。
[[axes]]
name = "C"
kind = "rotary"
travel_min = -360.0
travel_max = 360.0
rapid_velocity = 18000
cut_velocity_max = 9000
rapid_accel = 1200
cut_accel = 600
jerk = 12000
corner_velocity_delta = 900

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
# 運動鏈 —— **兩條鏈各有一個旋轉軸，那是這個構型的全部**
# ---------------------------------------------------------------------------
# 關節從機台基座往外列。刀具鏈：基座 → X → Y → Z → B（擺頭）→ 主軸；
# 工件鏈：基座 → C（轉台）→ 工件。
# 刀具側的 B 方向是正的；工件側的 C 方向是負的：轉的是工件，
# 正向指令讓工件往反方向轉。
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

# C 軸：繞 -Z 轉。軸心 (0, 0, -150) 是假設值：轉台中心在 X 0、Y 0，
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

// Carries the same numbers as the B and C text, with the tilt moved from +Y to +X. That changes
// where the tool goes: a right-handed A = 90 swings the spindle direction from (0, 0, -1) to (0,
// 1, 0), and the spindle face, 150 mm below the pivot, moves from (0, 0, 0) to (0, 150, 150). A
// positive tilt thus leans the tool towards +Y, where a positive B leans it towards -X. The letter
// A appears both in its [[axes]] block and in its joint, and dir_x = 1 has to agree with it.
inline constexpr std::string_view kText5axisHeadTableAc = R"toml(# ============================================================================
# 構型範本 · 五軸 Head-Table（刀具側 A ＋ 工作台側 C）
#
#          | Z
#      +---+---+
#      | 主軸頭 |  <- A：主軸頭繞 X 擺動
#      +---+---+
#           \  刀具
#        ( C )     <- C：轉台繞 Z 轉，只轉不擺
#     ===========  工作台：X、Y
#
# 適用特徵（用你確定知道的事對照，不要用型號對照）：
#   主軸頭繞 X 擺（A 軸，約 ±110°），工作台上的轉台繞 Z 轉（C 軸）
#   工作台只轉不擺，承重比搖籃式好；程式裡的擺頭軸寫 A
#   行程約 X 800 × Y 600 × Z 450 mm，主軸介面 BT40／HSK-A63
# ----------------------------------------------------------------------------
# ⚠ 這是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。
#   擺頭 A 的旋轉軸心（pivot）是假設值，探測程式填不了；C 的軸心探測程式讀得到。
#   換成實機的值以後，再把 calibration 改成 T1。
# ============================================================================

schema = 1
id = "5axis-head-table-ac"
name = "五軸 head-table（刀具側 A ＋ 工作台側 C）"
calibration = "T0"
rapid_in_position_time = 0.06

[[axes]]
name = "X"
kind = "linear"
travel_min = -400.0
travel_max = 400.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Y"
kind = "linear"
travel_min = -300.0
travel_max = 300.0
rapid_velocity = 36000
cut_velocity_max = 15000
rapid_accel = 3000
cut_accel = 1500
jerk = 60000

[[axes]]
name = "Z"
kind = "linear"
travel_min = -450.0
travel_max = 0.0
rapid_velocity = 30000
cut_velocity_max = 12000
rapid_accel = 2500
cut_accel = 1200
jerk = 48000

# A 軸：主軸頭繞 X 擺動，行程 ±110°。
# 擺的是整個主軸頭：快速 6000 度/分（約 17 rpm），加速度 400 度/s²。
[[axes]]
name = "A"
kind = "rotary"
travel_min = -110.0
travel_max = 110.0
rapid_velocity = 6000
cut_velocity_max = 3000
rapid_accel = 400
cut_accel = 200
jerk = 4000
corner_velocity_delta = 300

# C 軸：轉台繞 Z 轉，可以整圈轉；行程寫 ±360°。
# 快速 18000 度/分（50 rpm），加速度 1200 度/s²。
[[axes]]
name = "C"
kind = "rotary"
travel_min = -360.0
travel_max = 360.0
rapid_velocity = 18000
cut_velocity_max = 9000
rapid_accel = 1200
cut_accel = 600
jerk = 12000
corner_velocity_delta = 900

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
# 運動鏈 —— **兩條鏈各有一個旋轉軸，那是這個構型的全部**
# ---------------------------------------------------------------------------
# 關節從機台基座往外列。刀具鏈：基座 → X → Y → Z → A（擺頭）→ 主軸；
# 工件鏈：基座 → C（轉台）→ 工件。
# 刀具側的 A 方向是正的；工件側的 C 方向是負的：轉的是工件，
# 正向指令讓工件往反方向轉。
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

# A 軸：繞 +X 擺。軸心 (0, 0, 150) 是假設值：擺動中心在主軸端面上方 150 mm，
# 請改成控制器參數裡的擺頭中心（pivot length）。
[[joint]]
chain = "tool"
kind = "rotary"
axis = "A"
dir_x = 1.0
dir_y = 0.0
dir_z = 0.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = 150.0

# C 軸：繞 -Z 轉。軸心 (0, 0, -150) 是假設值：轉台中心在 X 0、Y 0，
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

// Joint order decides the result here, because C carries B. With right-handed turns, B = 90 points
// the spindle along (-1, 0, 0) and C = 90 then swings that to (0, -1, 0). Were the two joints
// swapped, C would act on the vertical spindle and change nothing, leaving (-1, 0, 0). For the
// same reason C has no effect on the tool direction while B = 0. The C pivot lies on the spindle
// line, so its height of 300 drops out, but the B pivot height of 200 is a real lever arm: it
// moves the face 200 mm sideways at B = 90.
inline constexpr std::string_view kText5axisHeadHead = R"toml(# ============================================================================
# 構型範本 · 五軸 Head-Head（刀具側 C ＋ B，叉式頭）
#
#          | Z
#      +---+---+
#      |  (C)  |  <- C：叉座繞 Z 轉
#      +-+---+-+
#        |   |
#        +-o-+    <- B：主軸在叉裡繞 Y 擺
#          \  刀具
#     ===========  工作台：不動
#
# 適用特徵（用你確定知道的事對照，不要用型號對照）：
#   主軸裝在叉式頭上：叉座繞 Z 轉（C 軸），主軸在叉裡繞 Y 擺（B 軸，約 ±110°）
#   工件完全不動，常見於龍門與大件
#   行程約 X 3000 × Y 1600 × Z 800 mm，主軸介面 HSK-A63／HSK-A100
# ----------------------------------------------------------------------------
# ⚠ 這是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。
#   兩個旋轉軸心（pivot）都是假設值，探測程式填不了；
#   請從控制器的參數畫面抄進真正的值，再把 calibration 改成 T1。
# ============================================================================

schema = 1
id = "5axis-head-head"
name = "五軸 head-head（刀具側 C+B）"
calibration = "T0"
rapid_in_position_time = 0.06

[[axes]]
name = "X"
kind = "linear"
travel_min = -1500.0
travel_max = 1500.0
rapid_velocity = 24000
cut_velocity_max = 10000
rapid_accel = 1500
cut_accel = 800
jerk = 16000

[[axes]]
name = "Y"
kind = "linear"
travel_min = -800.0
travel_max = 800.0
rapid_velocity = 24000
cut_velocity_max = 10000
rapid_accel = 1500
cut_accel = 800
jerk = 16000

[[axes]]
name = "Z"
kind = "linear"
travel_min = -800.0
travel_max = 0.0
rapid_velocity = 20000
cut_velocity_max = 8000
rapid_accel = 1200
cut_accel = 600
jerk = 12000

# C 軸：叉座繞 Z 轉，行程 ±360°。
# 帶著整個叉式頭：快速 9000 度/分（25 rpm），加速度 500 度/s²。
[[axes]]
name = "C"
kind = "rotary"
travel_min = -360.0
travel_max = 360.0
rapid_velocity = 9000
cut_velocity_max = 4500
rapid_accel = 500
cut_accel = 250
jerk = 5000
corner_velocity_delta = 450

# B 軸：主軸在叉裡繞 Y 擺，行程 ±110°。
# 快速 5000 度/分（約 14 rpm），加速度 300 度/s²：叉裡的主軸連馬達一起擺，最慢。
[[axes]]
name = "B"
kind = "rotary"
travel_min = -110.0
travel_max = 110.0
rapid_velocity = 5000
cut_velocity_max = 2500
rapid_accel = 300
cut_accel = 150
jerk = 3000
corner_velocity_delta = 250

# 運動模型：索引 0 是連續路徑（G64），索引 1 是準確停止（G61）。
[[motion_models]]
name = "continuous"
cascade = 2
lookahead_blocks = 200
corner_axis_velocity_delta = 300
arc_accel_clamp = 1000
arc_min_feedrate = 200
block_processing_time = 0.0016
in_position_check = false
in_position_time = 0.0

[[motion_models]]
name = "exact_stop"
cascade = 1
lookahead_blocks = 1
corner_axis_velocity_delta = 0
arc_accel_clamp = 1000
arc_min_feedrate = 200
block_processing_time = 0.0016
in_position_check = true
in_position_time = 0.015

# 非切削時間：換刀、主軸加速度（rpm/s）、主軸定位、每支程式固定多出的秒數。
[non_cutting]
tool_change = 8.0
spindle_accel_rpm_per_s = 1500
spindle_orient = 1.2
program_overhead = 3.0

# 固定循環：啄鑽間隙、高速啄鑽退刀量（mm），攻牙回程的進給倍率。
[canned]
peck_clearance = 1.0
high_speed_retract = 1.0
tap_return_feed_factor = 1.0

# ---------------------------------------------------------------------------
# 運動鏈 —— **工件側是空的**
# ---------------------------------------------------------------------------
# 關節從機台基座往外列。刀具鏈：基座 → X → Y → Z → C（叉座）→ B（叉）→ 主軸；
# 兩個旋轉軸都在刀具側，方向都是正的。工件固定在工作台上，工件鏈沒有任何關節。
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

# C 軸：繞 +Z 轉。軸心 (0, 0, 300) 是假設值：C 軸中心線與主軸中心線重合，
# Z 方向的位置只是標記；請改成控制器參數裡的值。
[[joint]]
chain = "tool"
kind = "rotary"
axis = "C"
dir_x = 0.0
dir_y = 0.0
dir_z = 1.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = 300.0

# B 軸：坐在 C 上，繞 +Y 擺。軸心 (0, 0, 200) 是假設值：擺動中心在主軸端面上方 200 mm，
# 請改成控制器參數裡的擺動中心（pivot length）。
[[joint]]
chain = "tool"
kind = "rotary"
axis = "B"
dir_x = 0.0
dir_y = 1.0
dir_z = 0.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = 200.0
)toml";

// Matches the C and B fork in its rates, travel and pivots, but tilts about +X, so the same tool
// direction needs other angles. With right-handed turns, A = 90 gives (0, 1, 0), and C = 90
// carries that to (-1, 0, 0), a direction the B fork reaches with B = 90 and C = 0. Programs for
// one fork therefore cannot be run on the other by changing the letter alone. C must stay ahead of
// A in the joint list, since the fork base carries the fork. A rapid at 5000 deg/min is about 83
// deg/s, reached in 0.28 s without jerk.
inline constexpr std::string_view kText5axisHeadHeadCa = R"toml(# ============================================================================
# 構型範本 · 五軸 Head-Head（刀具側 C ＋ A，叉式頭）
#
#          | Z
#      +---+---+
#      |  (C)  |  <- C：叉座繞 Z 轉
#      +-+---+-+
#        |   |
#        +-o-+    <- A：主軸在叉裡繞 X 擺
#          \  刀具
#     ===========  工作台：不動
#
# 適用特徵（用你確定知道的事對照，不要用型號對照）：
#   主軸裝在叉式頭上：叉座繞 Z 轉（C 軸），主軸在叉裡繞 X 擺（A 軸，約 ±110°）
#   叉的軸繞 X，程式裡的擺動軸寫 A；工件完全不動
#   行程約 X 3000 × Y 1600 × Z 800 mm，主軸介面 HSK-A63／HSK-A100
# ----------------------------------------------------------------------------
# ⚠ 這是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。
#   兩個旋轉軸心（pivot）都是假設值，探測程式填不了；
#   請從控制器的參數畫面抄進真正的值，再把 calibration 改成 T1。
# ============================================================================

schema = 1
id = "5axis-head-head-ca"
name = "五軸 head-head（刀具側 C+A）"
calibration = "T0"
rapid_in_position_time = 0.06

[[axes]]
name = "X"
kind = "linear"
travel_min = -1500.0
travel_max = 1500.0
rapid_velocity = 24000
cut_velocity_max = 10000
rapid_accel = 1500
cut_accel = 800
jerk = 16000

[[axes]]
name = "Y"
kind = "linear"
travel_min = -800.0
travel_max = 800.0
rapid_velocity = 24000
cut_velocity_max = 10000
rapid_accel = 1500
cut_accel = 800
jerk = 16000

[[axes]]
name = "Z"
kind = "linear"
travel_min = -800.0
travel_max = 0.0
rapid_velocity = 20000
cut_velocity_max = 8000
rapid_accel = 1200
cut_accel = 600
jerk = 12000

# C 軸：叉座繞 Z 轉，行程 ±360°。
# 帶著整個叉式頭：快速 9000 度/分（25 rpm），加速度 500 度/s²。
[[axes]]
name = "C"
kind = "rotary"
travel_min = -360.0
travel_max = 360.0
rapid_velocity = 9000
cut_velocity_max = 4500
rapid_accel = 500
cut_accel = 250
jerk = 5000
corner_velocity_delta = 450

# A 軸：主軸在叉裡繞 X 擺，行程 ±110°。
# 快速 5000 度/分（約 14 rpm），加速度 300 度/s²：叉裡的主軸連馬達一起擺，最慢。
[[axes]]
name = "A"
kind = "rotary"
travel_min = -110.0
travel_max = 110.0
rapid_velocity = 5000
cut_velocity_max = 2500
rapid_accel = 300
cut_accel = 150
jerk = 3000
corner_velocity_delta = 250

# 運動模型：索引 0 是連續路徑（G64），索引 1 是準確停止（G61）。
[[motion_models]]
name = "continuous"
cascade = 2
lookahead_blocks = 200
corner_axis_velocity_delta = 300
arc_accel_clamp = 1000
arc_min_feedrate = 200
block_processing_time = 0.0016
in_position_check = false
in_position_time = 0.0

[[motion_models]]
name = "exact_stop"
cascade = 1
lookahead_blocks = 1
corner_axis_velocity_delta = 0
arc_accel_clamp = 1000
arc_min_feedrate = 200
block_processing_time = 0.0016
in_position_check = true
in_position_time = 0.015

# 非切削時間：換刀、主軸加速度（rpm/s）、主軸定位、每支程式固定多出的秒數。
[non_cutting]
tool_change = 8.0
spindle_accel_rpm_per_s = 1500
spindle_orient = 1.2
program_overhead = 3.0

# 固定循環：啄鑽間隙、高速啄鑽退刀量（mm），攻牙回程的進給倍率。
[canned]
peck_clearance = 1.0
high_speed_retract = 1.0
tap_return_feed_factor = 1.0

# ---------------------------------------------------------------------------
# 運動鏈 —— **工件側是空的**
# ---------------------------------------------------------------------------
# 關節從機台基座往外列。刀具鏈：基座 → X → Y → Z → C（叉座）→ A（叉）→ 主軸；
# 兩個旋轉軸都在刀具側，方向都是正的。工件固定在工作台上，工件鏈沒有任何關節。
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

# C 軸：繞 +Z 轉。軸心 (0, 0, 300) 是假設值：C 軸中心線與主軸中心線重合，
# Z 方向的位置只是標記；請改成控制器參數裡的值。
[[joint]]
chain = "tool"
kind = "rotary"
axis = "C"
dir_x = 0.0
dir_y = 0.0
dir_z = 1.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = 300.0

# A 軸：坐在 C 上，繞 +X 擺。軸心 (0, 0, 200) 是假設值：擺動中心在主軸端面上方 200 mm，
# 請改成控制器參數裡的擺動中心（pivot length）。
[[joint]]
chain = "tool"
kind = "rotary"
axis = "A"
dir_x = 1.0
dir_y = 0.0
dir_z = 0.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = 200.0
)toml";

// A carries B, and both tilt, so the spindle direction is (-sin B, cos B sin A, -cos B cos A) with
// right-handed turns. A = 30, B = 0 gives about (0, 0.5, -0.87). At B = 90 the spindle lies along
// A's own axis and A no longer changes its direction. Both pivot heights count, unlike the fork
// texts, where C's drops out: at A = 90, B = 0 the B centre, 100 mm below A's, moves to (0, 100,
// 300) and the spindle face to (0, 300, 300). Swapping the two joints would change every pose with
// both angles nonzero.
inline constexpr std::string_view kText5axisHeadHeadAb = R"toml(# ============================================================================
# 構型範本 · 五軸 Head-Head（刀具側 A ＋ B，正交雙擺頭）
#
#          | Z
#      +---+---+
#      |  (A)  |  <- A：整個擺頭繞 X 擺
#      +-+---+-+
#        +-o-+    <- B：主軸再繞 Y 擺
#          \  刀具
#     ===========  工作台：不動
#
# 適用特徵（用你確定知道的事對照，不要用型號對照）：
#   兩個旋轉軸都在刀具側，而且兩個都是擺：A 繞 X、B 繞 Y，各約 ±110°
#   沒有一個軸繞刀軸轉；常見於龍門與五軸雷射／水刀
#   工件完全不動，行程約 X 3000 × Y 1600 × Z 800 mm
# ----------------------------------------------------------------------------
# ⚠ 這是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。
#   兩個旋轉軸心（pivot）都是假設值，探測程式填不了；A、B 的行程尤其要自己改，
#   正交雙擺頭的擺角差異很大。換成實機的值以後，再把 calibration 改成 T1。
# ============================================================================

schema = 1
id = "5axis-head-head-ab"
name = "五軸 head-head（刀具側 A+B）"
calibration = "T0"
rapid_in_position_time = 0.06

# X、Y、Z 的行程與動力學在合成時會整組換成右邊級別的值；
# 這裡的數字只在單獨讀這一支檔案時才用得到。
[[axes]]
name = "X"
kind = "linear"
travel_min = -1500.0
travel_max = 1500.0
rapid_velocity = 24000
cut_velocity_max = 10000
rapid_accel = 1500
cut_accel = 800
jerk = 16000

[[axes]]
name = "Y"
kind = "linear"
travel_min = -800.0
travel_max = 800.0
rapid_velocity = 24000
cut_velocity_max = 10000
rapid_accel = 1500
cut_accel = 800
jerk = 16000

[[axes]]
name = "Z"
kind = "linear"
travel_min = -800.0
travel_max = 0.0
rapid_velocity = 20000
cut_velocity_max = 8000
rapid_accel = 1200
cut_accel = 600
jerk = 12000

# A 軸：整個擺頭繞 X 擺，行程 ±110°（假設值，實機常常更小）。
# 快速 9000 度/分（25 rpm），加速度 500 度/s²。
[[axes]]
name = "A"
kind = "rotary"
travel_min = -110.0
travel_max = 110.0
rapid_velocity = 9000
cut_velocity_max = 4500
rapid_accel = 500
cut_accel = 250
jerk = 5000
corner_velocity_delta = 450

# B 軸：主軸坐在 A 上再繞 Y 擺，行程 ±110°（假設值）。
# 快速 5000 度/分（約 14 rpm），加速度 300 度/s²：主軸連馬達一起擺，最慢。
[[axes]]
name = "B"
kind = "rotary"
travel_min = -110.0
travel_max = 110.0
rapid_velocity = 5000
cut_velocity_max = 2500
rapid_accel = 300
cut_accel = 150
jerk = 3000
corner_velocity_delta = 250

# 運動模型：索引 0 是連續路徑（G64），索引 1 是準確停止（G61）。
[[motion_models]]
name = "continuous"
cascade = 2
lookahead_blocks = 200
corner_axis_velocity_delta = 300
arc_accel_clamp = 1000
arc_min_feedrate = 200
block_processing_time = 0.0016
in_position_check = false
in_position_time = 0.0

[[motion_models]]
name = "exact_stop"
cascade = 1
lookahead_blocks = 1
corner_axis_velocity_delta = 0
arc_accel_clamp = 1000
arc_min_feedrate = 200
block_processing_time = 0.0016
in_position_check = true
in_position_time = 0.015

# 非切削時間：換刀、主軸加速度（rpm/s）、主軸定位、每支程式固定多出的秒數。
[non_cutting]
tool_change = 8.0
spindle_accel_rpm_per_s = 1500
spindle_orient = 1.2
program_overhead = 3.0

# 固定循環：啄鑽間隙、高速啄鑽退刀量（mm），攻牙回程的進給倍率。
[canned]
peck_clearance = 1.0
high_speed_retract = 1.0
tap_return_feed_factor = 1.0

# ---------------------------------------------------------------------------
# 運動鏈 —— **工件側是空的**
# ---------------------------------------------------------------------------
# 關節從機台基座往外列。刀具鏈：基座 → X → Y → Z → A → B → 主軸；
# 兩個旋轉軸都在刀具側，方向都是正的。工件固定在工作台上，工件鏈沒有任何關節。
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

# A 軸：繞 +X 擺。軸心 (0, 0, 300) 是假設值：擺動中心在主軸端面上方 300 mm，
# 請改成控制器參數裡的值。
[[joint]]
chain = "tool"
kind = "rotary"
axis = "A"
dir_x = 1.0
dir_y = 0.0
dir_z = 0.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = 300.0

# B 軸：坐在 A 上，繞 +Y 擺。軸心 (0, 0, 200) 是假設值：擺動中心在主軸端面上方 200 mm，
# 請改成控制器參數裡的擺動中心（pivot length）。
[[joint]]
chain = "tool"
kind = "rotary"
axis = "B"
dir_x = 0.0
dir_y = 1.0
dir_z = 0.0
pivot_x = 0.0
pivot_y = 0.0
pivot_z = 200.0
)toml";

}  // namespace tarn::template_texts

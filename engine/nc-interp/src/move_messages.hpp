#pragma once
// Findings of the move routines: coordinate systems and reference returns,
// arcs, canned cycles, tool centre point control and rotations.

#include "tarn/core/diagnostics.hpp"

namespace tarn {

// ---- Coordinate systems, machine moves, reference returns ------------------

inline constexpr MessageDef kInterpToolOffsetUnknown{
    "interp.tool-offset-unknown", Severity::Warning,
    {"程式用了 {tool} D{d}，而機台設定檔沒有這一個刀沿的刀長。工時不受影響，但行程檢查會判錯 —— 那一支刀的絕對位置少算了一個刀長。"
     "在設定面板補上它的刀長就準確",
     "The program uses {tool} D{d}, and your machine file has no length for that cutting edge. The cycle time is "
     "unaffected, but the travel check will be wrong: that tool's absolute position is short by one tool length. "
     "Fill in its length in the setup panel and it will be right",
     "プログラムは {tool} D{d} を使っていますが、機械設定ファイルにその刃先の工具長がありません。時間には影響しませんが、"
     "その工具の絶対位置が工具長 1 本分ずれるため、ストローク判定が誤ります。セットアップパネルでその工具長を入力すれば正確になります"}};

inline constexpr MessageDef kInterpG53Incremental{
    "interp.g53-incremental", Severity::Warning,
    {"G53 只接受絕對指令，增量模式下實機會忽略整個指令 —— 這一段未計入",
     "G53 accepts absolute commands only; in incremental mode a real control ignores the whole command — this segment "
     "was not counted",
     "G53 はアブソリュート指令のみを受け付けます。インクリメンタルモードでは実機は指令全体を無視します —— この区間は計上されていません"},
    false, false, LeftOut::Move, {}};

// The move is timed with the offset taken as zero: the real one makes it
// longer or shorter.
inline constexpr MessageDef kInterpG53WithoutOffsets{
    "interp.g53-without-offsets", Severity::Warning,
    {"{name} 以機械座標移動，但機台設定檔沒有工件偏置表（G54~G59 的原點）—— 這一段照偏置為零計時，實際的偏置會讓它更長或更短，"
     "實際的工時可能不同，差距最多是 {bound}",
     "{name} moves in machine coordinates, but the machine file has no work offset table (the G54–G59 origins) — this "
     "move is timed with the offset taken as zero; the real offset makes it longer or shorter, so the real time may "
     "differ, by at most {bound}",
     "{name} は機械座標で移動しますが、機械設定ファイルにワーク座標系オフセット表（G54~G59 の原点）がありません —— "
     "この移動はオフセットをゼロとして計算しており、実際のオフセットで長くも短くもなるため、実際の時間とは異なる可能性があります。"
     "差は最大で {bound} です"},
    false, false, LeftOut::Detail, "{name}"};

inline constexpr MessageDef kInterpReferenceReturnLeg{
    "interp.reference-return-leg", Severity::Warning,
    {"G{g} 到中間點的移動已計入，但中間點到第 {n} 參考點那一段沒有 —— {why}。未計入的那一段最多是 {bound}，工時會少算這麼多",
     "The G{g} move to the intermediate point was counted, but the leg from there to reference point {n} was not — "
     "{why}. That leg is at most {bound}, and the time is short by that much",
     "G{g} の中間点までの移動は計上されましたが、そこから第 {n} 原点までの区間は計上されていません —— {why}。"
     "その区間は最大で {bound} であり、時間はその分だけ少なく出ます"},
    false, false, LeftOut::Move, "G{g}"};

// M140 MB MAX where the machine file gives no work origin: how far the top
// of the tool-axis travel lies from the part is not known.
inline constexpr MessageDef kInterpRetractToTopNotCounted{
    "interp.retract-to-top-not-counted", Severity::Warning,
    {"M140 MB MAX 退到刀具軸行程頂端的那一段沒有計入 —— 機台設定檔沒有工件原點，從工件算起頂端在哪裡不知道。"
     "那一段最多是 {bound}，工時會少算這麼多",
     "The retract of M140 MB MAX to the top of the tool-axis travel was not counted — the machine file has no work "
     "origin, so how far the top lies from the part is not known. That move is at most {bound}, and the time is short "
     "by that much",
     "M140 MB MAX で工具軸ストロークの上端まで退避する移動は計上していません —— 機械設定ファイルにワーク原点がなく、"
     "ワークから上端までの距離がわかりません。その移動は最大で {bound} であり、時間はその分だけ少なく出ます"},
    false, false, LeftOut::Move, "M140 MB MAX"};

inline constexpr LocalizedText kWhyReferenceWithoutOrigin{
    "機台設定檔有參考點，但沒有 G54 原點。參考點是機械座標，要有原點才換算得出這一段走多遠，而原點取決於你怎麼裝夾",
    "your machine file has the reference point but no G54 origin. The reference point is in machine coordinates, and "
    "without the origin there is no way to tell how far this move is — the origin depends on how the part is clamped",
    "機械設定ファイルに参照点はありますが G54 原点がありません。参照点は機械座標のため、原点がないとこの移動量が求められません。"
    "原点は段取りの仕方で決まります"};

inline constexpr LocalizedText kWhyReferenceMissing{
    "機台設定檔裡沒有這個參考點的機械座標（參數 1240~1243），請補 [[reference_point]]",
    "the machine file has no machine coordinates for this reference point (parameters 1240–1243); add "
    "[[reference_point]]",
    "機械設定ファイルにこの原点の機械座標がありません（パラメータ 1240~1243）。[[reference_point]] を追加してください"};

inline constexpr LocalizedText kBoundAxesFullTravel{
    "{axes} 軸走完整個行程的時間（約 {sec} 秒）", "a full-travel move on {axes} (about {sec} s)",
    "{axes} 軸がフルストロークを走る時間（約 {sec} 秒）"};

inline constexpr MessageDef kInterpG29WithoutG28{
    "interp.g29-without-g28", Severity::Warning,
    {"G29 出現在任何 G28／G30 之前（實機為 PS0305 警報）—— 中間點沒有值，這一段的路徑不可信",
     "G29 appears before any G28/G30 (a real control raises alarm PS0305) — the intermediate point has no value, so "
     "this path cannot be trusted",
     "G28／G30 より前に G29 が出現しました（実機ではアラーム PS0305）—— 中間点に値がないため、この経路は信頼できません"},
    false, false, LeftOut::Detail, "G29"};

inline constexpr MessageDef kInterpPolarWithoutPole{
    "interp.polar-without-pole", Severity::Error,
    {"極座標（LP／CP、ISO 的 G10~G16）之前沒有設極點（CC、ISO 的 I J）—— 這一段沒有算",
     "Polar coordinates (LP/CP, ISO G10–G16) are used before a pole is set (CC, ISO I J) — this segment is not counted",
     "極座標（LP／CP、ISO の G10～G16）の前に極（CC、ISO の I J）が設定されていません —— この区間は計上されていません"},
    false, false, LeftOut::Move, {}};

inline constexpr MessageDef kInterpPoleOutOfPlane{
    "interp.pole-out-of-plane", Severity::Error,
    {"極點（CC）給在工作平面以外的平面上 —— 工作平面以外的圓弧與極座標移動不計時，這一段沒有算",
     "The pole (CC) was given in a plane other than the working plane — arcs and polar moves outside the working "
     "plane are not timed, so this segment is not counted",
     "極（CC）が作業平面以外の平面で指定されています —— 作業平面外の円弧と極座標移動は計算しないため、この区間は計上されていません"},
    false, false, LeftOut::Move, {}};

// ---- Arcs -------------------------------------------------------------------

// A circle about the pole (CP) without its angle: where it ends is unknown.
inline constexpr MessageDef kInterpPolarArcWithoutAngle{
    "interp.polar-arc-without-angle", Severity::Error,
    {"CP 沒有給角度（PA）—— 圓弧的終點決定不了，這一段沒有被計入工時",
     "CP gives no angle (PA) — the arc's end point is undetermined, so this move was not counted",
     "CP に角度（PA）がありません —— 円弧の終点が決まらないため、この区間は時間に計上されていません"},
    false, false, LeftOut::Move, {}};

inline constexpr MessageDef kInterpArcROverridesIjk{
    "interp.arc-r-overrides-ijk", Severity::Warning,
    {"同一段圓弧同時給了 R 與 I/J/K —— 依手冊以 R 為準，I/J/K 忽略",
     "The same arc gives both R and I/J/K — per the manual R wins and I/J/K are ignored",
     "同じ円弧に R と I/J/K の両方が指定されています —— マニュアルに従い R を優先し、I/J/K は無視します"}};

inline constexpr MessageDef kInterpArcWithoutCenter{
    "interp.arc-without-center", Severity::Error,
    {"圓弧同時缺少 R 與 I/J/K，該段以直線近似", "The arc has neither R nor I/J/K; the segment is approximated as a line",
     "円弧に R も I/J/K もありません。この区間は直線で近似します"}};

// G4 S: revolutions of the spindle that cannot be turned into seconds.
inline constexpr MessageDef kInterpDwellRevolutionsUntimed{
    "interp.dwell-revolutions-untimed", Severity::Warning,
    {"G4 S{s} 是等主軸轉 {s} 圈，但這裡主軸停著或沒有轉速（或圈數不是正數）—— 等多久算不出來，這一段停留沒有計入",
     "G4 S{s} waits for {s} spindle revolutions, but here the spindle is stopped or has no speed (or the count is not "
     "positive) — how long it waits cannot be known, and this dwell is not counted",
     "G4 S{s} は主軸 {s} 回転分の待ちですが、ここでは主軸が停止しているか回転数がありません（または回転数が正ではありません）"
     "—— 待ち時間が求められないため、このドウェルは計上していません"},
    false, false, LeftOut::Form, "G4 S"};

// TURN= outside what the control takes.
inline constexpr MessageDef kInterpTurnsOutOfRange{
    "interp.turns-out-of-range", Severity::Error,
    {"TURN={n} 超出控制器接受的 0 到 999 圈 —— 實機會拒絕這一段並發警報；這裡這一段圓弧不加整圈計算，工時可能不同",
     "TURN={n} is outside the 0 to 999 turns the control accepts — a real control refuses this block with an alarm; "
     "the arc is counted here without further turns, so the time may differ",
     "TURN={n} は制御装置が受け付ける 0～999 回転の範囲外です —— 実機ではこのブロックを拒否してアラームになります。"
     "ここではこの円弧を追加の周回なしで計上するため、時間は異なる可能性があります"},
    false, false, LeftOut::Form, "TURN="};

// An address of the control whose effect on the path is not modelled.
inline constexpr MessageDef kInterpAddressNotModelled{
    "interp.address-not-modelled", Severity::Warning,
    {"{name}= 是這個控制器的位址（倒角、圓角、輪廓角度、刀具方向、單段進給…），這個版本讀得到但還沒有建模 —— "
     "它對路徑與速度的影響沒有計入，工時可能不同",
     "{name}= is an address of this control (a chamfer, a rounding, a contour angle, a tool orientation, a feed for "
     "one block…) that this version reads but does not model yet — what it changes in the path and its speed is not "
     "counted, so the time may differ",
     "{name}= はこの制御装置のアドレス（面取り、角の丸み、輪郭角度、工具の向き、1 ブロックだけの送り…）で、このバージョンは"
     "読み取りますがまだモデル化していません —— 経路と速度への影響は計上していないため、時間は異なる可能性があります"},
    false, false, LeftOut::Form, "{name}="};

// A word that no command of its block reads (G1 X100. Q5.).
inline constexpr MessageDef kInterpWordNotRead{
    "interp.word-not-read", Severity::Warning,
    {"{word} 這個字在這一段沒有任何指令讀它 —— 它在控制器上會做的事沒有計入，工時可能不同",
     "The word {word} is read by no command of its block — whatever it does on the control is not counted, so the "
     "time may differ",
     "{word} のワードはこのブロックのどの指令にも読まれていません —— 制御装置上でこれが行うことは計上していないため、"
     "時間は異なる可能性があります"},
    false, false, LeftOut::Form, "{word}"};

inline constexpr MessageDef kInterpArcRFullCircle{
    "interp.arc-r-full-circle", Severity::Error,
    {"R 形式的圓弧起訖點相同（整圓必須以 I/J/K 指定圓心），該段被忽略",
     "An R-form arc has the same start and end point (a full circle must give the centre with I/J/K); the segment was "
     "ignored",
     "R 指定の円弧で始点と終点が同一です（真円は I/J/K で中心を指定する必要があります）。この区間は無視されました"}};

inline constexpr MessageDef kInterpArcZeroRadius{
    "interp.arc-zero-radius", Severity::Error,
    {"圓弧的 I/J/K 圓心偏移為零，該段以直線近似", "The arc's I/J/K centre offset is zero; the segment is approximated as a line",
     "円弧の I/J/K 中心オフセットがゼロです。この区間は直線で近似します"}};

inline constexpr MessageDef kInterpArcRadiusTooSmall{
    "interp.arc-radius-too-small", Severity::Warning,
    {"圓弧半徑 {r}mm 小於弦長的一半，視為半圓", "The arc radius {r} mm is less than half the chord; treated as a semicircle",
     "円弧半径 {r}mm が弦長の半分未満です。半円として扱います"}};

inline constexpr MessageDef kInterpArcEndpointOffCircle{
    "interp.arc-endpoint-off-circle", Severity::Warning,
    {"圓弧終點不在圓上（起點半徑 {r0}mm、終點 {r1}mm，差 {diff}mm），以起點半徑計算",
     "The arc endpoint is not on the circle (start radius {r0} mm, end {r1} mm, difference {diff} mm); the start "
     "radius is used",
     "円弧の終点が円上にありません（始点半径 {r0}mm、終点 {r1}mm、差 {diff}mm）。始点半径で計算します"}};

inline constexpr MessageDef kInterpCtWithoutTangent{
    "interp.ct-without-tangent", Severity::Error,
    {"CT 取不到上一段的方向（前面沒有移動，或那一段長度是零）—— 切線圓決定不了，這一段沒有被計入工時",
     "CT cannot take a tangent direction from the previous move (there is none, or it had zero length) — the "
     "tangential circle is undetermined and this move was not counted",
     "CT が直前の移動から接線方向を取得できません（直前の移動がない、または長さが 0）。接線円が決まらないため、"
     "この区間は時間に計上されていません"},
    false, false, LeftOut::Move, {}};

inline constexpr MessageDef kInterpSpecialArcDegenerate{
    "interp.special-arc-degenerate", Severity::Error,
    {"CIP 的起點、中間點與終點畫不出這個平面上的一段圓弧（三點共線，或中間點不在現在的平面上）—— 這一段沒有被計入工時",
     "The start, intermediate and end points of this CIP do not describe an arc in the active plane (they are "
     "collinear, or the intermediate point is out of plane) — this move was not counted",
     "この CIP の始点・中間点・終点では現在の平面上の円弧になりません（3 点が一直線、または中間点が平面外）。"
     "この区間は時間に計上されていません"},
    false, false, LeftOut::Move, {}};

inline constexpr MessageDef kInterpCipWithoutIntermediatePoint{
    "interp.cip-without-intermediate-point", Severity::Error,
    {"CIP 沒有給中間點（I1=／J1=／K1=）—— 沒有它就決定不了圓弧，這一段沒有被計入工時",
     "CIP without an intermediate point (I1=, J1=, K1=) — the arc is undetermined without it and this move was not "
     "counted",
     "CIP に中間点（I1=／J1=／K1=）がありません。これがないと円弧が決まらないため、この区間は時間に計上されていません"},
    false, false, LeftOut::Move, {}};

inline constexpr MessageDef kInterpCipInclinedInSpace{
    "interp.cip-inclined-in-space", Severity::Error,
    {"這一段 CIP 是空間中傾斜的圓弧（中間點不在現在的平面上），而目前只算得出平面上的圓弧 —— 硬投影出來的弧形狀與長度都不對，"
     "所以這一段沒有計入工時",
     "This CIP is an arc inclined in space (the intermediate point is out of the active plane) and only arcs in that "
     "plane can be computed here — projecting it would give an arc of the wrong shape and length, so this move was "
     "not counted",
     "この CIP は空間内で傾いた円弧です（中間点が現在の平面上にありません）。ここでは平面上の円弧しか計算できないため、"
     "投影すると形状も長さも誤るため、この区間は時間に計上されていません"},
    false, false, LeftOut::Move, {}};

// ---- Canned cycles -------------------------------------------------------------

inline constexpr MessageDef kInterpCycleWithoutR{
    "interp.cycle-without-r", Severity::Warning,
    {"固定循環沒有指定 R 平面，以目前 Z 高度替代。若程式依賴前一個循環的 R，工時會偏差",
     "The canned cycle does not specify an R plane; the current Z height is used instead. If the program relies on the "
     "previous cycle's R, the time will be off",
     "固定サイクルに R 点の指定がありません。現在の Z 高さで代用します。前のサイクルの R に依存している場合、時間がずれます"}};

inline constexpr MessageDef kInterpCycleInInverseTime{
    "interp.cycle-in-inverse-time", Severity::Error,
    {"固定循環不能在反時間進給（G93）下使用，該循環的時間不可信",
     "A canned cycle cannot be used under inverse time feed (G93); this cycle's time cannot be trusted",
     "固定サイクルはインバースタイム送り（G93）では使用できません。このサイクルの時間は信頼できません"},
    false, false, LeftOut::Detail, "G93"};

inline constexpr MessageDef kInterpCycleSpindleStop{
    "interp.cycle-spindle-stop", Severity::Info,
    {"G86 在孔底停止主軸再退刀；主軸停止與重啟的時間尚未建模，工時會被低估",
     "G86 stops the spindle at the hole bottom before retracting; the stop and restart time is not modelled, so the "
     "time is underestimated",
     "G86 は穴底で主軸を停止してから退避します。主軸の停止と再起動の時間は未モデル化のため、時間は過小評価されます"},
    false, false, LeftOut::Detail, {}};

inline constexpr MessageDef kInterpCycleWithoutQ{
    "interp.cycle-without-q", Severity::Warning,
    {"啄鑽循環沒有有效的 Q（每次啄鑽量），視為一次鑽到底。實際會分多次，工時被低估",
     "The peck cycle has no valid Q (peck depth); treated as drilling straight to depth. A real machine pecks several "
     "times, so the time is underestimated",
     "ペックサイクルに有効な Q（1 回の切込み量）がありません。一度で底まで穴あけするものとして扱います。実際は複数回に分かれるため、"
     "時間は過小評価されます"},
    false, false, LeftOut::Detail, {}};

inline constexpr MessageDef kInterpCycleZeroDepth{
    "interp.cycle-zero-depth", Severity::Warning,
    {"固定循環的孔底 Z 與 R 平面同高，這個孔沒有深度 —— 它的時間沒有算進工時",
     "The canned cycle's hole bottom (Z) equals its R level, so the hole has no depth — its time is not counted",
     "固定サイクルの穴底 Z が R 点と同じ高さのため、この穴には深さがありません —— その時間は計上されていません"},
    false, false, LeftOut::Cycle, {}};

// Shrinking pecks (Haas I J K, HEIDENHAIN Q212) that reach nothing.
inline constexpr MessageDef kInterpPeckShrinksToNothing{
    "interp.peck-shrinks-to-nothing", Severity::Warning,
    {"啄鑽每次減少 {decrement}，又沒有最小啄鑽量：啄到 {peck} 之後就沒有可以再下的量 —— 實機可能拒絕這個循環；"
     "這裡之後每次都以 {peck} 繼續，工時可能不同",
     "The pecks shrink by {decrement} each time and have no minimum: after a peck of {peck} nothing would be left to "
     "plunge — the control may refuse the cycle; here the pecks go on at {peck} each, so the time may differ",
     "ペックは毎回 {decrement} ずつ減り、最小切込み量がありません：{peck} のペックの後は切り込む量が残りません —— "
     "実機ではこのサイクルを受け付けない可能性があります。ここでは以降も毎回 {peck} で続けるため、時間は異なる可能性があります"},
    false, false, LeftOut::Detail, {}};

// More pecks in one hole than are timed.
inline constexpr MessageDef kInterpCyclePeckLimit{
    "interp.cycle-peck-limit", Severity::Warning,
    {"這個循環的一個孔要啄超過 {n} 次；這裡每孔最多算 {n} 次下刀，工時被低估",
     "A hole of this cycle would take more than {n} pecks; it is timed with at most {n} plunges per hole, so the time "
     "is underestimated",
     "このサイクルの穴は {n} 回を超えるペックになります。ここでは 1 穴あたり最大 {n} 回の切込みで計算するため、時間は過小評価されます"},
    false, false, LeftOut::Detail, {}};

// A drilling cycle's dwell in spindle revolutions (a negative dwell time)
// without a spindle speed to turn it into seconds.
inline constexpr MessageDef kInterpCycleDwellRevolutionsUntimed{
    "interp.cycle-dwell-revolutions-untimed", Severity::Warning,
    {"循環的停留是主軸 {s} 圈（停留時間寫成負值），但這裡主軸停著或沒有轉速 —— 等多久算不出來，這段停留沒有計入",
     "The cycle dwells for {s} spindle revolutions (its dwell time is negative), but here the spindle is stopped or "
     "has no speed — how long it waits cannot be known, and this dwell is not counted",
     "サイクルのドウェルは主軸 {s} 回転分（ドウェル時間が負）ですが、ここでは主軸が停止しているか回転数がありません"
     "—— 待ち時間が求められないため、このドウェルは計上していません"},
    false, false, LeftOut::Form, "DTB < 0"};

// A cycle's repeat count written with a decimal point.
inline constexpr MessageDef kInterpCycleRepeatsWithPoint{
    "interp.cycle-repeats-with-point", Severity::Warning,
    {"重複次數 {written} 帶了小數點 —— 次數應是整數，實機可能拒絕這一段；這裡當作 {n} 次（這一段鑽的孔數）",
     "The repeat count {written} is written with a decimal point — a count is a whole number, and the control may "
     "refuse the block; here it counts as {n} (the holes this block drills)",
     "繰り返し回数 {written} に小数点が付いています —— 回数は整数で、実機ではこのブロックを受け付けない可能性があります。"
     "ここでは {n} 回（このブロックであける穴の数）として扱います"},
    false, false, LeftOut::None, {}};

inline constexpr MessageDef kInterpHeidenhainCyclePartial{
    "interp.heidenhain-cycle-partial", Severity::Warning,
    {"循環 {n} 的 {what} 沒有建模，這個循環照簡化的動作算",
     "{what} of cycle {n} is not modelled; the cycle is computed with a simplified motion",
     "サイクル {n} の {what} はモデル化されていないため、簡略化した動作で計算します"}};

// ---- Tool centre point control and rotations -----------------------------------

// The moves under it are computed as plain axis moves: nothing is left out,
// and the real time may differ either way.
inline constexpr MessageDef kInterpRtcpWithoutKinematics{
    "interp.rtcp-without-kinematics", Severity::Warning,
    {"程式用了 {name}（刀尖點控制），但這台機台的設定檔沒有 [[joint]] 運動鏈 —— 刀尖位置換算不出軸位置，之後的座標當成直線軸座標計算，"
     "實際的工時可能不同",
     "The program uses {name} (tool centre point control), but this machine's file has no [[joint]] kinematic chain — "
     "the tip position cannot be turned into axis positions, later coordinates are timed as linear-axis coordinates, "
     "and the real time may differ",
     "プログラムは {name}（工具先端点制御）を使用していますが、この機械の設定ファイルに [[joint]] 運動学チェーンがありません —— "
     "先端位置を軸位置に換算できないため、以降の座標は直線軸座標として計算します。実際の時間とは異なる可能性があります"},
    false, false, LeftOut::Detail, "{name}"};

inline constexpr MessageDef kInterpRtcpUnreachable{
    "interp.rtcp-unreachable", Severity::Error,
    {"RTCP 的直線軸解不出來（{err}）—— 該段未計入", "The linear axes for RTCP could not be solved ({err}) — that segment was not counted",
     "RTCP の直線軸が解けませんでした（{err}）—— その区間は計上されていません"},
    false, false, LeftOut::Move, {}};

inline constexpr MessageDef kInterpRtcpSubdivisionTruncated{
    "interp.rtcp-subdivision-truncated", Severity::Warning,
    {"這一段五軸同動的路徑太長，細分到上限了。刀尖的偏差可能超過公差，這一段的時間是近似值",
     "This stretch of simultaneous five-axis motion was too long to subdivide fully. The tool tip deviation may exceed "
     "the tolerance, so the time for it is an approximation",
     "この 5 軸同時制御の区間が長く、分割が上限に達しました。工具先端の偏差が公差を超える可能性があり、この区間の時間は近似値です"}};

inline constexpr MessageDef kInterpG435WithoutVector{
    "interp.g43_5-without-vector", Severity::Error,
    {"G43.5 生效中，但這一段之前沒有給過刀軸向量（I/J/K）—— 姿態算不出來，該段未被計入，工時會被低估",
     "G43.5 is active but no tool axis vector (I/J/K) has been given yet — the orientation cannot be computed, so that "
     "move was not counted and the time is underestimated",
     "G43.5 が有効ですが、工具軸ベクトル（I/J/K）がまだ指定されていません —— 姿勢が計算できないため、その区間は計上されず、"
     "時間は過小評価されます"},
    false, false, LeftOut::Move, {}};

inline constexpr MessageDef kInterpG536TargetUnsupported{
    "interp.g53_6-target-unsupported", Severity::Error,
    {"G53.6 帶了刀尖終點（X/Y/Z）或 R —— 那兩種形式尚未支援。這一段照「刀尖不動、只轉姿態」算，刀尖真正走的那一段沒有計入，工時會被低估",
     "G53.6 was given a tool centre point end point (X/Y/Z) or an R — neither form is supported yet. This block is "
     "computed as \"hold the tip, change the orientation only\", so the tip's own travel was not counted and the time is "
     "underestimated",
     "G53.6 に工具先端点の終点（X/Y/Z）または R が指定されました —— どちらの形式もまだ未対応です。このブロックは「先端を保持し"
     "姿勢のみ変更」として計算するため、先端自身の移動は計上されず、時間は過小評価されます"},
    false, false, LeftOut::Move, {}};

inline constexpr MessageDef kInterpG531WithoutTiltedPlane{
    "interp.g53_1-without-tilted-plane", Severity::Error,
    {"G53.1（刀軸方向控制）必須在 G68.2 之後 —— 沒有特徵平面就沒有要對齊的方向",
     "G53.1 (tool axis direction control) must follow G68.2 — without a feature plane there is no direction to align "
     "to",
     "G53.1（工具軸方向制御）は G68.2 の後でなければなりません —— 特徴平面がなければ合わせる方向がありません"}};

inline constexpr MessageDef kInterpG531WithoutKinematics{
    "interp.g53_1-without-kinematics", Severity::Error,
    {"G53.1 需要運動鏈才知道要轉哪幾個軸 —— 這台機台的設定檔沒有 [[joint]]",
     "G53.1 needs the kinematic chain to know which axes to turn — this machine's file has no [[joint]]",
     "G53.1 はどの軸を回すかを知るために運動学チェーンが必要です —— この機械の設定ファイルに [[joint]] がありません"}};

inline constexpr MessageDef kInterpG531Unreachable{
    "interp.g53_1-unreachable", Severity::Error,
    {"G53.1 的目標刀軸方向這台機器達不到（或落在奇異點上）—— 該段未計入",
     "The tool axis direction G53.1 asks for is unreachable on this machine (or lies at a singularity) — that segment "
     "was not counted",
     "G53.1 が要求する工具軸方向はこの機械では到達できません（または特異点上です）—— その区間は計上されていません"},
    false, false, LeftOut::Move, {}};

inline constexpr MessageDef kInterpDatumTable{
    "interp.datum-table", Severity::Warning,
    {"零點表（CYCL DEF 7.1 #n、ISO 的 G53）的偏移在控制器上 —— 之後的座標沒有照它換算",
     "The offsets of a datum table (CYCL DEF 7.1 #n, ISO G53) are held in the control — later coordinates are not "
     "shifted by it",
     "原点テーブル（CYCL DEF 7.1 #n、ISO の G53）のオフセットは制御装置側にあります —— 以降の座標はそれで換算されていません"}};

inline constexpr MessageDef kInterpRecordBudget{
    "interp.record-budget", Severity::Error,
    {"程式產生的運動記錄超過 {cap} 筆，計算在這裡被中止 —— 工時只涵蓋這一行之前的部分",
     "The program produced more than {cap} motion records, so the run was cut short here — the time covers only "
     "what came before this line",
     "プログラムの移動レコードが {cap} 件を超えたため、計算をここで打ち切りました —— 時間はこの行より前の部分のみです"}, true};

inline constexpr MessageDef kInterpZeroFeed{
    "interp.zero-feed", Severity::Warning,
    {"切削移動沒有進給（沒有 F、F 為 0，或每轉進給時主軸轉速為 0）—— 這段的時間沒有算進去，工時會被低估",
     "A cutting move has no feed (no F, F0, or feed per revolution with the spindle at 0 rpm) — its time is not "
     "counted, so the estimate is low",
     "切削移動に送り速度がありません（F なし、F0、または毎回転送りで主軸回転数 0）—— この区間の時間は計上されず、見積りは過小になります"},
    false, false, LeftOut::Move, {}};

// G1 X Y Z I J K outside G43.5: the post writes the tool direction as a
// vector, which only the 5-axis forms turn into rotary motion.
inline constexpr MessageDef kInterpToolOrientationNotModelled{
    "interp.tool-orientation-not-modelled", Severity::Warning,
    {"刀具方向沒有模擬：這些移動以 I/J/K 向量給定刀具方向（不在 G43.5 之內），只算 X/Y/Z 的移動 —— 旋轉軸跟著轉的時間沒有算進去",
     "Tool orientation not modelled: these moves give the tool direction as an I/J/K vector outside G43.5, and only "
     "their X/Y/Z travel is timed — the time the rotary axes take to follow is not counted",
     "工具姿勢はモデル化していません：これらの移動は工具方向を I/J/K ベクトルで指定しており（G43.5 の外）、X/Y/Z の移動のみを計算しています"
     " —— 回転軸が追従する時間は計上していません"},
    false, false, LeftOut::Orientation};

// ---- Roundings and chamfers -------------------------------------------------

// The rounding or chamfer is longer than a path element beside the corner.
inline constexpr MessageDef kInterpCornerDoesNotFit{
    "interp.corner-does-not-fit", Severity::Warning,
    {"{what} 放不進轉角兩側的路徑（實機會在這裡停下報警）—— 這個轉角照尖角走",
     "{what} does not fit the path elements on either side of the corner (the control stops here with an alarm) — "
     "the corner is taken as sharp",
     "{what} がコーナ両側の経路に収まりません（実機はここでアラーム停止します）—— このコーナは尖ったまま走ります"}};

// A rounding or chamfer where this version cuts no corner.
inline constexpr MessageDef kInterpCornerNotCut{
    "interp.corner-not-cut", Severity::Warning,
    {"{what} 沒有切掉轉角：只在工作平面上兩段切削移動（直線或圓弧）之間切角，中間只能有極點或進給 —— "
     "這裡不是（旁邊是快速移動、螺旋、極座標圓弧、不在工作平面上的移動、換刀或程式結束，或是大小不大於零），這個轉角照尖角走",
     "{what} cuts no corner here: a corner is cut only between two feed moves in the working plane, straight lines "
     "or arcs, with nothing but a pole or a feed between them — here it is next to a rapid move, a helix, a "
     "polar arc, a move out of the working plane, a tool change or the program end, or its size is "
     "not above zero, so the corner is taken as sharp",
     "{what} はここではコーナを切りません：作業平面上の 2 つの切削送り（直線または円弧）の間（間にあるのは極か送りだけ）"
     "でのみコーナを切ります —— ここは早送り・ヘリカル・極座標円弧・作業平面外の移動・工具交換・プログラム終了の隣か、"
     "大きさが 0 以下のため、このコーナは尖ったまま走ります"}};

// A chamfer block (CHF) next to an arc: the control chamfers only the
// corner between two straight lines.
inline constexpr MessageDef kInterpChamferBesideArc{
    "interp.chamfer-beside-arc", Severity::Warning,
    {"{what} 沒有切：倒角單節只能放在兩段直線之間，這個轉角旁邊是圓弧 —— 這個轉角照尖角走",
     "{what} cuts no chamfer here: a chamfer block joins two straight lines only, and this corner is next to an "
     "arc — the corner is taken as sharp",
     "{what} はここでは面取りしません：面取りブロックは 2 本の直線の間にだけ置けますが、このコーナは円弧の隣です"
     " —— このコーナは尖ったまま走ります"}};

// A rounding or chamfer written where the path elements meet tangentially:
// there is no corner to cut.
inline constexpr MessageDef kInterpCornerTangent{
    "interp.corner-tangent", Severity::Warning,
    {"{what} 沒有切：轉角兩側的路徑相切（直線接著同方向的直線，或直線、圓弧在這裡相切），沒有轉角可切 —— 照程式寫的路徑走",
     "{what} cuts nothing here: the path elements on either side meet tangentially (a line going straight on, or a "
     "line or arc touching an arc), so there is no corner to cut — the path runs as written",
     "{what} はここでは何も切りません：両側の経路が接してつながっている（同じ向きに続く直線、または円弧に接する直線・円弧）"
     "ため、切るコーナがありません —— 経路はプログラムどおりに走ります"}};

inline constexpr MessageDef kMoveCatalogue[] = {
    kInterpToolOffsetUnknown,      kInterpG53Incremental,        kInterpG53WithoutOffsets,
    kInterpReferenceReturnLeg,     kInterpG29WithoutG28,         kInterpPolarWithoutPole,
    kInterpPoleOutOfPlane,         kInterpDwellRevolutionsUntimed, kInterpTurnsOutOfRange,
    kInterpAddressNotModelled,     kInterpPolarArcWithoutAngle,   kInterpWordNotRead, kInterpRetractToTopNotCounted,
    kInterpArcROverridesIjk,       kInterpArcWithoutCenter,      kInterpArcRFullCircle,
    kInterpArcZeroRadius,          kInterpArcRadiusTooSmall,     kInterpArcEndpointOffCircle,
    kInterpCtWithoutTangent,       kInterpSpecialArcDegenerate,  kInterpCipWithoutIntermediatePoint,
    kInterpCipInclinedInSpace,     kInterpCycleWithoutR,         kInterpCycleInInverseTime,
    kInterpCycleSpindleStop,       kInterpCycleWithoutQ,         kInterpCycleZeroDepth,
    kInterpHeidenhainCyclePartial, kInterpPeckShrinksToNothing,  kInterpCyclePeckLimit,
    kInterpCycleDwellRevolutionsUntimed, kInterpCycleRepeatsWithPoint,
    kInterpRtcpWithoutKinematics,  kInterpDatumTable,            kInterpRtcpUnreachable,
    kInterpRtcpSubdivisionTruncated, kInterpG435WithoutVector,   kInterpG536TargetUnsupported,
    kInterpG531WithoutTiltedPlane, kInterpG531WithoutKinematics, kInterpG531Unreachable,
    kInterpRecordBudget,           kInterpZeroFeed,              kInterpToolOrientationNotModelled,
    kInterpCornerDoesNotFit,       kInterpCornerNotCut,           kInterpChamferBesideArc,
    kInterpCornerTangent,
};

}  // namespace tarn

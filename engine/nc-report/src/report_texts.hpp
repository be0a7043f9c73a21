#pragma once
// Texts that more than one report writer prints: titles, labels, section
// headings, the time classes, the limit causes and the program-size rows.

#include <array>

#include "tarn/core/lang.hpp"
#include "tarn/core/trajectory.hpp"

namespace tarn {

inline constexpr LocalizedText kTitle{"NC 工時預估報告", "NC cycle time estimate", "NC サイクルタイム見積り"};
inline constexpr LocalizedText kProgramLabel{"程式", "Program", "プログラム"};
inline constexpr LocalizedText kMachineLabel{"機台", "Machine", "機械"};
inline constexpr LocalizedText kCalibrationLabel{"校正等級", "Calibration", "校正レベル"};
inline constexpr LocalizedText kVersionLabel{"軟體版本", "Software version", "ソフトウェアバージョン"};
inline constexpr LocalizedText kFilesLabel{"組成", "Files", "構成"};
inline constexpr LocalizedText kExistingLabel{"你的既有估值", "Your existing estimate", "既存の見積り値"};
inline constexpr LocalizedText kTotalLabel{"預估總工時", "Estimated cycle time", "推定サイクルタイム"};
inline constexpr LocalizedText kBreakdownHeading{"時間分解", "Time breakdown", "時間の内訳"};
inline constexpr std::array<LocalizedText, 4> kBreakdownRows = {{
    {"切削", "Cutting", "切削"},
    {"快速移動", "Rapid", "早送り"},
    {"停等", "Idle", "停止・待ち"},
    {"合計", "Total", "合計"},
}};
inline constexpr LocalizedText kPerToolHeading{"逐刀具", "Per tool", "工具別"};
inline constexpr LocalizedText kUnspecifiedTool{"未指定", "unspecified", "指定なし"};
inline constexpr LocalizedText kToolChangesLabel{"換刀次數", "Tool changes", "工具交換回数"};
inline constexpr LocalizedText kSizeHeading{"程式規模", "Program size", "プログラム規模"};
// A row of the program-size section: its label and an explanation (empty:
// none).
struct SizeRowText {
    LocalizedText label;
    LocalizedText note;
};
inline constexpr std::array<SizeRowText, 4> kSizeRows = {{
    {{"檔案行數", "Source lines", "ファイル行数"}, {"", "", ""}},
    {{"執行程式段", "Blocks executed", "実行ブロック数"},
     {"巨集與子程式展開後", "after macro and subprogram expansion", "マクロ・サブプログラム展開後"}},
    {{"運動段", "Motion segments", "動作区間"},
     {"圓弧會拆成多段計算", "arcs are split into several segments", "円弧は複数区間に分割して計算します"}},
    {{"軌跡取樣", "Path samples", "経路サンプル"},
     {"3D 顯示用的取樣點", "sample points for the 3D view", "3D 表示用のサンプル点"}},
}};
inline constexpr LocalizedText kLimitsHeading{"時間受什麼限制", "What limits the time", "何が時間を決めているか"};
inline constexpr std::array<LocalizedText, kLimitCauseCount> kCauseLabels = {{
    {"程式指令進給", "Programmed feed", "指令送り速度"},
    {"逐軸速度上限", "Axis velocity limit", "軸速度上限"},
    {"圓弧加速度夾制", "Arc acceleration clamp", "円弧の加速度クランプ"},
    {"轉角減速", "Corner deceleration", "コーナー減速"},
    {"加速度／jerk", "Acceleration / jerk", "加速度／ジャーク"},
    {"程式段處理時間", "Block processing time", "ブロック処理時間"},
}};
inline constexpr LocalizedText kTravelHeading{"行程檢查", "Travel check", "ストロークの確認"};
inline constexpr LocalizedText kSemanticHeading{"語意參數來源", "Where the semantic parameters came from",
                                         "意味パラメータの出どころ"};
inline constexpr LocalizedText kAssumedLine{"       目前為假設值 —— {note}", "       currently an assumption — {note}",
                                     "       現在は仮定値です —— {note}"};
inline constexpr LocalizedText kNotModelledLine{"       這個版本不建模 —— {note}", "       not modelled in this version — {note}",
                                         "       このバージョンではモデル化していません —— {note}"};

}  // namespace tarn

#pragma once
// Texts that more than one report writer prints: titles, labels, section
// headings, the time classes, the limit causes and the program-size rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "tarn/core/lang.hpp"
#include "tarn/toolpath/sample.hpp"

namespace tarn {

inline constexpr LocalizedText kTitle{"NC 工時預估報告", "NC cycle time estimate", "NC サイクルタイム見積り"};
inline constexpr LocalizedText kProgramLabel{"程式", "Program", "プログラム"};
inline constexpr LocalizedText kMachineLabel{"機台", "Machine", "機械"};
inline constexpr LocalizedText kCalibrationLabel{"校正等級", "Calibration", "校正レベル"};
inline constexpr LocalizedText kVersionLabel{"軟體版本", "Software version", "ソフトウェアバージョン"};
inline constexpr LocalizedText kFilesLabel{"組成", "Files", "構成"};
// Between the names of a list: the ideographic comma in Chinese and
// Japanese, a comma and a blank in English.
inline constexpr LocalizedText kListSeparator{"、", ", ", "、"};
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

// Cover texts of ReportOptions, as the reports label them.
inline constexpr LocalizedText kCompanyLabel{"公司", "Company", "会社"};
inline constexpr LocalizedText kCustomerLabel{"客戶", "Customer", "客先"};
inline constexpr LocalizedText kJobLabel{"工單／報價單號", "Job / quote no.", "オーダー／見積番号"};
inline constexpr LocalizedText kAuthorLabel{"製表", "Prepared by", "作成者"};
inline constexpr LocalizedText kDateLabel{"日期", "Date", "日付"};
inline constexpr LocalizedText kNoteLabel{"備註", "Note", "備考"};

// Column headings of the tables of the HTML report and the workbook.
inline constexpr LocalizedText kOperationColumn{"工序", "Operation", "工程"};
inline constexpr LocalizedText kTimeColumn{"時間", "Time", "時間"};
inline constexpr LocalizedText kShareColumn{"佔比", "Share", "割合"};
inline constexpr LocalizedText kDifferenceLabel{"差異", "Difference", "差"};
inline constexpr LocalizedText kItemColumn{"項目", "Item", "項目"};
inline constexpr LocalizedText kToolColumn{"刀號", "Tool", "工具"};
inline constexpr LocalizedText kCauseColumn{"原因", "Cause", "要因"};
inline constexpr LocalizedText kCuttingSegmentsColumn{"切削段數", "Cutting segments", "切削区間数"};
inline constexpr LocalizedText kAxisColumn{"軸", "Axis", "軸"};
inline constexpr LocalizedText kRangeColumn{"程式用到的範圍", "Range used", "使用範囲"};
inline constexpr LocalizedText kSpanColumn{"用掉", "Span", "使用量"};
inline constexpr LocalizedText kTravelColumn{"機台行程", "Machine travel", "機械ストローク"};

// Texts of the plain-text report that the other writers place without its
// console indentation, arrows and warning signs, and the fixed limits the
// writers share.
namespace report_text {
// Shares are taken of at least this many seconds, so a total of 0 gives 0.
inline constexpr double kShareFloor = std::numeric_limits<double>::epsilon();
// Absolute positions may overshoot a travel limit by this much (mm).
inline constexpr double kTravelTolerance = 0.000001;
inline constexpr std::size_t kDiagnosticLines = 20;
inline constexpr std::size_t kIgnoredLines = 10;
inline constexpr std::size_t kTrackedAxes = 6;

inline constexpr LocalizedText kFilesValue{"{n} 個檔案", "{n} files", "{n} ファイル"};
inline constexpr LocalizedText kLineCount{"{n} 行", "{n} lines", "{n} 行"};
// How a report over several files came about.
inline constexpr LocalizedText kSummedLeadIn{"由以下工序逐一分析後加總：", "Each of these analysed separately and summed: ",
                                             "以下の工程を個別に解析して合算："};
inline constexpr LocalizedText kConcatenatedLeadIn{"由以下檔案串接分析：", "Analysed as a concatenation of: ",
                                                   "以下のファイルを連結して解析："};

inline constexpr LocalizedText kEstimateLabel{"Tarnwick 預估", "Tarnwick estimate", "Tarnwick の見積り"};
inline constexpr LocalizedText kIdleNote{"  （停等包含換刀、暫停、主軸升速與程式段處理）",
                                  "  (idle covers tool changes, dwells, spindle ramps and block processing)",
                                  "  （停止・待ちには工具交換・ドウェル・主軸加減速・ブロック処理が含まれます）"};

inline constexpr LocalizedText kToolSplit{"切削 {cut} · 快速移動 {rapid} · 停等 {non}",
                                   "cutting {cut} · rapid {rapid} · idle {non}",
                                   "切削 {cut} · 早送り {rapid} · 停止・待ち {non}"};
inline constexpr LocalizedText kShortSeconds{"{s} 秒", "{s} s", "{s} 秒"};

inline constexpr LocalizedText kToolChangeDetail{"每次 {each} 秒，合計 {total}（占總工時 {pct}%）",
                                          "{each} s each, {total} in total ({pct}% of the estimate)",
                                          "1 回 {each} 秒、合計 {total}（総所要時間の {pct}%）"};
inline constexpr LocalizedText kToolChangeAdvice{
    "這是構型範本的假設值。拿碼錶量一次「切屑到切屑」填進機台設定 —— 它是最容易量、影響又排前兩名的那一個。",
    "That figure is a template assumption. Time one tool change chip-to-chip with a stopwatch and enter it in the "
    "machine configuration — it is the easiest to measure of the two largest influences.",
    "これはテンプレートの仮定値です。工具交換を 1 回、切りくずから切りくずまでストップウォッチで測って "
    "機械設定に入力してください —— 影響の大きい 2 つのうち、最も簡単に測れるのがこれです。"};

inline constexpr LocalizedText kLimitsNote{"  （只統計切削段 —— 快速移動與停等另列於「時間分解」）",
                                    "  (cutting segments only — rapids and non-cutting time are listed under the time "
                                    "breakdown)",
                                    "  （切削区間のみ —— 早送りと停止・待ちは「時間の内訳」に記載）"};
inline constexpr LocalizedText kCauseSegments{"{n} 運動段", "{n} segments", "{n} 区間"};
inline constexpr LocalizedText kAdviceFeed{"→ 工時主要由「程式指定的進給率」決定，機台還有餘裕",
                                    "→ The time is set by the programmed feedrate; the machine still has headroom",
                                    "→ 時間はプログラム指令の送り速度で決まっています。機械にはまだ余裕があります"};
inline constexpr LocalizedText kAdviceBlockRate{
    "→ 工時主要由「控制器讀取程式段的速度」決定 —— 減少段數比提高進給有效",
    "→ The time is set by how fast the control reads blocks — fewer blocks helps more than a higher feed",
    "→ 時間は制御装置のブロック読み込み速度で決まっています —— 送りを上げるよりブロック数を減らす方が効きます"};
inline constexpr LocalizedText kAdviceCorner{
    "→ 工時主要花在「轉角減速」—— 平滑模式與轉角參數的影響會很大",
    "→ Most of the time goes into corner deceleration — the smoothing mode and corner parameters matter a lot",
    "→ 時間の多くはコーナー減速に使われています —— 精度モードとコーナーのパラメータが大きく効きます"};

inline constexpr LocalizedText kTravelColumns{"軸    程式用到的範圍            用掉    機台行程",
                                       "Axis  Range used by the program  Used    Machine travel",
                                       "軸    プログラムが使う範囲       使用量  機械ストローク"};
inline constexpr LocalizedText kDoesNotFit{"   ✗ 裝不下", "   ✗ does not fit", "   ✗ 収まりません"};
inline constexpr LocalizedText kTravelShort{
    "  ⚠ 有軸的行程長度不足 —— 這支程式在這台機台上跑不完",
    "  ⚠ An axis does not have enough travel — this program cannot finish on this machine",
    "  ⚠ ストロークが足りない軸があります —— このプログラムはこの機械では完走できません"};
inline constexpr LocalizedText kLowerLimit{"下限", "lower limit", "下限"};
inline constexpr LocalizedText kUpperLimit{"上限", "upper limit", "上限"};
inline constexpr LocalizedText kAbsoluteOutside{
    "  ⚠ 絕對位置超出行程（依設定檔的工件偏置換算）：",
    "  ⚠ Absolute position outside the travel limits (using the work offsets in the machine file):",
    "  ⚠ 絶対位置がストロークを超えています（設定ファイルのワーク座標系オフセットで換算）："};
inline constexpr LocalizedText kViolation{"      {axis} 軸走到機械座標 {at}，{which}是 {limit}",
                                   "      {axis} reaches machine coordinate {at}; the {which} is {limit}",
                                   "      {axis} 軸は機械座標 {at} に達します。{which}は {limit} です"};
inline constexpr LocalizedText kViolationAdvice{
    "      → 這是撞行程極限，不是「可能」—— 請確認偏置或程式",
    "      → This is hitting the limit switch, not a maybe — check the offsets or the program",
    "      → これはストロークリミットに当たります（「可能性」ではありません）—— オフセットかプログラムを確認してください"};
inline constexpr LocalizedText kAbsoluteInside{
    "  絕對位置也在行程之內（依設定檔的工件偏置換算）",
    "  Absolute positions are within the travel limits too (using the work offsets in the machine file)",
    "  絶対位置もストローク内です（設定ファイルのワーク座標系オフセットで換算）"};
inline constexpr LocalizedText kLengthOnlyNote{
    "  範圍在行程長度之內。「絕對位置」未檢查 —— 工件座標系的偏置設在\n"
    "  機台上，設定檔裡沒有 [[work_offset]]，所以只能判斷長度夠不夠",
    "  The range fits within the travel length. Absolute position was not checked —\n"
    "  the work offset lives on the machine, and the file has no [[work_offset]],\n"
    "  so only the length can be judged",
    "  範囲はストローク長に収まっています。絶対位置は未確認です ——\n"
    "  ワーク座標系のオフセットは機械側にあり、設定ファイルに [[work_offset]] が\n"
    "  ないため、長さが足りるかどうかしか判断できません"};
inline constexpr LocalizedText kG43Warning{
    "  ⚠ 上面這個判斷少了刀長。程式用了 G43，但機台設定檔沒有刀長表 —— "
    "Z 軸（主軸規線）的機械座標是上面的值再加一個刀長，而刀長通常 50~250mm、Z 行程約 500mm。"
    "也就是說 Z 那一列可能差到行程的一半。在機台設定裡填入刀長表就準確",
    "  ⚠ The check above is missing the tool length. The program uses G43, but the machine file has no tool length "
    "table — the machine coordinate of the Z axis (the spindle gauge line) is the value above plus one tool length, "
    "and tool lengths run 50–250 mm against a Z travel of roughly 500 mm. So the Z row can be off by half the "
    "travel. Fill in the tool length table in the machine setup and it becomes exact",
    "  ⚠ 上の判定には工具長が入っていません。プログラムは G43 を使っていますが、機械設定ファイルに工具長テーブルがありません"
    " —— Z 軸（主軸ゲージライン）の機械座標は上の値に工具長を足したもので、工具長は通常 50~250mm、Z ストロークは約 "
    "500mm です。つまり Z の行は最大でストロークの半分ずれます。機械設定で工具長テーブルを入力すると正確になります"};
inline constexpr LocalizedText kOffsetsWarning{
    "  ⚠ 上面這個判斷少了刀長。這支程式用到的刀具補正（刀與 D 號）在機台設定裡沒有刀長 —— "
    "Z 軸（主軸規線）的機械座標是上面的值再加一個刀長，而刀長通常 50~250mm、Z 行程約 500mm。"
    "也就是說 Z 那一列可能差到行程的一半。在設定面板填入刀長就準確",
    "  ⚠ The check above is missing the tool length. The tool offsets this program uses (tool and D number) have no "
    "length in the machine settings — the machine coordinate of the Z axis (the spindle gauge line) is the value "
    "above plus one tool length, and tool lengths run 50–250 mm against a Z travel of roughly 500 mm. So the Z row "
    "can be off by half the travel. Fill in the lengths in the setup panel and it becomes exact",
    "  ⚠ 上の判定には工具長が入っていません。このプログラムが使う工具補正（工具と D 番号）の工具長が機械設定にありません"
    " —— Z 軸（主軸ゲージライン）の機械座標は上の値に工具長を足したもので、工具長は通常 50~250mm、Z ストロークは約 "
    "500mm です。つまり Z の行は最大でストロークの半分ずれます。セットアップパネルで工具長を入力すると正確になります"};
inline constexpr LocalizedText kPivotWarning{
    "  ⚠ 上面這張表用的旋轉軸心是假設值。這支程式動了旋轉軸，而軸心（機台的旋轉中心到機械原點的向量）"
    "決定直線軸要陪著走到哪裡 —— 實測換一個軸心，單軸用掉的行程差 41%（總工時只差 0~2.9%）。"
    "工作台側的軸心跑一次 P1 探測程式就讀得到；擺頭側目前只能從機台圖或量測填",
    "  ⚠ The table above uses an assumed rotary pivot. This program moves a rotary axis, and the pivot (the vector "
    "from the machine origin to the centre of rotation) decides how far the linear axes have to travel along with "
    "it — measured, changing the pivot moves the travel used on a single axis by 41% (while total time moves only "
    "0–2.9%). A table-side pivot can be read by running the P1 probe once; a head-side pivot currently has to come "
    "from the machine drawing or a measurement",
    "  ⚠ 上の表は回転中心が仮定値です。このプログラムは回転軸を動かしており、回転中心（機械原点から回転中心までのベクトル）"
    "は直線軸がどこまで一緒に動くかを決めます —— 実測では回転中心を変えると単軸のストローク使用量が 41% 変わります"
    "（総時間は 0~2.9% のみ）。テーブル側の回転中心は P1 プローブを一度走らせれば読めます。"
    "首振り側は現状、機械図面か実測から入力する必要があります"};

inline constexpr LocalizedText kAssumptionAdvice{
    "  → 在機台設定裡填入這一台的實際參數，可以消除這些假設",
    "  → Filling in this machine's real parameters in the machine configuration removes these assumptions",
    "  → 機械設定でこの機械の実際のパラメータを入力すると、これらの仮定は解消できます"};
inline constexpr LocalizedText kNoSemantic{
    "  本程式不相依任何語意參數（座標皆帶小數點、標頭已指定模態）",
    "  This program depends on no semantic parameters (all coordinates have decimal points; the header sets the "
    "modal state)",
    "  このプログラムは意味パラメータに依存しません（座標はすべて小数点付き・ヘッダでモーダルを指定済み）"};
// Two sentences written as one paragraph: a full stop between them, with a
// blank after it only in English.
inline constexpr LocalizedText kSentenceJoin{"。", ". ", "。"};
inline constexpr LocalizedText kNoQuestions{"  → 不需要向你詢問任何控制器參數",
                                     "  → We do not need to ask you for any controller parameter",
                                     "  → 制御装置のパラメータをお尋ねする必要はありません"};

inline constexpr LocalizedText kDiagnosticsHeading{"診斷（{errors} 錯誤、{warnings} 警告）",
                                            "Diagnostics ({errors} errors, {warnings} warnings)",
                                            "診断（エラー {errors} 件、警告 {warnings} 件）"};
inline constexpr LocalizedText kMoreLine{"  ... 另有 {n} 則（HTML 與 Excel 報告裡是完整的）",
                                  "  ... and {n} more (the HTML and Excel reports list them all)",
                                  "  ... ほか {n} 件（HTML と Excel のレポートには全件あります）"};
inline constexpr LocalizedText kMoreSomeKeptLine{
    "  ... 另有 {n} 則在 HTML 與 Excel 報告裡，{m} 則未保留（超出單次分析的診斷上限）",
    "  ... and {n} more in the HTML and Excel reports; {m} more were not kept (diagnostic cap for one analysis)",
    "  ... ほか {n} 件は HTML と Excel のレポートにあり、{m} 件は保持されていません（1 回の解析の診断上限）"};
inline constexpr LocalizedText kNotKept{"  ... 另有 {n} 則未保留（超出單次分析的診斷上限）",
                                 "  ... and {n} more were not kept (diagnostic cap for one analysis)",
                                 "  ... ほか {n} 件は保持されていません（1 回の解析の診断上限）"};
// The workbook has no sheet of ignored findings: only the HTML report lists them all.
inline constexpr LocalizedText kIgnoredMoreLine{"  ... 另有 {n} 則（HTML 報告裡是完整的）",
                                         "  ... and {n} more (the HTML report lists them all)",
                                         "  ... ほか {n} 件（HTML レポートには全件あります）"};
inline constexpr LocalizedText kIgnoredHeading{"已忽略（略過了，而工時不受影響）：",
                                        "Ignored (skipped, with no effect on the time):",
                                        "無視（スキップしましたが、時間には影響しません）："};
inline constexpr LocalizedText kRepeatSuffix{"（{n} 處：{lines}）", " ({n} times: {lines})", "（{n} 箇所：{lines}）"};

inline constexpr LocalizedText kNoMotion{
    "⚠ 這支程式裡沒有任何運動指令 —— 讀到的內容是空的，或不是 NC 程式。",
    "⚠ This program contains no motion at all — the file is empty, or it is not an NC program.",
    "⚠ このプログラムには運動指令が一つもありません。ファイルが空か、NC プログラムではありません。"};
inline constexpr LocalizedText kMissingSubprograms{
    "⚠ 有 {n} 處呼叫的程式不在這一批檔案裡 —— 那幾段沒有進入計算，工時少算了它們。"
    "把那些檔案一起載入就算得到（見下面的診斷）。",
    "⚠ {n} calls refer to programs that are not in this batch - those sections were not computed, so the cycle time "
    "is short by them. Load those files alongside and they will be included (see the diagnostics below).",
    "⚠ {n} 箇所の呼び出し先プログラムがこのファイル群にありません —— その区間は計算に入っておらず、"
    "加工時間はその分だけ少なくなっています。該当ファイルも一緒に読み込めば計上されます（下の診断を参照）。"};
inline constexpr LocalizedText kErrorsPresent{
    "⚠ 有錯誤等級的診斷 —— 部分指令沒有被正確處理，位置見下面的清單。",
    "⚠ There are error-level diagnostics — some commands were not handled correctly; the list below says where.",
    "⚠ エラーレベルの診断があります —— 一部の指令が正しく処理されていません。場所は下の一覧にあります。"};
inline constexpr LocalizedText kDefaultsWarning{
    "⚠ 這份預估用的是控制器族的預設參數，沒有一項來自你這一台機器。",
    "⚠ This estimate uses controller-family defaults; not one value came from your machine.",
    "⚠ この見積りは制御装置ファミリの既定値を使用しており、お使いの機械から得た値は一つもありません。"};
inline constexpr LocalizedText kDefaultsAdvice{
    "   在機台設定頁，或用 probes/ 的測試程式與 tarn calibrate，一組約 5 分鐘 —— 只跑一組也算。",
    "   On the machine settings page, or with the test programs in probes/ and tarn calibrate: about 5 minutes a "
    "set, and a single set already helps.",
    "   機械設定ページで、または probes/ のテストプログラムと tarn calibrate で。一組およそ 5 分で、一組だけでも効果があります。"};

inline constexpr std::string_view kSubprogramNotFound = "macro.subprogram-not-found";

}  // namespace report_text

}  // namespace tarn

#include "tarn/report/text_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "localized.hpp"
#include "report_common.hpp"
#include "report_texts.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/version.hpp"
#include "tarn/report/helpers.hpp"

namespace tarn {
namespace {

// Shares are taken of at least this many seconds, so a total of 0 gives 0.
constexpr double kShareFloor = 2.220446049250313e-16;
// Absolute positions may overshoot a travel limit by this much (mm).
constexpr double kTravelTolerance = 0.000001;
constexpr std::size_t kDiagnosticLines = 20;
constexpr std::size_t kIgnoredLines = 10;
constexpr std::size_t kTrackedAxes = 6;

// ---- texts ------------------------------------------------------------------

constexpr LocalizedText kFilesValue{"{n} 個檔案", "{n} files", "{n} ファイル"};
constexpr LocalizedText kLineCount{"{n} 行", "{n} lines", "{n} 行"};

constexpr LocalizedText kEstimateLabel{"Tarnwick 預估", "Tarnwick estimate", "Tarnwick の見積り"};

constexpr LocalizedText kIdleNote{"  （停等包含換刀、暫停、主軸升速與程式段處理）",
                                  "  (idle covers tool changes, dwells, spindle ramps and block processing)",
                                  "  （停止・待ちには工具交換・ドウェル・主軸加減速・ブロック処理が含まれます）"};

constexpr LocalizedText kToolSplit{"切削 {cut} · 快速移動 {rapid} · 停等 {non}",
                                   "cutting {cut} · rapid {rapid} · idle {non}",
                                   "切削 {cut} · 早送り {rapid} · 停止・待ち {non}"};
constexpr LocalizedText kShortSeconds{"{s} 秒", "{s} s", "{s} 秒"};

constexpr LocalizedText kToolChangeDetail{"每次 {each} 秒，合計 {total}（占總工時 {pct}%）",
                                          "{each} s each, {total} in total ({pct}% of the estimate)",
                                          "1 回 {each} 秒、合計 {total}（総所要時間の {pct}%）"};
constexpr LocalizedText kToolChangeAdvice{
    "這是構型範本的假設值。拿碼錶量一次「切屑到切屑」填進機台設定 —— 它是最容易量、影響又排前兩名的那一個。",
    "That figure is a template assumption. Time one tool change chip-to-chip with a stopwatch and enter it in the "
    "machine configuration — it is the easiest to measure of the two largest influences.",
    "これはテンプレートの仮定値です。工具交換を 1 回、切りくずから切りくずまでストップウォッチで測って "
    "機械設定に入力してください —— 影響の大きい 2 つのうち、最も簡単に測れるのがこれです。"};


constexpr LocalizedText kLimitsNote{"  （只統計切削段 —— 快速移動與停等另列於「時間分解」）",
                                    "  (cutting segments only — rapids and non-cutting time are listed under the time "
                                    "breakdown)",
                                    "  （切削区間のみ —— 早送りと停止・待ちは「時間の内訳」に記載）"};
constexpr LocalizedText kCauseSegments{"{n} 運動段", "{n} segments", "{n} 区間"};
constexpr LocalizedText kAdviceFeed{"→ 工時主要由「程式指定的進給率」決定，機台還有餘裕",
                                    "→ The time is set by the programmed feedrate; the machine still has headroom",
                                    "→ 時間はプログラム指令の送り速度で決まっています。機械にはまだ余裕があります"};
constexpr LocalizedText kAdviceBlockRate{
    "→ 工時主要由「控制器讀取程式段的速度」決定 —— 減少段數比提高進給有效",
    "→ The time is set by how fast the control reads blocks — fewer blocks helps more than a higher feed",
    "→ 時間は制御装置のブロック読み込み速度で決まっています —— 送りを上げるよりブロック数を減らす方が効きます"};
constexpr LocalizedText kAdviceCorner{
    "→ 工時主要花在「轉角減速」—— 平滑模式與轉角參數的影響會很大",
    "→ Most of the time goes into corner deceleration — the smoothing mode and corner parameters matter a lot",
    "→ 時間の多くはコーナー減速に使われています —— 精度モードとコーナーのパラメータが大きく効きます"};

constexpr LocalizedText kTravelColumns{"軸    程式用到的範圍            用掉    機台行程",
                                       "Axis  Range used by the program  Used    Machine travel",
                                       "軸    プログラムが使う範囲       使用量  機械ストローク"};
constexpr LocalizedText kDoesNotFit{"   ✗ 裝不下", "   ✗ does not fit", "   ✗ 収まりません"};
constexpr LocalizedText kTravelShort{
    "  ⚠ 有軸的行程長度不足 —— 這支程式在這台機台上跑不完",
    "  ⚠ An axis does not have enough travel — this program cannot finish on this machine",
    "  ⚠ ストロークが足りない軸があります —— このプログラムはこの機械では完走できません"};
constexpr LocalizedText kLowerLimit{"下限", "lower limit", "下限"};
constexpr LocalizedText kUpperLimit{"上限", "upper limit", "上限"};
constexpr LocalizedText kAbsoluteOutside{
    "  ⚠ 絕對位置超出行程（依設定檔的工件偏置換算）：",
    "  ⚠ Absolute position outside the travel limits (using the work offsets in the machine file):",
    "  ⚠ 絶対位置がストロークを超えています（設定ファイルのワーク座標系オフセットで換算）："};
constexpr LocalizedText kViolation{"      {axis} 軸走到機械座標 {at}，{which}是 {limit}",
                                   "      {axis} reaches machine coordinate {at}; the {which} is {limit}",
                                   "      {axis} 軸は機械座標 {at} に達します。{which}は {limit} です"};
constexpr LocalizedText kViolationAdvice{
    "      → 這是撞行程極限，不是「可能」—— 請確認偏置或程式",
    "      → This is hitting the limit switch, not a maybe — check the offsets or the program",
    "      → これはストロークリミットに当たります（「可能性」ではありません）—— オフセットかプログラムを確認してください"};
constexpr LocalizedText kAbsoluteInside{
    "  絕對位置也在行程之內（依設定檔的工件偏置換算）",
    "  Absolute positions are within the travel limits too (using the work offsets in the machine file)",
    "  絶対位置もストローク内です（設定ファイルのワーク座標系オフセットで換算）"};
constexpr LocalizedText kLengthOnlyNote{
    "  範圍在行程長度之內。「絕對位置」未檢查 —— 工件座標系的偏置設在\n"
    "  機台上，設定檔裡沒有 [[work_offset]]，所以只能判斷長度夠不夠",
    "  The range fits within the travel length. Absolute position was not checked —\n"
    "  the work offset lives on the machine, and the file has no [[work_offset]],\n"
    "  so only the length can be judged",
    "  範囲はストローク長に収まっています。絶対位置は未確認です ——\n"
    "  ワーク座標系のオフセットは機械側にあり、設定ファイルに [[work_offset]] が\n"
    "  ないため、長さが足りるかどうかしか判断できません"};
constexpr LocalizedText kG43Warning{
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
constexpr LocalizedText kOffsetsWarning{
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
constexpr LocalizedText kPivotWarning{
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

constexpr LocalizedText kAssumptionAdvice{
    "  → 在機台設定裡填入這一台的實際參數，可以消除這些假設",
    "  → Filling in this machine's real parameters in the machine configuration removes these assumptions",
    "  → 機械設定でこの機械の実際のパラメータを入力すると、これらの仮定は解消できます"};
constexpr LocalizedText kNoSemantic{
    "  本程式不相依任何語意參數（座標皆帶小數點、標頭已指定模態）",
    "  This program depends on no semantic parameters (all coordinates have decimal points; the header sets the "
    "modal state)",
    "  このプログラムは意味パラメータに依存しません（座標はすべて小数点付き・ヘッダでモーダルを指定済み）"};
constexpr LocalizedText kNoQuestions{"  → 不需要向你詢問任何控制器參數",
                                     "  → We do not need to ask you for any controller parameter",
                                     "  → 制御装置のパラメータをお尋ねする必要はありません"};

constexpr LocalizedText kDiagnosticsHeading{"診斷（{errors} 錯誤、{warnings} 警告）",
                                            "Diagnostics ({errors} errors, {warnings} warnings)",
                                            "診断（エラー {errors} 件、警告 {warnings} 件）"};
constexpr LocalizedText kMoreLine{"  ... 另有 {n} 則（HTML 與 Excel 報告裡是完整的）",
                                  "  ... and {n} more (the HTML and Excel reports list them all)",
                                  "  ... ほか {n} 件（HTML と Excel のレポートには全件あります）"};
constexpr LocalizedText kIgnoredHeading{"已忽略（略過了，而工時不受影響）：",
                                        "Ignored (skipped, with no effect on the time):",
                                        "無視（スキップしましたが、時間には影響しません）："};
constexpr LocalizedText kRepeatSuffix{"（{n} 處：{lines}）", " ({n} times: {lines})", "（{n} 箇所：{lines}）"};

constexpr LocalizedText kNoMotion{
    "⚠ 這支程式裡沒有任何運動指令 —— 讀到的內容是空的，或不是 NC 程式。",
    "⚠ This program contains no motion at all — the file is empty, or it is not an NC program.",
    "⚠ このプログラムには運動指令が一つもありません。ファイルが空か、NC プログラムではありません。"};
constexpr LocalizedText kMissingSubprograms{
    "⚠ 有 {n} 處呼叫的程式不在這一批檔案裡 —— 那幾段沒有進入計算，工時少算了它們。"
    "把那些檔案一起載入就算得到（見下面的診斷）。",
    "⚠ {n} calls refer to programs that are not in this batch - those sections were not computed, so the cycle time "
    "is short by them. Load those files alongside and they will be included (see the diagnostics below).",
    "⚠ {n} 箇所の呼び出し先プログラムがこのファイル群にありません —— その区間は計算に入っておらず、"
    "加工時間はその分だけ少なくなっています。該当ファイルも一緒に読み込めば計上されます（下の診断を参照）。"};
constexpr LocalizedText kErrorsPresent{
    "⚠ 有錯誤等級的診斷 —— 部分指令沒有被正確處理，位置見下面的清單。",
    "⚠ There are error-level diagnostics — some commands were not handled correctly; the list below says where.",
    "⚠ エラーレベルの診断があります —— 一部の指令が正しく処理されていません。場所は下の一覧にあります。"};
constexpr LocalizedText kDefaultsWarning{
    "⚠ 這份預估用的是控制器族的預設參數，沒有一項來自你這一台機器。",
    "⚠ This estimate uses controller-family defaults; not one value came from your machine.",
    "⚠ この見積りは制御装置ファミリの既定値を使用しており、お使いの機械から得た値は一つもありません。"};
constexpr LocalizedText kDefaultsAdvice{
    "   在機台設定頁跑測試程式，一組約 5 分鐘 —— 只跑一組也算。",
    "   Run the test programs on the machine settings page: about 5 minutes a set, and a single set already helps.",
    "   機械設定ページのテストプログラムを走らせてください。一組およそ 5 分で、一組だけでも効果があります。"};

constexpr std::string_view kSubprogramNotFound = "macro.subprogram-not-found";

// ---- formatting ---------------------------------------------------------------

// Fixed decimals, correctly rounded from the double; a value that rounds to
// zero prints without a minus sign, a value that is not a number or infinite
// as "—".
std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "—";
    std::string text = format_fixed(value, decimals);
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

void append_right(std::string& out, std::string_view text, std::size_t columns) {
    const std::size_t width = display_width(text);
    if (width < columns) out.append(columns - width, ' ');
    out += text;
}

void append_left(std::string& out, std::string_view text, std::size_t columns) { append_padded(out, text, columns); }

// A share as "12.3%" right-aligned in five columns before the sign.
void append_percent(std::string& out, double share) {
    append_right(out, fixed(share * 100.0, 1), 5);
    out += '%';
}

std::size_t widest(Lang lang, std::span<const LocalizedText> labels) {
    std::size_t w = 0;
    for (const LocalizedText& label : labels) w = std::max(w, display_width(pick(lang, label)));
    return w;
}

std::string fill(Lang lang, const LocalizedText& text, std::initializer_list<MessageArg> args) {
    return fill_placeholders(pick(lang, text), args);
}

void line(std::string& out, std::string_view text) {
    out += text;
    out += '\n';
}

// ---- the report -----------------------------------------------------------------

struct Report {
    std::string& out;
    Lang lang;
    const Machine& machine;
    const Breakdown& breakdown;
    double total = 0.0;

    std::string_view text(const LocalizedText& t) const { return pick(lang, t); }

    // Below 9.95 s one decimal and a unit, from there the long form.
    void append_short_duration(double seconds) const {
        if (seconds < 9.95 && seconds >= 0.0) {
            out += fill_placeholders(text(kShortSeconds), {MessageArg{"s", fixed(seconds, 1)}});
        } else {
            append_duration(out, seconds, lang);
        }
    }
    std::string short_duration(double seconds) const {
        std::string s;
        Report copy{s, lang, machine, breakdown, total};
        copy.append_short_duration(seconds);
        return s;
    }
    double share_of_total(double seconds) const { return seconds / std::max(total, kShareFloor); }
};

void write_header(Report& r, std::string_view program_name, std::span<const FileMapEntry> file_map,
                  std::span<const double> operation_times) {
    std::string& out = r.out;
    line(out, r.text(kTitle));
    out.append(46, '=');
    out += '\n';
    const std::array<LocalizedText, 5> labels = {kProgramLabel, kMachineLabel, kCalibrationLabel, kVersionLabel,
                                                 kFilesLabel};
    const std::size_t w = widest(r.lang, labels) + 4;
    append_padded(out, r.text(kProgramLabel), w);
    line(out, program_name);
    append_padded(out, r.text(kMachineLabel), w);
    line(out, r.machine.name);
    append_padded(out, r.text(kCalibrationLabel), w);
    line(out, calibration_label(r.machine.calibration, r.lang));
    append_padded(out, r.text(kVersionLabel), w);
    line(out, kVersion);
    if (file_map.size() >= 2) {
        append_padded(out, r.text(kFilesLabel), w);
        line(out, fill(r.lang, kFilesValue, {MessageArg{"n", format_uint(file_map.size())}}));
        for (std::size_t i = 0; i < file_map.size(); ++i) {
            const FileMapEntry& entry = file_map[i];
            out += "  ";
            append_padded(out, entry.name, 28);
            out += ' ';
            append_padded(out, fill(r.lang, kLineCount, {MessageArg{"n", format_uint(entry.lines)}}), 14);
            if (i < operation_times.size() && r.total > 0.0) {
                const double t = operation_times[i];
                append_padded(out, format_duration(t, r.lang), 16);
                out += "  ";
                append_percent(out, t / r.total);
            }
            out += '\n';
        }
    }
    out += '\n';
}

void write_estimate(Report& r, std::optional<double> cam_seconds) {
    std::string& out = r.out;
    if (cam_seconds && std::isfinite(*cam_seconds) && *cam_seconds > 0.0) {
        const double cam = *cam_seconds;
        const std::size_t z =
            std::max(display_width(r.text(kExistingLabel)), display_width(r.text(kEstimateLabel))) + 4;
        append_padded(out, r.text(kExistingLabel), z);
        append_duration(out, cam, r.lang);
        out += '\n';
        append_padded(out, r.text(kEstimateLabel), z);
        append_duration(out, r.total, r.lang);
        out += "     (";
        const std::string difference = fixed((r.total - cam) / cam * 100.0, 0);
        if (difference.empty() || difference[0] != '-') out += '+';
        out += difference;
        out += "%)\n\n";
        return;
    }
    const std::string_view label = r.text(kTotalLabel);
    append_padded(out, label, display_width(label) + 4);
    append_duration(out, r.total, r.lang);
    out += "\n\n";
}

void write_time_breakdown(Report& r) {
    std::string& out = r.out;
    line(out, r.text(kBreakdownHeading));
    const std::size_t b = widest(r.lang, kBreakdownRows) + 2;
    for (std::size_t k = 0; k < kTimeClassCount; ++k) {
        const double seconds = r.breakdown.class_seconds[k];
        out += "  ";
        append_padded(out, r.text(kBreakdownRows[k]), b);
        out += ' ';
        append_duration(out, seconds, r.lang);
        out += "   ";
        append_percent(out, r.share_of_total(seconds));
        out += '\n';
    }
    out += "  ";
    append_padded(out, r.text(kBreakdownRows[3]), b);
    out += ' ';
    append_duration(out, r.total, r.lang);
    out += '\n';
    line(out, r.text(kIdleNote));
    out += '\n';
}

void write_per_tool(Report& r) {
    const auto& rows = r.breakdown.tool_rows;
    if (!(rows.size() >= 2 || (rows.size() == 1 && rows[0].tool != 0))) return;
    std::string& out = r.out;
    line(out, r.text(kPerToolHeading));
    const std::size_t count = std::min(rows.size(), kMaxToolRows);
    for (std::size_t i = 0; i < count; ++i) {
        const ToolRow& row = rows[i];
        const double seconds = row.class_seconds[0] + row.class_seconds[1] + row.class_seconds[2];
        out += "  ";
        append_padded(out, tool_label(row.tool, r.breakdown.tool_names, r.lang), 8);
        out += ' ';
        r.append_short_duration(seconds);
        out += "   ";
        append_percent(out, r.share_of_total(seconds));
        out += '\n';
        out.append(9, ' ');
        const std::string cut = r.short_duration(row.class_seconds[0]);
        const std::string rapid = r.short_duration(row.class_seconds[1]);
        const std::string non = r.short_duration(row.class_seconds[2]);
        line(out, fill(r.lang, kToolSplit, {{"cut", cut}, {"rapid", rapid}, {"non", non}}));
    }
    out += '\n';
}

bool measured(const Machine& machine, std::string_view key) {
    return std::find(machine.measured.begin(), machine.measured.end(), key) != machine.measured.end();
}

void write_tool_changes(Report& r) {
    std::string& out = r.out;
    const std::string_view label = r.text(kToolChangesLabel);
    const std::uint32_t count = r.breakdown.tool_changes;
    append_padded(out, label, display_width(label) + 4);
    line(out, format_uint(count));
    if (count > 0) {
        const double each = r.machine.non_cutting.tool_change;
        const double booked = static_cast<double>(count) * each;
        const double pct = r.total > 0.0 ? booked / r.total * 100.0 : 0.0;
        out += "  ";
        const std::string each_text = fixed(each, 1);
        const std::string total_text = r.short_duration(booked);
        const std::string pct_text = fixed(pct, 1);
        line(out, fill(r.lang, kToolChangeDetail, {{"each", each_text}, {"total", total_text}, {"pct", pct_text}}));
        const CalibrationLevel level = r.machine.calibration;
        if ((level == CalibrationLevel::T0 || level == CalibrationLevel::T1) && !measured(r.machine, "tool_change")) {
            out += "  ";
            line(out, r.text(kToolChangeAdvice));
        }
    }
    out += '\n';
}

void write_program_size(Report& r) {
    std::string& out = r.out;
    const Breakdown& b = r.breakdown;
    if (b.source_lines == 0) {
        const std::string_view label = r.text(kSizeRows[3].label);
        append_padded(out, label, display_width(label) + 4);
        out += format_uint(b.stamps);
        out += "\n\n";
        return;
    }
    line(out, r.text(kSizeHeading));
    std::size_t p = 0;
    for (const SizeRowText& row : kSizeRows) p = std::max(p, display_width(r.text(row.label)));
    p += 2;
    const std::array<std::uint64_t, 4> counts = {b.source_lines, b.blocks_executed, b.motion_segments, b.stamps};
    for (std::size_t i = 0; i < kSizeRows.size(); ++i) {
        out += "  ";
        append_padded(out, r.text(kSizeRows[i].label), p);
        out += ' ';
        append_right(out, format_uint(counts[i]), 9);
        const std::string_view note = r.text(kSizeRows[i].note);
        if (!note.empty()) {
            out += "    ";
            out += note;
        }
        out += '\n';
    }
    out += '\n';
}

void write_limits(Report& r) {
    const Breakdown& b = r.breakdown;
    double sum = 0.0;
    for (const double s : b.cause_seconds) sum += s;
    std::array<double, kLimitCauseCount> share{};
    bool any = false;
    if (sum > 0.0) {
        for (std::size_t i = 0; i < kLimitCauseCount; ++i) {
            share[i] = b.cause_seconds[i] / sum;
            any = any || share[i] > 0.0;
        }
    }
    if (!any) return;
    std::string& out = r.out;
    line(out, r.text(kLimitsHeading));
    line(out, r.text(kLimitsNote));
    std::array<std::size_t, kLimitCauseCount> order{};
    std::size_t listed = 0;
    for (std::size_t i = 0; i < kLimitCauseCount; ++i) {
        if (share[i] > 0.005) order[listed++] = i;
    }
    std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(listed),
                     [&](std::size_t a, std::size_t c) { return share[a] > share[c]; });
    const std::size_t l = widest(r.lang, kCauseLabels) + 2;
    for (std::size_t n = 0; n < listed; ++n) {
        const std::size_t i = order[n];
        out += "  ";
        append_padded(out, r.text(kCauseLabels[i]), l);
        out += ' ';
        append_percent(out, share[i]);
        out += "    ";
        line(out, fill(r.lang, kCauseSegments, {MessageArg{"n", format_uint(b.cause_segments[i])}}));
    }
    const LocalizedText* advice = nullptr;
    if (share[static_cast<std::size_t>(LimitCause::ProgrammedFeed)] > 0.6) advice = &kAdviceFeed;
    else if (share[static_cast<std::size_t>(LimitCause::BlockRate)] > 0.3) advice = &kAdviceBlockRate;
    else if (share[static_cast<std::size_t>(LimitCause::Corner)] > 0.3) advice = &kAdviceCorner;
    if (advice) {
        out += "  ";
        line(out, r.text(*advice));
    }
    out += '\n';
}

struct Violation {
    std::uint8_t axis = 0;
    double at = 0.0;
    double limit = 0.0;
    bool upper = false;
};

void write_travel(Report& r) {
    const Breakdown& b = r.breakdown;
    const auto& axes = r.machine.axes;
    const std::size_t tracked = std::min(axes.size(), kTrackedAxes);
    bool any_row = false;
    for (std::size_t i = 0; i < tracked; ++i) any_row = any_row || b.program_range[i].has_value();
    if (!any_row) return;

    std::string& out = r.out;
    line(out, r.text(kTravelHeading));
    out += "  ";
    line(out, r.text(kTravelColumns));
    bool all_fit = true;
    for (std::size_t i = 0; i < tracked; ++i) {
        const auto& range = b.program_range[i];
        if (!range) continue;
        const Axis& axis = axes[i];
        const double span = range->max - range->min;
        const double travel = axis.travel_max - axis.travel_min;
        const bool fits = !(travel > 0.0 && span > travel);
        all_fit = all_fit && fits;
        out += "  ";
        out += static_cast<char>(axis.letter);
        out += "   ";
        append_right(out, fixed(range->min, 1), 9);
        out += " ~ ";
        append_left(out, fixed(range->max, 1), 9);
        out += ' ';
        append_right(out, fixed(span, 1), 8);
        out += ' ';
        append_right(out, fixed(travel, 1), 10);
        if (!fits) out += r.text(kDoesNotFit);
        out += '\n';
    }
    if (!all_fit) line(out, r.text(kTravelShort));

    std::array<Violation, 2 * kTrackedAxes> violations{};
    std::size_t violation_count = 0;
    if (b.absolute_checked) {
        for (std::size_t i = 0; i < tracked; ++i) {
            const auto& range = b.machine_range[i];
            if (!range) continue;
            const Axis& axis = axes[i];
            if (range->min < axis.travel_min - kTravelTolerance)
                violations[violation_count++] = Violation{axis.letter, range->min, axis.travel_min, false};
            if (range->max > axis.travel_max + kTravelTolerance)
                violations[violation_count++] = Violation{axis.letter, range->max, axis.travel_max, true};
        }
    }
    const bool absolute_known = b.absolute_checked && b.machine_range[0].has_value();
    if (violation_count > 0) {
        line(out, r.text(kAbsoluteOutside));
        for (std::size_t n = 0; n < violation_count; ++n) {
            const Violation& v = violations[n];
            const char letter[1] = {static_cast<char>(v.axis)};
            const std::string at = fixed(v.at, 1);
            const std::string limit = fixed(v.limit, 1);
            line(out, fill(r.lang, kViolation,
                           {{"axis", std::string_view(letter, 1)},
                            {"at", at},
                            {"which", r.text(v.upper ? kUpperLimit : kLowerLimit)},
                            {"limit", limit}}));
        }
        line(out, r.text(kViolationAdvice));
    } else if (absolute_known) {
        line(out, r.text(kAbsoluteInside));
    } else if (all_fit) {
        line(out, r.text(kLengthOnlyNote));
    }
    if (absolute_known) {
        if (b.g43_without_length_table) line(out, r.text(kG43Warning));
        else if (b.offsets_without_length) line(out, r.text(kOffsetsWarning));
    }
    if (b.rotary_pivot_assumed) line(out, r.text(kPivotWarning));
    out += '\n';
}

void write_semantic(Report& r, const SemanticUse& use) {
    std::string& out = r.out;
    line(out, r.text(kSemanticHeading));
    const bool any = use.decimal_point || use.power_on_modal || use.rotary_rollover || use.tool_length_type ||
                     use.css_axis || use.canned_cycle || use.dwell_per_revolution || use.cutter_comp;
    if (any) {
        bool any_assumed = false;
        for (const DisclosureRow& row : disclosure_rows(use, r.lang)) {
            out += "  [!!] ";
            append_padded(out, row.name, 20);
            out += '\n';
            line(out, fill(r.lang, row.assumed ? kAssumedLine : kNotModelledLine, {MessageArg{"note", row.note}}));
            any_assumed = any_assumed || row.assumed;
        }
        if (any_assumed) line(out, r.text(kAssumptionAdvice));
    } else {
        line(out, r.text(kNoSemantic));
        line(out, r.text(kNoQuestions));
    }
    out += '\n';
}

void write_diagnostic_line(std::string& out, const Diagnostic& d, std::span<const FileMapEntry> file_map) {
    out += "  ";
    line(out, located_diagnostic_line(d, file_map));
}

void write_more_line(Report& r, std::uint64_t n) {
    line(r.out, fill(r.lang, kMoreLine, {MessageArg{"n", format_uint(n)}}));
}

void write_diagnostics(Report& r, const DiagnosticList& diagnostics, std::span<const FileMapEntry> file_map) {
    if (diagnostics.records.empty() && diagnostics.dropped == 0) return;
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
    for (const Diagnostic& d : diagnostics.records) {
        if (d.severity == Severity::Error || d.severity == Severity::Fatal) ++errors;
        else if (d.severity == Severity::Warning) ++warnings;
    }
    std::string& out = r.out;
    const std::string errors_text = format_uint(errors);
    const std::string warnings_text = format_uint(warnings);
    line(out, fill(r.lang, kDiagnosticsHeading, {{"errors", errors_text}, {"warnings", warnings_text}}));
    std::size_t shown = 0;
    for (const Diagnostic& d : diagnostics.records) {
        if (shown == kDiagnosticLines) break;
        if (d.severity == Severity::Ignored) continue;
        write_diagnostic_line(out, d, file_map);
        ++shown;
    }
    const std::uint64_t all = diagnostics.records.size() + diagnostics.dropped;
    if (all > kDiagnosticLines) write_more_line(r, all - kDiagnosticLines);
    out += '\n';
}

// "（5 處：L3 L9 …）": the record's line and further lines, skipping zeros,
// with an ellipsis when fewer lines are known than repeats.
void append_repeat_suffix(const Report& r, std::string& out, const Diagnostic& d) {
    if (d.count <= 1) return;
    std::string lines;
    std::uint64_t listed = 0;
    const auto add = [&](std::uint32_t n) {
        if (n == 0) return;
        if (!lines.empty()) lines += ' ';
        lines += 'L';
        lines += format_uint(n);
        ++listed;
    };
    add(d.pos.line);
    for (const std::uint32_t n : d.also) add(n);
    if (listed < d.count) {
        if (!lines.empty()) lines += ' ';
        lines += "…";
    }
    const std::string count = format_uint(d.count);
    out += fill(r.lang, kRepeatSuffix, {{"n", count}, {"lines", lines}});
}

void write_ignored(Report& r, const DiagnosticList& diagnostics) {
    std::uint64_t ignored = 0;
    for (const Diagnostic& d : diagnostics.records) ignored += d.severity == Severity::Ignored ? 1 : 0;
    if (ignored == 0) return;
    std::string& out = r.out;
    line(out, r.text(kIgnoredHeading));
    std::size_t shown = 0;
    for (const Diagnostic& d : diagnostics.records) {
        if (shown == kIgnoredLines) break;
        if (d.severity != Severity::Ignored) continue;
        out += "  · ";
        out += d.message;
        append_repeat_suffix(r, out, d);
        out += '\n';
        ++shown;
    }
    if (ignored > kIgnoredLines) write_more_line(r, ignored - kIgnoredLines);
    out += '\n';
}

void write_closing(Report& r, const DiagnosticList& diagnostics) {
    std::string& out = r.out;
    if (r.breakdown.motion_segments == 0) line(out, r.text(kNoMotion));
    bool any_error = false;
    bool only_missing_subprograms = true;
    std::uint64_t calls = 0;
    for (const Diagnostic& d : diagnostics.records) {
        if (d.severity != Severity::Error && d.severity != Severity::Fatal) continue;
        any_error = true;
        only_missing_subprograms = only_missing_subprograms && d.code == kSubprogramNotFound;
        calls = std::min<std::uint64_t>(calls + (d.count == 0 ? 1 : d.count), 4294967295u);
    }
    if (any_error) {
        if (only_missing_subprograms) {
            line(out, fill(r.lang, kMissingSubprograms, {MessageArg{"n", format_uint(calls)}}));
        } else {
            line(out, r.text(kErrorsPresent));
        }
    }
    if (r.machine.calibration == CalibrationLevel::T0) {
        line(out, r.text(kDefaultsWarning));
        line(out, r.text(kDefaultsAdvice));
    }
}

}  // namespace

std::string render_text(std::string_view program_name, const Machine& machine, const Breakdown& breakdown,
                        const SemanticUse& semantic_use, const DiagnosticList& diagnostics,
                        std::optional<double> cam_seconds, std::span<const FileMapEntry> file_map,
                        std::span<const double> operation_times, Lang lang) {
    std::string out;
    out.reserve(8192);
    Report r{out, lang, machine, breakdown,
             breakdown.class_seconds[0] + breakdown.class_seconds[1] + breakdown.class_seconds[2]};
    write_header(r, program_name, file_map, operation_times);
    write_estimate(r, cam_seconds);
    write_time_breakdown(r);
    write_per_tool(r);
    write_tool_changes(r);
    write_program_size(r);
    write_limits(r);
    write_travel(r);
    write_semantic(r, semantic_use);
    write_diagnostics(r, diagnostics, file_map);
    write_ignored(r, diagnostics);
    write_closing(r, diagnostics);
    return out;
}

}  // namespace tarn

#pragma once
// DPRNT: the text a Fanuc program writes to its external device, formatted
// as the control prints it. The expander captures every line so that a probe
// program can be checked offline; nothing is sent anywhere.

#include <string>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/macro/vars.hpp"

namespace tarn {

// One DPRNT line from its argument text, normally "[" ... "]": letters,
// digits and & + - / ? @ _ as written, "*" as a space, blanks dropped, and
// each #n[ab] as the value of #n with a sign position, a integer digits and
// b decimals. Problems are findings at `pos`; the line holds what could be
// printed. `snapshot` serves the system variables (none: unsupported).
std::string format_dprnt(std::string_view arguments, VariableStore& store, DiagnosticList& diagnostics,
                         SourcePos pos, SnapshotRef snapshot);
// The same, appended to `out` (so that a caller can reuse one buffer).
void append_dprnt(std::string& out, std::string_view arguments, VariableStore& store, DiagnosticList& diagnostics,
                  SourcePos pos, SnapshotRef snapshot);

struct DprntMessages {
    static constexpr MessageDef bprnt_not_implemented{
        "macro.bprnt-not-implemented", Severity::Warning,
        {"BPRNT 尚未實作 —— 它輸出的是 32 位元二進位資料，與文字行的捕捉模型不合。校正探測程式請用 DPRNT。輸出被忽略，不影響工時計算",
         "BPRNT is not implemented — it outputs 32-bit binary data, which does not fit the line-based capture "
         "model. Use DPRNT for calibration probes. The output is ignored and does not affect the time",
         "BPRNT は未実装です —— 32 ビットのバイナリデータを出力するため、行単位の取り込みモデルに合いません。"
         "校正プローブには DPRNT を使ってください。出力は無視され、時間には影響しません"}};
    static constexpr MessageDef dprnt_without_popen{
        "macro.dprnt-without-popen", Severity::Warning,
        {"DPRNT 之前沒有 POPEN。實機上輸出裝置沒開，這一行不會被送出 —— 我們仍然捕捉下來，否則離線驗證探測程式時會看不到任何結果",
         "There is no POPEN before DPRNT. On a real control the output device is closed and this line would not be "
         "sent — we still capture it, otherwise offline verification of a probe program would show nothing",
         "DPRNT の前に POPEN がありません。実機では出力装置が開いておらず、この行は送出されません —— "
         "それでも取り込みます。そうしないとプローブプログラムのオフライン検証で何も見えなくなります"}};
    static constexpr MessageDef unbalanced{
        "macro.dprnt-unbalanced", Severity::Error,
        {"DPRNT 的引數不是完整的 [ ... ]",
         "The DPRNT argument is not a complete [ ... ]",
         "DPRNT の引数が完全な [ ... ] ではありません"}};
    static constexpr MessageDef bad_char{
        "macro.dprnt-bad-char", Severity::Error,
        {"DPRNT 不能輸出字元 {ch}。可輸出的是英數字與 * / + - ? @ & _（`*` 輸出為空白）",
         "DPRNT cannot output the character {ch}. Allowed are alphanumerics and * / + - ? @ & _ (`*` prints as a "
         "space)",
         "DPRNT は文字 {ch} を出力できません。出力できるのは英数字と * / + - ? @ & _ です（`*` は空白として出力）"}};
    static constexpr MessageDef bad_var{
        "macro.dprnt-bad-var", Severity::Error,
        {"DPRNT 的 `#` 後面必須是變數編號",
         "In DPRNT, `#` must be followed by a variable number",
         "DPRNT では `#` の後に変数番号が必要です"}};
    static constexpr MessageDef missing_format{
        "macro.dprnt-missing-format", Severity::Error,
        {"DPRNT 的 #{number} 後面必須跟著格式指定 [整數位數 小數位數]",
         "In DPRNT, #{number} must be followed by a format specification [integer-digits decimal-digits]",
         "DPRNT では #{number} の後に書式指定 [整数桁 小数桁] が必要です"}};
    static constexpr MessageDef format_not_digit{
        "macro.dprnt-bad-format", Severity::Error,
        {"DPRNT 的格式指定只能是數字，遇到 {ch}",
         "The DPRNT format specification must be digits only; found {ch}",
         "DPRNT の書式指定は数字のみです。{ch} が見つかりました"}};
    static constexpr MessageDef format_not_two_digits{
        "macro.dprnt-bad-format", Severity::Error,
        {"DPRNT 的格式指定必須是兩位數 [整數位數 小數位數]，#{number} 給了 {n} 位",
         "The DPRNT format specification must be two digits [integer decimal]; #{number} gave {n}",
         "DPRNT の書式指定は 2 桁 [整数桁 小数桁] である必要があります。#{number} は {n} 桁でした"}};
    static constexpr MessageDef too_many_digits{
        "macro.dprnt-too-many-digits", Severity::Error,
        {"DPRNT 的變數值最多 {max} 位數，#{number} 指定了 {int}+{dec} 位",
         "A DPRNT variable value is at most {max} digits; #{number} asked for {int}+{dec}",
         "DPRNT の変数値は最大 {max} 桁です。#{number} は {int}+{dec} 桁を指定しました"}};
    static constexpr MessageDef not_finite{
        "macro.dprnt-not-finite", Severity::Error,
        {"DPRNT 無法輸出 #{number}：值不是有限的數",
         "DPRNT cannot output #{number}: the value is not a finite number",
         "DPRNT は #{number} を出力できません：値が有限数ではありません"}};
    static constexpr MessageDef truncated{
        "macro.dprnt-truncated", Severity::Warning,
        {"DPRNT 的 #{number} = {value} 整數部分超過指定的 {int} 位，只輸出低位數字。探測程式若讀到這一欄會得到錯的值 —— 請加大整數位數",
         "In DPRNT, #{number} = {value} has an integer part longer than the specified {int} digits; only the low "
         "digits are printed. A probe program reading this field would get the wrong value — increase the integer "
         "digits",
         "DPRNT の #{number} = {value} は整数部が指定の {int} 桁を超えており、下位の桁のみ出力されます。"
         "プローブプログラムがこの項目を読むと誤った値になります —— 整数桁を増やしてください"}};
};

}  // namespace tarn

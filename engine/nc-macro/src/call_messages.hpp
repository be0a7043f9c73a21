#pragma once
// Catalogue of the findings of the Fanuc call forms: G65, G66, G67, M98, M99
// and M198, and the binding of macro-call arguments. Codes and texts are the
// system's own and must not be reworded.

#include "tarn/core/diagnostics.hpp"

namespace tarn {

struct FanucCallMessages {
    static constexpr MessageDef g65_without_p{
        "macro.g65-without-p", Severity::Error,
        {"G65 缺少有效的 P（程式編號）",
         "G65 has no valid P (program number)",
         "G65 に有効な P（プログラム番号）がありません"}};
    static constexpr MessageDef g66_without_p{
        "macro.g66-without-p", Severity::Error,
        {"G66 缺少有效的 P（程式編號）",
         "G66 has no valid P (program number)",
         "G66 に有効な P（プログラム番号）がありません"}};
    static constexpr MessageDef g67_without_g66{
        "macro.g67-without-g66", Severity::Warning,
        {"G67 出現在非 G66 模式下（實機為 PS1100 警報，可由參數 6000#0 關閉）",
         "G67 appears outside G66 mode (a real control raises alarm PS1100; it can be disabled by parameter 6000#0)",
         "G66 モードでないところに G67 があります（実機ではアラーム PS1100、パラメータ 6000#0 で無効化可能）"}};
    static constexpr MessageDef modal_call_nesting{
        "macro.modal-call-nesting", Severity::Error,
        {"G66 巢狀深度超過上限 {cap}",
         "G66 nesting exceeds the limit of {cap}",
         "G66 のネスト深さが上限 {cap} を超えました"}};
    static constexpr MessageDef m98_without_p{
        "macro.m98-without-p", Severity::Error,
        {"M98 缺少有效的 P（程式編號）",
         "M98 has no valid P (program number)",
         "M98 に有効な P（プログラム番号）がありません"}};
    static constexpr MessageDef m99_in_main{
        "macro.m99-in-main", Severity::Warning,
        {"主程式出現 M99（無限迴圈），視為程式結束",
         "M99 appears in the main program (an infinite loop); treated as the end of the program",
         "メインプログラムに M99 があります（無限ループ）。プログラム終了として扱います"}};
    // M99 P<n>: the control returns to block N<n> of the caller; this
    // version returns to the block after the call.
    static constexpr MessageDef m99_return_point{
        "macro.m99-return-point", Severity::Warning,
        {"M99 P{n}：控制器會回到呼叫端的 N{n}，這裡照樣回到呼叫單節的下一個單節 —— 之後的路徑可能不同",
         "M99 P{n}: the control returns to block N{n} of the caller; here the run returns to the block after the "
         "call — the path after it may differ",
         "M99 P{n}：制御装置は呼び出し側の N{n} に戻りますが、ここでは呼び出しブロックの次のブロックに戻ります —— "
         "その後の経路は異なる可能性があります"},
        false, false, LeftOut::ReturnPoint, "N{n}"};
    static constexpr MessageDef macro_not_found{
        "macro.subprogram-not-found", Severity::Error,
        {"找不到巨集程式 O{prog}。把它的檔案（檔名 O{prog}，副檔名不拘）一起載入才算得到；這一次呼叫沒有算進工時",
         "Macro program O{prog} not found. Load its file (named O{prog}, any extension) together with this program to include it; "
         "this call is not counted in the time",
         "マクロプログラム O{prog} が見つかりません。そのファイル（ファイル名 O{prog}、拡張子は問いません）も一緒に読み込むと計算できます。この呼び出しは時間に含まれていません"}, false, false, LeftOut::Program, "O{prog}"};
    static constexpr MessageDef subprogram_not_found{
        "macro.subprogram-not-found", Severity::Error,
        {"找不到子程式 O{prog}。把它的檔案（檔名 O{prog}，副檔名不拘）一起載入才算得到；這一次呼叫沒有算進工時",
         "Subprogram O{prog} not found. Load its file (named O{prog}, any extension) together with this program to include it; "
         "this call is not counted in the time",
         "サブプログラム O{prog} が見つかりません。そのファイル（ファイル名 O{prog}、拡張子は問いません）も一緒に読み込むと計算できます。この呼び出しは時間に含まれていません"}, false, false, LeftOut::Program, "O{prog}"};
    static constexpr MessageDef file_subprogram_not_found{
        "macro.subprogram-not-found", Severity::Error,
        {"找不到子程式 {name}。把它的檔案一起載入才算得到；這一次呼叫沒有算進工時",
         "Subprogram {name} not found. Load its file together with this program to include it; this call is not "
         "counted in the time",
         "サブプログラム {name} が見つかりません。そのファイルも一緒に読み込むと計算できます。この呼び出しは時間に含まれていません"}, false, false, LeftOut::Program, "{name}"};
    static constexpr MessageDef macro_call_depth_limit{
        "macro.call-depth-limit", Severity::Error,
        {"巨集呼叫巢狀深度超過上限 {cap}",
         "Macro call nesting exceeds the limit of {cap}",
         "マクロ呼び出しのネスト深さが上限 {cap} を超えました"}, true};
    static constexpr MessageDef g65_argument_ii{
        "macro.g65-argument-ii", Severity::Info,
        {"G65 用了引數指定 II（I/J/K 非字母序或重複）—— 實機怎麼判受參數 6008#7 影響，這裡照出廠預設值處理",
         "G65 uses argument specification II (I/J/K out of alphabetical order or repeated) — how a real control "
         "decides this depends on parameter 6008#7; the factory default is used here",
         "G65 が引数指定 II を使用しています（I/J/K がアルファベット順でない、または重複）—— "
         "実機の判定はパラメータ 6008#7 に依存します。ここでは工場出荷時の既定値で処理します"}};
    static constexpr MessageDef g65_too_many_ijk{
        "macro.g65-too-many-ijk", Severity::Warning,
        {"G65 的 I/J/K 引數超過 10 組，多餘的被忽略",
         "G65 has more than 10 sets of I/J/K arguments; the extras are ignored",
         "G65 の I/J/K 引数が 10 組を超えています。超過分は無視されます"}};
};

}  // namespace tarn

#pragma once
// Catalogue of the findings of the Siemens and Heidenhain call forms and of
// the structured control flow and jumps. Codes and texts are the system's
// own and must not be reworded.

#include "tarn/core/diagnostics.hpp"

namespace tarn {

struct FlowMessages {
    static constexpr MessageDef subprogram_not_found{
        "macro.subprogram-not-found", Severity::Error,
        {"找不到子程式 {name}。把它的檔案一起載入才算得到；這一次呼叫沒有算進工時",
         "Subprogram {name} not found. Load its file together with this program to include it; this call is not counted in the time",
         "サブプログラム {name} が見つかりません。そのファイルも一緒に読み込むと計算できます。この呼び出しは時間に含まれていません"}, false, false, LeftOut::Program, "{name}"};
    // A call that reaches a file of the set written for another controller:
    // an error where the call names a program to run (CALL PGM), as a
    // program not found is; a warning where a bare name stands, as an
    // unrecognised name is.
    static constexpr MessageDef program_other_controller{
        "macro.program-other-controller", Severity::Error,
        {"{name} 是這一批裡寫給另一種控制器的程式，用這支程式的寫法讀不懂 —— 這一次呼叫的加工沒有算進工時",
         "{name} is a program of this set written for another controller, which cannot be read in the words of this "
         "program — the machining of this call is not counted in the time",
         "{name} はこのプログラム群の中の別の制御装置向けのプログラムで、このプログラムの書き方では読めません —— "
         "この呼び出しの加工は時間に含まれていません"}, false, false, LeftOut::Call, "{name}"};
    static constexpr MessageDef program_other_controller_by_name{
        program_other_controller.code, Severity::Warning, program_other_controller.text, false, false,
        LeftOut::Call, "{name}"};
    // CALL PGM QS10 where QS10 holds no text at that point: no program can
    // be named, so none is looked for.
    static constexpr MessageDef program_name_unknown{
        "macro.program-name-unknown", Severity::Error,
        {"CALL PGM {name}：{name} 在這裡還沒有文字值，不知道要呼叫哪一支程式 —— 這一次呼叫沒有算進工時",
         "CALL PGM {name}: {name} holds no text here, so the program to call is not known — this call is not "
         "counted in the time",
         "CALL PGM {name}：{name} はここではまだ文字列の値を持たず、どのプログラムを呼び出すか分かりません —— "
         "この呼び出しは時間に含まれていません"}, false, false, LeftOut::Call, "CALL PGM {name}"};
    static constexpr MessageDef isocall_unsupported{
        "macro.isocall-unsupported", Severity::Error,
        {"ISOCALL 呼叫的是 ISO 語言（Fanuc 寫法）的程式，要切換到控制器的 ISO 模式才讀得懂 —— 這一次呼叫沒有算進工時",
         "ISOCALL calls a program written in ISO language (Fanuc style), which needs the control's ISO mode to be read — this call is not counted in the time",
         "ISOCALL は ISO 言語（Fanuc 形式）で書かれたプログラムを呼び出します。読むには制御装置の ISO モードが必要です —— この呼び出しは時間に含まれていません"}, false, false, LeftOut::Program, {}};
    static constexpr MessageDef block_label_not_found{
        "macro.label-not-found", Severity::Error,
        {"找不到標籤 {label}，CALL … BLOCK … TO … 那一段沒有算進工時",
         "Label {label} not found; the CALL … BLOCK … TO … section is not counted in the time",
         "ラベル {label} が見つかりません。CALL … BLOCK … TO … の区間は時間に含まれていません"},
        false, false, LeftOut::Move, "LBL {label}"};
    static constexpr MessageDef call_label_not_found{
        "macro.label-not-found", Severity::Error,
        {"找不到標籤 {label}，CALL LBL 那一段沒有算進工時",
         "Label {label} not found; the CALL LBL section is not counted in the time",
         "ラベル {label} が見つかりません。CALL LBL の区間は時間に含まれていません"},
        false, false, LeftOut::Move, "LBL {label}"};
    // The section repeats REPEAT and REPEATB.
    static constexpr MessageDef repeat_label_not_found{
        "macro.label-not-found", Severity::Error,
        {"找不到標籤 {label}（或它不在這個寫法要的位置），REPEAT 那一段的重複沒有算進工時",
         "Label {label} not found where this form of REPEAT looks for it; the repeats of the section are not counted in the time",
         "ラベル {label} がこの形の REPEAT が探す位置に見つかりません。区間の繰り返しは時間に含まれていません"},
        false, false, LeftOut::Call, "REPEAT {label}"};
    static constexpr MessageDef repeat_count_invalid{
        "macro.repeat-count", Severity::Error,
        {"REPEAT 的次數 P={p} 不是 1 以上的整數，控制器不接受；這裡不重複那一段",
         "P={p} is no repeat count of 1 or more, which the control does not accept; the section is not repeated here",
         "P={p} は 1 以上の繰り返し回数ではなく、制御装置は受け付けません。ここでは区間を繰り返しません"}};
    static constexpr MessageDef repeat_count_cut{
        "macro.repeat-count", Severity::Warning,
        {"REPEAT 要重複 P={p} 次，超過這個版本跑的 {cap} 次：只算 {cap} 次，其餘沒有算進工時",
         "REPEAT asks for P={p} passes, more than the {cap} this version runs: {cap} passes counted, the rest not",
         "REPEAT は P={p} 回の繰り返しを指定していますが、このバージョンが実行する {cap} 回を超えています。"
         "{cap} 回分を計上し、残りは時間に含まれていません"},
        false, false, LeftOut::Call, "REPEAT P={p}"};
    // The alarms a program raises on purpose: the control stops there.
    static constexpr MessageDef setal_alarm{
        "macro.alarm", Severity::Error,
        {"程式以 SETAL 發出警報 {alarm}：控制器在這裡停下來，之後的路徑沒有算",
         "The program raises alarm {alarm} with SETAL: the control stops here, so the path after it is not counted",
         "プログラムが SETAL でアラーム {alarm} を出しています。制御装置はここで停止するため、その後の経路は計算していません"}, true};
    static constexpr MessageDef fn14_error{
        "macro.alarm", Severity::Error,
        {"程式以 FN 14 發出錯誤 {alarm}：控制器在這裡停下來，之後的路徑沒有算",
         "The program raises error {alarm} with FN 14: the control stops here, so the path after it is not counted",
         "プログラムが FN 14 でエラー {alarm} を出しています。制御装置はここで停止するため、その後の経路は計算していません"}, true};
    static constexpr MessageDef structure_unmatched{
        "macro.structure-unmatched", Severity::Error,
        {"{open} 找不到對應的 {close}，流程控制的結構不完整 —— 從這裡開始的路徑沒有算",
         "{open} has no matching {close}; the program structure is incomplete, so the path from here on is not counted",
         "{open} に対応する {close} がありません。制御構造が不完全なため、ここから先の経路は計算していません"}, true};
    static constexpr MessageDef jump_target_not_found{
        "macro.jump-target-not-found", Severity::Error,
        {"找不到跳躍目標 {label}：控制器在這裡會停下來（警報 14080），之後的路徑沒有算",
         "Jump target {label} not found: the control stops here (alarm 14080), so the path after it is not counted",
         "ジャンプ先 {label} が見つかりません。制御装置はここで停止するため（アラーム 14080）、その後の経路は計算していません"}, true};
    // FN 18: SYSREAD, a read of the control's live data: what the program
    // decides with it cannot be known offline.
    static constexpr MessageDef system_read{
        "macro.system-read", Severity::Warning,
        {"{read} 讀的是控制器當下的資料，離線讀不到，讀進的 Q 參數保持原值（沒有值時當 0）—— 用它決定的分支或迴圈，實際可能不同",
         "{read} reads the control's live data, which cannot be read offline, so the Q parameter it reads into keeps its "
         "value (0 when it had none) — a branch or loop decided by it may differ on the machine",
         "{read} は制御装置の現在のデータを読むもので、オフラインでは読めないため、読み込み先の Q パラメータは元の値のまま（値がなければ 0）です "
         "—— それで決まる分岐やループは実機と異なる可能性があります"},
        false, false, LeftOut::MachineInput, "{read}"};
};

}  // namespace tarn

#include "tarn/parse/messages.hpp"

namespace tarn {

namespace {

constexpr MessageDef kParseMessages[kParseMessageCount] = {
    {"parse.address-without-value", Severity::Error,
     {"位址 {addr} 後面沒有數值或算式", "Address {addr} is not followed by a number or an expression",
      "アドレス {addr} の後に数値または式がありません"}},
    {"parse.duplicate-address", Severity::Warning,
     {"位址 {addr} 在同一 block 出現多次；兩個值都留著，照這個控制器的規則取用",
      "Address {addr} appears more than once in the same block; both values are kept and used according "
      "to this control's rules",
      "アドレス {addr} が同一ブロックに複数回現れます。両方の値を保持し、この制御装置の規則に従って使用します"}},
    {"parse.unexpected-token", Severity::Error, {"非預期的詞元", "Unexpected token", "予期しないトークンです"}},
    {"parse.unclosed-do", Severity::Error,
     {"DO{id} 沒有對應的 END{id}", "DO{id} has no matching END{id}", "DO{id} に対応する END{id} がありません"}},
    {"parse.expected-assign", Severity::Error,
     {"變數後面缺少 `=`", "The variable is not followed by `=`", "変数の後に `=` がありません"}},
    {"parse.expected-assign", Severity::Error,
     {"THEN 後面的變數缺少 `=`", "The variable after THEN is not followed by `=`",
      "THEN の後の変数に `=` がありません"}},
    {"parse.if-without-action", Severity::Error,
     {"IF 條件之後應接 GOTO 或 THEN", "The IF condition must be followed by GOTO or THEN",
      "IF 条件の後には GOTO または THEN が必要です"}},
    {"parse.while-without-do", Severity::Error,
     {"WHILE 條件之後缺少 DO", "The WHILE condition is not followed by DO", "WHILE 条件の後に DO がありません"}},
    {"parse.reused-loop-id", Severity::Warning,
     {"DO{id} 在尚未關閉的巢狀迴圈中重複使用", "DO{id} is reused inside a nested loop that is not yet closed",
      "DO{id} が未閉鎖のネストループ内で再使用されています"}},
    {"parse.end-without-do", Severity::Error,
     {"END{id} 沒有對應的 DO{id}", "END{id} has no matching DO{id}", "END{id} に対応する DO{id} がありません"}},
    {"parse.mismatched-end", Severity::Warning,
     {"END{id} 與最近開啟的 DO{top} 不匹配（迴圈交錯）",
      "END{id} does not match the most recently opened DO{top} (the loops cross)",
      "END{id} は直近に開いた DO{top} と一致しません（ループが交差しています）"}},
    {"parse.loop-id-missing", Severity::Error,
     {"{kw} 後面缺少識別碼", "{kw} is not followed by an identifier", "{kw} の後に識別番号がありません"}},
    {"parse.loop-id-out-of-range", Severity::Error,
     {"{kw} 的識別碼必須是 1~{max} 的整數", "The {kw} identifier must be an integer from 1 to {max}",
      "{kw} の識別番号は 1~{max} の整数である必要があります"}},
    {"parse.print-without-args", Severity::Error,
     {"{name} 後面必須跟著 [ ... ]", "{name} must be followed by [ ... ]", "{name} の後には [ ... ] が必要です"}},
    {"parse.for-syntax", Severity::Error,
     {"FOR 的寫法是 FOR <變數> = <起始值> TO <結束值>，這一行讀不出來",
      "FOR is written as FOR <variable> = <start> TO <end>; this line cannot be read that way",
      "FOR の書式は FOR <変数> = <開始値> TO <終了値> です。この行はその形で読めません"}},
    {"parse.unclosed-paren", Severity::Error,
     {"引數列沒有以 `)` 結束", "The argument list is not closed with `)`", "引数リストが `)` で閉じられていません"}},
    {"parse.unclosed-bracket", Severity::Error,
     {"缺少對應的 `]`", "The matching `]` is missing", "対応する `]` がありません"}},
    {"parse.expected-lbracket", Severity::Error,
     {"此處應為 `[`", "A `[` is expected here", "ここには `[` が必要です"}},
    {"parse.expected-variable", Severity::Error,
     {"此處應為 `#` 變數", "A `#` variable is expected here", "ここには `#` 変数が必要です"}},
    {"parse.expected-operand", Severity::Error,
     {"此處應為運算元", "An operand is expected here", "ここには被演算子が必要です"}},
    {"parse.unexpected-eof", Severity::Error,
     {"算式在此處中斷", "The expression is cut off here", "式がここで途切れています"}},
    {"parse.dollar-without-name", Severity::Error,
     {"`$` 後面要接系統變數的名字", "`$` must be followed by a system variable name",
      "`$` の後にはシステム変数名が必要です"}},
    {"parse.function-without-bracket", Severity::Error,
     {"函式後面缺少 `[`", "The function is not followed by `[`", "関数の後に `[` がありません"}},
    {"parse.prm-without-bracket", Severity::Error,
     {"PRM 後面缺少 `[`", "PRM is not followed by `[`", "PRM の後に `[` がありません"}},
    {"parse.expression-too-deep", Severity::Error,
     {"算式巢狀太深，這一段沒有讀", "The expression is nested too deeply; this part was not read",
      "式の入れ子が深すぎるため、この部分は読み取っていません"}},
    // Kept whatever the list holds: it says why the rest of a line counts for nothing.
    {"parse.block-too-long", Severity::Error,
     {"程式段超過 {max} 個字，其餘沒有讀 —— 可能不是 NC 程式，或行尾不是換行",
      "The block has more than {max} words; the rest of it was not read — this may not be an NC program, or its "
      "lines do not end in line feeds",
      "ブロックが {max} 語を超えています。残りは読み取っていません —— NC プログラムではないか、行末が改行ではない可能性があります"},
     false, true},
};

}  // namespace

const MessageDef& parse_message(ParseMessage which) {
    const auto index = static_cast<std::size_t>(which);
    return kParseMessages[index < kParseMessageCount ? index : 0];
}

std::span<const MessageDef> parse_catalogue() { return std::span<const MessageDef>(kParseMessages); }

}  // namespace tarn

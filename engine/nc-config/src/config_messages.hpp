/*
 * Holds the wording of each error that reading a machine file can report, as constants whose
 * initialisers run Chinese, English, Japanese. A word in braces is a slot: the caller hands
 * message_part a name and a value for it, so slot names have to agree across the three languages
 * and with the call. config_error then renders the Chinese text at once and stores the parts, from
 * which ConfigError::message_in later renders the language asked for. Texts say nothing of where
 * the error sits, since the path is stored beside them. A text added here also belongs in kAll, or
 * the catalogue checks pass it by.
 */
#pragma once
// Every message of the machine-file reader, in three languages. The reader
// keeps a message as its text and arguments, so that it is rendered in the
// language the caller asks for; the Chinese rendering is also kept as the
// error's `message`.

#include <array>

#include "tarn/core/lang.hpp"

namespace tarn::config_text {

// --- TOML syntax ------------------------------------------------------------
inline constexpr LocalizedText kLine{"第 {line} 行：", "Line {line}: ", "{line} 行目："};
// A lead-in rather than a whole sentence: syntax_error puts it first and appends the parser's own
// parts. It therefore ends in its separator, a colon and a space in English and a full-width colon
// without a space in the other two.
inline constexpr LocalizedText kTomlSyntax{"TOML 語法錯誤：", "TOML syntax error: ", "TOML 構文エラー："};
inline constexpr LocalizedText kUnterminatedString{"字串沒有以 `\"` 結束", "the string does not end with `\"`",
                                                   "文字列が `\"` で終わっていません"};
inline constexpr LocalizedText kDuplicateKey{"鍵 `{key}` 重複定義", "key `{key}` is defined twice",
                                             "キー `{key}` が重複して定義されています"};
inline constexpr LocalizedText kEscapeAtEnd{"字串在跳脫字元後結束", "the string ends after an escape character",
                                            "文字列がエスケープ文字の後で終わっています"};
// The doubled backslash is C++ escaping for a single one, which stands right before the slot. With
// escape given as q the English reads: unsupported escape `\q`.
inline constexpr LocalizedText kUnknownEscape{"不支援的跳脫字元 `\\{escape}`", "unsupported escape `\\{escape}`",
                                              "未対応のエスケープ `\\{escape}`"};
inline constexpr LocalizedText kAfterString{"字串結束之後還有東西：`{rest}`", "something follows the string: `{rest}`",
                                            "文字列の後にまだ何かあります：`{rest}`"};
// One argument fills all the places where {name} stands. The square brackets are plain text, so
// name = axes gives: `axes` is already a [axes], so it cannot be [[axes]] too.
inline constexpr LocalizedText kTableThenArray{"`{name}` 先前已經是一個 [{name}]，不能再用 [[{name}]]",
                                               "`{name}` is already a [{name}], so it cannot be [[{name}]] too",
                                               "`{name}` はすでに [{name}] なので、[[{name}]] にはできません"};
// Spells out the forms a line may take, so a change to the accepted syntax has to reach this
// sentence in all three languages.
inline constexpr LocalizedText kUnreadableLine{
    "看不懂這一行：`{text}`。設定檔的每一行不是註解、區段標題，就是 `鍵 = 值`",
    "cannot read this line: `{text}`. Every line of a machine file is a comment, a section header or `key = value`",
    "この行を読めません：`{text}`。設定ファイルの各行はコメント、セクション見出し、`キー = 値` のいずれかです"};
inline constexpr LocalizedText kNoKey{"`=` 左邊沒有鍵名", "no key name left of `=`", "`=` の左にキー名がありません"};
// In TOML, a.b = 1 means key b of table a, so the advice loses nothing: the same value can be
// written as b = 1 under [a].
inline constexpr LocalizedText kDottedKey{"不支援點式鍵 `{key}`。請改用 [區段] 的寫法",
                                          "dotted key `{key}` is not supported. Write it in a [section] instead",
                                          "ドット付きキー `{key}` には対応していません。[セクション] の書き方にしてください"};
// The characters listed are those TOML itself allows in a bare, unquoted key.
inline constexpr LocalizedText kBadKeyChars{"鍵名 `{key}` 含有不支援的字元（只接受英數字、`_`、`-`）",
                                            "key `{key}` has characters that are not allowed (only letters, digits, `_` and `-`)",
                                            "キー `{key}` に使えない文字があります（英数字、`_`、`-` のみ）"};
inline constexpr LocalizedText kNoValue{"`=` 右邊沒有值", "no value right of `=`", "`=` の右に値がありません"};
// TOML takes backslashes literally between single quotes but as escapes between double quotes, so
// following this advice also means doubling them: 'a\b' turns into "a\\b".
inline constexpr LocalizedText kLiteralString{"不支援字面字串（單引號）。請改用雙引號",
                                              "literal strings (single quotes) are not supported. Use double quotes",
                                              "リテラル文字列（シングルクォート）には対応していません。ダブルクォートを使ってください"};
// Two axes, for example, are two [[axes]] headers, each followed by its own keys, which is the
// table array read_axes asks for.
inline constexpr LocalizedText kArrayValue{
    "不支援陣列值。機台設定檔用 [[區段]] 表達重複的東西（例如多個軸）",
    "array values are not supported. A machine file repeats things with [[sections]] (several axes, for example)",
    "配列値には対応していません。機械設定ファイルでは繰り返しを [[セクション]] で表します（複数の軸など）"};
// What TOML writes inline as a = { b = 1 } can be written as a [a] header with b = 1 below it.
inline constexpr LocalizedText kInlineTable{"不支援行內表格", "inline tables are not supported",
                                            "インラインテーブルには対応していません"};
inline constexpr LocalizedText kNoParentSection{"`{name}` 找不到所屬的區段 `{parent}`",
                                                "`{name}` has no section `{parent}` to belong to",
                                                "`{name}` の属するセクション `{parent}` がありません"};
// The closing mark is a slot because TOML has two kinds of header: `]` ends a table and `]]` ends
// a table of an array.
inline constexpr LocalizedText kUnclosedHeader{"區段標題沒有以 `{closing}` 結束",
                                               "the section header does not end with `{closing}`",
                                               "セクション見出しが `{closing}` で終わっていません"};
inline constexpr LocalizedText kEmptySection{"區段名稱是空的", "the section name is empty", "セクション名が空です"};
// The English and Japanese texts are split over two literals that the compiler joins without
// adding anything, so the space before the first English closing quote is what keeps "extra" and
// "way" apart.
inline constexpr LocalizedText kNestedSection{
    "不支援巢狀區段 `[{name}]`。機台設定檔只用得到單層區段 —— 多支援一種寫法就多一種對不齊的可能",
    "nested section `[{name}]` is not supported. A machine file needs only one level of sections — every extra "
    "way of writing is one more way to disagree",
    "入れ子のセクション `[{name}]` には対応していません。機械設定ファイルは1階層のセクションだけで足ります —— "
    "書き方が増えるほど食い違いの元になります"};
inline constexpr LocalizedText kBadSectionChars{
    "區段名稱 `{name}` 含有不支援的字元（只接受英數字、`_`、`-`）",
    "section name `{name}` has characters that are not allowed (only letters, digits, `_` and `-`)",
    "セクション名 `{name}` に使えない文字があります（英数字、`_`、`-` のみ）"};
inline constexpr LocalizedText kUnreadableValue{"看不懂這個值：`{text}`", "cannot read this value: `{text}`",
                                                "この値を読めません：`{text}`"};
inline constexpr LocalizedText kUnreadableNumber{"看不懂這個數值：`{text}`", "cannot read this number: `{text}`",
                                                 "この数値を読めません：`{text}`"};
// Opens like kUnreadableValue and adds the two usual cures. A bare word such as linear is the
// typical case: it has to be written "linear".
inline constexpr LocalizedText kUnreadableValueHint{
    "看不懂這個值：`{text}`。字串要加雙引號，數值不能有多餘的符號",
    "cannot read this value: `{text}`. Text needs double quotes, and a number no extra signs",
    "この値を読めません：`{text}`。文字列はダブルクォートで囲み、数値に余計な記号を付けないでください"};

// --- values -----------------------------------------------------------------
inline constexpr LocalizedText kMissing{"缺少必填欄位", "required field missing", "必須項目がありません"};
inline constexpr LocalizedText kMustBeInteger{"必須是整數", "must be an integer", "整数でなければなりません"};
// Has no slots, so it is passed without arguments. read_controller reports it when the controller
// is a scalar of another type, such as controller = 5.
inline constexpr LocalizedText kMustBeString{"必須是字串", "must be a string", "文字列でなければなりません"};
inline constexpr LocalizedText kMustBeNumber{"必須是數值", "must be a number", "数値でなければなりません"};
// Zero is acceptable under this wording, which is what sets it apart from kPositive. Non-finite
// values are named on their own because NaN is neither negative nor positive.
inline constexpr LocalizedText kNonNegative{"不可為負數或非有限值，實際是 {value}",
                                            "must not be negative or non-finite, but is {value}",
                                            "負の値や有限でない値は使えません。実際は {value}"};
inline constexpr LocalizedText kPositive{"必須是大於 0 的有限數值，實際是 {value}",
                                         "must be a finite number above 0, but is {value}",
                                         "0 より大きい有限の数値でなければなりません。実際は {value}"};
// The limits are slots, so a changed range needs no edit in three languages.
inline constexpr LocalizedText kRange{"必須在 {min}~{max} 之間，實際是 {value}",
                                      "must be between {min} and {max}, but is {value}",
                                      "{min}~{max} の範囲でなければなりません。実際は {value}"};
// The unit is part of the text and follows the upper limit only, so both limits are passed as bare
// numbers: 0 and 3600 give "between 0 and 3600 s".
inline constexpr LocalizedText kRangeSeconds{"必須在 {min}~{max} 秒之間，實際是 {value}",
                                             "must be between {min} and {max} s, but is {value}",
                                             "{min}~{max} 秒の範囲でなければなりません。実際は {value}"};
// For quantities where 0 stands apart from the range proper. With limits 1 and 1000 it tells the
// user that 0 and 1 will do while 0.5 will not.
inline constexpr LocalizedText kRangeOrZero{"必須是 0，或在 {min}~{max} 之間，實際是 {value}",
                                            "must be 0 or between {min} and {max}, but is {value}",
                                            "0 か {min}~{max} の範囲でなければなりません。実際は {value}"};
// Has no {min} slot: the lower limit is 0 and is itself excluded, which "between 0 and {max}"
// would not make clear.
inline constexpr LocalizedText kRangeAboveZero{"必須大於 0 且不超過 {max}，實際是 {value}",
                                               "must be above 0 and at most {max}, but is {value}",
                                               "0 より大きく {max} 以下でなければなりません。実際は {value}"};
inline constexpr LocalizedText kMustBeBool{"必須是 true 或 false", "must be true or false",
                                           "true か false でなければなりません"};
inline constexpr LocalizedText kFinite{"必須是有限數值，實際是 {value}", "must be a finite number, but is {value}",
                                       "有限の数値でなければなりません。実際は {value}"};
inline constexpr LocalizedText kUnknownKey{
    "看不懂這個設定項。設定檔的鍵打錯時我們寧可報錯，也不要靜默用預設值",
    "unknown setting. A misspelt key is reported rather than silently replaced by a default",
    "この設定項目を読めません。キーの打ち間違いは、黙って既定値を使うよりエラーにします"};
// Begins and ends like kUnknownKey, so the two need to be edited together. Nothing surrounds {key}
// in the text; quotes, if wanted, have to come with the argument.
inline constexpr LocalizedText kUnknownKeyNearest{
    "看不懂這個設定項（你是不是要寫 {key}？）。設定檔的鍵打錯時我們寧可報錯，也不要靜默用預設值",
    "unknown setting (did you mean {key}?). A misspelt key is reported rather than silently replaced by a default",
    "この設定項目を読めません（{key} のつもりですか？）。キーの打ち間違いは、黙って既定値を使うよりエラーにします"};

// --- sections and their records ---------------------------------------------
inline constexpr LocalizedText kAxisName{"軸名必須是單一英文字母，例如 \"X\"",
                                         "the axis name must be a single letter, for example \"X\"",
                                         "軸名は英字1文字でなければなりません。例：\"X\""};
// The allowed words are quoted in the text but {kind} is not, so read_axis wraps the value with
// quoted() to make both look alike: but is "turn".
inline constexpr LocalizedText kAxisKind{"必須是 \"linear\" 或 \"rotary\"，實際是 {kind}",
                                         "must be \"linear\" or \"rotary\", but is {kind}",
                                         "\"linear\" か \"rotary\" でなければなりません。実際は {kind}"};
// Also covers equal limits, which read_axis refuses. Both numbers are shown because either of them
// may be the mistaken one.
inline constexpr LocalizedText kTravelOrder{"行程上限必須大於下限（下限 {min}、上限 {max}）",
                                            "the upper travel limit must be above the lower one (lower {min}, upper {max})",
                                            "ストローク上限は下限より大きくなければなりません（下限 {min}、上限 {max}）"};
inline constexpr LocalizedText kNotTableArray{"必須是 [[{name}]] 形式的表格陣列", "must be an array of tables, [[{name}]]",
                                              "[[{name}]] 形式のテーブル配列でなければなりません"};
// A shorter relative of kNotTableArray. read_measured and read_motion_models report this one,
// read_axes and read_dynamics the other.
inline constexpr LocalizedText kNotArray{"必須是 [[{name}]] 形式", "must be written as [[{name}]]",
                                         "[[{name}]] 形式でなければなりません"};
// Here [section] is literal, not a slot. Which section is meant comes from the error's path, for
// example non_cutting or canned.
inline constexpr LocalizedText kNotTable{"必須是一個表格（[section]）", "must be one table ([section])",
                                         "1つのテーブル（[section]）でなければなりません"};
// {last} is filled from kLastDynamicsSet, but the five is written out. It counts jerk, the two
// velocities and the two accelerations that read_dynamics can override, so a sixth such value
// would have to be reflected here.
inline constexpr LocalizedText kDynamicsSet{
    "動態集的編號是 2~{last}（第 1 組就是 [[axes]] 上面那五格），實際 {set}",
    "acceleration sets are numbered 2 to {last} (set 1 is the five values in [[axes]]), but this is {set}",
    "加速度セットの番号は 2~{last}（第 1 組は [[axes]] の5項目）ですが、実際は {set}"};
// {axis} arrives already quoted from read_dynamics, which also passes on names longer than one
// letter, so the user sees exactly what the file says.
inline constexpr LocalizedText kDynamicsAxis{"找不到軸 {axis} —— [[dynamics]] 只能指到 [[axes]] 裡有的軸",
                                             "no axis {axis} — [[dynamics]] can only name an axis of [[axes]]",
                                             "軸 {axis} がありません —— [[dynamics]] は [[axes]] にある軸しか指せません"};
inline constexpr LocalizedText kDynamicsTwice{"軸 {axis} 的第 {set} 組給了兩次", "set {set} of axis {axis} is given twice",
                                              "軸 {axis} の第 {set} 組が2回指定されています"};
// The limits 1 to 3 and their meanings are written out, so this text and the check in
// read_motion_model have to change together.
inline constexpr LocalizedText kCascade{
    "FIR 級聯數必須是 1（梯形）、2（S 曲線）或 3（snap 限制），實際是 {value}",
    "the FIR cascade must be 1 (trapezoid), 2 (S-curve) or 3 (snap-limited), but is {value}",
    "FIR 段数は 1（台形）、2（S 字）、3（スナップ制限）のいずれかでなければなりません。実際は {value}"};
// Does not show the offending number; zero and negative counts get the same sentence.
inline constexpr LocalizedText kLookahead{"前視段數至少為 1", "the look-ahead must be at least 1 block",
                                          "先読みブロック数は 1 以上でなければなりません"};
// Reported for non_cutting.coolant alone. The key is missing from kNonCuttingKeys, so without the
// separate test in read_non_cutting its user would get the unknown-setting text and not learn that
// the line can go.
inline constexpr LocalizedText kCoolantRemoved{
    "這一項已移除：M8／M9 不產生時間事件，所以它從來不影響任何計算。把這一行刪掉即可",
    "this setting was removed: M8/M9 take no time, so it never changed any result. Delete the line",
    "この項目は削除されました：M8／M9 は時間を生まないため、計算に影響したことはありません。この行を削除してください"};
// Lists the same four words, in the same order, as kLevels in read_calibration; a further level
// would need an entry in both places.
inline constexpr LocalizedText kCalibration{
    "必須是 T0（族預設）／T1（參數檔）／T2（探測）／T3（回歸），實際是 {value}",
    "must be T0 (family defaults) / T1 (parameter file) / T2 (probed) / T3 (regression), but is {value}",
    "T0（系列既定値）／T1（パラメータファイル）／T2（プローブ）／T3（回帰）のいずれかでなければなりません。実際は {value}"};
inline constexpr LocalizedText kSchema{"不支援的設定檔版本 {schema}（本引擎支援 {supported}）",
                                       "unsupported file version {schema} (this engine reads {supported})",
                                       "未対応の設定ファイル版 {schema}（このエンジンは {supported} に対応）"};
// For a file without the axes key at all. kEmptyAxes is for a table array that is there but holds
// no table; kNoModels and kEmptyModels divide the same two cases for motion models.
inline constexpr LocalizedText kNoAxes{"缺少軸定義。至少要有一個 [[axes]]", "no axes. At least one [[axes]] is needed",
                                       "軸の定義がありません。[[axes]] が少なくとも1つ必要です"};
inline constexpr LocalizedText kEmptyAxes{"至少要有一個軸", "at least one axis is needed", "軸が少なくとも1つ必要です"};
// {index} counts from 0 and points to the first axis with the letter, while the error's path
// points to the later one. For axes X, Y, X the text says axes[0] and the path concerns entry 2.
inline constexpr LocalizedText kAxisTwice{"軸名 {letter} 重複（已在 axes[{index}] 出現）",
                                          "axis name {letter} is used twice (already in axes[{index}])",
                                          "軸名 {letter} が重複しています（axes[{index}] にもあります）"};
// The index is the position in the file, so the order of the [[motion_models]] tables carries
// meaning.
inline constexpr LocalizedText kNoModels{
    "缺少運動模型。至少要有一個 [[motion_models]]（索引 0 是預設模式）",
    "no motion models. At least one [[motion_models]] is needed (index 0 is the default mode)",
    "運動モデルがありません。[[motion_models]] が少なくとも1つ必要です（インデックス 0 が既定モード）"};
inline constexpr LocalizedText kEmptyModels{"至少要有一個運動模型", "at least one motion model is needed",
                                            "運動モデルが少なくとも1つ必要です"};

// --- joint chain and set-up tables ------------------------------------------
inline constexpr LocalizedText kChain{
    "必須是 \"tool\"（基座到主軸）或 \"work\"（基座到工件），實際是 {value}",
    "must be \"tool\" (base to spindle) or \"work\" (base to workpiece), but is {value}",
    "\"tool\"（ベースから主軸）か \"work\"（ベースからワーク）でなければなりません。実際は {value}"};
inline constexpr LocalizedText kOffsetHasAxis{"kind = \"offset\" 是固定偏置，沒有軸也沒有軸心",
                                              "kind = \"offset\" is a fixed offset, with neither axis nor pivot",
                                              "kind = \"offset\" は固定オフセットで、軸も回転中心もありません"};
// Kept apart from kAxisKind because a joint has a third kind, the fixed offset, which an axis
// cannot have.
inline constexpr LocalizedText kJointKind{"必須是 \"linear\"、\"rotary\" 或 \"offset\"，實際是 {kind}",
                                          "must be \"linear\", \"rotary\" or \"offset\", but is {kind}",
                                          "\"linear\"、\"rotary\"、\"offset\" のいずれかでなければなりません。実際は {kind}"};
// A vector of length 0 points nowhere and cannot be scaled to length 1, so no direction of motion
// can be taken from it.
inline constexpr LocalizedText kLinearZero{"直線軸的方向是零向量", "the direction of the linear axis is a zero vector",
                                           "直線軸の方向がゼロベクトルです"};
inline constexpr LocalizedText kLinearPivot{
    "kind = \"linear\" 是直線軸，沒有軸心 —— 軸心只有 kind = \"rotary\" 才有",
    "kind = \"linear\" is a linear axis and has no pivot — only kind = \"rotary\" has one",
    "kind = \"linear\" は直線軸で回転中心はありません —— 回転中心は kind = \"rotary\" だけにあります"};
inline constexpr LocalizedText kRotaryZero{"旋轉軸的方向是零向量", "the direction of the rotary axis is a zero vector",
                                           "回転軸の方向がゼロベクトルです"};
inline constexpr LocalizedText kNoAxesTable{"找不到 [[axes]]", "no [[axes]] found", "[[axes]] がありません"};
// {names} takes the whole list as one value, so the caller does the joining and chooses the
// separators.
inline constexpr LocalizedText kNoSuchAxis{"找不到名為 {axis} 的軸。這台機器的軸是：{names}",
                                           "no axis named {axis}. This machine's axes are: {names}",
                                           "{axis} という軸はありません。この機械の軸：{names}"};
// More specific than kEmptyChain: it tells a user who did write [kinematics] which other section
// has to come with it.
inline constexpr LocalizedText kEmptyChainWithKinematics{
    "有 [kinematics] 卻沒有任何 [[joint]] —— 運動鏈是空的，那算不出刀尖位置",
    "[kinematics] without any [[joint]] — the chain is empty, so no tool tip position can be computed",
    "[kinematics] があるのに [[joint]] がありません —— 運動チェーンが空なので刃先位置を計算できません"};
inline constexpr LocalizedText kEmptyChain{"運動鏈是空的", "the joint chain is empty", "運動チェーンが空です"};
inline constexpr LocalizedText kSpindleZero{"主軸方向是零向量", "the spindle direction is a zero vector",
                                            "主軸方向がゼロベクトルです"};
inline constexpr LocalizedText kNoSuchLetter{"這台機器沒有 {axis} 軸", "this machine has no {axis} axis",
                                             "この機械に {axis} 軸はありません"};
inline constexpr LocalizedText kWorkOffsetCode{"必須是 G54~G59 其中之一，實際是 {code}",
                                               "must be one of G54 to G59, but is {code}",
                                               "G54~G59 のいずれかでなければなりません。実際は {code}"};
inline constexpr LocalizedText kWorkOffsetTwice{
    "{code} 出現了兩次 —— 後面那一組會被靜默忽略，所以這裡報錯",
    "{code} is given twice — the later one would be silently ignored, so this is an error",
    "{code} が2回あります —— 後の組は黙って無視されるため、エラーにします"};
// Point n goes with parameter 1239 + n, so point 1 is 1240 and point 4 is 1243.
inline constexpr LocalizedText kReferenceIndex{
    "參考點編號只有 1~4（對應參數 1240~1243），實際是 {index}",
    "reference points are numbered 1 to 4 (parameters 1240 to 1243), but this is {index}",
    "参照点の番号は 1~4（パラメータ 1240~1243）ですが、実際は {index}"};
inline constexpr LocalizedText kReferenceTwice{"第 {index} 參考點出現了兩次", "reference point {index} is given twice",
                                               "第 {index} 参照点が2回あります"};
inline constexpr LocalizedText kHRange{
    "H 編號只有 1~400（Fanuc 刀具補正組數的最大選配），實際是 {h}",
    "H numbers run from 1 to 400 (the largest tool offset option of a Fanuc control), but this is {h}",
    "H 番号は 1~400（Fanuc の工具補正組数の最大オプション）ですが、実際は {h}"};
// The slot follows the H directly, so the argument is the bare number: h = 12 gives "H12 is given
// twice".
inline constexpr LocalizedText kHTwice{"H{h} 出現了兩次", "H{h} is given twice", "H{h} が2回あります"};
inline constexpr LocalizedText kFieldMissing{"缺少這個欄位", "this field is missing", "この項目がありません"};
inline constexpr LocalizedText kToolRef{"必須是刀號（正整數）或刀名（字串）",
                                        "must be a tool number (a positive integer) or a tool name (a string)",
                                        "工具番号（正の整数）か工具名（文字列）でなければなりません"};
inline constexpr LocalizedText kDRange{"D 號只有 1~32000，實際是 {d}", "D numbers run from 1 to 32000, but this is {d}",
                                       "D 番号は 1~32000 ですが、実際は {d}"};
// Names tool and D number together because the pair is what was repeated, not the D number alone.
inline constexpr LocalizedText kToolOffsetTwice{"{tool} D{d} 出現了兩次", "{tool} D{d} is given twice",
                                                "{tool} D{d} が2回あります"};

// --- templates ----------------------------------------------------------------
inline constexpr LocalizedText kNoTemplate{"沒有這個內建範本。可用的是：{ids}",
                                           "no such built-in template. These exist: {ids}",
                                           "その内蔵テンプレートはありません。使えるもの：{ids}"};
// Like kNoTemplate it takes the valid choices as a single, already joined value, so a new class
// needs no change to the text.
inline constexpr LocalizedText kNoClass{"沒有這個級別。可用的是：{ids}", "no such class. These exist: {ids}",
                                        "そのクラスはありません。使えるもの：{ids}"};

// Every text above, for the catalogue checks.
inline constexpr std::array kAll{
    &kLine, &kTomlSyntax, &kUnterminatedString, &kDuplicateKey, &kEscapeAtEnd, &kUnknownEscape, &kAfterString,
    &kTableThenArray, &kUnreadableLine, &kNoKey, &kDottedKey, &kBadKeyChars, &kNoValue, &kLiteralString,
    &kArrayValue, &kInlineTable, &kNoParentSection, &kUnclosedHeader, &kEmptySection, &kNestedSection,
    &kBadSectionChars, &kUnreadableValue, &kUnreadableNumber, &kUnreadableValueHint, &kMissing, &kMustBeInteger,
    &kMustBeString, &kMustBeNumber, &kNonNegative, &kPositive, &kRange, &kRangeSeconds, &kRangeOrZero, &kRangeAboveZero,
    &kMustBeBool, &kFinite, &kUnknownKey, &kUnknownKeyNearest,
    &kAxisName, &kAxisKind, &kTravelOrder, &kNotTableArray, &kNotArray, &kNotTable, &kDynamicsSet, &kDynamicsAxis,
    &kDynamicsTwice, &kCascade, &kLookahead, &kCoolantRemoved, &kCalibration, &kSchema, &kNoAxes, &kEmptyAxes,
    &kAxisTwice, &kNoModels, &kEmptyModels, &kChain, &kOffsetHasAxis, &kJointKind, &kLinearZero, &kLinearPivot,
    &kRotaryZero, &kNoAxesTable, &kNoSuchAxis, &kEmptyChainWithKinematics, &kEmptyChain, &kSpindleZero,
    &kNoSuchLetter, &kWorkOffsetCode, &kWorkOffsetTwice, &kReferenceIndex, &kReferenceTwice, &kHRange, &kHTwice,
    &kFieldMissing, &kToolRef, &kDRange, &kToolOffsetTwice, &kNoTemplate, &kNoClass,
};

}  // namespace tarn::config_text

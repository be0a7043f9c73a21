// The template catalogue and the composition of a configuration with a size
// class.

#include "tarn/config/templates.hpp"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "config_text.hpp"
#include "template_compose.hpp"
#include "template_texts_4axis.hpp"
#include "template_texts_classes.hpp"
#include "template_texts_head.hpp"
#include "template_texts_table_table.hpp"
#include "tarn/core/localized.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {
namespace {

namespace template_tx = template_texts;

// Each id is looked up as the part of a template id before the first `+`, so ids here must be
// unique and hold no `+` themselves. The `3axis` entry shares its text with the `general` size
// class; composing those two puts the class values back over the same numbers.
constexpr Template kTemplates[] = {
    {"3axis",
     {"三軸", "3-axis", "3軸"},
     {"立式綜合加工機，沒有旋轉軸 · 快慢與大小依機台參數特性（級別）而定",
      "Vertical machining centre, no rotary axis · size and speed follow the parameter profile (class)",
      "立形マシニングセンタ、回転軸なし・大きさと速さはパラメータ特性（クラス）で決まります"},
     {"", "", ""},
     template_tx::kTextGeneral,
     3},
    {"4axis-head",
     {"四軸 head（刀具側 B）", "4-axis head (tool-side B)", "4軸 head（工具側 B）"},
     {"主軸頭繞 Y 擺、工件不動 · 擺頭的旋轉軸心目前是假設值（探測程式填不了）",
      "Spindle head swivels about Y, workpiece fixed · the head pivot is still an assumed value (the probe cannot fill it)",
      "主軸頭が Y 回りに首振り、ワークは固定・首振りの回転中心は現状仮定値（プローブでは埋まりません）"},
     {"B (head)", "B (head)", "B (head)"},
     template_tx::kText4axisHead,
     4},
    {"4axis-table",
     {"四軸 table（工作台側 A）", "4-axis table (table-side A)", "4軸 table（テーブル側 A）"},
     {"工作台上加一個繞 X 轉的轉台、工件跟著轉 · 分度與連動是同一個構型 · 旋轉軸心探測程式讀得到",
      "A rotary table about X on the table, the workpiece turns with it · indexing and simultaneous motion are the "
      "same configuration · the pivot can be read by the probe",
      "テーブル上に X 回りの回転テーブル、ワークが一緒に回る・割出しと同時5軸は同じ構成・回転中心はプローブで読めます"},
     {"A (table)", "A (table)", "A (table)"},
     template_tx::kText4axisTable,
     4},
    {"4axis-table-c",
     {"四軸 table（工作台側 C）", "4-axis table (table-side C)", "4軸 table（テーブル側 C）"},
     {"迴轉台平放在工作台上，工件只在水平面上轉 · 圓盤類工件的分度 · 程式裡寫 C 而不是 A",
      "A rotary table lying flat on the table, the workpiece only turns in the horizontal plane · indexing round "
      "parts · the program says C, not A",
      "回転テーブルを水平置きし、ワークは水平面内でのみ回転・円盤状ワークの割出し・プログラムは A ではなく C"},
     {"C (table)", "C (table)", "C (table)"},
     template_tx::kText4axisTableC,
     4},
    {"5axis-table-table",
     {"五軸 table-table（工作台側 A+C）", "5-axis table-table (table-side A+C)", "5軸 table-table（テーブル側 A+C）"},
     {"兩個旋轉軸都在工作台側（搖籃式）· G43.4 RTCP 與 G68.2 傾斜面已支援 · 旋轉軸心探測程式讀得到",
      "Both rotary axes on the table side (trunnion) · G43.4 RTCP and G68.2 tilted plane supported · the pivots can "
      "be read by the probe",
      "回転2軸ともテーブル側（トラニオン式）・G43.4 RTCP と G68.2 傾斜面に対応・回転中心はプローブで読めます"},
     {"A+C (table-table)", "A+C (table-table)", "A+C (table-table)"},
     template_tx::kText5axisTableTable,
     5},
    {"5axis-head-table",
     {"五軸 head-table（刀具側 B ＋ 工作台側 C）", "5-axis head-table (tool-side B + table-side C)",
      "5軸 head-table（工具側 B ＋ テーブル側 C）"},
     {"一個旋轉軸在刀具側、一個在工作台側 · 工作台只轉不擺，承重比搖籃式好 · 擺頭的軸心是假設值",
      "One rotary axis on the tool side, one on the table side · the table turns but never tilts, so it carries more "
      "than a trunnion · the head pivot is an assumed value",
      "回転軸が工具側とテーブル側に1つずつ・テーブルは回るだけで傾かないため、トラニオンより重量に強い・首振りの回転中心は"
      "仮定値"},
     {"B+C (head-table)", "B+C (head-table)", "B+C (head-table)"},
     template_tx::kText5axisHeadTable,
     5},
    {"5axis-head-head",
     {"五軸 head-head（刀具側 C+B）", "5-axis head-head (tool-side C+B)", "5軸 head-head（工具側 C+B）"},
     {"兩個旋轉軸都在刀具側、工件完全不動 · 常見於龍門與大件 · 兩個旋轉軸心都是假設值",
      "Both rotary axes on the tool side, the workpiece never moves · common on gantries and large parts · both "
      "pivots are assumed values",
      "回転2軸ともに工具側、ワークは全く動かない・門形や大物に多い・回転中心は2つとも仮定値"},
     {"C+B (head-head)", "C+B (head-head)", "C+B (head-head)"},
     template_tx::kText5axisHeadHead,
     5},
    {"5axis-table-table-bc",
     {"五軸 table-table（工作台側 B+C）", "5-axis table-table (table-side B+C)", "5軸 table-table（テーブル側 B+C）"},
     {"與 A+C 搖籃同一種機構，傾斜的耳軸沿 Y 向（前後）· 程式裡寫 B 而不是 A",
      "The same mechanism as an A+C trunnion, but the tilt trunnions run along Y · the program says B, not A",
      "A+C トラニオンと同じ機構で、傾斜軸が Y 方向・プログラムは A ではなく B"},
     {"B+C (table-table)", "B+C (table-table)", "B+C (table-table)"},
     template_tx::kText5axisTableTableBc,
     5},
    {"5axis-head-table-ac",
     {"五軸 head-table（刀具側 A ＋ 工作台側 C）", "5-axis head-table (tool-side A + table-side C)",
      "5軸 head-table（工具側 A ＋ テーブル側 C）"},
     {"與 B+C 混合型同一種機構，主軸頭繞 X 擺 · 程式裡寫 A 而不是 B",
      "The same mechanism as a B+C hybrid, but the head swivels about X · the program says A, not B",
      "B+C ハイブリッドと同じ機構で、主軸頭が X 回りに首振り・プログラムは B ではなく A"},
     {"A+C (head-table)", "A+C (head-table)", "A+C (head-table)"},
     template_tx::kText5axisHeadTableAc,
     5},
    {"5axis-head-head-ca",
     {"五軸 head-head（刀具側 C+A）", "5-axis head-head (tool-side C+A)", "5軸 head-head（工具側 C+A）"},
     {"與 C+B 雙擺頭同一種機構，叉的軸繞 X · 程式裡寫 A 而不是 B",
      "The same mechanism as a C+B dual head, but the fork axis is about X · the program says A, not B",
      "C+B 二軸ヘッドと同じ機構で、フォーク軸が X 回り・プログラムは B ではなく A"},
     {"C+A (head-head)", "C+A (head-head)", "C+A (head-head)"},
     template_tx::kText5axisHeadHeadCa,
     5},
    {"5axis-head-head-ab",
     {"五軸 head-head（刀具側 A+B）", "5-axis head-head (tool-side A+B)", "5軸 head-head（工具側 A+B）"},
     {"兩個旋轉軸都在刀具側，而且兩個都是擺、沒有一個繞刀軸轉 · 正交雙擺頭，常見於龍門與五軸雷射／水刀 · "
      "兩個軸心都是假設值，行程尤其要自己改",
      "Both rotary axes on the tool side, and both of them tilt — neither spins about the tool axis · an orthogonal "
      "bi-rotary head, common on gantries and 5-axis laser/waterjet · both pivots are assumed values, and the travel "
      "limits especially need your own numbers",
      "回転2軸ともに工具側で、2軸とも首振り・工具軸回りに回るものはない · 直交二軸ヘッド、門形や5軸レーザー／ウォーター"
      "ジェットに多い · 回転中心は2つとも仮定値、特にストロークは自分の値に直すこと"},
     {"A+B (head-head)", "A+B (head-head)", "A+B (head-head)"},
     template_tx::kText5axisHeadHeadAb,
     5},
};

// Each class text is a machine-file text of its own, but composition takes only the values that
// `kept_values` picks from it; its rotary axes, name and id are ignored. The ids are what may
// stand after the `+` in a template id.
constexpr SizeClass kSizeClasses[] = {
    {"compact",
     {"小型高速", "Compact, high speed", "小型・高速"},
     {"快速移動 40~60 m/min", "Rapid 40–60 m/min", "早送り 40~60 m/min"},
     template_tx::kTextCompact},
    {"general",
     {"一般", "General", "一般"},
     {"快速移動 30~40 m/min", "Rapid 30–40 m/min", "早送り 30~40 m/min"},
     template_tx::kTextGeneral},
    {"large",
     {"大型重切削", "Large, heavy cutting", "大型・重切削"},
     {"快速移動 20~30 m/min · 加速度低、換刀慢", "Rapid 20–30 m/min · low acceleration, slow tool change",
      "早送り 20~30 m/min・加速度が低く、工具交換が遅い"},
     template_tx::kTextLarge},
};

// Old preset names and the ids they stand for.
struct LegacyId {
    // Compared with the part before the first `+` of an id, so an old name can still be followed
    // by a class.
    std::string_view old_name;
    // A current kind, with `+` and a class when the old name also implied a size.
    std::string_view reading;
};

// `3axis-vmc-large` reads as kind `3axis` with class `large`. `3axis-vmc-general` gives no class
// on purpose of its reading: the default fills it in and `class_named` stays false.
constexpr LegacyId kLegacyIds[] = {
    {"3axis-vmc-compact", "3axis+compact"},
    {"3axis-vmc-general", "3axis"},
    {"3axis-vmc-large", "3axis+large"},
    {"5axis-trunnion", "5axis-table-table"},
};

// Must be the id of an entry in `kSizeClasses`, otherwise each id without a class would fail in
// `resolve`.
constexpr std::string_view kDefaultClass = "general";

// The views point into the id that was split or into the constant tables, so the id's characters
// must outlive this struct.
struct SplitId {
    std::string_view kind;
    std::string_view size_class;
    bool class_named = false;  // the id or its old name gave a class
};

// Splits at the first `+`, then translates an old name. A class written in the id wins over the
// one an old name implies: `3axis-vmc-compact+large` gives `3axis` and `large`, while
// `5axis-trunnion` gives `5axis-table-table` and the default `general`. Nothing is checked against
// the catalogues here; `resolve` does that.
SplitId split_id(std::string_view id) {
    SplitId out;
    const std::size_t plus = id.find('+');
    // Without a `+`, `plus` is `npos` and the whole id becomes the kind.
    out.kind = id.substr(0, plus);
    std::optional<std::string_view> own_class;
    if (plus != std::string_view::npos) own_class = id.substr(plus + 1);

    std::optional<std::string_view> alias_class;
    for (const LegacyId& legacy : kLegacyIds) {
        // The loop stops after the first match, so a translated kind is not looked up again as an
        // old name.
        if (legacy.old_name != out.kind) continue;
        const std::size_t alias_plus = legacy.reading.find('+');
        out.kind = legacy.reading.substr(0, alias_plus);
        if (alias_plus != std::string_view::npos) alias_class = legacy.reading.substr(alias_plus + 1);
        break;
    }

    // An empty class still counts as given: `3axis+` yields the class "", which then fails the
    // catalogue lookup instead of falling back to the default.
    if (own_class) {
        out.size_class = *own_class;
        out.class_named = true;
    } else if (alias_class) {
        out.size_class = *alias_class;
        out.class_named = true;
    } else {
        // `class_named` stays false here, which lets `template_machine` leave the class out of the
        // machine's name.
        out.size_class = kDefaultClass;
    }
    return out;
}

// The result points into the constant table and stays valid for the whole run; an unknown kind
// gives null.
const Template* template_of_kind(std::string_view kind) {
    for (const Template& t : kTemplates) {
        if (t.id == kind) return &t;
    }
    return nullptr;
}

// The ids of a catalogue, joined for a message.
std::string joined_ids(auto const& list) {
    return joined(list, "、", [](const auto& entry) { return entry.id; });
}

// --- Line-level reading of a machine-file text ------------------------------

// The lines of a text: split at line feeds, a carriage return before the
// line feed dropped; a final piece without line feed is a line when not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The lines are views into `text`, which must outlive them. Empty lines are kept, so "a\n\nb"
    // gives three lines, while "a\n" gives one and an empty text gives none.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        std::string_view line;
        if (lf == std::string_view::npos) {
            line = text.substr(start);
            start = text.size();
        } else {
            line = text.substr(start, lf - start);
            start = lf + 1;
        }
        // Removes at most one carriage return, and does so for a last piece without a line feed as
        // well.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

// The line's leading Unicode white space.
std::string_view leading_white_space(std::string_view line) {
    // `trim_white_space` returns a view into the same line, so the distance between the two data
    // pointers is the indent's length in bytes.
    const std::string_view trimmed = trim_white_space(line);
    // A blank line is all indent; `read_key_line` then sees an empty rest and rejects it.
    if (trimmed.empty()) return line;
    return line.substr(0, static_cast<std::size_t>(trimmed.data() - line.data()));
}

// `-` is not accepted, so a line whose key contains one is no key line for the composition and is
// copied unchanged.
bool is_key_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// All three parts are views into the line they were read from. For `  jerk = 50  # note` they are
// two blanks, `jerk` and `50  # note`.
struct KeyLine {
    std::string_view indent;
    std::string_view key;
    std::string_view value;  // trimmed, exactly as written (a trailing comment included)
};

// A key line: first non-white character neither "[" nor "#", an "=" in the
// line, and a non-empty key of ASCII letters, digits and "_" before it.
std::optional<KeyLine> read_key_line(std::string_view line) {
    const std::string_view indent = leading_white_space(line);
    const std::string_view rest = line.substr(indent.size());
    if (rest.empty() || rest.front() == '[' || rest.front() == '#') return std::nullopt;
    // The first `=` divides the line, so further ones belong to the value or its comment.
    const std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = trim_white_space(rest.substr(0, eq));
    if (key.empty()) return std::nullopt;
    for (const char c : key) {
        if (!is_key_byte(c)) return std::nullopt;
    }
    return KeyLine{indent, key, trim_white_space(rest.substr(eq + 1))};
}

// The quotes come off only when they are the first and last bytes of the value. A single `"` is
// returned as it is, because one byte cannot be both the opening and the closing quote.
std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// Only the sections that a size class can contribute to are told apart. Everything under a
// different header is `Other` and keeps the configuration's values.
enum class SectionKind : std::uint8_t { Top, Axes, MotionModels, NonCutting, Other };

// Which section each line belongs to, with the `name` (and for axes the
// `kind`) of the array entry it lies in, wherever those keys stand in the
// entry.
struct LineSection {
    SectionKind kind = SectionKind::Top;
    // Stays 0 for the other kinds, where it refers to nothing, so check `kind` before using it.
    std::size_t entry = 0;  // index into `entries` for Axes and MotionModels
};

// Filled in while the entry's lines are walked. The values are complete only once `map_sections`
// has returned, because `name` or `kind` may stand below the keys that depend on them.
struct EntryInfo {
    std::string_view name;  // unquoted value of `name`
    bool linear = false;    // axes only: kind = "linear"
};

// `lines` runs parallel to the split text, one element per line, so one index serves both. Axes
// and motion models share `entries`, in the order of their headers.
struct SectionMap {
    std::vector<LineSection> lines;
    std::vector<EntryInfo> entries;
};

// The name inside "[name]" or "[[name]]" with blanks around it; empty when
// the header is not well formed.
std::string_view header_name(std::string_view trimmed, bool& array) {
    // The caller must pass a text that starts with `[`; this keeps the `substr` below in range
    // even for a lone bracket.
    array = trimmed.size() > 1 && trimmed[1] == '[';
    const std::string_view open = array ? "[[" : "[";
    const std::string_view close = array ? "]]" : "]";
    std::string_view inner = trimmed.substr(open.size());
    // Whatever follows the closing bracket is ignored, so a header may carry a trailing comment.
    const std::size_t end = inner.find(close);
    if (end == std::string_view::npos) return {};
    return trim_white_space(inner.substr(0, end));
}

// Walks the lines once, carrying the current section from header to header. `[[axes]]`, `name =
// "X"`, `kind = "linear"` as the first three lines give three elements of kind `Axes` with entry
// 0, and one `EntryInfo` with name X and `linear` true.
SectionMap map_sections(const std::vector<std::string_view>& lines) {
    SectionMap map;
    map.lines.reserve(lines.size());
    LineSection current;
    for (const std::string_view line : lines) {
        const std::string_view trimmed = trim_white_space(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            bool array = false;
            const std::string_view name = header_name(trimmed, array);
            // A header ends the previous section even when its name is unknown or malformed.
            // Without this reset, the keys below it would be taken for keys of the section above.
            current = LineSection{SectionKind::Other, 0};
            if (array && (name == "axes" || name == "motion_models")) {
                current.kind = name == "axes" ? SectionKind::Axes : SectionKind::MotionModels;
                // The index is taken before the push, so it is the position of the entry added on
                // the next line.
                current.entry = map.entries.size();
                map.entries.push_back(EntryInfo{});
            } else if (!array && name == "non_cutting") {
                current.kind = SectionKind::NonCutting;
            }
        } else if (const auto key_line = read_key_line(line)) {
            if (current.kind == SectionKind::Axes || current.kind == SectionKind::MotionModels) {
                // The reference is used only within this pass of the loop; a later header grows
                // the vector and may move its elements.
                EntryInfo& entry = map.entries[current.entry];
                if (key_line->key == "name") entry.name = unquoted(key_line->value);
                if (current.kind == SectionKind::Axes && key_line->key == "kind") {
                    entry.linear = unquoted(key_line->value) == "linear";
                }
            }
        }
        // A header line is recorded with the section it opens, not the one it closes. The push
        // happens for each line, blank and comment lines included, which keeps `lines` in step
        // with the input.
        map.lines.push_back(current);
    }
    return map;
}

// A value of the class text that replaces the configuration's.
struct KeptValue {
    // Section, entry name and key together identify the place to be replaced. The strings are
    // views into the class text, which must stay alive until the composition is done.
    SectionKind section;
    std::string_view entry_name;  // axis or motion-model name; empty elsewhere
    std::string_view key;
    std::string_view value;
};

// The axis keys a size class supplies. Keys outside this list, such as `name` and `kind`, stay as
// the configuration has them.
constexpr std::string_view kLinearAxisKeys[] = {
    "travel_min", "travel_max", "rapid_velocity", "cut_velocity_max", "rapid_accel", "cut_accel", "jerk",
};

// Decides by section which keys belong to the class. Top level gives up a single key and axes only
// the listed ones, while in `non_cutting` each key is replaceable.
bool kept_key(SectionKind section, std::string_view key) {
    switch (section) {
        case SectionKind::Top:
            return key == "rapid_in_position_time";
        case SectionKind::Axes:
            for (const std::string_view k : kLinearAxisKeys) {
                if (k == key) return true;
            }
            return false;
        case SectionKind::MotionModels:
            // The name is what pairs a motion model of the class with one of the configuration, so
            // it is not itself a value to carry over.
            return key != "name";
        case SectionKind::NonCutting:
            return true;
        case SectionKind::Other:
            return false;
    }
    // Reached only if `section` holds a value that is none of the enumerators.
    return false;
}

// Where a key line stands, when a class value belongs there: the name of its
// axis or motion model (empty elsewhere). Nothing for keys a class does not
// supply and for the keys of a rotary axis.
std::optional<std::string_view> class_value_place(const SectionMap& map, LineSection where, std::string_view key) {
    // Both the class text and the configuration text go through this test, so a value is collected
    // and replaced under the same rule. Keep it that way, or collected values would have no place
    // to go.
    if (!kept_key(where.kind, key)) return std::nullopt;
    // An empty view means a valid place without an entry name, whereas `nullopt` means the line
    // must be left alone. The two must not be merged.
    if (where.kind != SectionKind::Axes && where.kind != SectionKind::MotionModels) return std::string_view();
    const EntryInfo& entry = map.entries[where.entry];
    // Applies to the rotary axes of either text, so their travel and dynamics come from the
    // configuration even though the key names match.
    if (where.kind == SectionKind::Axes && !entry.linear) return std::nullopt;
    return entry.name;
}

// Collects the class's replaceable values in file order. `find_kept` relies on that order when a
// key is repeated.
std::vector<KeptValue> kept_values(std::string_view class_text) {
    const std::vector<std::string_view> lines = split_lines(class_text);
    const SectionMap map = map_sections(lines);
    std::vector<KeptValue> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineSection where = map.lines[i];
        const auto key_line = read_key_line(lines[i]);
        if (!key_line) continue;
        const auto entry_name = class_value_place(map, where, key_line->key);
        if (!entry_name) continue;
        kept.push_back(KeptValue{where.kind, *entry_name, key_line->key, key_line->value});
    }
    return kept;
}

// The kept value for this place; the later one should the class text repeat a key.
const KeptValue* find_kept(const std::vector<KeptValue>& kept, SectionKind section, std::string_view entry_name,
                           std::string_view key) {
    // There is no early exit, so the last match stays in `found`. The pointer refers into `kept`
    // and is valid as long as that vector is not changed.
    const KeptValue* found = nullptr;
    for (const KeptValue& value : kept) {
        if (value.section == section && value.entry_name == entry_name && value.key == key) found = &value;
    }
    return found;
}

// Writes the line anew with one blank on each side of `=`. As `value` may include a trailing
// comment, the comment travels with the number it explains.
void append_key_line(std::string& out, std::string_view indent, std::string_view key, std::string_view value) {
    out += indent;
    out += key;
    out += " = ";
    out += value;
    out += '\n';
}

constexpr std::string_view kHeaderRule = "# ============================================================================\n";

// Writes only `#` lines and a closing blank line, so the header adds nothing to the parsed
// configuration.
void append_header(std::string& out, std::string_view composed_id) {
    out += kHeaderRule;
    out += "# 這一份是**合成的**：構型 × 級別。識別碼 `";
    out += composed_id;
    out += "`。\n";
    out += "#\n";
    out += "# 構型（軸清單、旋轉軸的行程與動力學、運動鏈）來自 `+` 左邊那一支；\n";
    out += "# 級別（直線軸的行程與動力學、運動模型、非切削時間）來自右邊那一支。\n";
    out += "# 兩邊的依據都寫在下面各欄位旁邊的註解裡 —— 合成沒有引入任何新數字。\n";
    out += "#\n";
    out += "# 仍然是 T0：每一個數值都是同級機台的合理假設值，不是實機量測。\n";
    out += kHeaderRule;
    out += '\n';
}

// "<kind> · <class>" from the catalogue in `lang`.
std::string composition_name(const Template& configuration, const SizeClass& size_class, Lang lang = Lang::ZhHant) {
    // In English, `3axis` with `large` becomes "3-axis · Large, heavy cutting".
    std::string name(pick_text(lang, configuration.name));
    name += " · ";
    name += pick_text(lang, size_class.name);
    return name;
}

// The id written into the text is built from the catalogue entries, not from what the caller
// typed. Both `3axis` and the old `3axis-vmc-general` therefore end up as `3axis+general`.
std::string compose(const Template& configuration, const SizeClass& size_class, Lang lang = Lang::ZhHant) {
    std::string composed_id(configuration.id);
    composed_id += '+';
    composed_id += size_class.id;
    return detail::compose_texts(configuration.text, size_class.text, composed_id,
                                 composition_name(configuration, size_class, lang));
}

// The pointers are null only while `resolve` is filling this in; a successful result has both set,
// so callers dereference them without a check.
struct Resolved {
    const Template* configuration = nullptr;
    const SizeClass* size_class = nullptr;
    bool class_named = false;
};

// The configuration is checked first, so an id with both halves unknown reports the missing
// template. Each error carries the id as given and lists the ids that would be accepted.
ConfigResult<Resolved> resolve(std::string_view id) {
    const SplitId parts = split_id(id);
    Resolved out;
    out.configuration = template_of_kind(parts.kind);
    if (out.configuration == nullptr) {
        return config_detail::config_error(id, config_text::kNoTemplate, {{"ids", joined_ids(kTemplates)}});
    }
    out.size_class = find_size_class(parts.size_class);
    if (out.size_class == nullptr) {
        return config_detail::config_error(id, config_text::kNoClass, {{"ids", joined_ids(kSizeClasses)}});
    }
    out.class_named = parts.class_named;
    return out;
}

}  // namespace

namespace detail {

// Rebuilds the configuration text line by line, replacing values in place so that its order,
// comments and headers survive. Only key lines already present in the configuration can be
// replaced: a class value for an axis, model or key that it lacks is dropped, not appended.
std::string compose_texts(std::string_view configuration_text, std::string_view class_text,
                          std::string_view composed_id, std::string_view composed_name) {
    // The name and id are put between quotes without escaping, so neither may contain a `"` or a
    // backslash.
    const std::string quoted_name = "\"" + std::string(composed_name) + "\"";
    const std::string quoted_id = "\"" + std::string(composed_id) + "\"";

    const std::vector<KeptValue> kept = kept_values(class_text);
    const std::vector<std::string_view> lines = split_lines(configuration_text);
    const SectionMap map = map_sections(lines);

    std::string out;
    // The extra room is for the header and for longer values; a larger result merely makes the
    // string grow.
    out.reserve(configuration_text.size() + 1024);
    append_header(out, composed_id);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const LineSection where = map.lines[i];
        if (const auto key_line = read_key_line(line)) {
            // Restricted to the top level because axes and motion models have a `name` of their
            // own, which must survive for the matching.
            if (where.kind == SectionKind::Top && key_line->key == "name") {
                append_key_line(out, key_line->indent, key_line->key, quoted_name);
                continue;
            }
            if (where.kind == SectionKind::Top && key_line->key == "id") {
                append_key_line(out, key_line->indent, key_line->key, quoted_id);
                continue;
            }
            if (const auto entry_name = class_value_place(map, where, key_line->key)) {
                // With no counterpart in the class text the search gives null, and control falls
                // through to the plain copy below.
                if (const KeptValue* value = find_kept(kept, where.kind, *entry_name, key_line->key)) {
                    // Indent and key come from the configuration, value and trailing comment from
                    // the class; the configuration's own comment on that line goes.
                    append_key_line(out, key_line->indent, key_line->key, value->value);
                    continue;
                }
            }
        }
        // Each copied line ends in a bare line feed, whether the source had a carriage return
        // before it or, on the last line, no line feed at all.
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace detail

std::span<const Template> templates() { return kTemplates; }

std::span<const SizeClass> size_classes() { return kSizeClasses; }

// Accepts old names and fills in the default class, but does not check that either half exists.
TemplateIdParts split_template_id(std::string_view id) {
    const SplitId parts = split_id(id);
    return TemplateIdParts{parts.kind, parts.size_class};
}

// Looks at the kind only, so an unknown class after the `+` does not prevent a match. Null means
// the kind itself is unknown.
const Template* find_template(std::string_view id) { return template_of_kind(split_id(id).kind); }

// Compares the id exactly and returns null when there is no such class, which `resolve` turns into
// an error.
const SizeClass* find_size_class(std::string_view class_id) {
    for (const SizeClass& c : kSizeClasses) {
        if (c.id == class_id) return &c;
    }
    return nullptr;
}

ConfigResult<std::string> compose_template_text(std::string_view id) { return compose_template_text(id, Lang::ZhHant); }

// Returns the text without parsing it. `lang` affects only the `name` line; the comment header is
// the same in each language.
ConfigResult<std::string> compose_template_text(std::string_view id, Lang lang) {
    ConfigResult<Resolved> resolved = resolve(id);
    if (!resolved) return std::move(resolved).error();
    return compose(*resolved->configuration, *resolved->size_class, lang);
}

// The name includes the class even when the id did not give one, so `3axis` yields "三軸 · 一般".
// Errors from `resolve` and from `parse_machine` are passed on to the caller.
ConfigResult<Machine> compose_template(std::string_view id) {
    ConfigResult<Resolved> resolved = resolve(id);
    if (!resolved) return std::move(resolved).error();
    const Template& configuration = *resolved->configuration;
    const SizeClass& size_class = *resolved->size_class;
    ConfigResult<Machine> machine = parse_machine(compose(configuration, size_class));
    if (!machine) return machine;
    machine->name = composition_name(configuration, size_class);
    return machine;
}

// Differs from `compose_template` in the machine's name, which follows `lang` and mentions the
// class only if the id or its old name did. In English, `3axis` gives "3-axis" but `3axis+general`
// gives "3-axis · General", although both have the same values.
ConfigResult<Machine> template_machine(std::string_view id, Lang lang) {
    ConfigResult<Resolved> resolved = resolve(id);
    if (!resolved) return std::move(resolved).error();
    ConfigResult<Machine> machine = parse_machine(compose(*resolved->configuration, *resolved->size_class));
    if (!machine) return machine;
    std::string name(pick_text(lang, resolved->configuration->name));
    if (resolved->class_named) {
        name += " · ";
        name += pick_text(lang, resolved->size_class->name);
    }
    // The parsed text carries the Chinese name with its class, so the name has to be replaced
    // after parsing.
    machine->name = std::move(name);
    return machine;
}

}  // namespace tarn

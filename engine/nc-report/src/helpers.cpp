#include "tarn/report/helpers.hpp"

#include <array>
#include <cmath>

#include "tarn/core/localized.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/seconds.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {
namespace {

struct SectionKey {
    ReportSection section;
    std::string_view key;
};

constexpr std::array<SectionKey, kReportSectionCount> kSectionKeys = {{
    {ReportSection::PerTool, "per-tool"},
    {ReportSection::Limits, "limits"},
    {ReportSection::Scale, "scale"},
    {ReportSection::Travel, "travel"},
    {ReportSection::Semantic, "semantic"},
    {ReportSection::Diagnostics, "diagnostics"},
}};

// Wide and full-width ranges, inclusive, in ascending order.
struct Range {
    char32_t first;
    char32_t last;
};

constexpr std::array<Range, 11> kWideRanges = {{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
}};

bool is_wide(char32_t c) {
    if (c < kWideRanges.front().first || c > kWideRanges.back().last) return false;
    for (const Range& r : kWideRanges) {
        if (c < r.first) return false;
        if (c <= r.last) return true;
    }
    return false;
}

void append_two_digits(std::string& out, std::uint64_t value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

struct DisclosureDef {
    std::string_view key;
    bool SemanticUse::*flag;
    bool assumed;
    LocalizedText name;
    LocalizedText note;
};

constexpr std::array<DisclosureDef, 8> kDisclosures = {{
    {"decimal-point", &SemanticUse::decimal_point, true,
     {"小數點輸入型式", "Decimal-point input format", "小数点入力方式"},
     {"本程式有 {n} 個無小數點的座標／進給；判斷相反會差 1000 倍。機台設定裡沒有能確定它的項目，在程式裡寫出小數點就能確定",
      "This program has {n} coordinates/feeds without a decimal point; getting it backwards is a factor of 1000. No "
      "machine setting settles it: writing the decimal points in the program does",
      "このプログラムには小数点のない座標／送りが {n} 個あります。判断を誤ると 1000 倍ずれます。機械設定では決められず、"
      "プログラムに小数点を書けば確定します"}},
    {"power-on-modal", &SemanticUse::power_on_modal, true,
     {"開機模態預設", "Power-on modal defaults", "電源投入時のモーダル既定値"},
     {"程式未在使用座標前指定單位／絕對增量",
      "The program does not set units / absolute-incremental before using coordinates",
      "座標を使う前に単位／アブソリュート・インクリメンタルを指定していません"}},
    {"rotary-rollover", &SemanticUse::rotary_rollover, true,
     {"旋轉軸繞行方式", "Rotary axis rollover", "回転軸のロールオーバー"},
     {"影響每次旋轉軸移動的時間", "Affects the time of every rotary move", "回転軸の移動時間すべてに影響します"}},
    {"tool-length-type", &SemanticUse::tool_length_type, true,
     {"刀長補正型式", "Tool length compensation type", "工具長補正のタイプ"},
     {"Fanuc 參數 5001#0：補正加在哪一軸。這裡照型式 A（永遠是 Z）計算",
      "Fanuc parameter 5001#0 — which axis the offset applies to. Computed here as type A (always Z)",
      "Fanuc パラメータ 5001#0 —— 補正をどの軸に加えるか。ここではタイプ A（常に Z）で計算します"}},
    {"css-axis", &SemanticUse::css_axis, true,
     {"恆線速的參考軸", "Constant surface speed reference axis", "周速一定制御の基準軸"},
     {"Fanuc 參數 3770／西門子機台資料 20100：以哪一軸的位置算轉速。這裡照 X 軸計算；沒有 G92 S／LIMS 時轉速不設上限",
      "Fanuc parameter 3770 / Siemens MD20100 — which axis position sets the spindle speed. Computed here on the X "
      "axis; without G92 S or LIMS the speed has no upper limit",
      "Fanuc パラメータ 3770／Siemens MD20100 —— どの軸の位置で回転数を決めるか。ここでは X 軸で計算します。G92 "
      "S／LIMS がない場合、回転数に上限を設けません"}},
    {"canned-cycle", &SemanticUse::canned_cycle, true,
     {"啄鑽間隙量與攻牙回程", "Peck clearance and tapping return", "ペック間隙量とタッピング戻り"},
     {"Fanuc 參數 5114／5115，程式裡看不到", "Fanuc parameters 5114/5115 — not visible in the program",
      "Fanuc パラメータ 5114／5115 —— プログラムからは見えません"}},
    {"dwell-per-revolution", &SemanticUse::dwell_per_revolution, true,
     {"暫停是等時間還是等轉數", "Dwell: seconds or revolutions", "ドウェルは時間か回転数か"},
     {"每轉進給模式下的 G04 —— Fanuc 參數 3405#1，8000 rpm 時差 133 倍",
      "G04 under feed-per-revolution — Fanuc parameter 3405#1; at 8000 rpm the difference is 133x",
      "毎回転送りでの G04 —— Fanuc パラメータ 3405#1、8000 rpm では 133 倍の差"}},
    {"cutter-comp", &SemanticUse::cutter_comp, false,
     {"刀徑補正的幾何偏置", "The geometric offset of cutter radius compensation", "工具径補正の幾何オフセット"},
     {"路徑長度以程式座標計。CAM 程式的 D 只放磨耗量時幾乎無損；D 放全刀徑時封閉輪廓的周長差 2πr",
      "path length is taken from the programmed coordinates. Nearly lossless when D holds only wear (CAM programs); "
      "off by 2πr on a closed contour when D holds the full radius",
      "経路長はプログラム座標のままです。D が摩耗分のみ（CAM 出力）ならほぼ無損失ですが、D "
      "に工具径そのものが入っていると閉じた輪郭の周長が 2πr ずれます"}},
}};

}  // namespace

std::string_view report_section_key(ReportSection section) {
    const auto i = static_cast<std::size_t>(section);
    return i < kSectionKeys.size() ? kSectionKeys[i].key : std::string_view{};
}

std::optional<ReportSection> find_report_section(std::string_view key) {
    for (const SectionKey& entry : kSectionKeys) {
        if (entry.key == key) return entry.section;
    }
    return std::nullopt;
}

bool section_shown(const ReportOptions& options, ReportSection section) {
    switch (section) {
        case ReportSection::PerTool: return options.show_per_tool;
        case ReportSection::Limits: return options.show_limits;
        case ReportSection::Scale: return options.show_scale;
        case ReportSection::Travel: return options.show_travel;
        case ReportSection::Semantic: return options.show_semantic;
        case ReportSection::Diagnostics: return options.show_diagnostics;
    }
    return true;
}

void set_section_shown(ReportOptions& options, ReportSection section, bool shown) {
    switch (section) {
        case ReportSection::PerTool: options.show_per_tool = shown; break;
        case ReportSection::Limits: options.show_limits = shown; break;
        case ReportSection::Scale: options.show_scale = shown; break;
        case ReportSection::Travel: options.show_travel = shown; break;
        case ReportSection::Semantic: options.show_semantic = shown; break;
        case ReportSection::Diagnostics: options.show_diagnostics = shown; break;
    }
}

void append_duration(std::string& out, double seconds, Lang lang) {
    // From 2^53 s on whole seconds are no longer exact: no time at all.
    if (!(seconds >= 0.0 && exact_seconds(seconds))) {
        out += "—";
        return;
    }
    // Halves away from zero.
    const auto s = static_cast<std::uint64_t>(std::round(seconds));
    const std::uint64_t h = s / 3600;
    const std::uint64_t m = (s % 3600) / 60;
    const std::uint64_t sec = s % 60;
    const bool english = lang == Lang::En;
    if (h > 0) {
        out += format_uint(h);
        out += english ? "h " : " 時 ";
        append_two_digits(out, m);
    } else {
        out += format_uint(m);
    }
    out += english ? "m " : " 分 ";
    append_two_digits(out, sec);
    out += english ? "s" : " 秒";
}

std::string format_duration(double seconds, Lang lang) {
    std::string out;
    append_duration(out, seconds, lang);
    return out;
}

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++width;
            ++at;
            continue;
        }
        const DecodedChar c = decode_utf8(text, at);
        width += (c.valid && is_wide(c.value)) ? 2 : 1;
        at += c.length > 0 ? c.length : 1;
    }
    return width;
}

void append_padded(std::string& out, std::string_view text, std::size_t width) {
    out += text;
    const std::size_t have = display_width(text);
    if (have < width) out.append(width - have, ' ');
}

std::string pad_to_width(std::string_view text, std::size_t width) {
    std::string out;
    append_padded(out, text, width);
    return out;
}

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c); break;
        }
    }
    return out;
}

bool has_cover_fields(const ReportOptions& options) {
    for (const std::string* field :
         {&options.company, &options.customer, &options.job, &options.author, &options.date, &options.note}) {
        if (!trim_white_space(*field).empty()) return true;
    }
    return false;
}

std::string_view disclosure_kind(const DisclosureRow& row) {
    return row.assumed ? "assumed" : "not-modelled";
}

std::vector<DisclosureRow> disclosure_rows(const SemanticUse& use, Lang lang) {
    std::vector<DisclosureRow> rows;
    for (const DisclosureDef& def : kDisclosures) {
        if (!(use.*def.flag)) continue;
        DisclosureRow row;
        row.key = def.key;
        row.name = pick_text(lang, def.name);
        row.assumed = def.assumed;
        row.machine_settles = def.flag != &SemanticUse::decimal_point;
        const std::string_view note = pick_text(lang, def.note);
        if (def.flag == &SemanticUse::decimal_point) {
            const std::string count = format_uint(use.undecimal_numbers);
            row.note = fill_placeholders(note, {MessageArg{"n", count}});
        } else {
            row.note = std::string(note);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void merge_tool_names(Breakdown& breakdown, std::span<const std::string> names) {
    auto& own = breakdown.tool_names;
    if (own.size() < names.size()) own.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty() && own[i].empty()) own[i] = names[i];
    }
}

}  // namespace tarn

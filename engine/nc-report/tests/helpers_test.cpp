#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tarn/report/helpers.hpp"

namespace {

using tarn::Lang;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FormatDuration, Table) {
    struct Case {
        double seconds;
        const char* en;
        const char* zh;  // also Japanese
    };
    const Case cases[] = {
        {59.4, "0m 59s", "0 分 59 秒"},
        {59.5, "1m 00s", "1 分 00 秒"},
        {3599.49, "59m 59s", "59 分 59 秒"},
        {3599.5, "1h 00m 00s", "1 時 00 分 00 秒"},
        {3729.0, "1h 02m 09s", "1 時 02 分 09 秒"},
        {36000.0, "10h 00m 00s", "10 時 00 分 00 秒"},
        {425.0, "7m 05s", "7 分 05 秒"},
        {-0.0, "0m 00s", "0 分 00 秒"},
        {0.49, "0m 00s", "0 分 00 秒"},
        {-1.0, "—", "—"},
        {-1e-300, "—", "—"},
        {kNaN, "—", "—"},
        {kInf, "—", "—"},
        {-kInf, "—", "—"},
        // Whole seconds are exact below 2^53 s; from there on no time is shown.
        {9007199254740991.0, "2501999792983h 36m 31s", "2501999792983 時 36 分 31 秒"},
        {9007199254740992.0, "—", "—"},
        {1e30, "—", "—"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tarn::format_duration(c.seconds, Lang::En), c.en) << c.seconds;
        EXPECT_EQ(tarn::format_duration(c.seconds, Lang::ZhHant), c.zh) << c.seconds;
        EXPECT_EQ(tarn::format_duration(c.seconds, Lang::Ja), c.zh) << c.seconds;
    }
}

TEST(DisplayWidth, Table) {
    struct Case {
        std::string text;
        std::size_t width;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"Total", 5},
        {"合計", 4},
        {"\xEF\xBD\xB1", 1},          // U+FF71 half-width katakana
        {"\xEF\xBC\xA1", 2},          // U+FF21 full-width A
        {"\xF0\x9F\x98\x80", 1},      // U+1F600, above U+FFFF
        {"\xE3\x83\xBB", 2},          // U+30FB katakana middle dot
        {"\xE3\x80\xBF", 1},          // U+303F, just past a wide range
        {"\xE1\x84\x80", 2},          // U+1100, first wide value
        {"\xEF\xBF\xA6", 2},          // U+FFE6, last wide value
        {"a\tb\x01", 4},              // controls count one
        {"e\xCC\x81", 2},             // combining acute counts one
        {"\xFF\xFE", 2},              // invalid bytes: one column each
        {"\xE5\x90", 2},              // a cut-off sequence: one column per byte
        {"x\xE5", 2},                 // cut off at the very end
        {"\xC0\xAF", 2},              // overlong form
    };
    for (const Case& c : cases) EXPECT_EQ(tarn::display_width(c.text), c.width) << c.text;
}

TEST(PadToWidth, PadsByColumnsAndNeverCuts) {
    EXPECT_EQ(tarn::pad_to_width("切削", 8), "切削    ");
    EXPECT_EQ(tarn::pad_to_width("Idle", 6), "Idle  ");
    EXPECT_EQ(tarn::pad_to_width("Cutting", 3), "Cutting");
    EXPECT_EQ(tarn::pad_to_width("合計", 3), "合計");
    EXPECT_EQ(tarn::pad_to_width("", 2), "  ");
    EXPECT_EQ(tarn::pad_to_width("\xFF", 3), "\xFF  ");
}

TEST(FillPlaceholders, SequentialAndLiteral) {
    using tarn::MessageArg;
    EXPECT_EQ(tarn::fill_placeholders("{a}{b}", {MessageArg{"a", "{b}"}, MessageArg{"b", "x"}}), "xx");
    // A value holding an earlier placeholder stays as it is.
    EXPECT_EQ(tarn::fill_placeholders("{a}{b}", {MessageArg{"b", "{a}"}, MessageArg{"a", "x"}}), "xx");
    EXPECT_EQ(tarn::fill_placeholders("{n}+{n}={m}", {MessageArg{"n", "1"}}), "1+1={m}");
    EXPECT_EQ(tarn::fill_placeholders("{{n}}", {MessageArg{"n", "2"}}), "{2}");
    EXPECT_EQ(tarn::fill_placeholders("{n", {MessageArg{"n", "2"}}), "{n");
    // A value holding its own placeholder is not filled again.
    EXPECT_EQ(tarn::fill_placeholders("{n}", {MessageArg{"n", "<{n}>"}}), "<{n}>");
}

TEST(EscapeHtml, FiveCharacters) {
    EXPECT_EQ(tarn::escape_html("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
    EXPECT_EQ(tarn::escape_html("合計 \xFF"), "合計 \xFF");
}

TEST(HasCoverFields, WhiteSpaceOnlyCountsAsEmpty) {
    tarn::ReportOptions options;
    EXPECT_FALSE(tarn::has_cover_fields(options));
    options.note = " \t\xE3\x80\x80\n";  // U+3000 ideographic space
    options.author = "\xC2\xA0";         // U+00A0
    EXPECT_FALSE(tarn::has_cover_fields(options));
    options.date = "  2026 ";
    EXPECT_TRUE(tarn::has_cover_fields(options));
    options.date.clear();
    options.trajectory_png = "data:image/png;base64,AAAA";  // not a cover text
    EXPECT_FALSE(tarn::has_cover_fields(options));
}

TEST(ReportSections, KeysAndSwitches) {
    tarn::ReportOptions options;
    const char* keys[] = {"per-tool", "limits", "scale", "travel", "semantic", "diagnostics"};
    bool* switches[] = {&options.show_per_tool, &options.show_limits,   &options.show_scale,
                        &options.show_travel,   &options.show_semantic, &options.show_diagnostics};
    for (std::size_t i = 0; i < tarn::kReportSectionCount; ++i) {
        const auto section = static_cast<tarn::ReportSection>(i);
        EXPECT_EQ(tarn::report_section_key(section), keys[i]);
        EXPECT_EQ(tarn::find_report_section(keys[i]), section);
        EXPECT_TRUE(tarn::section_shown(options, section));
        *switches[i] = false;
        EXPECT_FALSE(tarn::section_shown(options, section));
        // The setter moves exactly this switch.
        tarn::ReportOptions shown;
        tarn::set_section_shown(shown, section, false);
        for (std::size_t j = 0; j < tarn::kReportSectionCount; ++j) {
            EXPECT_EQ(tarn::section_shown(shown, static_cast<tarn::ReportSection>(j)), j != i);
        }
        tarn::set_section_shown(shown, section, true);
        EXPECT_EQ(shown, tarn::ReportOptions{});
    }
    EXPECT_FALSE(tarn::find_report_section("Limits"));
    EXPECT_FALSE(tarn::find_report_section(""));
}

TEST(DisclosureRows, AllAndNone) {
    tarn::SemanticUse use;
    EXPECT_TRUE(tarn::disclosure_rows(use, Lang::En).empty());
    use.undecimal_numbers = 42;  // the count alone sets no row
    EXPECT_TRUE(tarn::disclosure_rows(use, Lang::En).empty());

    use.decimal_point = use.power_on_modal = use.rotary_rollover = use.tool_length_type = true;
    use.css_axis = use.canned_cycle = use.dwell_per_revolution = use.cutter_comp = true;
    const std::vector<std::string> order = {"decimal-point", "power-on-modal", "rotary-rollover",
                                            "tool-length-type", "css-axis", "canned-cycle",
                                            "dwell-per-revolution", "cutter-comp"};
    for (const Lang lang : {Lang::ZhHant, Lang::En, Lang::Ja}) {
        const auto rows = tarn::disclosure_rows(use, lang);
        ASSERT_EQ(rows.size(), order.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].key, order[i]);
            EXPECT_EQ(rows[i].assumed, i + 1 < rows.size());
            EXPECT_EQ(tarn::disclosure_kind(rows[i]), i + 1 < rows.size() ? "assumed" : "not-modelled");
        }
    }
    const auto en = tarn::disclosure_rows(use, Lang::En);
    EXPECT_EQ(en[0].name, "Decimal-point input format");
    EXPECT_EQ(en[0].note,
              "This program has 42 coordinates/feeds without a decimal point; getting it backwards is a factor of 1000. "
              "No machine setting settles it: writing the decimal points in the program does");
    EXPECT_EQ(tarn::disclosure_rows(use, Lang::ZhHant)[0].note,
              "本程式有 42 個無小數點的座標／進給；判斷相反會差 1000 倍。機台設定裡沒有能確定它的項目，在程式裡寫出小數點就能確定");
    // Only the decimal-point row is settled by the program rather than the machine file.
    for (const auto& row : en) EXPECT_EQ(row.machine_settles, row.key != "decimal-point") << row.key;
    EXPECT_EQ(tarn::disclosure_rows(use, Lang::Ja)[7].name, "工具径補正の幾何オフセット");

    tarn::SemanticUse one;
    one.cutter_comp = true;
    const auto rows = tarn::disclosure_rows(one, Lang::En);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, "cutter-comp");
    EXPECT_FALSE(rows[0].assumed);
}

TEST(MergeToolNames, NeverOverwritesOrShortens) {
    tarn::Breakdown b;
    const std::vector<std::string> first = {"", "drill", ""};
    tarn::merge_tool_names(b, first);
    EXPECT_EQ(b.tool_names, (std::vector<std::string>{"", "drill", ""}));
    const std::vector<std::string> second = {"mill", "tap", "", "ball"};
    tarn::merge_tool_names(b, second);
    EXPECT_EQ(b.tool_names, (std::vector<std::string>{"mill", "drill", "", "ball"}));
    const std::vector<std::string> shorter = {"face"};
    tarn::merge_tool_names(b, shorter);
    EXPECT_EQ(b.tool_names, (std::vector<std::string>{"mill", "drill", "", "ball"}));
    tarn::merge_tool_names(b, {});
    EXPECT_EQ(b.tool_names.size(), 4u);
}

}  // namespace

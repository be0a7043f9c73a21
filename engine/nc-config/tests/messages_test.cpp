// The machine-file reader's messages in the three languages: broken files
// give the same error in each, worded in the language asked for, and every
// text has its English and Japanese forms with the Chinese placeholders.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../src/config_messages.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/test/catalogue_check.hpp"

namespace tarn {
namespace {

// Composes the `3axis` text and swaps the first occurrence of `from` for `to`. When `from` is not
// found the expectation fails and the text comes back unbroken, so the caller's check for a parse
// error fails as well.
std::string three_axis_with(std::string_view from, std::string_view to) {
    std::string text = compose_template_text("3axis").value();
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(MachineFileMessages, BrokenFilesInEveryLanguage) {
    struct Case {
        const char* label;
        std::string text;
        // A null here leaves out the exact wording in all three languages; the checks that hold
        // for every language still run.
        const char* zh;
        const char* en;
        const char* ja;
    };
    // The edits ending in ` #` push the old value into a comment: `tool_change = 4.0` becomes
    // `tool_change = -3 #4.0`. No line is added or removed, so the reported line is the one the
    // key has in the composed text.
    const Case cases[] = {
        {"negative tool change", three_axis_with("tool_change = ", "tool_change = -3 #"),
         "non_cutting.tool_change：第 140 行：必須在 0~3600 秒之間，實際是 -3",
         "non_cutting.tool_change: Line 140: must be between 0 and 3600 s, but is -3",
         "non_cutting.tool_change：140 行目：0~3600 秒の範囲でなければなりません。実際は -3"},
        {"misspelt key with a neighbour", three_axis_with("[canned]\n", "[canned]\npeck_clearence = 1\n"),
         nullptr, nullptr, nullptr},
        {"syntax error", "schema = 1\nid = \"a\"\n[axes\n",
         "TOML 語法錯誤：第 3 行：區段標題沒有以 `]` 結束",
         "TOML syntax error: Line 3: the section header does not end with `]`",
         "TOML 構文エラー：3 行目：セクション見出しが `]` で終わっていません"},
        {"travel upside down", three_axis_with("travel_max = ", "travel_max = -9999 #"), nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ConfigResult<Machine> result = parse_machine(c.text);
        ASSERT_FALSE(result.ok());
        const ConfigError& e = result.error();
        // Chinese is the default and the `message` field.
        EXPECT_EQ(e.display(), e.display(Lang::ZhHant));
        // display() puts the path in front of the text, so the stored field is compared with
        // message_in() instead.
        EXPECT_EQ(e.message, e.message_in(Lang::ZhHant));
        if (c.zh != nullptr) {
            EXPECT_EQ(e.display(Lang::ZhHant), c.zh);
            EXPECT_EQ(e.display(Lang::En), c.en);
            EXPECT_EQ(e.display(Lang::Ja), c.ja);
        }
        // Each language is its own text, and none leaves a placeholder open.
        const std::string en = e.display(Lang::En);
        const std::string ja = e.display(Lang::Ja);
        EXPECT_NE(en, e.display());
        EXPECT_NE(ja, e.display());
        EXPECT_EQ(en.find('{'), std::string::npos) << en;
        EXPECT_EQ(ja.find('{'), std::string::npos) << ja;
    }
    // The misspelt key names its line and the key it resembles in every language.
    const ConfigResult<Machine> misspelt = parse_machine(cases[1].text);
    // The inserted key is `peck_clearence`, one letter away from the real one. A part of the text
    // is searched for, since this case has no exact wording in the table.
    EXPECT_NE(misspelt.error().display(Lang::En).find("did you mean peck_clearance?"), std::string::npos)
        << misspelt.error().display(Lang::En);
    EXPECT_NE(misspelt.error().display(Lang::Ja).find("peck_clearance のつもりですか"), std::string::npos);
}

TEST(MachineFileMessages, ErrorsFromOutsideTheReaderKeepTheirMessage) {
    // Built by hand from a finished message, so there is nothing to translate: asking for English
    // gives back the same Chinese text.
    const ConfigError plain{"", "無法讀取 a.toml", {}};
    EXPECT_EQ(plain.display(Lang::En), "無法讀取 a.toml");
    const ConfigError with_path{"axes", "x", {}};
    // Only the separator follows the language here: a colon and a space in English, a full-width
    // colon in Japanese.
    EXPECT_EQ(with_path.display(Lang::En), "axes: x");
    EXPECT_EQ(with_path.display(Lang::Ja), "axes：x");
}

TEST(MachineFileMessages, TemplatesAreNamedInTheLanguage) {
    // The leading line feed in the search pins the key to the start of a line and is then skipped.
    // If there is no such line, npos + 1 wraps to 0 and the first line of the text is returned, so
    // the comparison fails without throwing.
    const auto name_line = [](const std::string& text) {
        const std::size_t at = text.find("\nname = ");
        return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    };
    EXPECT_EQ(name_line(compose_template_text("3axis").value()), "name = \"三軸 · 一般\"");
    EXPECT_EQ(name_line(compose_template_text("3axis", Lang::En).value()), "name = \"3-axis · General\"");
    EXPECT_EQ(name_line(compose_template_text("3axis", Lang::Ja).value()), "name = \"3軸 · 一般\"");
    // Only the name differs.
    const std::string zh = compose_template_text("5axis-head-table+large").value();
    const std::string en = compose_template_text("5axis-head-table+large", Lang::En).value();
    // Each side is cut twice: first to the start of the name line, then to the line feed that ends
    // it. What follows must match byte for byte.
    EXPECT_EQ(zh.substr(zh.find("\nname = ") + 1).substr(zh.substr(zh.find("\nname = ") + 1).find('\n')),
              en.substr(en.find("\nname = ") + 1).substr(en.substr(en.find("\nname = ") + 1).find('\n')));
    const ConfigResult<std::string> unknown = compose_template_text("7axis", Lang::En);
    ASSERT_FALSE(unknown.ok());
    // rfind with position 0 can match only at the very start, which makes this a prefix test; the
    // list of ids after `3axis` is left open.
    EXPECT_EQ(unknown.error().display(Lang::En).rfind("7axis: no such built-in template. These exist: 3axis", 0), 0u);
}

TEST(MachineFileMessages, EveryTextHasEnglishAndJapaneseWithTheSamePlaceholders) {
    for (const LocalizedText* text : config_text::kAll) {
        SCOPED_TRACE(std::string(text->zh));
        EXPECT_FALSE(text->en.empty());
        EXPECT_FALSE(text->ja.empty());
        // Only the English must differ from the Chinese; a short Japanese text can be written with
        // the same characters.
        EXPECT_NE(text->en, text->zh);
        EXPECT_EQ(placeholder_names(text->en), placeholder_names(text->zh));
        EXPECT_EQ(placeholder_names(text->ja), placeholder_names(text->zh));
    }
}

}  // namespace
}  // namespace tarn

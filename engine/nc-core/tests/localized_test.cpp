#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "tarn/core/lang.hpp"
#include "tarn/core/localized.hpp"

namespace tarn {
namespace {

// The forms the language choice was written in before pick_text served every
// component: the reports' and the codes listing's conditional, the
// templates' and engine texts' else-if chain. All of them must answer as
// pick_text does for every language byte and every empty text.
std::string_view conditional_form(Lang lang, const LocalizedText& text) {
    std::string_view chosen = lang == Lang::ZhHant ? text.zh : lang == Lang::En ? text.en : text.ja;
    return chosen.empty() ? text.zh : chosen;
}

std::string_view else_if_form(Lang lang, const LocalizedText& text) {
    std::string_view chosen = text.zh;
    if (lang == Lang::En) {
        chosen = text.en;
    } else if (lang != Lang::ZhHant) {
        chosen = text.ja;
    }
    return chosen.empty() ? text.zh : chosen;
}

TEST(PickText, AgreesWithEveryFormerChoiceAndWithRenderMessage) {
    for (int empties = 0; empties < 8; ++empties) {
        const LocalizedText text{(empties & 1) ? "" : "中", (empties & 2) ? "" : "en", (empties & 4) ? "" : "ja"};
        for (int byte = 0; byte < 256; ++byte) {
            const Lang lang = static_cast<Lang>(byte);
            const std::string_view picked = pick_text(lang, text);
            SCOPED_TRACE(testing::Message() << "lang " << byte << " empties " << empties);
            EXPECT_EQ(picked, conditional_form(lang, text));
            EXPECT_EQ(picked, else_if_form(lang, text));
            EXPECT_EQ(picked, render_message(lang, text, {}));
        }
    }
}

TEST(PickText, Table) {
    const LocalizedText full{"中", "en", "ja"};
    const LocalizedText no_english{"中", "", "ja"};
    const LocalizedText no_japanese{"中", "en", ""};
    struct Case {
        std::uint8_t lang;
        const LocalizedText* text;
        std::string_view expected;
    };
    const Case cases[] = {
        {0, &full, "中"},        {1, &full, "en"},        {2, &full, "ja"},
        {7, &full, "ja"},        {255, &full, "ja"},      {1, &no_english, "中"},
        {2, &no_japanese, "中"}, {2, &no_english, "ja"},  {1, &no_japanese, "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pick_text(static_cast<Lang>(c.lang), *c.text), c.expected) << "lang " << int(c.lang);
    }
}

}  // namespace
}  // namespace tarn

#pragma once
// Picking the text of one language from a three-language text.

#include <string_view>

#include "tarn/core/lang.hpp"

namespace tarn {

// The text for `lang`; an empty one falls back to Chinese. Lang values other
// than 0 and 1 read as Japanese. render_message picks the same way.
std::string_view pick_text(Lang lang, const LocalizedText& text);

}  // namespace tarn

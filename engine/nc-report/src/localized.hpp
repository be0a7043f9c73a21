#pragma once
// Picking one of a three-language text for the report writers.

#include <string_view>

#include "tarn/core/lang.hpp"

namespace tarn {

// The text for `lang`; an empty one falls back to Chinese. Lang values other
// than 0 and 1 read as Japanese.
inline std::string_view pick(Lang lang, const LocalizedText& text) {
    const std::string_view chosen = lang == Lang::ZhHant ? text.zh : lang == Lang::En ? text.en : text.ja;
    return chosen.empty() ? text.zh : chosen;
}

}  // namespace tarn

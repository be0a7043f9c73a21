#include "call_names.hpp"

#include <cmath>

#include "subprograms.hpp"

namespace tarn {

std::optional<std::string> l_word_program_name(std::span<const BlockItem> items, std::string_view text) {
    for (const BlockItem& item : items) {
        const Word* word = item.word();
        if (!word || word->letter != 'L') continue;
        if (!word->number()) return std::nullopt;
        const std::string_view written = TextSpan{word->start, word->end}.view(text);
        std::string name = "L";
        for (std::size_t i = 1; i < written.size(); ++i) {
            if (written[i] >= '0' && written[i] <= '9') name += written[i];
        }
        if (name.size() == 1) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

std::string span_program_name(TextSpan span, std::string_view text) {
    return normalise_subprogram_name(span.view(text));
}

std::string file_stem_program_name(std::string_view path) { return normalise_subprogram_name(file_stem(path)); }

std::uint32_t repetitions_from_p(std::span<const BlockItem> items) {
    for (const BlockItem& item : items) {
        const Word* word = item.word();
        if (!word || word->letter != 'P') continue;
        const NumberLiteral* number = word->number();
        if (!number) return 1;
        const std::optional<double> value = number->optional_value();
        if (!value) return 1;
        const double v = word->negative ? -*value : *value;
        if (!(v >= 1.0)) return 1;
        return v >= kMaxCallRepeats ? kMaxCallRepeats : static_cast<std::uint32_t>(v);
    }
    return 1;
}

}  // namespace tarn

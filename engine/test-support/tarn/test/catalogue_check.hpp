#pragma once
// Consistency checks of message catalogues, for the components' tests: every
// text of an entry uses the same placeholders. Each check returns one line per
// problem; empty means sound. The code tables' checks are in
// code_table_check.hpp.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/diagnostics.hpp"

namespace tarn {

// The distinct placeholder names of a text ("{name}" with a name of ASCII
// letters, digits and '_'), sorted.
inline std::vector<std::string_view> placeholder_names(std::string_view text) {
    std::vector<std::string_view> names;
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        std::size_t at = open + 1;
        while (at < text.size()) {
            const char c = text[at];
            const bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (!name_char) break;
            ++at;
        }
        if (at > open + 1 && at < text.size() && text[at] == '}') names.push_back(text.substr(open + 1, at - open - 1));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Every entry's English and Japanese texts use the Chinese text's placeholder
// set. An empty English or Japanese text renders the Chinese one and is not
// compared; an empty Chinese text is a problem.
inline std::vector<std::string> check_catalogue_placeholders(std::span<const MessageDef> catalogue) {
    std::vector<std::string> problems;
    for (const MessageDef& def : catalogue) {
        if (def.text.zh.empty()) {
            problems.push_back(std::string(def.code) + ": empty Chinese text");
            continue;
        }
        const auto zh = placeholder_names(def.text.zh);
        const std::string_view others[] = {def.text.en, def.text.ja};
        const char* const labels[] = {"en", "ja"};
        for (std::size_t i = 0; i < 2; ++i) {
            if (others[i].empty()) continue;
            if (placeholder_names(others[i]) != zh) {
                problems.push_back(std::string(def.code) + ": placeholders of the " + labels[i] +
                                   " text differ from the Chinese text");
            }
        }
    }
    return problems;
}

}  // namespace tarn

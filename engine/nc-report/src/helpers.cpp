#include "tarn/report/helpers.hpp"

namespace tarn {

void merge_tool_names(Breakdown& breakdown, std::span<const std::string> names) {
    auto& own = breakdown.tool_names;
    if (own.size() < names.size()) own.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty() && own[i].empty()) own[i] = names[i];
    }
}

}  // namespace tarn

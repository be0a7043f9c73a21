#pragma once
// Small helpers the report writers share.

#include <span>
#include <string>

#include "tarn/report/breakdown.hpp"

namespace tarn {

// Merges the tool names of one interpretation into the Breakdown's list:
// the list grows to the given length, and an empty entry takes the given
// name. A name already there is never replaced, so across several runs the
// first non-empty name of an index wins.
void merge_tool_names(Breakdown& breakdown, std::span<const std::string> names);

}  // namespace tarn

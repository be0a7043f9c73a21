#pragma once
// Controller words of machine files and command lines, and the family each
// one selects.

#include <string_view>

#include "tarn/core/syntax_options.hpp"

namespace tarn {

// Exact, case-sensitive match of the whole word against the known controller
// words ("fanuc", "siemens-840dsl", "tnc640", ...). Any other word, the empty
// one included, gives ControllerFamily::None.
ControllerFamily controller_family(std::string_view word);

// The short family names in family order, as shown in messages that list what
// a controller or dialect option may be: "fanuc", "siemens", "heidenhain".
inline constexpr std::string_view kFamilyNames[] = {"fanuc", "siemens", "heidenhain"};

}  // namespace tarn

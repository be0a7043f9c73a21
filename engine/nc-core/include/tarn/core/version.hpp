#pragma once
#include <string_view>

namespace tarn {
inline constexpr std::string_view kVersion = "0.3.1";
}

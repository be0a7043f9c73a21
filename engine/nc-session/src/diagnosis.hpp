#pragma once
// The digest Session::diagnosis answers, written from the hash and the last
// run it names.

#include <optional>
#include <string>
#include <string_view>

#include "tarn/session/analysis.hpp"

namespace tarn {

std::string diagnosis_text(std::string_view machine_hash, const std::optional<Analysis>& last);

}  // namespace tarn

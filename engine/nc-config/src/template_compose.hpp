#pragma once
// The line-by-line composition of a configuration text with a class text,
// shared by templates.cpp and its tests.

#include <string>
#include <string_view>

namespace tarn::detail {

// The ten-line header with `composed_id`, then the configuration text line by
// line (carriage returns before line feeds dropped, one line feed per line),
// with the top-level `name` and `id` set to the given texts (written in
// double quotes) and the class's values of the top-level
// rapid_in_position_time, the linear axes' travel and dynamics, the motion
// models and [non_cutting] put in place of the configuration's.
std::string compose_texts(std::string_view configuration_text, std::string_view class_text,
                          std::string_view composed_id, std::string_view composed_name);

}  // namespace tarn::detail

#pragma once
// Reading a machine file named on the command line.

#include <string_view>

#include "tarn/config/machine_file.hpp"

namespace tarn::cli {

// Reads the whole file as UTF-8 text and hands it to `parse_machine`. A file
// that cannot be read, or is not UTF-8, gives an error with an empty path and
// the message "無法讀取 {path}：{reason}" (no line feed).
ConfigResult<Machine> load_machine_file(std::string_view path);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tarn::cli

#pragma once
// Reading a machine file named on the command line.

#include <string>
#include <string_view>

#include "tarn/config/machine_file.hpp"

namespace tarn::cli {

// Reads the whole file as UTF-8 text and hands it to `parse_machine`. A file
// that cannot be read, or is not UTF-8, gives an error with an empty path and
// the message "無法讀取 {path}：{reason}" (no line feed).
ConfigResult<Machine> load_machine_file(std::string_view path);

// "機台設定檔 {path} 有問題：{error}" and a line feed, the error kept on one
// line (a line break quoted from the file is shown as an escape): how the
// commands report a machine file the reader refuses. An error of reading
// the file, which names the file itself, reads "機台設定檔有問題：{error}".
std::string machine_problem(const ConfigError& error, std::string_view path);


}  // namespace tarn::cli

#pragma once
// The description of a picked file that the page's intake shows: one
// element of the `inspect` answer, as a JSON value the command writes out
// with the others.

#include <string_view>

#include <nlohmann/json.hpp>

#include "tarn/core/syntax_options.hpp"
#include "tarn/desktop/intake.hpp"

namespace tarn::desktop {

// Keys in the order path, name, bytes, lines, hasProgramEnd, calls, text
// (null above kInspectTextLimit bytes). The program end is looked for in
// the whole text with `syntax`.
nlohmann::ordered_json inspected_file(std::string_view path, ProgramFile file, const SyntaxOptions& syntax);

// A path that names a folder is described, not read: path, name (the last
// component, trailing separators left out) and "folder": true, so that the
// page names it and takes the files given beside it.
bool is_folder_path(std::string_view path);
nlohmann::ordered_json inspected_folder(std::string_view path);

}  // namespace tarn::desktop

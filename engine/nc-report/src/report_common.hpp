#pragma once
// Pieces of report content that more than one report writer derives the same
// way: the label of a per-tool row and the display text of a diagnostic with
// its line traced back to the file it came from.

#include <cstdint>
#include <span>
#include <string>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/file_map_entry.hpp"

namespace tarn {

// Tool codes from this value up name tool k of the Breakdown's tool names.
inline constexpr std::uint32_t kNamedToolBase = 0xFFFFFF00u;

// "unspecified" (in `lang`) for code 0, the tool's name for a named-tool code
// within `tool_names` (an empty name included), otherwise "T" and the code.
std::string tool_label(std::uint32_t tool, std::span<const std::string> tool_names, Lang lang);

// The first file-map entry holding `source_line` (joined-text numbering).
const FileMapEntry* file_of_line(std::span<const FileMapEntry> file_map, std::uint32_t source_line);

// The diagnostic's display text; when a file-map entry holds its line, the
// first "L{line}" becomes "{file}:L{line within the file}".
std::string located_diagnostic_line(const Diagnostic& diagnostic, std::span<const FileMapEntry> file_map);

}  // namespace tarn

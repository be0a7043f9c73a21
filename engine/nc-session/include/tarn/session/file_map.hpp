#pragma once
// The file map: where each file of a joined program lies in the joined text,
// and the tab-separated text form in which front ends hand it over.

#include <span>
#include <string>
#include <string_view>

#include "tarn/core/result.hpp"
#include "tarn/report/file_map_entry.hpp"

namespace tarn {

// Reads the file-map text: one line per file, "name TAB first-line TAB
// line-count", LF or CR LF line endings, blank lines skipped, fields after a
// third tab ignored. The first bad line ends the parse with an error text
// (Traditional Chinese) quoting that line; an empty text gives an empty map.
Result<FileMap> parse_file_map(std::string_view text);

// Writes the file-map text of the entries: per entry the name, a TAB, the
// first line, a TAB, the line count and a line feed. A TAB, CR or LF inside a
// name would split its line, so each becomes a space.
std::string file_map_text(std::span<const FileMapEntry> entries);

}  // namespace tarn

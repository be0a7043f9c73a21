#pragma once
// The file map's text form, in which front ends outside the process hand it
// over, and the one rule names follow on either road.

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

// A TAB, CR or LF inside a name would split its line of the text form, so
// each becomes a space; entries handed over in the process get the same.
void mend_file_map_name(std::string& name);

}  // namespace tarn

#pragma once
// The file map: where each file of a joined program lies in the joined text,
// and the tab-separated text form in which front ends hand it over.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/result.hpp"

namespace tarn {

// One file of a joined program text.
struct FileMapEntry {
    std::string name;              // as the front end wrote it (path or bare name)
    std::uint32_t start_line = 0;  // 1-based line of the file's first line in the joined text
    std::uint32_t lines = 0;       // lines the file occupies in the joined text

    friend bool operator==(const FileMapEntry&, const FileMapEntry&) = default;
};

using FileMap = std::vector<FileMapEntry>;

// Reads the file-map text: one line per file, "name TAB first-line TAB
// line-count", LF or CR LF line endings, blank lines skipped, fields after a
// third tab ignored. The first bad line ends the parse with an error text
// (Traditional Chinese) quoting that line; an empty text gives an empty map.
Result<FileMap> parse_file_map(std::string_view text);

}  // namespace tarn

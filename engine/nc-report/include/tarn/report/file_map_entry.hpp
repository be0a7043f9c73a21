#pragma once
// One file of a joined program text, as the reports name the files of a run.

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// One file of a joined program text.
struct FileMapEntry {
    std::string name;              // as the front end wrote it (path or bare name)
    std::uint32_t start_line = 0;  // 1-based line of the file's first line in the joined text
    std::uint32_t lines = 0;       // lines the file occupies in the joined text
    // Other names the same file was given (a link and its target): calls
    // reach it by each of them; the reports name it by `name`.
    std::vector<std::string> aliases = {};
    // Written for another controller than the program that calls it: it is
    // not run, and a call of it leaves its machining out.
    bool other_controller = false;

    friend bool operator==(const FileMapEntry&, const FileMapEntry&) = default;
};

using FileMap = std::vector<FileMapEntry>;

}  // namespace tarn

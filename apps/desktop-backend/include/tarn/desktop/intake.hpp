#pragma once
// Program intake: reading the user's program files and the program set of
// a request (`paths` or `texts`). The description of a picked file that the
// page's intake shows is src/inspected_file.hpp.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tarn/core/result.hpp"
#include "tarn/desktop/rejection.hpp"
#include "tarn/session/program_set.hpp"

namespace tarn::desktop {

// Above this many bytes `inspect` describes a file without its text, so the
// reply to the page stays bounded.
inline constexpr std::uint64_t kInspectTextLimit = 16777216;

inline constexpr std::string_view kNoProgramText = kNoProgramFile;

// A program file read whole and decoded.
struct ProgramFile {
    std::uint64_t bytes = 0;  // the length as read
    std::string text;         // UTF-8; each ill-formed sequence one U+FFFD, a byte-order mark kept
};

// Reads the file whole and decodes it, or fails with "讀不到 {path}：{reason}",
// the path as given and the operating system's text (unreadable_file).
Result<ProgramFile, Rejection> read_program_file(std::string_view path);

// The item at `index` of the request: from `texts` when the index is below
// its length, else the file at that index of `paths` read and decoded, else
// kNoProgramText.
Result<std::string, Rejection> program_text_at(std::span<const std::string> paths, std::span<const std::string> texts,
                                    std::size_t index);

// The program set of a request: the items of `texts` when it is not empty,
// else the files of `paths` read and decoded, in order, a file named again
// read once (host::repeated_paths). Each is named by `names` at its position, else
// by the file name of its path, else not at all. kNoProgramText when there
// is no item; the first file that cannot be read ends the set with its
// rejection.
Result<ProgramSet, Rejection> request_program_set(ControllerFamily family, std::span<const std::string> names,
                                       std::span<const std::string> paths, std::span<const std::string> texts);

// kNoProgramText as a rejection.
Rejection no_program();

// The part of a path after its last backslash or slash (both count, on every
// system, as on the page); the whole path when it has neither.
std::string_view file_name_of(std::string_view path);

}  // namespace tarn::desktop

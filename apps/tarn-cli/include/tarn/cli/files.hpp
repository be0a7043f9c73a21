#pragma once
// Whole-file reading for the commands.

#include <optional>
#include <span>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include "tarn/cli/io.hpp"
#include "tarn/host/files.hpp"

namespace tarn::cli {

// The file's bytes, undecoded and unchecked, or absent after writing
// "無法讀取 {path}：{reason}" and a line feed to the error stream. The path is
// used byte for byte to open the file and shown with U+FFFD in place of
// invalid UTF-8. A directory, or a path holding a NUL byte, fails like any
// unreadable file. `max_bytes` bounds the read (a device that never ends
// fails as a file too large).
std::optional<std::string> read_or_report(std::string_view path, Streams io,
                                          std::size_t max_bytes = host::kMaxFileBytes);

// Program files as a set reads them: each file once, however often and
// however it is named (the same path, another spelling of it, a link to
// it), under the first spelling that is no link (host::repeated_paths), at
// that spelling's place.
struct ProgramFiles {
    std::vector<std::string> paths;
    // Each file's text as the engine reads it (decode_program_bytes).
    std::vector<std::string> contents;
    // The other spellings left out, as given, each with the spelling read.
    std::vector<std::pair<std::string, std::string>> repeated;
};
// Absent after read_or_report has reported the first file that cannot be
// read.
std::optional<ProgramFiles> read_program_files(std::span<const std::string> paths, Streams io);


}  // namespace tarn::cli

#pragma once
// Whole-file reading for the commands.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tarn/cli/io.hpp"

namespace tarn::cli {

// The file's bytes, undecoded and unchecked, or absent after writing
// "無法讀取 {path}：{reason}" and a line feed to the error stream. The path is
// used byte for byte to open the file and shown with U+FFFD in place of
// invalid UTF-8. A directory, or a path holding a NUL byte, fails like any
// unreadable file.
std::optional<std::string> read_or_report(std::string_view path, Streams io);

struct ReadFailure {
    std::string reason;  // the operating system's text, e.g. "No such file or directory"
};

// Files are read whole, up to the size the engine can address with its
// 32-bit byte offsets; a longer file, or a stream that never ends, fails with
// the system's "File too large" text instead of exhausting memory.
inline constexpr std::size_t kMaxFileBytes = 0xFFFFFFFFu;

// The reading step of `read_or_report` without the message.
bool read_whole_file(std::string_view path, std::string& bytes, ReadFailure& failure,
                     std::size_t max_bytes = kMaxFileBytes);

}  // namespace tarn::cli

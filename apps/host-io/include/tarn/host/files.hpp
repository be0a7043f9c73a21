#pragma once
// Whole-file reading for the native front ends (the console program and the
// desktop program). Not part of the WebAssembly build: the engine itself
// never touches files.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tarn/core/result.hpp"

namespace tarn::host {

// Files are read whole, up to the size the engine can address with its
// 32-bit byte offsets; a longer file, or a stream that never ends, fails with
// the system's "File too large" text instead of exhausting memory.
inline constexpr std::size_t kMaxFileBytes = 0xFFFFFFFFu;

// The file's bytes, undecoded and unchecked, or the operating system's text
// (e.g. "No such file or directory"). The path is used byte for byte. A
// directory, an empty path or a path holding a NUL byte fails like any
// unreadable file; a device, a named pipe or a socket, named directly or
// through a link, is refused at once (a pipe handed over as an open
// descriptor, /dev/fd/N or /dev/stdin, is read).
Result<std::string> read_whole_file(std::string_view path, std::size_t max_bytes = kMaxFileBytes);

// The operating system's text for an errno value.
std::string os_error_text(int code);

// The name of the error whose text `reason` is, for the failures a user
// meets when a file is read or written: "ENOENT", "EACCES", "EPERM",
// "EISDIR", "ENOTDIR", "EFBIG", "ENOSPC", "EROFS", "EDQUOT", "EIO", or
// "NOTFILE" for the refusal of a device, a named pipe or a socket; empty for
// any other text.
std::string_view os_error_name(std::string_view reason);

}  // namespace tarn::host

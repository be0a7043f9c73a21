#pragma once
// Replacing a file so that a reader never sees it half written: the bytes go
// to a temporary file in the target's own folder, are flushed to disk and
// then renamed over the target. Used wherever a front end writes a file the
// user already has (machine files, saved reports).

#include <functional>
#include <string>
#include <string_view>

#include "tarn/core/result.hpp"

namespace tarn::host {

// Writes `bytes` to `path`, replacing the file there. On success the target
// holds exactly the new bytes; on any failure it is left as it was and no
// temporary file remains. An existing target keeps its owner, group and
// permission bits; a new one gets the default permissions (0666 less the
// process umask). Where the owner cannot be handed on (another user's file
// the caller may write) or the folder refuses the rename (a shared folder
// with the sticky bit), the file is rewritten in place after a full backup
// copy beside it, which is removed again unless even restoring the old bytes
// failed. A target the caller may not write (checked with the caller's
// effective rights) is refused with "Permission denied". Temporary files of
// earlier writers of the same target whose process is gone are removed.
// When `path` is a symbolic link the file it points to is replaced and the
// link stays. A path that names a directory or another kind of non-regular
// file is refused. The error text is the operating system's reason
// ("Permission denied", "No such file or directory", ...).
Result<Unit> write_file_atomically(std::string_view path, std::string_view bytes);

// Test hook: called after the temporary file is complete and flushed, right
// before the rename. Returning false makes the write fail there as if the
// rename had failed (reason "Input/output error").
using BeforeRenameHook = std::function<bool(const std::string& temporary_path)>;
Result<Unit> write_file_atomically(std::string_view path, std::string_view bytes, const BeforeRenameHook& hook);

}  // namespace tarn::host

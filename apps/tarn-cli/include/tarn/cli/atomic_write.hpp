#pragma once
// Machine files are replaced atomically (see tarn/host/atomic_write.hpp):
// calibrate and the fit commands write through these.

#include <string_view>

#include "tarn/cli/io.hpp"
#include "tarn/host/atomic_write.hpp"

namespace tarn::cli {

using host::BeforeRenameHook;
using host::write_file_atomically;

// Writes atomically; on failure writes "無法寫入 {path}：{reason}" and a line
// feed to the error stream. Returns whether the file was written.
bool write_or_report(std::string_view path, std::string_view bytes, Streams io);

}  // namespace tarn::cli

#pragma once
// Every file a command writes is replaced atomically (see
// tarn/host/atomic_write.hpp), and never one the same command reads.

#include <optional>
#include <span>
#include <string_view>

#include "tarn/cli/io.hpp"
#include "tarn/host/atomic_write.hpp"
#include "tarn/host/file_identity.hpp"

namespace tarn::cli {

// Writes atomically; on failure writes "無法寫入 {path}：{reason}" and a line
// feed to the error stream. Returns whether the file was written.
bool write_or_report(std::string_view path, std::string_view bytes, Streams io,
                     const host::BeforeRenameHook& hook = host::BeforeRenameHook{});

// Status 2 after the one-line refusal when an output names an input or an
// earlier output (compared as files, not as spellings); nothing otherwise.
// Checked before anything runs, so the refused command touches no file.
std::optional<ExitStatus> refuse_outputs_over_inputs(std::span<const host::NamedPath> inputs,
                                                     std::span<const host::NamedPath> outputs, Streams io);

}  // namespace tarn::cli

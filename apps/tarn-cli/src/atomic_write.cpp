#include "tarn/cli/atomic_write.hpp"

#include <string>

#include "tarn/cli/format.hpp"

namespace tarn::cli {

bool write_or_report(std::string_view path, std::string_view bytes, Streams io, const host::BeforeRenameHook& hook) {
    const Result<Unit> written = host::write_file_atomically(path, bytes, hook);
    if (written.ok()) return true;
    std::string message = fill("無法寫入 {}：{}", {display_text(path), written.error().text});
    message.push_back('\n');
    print_err(io, message);
    return false;
}

std::optional<ExitStatus> refuse_outputs_over_inputs(std::span<const host::NamedPath> inputs,
                                                     std::span<const host::NamedPath> outputs, Streams io) {
    const std::optional<host::OutputClash> clash = host::find_output_clash(inputs, outputs);
    if (!clash) return std::nullopt;
    std::string message = host::output_clash_message(*clash);
    message.push_back('\n');
    print_err(io, message);
    return kStatusUsage;
}

}  // namespace tarn::cli

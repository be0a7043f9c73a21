#include "tarn/cli/files.hpp"

#include "tarn/cli/format.hpp"

namespace tarn::cli {

std::optional<std::string> read_or_report(std::string_view path, Streams io) {
    std::string bytes;
    host::ReadFailure failure;
    if (host::read_whole_file(path, bytes, failure)) return bytes;
    std::string message = fill("無法讀取 {}：{}", {display_text(path), failure.reason});
    message.push_back('\n');
    print_err(io, message);
    return std::nullopt;
}

}  // namespace tarn::cli

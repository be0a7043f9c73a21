#include "tarn/cli/files.hpp"

#include "tarn/cli/format.hpp"

namespace tarn::cli {

std::optional<std::string> read_or_report(std::string_view path, Streams io, std::size_t max_bytes) {
    Result<std::string> bytes = host::read_whole_file(path, max_bytes);
    if (bytes.ok()) return std::move(bytes).value();
    std::string message = fill("無法讀取 {}：{}", {display_text(path), bytes.error().text});
    message.push_back('\n');
    print_err(io, message);
    return std::nullopt;
}

}  // namespace tarn::cli

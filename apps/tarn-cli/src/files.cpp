#include "tarn/cli/files.hpp"

#include <utility>

#include "tarn/cli/format.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/host/file_identity.hpp"

namespace tarn::cli {

std::optional<std::string> read_or_report(std::string_view path, Streams io, std::size_t max_bytes) {
    Result<std::string> bytes = host::read_whole_file(path, max_bytes);
    if (bytes.ok()) return std::move(bytes).value();
    std::string message = fill("無法讀取 {}：{}", {display_text(path), bytes.error().text});
    message.push_back('\n');
    print_err(io, message);
    return std::nullopt;
}

std::optional<ProgramFiles> read_program_files(std::span<const std::string> paths, Streams io) {
    ProgramFiles files;
    const std::vector<std::optional<std::size_t>> repeated = host::repeated_paths(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (const std::optional<std::size_t> by = repeated[i]) {
            files.repeated.emplace_back(paths[i], paths[*by]);
            continue;
        }
        std::optional<std::string> content = read_or_report(paths[i], io);
        if (!content) return std::nullopt;
        files.paths.push_back(paths[i]);
        files.contents.push_back(decode_program_bytes(std::move(*content)));
    }
    return files;
}

}  // namespace tarn::cli

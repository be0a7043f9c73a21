#include "tarn/cli/files.hpp"

#include <map>
#include <utility>

#include "tarn/cli/format.hpp"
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
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> seen;
    for (const std::string& path : paths) {
        const host::FileIdentity identity = host::file_identity(path);
        if (identity.exists) {
            const auto [at, added] = seen.emplace(std::pair(identity.device, identity.inode), files.paths.size());
            if (!added) {
                files.repeated.emplace_back(path, files.paths[at->second]);
                continue;
            }
        }
        std::optional<std::string> content = read_or_report(path, io);
        if (!content) return std::nullopt;
        files.paths.push_back(path);
        files.contents.push_back(std::move(*content));
    }
    return files;
}

}  // namespace tarn::cli

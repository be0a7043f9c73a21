#include "tarn/host/file_identity.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>
#include <system_error>
#include <vector>

#include "tarn/core/unicode.hpp"

namespace tarn::host {

namespace fs = std::filesystem;

FileIdentity file_identity(std::string_view path) {
    FileIdentity identity;
    if (path.empty() || path.find('\0') != std::string_view::npos) return identity;
    const std::string name(path);
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        identity.exists = true;
        identity.device = static_cast<std::uint64_t>(info.st_dev);
        identity.inode = static_cast<std::uint64_t>(info.st_ino);
        return identity;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(name), ec);
    if (ec) return identity;
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    identity.spelling = (ec ? absolute.lexically_normal() : resolved).string();
    return identity;
}

std::vector<std::optional<std::size_t>> repeated_paths(std::span<const std::string> paths) {
    std::vector<std::optional<std::size_t>> repeated(paths.size());
    // Each path is looked at once: a file replaced meanwhile keeps the
    // identity it had at that look.
    std::vector<FileIdentity> identities;
    identities.reserve(paths.size());
    for (const std::string& path : paths) identities.push_back(file_identity(path));
    // Per file, the place of the path it is read by so far: the first path
    // that is no link, else the first.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> reader;
    const auto is_link = [](const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    };
    std::vector<bool> link(paths.size(), false);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!identities[i].exists) continue;
        link[i] = is_link(paths[i]);
        const auto [at, added] = reader.try_emplace({identities[i].device, identities[i].inode}, i);
        if (!added && link[at->second] && !link[i]) at->second = i;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!identities[i].exists) continue;
        const std::size_t by = reader.find({identities[i].device, identities[i].inode})->second;
        if (by != i) repeated[i] = by;
    }
    return repeated;
}

std::optional<OutputClash> find_output_clash(std::span<const NamedPath> inputs, std::span<const NamedPath> outputs) {
    std::vector<FileIdentity> read;
    read.reserve(inputs.size());
    for (const NamedPath& input : inputs) {
        FileIdentity identity = file_identity(input.path);
        // An input that is not there is not read, so nothing can replace it.
        if (identity.exists) read.push_back(std::move(identity));
    }
    std::vector<FileIdentity> written;
    written.reserve(outputs.size());
    for (const NamedPath& output : outputs) {
        const FileIdentity identity = file_identity(output.path);
        for (const FileIdentity& input : read) {
            if (identity == input) return OutputClash{output.option, output.path, std::nullopt};
        }
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (identity == written[i]) return OutputClash{output.option, output.path, outputs[i].option};
        }
        written.push_back(identity);
    }
    return std::nullopt;
}

std::string output_clash_message(const OutputClash& clash) {
    std::string message(clash.option);
    message += " 指到的 ";
    message += decode_utf8_lossy(clash.path);
    if (clash.earlier_output) {
        message += " 也是 ";
        message += *clash.earlier_output;
        message += " 的輸出";
    } else {
        message += " 是這次要讀的檔案";
    }
    message += " —— 不寫入，請換一個輸出路徑";
    return message;
}

}  // namespace tarn::host

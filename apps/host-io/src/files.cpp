#include "tarn/host/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tarn::host {

namespace {

// Closes the stream when the read ends, on every path out.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file != nullptr) std::fclose(file);
    }
};

}  // namespace

std::string os_error_text(int code) { return std::generic_category().message(code); }

bool read_whole_file(std::string_view path, std::string& bytes, ReadFailure& failure, std::size_t max_bytes) {
    bytes.clear();
    const std::string name(path);
    if (name.find('\0') != std::string::npos || name.empty()) {
        failure.reason = os_error_text(name.empty() ? ENOENT : EINVAL);
        return false;
    }
    errno = 0;
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        failure.reason = os_error_text(errno != 0 ? errno : EIO);
        return false;
    }
    FileCloser closer{file};
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    // Room for the whole file up front when its size is known, so a large
    // program is not copied while the buffer grows.
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(name), size_error);
    if (!size_error && size > max_bytes) {
        failure.reason = os_error_text(EFBIG);
        return false;
    }
    if (!size_error) bytes.reserve(static_cast<std::size_t>(size) + kChunk);
    for (;;) {
        const std::size_t have = bytes.size();
        if (bytes.capacity() - have < kChunk) {
            const std::size_t doubled = have < kChunk ? 2 * kChunk : 2 * have;
            bytes.reserve(std::max(have + kChunk, std::min(doubled, max_bytes + kChunk)));
        }
        bytes.resize(have + kChunk);
        errno = 0;
        const std::size_t got = std::fread(bytes.data() + have, 1, kChunk, file);
        bytes.resize(have + got);
        if (bytes.size() > max_bytes) {
            // Grew past its size while being read, or a device that never ends.
            failure.reason = os_error_text(EFBIG);
            bytes.clear();
            bytes.shrink_to_fit();
            return false;
        }
        if (got < kChunk) {
            if (std::ferror(file)) {
                // A directory opens but cannot be read (EISDIR).
                failure.reason = os_error_text(errno != 0 ? errno : EIO);
                bytes.clear();
                bytes.shrink_to_fit();
                return false;
            }
            return true;
        }
    }
}

}  // namespace tarn::host

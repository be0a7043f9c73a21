#include "tarn/host/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <sys/stat.h>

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

namespace {

constexpr std::string_view kNotAFile = "這是具名管道或通訊端，不是檔案 —— 不讀（讀它會一直等下去）";

// A path through which the shell hands over a descriptor it opened (a
// process substitution, standard input).
bool names_open_descriptor(std::string_view path) {
    return path.starts_with("/dev/fd/") || path.starts_with("/proc/self/fd/") || path == "/dev/stdin";
}

}  // namespace

std::string_view os_error_name(std::string_view reason) {
    struct Named {
        int code;
        std::string_view name;
    };
    static constexpr Named kNamed[] = {
        {ENOENT, "ENOENT"}, {EACCES, "EACCES"}, {EPERM, "EPERM"}, {EISDIR, "EISDIR"}, {ENOTDIR, "ENOTDIR"},
        {EFBIG, "EFBIG"},   {ENOSPC, "ENOSPC"}, {EROFS, "EROFS"}, {EDQUOT, "EDQUOT"}, {EIO, "EIO"},
    };
    if (reason == kNotAFile) return "NOTFILE";
    for (const Named& named : kNamed) {
        if (reason == os_error_text(named.code)) return named.name;
    }
    return {};
}

namespace {

struct ReadFailure {
    std::string reason;
};

bool read_into(std::string_view path, std::string& bytes, ReadFailure& failure, std::size_t max_bytes) {
    bytes.clear();
    const std::string name(path);
    if (name.find('\0') != std::string::npos || name.empty()) {
        failure.reason = os_error_text(name.empty() ? ENOENT : EINVAL);
        return false;
    }
    // A named pipe or a socket in a folder, or a link to one, would block
    // the open or the read until some other program writes to it: refused
    // up front. A pipe handed over as an open descriptor (/dev/fd/N) is read
    // to its end.
    struct stat info {};
    if (!names_open_descriptor(name) && ::stat(name.c_str(), &info) == 0 &&
        (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        failure.reason = kNotAFile;
        return false;
    }
    if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        failure.reason = os_error_text(EISDIR);
        return false;
    }
    errno = 0;
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        failure.reason = os_error_text(errno != 0 ? errno : EIO);
        return false;
    }
    FileCloser closer{file};
    // The file's size up front when it is known (and one byte for the line
    // feed a program without a final one gets when it is joined), so a large
    // program is neither copied while the buffer grows nor zero-filled ahead
    // of the read; a file that grows meanwhile (or has no known size) grows
    // the buffer as it is read.
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(name), size_error);
    if (!size_error && size > max_bytes) {
        failure.reason = os_error_text(EFBIG);
        return false;
    }
    if (!size_error) bytes.reserve(static_cast<std::size_t>(size) + 1);
    const auto fail = [&](int code) {
        failure.reason = os_error_text(code);
        bytes.clear();
        bytes.shrink_to_fit();
        return false;
    };
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(chunk.get(), 1, kChunk, file);
        // Grew past its size while being read, or a device that never ends.
        if (got > max_bytes - std::min(bytes.size(), max_bytes)) return fail(EFBIG);
        bytes.append(chunk.get(), got);
        if (got < kChunk) {
            // A directory opens but cannot be read (EISDIR).
            if (std::ferror(file)) return fail(errno != 0 ? errno : EIO);
            return true;
        }
    }
}

}  // namespace

Result<std::string> read_whole_file(std::string_view path, std::size_t max_bytes) {
    std::string bytes;
    ReadFailure failure;
    if (!read_into(path, bytes, failure, max_bytes)) return make_error(std::move(failure.reason));
    return bytes;
}

}  // namespace tarn::host

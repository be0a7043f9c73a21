#include "tarn/host/files.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn::host {

std::string os_error_text(int code) { return std::generic_category().message(code); }

namespace {

// A device, a named pipe or a socket: reading one may never end (a pipe
// waits for a writer, /dev/zero never runs dry), so none is read.
constexpr std::string_view kNotAFile = "這不是一般檔案（是裝置、具名管道或通訊端）—— 不讀（讀它可能永遠讀不完）";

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

// Closes the descriptor when the read ends, on every path out.
struct DescriptorCloser {
    int fd;
    ~DescriptorCloser() {
        if (fd >= 0) ::close(fd);
    }
};

bool read_into(std::string_view path, std::string& bytes, ReadFailure& failure, std::size_t max_bytes) {
    bytes.clear();
    const std::string name(path);
    if (name.find('\0') != std::string::npos || name.empty()) {
        failure.reason = os_error_text(name.empty() ? ENOENT : EINVAL);
        return false;
    }
    // The path is looked at once, by opening it: every check below asks the
    // open file, so a file replaced meanwhile (renamed over, swapped for a
    // pipe) is read or refused as what was opened. Only regular files are
    // read: a named pipe or a socket in a folder, or a link to one, would
    // block the read until some other program writes to it, and a device
    // (/dev/zero, a terminal, a disk) may never end; each is opened without
    // waiting (and without becoming the controlling terminal) and refused.
    // A pipe handed over as an open descriptor (/dev/fd/N) is read to its end.
    const bool handed_over = names_open_descriptor(name);
    errno = 0;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (handed_over ? 0 : O_NONBLOCK));
    if (fd < 0) {
        const int code = errno != 0 ? errno : EIO;
        // A socket does not open as a file at all.
        struct stat info {};
        const bool socket = code == ENXIO && ::stat(name.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
        failure.reason = socket ? std::string(kNotAFile) : os_error_text(code);
        return false;
    }
    DescriptorCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        failure.reason = os_error_text(errno != 0 ? errno : EIO);
        return false;
    }
    const bool device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
    if (device || (!handed_over && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))) {
        failure.reason = kNotAFile;
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        failure.reason = os_error_text(EISDIR);
        return false;
    }
    if (!handed_over) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // The file's size up front when it is known (and one byte for the line
    // feed a program without a final one gets when it is joined), so a large
    // program is neither copied while the buffer grows nor zero-filled ahead
    // of the read; a file that grows meanwhile (or has no known size) grows
    // the buffer as it is read.
    if (S_ISREG(info.st_mode)) {
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        if (size > max_bytes) {
            failure.reason = os_error_text(EFBIG);
            return false;
        }
        bytes.reserve(static_cast<std::size_t>(size) + 1);
    }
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
        const ssize_t got = ::read(fd, chunk.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(errno != 0 ? errno : EIO);
        }
        if (got == 0) return true;
        const auto count = static_cast<std::size_t>(got);
        // Grew past its size while being read, or a device that never ends.
        if (count > max_bytes - std::min(bytes.size(), max_bytes)) return fail(EFBIG);
        bytes.append(chunk.get(), count);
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

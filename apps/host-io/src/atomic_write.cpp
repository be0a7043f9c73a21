#include "tarn/host/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tarn/core/numbers.hpp"
#include "tarn/host/files.hpp"

namespace tarn::host {

namespace {

namespace fs = std::filesystem;

ErrorText os_error(int code) { return make_error(os_error_text(code)); }

// The file a path finally names: symbolic links are followed (relative ones
// from the folder of the link) up to a fixed depth, so the link itself is
// kept and its target replaced.
Result<fs::path> resolve_links(const fs::path& path) {
    fs::path target = path;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(target, ec);
        if (ec || !fs::is_symlink(status)) return target;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) return os_error(ec.value());
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return os_error(ELOOP);
}

// Closes the descriptor and removes the temporary file unless released.
class TemporaryFile {
public:
    TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!released_) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes the descriptor; false (errno set) when the close reports an error.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void release() { released_ = true; }

private:
    int fd_;
    std::string path_;
    bool released_ = false;
};

// Creates a fresh file beside the target. The name starts with a dot and the
// target's name so a leftover (after a power cut) is recognisable.
Result<int> create_temporary(const fs::path& folder, const std::string& target_name, std::string& temp_path) {
    const std::string prefix = "." + target_name + ".tarn-" + format_int(static_cast<std::int64_t>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = (folder / (prefix + "-" + format_int(attempt) + ".tmp")).string();
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return os_error(errno);
    }
    return os_error(EEXIST);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced does not
// undo a write that has already taken place.
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<Unit> write_file_atomically(std::string_view path, std::string_view bytes, const BeforeRenameHook& hook) {
    if (path.empty()) return os_error(ENOENT);
    if (path.find('\0') != std::string_view::npos) return os_error(EINVAL);

    Result<fs::path> resolved = resolve_links(fs::path(std::string(path)));
    if (!resolved.ok()) return std::move(resolved).error();
    const fs::path target = *resolved;
    const std::string target_name = target.filename().string();
    if (target_name.empty() || target_name == "." || target_name == "..") return os_error(EISDIR);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

    // The permission bits to keep, and a refusal of what must not be replaced.
    struct stat existing {};
    bool exists = false;
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return os_error(EISDIR);
        if (!S_ISREG(existing.st_mode)) return make_error("Not a regular file");
        exists = true;
    } else if (errno != ENOENT) {
        return os_error(errno);
    }

    std::string temp_path;
    Result<int> created = create_temporary(folder, target_name, temp_path);
    if (!created.ok()) return std::move(created).error();
    TemporaryFile temp(*created, temp_path);

    if (exists && ::fchmod(temp.fd(), existing.st_mode & 07777) != 0) return os_error(errno);
    if (!write_all(temp.fd(), bytes)) return os_error(errno);
    if (::fsync(temp.fd()) != 0) return os_error(errno);
    if (!temp.close()) return os_error(errno);
    if (hook && !hook(temp.path())) return os_error(EIO);
    if (::rename(temp.path().c_str(), target.c_str()) != 0) return os_error(errno);
    temp.release();
    sync_folder(folder);
    return Unit{};
}

Result<Unit> write_file_atomically(std::string_view path, std::string_view bytes) {
    return write_file_atomically(path, bytes, BeforeRenameHook{});
}

}  // namespace tarn::host

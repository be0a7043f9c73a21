#include "tarn/host/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>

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

// The temporary files of a target are named ".<name>.tarn-<pid>-<n>.tmp", so
// a leftover (after a power cut or a killed writer) is recognisable.
std::string temporary_prefix(const std::string& target_name) { return "." + target_name + ".tarn-"; }

// The writer's process id of a leftover temporary file of this target, when
// the name is one.
std::optional<pid_t> temporary_owner(std::string_view name, std::string_view prefix) {
    constexpr std::string_view kSuffix = ".tmp";
    if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    name.remove_suffix(kSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 >= name.size()) return std::nullopt;
    long long pid = 0;
    const char* const first = name.data();
    const auto parsed = std::from_chars(first, first + dash, pid);
    if (parsed.ec != std::errc() || parsed.ptr != first + dash || pid <= 0) return std::nullopt;
    for (char c : name.substr(dash + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// Removes the temporary files of earlier writers of this target whose
// process is gone; a live writer's file is left alone.
void remove_stale_temporaries(const fs::path& folder, const std::string& target_name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string prefix = temporary_prefix(target_name);
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<pid_t> owner = temporary_owner(entry->d_name, prefix);
        if (!owner) continue;
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Creates a fresh file beside the target; `suffix` ".tmp" for a temporary
// file, ".bak" for a backup copy (never removed as a leftover).
Result<int> create_temporary(const fs::path& folder, const std::string& target_name, std::string& temp_path,
                             std::string_view suffix = ".tmp") {
    const std::string prefix = temporary_prefix(target_name) + format_int(static_cast<std::int64_t>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = (folder / (prefix + "-" + format_int(attempt) + std::string(suffix))).string();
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

// Puts `bytes` into the file from its start and cuts it there.
bool overwrite(int fd, std::string_view bytes) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    if (!write_all(fd, bytes)) return false;
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return false;
    return ::fsync(fd) == 0;
}

// Rewrites the target through its own inode, for when a new file can take
// neither its owner nor its place: owner, group, permissions and links all
// stay. A full copy of the old bytes is made beside it first; a failed write
// puts the old bytes back, and the copy stays only when even that fails.
Result<Unit> write_in_place(const fs::path& folder, const fs::path& target, const std::string& target_name,
                            std::string_view bytes) {
    Result<std::string> read = read_whole_file(target.string());
    if (!read.ok()) return std::move(read).error();
    const std::string old = std::move(read).value();
    std::string backup_path;
    Result<int> created = create_temporary(folder, target_name, backup_path, ".bak");
    if (!created.ok()) return std::move(created).error();
    TemporaryFile backup(*created, backup_path);
    if (!write_all(backup.fd(), old) || ::fsync(backup.fd()) != 0) return os_error(errno);
    if (!backup.close()) return os_error(errno);

    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return os_error(errno);
    if (overwrite(fd, bytes)) {
        const bool closed = ::close(fd) == 0;
        if (closed) return Unit{};
        return os_error(errno);
    }
    const int failure = errno != 0 ? errno : EIO;
    const bool restored = overwrite(fd, old);
    ::close(fd);
    if (!restored) {
        backup.release();  // the only whole copy of the old file
        std::string text = os_error_text(failure);
        text += "（原檔備份在 ";
        text += backup_path;
        text += "）";
        return make_error(std::move(text));
    }
    return os_error(failure);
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

    // A file the caller may not write is not replaced behind its back, even
    // where the folder would allow a rename over it.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return os_error(errno);

    remove_stale_temporaries(folder, target_name);
    std::string temp_path;
    Result<int> created = create_temporary(folder, target_name, temp_path);
    if (!created.ok()) return std::move(created).error();
    TemporaryFile temp(*created, temp_path);

    // The new file takes over the old one's owner, group and permissions;
    // where the owner cannot be handed on, the old file is written in place.
    bool in_place = false;
    if (exists) {
        struct stat made {};
        if (::fstat(temp.fd(), &made) != 0) return os_error(errno);
        if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
            ::fchown(temp.fd(), existing.st_uid, existing.st_gid) != 0) {
            if (errno != EPERM) return os_error(errno);
            in_place = true;
        }
        if (!in_place && ::fchmod(temp.fd(), existing.st_mode & 07777) != 0) return os_error(errno);
    }
    if (!in_place) {
        if (!write_all(temp.fd(), bytes)) return os_error(errno);
        if (::fsync(temp.fd()) != 0) return os_error(errno);
    }
    if (!temp.close()) return os_error(errno);
    if (hook && !hook(temp.path())) return os_error(EIO);
    if (!in_place) {
        if (::rename(temp.path().c_str(), target.c_str()) == 0) {
            temp.release();
            sync_folder(folder);
            return Unit{};
        }
        // A shared folder with the sticky bit refuses to replace another
        // user's file by name; its contents can still be written.
        if (!exists || (errno != EPERM && errno != EACCES)) return os_error(errno);
    }
    return write_in_place(folder, target, target_name, bytes);
}

Result<Unit> write_file_atomically(std::string_view path, std::string_view bytes) {
    return write_file_atomically(path, bytes, BeforeRenameHook{});
}

}  // namespace tarn::host

// The seen file beside a watch's CSV, and the decision of a watch's first
// scan about the files an earlier watch already has rows for.

#include "tarn/cli/watch_seen.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "tarn/cli/batch_csv.hpp"
#include "tarn/cli/batch_files.hpp"
#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/core/numbers.hpp"

namespace tarn::cli {

namespace fs = std::filesystem;

std::string os_error_text(int code) { return std::generic_category().message(code); }

bool write_all(int fd, std::string_view bytes, int& error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::uint64_t> whole_length(int fd, std::uint64_t size) {
    char buffer[4096];
    std::uint64_t end = size;
    while (end > 0) {
        const std::uint64_t chunk = std::min<std::uint64_t>(end, sizeof buffer);
        const ssize_t got = ::pread(fd, buffer, chunk, static_cast<off_t>(end - chunk));
        if (got != static_cast<ssize_t>(chunk)) return std::nullopt;
        for (std::uint64_t i = chunk; i > 0; --i) {
            if (buffer[i - 1] == '\n') return end - chunk + i;
        }
        end -= chunk;
    }
    return 0;
}

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// Leads the line of a row whose report is still to be written.
constexpr std::string_view kReportPendingMark = "*";

std::string hex16(std::uint64_t value) {
    std::string out(16, '0');
    for (std::size_t i = 16; i > 0; --i, value >>= 4) out[i - 1] = kHexDigits[value & 0xF];
    return out;
}

std::optional<std::uint64_t> parse_decimal(std::string_view digits) {
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::optional<std::uint64_t> parse_hex16(std::string_view digits) {
    if (digits.size() != 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const std::size_t digit = kHexDigits.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        value = (value << 4) | digit;
    }
    return value;
}

// The whole records of a text: each ends at a line feed outside double
// quotes (a quoted path may hold one); an unfinished last record is none.
std::vector<std::string_view> whole_records(std::string_view text) {
    std::vector<std::string_view> records;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '"') {
            quoted = !quoted;
        } else if (text[at] == '\n' && !quoted) {
            records.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    return records;
}

// A CSV field as its text: outer quotes dropped, doubled quotes single, and
// the apostrophe that keeps a spreadsheet from reading a formula removed.
std::string unquoted(std::string_view field) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::string(field);
    std::string out;
    field = field.substr(1, field.size() - 2);
    for (std::size_t i = 0; i < field.size(); ++i) {
        out.push_back(field[i]);
        if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') ++i;
    }
    if (out.size() > 1 && out.front() == '\'' && std::string_view("=+-@\t\r").find(out[1]) != std::string_view::npos) {
        out.erase(0, 1);
    }
    return out;
}

// A seen file stands only beside a CSV that is a plain file: none beside a
// device or a pipe written as the CSV.
bool is_plain_file(const std::string& path) {
    std::error_code ec;
    return path.find('\0') == std::string::npos && fs::is_regular_file(fs::path(path), ec);
}

std::string joined_below(std::string_view folder, std::string_view below) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(below);
    return out;
}

}  // namespace

std::string seen_path(std::string_view csv_path) {
    std::string path(csv_path);
    path.append(".seen");
    return path;
}

std::string seen_line(const ContentStamp& content, std::string_view canonical, bool report_pending) {
    std::string line = report_pending ? std::string(kReportPendingMark) : std::string();
    line.append(format_uint(content.size));
    line.push_back(',');
    line.append(hex16(content.hash));
    line.push_back(',');
    line.append(csv_field(canonical));
    line.push_back('\n');
    return line;
}

std::optional<std::unordered_map<std::string, ContentStamp>> read_seen_file(
    const std::string& path, std::unordered_set<std::string>* reports_pending) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    std::error_code ec;
    if (!fs::exists(fs::path(path), ec)) return std::nullopt;
    std::unordered_map<std::string, ContentStamp> lines;
    const Result<std::string> read = host::read_whole_file(path);
    // A seen file that cannot be read vouches for nothing: every file is
    // analysed again, which loses no row.
    if (!read.ok()) return lines;
    for (std::string_view record : whole_records(*read)) {
        const bool pending = record.starts_with(kReportPendingMark);
        if (pending) record.remove_prefix(kReportPendingMark.size());
        const std::size_t first = record.find(',');
        if (first == std::string_view::npos) continue;
        const std::size_t second = record.find(',', first + 1);
        if (second == std::string_view::npos) continue;
        const std::optional<std::uint64_t> size = parse_decimal(record.substr(0, first));
        const std::optional<std::uint64_t> hash = parse_hex16(record.substr(first + 1, second - first - 1));
        const std::string_view field = record.substr(second + 1);
        if (!size || !hash || field.empty()) continue;
        lines.insert_or_assign(std::string(field), ContentStamp{*size, *hash});
        if (reports_pending == nullptr) continue;
        if (pending) {
            reports_pending->emplace(field);
        } else {
            reports_pending->erase(std::string(field));
        }
    }
    return lines;
}

std::optional<std::string> append_seen_lines(const std::string& path, std::string_view lines) {
    if (path.empty() || path.find('\0') != std::string::npos) return os_error_text(path.empty() ? ENOENT : EINVAL);
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return os_error_text(errno);
    int error = 0;
    struct stat info {};
    std::optional<std::uint64_t> kept;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        kept = whole_length(fd, size);
        if (!kept) {
            error = EIO;
        } else if (*kept < size && ::ftruncate(fd, static_cast<off_t>(*kept)) != 0) {
            error = errno;
        }
    }
    if (error == 0 && !write_all(fd, lines, error)) {
        // A part of a line would be read as a line of its own.
        [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(*kept));
    }
    const bool closed = ::close(fd) == 0;
    if (error != 0) return os_error_text(error);
    if (!closed) return os_error_text(errno);
    return std::nullopt;
}

bool keeps_seen_file(const std::string& csv_path) { return is_plain_file(csv_path); }

void clear_seen_file(const std::string& csv_path) {
    if (!keeps_seen_file(csv_path)) return;
    const std::string path = seen_path(csv_path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

std::string canonical_folder_path(const std::string& folder) {
    std::error_code ec;
    fs::path resolved = fs::canonical(fs::path(folder), ec);
    if (ec) resolved = fs::absolute(fs::path(folder), ec).lexically_normal();
    return resolved.string();
}

std::string canonical_program_path(std::string_view canonical_folder, std::string_view folder,
                                   std::string_view path) {
    const std::string roots[] = {std::string(folder)};
    return joined_below(canonical_folder, relative_display_name(path, roots));
}

EarlierRun::EarlierRun(const std::string& csv_path) {
    csv_exists_ = is_plain_file(csv_path);
    if (!csv_exists_) return;
    rows_ = read_written_rows(csv_path);
    seen_ = read_seen_file(seen_path(csv_path), &reports_pending_);
    // The rows name their programs as the folder was typed then, relative
    // to the working folder; each folder on the way is resolved once.
    std::unordered_map<std::string, std::optional<std::string>> folders;
    for (const std::string& field : rows_.programs) {
        const fs::path program(unquoted(field));
        const std::string name = program.filename().string();
        if (name.empty()) continue;
        const std::string parent = program.has_parent_path() ? program.parent_path().string() : std::string(".");
        auto known = folders.find(parent);
        if (known == folders.end()) {
            std::error_code resolve_error;
            const fs::path resolved = fs::canonical(fs::path(parent), resolve_error);
            known = folders.emplace(parent, resolve_error ? std::nullopt : std::optional(resolved.string())).first;
        }
        if (known->second) canonical_rows_.insert(joined_below(*known->second, name));
    }
}

bool EarlierRun::has_row(const ScannedFile& file, const std::string& canonical) const {
    return canonical_rows_.contains(canonical) || rows_.programs.contains(csv_field(display_text(file.path)));
}

bool EarlierRun::done(const ScannedFile& file, const std::string& canonical) {
    if (!has_row(file, canonical)) return false;
    if (!seen_) {
        if (file.version.modified_ns > rows_.written_ns) return false;
        const Result<std::string> read = host::read_whole_file(file.path);
        if (read.ok()) seed_.append(seen_line(ContentStamp{read->size(), content_hash(*read)}, canonical));
        return true;
    }
    const std::string field = csv_field(canonical);
    const auto line = seen_->find(field);
    if (line == seen_->end() || line->second.size != file.version.size) return false;
    const Result<std::string> read = host::read_whole_file(file.path);
    if (!read.ok() || ContentStamp{read->size(), content_hash(*read)} != line->second) return false;
    if (reports_pending_.contains(field)) reports_due_.push_back(file.path);
    return true;
}

}  // namespace tarn::cli

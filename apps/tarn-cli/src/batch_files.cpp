// Finding program files under the paths of a batch or a watched folder, and
// the short names the console shows for them.

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>
#include <system_error>

#include "tarn/cli/batch.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/machine_file.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/host/file_identity.hpp"
#include "tarn/report/helpers.hpp"

namespace tarn::cli {

namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool has_program_extension(std::string_view name, std::span<const std::string> extensions) {
    const std::optional<std::string_view> ext = file_extension(name);
    if (!ext) return false;
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& wanted) { return equal_ignoring_ascii_case(*ext, wanted); });
}

void skip(SkippedPaths* skipped, std::string path) {
    if (skipped != nullptr) skipped->add(std::move(path));
}

void collect_folder(const std::string& folder, std::span<const std::string> extensions, std::vector<std::string>& out,
                    unsigned depth, SkippedPaths* skipped) {
    // The entries stand one level deeper than the folder.
    if (depth >= kMaxSearchDepth) {
        skip(skipped, folder);
        return;
    }
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) {
        skip(skipped, folder);
        return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            skip(skipped, folder);
            return;
        }
        const fs::path& entry = it->path();
        // The entry's own type, links not followed: below the named paths a
        // link is never taken, so a link back up cannot make the walk run away.
        std::error_code type_error;
        const fs::file_status status = it->symlink_status(type_error);
        if (type_error) {
            skip(skipped, entry.string());
            continue;
        }
        // Nothing is taken under a name that is not UTF-8.
        const std::string name = entry.filename().string();
        if (!is_valid_utf8(name)) {
            skip(skipped, entry.string());
            continue;
        }
        if (fs::is_directory(status)) {
            collect_folder(entry.string(), extensions, out, depth + 1, skipped);
            continue;
        }
        // Only regular files: a FIFO or a device named like a program would
        // block or never end when read.
        if (!fs::is_regular_file(status)) continue;
        if (has_program_extension(name, extensions)) out.push_back(entry.string());
    }
}

// The next component of a path from `at` on: separators before it skipped.
std::string_view next_component(std::string_view path, std::size_t& at) {
    while (at < path.size() && path[at] == '/') ++at;
    const std::size_t start = at;
    while (at < path.size() && path[at] != '/') ++at;
    return path.substr(start, at - start);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::vector<std::string> default_extensions() {
    const std::span<const std::string_view> known = program_file_extensions();
    return {known.begin(), known.end()};
}

std::vector<std::string> parse_extensions(std::string_view value) {
    std::vector<std::string> extensions;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = value.find(',', at);
        std::string_view piece = trim_white_space(value.substr(at, comma == std::string_view::npos ? value.npos : comma - at));
        while (!piece.empty() && piece.front() == '.') piece.remove_prefix(1);
        std::string lowered(piece);
        for (char& c : lowered) c = ascii_lower(c);
        extensions.push_back(std::move(lowered));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return extensions;
}

std::vector<std::string> extensions_from_args(Args args) {
    const std::optional<std::string> value = option_value(args, "--ext");
    if (!value) return default_extensions();
    return parse_extensions(*value);
}

std::optional<std::string_view> file_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

void SkippedPaths::add(std::string path) {
    ++count;
    if (first.size() < kShown) first.push_back(std::move(path));
}

std::string skipped_line(const SkippedPaths& skipped) {
    if (skipped.count == 0) return std::string();
    std::string paths = joined(skipped.first, "、", [](const auto& path) {
        return truncate_display(terminal_name(path), SkippedPaths::kShownWidth);
    });
    if (skipped.count > skipped.first.size()) paths.append("…");
    return fill("另有 {} 個檔案或資料夾略過：{}\n", {format_uint(skipped.count), paths});
}

void collect_program_files(const std::string& path, std::span<const std::string> extensions,
                           std::vector<std::string>& out, unsigned depth, SkippedPaths* skipped) {
    if (path.empty() || path.find('\0') != std::string::npos) return;
    if (depth > kMaxSearchDepth) {
        skip(skipped, path);
        return;
    }
    std::error_code ec;
    // A path named on the command line is followed; deeper ones never are.
    const fs::file_status status = depth == 0 ? fs::status(fs::path(path), ec) : fs::symlink_status(fs::path(path), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        // Too long a path, a folder on the way that may not be entered.
        skip(skipped, path);
        return;
    }
    if (ec || !fs::exists(status)) return;
    if (fs::is_directory(status)) {
        collect_folder(path, extensions, out, depth, skipped);
        return;
    }
    if (depth == 0) {
        out.push_back(path);
        return;
    }
    if (!fs::is_regular_file(status)) return;
    const std::string name = fs::path(path).filename().string();
    if (is_valid_utf8(name) && has_program_extension(name, extensions)) out.push_back(path);
}

int compare_paths(std::string_view a, std::string_view b) {
    // A path from the root sorts after every relative one, as std::filesystem
    // orders them.
    const bool a_root = !a.empty() && a.front() == '/';
    const bool b_root = !b.empty() && b.front() == '/';
    if (a_root != b_root) return a_root ? 1 : -1;
    std::size_t ia = 0;
    std::size_t ib = 0;
    for (;;) {
        const std::string_view ca = next_component(a, ia);
        const std::string_view cb = next_component(b, ib);
        if (ca.empty() || cb.empty()) {
            if (ca.empty() && cb.empty()) return 0;
            return ca.empty() ? -1 : 1;
        }
        const int order = ca.compare(cb);
        if (order != 0) return order < 0 ? -1 : 1;
    }
}

void sort_program_files(std::vector<std::string>& files) {
    // One file reached under two spellings ("shop" and "./shop", a link) is
    // listed once, under the spelling met first.
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    std::erase_if(files, [&](const std::string& path) {
        const host::FileIdentity identity = host::file_identity(path);
        return identity.exists && !seen.emplace(identity.device, identity.inode).second;
    });
    std::stable_sort(files.begin(), files.end(),
                     [](const std::string& a, const std::string& b) { return compare_paths(a, b) < 0; });
    const auto last = std::unique(files.begin(), files.end(),
                                  [](const std::string& a, const std::string& b) { return compare_paths(a, b) == 0; });
    files.erase(last, files.end());
}

std::string relative_display_name(std::string_view path, std::span<const std::string> roots) {
    std::optional<std::string_view> best;
    for (const std::string& typed : roots) {
        std::string_view root = typed;
        while (!root.empty() && is_separator(root.back())) root.remove_suffix(1);
        if (!path.starts_with(root)) continue;
        std::string_view rest = path.substr(root.size());
        // "dir" names no folder of "dir2/x.nc".
        if (!root.empty() && !rest.empty() && !is_separator(rest.front())) continue;
        while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) continue;
        if (!best || rest.size() < best->size()) best = rest;
    }
    return std::string(best ? *best : path);
}

std::string truncate_display(std::string_view text, std::size_t width) {
    if (display_width(text) <= width) return std::string(text);
    const std::size_t room = width > 0 ? width - 1 : 0;
    // Walk back one scalar value at a time: a continuation byte belongs to the
    // character before it.
    std::size_t start = text.size();
    std::size_t used = 0;
    while (start > 0) {
        std::size_t prev = start - 1;
        while (prev > 0 && (static_cast<unsigned char>(text[prev]) & 0xC0) == 0x80 && start - prev < 4) --prev;
        std::string_view piece = text.substr(prev, start - prev);
        // Stray continuation bytes are one column each, as display_width counts them.
        const DecodedChar c = decode_utf8(text, prev);
        if (!c.valid || c.length != piece.size()) {
            prev = start - 1;
            piece = text.substr(prev, 1);
        }
        const std::size_t w = display_width(piece);
        if (used + w > room) break;
        used += w;
        start = prev;
    }
    std::string out = "…";
    out.append(text.substr(start));
    return out;
}

std::string align_right(std::string_view text, std::size_t width) {
    const std::size_t w = display_width(text);
    std::string out;
    if (w < width) out.append(width - w, ' ');
    out.append(text);
    return out;
}

}  // namespace tarn::cli

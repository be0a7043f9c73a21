#pragma once
// Finding program files for `tarn batch` and `tarn watch`: the extensions,
// the bounded search below the path arguments, their order, and the short
// names the console prints for them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/cli/options.hpp"

namespace tarn::cli {

// nc, cnc, tap, eia, min, mpf, ptp, txt.
std::vector<std::string> default_extensions();

// The extensions of the first "--ext" value: split at every comma (empty
// pieces kept), each piece trimmed, stripped of its leading dots and
// lower-cased. Without a value: the default list.
std::vector<std::string> extensions_from_args(Args args);
std::vector<std::string> parse_extensions(std::string_view value);

// The extension of a file name: the text after its last dot; none when the
// name has no dot or its only dot is the first character.
std::optional<std::string_view> file_extension(std::string_view name);

// Folders below a path named on the command line are searched this deep.
inline constexpr unsigned kMaxSearchDepth = 16;

// What a search passed over without looking inside: entries whose name is
// not UTF-8, folders that could not be listed, folders deeper than the
// search goes and paths too long to open.
struct SkippedPaths {
    static constexpr std::size_t kShown = 3;
    static constexpr std::size_t kShownWidth = 60;  // columns per path in the line
    std::uint64_t count = 0;
    std::vector<std::string> first;  // the first kShown paths

    void add(std::string path);
    friend bool operator==(const SkippedPaths&, const SkippedPaths&) = default;
};

// "另有 {n} 個檔案或資料夾略過：{paths}" and a line feed (the first paths, each
// cut to its last 60 columns, joined with "、", then "…" when there are more);
// empty when nothing was skipped.
std::string skipped_line(const SkippedPaths& skipped);

// Appends the program files found at `path`. Depth 0 is a path named on the
// command line: it is followed when it is a symbolic link, and taken whatever
// its extension when it is not a folder. Deeper down, symbolic links are
// skipped and only regular files whose extension is one of `extensions`
// (ASCII letters without regard to case) and whose name is UTF-8 are taken.
// Paths that cannot be read or listed are left out and counted in `skipped`
// when one is given.
void collect_program_files(const std::string& path, std::span<const std::string> extensions,
                           std::vector<std::string>& out, unsigned depth, SkippedPaths* skipped = nullptr);

// Orders paths component by component (repeated separators count as one) and
// drops the second of two paths that name the same components; before that,
// a path that reaches a file (device and inode) an earlier path reached.
int compare_paths(std::string_view a, std::string_view b);
void sort_program_files(std::vector<std::string>& files);
// ---- Console names ---------------------------------------------------------

// The shortest remainder of `path` below one of the roots, or the whole path
// when it lies below none of them. A root only matches at a component
// boundary: "dir" is not a prefix of "dir2/x.nc".
std::string relative_display_name(std::string_view path, std::span<const std::string> roots);

// The text itself when it is at most `width` columns wide; otherwise "…" and
// the longest tail that fits in the remaining columns.
std::string truncate_display(std::string_view text, std::size_t width);

// Spaces in front up to `width` columns; a wider text is left as it is.
std::string align_right(std::string_view text, std::size_t width);
}  // namespace tarn::cli

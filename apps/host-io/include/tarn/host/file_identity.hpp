#pragma once
// Telling whether two paths reach the same file however they are spelt, so
// that no output of a command replaces a file the same command reads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::host {

// The file a path reaches. An existing file is its device and inode, links
// followed, so a symbolic link, a hard link and another spelling of the same
// file all compare equal. A path that reaches no file yet (an output to be
// created) is its absolute, normalised spelling with the existing folders
// resolved, so two outputs naming one new file compare equal too.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string spelling;  // only when the file does not exist

    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        if (a.exists != b.exists) return false;
        if (a.exists) return a.device == b.device && a.inode == b.inode;
        return !a.spelling.empty() && a.spelling == b.spelling;
    }
};

FileIdentity file_identity(std::string_view path);

// Paths of a command's files that reach one file however they are spelt (a
// link, another spelling, the same path again): the file is read once, by
// one of them. Per path, the place of the path the file is read by when that
// is another one, else none (a path that reaches no file repeats nothing).
// The file is read by the first of its paths that is no symbolic link, else
// the first: calls reach a file by its own name, not by a link's.
std::vector<std::optional<std::size_t>> repeated_paths(std::span<const std::string> paths);

// A path named by an option ("--html"), or by its place (a program file).
struct NamedPath {
    std::string_view option;
    std::string_view path;
};

// An output that would replace an input, or another output of the command.
struct OutputClash {
    std::string_view option;  // the output's option
    std::string_view path;    // as typed
    std::optional<std::string_view> earlier_output;  // the option of the other output; absent: an input
};

// The first output, in the order given, that names an input or an output
// before it. Outputs and inputs that cannot be looked at clash with nothing:
// their own read or write reports them.
std::optional<OutputClash> find_output_clash(std::span<const NamedPath> inputs, std::span<const NamedPath> outputs);

// The one-line refusal, without a line feed:
// "--html 指到的 part.nc 是這次要讀的檔案 —— 不寫入，請換一個輸出路徑".
std::string output_clash_message(const OutputClash& clash);

}  // namespace tarn::host

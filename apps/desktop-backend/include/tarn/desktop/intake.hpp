#pragma once
// Program intake: reading the user's program files, the one program text of
// a request (`paths` or `texts`), and the description of a picked file that
// the page's intake shows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarn/core/result.hpp"
#include "tarn/core/syntax_options.hpp"

namespace tarn::desktop {

// Above this many bytes `inspect` describes a file without its text, so the
// reply to the page stays bounded.
inline constexpr std::uint64_t kInspectTextLimit = 16777216;

inline constexpr std::string_view kNoProgramText = "沒有可分析的檔案";

inline constexpr std::size_t kMaxProgramBytes = 0xFFFFFFFFu;
inline constexpr std::string_view kProgramTooLarge = "這些檔案合起來超過 4 GiB，無法分析";

// A program file read whole and decoded.
struct ProgramFile {
    std::uint64_t bytes = 0;  // the length as read
    std::string text;         // UTF-8; each ill-formed sequence one U+FFFD, a byte-order mark kept
};

// The bytes as UTF-8 text: each ill-formed sequence one U+FFFD, exactly as
// decode_utf8_lossy, but well-formed bytes are handed back without a copy.
std::string decode_program_bytes(std::string bytes);

// Reads the file whole and decodes it, or fails with "讀不到 {path}：{reason}",
// the path as given and the operating system's text.
Result<ProgramFile> read_program_file(std::string_view path);

// The item at `index` of the request: from `texts` when the index is below
// its length, else the file at that index of `paths` read and decoded, else
// kNoProgramText.
Result<std::string> program_text_at(std::span<const std::string> paths, std::span<const std::string> texts,
                                    std::size_t index);

// The program text of a request: the items of `texts` when it is not empty,
// else the files of `paths`, in order, each ended by a line feed where it
// has none (an empty item gives one empty line). kNoProgramText when there is
// no item; the first file that cannot be read ends the join with its message.
// The engine addresses a program with 32-bit byte offsets, so a joined text
// longer than `max_bytes` fails with kProgramTooLarge.
Result<std::string> join_program_texts(std::span<const std::string> paths, std::span<const std::string> texts,
                                       std::size_t max_bytes = kMaxProgramBytes);

// The part of a path after its last backslash or slash (both count, on every
// system, as on the page); the whole path when it has neither.
std::string_view file_name_of(std::string_view path);

// Line feeds, plus one when the text does not end with one; 0 for an empty
// text; 4294967295 when larger.
std::uint32_t text_line_count(std::string_view text);

// One element of the `inspect` reply, keys in the order path, name, bytes,
// lines, hasProgramEnd, text (null above kInspectTextLimit bytes). The
// program end is looked for in the whole text with `syntax`.
nlohmann::ordered_json inspected_file(std::string_view path, ProgramFile file, const SyntaxOptions& syntax);

}  // namespace tarn::desktop

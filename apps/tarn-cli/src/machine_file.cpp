#include "tarn/cli/machine_file.hpp"

#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn::cli {

// The reader quotes values from the file in its messages, and a quoted text
// may hold a line break (a "\n" escape): shown as an escape, the message
// stays one line.
namespace {

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            out.append("\\n");
        } else if (c == '\r') {
            out.append("\\r");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string machine_problem(const ConfigError& error, std::string_view path) {
    // A file that could not be read names itself in the message already.
    if (error.parts.empty()) return fill("機台設定檔有問題：{}\n", {one_line(error.display())});
    return fill("機台設定檔 {} 有問題：{}\n", {display_text(path), one_line(error.display())});
}

ConfigResult<Machine> load_machine_file(std::string_view path) {
    const Result<std::string> read = host::read_whole_file(path);
    if (!read.ok()) return ConfigError{std::string(), fill("無法讀取 {}：{}", {display_text(path), read.error().text})};
    const std::string& bytes = *read;
    if (!is_valid_utf8(bytes)) {
        return ConfigError{std::string(), fill("無法讀取 {}：{}", {display_text(path), "檔案不是有效的 UTF-8 文字"})};
    }
    return parse_machine(bytes);
}

}  // namespace tarn::cli

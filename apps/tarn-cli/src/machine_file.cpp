#include "tarn/cli/machine_file.hpp"

#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn::cli {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const DecodedChar c = decode_utf8(bytes, at);
        if (!c.valid) return false;
        at += c.length;
    }
    return true;
}

ConfigResult<Machine> load_machine_file(std::string_view path) {
    std::string bytes;
    ReadFailure failure;
    if (!read_whole_file(path, bytes, failure)) {
        return ConfigError{std::string(), fill("無法讀取 {}：{}", {display_text(path), failure.reason})};
    }
    if (!is_valid_utf8(bytes)) {
        return ConfigError{std::string(), fill("無法讀取 {}：{}", {display_text(path), "檔案不是有效的 UTF-8 文字"})};
    }
    return parse_machine(bytes);
}

}  // namespace tarn::cli

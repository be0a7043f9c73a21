#include "text_lines.hpp"

#include "tarn/core/unicode.hpp"

namespace tarn::calibrate_detail {

std::size_t leading_white_space(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const DecodedChar c = decode_utf8(text, at);
        if (!c.valid || !is_white_space(c.value)) break;
        at += c.length;
    }
    return at;
}

std::string_view trim_leading(std::string_view text) { return text.substr(leading_white_space(text)); }

std::string_view trim_trailing(std::string_view text) {
    if (ends_in_non_white_space(text)) return text;
    // Scan forward (UTF-8 cannot be decoded backwards safely when invalid)
    // and remember where the last character that is not white space ends.
    std::size_t at = 0;
    std::size_t keep = 0;
    while (at < text.size()) {
        const DecodedChar c = decode_utf8(text, at);
        const std::size_t step = c.length == 0 ? 1 : c.length;
        at += step;
        if (!c.valid || !is_white_space(c.value)) keep = at;
    }
    return text.substr(0, keep);
}

std::string_view strip_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace tarn::calibrate_detail

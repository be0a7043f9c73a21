#include "file_map.hpp"

#include "tarn/core/unicode.hpp"

namespace tarn {
namespace {

constexpr std::string_view kBadLine = "檔案對照表的這一行格式不對：";
constexpr std::string_view kBadNumber = "檔案對照表的行號不是數字：";

// An unsigned 32-bit decimal: at most one leading '+', then one or more ASCII
// digits and nothing else.
bool read_u32(std::string_view field, std::uint32_t& out) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return false;
    std::uint64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

ErrorText line_error(std::string_view message, std::string_view line) {
    std::string text;
    text.reserve(message.size() + line.size());
    text.append(message);
    text.append(line);
    return make_error(std::move(text));
}

}  // namespace

Result<FileMap> parse_file_map(std::string_view text) {
    FileMap map;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const bool has_lf = end != std::string_view::npos;
        if (!has_lf) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = has_lf ? end + 1 : text.size();
        if (has_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trim_white_space(line).empty()) continue;

        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) return line_error(kBadLine, line);
        const std::size_t tab3 = line.find('\t', tab2 + 1);
        const std::string_view first = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string_view count =
            line.substr(tab2 + 1, tab3 == std::string_view::npos ? std::string_view::npos : tab3 - tab2 - 1);

        FileMapEntry entry;
        if (!read_u32(first, entry.start_line) || !read_u32(count, entry.lines)) {
            return line_error(kBadNumber, line);
        }
        entry.name = std::string(line.substr(0, tab1));
        map.push_back(std::move(entry));
    }
    return map;
}

void mend_file_map_name(std::string& name) {
    for (char& c : name) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
}

}  // namespace tarn

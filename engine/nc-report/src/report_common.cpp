#include "report_common.hpp"

#include "localized.hpp"
#include "report_texts.hpp"
#include "tarn/core/numbers.hpp"

namespace tarn {

std::string tool_label(std::uint32_t tool, std::span<const std::string> tool_names, Lang lang) {
    if (tool == 0) return std::string(pick(lang, kUnspecifiedTool));
    if (tool >= kNamedToolBase) {
        const std::size_t k = tool - kNamedToolBase;
        if (k < tool_names.size()) return tool_names[k];
    }
    return "T" + format_uint(tool);
}

const FileMapEntry* file_of_line(std::span<const FileMapEntry> file_map, std::uint32_t source_line) {
    for (const FileMapEntry& entry : file_map) {
        const std::uint64_t first = entry.start_line;
        if (first <= source_line && source_line < first + entry.lines) return &entry;
    }
    return nullptr;
}

std::string located_diagnostic_line(const Diagnostic& diagnostic, std::span<const FileMapEntry> file_map) {
    std::string display = diagnostic_line(diagnostic);
    const FileMapEntry* entry = file_of_line(file_map, diagnostic.pos.line);
    if (entry == nullptr) return display;
    const std::string prefix = "L" + format_uint(diagnostic.pos.line);
    const std::size_t at = display.find(prefix);
    if (at == std::string::npos) return display;
    std::string located = entry->name;
    located += ":L";
    located += format_uint(std::uint64_t{diagnostic.pos.line} - entry->start_line + 1);
    display.replace(at, prefix.size(), located);
    return display;
}

}  // namespace tarn

#include "tarn/desktop/intake.hpp"

#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "tarn/host/file_identity.hpp"
#include "tarn/host/files.hpp"
#include "tarn/macro/program_reading.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/session/pipeline.hpp"

#include "inspected_file.hpp"

namespace tarn::desktop {

Rejection no_program() { return Rejection{std::string(kNoProgramText), std::string(kNoProgramCode)}; }

Result<ProgramFile, Rejection> read_program_file(std::string_view path) {
    ProgramFile file;
    {
        Result<std::string> read = host::read_whole_file(path);
        if (!read.ok()) return unreadable_file(path, read.error().text);
        std::string bytes = std::move(read).value();
        file.bytes = bytes.size();
        file.text = decode_program_bytes(std::move(bytes));
    }  // the raw bytes go before the caller works on the text
    return file;
}

Result<std::string, Rejection> program_text_at(std::span<const std::string> paths, std::span<const std::string> texts,
                                               std::size_t index) {
    if (index < texts.size()) return texts[index];
    if (index < paths.size()) {
        Result<ProgramFile, Rejection> file = read_program_file(paths[index]);
        if (!file.ok()) return std::move(file).error();
        return std::move(file.value().text);
    }
    return no_program();
}

Result<ProgramSet, Rejection> request_program_set(ControllerFamily family, std::span<const std::string> names,
                                                  std::span<const std::string> paths,
                                                  std::span<const std::string> texts) {
    const std::size_t n = texts.empty() ? paths.size() : texts.size();
    if (n == 0) return no_program();
    // With texts sent, the paths are never read.
    const std::span<const std::string> files = texts.empty() ? paths : std::span<const std::string>();
    const std::vector<std::optional<std::size_t>> repeated = host::repeated_paths(files);
    ProgramSet set(family);
    const auto name_at = [&](std::size_t i) {
        if (i < names.size()) return names[i];
        if (i < paths.size()) return std::string(file_name_of(paths[i]));
        return std::string();
    };
    std::vector<std::size_t> place(n, 0);  // per item read, the set's file it is
    for (std::size_t i = 0; i < n; ++i) {
        if (i < repeated.size() && repeated[i]) continue;
        Result<std::string, Rejection> item = program_text_at(files, texts, i);
        if (!item.ok()) return std::move(item).error();
        place[i] = set.size();
        set.add(name_at(i), std::move(item).value());
    }
    // The same file under another path: read once, reached by this name too.
    for (std::size_t i = 0; i < repeated.size(); ++i) {
        if (!repeated[i]) continue;
        const std::string name = name_at(i);
        if (name != name_at(*repeated[i])) set.add_alias(place[*repeated[i]], name);
    }
    return set;
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

nlohmann::ordered_json inspected_file(std::string_view path, ProgramFile file, const SyntaxOptions& syntax) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["path"] = std::string(path);
    entry["name"] = std::string(file_name_of(path));
    entry["bytes"] = file.bytes;
    // Read in the lines the run reads it in (lone carriage returns end
    // lines there); the text goes back as it was read.
    std::string store;
    const std::string_view read = cr_mended(file.text, store);
    entry["lines"] = program_line_count(read);
    entry["hasProgramEnd"] = has_program_end(read, syntax);
    // The programs it calls, one name a line (no name holds a line feed):
    // which files of a set are subprogram files.
    // The programs it holds, the same way: a call reaches the file by them.
    const ProgramReading scanned = read_program(read, syntax);
    const auto lines_of = [](const std::vector<std::string>& names) {
        std::string lines;
        for (const std::string& name : names) {
            if (!lines.empty()) lines.push_back('\n');
            lines += name;
        }
        return lines;
    };
    entry["calls"] = lines_of(scanned.calls);
    entry["held"] = lines_of(scanned.held);
    if (file.bytes <= kInspectTextLimit) {
        entry["text"] = std::move(file.text);
    } else {
        entry["text"] = nullptr;
    }
    return entry;
}

bool is_folder_path(std::string_view path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(std::string(path)), error);
}

nlohmann::ordered_json inspected_folder(std::string_view path) {
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.remove_suffix(1);
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["path"] = std::string(path);
    entry["name"] = std::string(file_name_of(trimmed));
    entry["folder"] = true;
    return entry;
}

}  // namespace tarn::desktop

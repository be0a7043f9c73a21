// `tarn estimate`: reads the program files, decides between one joined
// program and separate operations by which files end the program, and runs
// the joined mode itself.

#include "tarn/cli/estimate.hpp"

#include "estimate_modes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "tarn/cli/commands.hpp"
#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/session_args.hpp"
#include "tarn/core/dialect.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/macro/scan.hpp"

namespace tarn::cli {

namespace {

constexpr std::uint32_t kMaxLine = std::numeric_limits<std::uint32_t>::max();

std::optional<std::vector<ProgramFile>> read_programs(const std::vector<std::string>& paths, Streams io) {
    std::vector<ProgramFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        std::optional<std::string> content = read_or_report(path, io);
        if (!content) return std::nullopt;
        files.push_back(ProgramFile{program_file_name(path), std::move(*content), std::nullopt});
    }
    return files;
}

// Marks every file with whether it ends the program; answers how many do.
std::size_t count_program_ends(std::span<ProgramFile> files, ControllerFamily family) {
    const SyntaxOptions syntax = dialect_options(family).syntax;
    std::size_t ends = 0;
    for (ProgramFile& file : files) {
        file.ends_program = has_program_end(file.content, syntax);
        if (*file.ends_program) ++ends;
    }
    return ends;
}

bool needs_line_feed(std::string_view content) { return content.empty() || content.back() != '\n'; }

// The files' bytes one after another, each ended with a line feed. The first
// file's buffer becomes the joined text, so a single program is held once;
// every other file is released as soon as it has been copied.
std::string join_programs(std::vector<ProgramFile>& files) {
    std::size_t total = 0;
    for (const ProgramFile& file : files) total += file.content.size() + 1;
    const bool first_needs_feed = needs_line_feed(files.front().content);
    std::string joined = std::move(files.front().content);
    if (joined.capacity() < total) joined.reserve(total);
    if (first_needs_feed) joined.push_back('\n');
    for (std::size_t i = 1; i < files.size(); ++i) {
        std::string& content = files[i].content;
        joined.append(content);
        if (needs_line_feed(content)) joined.push_back('\n');
        std::string().swap(content);
    }
    return joined;
}

// One program, or a main program with subprogram files, as one text.
ExitStatus estimate_joined(std::vector<ProgramFile> files, std::string_view first_path, Session& session, Args args,
                           Streams io) {
    // A misspelt section ends the command before anything else is printed.
    OrStatus<std::optional<ReportOptions>> report_options = parse_report_options(args, io);
    if (!report_options.ok()) return report_options.error();

    if (files.size() > 1) {
        print_line(io.out, fill("偵測到 {} 個檔案，其中只有一個含程式結束 —— 視為一支主程式加子程式檔，串接後分析。",
                                {format_uint(files.size())}));
    }
    const std::optional<double> cam = cam_seconds_of(args, io);
    if (Result<Unit> mapped = session.set_file_map(file_map_text(files)); !mapped.ok()) {
        print_line(io.err, fill("內部錯誤：{}", {mapped.error().text}));
        return kStatusFailure;
    }
    session.set_program_name(terminal_name(first_path));
    if (*report_options) session.report_options = std::move(**report_options);

    const std::optional<std::string> html = option_value(args, "--html");
    const std::optional<std::string> xlsx = option_value(args, "--xlsx");
    {
        const std::string joined = join_programs(files);
        // The one file that ends the program is part of the joined text,
        // each file on lines of its own: the text ends the program.
        session.known_program_end = true;
        session.estimate(joined, cam, RunOutputs{false, html.has_value(), xlsx.has_value()});
    }
    const Analysis& analysis = *session.last_analysis;
    if (html && !write_report_file(ReportFile::Html, analysis, *html,
                                   fill("HTML 報告已寫入 {}\n", {display_text(*html)}), io)) {
        return kStatusFailure;
    }
    if (xlsx && !write_report_file(ReportFile::Workbook, analysis, *xlsx,
                                   fill("Excel 活頁簿已寫入 {}\n", {display_text(*xlsx)}), io)) {
        return kStatusFailure;
    }
    print_out(io, analysis.text_report);
    return analysis.error_count > 0 ? kStatusFailure : kStatusOk;
}

}  // namespace

std::vector<std::string> positional_paths(Args args) {
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word.rfind("--", 0) == 0) {
            if (option_takes_value(word)) ++i;
            continue;
        }
        paths.push_back(word);
    }
    return paths;
}

std::string program_file_name(std::string_view path) {
    std::string_view rest = path;
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    const std::size_t slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || last == "/") return terminal_name(path);
    return terminal_name(last);
}

std::uint32_t program_line_count(std::string_view content) {
    if (content.empty()) return 1;
    std::uint64_t lines = 0;
    const char* p = content.data();
    const char* const end = p + content.size();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(hit) + 1;
    }
    if (content.back() != '\n') ++lines;
    if (lines > kMaxLine) return 1;
    return static_cast<std::uint32_t>(lines);
}

std::string file_map_text(std::span<const ProgramFile> files) {
    std::string text;
    std::uint64_t start = 1;
    for (const ProgramFile& file : files) {
        for (const char c : file.name) text.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
        const std::uint32_t lines = program_line_count(file.content);
        text.push_back('\t');
        text += format_uint(std::min<std::uint64_t>(start, kMaxLine));
        text.push_back('\t');
        text += format_uint(lines);
        text.push_back('\n');
        start += lines;
    }
    return text;
}

std::optional<double> cam_seconds_of(Args args, Streams io) {
    const std::optional<std::string> value = option_value(args, "--cam");
    if (!value) return std::nullopt;
    const std::optional<double> seconds = parse_decimal(*value);
    if (seconds && std::isfinite(*seconds)) return seconds;
    print_line(io.err, fill("--cam 的值「{}」不是秒數 —— 這次不比較 CAM 預估", {display_text(*value)}));
    return std::nullopt;
}

ExitStatus estimate_command(Args args, Streams io) {
    if (args.size() <= 1) return usage_error(io);
    const std::vector<std::string> paths = positional_paths(args);
    if (paths.empty()) return usage_error(io);
    std::optional<std::vector<ProgramFile>> files = read_programs(paths, io);
    if (!files) return kStatusFailure;
    OrStatus<Session> session = session_from_args(args, io);
    if (!session.ok()) return session.error();

    const std::size_t ends = count_program_ends(*files, session->controller);
    if (ends == 1) return estimate_joined(std::move(*files), paths.front(), *session, args, io);
    const std::string count = format_uint(files->size());
    if (ends > 0) {
        print_line(io.out, fill("偵測到 {} 個檔案，各自含程式結束 —— 視為獨立工序，逐一分析後加總。", {count}));
    } else {
        print_line(io.out, fill("偵測到 {} 個檔案，沒有一個含程式結束（M02／M30）—— "
                                "視為各自獨立的工序程式（以 M99 收尾的那一種），逐一分析後加總。",
                                {count}));
    }
    return run_operations(*files, *session, args, io);
}

}  // namespace tarn::cli

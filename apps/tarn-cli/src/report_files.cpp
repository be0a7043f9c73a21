// Writing the HTML report and the workbook of a run to the files the
// options name.

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "tarn/cli/estimate.hpp"
#include "tarn/cli/format.hpp"

namespace tarn::cli {

namespace {

std::string_view report_bytes(ReportFile kind, const Analysis& analysis) {
    if (kind == ReportFile::Html) return analysis.html_report;
    return std::string_view(reinterpret_cast<const char*>(analysis.xlsx_workbook.data()),
                            analysis.xlsx_workbook.size());
}

// Creates or replaces the whole file; the reason of a failure, or nothing.
std::optional<std::string> write_whole_file(const std::string& path, std::string_view bytes) {
    if (path.empty()) return std::generic_category().message(ENOENT);
    if (path.find('\0') != std::string::npos) return std::generic_category().message(EINVAL);
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::generic_category().message(errno != 0 ? errno : EIO);
    const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    int error = 0;
    if (written != bytes.size() || std::fflush(file) != 0) error = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) return std::generic_category().message(error);
    return std::nullopt;
}

}  // namespace

bool write_report_file(ReportFile kind, const Analysis& analysis, const std::string& path, std::string_view notice,
                       Streams io) {
    if (std::optional<std::string> reason = write_whole_file(path, report_bytes(kind, analysis))) {
        print_err(io, fill("無法寫入 {}：{}\n", {display_text(path), *reason}));
        return false;
    }
    print_err(io, notice);
    return true;
}

}  // namespace tarn::cli

// Writing the HTML report and the workbook of a run to the files the
// options name.

#include <string>

#include "tarn/cli/atomic_write.hpp"
#include "tarn/cli/estimate.hpp"

namespace tarn::cli {

namespace {

std::string_view report_bytes(ReportFile kind, const Analysis& analysis) {
    if (kind == ReportFile::Html) return analysis.html_report;
    return std::string_view(reinterpret_cast<const char*>(analysis.xlsx_workbook.data()),
                            analysis.xlsx_workbook.size());
}

}  // namespace

bool write_report_file(ReportFile kind, const Analysis& analysis, const std::string& path, std::string_view notice,
                       Streams io, const host::BeforeRenameHook& hook) {
    if (!write_or_report(path, report_bytes(kind, analysis), io, hook)) return false;
    print_err(io, notice);
    return true;
}

}  // namespace tarn::cli

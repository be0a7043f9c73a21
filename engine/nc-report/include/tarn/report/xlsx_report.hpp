#pragma once
// The workbook of one finished run: a summary sheet, one sheet per report
// section that has content and is shown, and one sheet per operation of a
// several-operation run, with numbers written as numbers.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/file_map_entry.hpp"
#include "tarn/report/operation_view.hpp"
#include "tarn/report/options.hpp"
#include "tarn/report/xlsx_package.hpp"

namespace tarn {

// Operation sheets are written for runs of this many operations at most.
inline constexpr std::size_t kMaxOperationSheets = 20;

// The sheets of the workbook, in order (what render_xlsx packs).
std::vector<Sheet> workbook_sheets(std::string_view program_name, const Machine& machine,
                                   const Breakdown& breakdown, const SemanticUse& semantic_use,
                                   const DiagnosticList& diagnostics, std::optional<double> cam_seconds,
                                   std::span<const FileMapEntry> file_map, std::span<const double> operation_times,
                                   std::span<const OperationView> operations, const ReportOptions& options,
                                   Lang lang);

// The XLSX package bytes of the workbook. Pure: equal inputs give equal
// bytes; it never fails. cam_seconds: an outside estimate to compare
// against; operation_times: seconds per file of a several-operation run, in
// file-map order (empty otherwise).
std::vector<std::uint8_t> render_xlsx(std::string_view program_name, const Machine& machine,
                                      const Breakdown& breakdown, const SemanticUse& semantic_use,
                                      const DiagnosticList& diagnostics, std::optional<double> cam_seconds,
                                      std::span<const FileMapEntry> file_map,
                                      std::span<const double> operation_times,
                                      std::span<const OperationView> operations, const ReportOptions& options,
                                      Lang lang);

}  // namespace tarn

#pragma once
// The plain-text report of one finished run, aligned for a monospaced console.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/file_map_entry.hpp"

namespace tarn {

// Renders the report. Pure: equal inputs give equal text; it never fails.
// cam_seconds: an outside estimate to compare against, when there is one.
// operation_times: seconds per file of a several-operation run, in file-map
// order (empty otherwise).
std::string render_text(std::string_view program_name, const Machine& machine,
                        const Breakdown& breakdown, const SemanticUse& semantic_use,
                        const DiagnosticList& diagnostics, std::optional<double> cam_seconds,
                        std::span<const FileMapEntry> file_map,
                        std::span<const double> operation_times, Lang lang);

}  // namespace tarn

#pragma once
// The records of a run that the Session keeps and the front ends read: the
// outputs a run renders, one program of a several-operation run, and what
// the report writers were handed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/file_map_entry.hpp"
#include "tarn/report/operation_view.hpp"

namespace tarn {

// What a run renders besides the plain-text report, which is always made.
struct RunOutputs {
    bool trajectory = false;  // record the toolpath and encode its samples
    bool html = false;        // render the HTML report
    bool xlsx = false;        // render the XLSX workbook

    friend bool operator==(const RunOutputs&, const RunOutputs&) = default;
};

// One program of a several-operation run.
struct Operation {
    std::optional<std::string> name;  // the file-map entry at the same position, when it has a name
    std::uint32_t lines = 0;          // line count in the joined numbering
    Breakdown breakdown;
    DiagnosticList diagnostics;
    SemanticUse semantic_use;
    double total = 0.0;               // s: cutting + rapid + idle
    std::optional<std::string> png;   // 3-D snapshot as a PNG data URL, set by a front end
    std::vector<std::uint8_t> trajectory;  // its own toolpath samples, when the run recorded them
    // Run with subprogram files after its text: the files of that run, in
    // whose numbering its diagnostics are; empty otherwise.
    FileMap files;
};

// What the last run handed to the report writers besides its Analysis, kept
// so that the HTML report and the workbook can be rendered again later with
// other report options.
struct ReportInputs {
    std::string program_label;  // the name printed on the reports' program line
    FileMap files;              // name, first line and line count of every file
    bool several_operations = false;
};

// What the report writers see of the operations: one view per record, in
// order, pointing into `operations` (which must outlive the views).
std::vector<OperationView> operation_views(std::span<const Operation> operations);

}  // namespace tarn

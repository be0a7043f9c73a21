#pragma once
// The result of one estimate run: times and counts, limit attribution, the
// Breakdown, the travel envelope, what the program refers to, diagnostics
// with their summaries, the calibration label, the rendered reports and the
// recorded toolpath. Built whole at the end of a run; the front ends read
// its fields directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/left_out.hpp"
#include "tarn/toolpath/layout.hpp"
#include "tarn/toolpath/sample.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/session/requirements.hpp"

namespace tarn {

// One distinct (code, severity name) pair among the stored diagnostics and
// how many stored records carry it (a record's own repeat count not added).
// The findings a full list dropped follow, one entry per severity name under
// the code kNotKeptCode.
struct DiagnosticCount {
    std::string code;
    std::string severity;  // severity_name
    std::uint64_t count = 0;

    friend bool operator==(const DiagnosticCount&, const DiagnosticCount&) = default;
};

// One diagnostic as the front ends list it.
struct DiagnosticLine {
    std::string message;
    std::string code;
    std::string severity;  // severity_name
    std::uint32_t line = 0;
    std::uint32_t count = 1;
    std::vector<std::uint32_t> also;  // further source lines of the same finding

    friend bool operator==(const DiagnosticLine&, const DiagnosticLine&) = default;
};

// The code of the counts of dropped findings.
inline constexpr std::string_view kNotKeptCode = "diag.not-kept";
// The error finding of a time beyond what can be computed.
inline constexpr std::string_view kTimeOutOfRangeCode = "interp.time-out-of-range";

// At most this many diagnostic lines are listed.
inline constexpr std::size_t kMaxDiagnosticLines = 50;

// "info", "ignored", "warning", "error"; a fatal finding is listed as "error".
std::string_view severity_name(Severity severity);

struct Analysis {
    // ---- Rendered outputs ----------------------------------------------------
    std::string text_report;  // the plain-text report, or the message of a run that could not start
    std::string html_report;
    std::vector<std::uint8_t> xlsx_workbook;
    std::vector<std::uint8_t> trajectory;  // TRAJECTORY_STRIDE bytes per point
    // Machine axis positions X..C per trajectory point; only for machines
    // whose kinematic chain moves the workpiece.
    std::vector<std::array<float, 6>> trajectory_axis_positions;

    // ---- Times and counts (copied from the Breakdown when the run ends) ----
    double total_seconds = 0.0;  // (cut + rapid) + idle
    double cut_seconds = 0.0;
    double rapid_seconds = 0.0;
    double idle_seconds = 0.0;
    double ideal_seconds = 0.0;
    std::uint64_t rapid_segments = 0;
    std::uint32_t tool_changes = 0;
    std::array<double, kLimitCauseCount> limit_seconds{};
    std::array<std::uint64_t, kLimitCauseCount> limit_counts{};
    std::uint64_t source_lines = 0;
    std::uint64_t blocks_executed = 0;
    std::uint64_t error_count = 0;    // diagnostics of severity error or fatal, stored or dropped
    // A time of the run (or of an earlier operation) came out infinite, NaN
    // or at 2^53 s or more: the error finding interp.time-out-of-range names
    // the line, and no figure of the run is an estimate.
    bool time_out_of_range = false;
    std::uint64_t warning_count = 0;  // diagnostics of severity warning, stored or dropped

    // ---- Structure and context -----------------------------------------------
    Breakdown breakdown;
    AxisRanges machine_envelope;               // machine coordinates, per axis X..C
    std::vector<std::uint32_t> axes_over_travel;  // axis letters, in axis order
    Requirements requirements;
    SemanticUse semantic_use;
    std::string calibration_label;
    std::optional<double> cam_seconds;
    bool several_operations = false;
    std::vector<double> operation_times;  // own time per operation so far; this run's last
    std::uint32_t next_line_offset = 0;

    // ---- Diagnostics -------------------------------------------------------
    DiagnosticList diagnostics;
    std::vector<DiagnosticCount> diagnostic_counts;  // order of first appearance
    std::vector<DiagnosticLine> diagnostic_lines;    // at most kMaxDiagnosticLines, worst first
    // The machining the run left out of its total, decided from its findings.
    LeftOutMachining left_out;

    // The result of a run that could not start: `message` as the text report,
    // everything else empty or zero.
    static Analysis failed(std::string message);
};

// The summaries of a diagnostics list: one count per (code, severity name)
// in order of first appearance, and the first kMaxDiagnosticLines records
// after a stable sort by decreasing severity.
std::vector<DiagnosticCount> diagnostic_counts(const DiagnosticList& diagnostics);
std::vector<DiagnosticLine> diagnostic_lines(const DiagnosticList& diagnostics);

}  // namespace tarn

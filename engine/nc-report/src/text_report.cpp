#include "tarn/report/text_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "tarn/core/left_out.hpp"
#include "tarn/core/localized.hpp"
#include "report_common.hpp"
#include "report_texts.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/version.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/report/left_out_note.hpp"

namespace tarn {
namespace {

using namespace report_text;
using report_detail::fixed;


// ---- formatting ---------------------------------------------------------------

void append_right(std::string& out, std::string_view text, std::size_t columns) {
    const std::size_t width = display_width(text);
    if (width < columns) out.append(columns - width, ' ');
    out += text;
}

void append_left(std::string& out, std::string_view text, std::size_t columns) { append_padded(out, text, columns); }

// A share as "12.3%" right-aligned in five columns before the sign; one of
// a time that is no time as "—" in the same six columns.
void append_percent(std::string& out, double share) {
    if (!std::isfinite(share)) {
        append_right(out, "—", 6);
        return;
    }
    append_right(out, fixed(share * 100.0, 1), 5);
    out += '%';
}

std::size_t widest(Lang lang, std::span<const LocalizedText> labels) {
    std::size_t w = 0;
    for (const LocalizedText& label : labels) w = std::max(w, display_width(pick_text(lang, label)));
    return w;
}

std::string fill(Lang lang, const LocalizedText& text, std::initializer_list<MessageArg> args) {
    return fill_placeholders(pick_text(lang, text), args);
}

void line(std::string& out, std::string_view text) {
    out += text;
    out += '\n';
}

// ---- the report -----------------------------------------------------------------

struct Report {
    std::string& out;
    Lang lang;
    const Machine& machine;
    const Breakdown& breakdown;
    double total = 0.0;

    std::string_view text(const LocalizedText& t) const { return pick_text(lang, t); }

    // Below 9.95 s one decimal and a unit, from there the long form.
    void append_short_duration(double seconds) const {
        if (seconds < 9.95 && seconds >= 0.0) {
            out += fill_placeholders(text(kShortSeconds), {MessageArg{"s", fixed(seconds, 1)}});
        } else {
            append_duration(out, seconds, lang);
        }
    }
    std::string short_duration(double seconds) const {
        std::string s;
        Report copy{s, lang, machine, breakdown, total};
        copy.append_short_duration(seconds);
        return s;
    }
    double share_of_total(double seconds) const { return report_detail::time_share(seconds, total); }
};

void write_header(Report& r, std::string_view program_name, std::span<const FileMapEntry> file_map,
                  std::span<const double> operation_times) {
    std::string& out = r.out;
    line(out, r.text(kTitle));
    out.append(46, '=');
    out += '\n';
    const std::array<LocalizedText, 5> labels = {kProgramLabel, kMachineLabel, kCalibrationLabel, kVersionLabel,
                                                 kFilesLabel};
    const std::size_t w = widest(r.lang, labels) + 4;
    append_padded(out, r.text(kProgramLabel), w);
    line(out, program_name);
    append_padded(out, r.text(kMachineLabel), w);
    line(out, r.machine.name);
    append_padded(out, r.text(kCalibrationLabel), w);
    line(out, calibration_label(r.machine.calibration, r.lang));
    append_padded(out, r.text(kVersionLabel), w);
    line(out, kVersion);
    if (file_map.size() >= 2) {
        append_padded(out, r.text(kFilesLabel), w);
        line(out, fill(r.lang, kFilesValue, {MessageArg{"n", format_uint(file_map.size())}}));
        for (std::size_t i = 0; i < file_map.size(); ++i) {
            const FileMapEntry& entry = file_map[i];
            out += "  ";
            append_padded(out, entry.name, 28);
            out += ' ';
            append_padded(out, fill(r.lang, kLineCount, {MessageArg{"n", format_uint(entry.lines)}}), 14);
            if (i < operation_times.size() && r.total > 0.0) {
                const double t = operation_times[i];
                append_padded(out, format_duration(t, r.lang), 16);
                out += "  ";
                append_percent(out, report_detail::time_share(t, r.total));
            }
            out += '\n';
        }
    }
    out += '\n';
}

// The estimate line, and beside the total what the run left out of it.
void write_estimate(Report& r, std::optional<double> cam_seconds, const DiagnosticList& diagnostics) {
    std::string& out = r.out;
    const std::string left_out = left_out_suffix(left_out_machining(diagnostics), r.lang);
    if (cam_seconds && std::isfinite(*cam_seconds) && *cam_seconds > 0.0) {
        const double cam = *cam_seconds;
        const std::size_t z =
            std::max(display_width(r.text(kExistingLabel)), display_width(r.text(kEstimateLabel))) + 4;
        append_padded(out, r.text(kExistingLabel), z);
        append_duration(out, cam, r.lang);
        out += '\n';
        append_padded(out, r.text(kEstimateLabel), z);
        append_duration(out, r.total, r.lang);
        out += "     (";
        const double percent = (r.total - cam) / cam * 100.0;
        if (report_detail::beyond_shown_difference(percent)) {
            out += report_detail::kBeyondShownDifference;
        } else {
            const std::string difference = fixed(percent, 0);
            if (difference.empty() || difference[0] != '-') out += '+';
            out += difference;
            out += '%';
        }
        out += ')';
        out += left_out;
        out += "\n\n";
        return;
    }
    const std::string_view label = r.text(kTotalLabel);
    append_padded(out, label, display_width(label) + 4);
    append_duration(out, r.total, r.lang);
    out += left_out;
    out += "\n\n";
}

void write_time_breakdown(Report& r) {
    std::string& out = r.out;
    line(out, r.text(kBreakdownHeading));
    const std::size_t b = widest(r.lang, kBreakdownRows) + 2;
    for (std::size_t k = 0; k < kTimeClassCount; ++k) {
        const double seconds = r.breakdown.class_seconds[k];
        out += "  ";
        append_padded(out, r.text(kBreakdownRows[k]), b);
        out += ' ';
        append_duration(out, seconds, r.lang);
        out += "   ";
        append_percent(out, r.share_of_total(seconds));
        out += '\n';
    }
    out += "  ";
    append_padded(out, r.text(kBreakdownRows[3]), b);
    out += ' ';
    append_duration(out, r.total, r.lang);
    out += '\n';
    line(out, r.text(kIdleNote));
    out += '\n';
}


void write_per_tool(Report& r) {
    const auto& rows = r.breakdown.tool_rows;
    if (!(rows.size() >= 2 || (rows.size() == 1 && rows[0].tool != 0))) return;
    std::string& out = r.out;
    line(out, r.text(kPerToolHeading));
    const std::size_t count = std::min(rows.size(), kMaxToolRows);
    for (std::size_t i = 0; i < count; ++i) {
        const ToolRow& row = rows[i];
        const double seconds = row.class_seconds[0] + row.class_seconds[1] + row.class_seconds[2];
        out += "  ";
        append_padded(out, tool_label(row.tool, r.breakdown.tool_names, r.lang), 8);
        out += ' ';
        r.append_short_duration(seconds);
        out += "   ";
        append_percent(out, r.share_of_total(seconds));
        out += '\n';
        out.append(9, ' ');
        const std::string cut = r.short_duration(row.class_seconds[0]);
        const std::string rapid = r.short_duration(row.class_seconds[1]);
        const std::string non = r.short_duration(row.class_seconds[2]);
        line(out, fill(r.lang, kToolSplit, {{"cut", cut}, {"rapid", rapid}, {"non", non}}));
    }
    out += '\n';
}

void write_tool_changes(Report& r) {
    std::string& out = r.out;
    const std::string_view label = r.text(kToolChangesLabel);
    const std::uint32_t count = r.breakdown.tool_changes;
    append_padded(out, label, display_width(label) + 4);
    line(out, format_uint(count));
    if (count > 0) {
        const double each = r.machine.non_cutting.tool_change;
        const double booked = static_cast<double>(count) * each;
        const double pct = r.total > 0.0 ? r.share_of_total(booked) * 100.0 : 0.0;
        out += "  ";
        const std::string each_text = fixed(each, 1);
        const std::string total_text = r.short_duration(booked);
        const std::string pct_text = fixed(pct, 1);
        line(out, fill(r.lang, kToolChangeDetail, {{"each", each_text}, {"total", total_text}, {"pct", pct_text}}));
        if (report_detail::tool_change_advice_due(r.machine)) {
            out += "  ";
            line(out, r.text(kToolChangeAdvice));
        }
    }
    out += '\n';
}

void write_program_size(Report& r) {
    std::string& out = r.out;
    const Breakdown& b = r.breakdown;
    if (b.source_lines == 0) {
        const std::string_view label = r.text(kSizeRows[3].label);
        append_padded(out, label, display_width(label) + 4);
        out += format_uint(b.stamps);
        out += "\n\n";
        return;
    }
    line(out, r.text(kSizeHeading));
    std::size_t p = 0;
    for (const SizeRowText& row : kSizeRows) p = std::max(p, display_width(r.text(row.label)));
    p += 2;
    const std::array<std::uint64_t, 4> counts = {b.source_lines, b.blocks_executed, b.motion_segments, b.stamps};
    for (std::size_t i = 0; i < kSizeRows.size(); ++i) {
        out += "  ";
        append_padded(out, r.text(kSizeRows[i].label), p);
        out += ' ';
        append_right(out, format_uint(counts[i]), 9);
        const std::string_view note = r.text(kSizeRows[i].note);
        if (!note.empty()) {
            out += "    ";
            out += note;
        }
        out += '\n';
    }
    out += '\n';
}

void write_limits(Report& r) {
    const Breakdown& b = r.breakdown;
    const report_detail::CauseShares shares = report_detail::cause_shares(b);
    const auto& share = shares.share;
    if (!shares.any) return;
    std::string& out = r.out;
    line(out, r.text(kLimitsHeading));
    line(out, r.text(kLimitsNote));
    const auto& order = shares.order;
    const std::size_t listed = shares.listed;
    const std::size_t l = widest(r.lang, kCauseLabels) + 2;
    for (std::size_t n = 0; n < listed; ++n) {
        const std::size_t i = order[n];
        out += "  ";
        append_padded(out, r.text(kCauseLabels[i]), l);
        out += ' ';
        append_percent(out, share[i]);
        out += "    ";
        line(out, fill(r.lang, kCauseSegments, {MessageArg{"n", format_uint(b.cause_segments[i])}}));
    }
    const LocalizedText* advice = nullptr;
    if (share[static_cast<std::size_t>(LimitCause::ProgrammedFeed)] > 0.6) advice = &kAdviceFeed;
    else if (share[static_cast<std::size_t>(LimitCause::BlockRate)] > 0.3) advice = &kAdviceBlockRate;
    else if (share[static_cast<std::size_t>(LimitCause::Corner)] > 0.3) advice = &kAdviceCorner;
    if (advice) {
        out += "  ";
        line(out, r.text(*advice));
    }
    out += '\n';
}

void write_travel(Report& r) {
    const Breakdown& b = r.breakdown;
    const auto& axes = r.machine.axes;
    const std::size_t tracked = std::min(axes.size(), kTrackedAxes);
    bool any_row = false;
    for (std::size_t i = 0; i < tracked; ++i) any_row = any_row || b.program_range[i].has_value();
    if (!any_row) return;

    std::string& out = r.out;
    line(out, r.text(kTravelHeading));
    out += "  ";
    line(out, r.text(kTravelColumns));
    bool all_fit = true;
    for (std::size_t i = 0; i < tracked; ++i) {
        const auto& range = b.program_range[i];
        if (!range) continue;
        const Axis& axis = axes[i];
        const double span = range->max - range->min;
        const double travel = axis.travel_max - axis.travel_min;
        const bool fits = !(travel > 0.0 && span > travel);
        all_fit = all_fit && fits;
        out += "  ";
        out += static_cast<char>(axis.letter);
        out += "   ";
        append_right(out, fixed(range->min, 1), 9);
        out += " ~ ";
        append_left(out, fixed(range->max, 1), 9);
        out += ' ';
        append_right(out, fixed(span, 1), 8);
        out += ' ';
        append_right(out, fixed(travel, 1), 10);
        if (!fits) out += r.text(kDoesNotFit);
        out += '\n';
    }
    if (!all_fit) line(out, r.text(kTravelShort));

    const report_detail::Violations found = report_detail::absolute_violations(b, r.machine);
    const auto& violations = found.items;
    const std::size_t violation_count = found.count;
    const bool absolute_known = b.absolute_checked && b.machine_range[0].has_value();
    if (violation_count > 0) {
        line(out, r.text(kAbsoluteOutside));
        for (std::size_t n = 0; n < violation_count; ++n) {
            const report_detail::Violation& v = violations[n];
            const char letter[1] = {static_cast<char>(v.axis)};
            const std::string at = fixed(v.at, 1);
            const std::string limit = fixed(v.limit, 1);
            line(out, fill(r.lang, kViolation,
                           {{"axis", std::string_view(letter, 1)},
                            {"at", at},
                            {"which", r.text(v.upper ? kUpperLimit : kLowerLimit)},
                            {"limit", limit}}));
        }
        line(out, r.text(kViolationAdvice));
    } else if (absolute_known) {
        line(out, r.text(kAbsoluteInside));
    } else if (all_fit) {
        line(out, r.text(kLengthOnlyNote));
    }
    if (absolute_known) {
        if (b.g43_without_length_table) line(out, r.text(kG43Warning));
        else if (b.offsets_without_length) line(out, r.text(kOffsetsWarning));
    }
    if (b.rotary_pivot_assumed) line(out, r.text(kPivotWarning));
    out += '\n';
}

void write_semantic(Report& r, const SemanticUse& use) {
    std::string& out = r.out;
    line(out, r.text(kSemanticHeading));
    const bool any = use.decimal_point || use.power_on_modal || use.rotary_rollover || use.tool_length_type ||
                     use.css_axis || use.canned_cycle || use.dwell_per_revolution || use.cutter_comp;
    if (any) {
        bool any_assumed = false;
        for (const DisclosureRow& row : disclosure_rows(use, r.lang)) {
            out += "  [!!] ";
            append_padded(out, row.name, 20);
            out += '\n';
            line(out, fill(r.lang, row.assumed ? kAssumedLine : kNotModelledLine, {MessageArg{"note", row.note}}));
            any_assumed = any_assumed || (row.assumed && row.machine_settles);
        }
        if (any_assumed) line(out, r.text(kAssumptionAdvice));
    } else {
        line(out, r.text(kNoSemantic));
        line(out, r.text(kNoQuestions));
    }
    out += '\n';
}

void write_diagnostic_line(Report& r, const Diagnostic& d, std::span<const FileMapEntry> file_map) {
    r.out += "  ";
    line(r.out, finding_line(d, file_map, r.lang));
}

void write_more_line(Report& r, const LocalizedText& text, std::uint64_t n) {
    line(r.out, fill(r.lang, text, {MessageArg{"n", format_uint(n)}}));
}

void write_diagnostics(Report& r, const DiagnosticList& diagnostics, std::span<const FileMapEntry> file_map) {
    if (diagnostics.records.empty() && diagnostics.dropped == 0) return;
    const FindingCounts counts = diagnostics.counts();
    std::string& out = r.out;
    const std::string errors_text = format_uint(counts.errors);
    const std::string warnings_text = format_uint(counts.warnings);
    line(out, fill(r.lang, kDiagnosticsHeading, {{"errors", errors_text}, {"warnings", warnings_text}}));
    // Past the first lines, a finding that ended the run or is always kept is
    // still shown, and so are the errors kept past the list's limit, up to as
    // many lines again: the reader must see that the estimate is not whole,
    // and where it went wrong.
    std::size_t shown = 0;
    std::uint64_t extra = 0;
    std::uint64_t extra_errors = 0;
    for (std::size_t i = 0; i < diagnostics.records.size(); ++i) {
        const Diagnostic& d = diagnostics.records[i];
        if (d.severity == Severity::Ignored) continue;
        if (shown == kDiagnosticLines) {
            if (d.stops_run || d.always_kept) {
                ++extra;
            } else if (i >= diagnostics.limit && extra_errors < kDiagnosticLines) {
                ++extra;
                ++extra_errors;
            } else {
                continue;
            }
        } else {
            ++shown;
        }
        write_diagnostic_line(r, d, file_map);
    }
    // The stored records not printed are in the HTML report and the workbook
    // (the ignored ones have their own section); the dropped ones are nowhere.
    std::uint64_t listed = 0;
    for (const Diagnostic& d : diagnostics.records) listed += d.severity == Severity::Ignored ? 0 : 1;
    const std::uint64_t printed = shown + extra;
    const std::uint64_t kept = listed > printed ? listed - printed : 0;
    const std::uint64_t lost = diagnostics.dropped;
    if (kept > 0 && lost > 0) {
        line(out, fill(r.lang, kMoreSomeKeptLine, {{"n", format_uint(kept)}, {"m", format_uint(lost)}}));
    } else if (kept > 0) {
        write_more_line(r, kMoreLine, kept);
    } else if (lost > 0) {
        write_more_line(r, kNotKept, lost);
    }
    out += '\n';
}

void append_repeat_suffix(const Report& r, std::string& out, const Diagnostic& d) {
    out += report_detail::repeat_suffix(d, r.lang);
}

void write_ignored(Report& r, const DiagnosticList& diagnostics) {
    std::uint64_t ignored = 0;
    for (const Diagnostic& d : diagnostics.records) ignored += d.severity == Severity::Ignored ? 1 : 0;
    if (ignored == 0) return;
    std::string& out = r.out;
    line(out, r.text(kIgnoredHeading));
    std::size_t shown = 0;
    for (const Diagnostic& d : diagnostics.records) {
        if (shown == kIgnoredLines) break;
        if (d.severity != Severity::Ignored) continue;
        out += "  · ";
        out += d.message;
        append_repeat_suffix(r, out, d);
        out += '\n';
        ++shown;
    }
    if (ignored > kIgnoredLines) write_more_line(r, kIgnoredMoreLine, ignored - kIgnoredLines);
    out += '\n';
}

void write_closing(Report& r, const DiagnosticList& diagnostics) {
    std::string& out = r.out;
    // A run that stopped at an alarm or a bound before its first move is
    // not an empty file: the note beside the total says where it stopped.
    // Only when nothing was read that machines or calls: a run that stopped, or
    // whose machining lies in what it left out, is neither empty nor no program.
    if (r.breakdown.motion_segments == 0 && left_out_machining(diagnostics).empty()) line(out, r.text(kNoMotion));
    const report_detail::ErrorSummary errors = report_detail::error_summary(diagnostics);
    if (errors.any) {
        if (errors.only_missing_subprograms) {
            line(out, fill(r.lang, kMissingSubprograms, {MessageArg{"n", format_uint(errors.calls)}}));
        } else {
            line(out, r.text(kErrorsPresent));
        }
    }
    if (r.machine.calibration == CalibrationLevel::T0) {
        line(out, r.text(kDefaultsWarning));
        line(out, r.text(kDefaultsAdvice));
    }
}

}  // namespace

std::string render_text(std::string_view program_name, const Machine& machine, const Breakdown& breakdown,
                        const SemanticUse& semantic_use, const DiagnosticList& diagnostics,
                        std::optional<double> cam_seconds, std::span<const FileMapEntry> file_map,
                        std::span<const double> operation_times, Lang lang) {
    std::string out;
    out.reserve(8192);
    Report r{out, lang, machine, breakdown,
             breakdown.class_seconds[0] + breakdown.class_seconds[1] + breakdown.class_seconds[2]};
    write_header(r, program_name, file_map, operation_times);
    write_estimate(r, cam_seconds, diagnostics);
    write_time_breakdown(r);
    write_per_tool(r);
    write_tool_changes(r);
    write_program_size(r);
    write_limits(r);
    write_travel(r);
    write_semantic(r, semantic_use);
    write_diagnostics(r, diagnostics, file_map);
    write_ignored(r, diagnostics);
    write_closing(r, diagnostics);
    return out;
}

}  // namespace tarn

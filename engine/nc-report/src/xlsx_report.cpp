/*
 * Lays out a machining-time estimate as spreadsheet sheets: a summary, then optional sheets for
 * tools, limits, parameter sources, operations and diagnostics, and last one sheet per operation.
 * workbook_sheets puts the inputs and the overall total into a Workbook and passes it to the
 * builders in tab order. Apart from the summary, a builder adds no sheet when its option is off or
 * it has nothing to list. Rows are made of typed cells, so times and shares stay numbers that a
 * spreadsheet can calculate with. render_xlsx hands the finished sheets to write_package, which
 * turns them into bytes.
 */
#include "tarn/report/xlsx_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "tarn/core/localized.hpp"
#include "report_common.hpp"
#include "report_texts.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/seconds.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/core/version.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/report/left_out_note.hpp"

namespace tarn {
namespace {

using report_text::kTrackedAxes;
// Has to agree with the length to which sheet_name cuts, because unique_sheet_name subtracts its
// suffix from this number.
constexpr std::size_t kSheetNameChars = 31;

// ---- texts ------------------------------------------------------------------

constexpr LocalizedText kSummarySheet{"摘要", "Summary", "概要"};
constexpr LocalizedText kPerOperationSheet{"逐道工序", "Per operation", "工程別"};
constexpr LocalizedText kDiagnosticsSheet{"診斷", "Diagnostics", "診断"};
// The semantic sheet's tab: the section's English title is longer than a tab
// holds, and a tab cut inside a word reads as a fault.
constexpr LocalizedText kSemanticSheet{"語意參數來源", "Semantic parameter sources", "意味パラメータの出どころ"};

constexpr LocalizedText kSeconds{"秒數", "Seconds", "秒"};
constexpr LocalizedText kValue{"數值", "Value", "値"};
constexpr LocalizedText kExplanation{"說明", "Note", "説明"};
constexpr LocalizedText kMessage{"訊息", "Message", "メッセージ"};

constexpr LocalizedText kFits{"放得下嗎", "Fits", "収まるか"};
constexpr LocalizedText kYes{"是", "yes", "はい"};
constexpr LocalizedText kNo{"否", "no", "いいえ"};

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212
// Added to the difference label in whichever language is used, which tells the percentage row
// apart from the row with the time.
constexpr std::string_view kPercentSuffix = "（%）";

// ---- cells ------------------------------------------------------------------

Cell empty() { return Cell::empty(); }
// These helpers copy the view into the cell, so callers may pass temporary strings.
Cell text(std::string_view t) { return Cell::of_text(CellKind::Text, std::string(t)); }
Cell header(std::string_view t) { return Cell::of_text(CellKind::Header, std::string(t)); }
Cell title(std::string_view t) { return Cell::of_text(CellKind::Title, std::string(t)); }
Cell bold(std::string_view t) { return Cell::of_text(CellKind::Bold, std::string(t)); }
Cell number(double v) { return Cell::of_number(CellKind::Number, v); }
// The cell stores a double, which holds whole numbers exactly up to 2^53.
Cell count(std::uint64_t v) { return Cell::of_number(CellKind::Count, static_cast<double>(v)); }
// Expects a fraction: 0.25 is shown as 25.0% by the cell's number format.
Cell percent(double v) { return Cell::of_number(CellKind::Percent, v); }

// Applied to the overall breakdown it gives the total of the report, and applied to an operation
// the total of that operation.
double class_total(const Breakdown& b) { return b.class_seconds[0] + b.class_seconds[1] + b.class_seconds[2]; }

// 30 of 120 gives 0.25. A whole that is zero, negative or NaN gives 0 and no division takes place.
double share_of(double part, double whole) { return whole > 0.0 ? part / whole : 0.0; }

// A time is written as a number only while it is one: infinite, NaN and
// 2^53 s or more leave the cell empty, as does a share of such a time.
Cell seconds(double v) { return exact_seconds(v) ? number(v) : empty(); }
// Both times must be exact, but a whole of zero still shows as 0.0% and not as an empty cell.
Cell share(double part, double whole) {
    return exact_seconds(part) && exact_seconds(whole) ? percent(share_of(part, whole)) : empty();
}
// Used in total rows, which read 100% even for a total of zero, where share_of would give 0.
Cell whole_share(double whole) { return exact_seconds(whole) ? percent(1.0) : empty(); }

// ASCII letters compared without case; spreadsheet programs treat tab names
// that differ only so as the same.
bool same_sheet_name(std::string_view a, std::string_view b) {
    // Folding ASCII letters doesn't change the length, so names of different byte length can't
    // match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        // "Rough" and "ROUGH" compare equal, while bytes outside A-Z, including those of
        // multi-byte characters, have to match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// ---- the builder --------------------------------------------------------------

struct Workbook {
    Lang lang;
    // The references and spans here are borrowed from the caller of workbook_sheets; a Workbook is
    // a local there and doesn't outlive the call.
    const Machine& machine;
    const Breakdown& breakdown;
    std::span<const FileMapEntry> file_map;
    std::span<const double> operation_times;
    std::span<const OperationView> operations;
    const ReportOptions& options;
    // The sum of the three time classes of the overall breakdown, and the whole against which the
    // summary, per-tool and per-operation shares are taken.
    double total;
    std::vector<Sheet> sheets;

    std::string_view t(const LocalizedText& text) const { return pick_text(lang, text); }
    std::string duration(double s) const { return format_duration(s, lang); }

    // The name is made legal but not unique. The returned reference points into the sheets vector,
    // and a later call may move its elements, so a builder should finish its sheet before another
    // one is added.
    Sheet& add_sheet(std::string_view name, std::initializer_list<double> widths, bool freeze) {
        Sheet sheet;
        sheet.name = sheet_name(name);
        sheet.widths.assign(widths.begin(), widths.end());
        sheet.freeze_header = freeze;
        sheets.push_back(std::move(sheet));
        return sheets.back();
    }

    bool name_taken(std::string_view name) const {
        return std::any_of(sheets.begin(), sheets.end(),
                           [&](const Sheet& s) { return same_sheet_name(s.name, name); });
    }

    // A tab name not used yet: the legal name, or its start followed by
    // "~2", "~3", ... within the length limit.
    std::string unique_sheet_name(std::string_view wanted) const {
        // Each attempt starts again from the legal name, so suffixes don't pile up. If "OP10" is
        // taken, "OP10~2" is tried and then "OP10~3"; the loop ends because the sheets are finite
        // in number.
        const std::string legal = sheet_name(wanted);
        std::string candidate = legal;
        for (std::uint64_t n = 2; name_taken(candidate); ++n) {
            const std::string suffix = "~" + format_uint(n);
            // The start is shortened to make room for the suffix: a name of 31 characters keeps 29
            // in front of "~2" and 28 in front of "~10".
            candidate = std::string(take_chars(legal, kSheetNameChars - suffix.size()));
            candidate += suffix;
        }
        return candidate;
    }
};

// A field that is empty or holds only white space leaves no row, so the cover shows just what was
// filled in.
void add_cover_row(Sheet& sheet, const Workbook& w, const LocalizedText& label, const std::string& value) {
    const std::string_view trimmed = trim_white_space(value);
    if (!trimmed.empty()) sheet.rows.push_back({text(w.t(label)), text(trimmed)});
}

void add_information(Sheet& s, const Workbook& w, std::string_view program_name) {
    const ReportOptions& o = w.options;
    add_cover_row(s, w, kCompanyLabel, o.company);
    add_cover_row(s, w, kCustomerLabel, o.customer);
    add_cover_row(s, w, kJobLabel, o.job);
    add_cover_row(s, w, kAuthorLabel, o.author);
    add_cover_row(s, w, kDateLabel, o.date);
    // From here to the version the rows are unconditional, unlike the cover fields above.
    s.rows.push_back({text(w.t(kProgramLabel)), text(program_name)});
    s.rows.push_back({text(w.t(kMachineLabel)), text(w.machine.name)});
    s.rows.push_back({text(w.t(kCalibrationLabel)), text(calibration_label(w.machine.calibration, w.lang))});
    s.rows.push_back({text(w.t(kVersionLabel)), text(kVersion)});
    // A single file is already named by the program row, so the list of files appears only from
    // two entries on.
    if (w.file_map.size() >= 2) {
        std::string names;
        for (const FileMapEntry& entry : w.file_map) {
            if (!names.empty()) names += w.t(kListSeparator);
            names += entry.name;
        }
        s.rows.push_back({text(w.t(kFilesLabel)), text(names)});
    }
    const std::string_view note = trim_white_space(o.note);
    if (!note.empty()) {
        // A row with one empty cell is the spacer used throughout: it takes up a row number but
        // writes no cell.
        s.rows.push_back({empty()});
        s.rows.push_back({text(w.t(kNoteLabel)), text(note)});
    }
}

// The estimate row, with what the run left out of the total in the cell
// after its seconds (a cell of its own, so the row's figures stay where
// they were).
void add_estimate(Sheet& s, const Workbook& w, std::optional<double> cam_seconds, const DiagnosticList& diagnostics) {
    s.rows.push_back({empty()});
    s.rows.push_back({header(w.t(kItemColumn)), header(w.t(kTimeColumn)), header(w.t(kSeconds))});
    s.rows.push_back({bold(w.t(kTotalLabel)), bold(w.duration(w.total)), seconds(w.total)});
    // Relies on the total row being the last one pushed, so nothing may be added between the two
    // statements.
    if (std::string note = left_out_note(left_out_machining(diagnostics), w.lang); !note.empty()) {
        s.rows.back().push_back(text(note));
    }
    // The comparison rows need a finite, positive existing time, which is also the divisor of the
    // percentage. The negated test turns away NaN along with zero and negative values.
    if (!cam_seconds || !std::isfinite(*cam_seconds) || !(*cam_seconds > 0.0)) return;
    const double cam = *cam_seconds;
    const double d = w.total - cam;
    // The sign is written separately and the duration is formatted from the absolute value; equal
    // times count as "+".
    std::string difference(d >= 0.0 ? std::string_view("+") : kMinusSign);
    difference += w.duration(std::fabs(d));
    std::string percent_label(w.t(kDifferenceLabel));
    percent_label += kPercentSuffix;
    s.rows.push_back({text(w.t(kExistingLabel)), text(w.duration(cam)), seconds(cam)});
    s.rows.push_back({bold(w.t(kDifferenceLabel)), bold(difference), seconds(d)});
    // The difference is relative to the existing time, not to the new total: 110 s against 100 s
    // gives 10 s and 10.0%.
    s.rows.push_back({text(percent_label), empty(), share(d, cam)});
}

// Here the seconds come before the formatted time, the reverse of the estimate table above, so
// headings and cells have to be moved together.
void add_time_breakdown(Sheet& s, const Workbook& w) {
    s.rows.push_back({empty()});
    s.rows.push_back({bold(w.t(kBreakdownHeading))});
    s.rows.push_back({header(w.t(kItemColumn)), header(w.t(kSeconds)), header(w.t(kTimeColumn)), header(w.t(kShareColumn))});
    for (std::size_t k = 0; k < kTimeClassCount; ++k) {
        const double value = w.breakdown.class_seconds[k];
        s.rows.push_back({text(w.t(kBreakdownRows[k])), seconds(value), text(w.duration(value)),
                          share(value, w.total)});
    }
    // The first entries of kBreakdownRows label the time classes and entry 3 labels their total.
    s.rows.push_back({bold(w.t(kBreakdownRows[3])), seconds(w.total), bold(w.duration(w.total)), whole_share(w.total)});
}

void add_program_size(Sheet& s, const Workbook& w) {
    const Breakdown& b = w.breakdown;
    // With no source lines counted, the whole block is left out, heading included.
    if (!w.options.show_scale || b.source_lines == 0) return;
    s.rows.push_back({empty()});
    s.rows.push_back({bold(w.t(kSizeHeading))});
    s.rows.push_back({header(w.t(kItemColumn)), header(w.t(kValue)), header(w.t(kExplanation))});
    // Matched to kSizeRows by position alone. The loop runs over that table, so it must not have
    // more rows than there are counts here.
    const std::array<std::uint64_t, 4> counts = {b.source_lines, b.blocks_executed, b.motion_segments, b.stamps};
    for (std::size_t i = 0; i < kSizeRows.size(); ++i) {
        const SizeRowText& row = kSizeRows[i];
        s.rows.push_back({text(w.t(row.label)), count(counts[i]), text(w.t(row.note))});
    }
    s.rows.push_back({text(w.t(kToolChangesLabel)), count(b.tool_changes), text("")});
}

void add_travel(Sheet& s, const Workbook& w) {
    if (!w.options.show_travel) return;
    const auto& axes = w.machine.axes;
    // program_range is read only up to kTrackedAxes, while a machine may list fewer or more axes,
    // so the smaller number bounds both loops.
    const std::size_t tracked = std::min(axes.size(), kTrackedAxes);
    bool any = false;
    // Looks ahead for at least one axis with a range, so that no heading is written above an empty
    // table.
    for (std::size_t i = 0; i < tracked; ++i) any = any || w.breakdown.program_range[i].has_value();
    if (!any) return;
    s.rows.push_back({empty()});
    s.rows.push_back({bold(w.t(kTravelHeading))});
    const std::string range_label(w.t(kRangeColumn));
    s.rows.push_back({header(w.t(kAxisColumn)), header(range_label + " (min)"), header(range_label + " (max)"),
                      header(w.t(kSpanColumn)), header(w.t(kTravelColumn)), header(w.t(kFits))});
    for (std::size_t i = 0; i < tracked; ++i) {
        const auto& range = w.breakdown.program_range[i];
        if (!range) continue;
        const Axis& axis = axes[i];
        const double span = range->max - range->min;
        const double travel = axis.travel_max - axis.travel_min;
        // Compares lengths, not positions. A travel of 500 with a span of 520 doesn't fit, while a
        // travel of zero or less sets no limit and counts as fitting.
        const bool fits = !(travel > 0.0 && travel < span);
        // The array has no terminating null, so the view built from it needs the explicit length
        // of 1.
        const char letter[1] = {static_cast<char>(axis.letter)};
        s.rows.push_back({text(std::string_view(letter, 1)), number(range->min), number(range->max), number(span),
                          number(travel), text(w.t(fits ? kYes : kNo))});
    }
}

void add_summary(Workbook& w, std::string_view program_name, std::optional<double> cam_seconds,
                 const DiagnosticList& diagnostics) {
    // Several tables with their own headings share this sheet and row 1 holds only the title, so
    // no row is frozen. The reference stays valid because the helpers below add rows but no
    // sheets.
    Sheet& s = w.add_sheet(w.t(kSummarySheet), {24, 34, 14, 12, 14, 12}, false);
    s.rows.push_back({title(w.t(kTitle))});
    s.rows.push_back({empty()});
    add_information(s, w, program_name);
    add_estimate(s, w, cam_seconds, diagnostics);
    add_time_breakdown(s, w);
    add_program_size(s, w);
    add_travel(s, w);
}

void add_per_tool(Workbook& w) {
    const Breakdown& b = w.breakdown;
    if (!w.options.show_per_tool || b.tool_rows.empty()) return;
    Sheet& s = w.add_sheet(w.t(kPerToolHeading), {12, 12, 10, 12, 14, 12}, true);
    // The heading has to be the first row, since the sheet is created with that row frozen; the
    // same holds for the other sheets that pass true.
    s.rows.push_back({header(w.t(kToolColumn)), header(w.t(kSeconds)), header(w.t(kShareColumn)), header(w.t(kBreakdownRows[0])),
                      header(w.t(kBreakdownRows[1])), header(w.t(kBreakdownRows[2]))});
    for (const ToolRow& row : b.tool_rows) {
        // The tool's time is the sum of the three classes listed behind it, and its share is
        // measured against the total of the report.
        const double t = row.class_seconds[0] + row.class_seconds[1] + row.class_seconds[2];
        s.rows.push_back({text(tool_label(row.tool, b.tool_names, w.lang)), seconds(t), share(t, w.total),
                          seconds(row.class_seconds[0]), seconds(row.class_seconds[1]),
                          seconds(row.class_seconds[2])});
    }
}

void add_limits(Workbook& w) {
    if (!w.options.show_limits) return;
    const Breakdown& b = w.breakdown;
    const report_detail::CauseShares shares = report_detail::cause_shares(b);
    // Tested before add_sheet, so a breakdown without causes leaves no empty tab.
    if (!shares.any) return;
    Sheet& s = w.add_sheet(w.t(kLimitsHeading), {22, 10, 14}, true);
    s.rows.push_back({header(w.t(kCauseColumn)), header(w.t(kShareColumn)), header(w.t(kCuttingSegmentsColumn))});
    for (std::size_t n = 0; n < shares.listed; ++n) {
        // order holds the cause numbers in the sequence to be shown. The label, the share and the
        // segment count must all be looked up with i, not with n.
        const std::size_t i = shares.order[n];
        s.rows.push_back({text(w.t(kCauseLabels[i])), percent(shares.share[i]), count(b.cause_segments[i])});
    }
}

void add_semantic(Workbook& w, const SemanticUse& use) {
    if (!w.options.show_semantic) return;
    const std::vector<DisclosureRow> rows = disclosure_rows(use, w.lang);
    // The rows are collected before the sheet is created, so that nothing to disclose also means
    // no tab.
    if (rows.empty()) return;
    Sheet& s = w.add_sheet(w.t(kSemanticSheet), {26, 60}, true);
    s.rows.push_back({header(w.t(kItemColumn)), header(w.t(kExplanation))});
    for (const DisclosureRow& row : rows) {
        // Each row is either an assumed value or something not modelled, and that picks the
        // sentence into which its note is filled.
        const std::string line =
            fill_placeholders(w.t(row.assumed ? kAssumedLine : kNotModelledLine), {MessageArg{"note", row.note}});
        s.rows.push_back({text(row.name), text(report_detail::without_indent(line))});
    }
}

void add_per_operation(Workbook& w) {
    // One row per operation: the files after the operations are the
    // subprogram files they call, which run inside them.
    const std::size_t files = w.operation_times.size();
    // There must be at least two files, a positive total and no more times than files, because
    // both lists are read with the same index. With five files and three times, the first three
    // files get a row.
    if (w.file_map.size() < 2 || files == 0 || files > w.file_map.size() || !(w.total > 0.0)) return;
    Sheet& s = w.add_sheet(w.t(kPerOperationSheet), {26, 12, 14, 12, 10, 12, 12, 12, 10, 12}, true);
    s.rows.push_back({header(w.t(kOperationColumn)), header(w.t(kSizeRows[0].label)), header(w.t(kTimeColumn)),
                      header(w.t(kSeconds)), header(w.t(kShareColumn)), header(w.t(kBreakdownRows[0])),
                      header(w.t(kBreakdownRows[1])), header(w.t(kBreakdownRows[2])), header(w.t(kToolChangesLabel)),
                      header(w.t(kSizeRows[2].label))});
    for (std::size_t i = 0; i < files; ++i) {
        const FileMapEntry& entry = w.file_map[i];
        const double own = w.operation_times[i];
        SheetRow row = {text(entry.name), count(entry.lines), text(w.duration(own)), seconds(own), share(own, w.total)};
        // Views are optional for each operation: one without a view still shows its lines, time
        // and share.
        if (i < w.operations.size()) {
            const Breakdown& op = *w.operations[i].breakdown;
            row.insert(row.end(), {seconds(op.class_seconds[0]), seconds(op.class_seconds[1]),
                                   seconds(op.class_seconds[2]), count(op.tool_changes), count(op.motion_segments)});
        } else {
            // Pads the row with five default cells to the ten columns of the heading. The number
            // must follow the five cells inserted in the other branch.
            row.resize(row.size() + 5);
        }
        s.rows.push_back(std::move(row));
    }
    const Breakdown& b = w.breakdown;
    // These figures come from the overall breakdown and aren't added up from the rows above. The
    // column for lines is left empty.
    s.rows.push_back({bold(w.t(kTotalLabel)), empty(), bold(w.duration(w.total)), seconds(w.total), whole_share(w.total),
                      seconds(b.class_seconds[0]), seconds(b.class_seconds[1]), seconds(b.class_seconds[2]),
                      count(b.tool_changes), count(b.motion_segments)});
}

void add_diagnostics(Workbook& w, const DiagnosticList& diagnostics) {
    if (!w.options.show_diagnostics) return;
    // Ignored findings are neither listed nor enough on their own to create the sheet.
    const auto shown = [](const Diagnostic& d) { return d.severity != Severity::Ignored; };
    if (diagnostics.dropped == 0 && std::none_of(diagnostics.records.begin(), diagnostics.records.end(), shown)) return;
    Sheet& s = w.add_sheet(w.t(kDiagnosticsSheet), {90}, true);
    // Two more than the records: one for the heading and one for the closing line about findings
    // that weren't kept.
    s.rows.reserve(diagnostics.records.size() + 2);
    s.rows.push_back({header(w.t(kMessage))});
    for (const Diagnostic& d : diagnostics.records) {
        if (shown(d)) s.rows.push_back({text(finding_line(d, w.file_map, w.lang))});
    }
    // This line appears even when none of the kept findings is shown, so the reader learns that
    // the list is incomplete.
    if (diagnostics.dropped > 0) {
        const std::string n = format_uint(diagnostics.dropped);
        s.rows.push_back({text(fill_placeholders(report_detail::without_indent(w.t(report_text::kNotKept)), {{"n", n}}))});
    }
}

// Builds the sheet for one operation; index is its position from 0 and serves only for the
// substitute name.
void add_operation_sheet(Workbook& w, const OperationView& op, std::size_t index) {
    const Breakdown& b = *op.breakdown;
    const double op_total = class_total(b);
    std::string wanted(op.name);
    // An operation without a name is called by the column label and its number counted from 1, so
    // index 2 ends in "3".
    if (wanted.empty()) {
        wanted = w.t(kOperationColumn);
        wanted += ' ';
        wanted += format_uint(index + 1);
    }
    // The name is settled before the sheet is added. Otherwise the new sheet would already be
    // among those searched, and its own name would count as taken.
    std::string name = w.unique_sheet_name(wanted);
    Sheet& s = w.add_sheet({}, {22, 16, 14, 12}, true);
    s.name = std::move(name);
    s.rows.push_back({header(w.t(kItemColumn)), header(w.t(kTimeColumn)), header(w.t(kSeconds)), header(w.t(kShareColumn))});
    // The total is shown as a share of the whole report, while the rows below use the operation's
    // own total. An operation of 60 s in a report of 240 s shows 25%, and a class of 45 s within
    // it shows 75%.
    s.rows.push_back({bold(w.t(kTotalLabel)), bold(w.duration(op_total)), seconds(op_total), share(op_total, w.total)});
    s.rows.push_back({empty()});
    s.rows.push_back({bold(w.t(kBreakdownHeading))});
    for (std::size_t k = 0; k < kTimeClassCount; ++k) {
        const double value = b.class_seconds[k];
        s.rows.push_back({text(w.t(kBreakdownRows[k])), text(w.duration(value)), seconds(value), share(value, op_total)});
    }
    if (!b.tool_rows.empty()) {
        s.rows.push_back({empty()});
        s.rows.push_back({bold(w.t(kPerToolHeading))});
        for (const ToolRow& row : b.tool_rows) {
            const double t = row.class_seconds[0] + row.class_seconds[1] + row.class_seconds[2];
            s.rows.push_back({text(tool_label(row.tool, b.tool_names, w.lang)), text(w.duration(t)), seconds(t),
                              share(t, op_total)});
        }
    }
    s.rows.push_back({empty()});
    s.rows.push_back({bold(w.t(kSizeHeading))});
    // Only the first three entries of kSizeRows are used here, so the loop runs over the counts
    // and not over that table. Their order must still match.
    const std::array<std::uint64_t, 3> counts = {b.source_lines, b.blocks_executed, b.motion_segments};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        s.rows.push_back({text(w.t(kSizeRows[i].label)), empty(), count(counts[i]), empty()});
    }
}

void add_operation_sheets(Workbook& w) {
    const std::size_t n = w.operations.size();
    // A single operation would only repeat the summary. Above the maximum no operation gets a
    // sheet; the list isn't cut short.
    if (n < 2 || n > kMaxOperationSheets) return;
    for (std::size_t i = 0; i < n; ++i) {
        // Operations without any time are skipped but keep their number: if the second is left
        // out, an unnamed third is still numbered 3.
        if (class_total(*w.operations[i].breakdown) > 0.0) add_operation_sheet(w, w.operations[i], i);
    }
}

}  // namespace

std::vector<Sheet> workbook_sheets(std::string_view program_name, const Machine& machine,
                                   const Breakdown& breakdown, const SemanticUse& semantic_use,
                                   const DiagnosticList& diagnostics, std::optional<double> cam_seconds,
                                   std::span<const FileMapEntry> file_map, std::span<const double> operation_times,
                                   std::span<const OperationView> operations, const ReportOptions& options,
                                   Lang lang) {
    // The values are given in the order in which the members of Workbook are declared, so a new
    // member has to be added in the same place in both.
    Workbook w{lang,       machine, breakdown, file_map, operation_times, operations, options,
               class_total(breakdown), {}};
    // Six covers the summary and the five optional sheets before the operation sheets, so adding
    // sheets doesn't move those already built.
    w.sheets.reserve(6 + std::min(operations.size(), kMaxOperationSheets));
    // The order of the calls is the order of the tabs. Operation sheets come last because their
    // names are checked against the sheets already present.
    add_summary(w, program_name, cam_seconds, diagnostics);
    add_per_tool(w);
    add_limits(w);
    add_semantic(w, semantic_use);
    add_per_operation(w);
    add_diagnostics(w, diagnostics);
    add_operation_sheets(w);
    // A member of a local object isn't moved on return by itself; without the explicit move the
    // sheets would be copied.
    return std::move(w.sheets);
}

std::vector<std::uint8_t> render_xlsx(std::string_view program_name, const Machine& machine,
                                      const Breakdown& breakdown, const SemanticUse& semantic_use,
                                      const DiagnosticList& diagnostics, std::optional<double> cam_seconds,
                                      std::span<const FileMapEntry> file_map,
                                      std::span<const double> operation_times,
                                      std::span<const OperationView> operations, const ReportOptions& options,
                                      Lang lang) {
    // The sheets are passed on as a temporary, so write_package owns them and can free each one as
    // soon as it is written.
    return write_package(workbook_sheets(program_name, machine, breakdown, semantic_use, diagnostics, cam_seconds,
                                         file_map, operation_times, operations, options, lang));
}

}  // namespace tarn

// Several operations: each program estimated by itself, all but the last
// merged into one summary, and the last run again with the reports on top
// of that summary.

#include "tarn/session/operations.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarn/dialect/dialect.hpp"
#include "tarn/interp/records.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/interp/state.hpp"
#include "tarn/session/pipeline.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/scan.hpp"
#include "tarn/session/session.hpp"
#include "line_count.hpp"

namespace tarn {
namespace {

void widen(AxisRanges& combined, const AxisRanges& other) {
    for (std::size_t j = 0; j < combined.size(); ++j) {
        if (!other[j]) continue;
        widen_range(combined[j], other[j]->min);
        widen_range(combined[j], other[j]->max);
    }
}

template <std::size_t N, class T>
void add_each(std::array<T, N>& into, const std::array<T, N>& from) {
    for (std::size_t i = 0; i < N; ++i) into[i] += from[i];
}

bool is_named(std::uint32_t tool) { return tool >= kNamedToolBase; }

// The combined index of a name, appended when new. Past the last index a
// further new name is taken as the last one, as the interpreter does.
std::uint32_t combined_name_index(std::vector<std::string>& names, const std::string& name) {
    if (!name.empty()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return static_cast<std::uint32_t>(i);
        }
    }
    if (names.size() < kMaxToolNames) {
        names.push_back(name);
        return static_cast<std::uint32_t>(names.size() - 1);
    }
    return kMaxToolNames - 1;
}

// The operation's tool codes in the combined name space.
std::vector<std::uint32_t> map_tool_names(std::vector<std::string>& combined, const std::vector<std::string>& own) {
    std::vector<std::uint32_t> codes;
    codes.reserve(own.size());
    for (const std::string& name : own) codes.push_back(kNamedToolBase + combined_name_index(combined, name));
    return codes;
}

std::uint32_t combined_tool(std::uint32_t tool, const std::vector<std::uint32_t>& named_codes) {
    if (!is_named(tool)) return tool;
    const std::uint32_t index = tool - kNamedToolBase;
    return index < named_codes.size() ? named_codes[index] : tool;
}

// The row of a tool in the combined table: found, appended, or the shared
// last row once the table is full.
std::size_t row_for(std::vector<ToolRow>& rows, std::uint32_t tool) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].tool == tool) return i;
    }
    if (rows.size() < kMaxToolRows) {
        ToolRow row;
        row.tool = tool;
        rows.push_back(row);
        return rows.size() - 1;
    }
    return kMaxToolRows - 1;
}

void merge_tool_rows(Breakdown& combined, const Breakdown& operation) {
    const std::vector<std::uint32_t> named = map_tool_names(combined.tool_names, operation.tool_names);
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < operation.tool_rows.size(); ++i) {
        const ToolRow& own = operation.tool_rows[i];
        const std::size_t at = row_for(combined.tool_rows, combined_tool(own.tool, named));
        ToolRow& row = combined.tool_rows[at];
        add_each(row.class_seconds, own.class_seconds);
        row.stamps += own.stamps;
        row.open_class = TimeClass::NoClass;
        if (i == operation.current_row) current = at;
    }
    combined.current_row = current ? *current : combined.tool_rows.size();
}

}  // namespace

void shift_diagnostic_lines(DiagnosticList& list, std::uint32_t offset) {
    if (offset == 0) return;
    for (Diagnostic& d : list.records) {
        d.pos.line = add_lines(d.pos.line, offset);
        for (std::uint32_t& line : d.also) line = add_lines(line, offset);
    }
}

void shift_diagnostic_lines(DiagnosticList& list, const OperationLines& lines) {
    if (lines.own == kMaxLine) {
        shift_diagnostic_lines(list, lines.offset);
        return;
    }
    const auto place = [&](std::uint32_t line) {
        return line <= lines.own ? add_lines(line, lines.offset) : add_lines(line - lines.own, lines.shared);
    };
    for (Diagnostic& d : list.records) {
        d.pos.line = place(d.pos.line);
        for (std::uint32_t& line : d.also) line = place(line);
    }
}

void merge_breakdown(Breakdown& combined, const Breakdown& operation) {
    Breakdown& c = combined;
    const Breakdown& o = operation;
    widen(c.program_range, o.program_range);
    widen(c.machine_range, o.machine_range);
    merge_tool_rows(c, o);

    add_each(c.class_seconds, o.class_seconds);
    c.stamps += o.stamps;
    c.block_rate_segments += o.block_rate_segments;
    c.source_lines += o.source_lines;
    c.blocks_executed += o.blocks_executed;
    c.motion_segments += o.motion_segments;
    add_each(c.cause_seconds, o.cause_seconds);
    add_each(c.cause_segments, o.cause_segments);
    add_each(c.cause_excess_seconds, o.cause_excess_seconds);
    c.ideal_seconds += o.ideal_seconds;
    c.tool_changes += o.tool_changes;
    c.spindle_speed_changes += o.spindle_speed_changes;
    c.dwells += o.dwells;

    // The envelope has started once any operation moved.
    c.skip_envelope = c.skip_envelope && o.skip_envelope;
    c.absolute_checked = c.absolute_checked || o.absolute_checked;
    c.g43_without_length_table = c.g43_without_length_table || o.g43_without_length_table;
    c.offsets_without_length = c.offsets_without_length || o.offsets_without_length;
    c.rotary_pivot_assumed = c.rotary_pivot_assumed || o.rotary_pivot_assumed;
    c.program_overhead_added = c.program_overhead_added || o.program_overhead_added;

    // The stamping state of a merged Breakdown is never continued: each run
    // stamps into a fresh one.
    c.last_time = 0.0;
    c.open_class = TimeClass::NoClass;
    c.latest_class = o.latest_class;
}

namespace {

// The sorted union of two sorted lists, as long as the interpreter keeps
// such a list.
template <class T>
void unite_sorted(std::vector<T>& into, const std::vector<T>& from) {
    std::vector<T> both;
    both.reserve(into.size() + from.size());
    std::set_union(into.begin(), into.end(), from.begin(), from.end(), std::back_inserter(both));
    if (both.size() > kMaxUsedNumbers) both.resize(kMaxUsedNumbers);
    into = std::move(both);
}

// The entries of `from` that `into` lacks, appended in their order, so the
// list stays in order of first use across the operations.
template <class T, class Seen>
void append_new(std::vector<T>& into, const std::vector<T>& from, Seen seen, std::size_t cap) {
    for (const T& value : from) {
        if (into.size() >= cap) return;
        if (seen(value)) continue;
        into.push_back(value);
    }
}

// An operation counted a feed when its largest F is above zero.
bool has_feed(const Requirements& r) { return r.max_feed > 0.0; }

}  // namespace

void merge_requirements(Requirements& into, const Requirements& from) {
    unite_sorted(into.work_offsets, from.work_offsets);
    unite_sorted(into.h_numbers, from.h_numbers);
    unite_sorted(into.tools, from.tools);
    unite_sorted(into.cycles, from.cycles);
    unite_sorted(into.d_numbers, from.d_numbers);
    unite_sorted(into.axes_moved, from.axes_moved);
    unite_sorted(into.absent_axes, from.absent_axes);

    std::unordered_set<std::string> names(into.tool_names.begin(), into.tool_names.end());
    append_new(into.tool_names, from.tool_names,
               [&](const std::string& name) { return !names.insert(name).second; }, kMaxToolNames);
    const std::vector<RequiredToolOffset> known = into.tool_offsets;
    append_new(into.tool_offsets, from.tool_offsets,
               [&](const RequiredToolOffset& use) {
                   return std::find(known.begin(), known.end(), use) != known.end();
               },
               kMaxRequiredToolOffsets);

    // The feed is shown in the unit every operation with a feed wrote it in;
    // units that differ between operations are mixed, as within one.
    if (has_feed(from)) {
        if (!has_feed(into)) {
            into.max_feed_factor = from.max_feed_factor;
        } else if (into.max_feed_factor != from.max_feed_factor) {
            into.max_feed_factor = 0.0;
        }
    }
    into.max_spindle_speed = std::max(into.max_spindle_speed, from.max_spindle_speed);
    into.max_feed = std::max(into.max_feed, from.max_feed);
    into.reference_returns =
        into.reference_returns > std::numeric_limits<std::uint32_t>::max() - from.reference_returns
            ? std::numeric_limits<std::uint32_t>::max()
            : into.reference_returns + from.reference_returns;
    into.tilt = into.tilt || from.tilt;
    into.rtcp = into.rtcp || from.rtcp;
}

namespace {

// The summary of the operations before the last: their figures added, their
// findings in the joined line numbering, their own times and the lines they
// take.
void add_to_summary(std::optional<Analysis>& summary, const Analysis& run, const Operation& op,
                    const OperationLines& lines) {
    if (!summary) {
        summary.emplace();
        summary->diagnostics = DiagnosticList(run.diagnostics.lang);
        summary->requirements = run.requirements;
    } else {
        merge_requirements(summary->requirements, run.requirements);
    }
    Analysis& s = *summary;
    merge_breakdown(s.breakdown, run.breakdown);
    DiagnosticList shifted = run.diagnostics;
    shift_diagnostic_lines(shifted, OperationLines{s.next_line_offset, lines.own, lines.shared});
    s.diagnostics.append(std::move(shifted));
    s.operation_times.push_back(op.total);
    s.time_out_of_range = s.time_out_of_range || run.time_out_of_range;
    s.next_line_offset = add_lines(s.next_line_offset, op.lines);
}

}  // namespace

namespace {

// One operation's text with the subprogram files after it, and the files of
// that text for its calls to reach: the operation's own entry of the file
// map, then the subprogram files' entries, numbered on from its last line.
struct WithSubprograms {
    std::string text;
    FileMap files;
};

WithSubprograms with_subprograms(std::string_view own, std::span<const std::string_view> subprograms,
                                 const FileMap& map, std::size_t index, std::size_t operations,
                                 std::span<const std::vector<bool>> reached) {
    // A subprogram file the operation does not call keeps its lines, blank.
    const auto runs = [&](std::size_t j) {
        return index >= reached.size() || j >= reached[index].size() || reached[index][j];
    };
    WithSubprograms out;
    std::size_t size = own.size() + 1;
    for (const std::string_view text : subprograms) size += text.size() + 1;
    out.text.reserve(size);
    const auto append = [&](std::string_view text, std::size_t entry, bool blank) {
        const std::uint32_t first =
            out.files.empty() ? 1 : add_lines(out.files.back().start_line, out.files.back().lines);
        const std::uint32_t lines = program_line_count(text);
        // A file the operation does not run because it is written for
        // another controller leaves the operation's calls of it out.
        const bool other = blank && entry < map.size() && map[entry].other_controller;
        out.files.push_back(
            FileMapEntry{entry < map.size() ? map[entry].name : std::string(), first, lines, {}, other});
        if (blank) {
            out.text.append(lines, '\n');
            return;
        }
        out.text += text;
        if (text.empty() || text.back() != '\n') out.text.push_back('\n');
    };
    append(own, index, false);
    for (std::size_t j = 0; j < subprograms.size(); ++j) append(subprograms[j], operations + j, !runs(j));
    return out;
}

}  // namespace

Requirements scan_operations(const Session& session, std::span<const std::string_view> texts,
                             std::span<const std::string_view> subprograms, const FileMap& files,
                             std::span<const ControllerFamily> families, std::span<const std::vector<bool>> reached) {
    Requirements merged;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const ControllerFamily family = i < families.size() ? families[i] : ControllerFamily::None;
        Requirements own;
        if (subprograms.empty()) {
            // Its own file only, at its own first line, as the run reads it.
            const FileMap alone{FileMapEntry{i < files.size() ? files[i].name : std::string(), 1,
                                             program_line_count(texts[i])}};
            own = scan_requirements(session, texts[i], files.empty() ? files : alone, family);
        } else {
            const WithSubprograms joined = with_subprograms(texts[i], subprograms, files, i, texts.size(), reached);
            own = scan_requirements(session, joined.text, joined.files, family);
        }
        if (i == 0) {
            merged = std::move(own);
        } else {
            merge_requirements(merged, own);
        }
    }
    return merged;
}

void Session::analyze_ops(std::span<const std::string_view> texts, std::optional<double> cam_seconds,
                          RunOutputs outputs, std::span<const std::string_view> subprograms,
                          std::span<const ControllerFamily> families, std::span<const std::vector<bool>> reached,
                          std::span<const Diagnostic> set_findings) {
    operations_.clear();
    operations_.reserve(texts.size());
    if (texts.empty()) {
        last_analysis_.reset();
        last_analysis_.emplace();
        report_inputs_.reset();
        return;
    }
    const bool shared = !subprograms.empty();
    // Each text in its own controller, the Session's own back after.
    const ControllerFamily own_controller = controller_;
    const auto read_in = [&](std::size_t i) {
        controller_ = i < families.size() && families[i] != ControllerFamily::None ? families[i] : own_controller;
        return dialect_options(controller_).syntax;
    };
    // The subprogram files' lines follow every operation's in the file map.
    std::uint32_t shared_offset = 0;
    for (const std::string_view text : texts) shared_offset = add_lines(shared_offset, program_line_count(text));

    const RunOutputs own_outputs{outputs.trajectory, false, false};
    std::optional<Analysis> summary;
    WithSubprograms joined;
    // An operation without subprogram files reaches its own file only, at
    // its own first line: the set's map numbers the files after the first
    // in a line space its text does not have.
    FileMap alone;
    const auto alone_map = [&](std::size_t i) {
        alone = FileMap{FileMapEntry{i < file_map_.size() ? file_map_[i].name : std::string(), 1,
                                     program_line_count(texts[i])}};
        return &alone;
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        AnalyzeOptions own{.outputs = own_outputs,
                           .several_operations = true,
                           .render_reports = false,
                           .buffers = &planner_buffers_};
        std::string_view text = texts[i];
        const SyntaxOptions syntax = read_in(i);
        if (shared) {
            joined = with_subprograms(texts[i], subprograms, file_map_, i, texts.size(), reached);
            text = joined.text;
            own.files = &joined.files;
            own.program_end = has_program_end(texts[i], syntax);
        } else if (!file_map_.empty()) {
            own.files = alone_map(i);
        }
        Analysis run = analyze(text, own);
        Operation op;
        if (i < file_map_.size() && !file_map_[i].name.empty()) op.name = file_map_[i].name;
        op.lines = program_line_count(texts[i]);
        op.total = run.total_seconds;
        const OperationLines lines{0, shared ? op.lines : kMaxLine, shared_offset};
        if (i + 1 < texts.size()) add_to_summary(summary, run, op, lines);
        op.breakdown = std::move(run.breakdown);
        op.diagnostics = std::move(run.diagnostics);
        op.semantic_use = run.semantic_use;
        op.trajectory = std::move(run.trajectory);
        if (shared) op.files = joined.files;
        operations_.push_back(std::move(op));
    }
    ReportInputs inputs;
    AnalyzeOptions last{.cam_seconds = cam_seconds,
                        .outputs = outputs,
                        .carried = summary ? &*summary : nullptr,
                        .several_operations = true,
                        .inputs = &inputs,
                        .buffers = &planner_buffers_,
                        .set_findings = set_findings};
    const SyntaxOptions syntax = read_in(texts.size() - 1);
    if (shared) {
        last.files = &joined.files;
        last.program_end = has_program_end(texts.back(), syntax);
        last.own_lines = operations_.back().lines;
        last.shared_line_offset = shared_offset;
    } else if (!file_map_.empty()) {
        last.files = alone_map(texts.size() - 1);
    }
    Analysis result = analyze(shared ? std::string_view(joined.text) : texts.back(), last);
    controller_ = own_controller;
    if (summary) {
        merge_requirements(summary->requirements, result.requirements);
        result.requirements = std::move(summary->requirements);
    }
    last_analysis_.reset();
    last_analysis_.emplace(std::move(result));
    report_inputs_ = std::move(inputs);
}

}  // namespace tarn

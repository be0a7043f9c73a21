#include "report_common.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tarn/core/localized.hpp"
#include "report_texts.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/seconds.hpp"
#include "tarn/report/helpers.hpp"

namespace tarn {

std::string tool_label(std::uint32_t tool, std::span<const std::string> tool_names, Lang lang) {
    if (tool == 0) return std::string(pick_text(lang, kUnspecifiedTool));
    if (tool >= kNamedToolBase) {
        const std::size_t k = tool - kNamedToolBase;
        if (k < tool_names.size()) return tool_names[k];
    }
    return "T" + format_uint(tool);
}

const FileMapEntry* file_of_line(std::span<const FileMapEntry> file_map, std::uint32_t source_line) {
    for (const FileMapEntry& entry : file_map) {
        const std::uint64_t first = entry.start_line;
        if (first <= source_line && source_line < first + entry.lines) return &entry;
    }
    return nullptr;
}

std::string located_diagnostic_line(const Diagnostic& diagnostic, std::span<const FileMapEntry> file_map) {
    std::string display = diagnostic_line(diagnostic);
    const FileMapEntry* entry = file_of_line(file_map, diagnostic.pos.line);
    if (entry == nullptr) return display;
    const std::string prefix = "L" + format_uint(diagnostic.pos.line);
    const std::size_t at = display.find(prefix);
    if (at == std::string::npos) return display;
    std::string located = entry->name;
    located += ":L";
    located += format_uint(std::uint64_t{diagnostic.pos.line} - entry->start_line + 1);
    display.replace(at, prefix.size(), located);
    return display;
}

std::string finding_line(const Diagnostic& diagnostic, std::span<const FileMapEntry> file_map, Lang lang) {
    std::string display = located_diagnostic_line(diagnostic, file_map);
    display += report_detail::repeat_suffix(diagnostic, lang, file_map);
    return display;
}

namespace report_detail {

using namespace report_text;

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "—";
    std::string text = format_fixed(value, decimals);
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

double time_share(double part, double whole) {
    if (!exact_seconds(part) || !exact_seconds(whole)) return std::numeric_limits<double>::quiet_NaN();
    return part / std::max(whole, kShareFloor);
}

bool measured(const Machine& machine, std::string_view key) {
    return std::find(machine.measured.begin(), machine.measured.end(), key) != machine.measured.end();
}

bool tool_change_advice_due(const Machine& machine) {
    const CalibrationLevel level = machine.calibration;
    return (level == CalibrationLevel::T0 || level == CalibrationLevel::T1) && !measured(machine, "tool_change");
}

std::string repeat_suffix(const Diagnostic& d, Lang lang, std::span<const FileMapEntry> file_map) {
    if (d.count <= 1) return {};
    std::string lines;
    std::uint64_t listed = 0;
    const FileMapEntry* first_file = file_of_line(file_map, d.pos.line);
    const auto add = [&](std::uint32_t n) {
        if (n == 0) return;
        if (!lines.empty()) lines += ' ';
        std::uint64_t within = n;
        if (const FileMapEntry* entry = file_of_line(file_map, n)) {
            if (entry != first_file) {
                lines += entry->name;
                lines += ':';
            }
            within = std::uint64_t{n} - entry->start_line + 1;
        }
        lines += 'L';
        lines += format_uint(within);
        ++listed;
    };
    add(d.pos.line);
    for (const std::uint32_t n : d.also) add(n);
    if (listed < d.count) {
        if (!lines.empty()) lines += ' ';
        lines += "…";
    }
    const std::string count = format_uint(d.count);
    return fill_placeholders(pick_text(lang, kRepeatSuffix), {{"n", count}, {"lines", lines}});
}

CauseShares cause_shares(const Breakdown& breakdown) {
    CauseShares c;
    double sum = 0.0;
    for (const double s : breakdown.cause_seconds) sum += s;
    if (sum > 0.0) {
        for (std::size_t i = 0; i < kLimitCauseCount; ++i) {
            c.share[i] = breakdown.cause_seconds[i] / sum;
            c.any = c.any || c.share[i] > 0.0;
        }
    }
    for (std::size_t i = 0; i < kLimitCauseCount; ++i) {
        if (c.share[i] > 0.005) c.order[c.listed++] = i;
    }
    std::stable_sort(c.order.begin(), c.order.begin() + static_cast<std::ptrdiff_t>(c.listed),
                     [&](std::size_t a, std::size_t b) { return c.share[a] > c.share[b]; });
    return c;
}

Violations absolute_violations(const Breakdown& breakdown, const Machine& machine) {
    Violations v;
    if (!breakdown.absolute_checked) return v;
    const std::size_t tracked = std::min(machine.axes.size(), kTrackedAxes);
    for (std::size_t i = 0; i < tracked; ++i) {
        const auto& range = breakdown.machine_range[i];
        if (!range) continue;
        const Axis& axis = machine.axes[i];
        if (range->min < axis.travel_min - kTravelTolerance)
            v.items[v.count++] = Violation{axis.letter, range->min, axis.travel_min, false};
        if (range->max > axis.travel_max + kTravelTolerance)
            v.items[v.count++] = Violation{axis.letter, range->max, axis.travel_max, true};
    }
    return v;
}

ErrorSummary error_summary(const DiagnosticList& diagnostics) {
    ErrorSummary s;
    for (const Diagnostic& d : diagnostics.records) {
        if (d.severity != Severity::Error && d.severity != Severity::Fatal) continue;
        s.any = true;
        s.only_missing_subprograms = s.only_missing_subprograms && d.code == kSubprogramNotFound;
        s.calls = std::min<std::uint64_t>(s.calls + (d.count == 0 ? 1 : d.count), 4294967295u);
    }
    // Errors the list could not keep may have been anything.
    if (diagnostics.dropped_errors() > 0) {
        s.any = true;
        s.only_missing_subprograms = false;
    }
    return s;
}

std::string_view without_indent(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    return text;
}

std::string_view without_console_prefix(std::string_view text) {
    text = without_indent(text);
    for (const std::string_view sign : {std::string_view("→ "), std::string_view("⚠ ")}) {
        if (text.substr(0, sign.size()) == sign) {
            text.remove_prefix(sign.size());
            break;
        }
    }
    return text;
}

std::string_view without_trailing_colon(std::string_view text) {
    constexpr std::string_view kFullWidthColon = "：";
    for (;;) {
        if (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        } else if (text.size() >= kFullWidthColon.size() &&
                   text.substr(text.size() - kFullWidthColon.size()) == kFullWidthColon) {
            text.remove_suffix(kFullWidthColon.size());
        } else {
            return text;
        }
    }
}

}  // namespace report_detail

}  // namespace tarn

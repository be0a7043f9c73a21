#include "tarn/session/analysis.hpp"

#include <algorithm>
#include <cstddef>

namespace tarn {

std::string_view severity_name(Severity severity) {
    switch (severity) {
        case Severity::Info: return "info";
        case Severity::Ignored: return "ignored";
        case Severity::Warning: return "warning";
        case Severity::Error:
        case Severity::Fatal: return "error";
    }
    return "error";
}

Analysis Analysis::failed(std::string message) {
    Analysis a;
    a.text_report = std::move(message);
    // Nothing was accumulated: not even the envelope switch is set.
    a.breakdown.skip_envelope = false;
    return a;
}

std::vector<DiagnosticCount> diagnostic_counts(const DiagnosticList& diagnostics) {
    std::vector<DiagnosticCount> counts;
    // The stored records are capped, and so are the distinct pairs among
    // them; a scan of the pairs found so far stays cheap.
    for (const Diagnostic& d : diagnostics.records) {
        const std::string_view name = severity_name(d.severity);
        auto it = std::find_if(counts.begin(), counts.end(), [&](const DiagnosticCount& c) {
            return c.code == d.code && c.severity == name;
        });
        if (it == counts.end()) {
            counts.push_back(DiagnosticCount{std::string(d.code), std::string(name), 1});
        } else {
            it->count += 1;
        }
    }
    // Dropped findings have no record, but still count: Error and Fatal share a name.
    for (const Severity severity : {Severity::Error, Severity::Warning, Severity::Ignored, Severity::Info}) {
        std::uint64_t n = diagnostics.dropped_by[static_cast<std::size_t>(severity)];
        if (severity == Severity::Error) n = diagnostics.dropped_errors();
        if (n > 0) counts.push_back(DiagnosticCount{std::string(kNotKeptCode), std::string(severity_name(severity)), n});
    }
    return counts;
}

std::vector<DiagnosticLine> diagnostic_lines(const DiagnosticList& diagnostics) {
    const auto& records = diagnostics.records;
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return records[a].severity > records[b].severity;
    });
    const std::size_t n = std::min(order.size(), kMaxDiagnosticLines);
    std::vector<DiagnosticLine> lines;
    lines.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Diagnostic& d = records[order[k]];
        lines.push_back(DiagnosticLine{d.message, std::string(d.code), std::string(severity_name(d.severity)),
                                       d.pos.line, d.count, d.also});
    }
    return lines;
}

}  // namespace tarn

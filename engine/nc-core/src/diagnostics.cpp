#include "tarn/core/diagnostics.hpp"

#include <cstdint>

#include "tarn/core/numbers.hpp"

namespace tarn {

std::string_view severity_word(Severity severity) {
    switch (severity) {
        case Severity::Info: return "info";
        case Severity::Ignored: return "ignored";
        case Severity::Warning: return "warning";
        case Severity::Error: return "error";
        case Severity::Fatal: return "fatal";
    }
    return "fatal";
}

std::string diagnostic_line(const Diagnostic& diagnostic) {
    std::string line = "L";
    line += format_uint(diagnostic.pos.line);
    line += ' ';
    line += severity_word(diagnostic.severity);
    line += " [";
    line += diagnostic.code;
    line += "] ";
    line += diagnostic.message;
    return line;
}

void DiagnosticList::count_dropped(Severity severity, LeftOut left_out, std::uint64_t occurrences) {
    ++dropped;
    const auto index = static_cast<std::size_t>(severity);
    ++dropped_by[index < dropped_by.size() ? index : dropped_by.size() - 1];
    const auto kind = static_cast<std::size_t>(left_out);
    if (kind != 0 && kind < dropped_left_out.size()) {
        std::uint64_t& tally = dropped_left_out[kind];
        tally = tally > UINT64_MAX - occurrences ? UINT64_MAX : tally + occurrences;
    }
}

void DiagnosticList::push(Diagnostic diagnostic) {
    raise_worst(static_cast<std::uint8_t>(diagnostic.severity));
    if (records.size() < limit) {
        records.push_back(std::move(diagnostic));
    } else if ((diagnostic.stops_run || diagnostic.always_kept) && stops_kept_ < kStopsKept) {
        // A full list must not make a cut-short run look complete.
        ++stops_kept_;
        records.push_back(std::move(diagnostic));
    } else if (diagnostic.severity >= Severity::Error && errors_kept_ < kErrorsKept) {
        // Nor a run with errors look sound.
        ++errors_kept_;
        records.push_back(std::move(diagnostic));
    } else {
        count_dropped(diagnostic.severity, left_out_kind(diagnostic), diagnostic.count == 0 ? 1 : diagnostic.count);
    }
}

void DiagnosticList::append(DiagnosticList&& other) {
    if (&other == this) return;  // appending a list to itself would walk a growing vector
    for (Diagnostic& record : other.records) push(std::move(record));
    dropped += other.dropped;
    for (std::size_t i = 0; i < dropped_by.size(); ++i) dropped_by[i] += other.dropped_by[i];
    for (std::size_t i = 0; i < dropped_left_out.size(); ++i) {
        const std::uint64_t add = other.dropped_left_out[i];
        dropped_left_out[i] = dropped_left_out[i] > UINT64_MAX - add ? UINT64_MAX : dropped_left_out[i] + add;
    }
    raise_worst(other.worst);
    other.records.clear();
    other.dropped = 0;
    other.dropped_by = {};
    other.dropped_left_out = {};
    other.stops_kept_ = 0;
    other.errors_kept_ = 0;
}

bool DiagnosticList::cut_short() const {
    for (const Diagnostic& d : records) {
        if (d.stops_run) return true;
    }
    return false;
}

FindingCounts DiagnosticList::counts() const {
    FindingCounts c;
    for (const Diagnostic& d : records) {
        if (d.severity >= Severity::Error) ++c.errors;
        else if (d.severity == Severity::Warning) ++c.warnings;
    }
    c.errors += dropped_errors();
    c.warnings += dropped_by[static_cast<std::size_t>(Severity::Warning)];
    return c;
}

void DiagnosticList::report(const MessageDef& def, SourcePos pos, std::initializer_list<MessageArg> args) {
    if (!has_room(def.severity, def.stops_run || def.always_kept)) {
        // Full: count it and keep the worst, without rendering a text nobody sees.
        raise_worst(static_cast<std::uint8_t>(def.severity));
        count_dropped(def.severity, left_out_kind(def.stops_run, def.left_out));
        return;
    }
    if (pos.end < pos.start) pos.end = pos.start;
    Diagnostic diagnostic;
    diagnostic.message = render_message(lang, def.text, args);
    diagnostic.code = def.code;
    diagnostic.pos = pos;
    diagnostic.severity = def.severity;
    diagnostic.stops_run = def.stops_run;
    diagnostic.always_kept = def.always_kept;
    diagnostic.left_out = def.left_out;
    if (def.left_out != LeftOut::None && !def.subject.empty()) diagnostic.subject = fill_placeholders(def.subject, args);
    push(std::move(diagnostic));
}

}  // namespace tarn

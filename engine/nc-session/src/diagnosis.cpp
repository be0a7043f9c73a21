#include "diagnosis.hpp"

#include "tarn/core/numbers.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/session.hpp"
#include "tarn/session/texts.hpp"

namespace tarn {

std::string diagnosis_text(std::string_view machine_hash, const std::optional<Analysis>& last) {
    std::string out = "HASH\t";
    out += machine_hash;
    out += "\nSCALE\t";
    const std::uint64_t lines = last ? last->source_lines : 0;
    const std::uint64_t blocks = last ? last->blocks_executed : 0;
    out += format_uint(lines);
    out += '\t';
    out += format_uint(blocks);
    out += '\n';
    if (!last) return out;
    // Messages stay out: they quote values from the program.
    append_semantic_lines(out, disclosure_rows(last->semantic_use, Lang::ZhHant), "SEM\t");
    for (const DiagnosticCount& entry : last->diagnostic_counts) {
        out += "DIAG\t";
        append_one_field(out, entry.code);
        out += '\t';
        out += entry.severity;
        out += '\t';
        out += format_uint(entry.count);
        out += '\n';
    }
    return out;
}

std::string Session::diagnosis() const { return diagnosis_text(machine_hash_, last_analysis_); }

}  // namespace tarn

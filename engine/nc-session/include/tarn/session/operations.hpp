#pragma once
// Several operations estimated one by one and added up: the merge of one
// operation's Breakdown into the combined one. Their line counts follow
// program_line_count (program_set.hpp).

#include <cstdint>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/session/requirements.hpp"

namespace tarn {

// Where the lines of one operation's text lie in the line space of all the
// operations: its own first `own` lines follow `offset`; the lines after
// them, of the subprogram files run with it, follow `shared`.
struct OperationLines {
    std::uint32_t offset = 0;
    std::uint32_t own = 0xFFFFFFFFu;
    std::uint32_t shared = 0;
};

// Raises every line of the findings, the main one and the further ones, by
// `offset`, saturating at 4294967295.
void shift_diagnostic_lines(DiagnosticList& list, std::uint32_t offset);
// Moves every non-zero line of the findings to its place (saturating).
void shift_diagnostic_lines(DiagnosticList& list, const OperationLines& lines);

// Adds one operation's Breakdown to the combined one: times, counts and limit
// attribution added; envelopes widened; flags or-ed. Tool rows are merged by
// tool: numbered tools by number, named tools by name (the operation's name
// indexes are mapped onto the combined name list, which grows by the names
// it lacks), new tools appended in order of first appearance up to
// kMaxToolRows, further ones sharing the last row.
void merge_breakdown(Breakdown& combined, const Breakdown& operation);

// As many tool compensations as one run keeps.
inline constexpr std::size_t kMaxRequiredToolOffsets = 1024;

// Adds what one more operation refers to: number lists as sorted unions,
// tool names and tool compensations in order of first use, the largest
// speed and feed, reference returns added, features or-ed. The feed's unit
// factor stays when every operation with a feed wrote it in the same unit,
// else it is 0 (mixed).
void merge_requirements(Requirements& into, const Requirements& from);

}  // namespace tarn

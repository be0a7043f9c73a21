#pragma once
// Several operations estimated one by one and added up: the line count of an
// operation in the joined numbering and the merge of one operation's
// Breakdown into the combined one.

#include <cstdint>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/report/breakdown.hpp"

namespace tarn {

// Lines an operation takes when the texts are numbered as if joined: its
// line feeds, plus one when it does not end with one. An empty text takes one
// line, as every file map counts it. Saturates at 4294967295.
std::uint32_t operation_line_count(std::string_view text);

// Raises every line of the findings, the main one and the further ones, by
// `offset`, saturating at 4294967295.
void shift_diagnostic_lines(DiagnosticList& list, std::uint32_t offset);

// Adds one operation's Breakdown to the combined one: times, counts and limit
// attribution added; envelopes widened; flags or-ed. Tool rows are merged by
// tool: numbered tools by number, named tools by name (the operation's name
// indexes are mapped onto the combined name list, which grows by the names
// it lacks), new tools appended in order of first appearance up to
// kMaxToolRows, further ones sharing the last row.
void merge_breakdown(Breakdown& combined, const Breakdown& operation);

}  // namespace tarn

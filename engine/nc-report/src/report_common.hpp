#pragma once
// Pieces of report content that more than one report writer derives the same
// way: the label of a per-tool row and the display text of a diagnostic with
// its line traced back to the file it came from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "report_texts.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/file_map_entry.hpp"

namespace tarn {

// Tool codes from this value up name tool k of the Breakdown's tool names.
inline constexpr std::uint32_t kNamedToolBase = 0xFFFFFF00u;

// "unspecified" (in `lang`) for code 0, the tool's name for a named-tool code
// within `tool_names` (an empty name included), otherwise "T" and the code.
std::string tool_label(std::uint32_t tool, std::span<const std::string> tool_names, Lang lang);

// The first file-map entry holding `source_line` (joined-text numbering).
const FileMapEntry* file_of_line(std::span<const FileMapEntry> file_map, std::uint32_t source_line);

// The diagnostic's display text; when a file-map entry holds its line, the
// first "L{line}" becomes "{file}:L{line within the file}".
std::string located_diagnostic_line(const Diagnostic& diagnostic, std::span<const FileMapEntry> file_map);

// The located line and, for a finding met more than once, where it was met
// again: "... （2 處：L3 L5）" (every report lists a finding this way).
std::string finding_line(const Diagnostic& diagnostic, std::span<const FileMapEntry> file_map, Lang lang);

// Limit shares, travel violations, error summaries and the trimming that
// turns a console text into the form the HTML report places.
namespace report_detail {
// Fixed decimals, correctly rounded from the double; a value that rounds to
// zero prints without a minus sign, a value that is not a number or infinite
// as "—".
std::string fixed(double value, int decimals);

// part ÷ whole of two times, the whole at least kShareFloor: NaN (shown "—"
// by fixed) when either is no time (infinite, NaN, 2^53 s or more).
double time_share(double part, double whole);

// Whether the machine's calibration measured `key`.
bool measured(const Machine& machine, std::string_view key);

// Whether the tool-change advice applies: a template value (T0/T1) that was
// never measured.
bool tool_change_advice_due(const Machine& machine);

// "（5 處：L3 L9 …）" for a finding repeated more than once, else empty. With
// a file map the lines count within their files, and a line in another file
// than the finding's first one is named "{file}:L{line}".
std::string repeat_suffix(const Diagnostic& d, Lang lang, std::span<const FileMapEntry> file_map = {});

// Shares of the six limit causes among the cutting time and the causes
// above 0.005, largest share first (equal shares in cause order).
struct CauseShares {
    std::array<double, kLimitCauseCount> share{};
    bool any = false;  // some share above zero
    std::array<std::size_t, kLimitCauseCount> order{};
    std::size_t listed = 0;
};
CauseShares cause_shares(const Breakdown& breakdown);

// Absolute positions beyond a travel limit (by more than the tolerance), in
// axis order, lower before upper.
struct Violation {
    std::uint8_t axis = 0;
    double at = 0.0;
    double limit = 0.0;
    bool upper = false;
};
struct Violations {
    std::array<Violation, 2 * report_text::kTrackedAxes> items{};
    std::size_t count = 0;
};
Violations absolute_violations(const Breakdown& breakdown, const Machine& machine);

// Sum of the repeat counts of error-level findings (a count of 0 as 1),
// capped at 4294967295, and whether all of them are missing subprograms.
struct ErrorSummary {
    bool any = false;
    bool only_missing_subprograms = true;
    std::uint64_t calls = 0;
};
ErrorSummary error_summary(const DiagnosticList& diagnostics);

// A console text as the HTML report places it: without its indentation;
// the second also without a leading "→ " or "⚠ " after it.
// Whether a comparison with the user's estimate lies above +999 %: it is then
// shown as ">+999%" (the exact figure of a near-zero estimate means nothing
// and can run to hundreds of digits). `percent` is (estimate − user) ÷ user × 100.
inline bool beyond_shown_difference(double percent) { return !(percent <= 999.0); }
inline constexpr std::string_view kBeyondShownDifference = ">+999%";

std::string_view without_indent(std::string_view text);
std::string_view without_console_prefix(std::string_view text);
// Without trailing spaces and trailing full-width colons.
std::string_view without_trailing_colon(std::string_view text);

}  // namespace report_detail

}  // namespace tarn

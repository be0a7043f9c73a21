#pragma once
// Small helpers the report writers share: durations for people, console
// widths, placeholder filling, HTML escaping, the semantic-parameter
// disclosures and the sections a user can leave out.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/lang.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/options.hpp"

namespace tarn {

// How a report over several program files came about.
enum class Composition : std::uint8_t {
    Concatenated = 0,  // analysed as one program in one line space
    Summed = 1,        // each file analysed as an operation of its own, results added
};

// The sections a user can leave out of the HTML report and the workbook. The
// plain-text report always prints every section.
enum class ReportSection : std::uint8_t {
    PerTool = 0,
    Limits = 1,
    Scale = 2,
    Travel = 3,
    Semantic = 4,
    Diagnostics = 5,
};
inline constexpr std::size_t kReportSectionCount = 6;

// "per-tool", "limits", "scale", "travel", "semantic", "diagnostics".
std::string_view report_section_key(ReportSection section);
// The section of a key, compared byte for byte; nothing for an unknown key.
std::optional<ReportSection> find_report_section(std::string_view key);
// The show switch of `section` in `options`.
bool section_shown(const ReportOptions& options, ReportSection section);
void set_section_shown(ReportOptions& options, ReportSection section, bool shown);

// A duration for people: "7m 05s", "1h 02m 09s" (English), "7 分 05 秒",
// "1 時 02 分 09 秒" (Chinese, Japanese). Whole seconds, halves away from
// zero; NaN, infinite and negative values and those of 2^53 s or more
// (past which whole seconds are not exact) give "—".
std::string format_duration(double seconds, Lang lang);
void append_duration(std::string& out, double seconds, Lang lang);

// Columns the text takes on a console: East Asian wide and full-width
// characters count 2, every other scalar value (and every invalid byte) 1.
std::size_t display_width(std::string_view text);

// The text followed by spaces up to `width` columns; a wider text is
// returned unchanged, never cut.
std::string pad_to_width(std::string_view text, std::size_t width);
void append_padded(std::string& out, std::string_view text, std::size_t width);

// The text made safe for HTML element content and attribute values.
std::string escape_html(std::string_view text);

// Whether one of the six cover texts has something besides white space.
bool has_cover_fields(const ReportOptions& options);

// One semantic-parameter disclosure.
struct DisclosureRow {
    std::string_view key;   // stable kebab-case key, the same in every language
    std::string_view name;  // title in the report language
    std::string note;       // explanation in the report language
    bool assumed = true;    // false: this version does not model the effect at all
    // The machine file can hold what settles the assumption; false when only
    // the program itself can (its note then says how).
    bool machine_settles = true;
};

// "assumed" or "not-modelled".
std::string_view disclosure_kind(const DisclosureRow& row);

// A row for every flag the program set, in a fixed order.
std::vector<DisclosureRow> disclosure_rows(const SemanticUse& use, Lang lang);

// Merges the tool names of one interpretation into the Breakdown's list:
// the list grows to the given length, and an empty entry takes the given
// name. A name already there is never replaced, so across several runs the
// first non-empty name of an index wins.
void merge_tool_names(Breakdown& breakdown, std::span<const std::string> names);

}  // namespace tarn

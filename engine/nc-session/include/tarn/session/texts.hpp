#pragma once
// The tab-separated texts the user interface reads: the run summary, limit
// attribution, axis travel, semantic disclosures, diagnostic lines, the
// requirements text, and the template, size-class and controller listings.
// Every line ends with one LF (the summary is one line without it); fields
// are separated by one TAB, without header lines or quoting. Integers are
// plain decimal; other numbers use a fixed count of decimals (exact binary
// value rounded, ties to even) or the shortest form that reads back, never an
// exponent; infinities are "inf"/"-inf" and a NaN is "NaN".
//
// The desktop back end and the WebAssembly exports write these with the same
// functions, so both routes hand the page byte-identical texts.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "tarn/config/templates.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/result.hpp"
#include "tarn/toolpath/sample.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/analysis.hpp"
#include "tarn/session/requirements.hpp"

namespace tarn {

// Key of a limit cause in the limits text: "programmed_feed", "axis_velocity",
// "arc_clamp", "corner", "accel", "block_rate".
std::string_view limit_cause_key(LimitCause cause);

// Appends `text` with every TAB, LF and CR replaced by one space.
void append_one_field(std::string& out, std::string_view text);

// One line of seven fields, no line feed: total, cutting, rapid and
// non-motion seconds (3 decimals), tool changes, ideal seconds (3 decimals),
// rapid blocks; when the run left machining out, two more: the places left
// out and the note that says what (left_out_note, in the run's language).
std::string summary_text(const Analysis& analysis);

// Six lines in cause order: key, seconds (6 decimals), cutting segments.
std::string limits_text(const Analysis& analysis);

// One line per axis of the machine: letter, travel minimum, travel maximum
// (shortest form). Empty when the machine in force could not be built.
std::string travel_text(const Machine& machine);
std::string travel_text(const Result<Machine>& machine);

// One line per disclosure: key, kind ("assumed" / "not-modelled"), name, note.
std::string semantics_text(std::span<const DisclosureRow> rows);
// The same lines appended to `out`, each after `line_prefix`.
void append_semantic_lines(std::string& out, std::span<const DisclosureRow> rows, std::string_view line_prefix);

// One line per listed diagnostic: severity word, code, line, count, the
// further lines joined by one space, and the message with TAB, LF and CR
// turned into spaces. At most kMaxDiagnosticLines rows are written.
std::string diagnostic_lines_text(std::span<const DiagnosticLine> rows);

// The built-in templates in catalogue order: id, name, description, default
// flag ("1" only for "3axis"), axis count, rotary label. A text missing in
// `lang` is given in Traditional Chinese.
std::string templates_text(Lang lang);
std::string templates_text(std::span<const Template> catalogue, Lang lang);

// The size classes in catalogue order: id, name, speed note, default flag
// ("1" only for "general"), with the same language fallback.
std::string classes_text(Lang lang);
std::string classes_text(std::span<const SizeClass> catalogue, Lang lang);

// One controller family as the pages offer it.
struct ControllerEntry {
    std::string_view key;   // "fanuc", "siemens", "heidenhain"
    std::string_view name;  // in the language asked for

    friend bool operator==(const ControllerEntry&, const ControllerEntry&) = default;
};

// The three families in family order, named in `lang`.
std::array<ControllerEntry, 3> controller_entries(Lang lang);

// The same listing as text: key TAB name, one line per family.
std::string controllers_text(Lang lang);

// What a program refers to: the twelve category lines WCS, H, TOOL, TOOLNAME,
// TOOLOFFSET, CYCLE, D, SMAX, FMAX, REFRET, FEAT, AXISOFF (always present,
// each "key TAB values"), then one AXIS line per moved axis whose envelope
// slot holds a range, in slot order: the axis letter of the installed
// machine at that slot (or the slot number when there is none), minimum and
// maximum with 3 decimals. FMAX holds the highest feed as programmed and
// the factor to mm/min (empty, and the feed in mm/min, when units were mixed).
std::string requirements_text(const Requirements& requirements, const AxisRanges& envelope,
                              const Machine* installed);

}  // namespace tarn

#pragma once
// Text-preserving rewrite of a machine file. Calibration and fitting write
// the values they measure back into the user's own file: only the value lines
// of the key being written change, every other byte (comments, blank lines,
// key order, indentation, unknown keys) is copied as it stands.
//
// These functions never parse or check the whole file. A caller that needs a
// machine record reads the result with `parse_machine`; a count of zero tells
// it that the key was not found where it looked.
//
// Rules shared by the edits:
// - A line runs up to and including a line feed; a final piece without one
//   is a line when not empty.
// - Header, comment and blank lines (first non-blank "[", "#", nothing) are
//   never rewritten.
// - A key line of K begins, after its indent, with the bytes of K followed by
//   optional white space and "=" (byte-exact: "jerk_x = 1" is no line of "jerk").
// - A rewritten line is: its old indent, the key, " = ", the value, then three
//   blanks and the old comment (from the first "#", trailing white space
//   dropped) when the line had one, and the old line's own line end: CR LF,
//   LF, or nothing for a last line without one. A file saved with CR LF
//   line ends keeps them on every line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarn {

struct EditResult {
    std::string text;       // always a complete copy, also when nothing changed
    std::size_t count = 0;  // lines rewritten
};

// Rewrites every line of `key` inside the single-bracket section whose header
// line begins with `section` (for example "[non_cutting]"; the header may
// carry a comment after it), or in the whole file when `section` is absent.
// The value is written in fixed-point notation with `decimals` digits after
// the point, correctly rounded with ties to even, never with an exponent.
EditResult set_section_key(std::string_view text, std::string_view key, double value, unsigned decimals,
                           std::optional<std::string_view> section);

// Rewrites `key` inside every `[[motion_models]]` entry whose name line reads
// `entry_name`, after that name line; 6 decimals.
EditResult set_entry_key(std::string_view text, std::string_view key, std::string_view entry_name, double value);

// Rewrites `cascade` inside the `[[motion_models]]` entries named
// `entry_name`, as a plain decimal integer.
EditResult set_cascade(std::string_view text, std::string_view entry_name, std::uint8_t cascade);

// Rewrites `key` at the top level (before the first header line); 6 decimals.
EditResult set_root_key(std::string_view text, std::string_view key, double value);

// Rewrites every line of `key` in the whole file whose value (up to a "#",
// white space trimmed) reads as a decimal number, to that number times
// `factor`; 6 decimals. Other lines of `key` stay as they stand.
std::string scale_everywhere(std::string_view text, std::string_view key, double factor);

// When `line` is a key line of `key` (indent allowed; not a comment line),
// the value text after its "=", up to a "#", white space trimmed at both
// ends; otherwise nothing. For readers that walk the file's lines themselves.
std::optional<std::string_view> key_line_value(std::string_view line, std::string_view key);

// Appends one `[[measured]]` record per key the file does not already record
// with a line `key = "..."` anywhere. An empty list returns the text as it is;
// otherwise the top-level `calibration` line becomes "T2" unless it already
// reads T2 or T3, and the text gets a final line feed when it lacks one. The
// added lines end as the file's first line does (CR LF or LF). A key listed
// twice in `keys` is appended twice.
std::string append_measured(std::string_view text, std::span<const std::string> keys);

// The value text of the edits: fixed-point, `decimals` digits, no exponent.
std::string format_machine_value(double value, unsigned decimals);

}  // namespace tarn

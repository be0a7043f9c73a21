#pragma once
// Text building for the console layouts: placeholders, numbers, padding and
// quoting. Numbers go through the engine's locale-free helpers only.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarn::cli {

// Replaces each "{}" of `pattern`, left to right, by the next argument.
// Placeholders beyond the arguments stay as written.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// Shortest plain decimal that reads back as the same double: no exponent and
// no ".0" on integral values ("30000", "0.06").
std::string num(double value);

// Rounded to `decimals` decimals ("1.500").
std::string fixed(double value, int decimals);

// Pads to `width` Unicode scalar values: `pad_right` left-aligns (blanks on the
// right), `pad_left` right-aligns (blanks on the left). Longer texts are never cut.
std::string pad_right(std::string_view text, std::size_t width);
std::string pad_left(std::string_view text, std::size_t width);
void append_pad_right(std::string& out, std::string_view text, std::size_t width);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, for showing a
// name (a path or an option value) that came in as raw bytes.
std::string display_text(std::string_view bytes);

// As display_text, and every C0 or C1 control character, DEL and direction
// control (U+200E, U+200F, U+061C, U+202A..U+202E, U+2066..U+2069) also
// becomes U+FFFD, so a file name printed on a terminal can neither move the
// cursor, change colours nor reorder what is shown. Files written (the CSV)
// keep the bytes.
std::string terminal_name(std::string_view bytes);

// A path as one word of a POSIX shell command, so that a printed command
// runs when pasted: shown as terminal_name shows it, kept as it is when the
// shell leaves every character of it alone, else in single quotes (a single
// quote inside as '\''). A path that begins with "-" gets "./" before it, so
// that no command takes it for an option.
std::string shell_word(std::string_view path);

// Whether a scalar value is written as a \u{..} escape inside quotes: control
// characters other than TAB, CR, LF and NUL, and the invisible format
// characters (soft hyphen, zero-width and direction marks, line and paragraph
// separators, word joiner and invisible operators, byte-order mark).
bool is_non_printable(char32_t value);

// Appends `text` in double quotes: backslash and double quote escaped, TAB CR
// LF NUL as \t \r \n \0, non-printable characters as \u{hex}; an invalid UTF-8
// byte shows as U+FFFD.
void append_quoted(std::string& out, std::string_view text);
std::string quote_text(std::string_view text);

}  // namespace tarn::cli

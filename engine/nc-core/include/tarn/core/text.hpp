#pragma once
// Small byte-text helpers for every component: ASCII digits, ASCII upper
// case and case-blind comparison, joining pieces with a separator, and the
// line ends of a text saved with carriage returns alone.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The ASCII digits 0-9. Takes a byte or a wider character code, so that no
// code above 255 passes for a digit.
inline constexpr bool is_ascii_digit(unsigned c) { return c >= '0' && c <= '9'; }

// A padding byte a serial link leaves between and before the lines of a
// program (NUL, DC1-DC4, DEL): the lexer passes over it as a blank.
inline constexpr bool is_padding_byte(unsigned char c) { return c == 0 || (c >= 17 && c <= 20) || c == 127; }

// A byte the lexer passes over between tokens: space, tab, vertical tab,
// form feed, carriage return and the padding bytes. A line feed is none.
inline constexpr bool is_blank_byte(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || is_padding_byte(c);
}

// `text` without the blank bytes (is_blank_byte) at its start.
inline constexpr std::string_view trim_blank_bytes_left(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank_byte(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

// An ASCII letter a-z as A-Z; every other byte (UTF-8 included) as it is.
inline constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The same for every byte of a text.
inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// `text` equals `upper` (written in upper case) in either ASCII case.
inline constexpr bool ascii_iequals(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_upper(text[i]) != upper[i]) return false;
    }
    return true;
}

// Appends the pieces in order, `separator` between each two: also next to
// an empty piece, never before the first or after the last. `text_of` gives
// a piece's text (anything `std::string` appends).
template <class Range, class TextOf>
void append_joined(std::string& out, const Range& pieces, std::string_view separator, TextOf text_of) {
    bool first = true;
    for (const auto& piece : pieces) {
        if (!first) out.append(separator);
        first = false;
        out += text_of(piece);
    }
}

template <class Range, class TextOf>
std::string joined(const Range& pieces, std::string_view separator, TextOf text_of) {
    std::string out;
    append_joined(out, pieces, separator, text_of);
    return out;
}

// The same for pieces that are texts themselves.
template <class Range>
std::string joined(const Range& pieces, std::string_view separator) {
    return joined(pieces, separator, [](const auto& piece) -> const auto& { return piece; });
}

// The structure words of Siemens programs written at the machine
// (GROUP_BEGIN ... GROUP_END around a step, WORKPIECE naming the blank):
// neither a command nor a call, and they take no time. ASCII letters in
// any case.
inline constexpr std::string_view kSiemensStructureWords[] = {"GROUP_BEGIN", "GROUP_END", "WORKPIECE"};
inline constexpr bool is_siemens_structure_word(std::string_view word) {
    for (const std::string_view known : kSiemensStructureWords) {
        if (ascii_iequals(word, known)) return true;
    }
    return false;
}

// A program saved with carriage returns alone as line ends: when the carriage
// returns not followed by a line feed outnumber the line feeds, each of them
// becomes a line feed, in place (the length, and so every offset, stays).
// Any other text is left as it is: there a carriage return is a blank.
// Returns true when the text was rewritten.
bool mend_cr_line_ends(std::span<char> text);
// The rewrite itself, whatever the text's other line ends: each carriage
// return not followed by a line feed becomes a line feed, in place. A text
// that mend_cr_line_ends rewrites may be mended so a stretch of whole lines
// at a time.
void mend_lone_crs(std::span<char> text);
// True when mend_cr_line_ends would rewrite the text.
bool has_cr_line_ends(std::string_view text);
// `text` in the lines the run reads it in: a copy in `store`, mended, when
// mend_cr_line_ends would rewrite it; else `text` itself. For scans of a text
// the caller keeps as it was given.
std::string_view cr_mended(std::string_view text, std::string& store);

// The lines (1-based, counted at line feeds) of a text that mend_cr_line_ends
// leaves as it is where a carriage return without a line feed after it was
// read as a blank inside the line, text following it on the same line: the
// first `keep` such lines and how many there are. Nothing for a text with
// none, and for one that mend_cr_line_ends rewrites.
struct CrInsideLines {
    std::vector<std::uint32_t> lines;  // in order, at most `keep`
    std::uint64_t count = 0;
};
CrInsideLines cr_inside_lines(std::string_view text, std::size_t keep);

}  // namespace tarn

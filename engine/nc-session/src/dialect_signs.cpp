#include "tarn/session/dialect_signs.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "tarn/core/text.hpp"
#include "tarn/session/controller.hpp"

namespace tarn {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// What the sign scans tell bytes by: ASCII letters, digits and '_'.
constexpr unsigned char kLetter = 1;
constexpr unsigned char kDigit = 2;
constexpr unsigned char kUnderscore = 4;
constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> classes{};
    for (unsigned c = 'A'; c <= 'Z'; ++c) classes[c] = classes[c + 32] = kLetter;
    for (unsigned c = '0'; c <= '9'; ++c) classes[c] = kDigit;
    classes['_'] = kUnderscore;
    return classes;
}();
unsigned char class_of(char c) { return kByteClass[static_cast<unsigned char>(c)]; }
bool is_letter(char c) { return class_of(c) == kLetter; }
bool is_alnum(char c) { return (class_of(c) & (kLetter | kDigit)) != 0; }
bool is_name_byte(char c) { return class_of(c) != 0; }

// The text from its first line on: a byte-order mark (and the padding a
// serial link sent before it) left out.
std::string_view head_of(std::string_view text) {
    std::size_t lead = 0;
    while (lead < text.size() && is_padding_byte(static_cast<unsigned char>(text[lead]))) ++lead;
    if (text.substr(lead).starts_with(kBom)) text.remove_prefix(lead + kBom.size());
    return text.substr(0, std::min(text.size(), kSignBytes));
}

std::string_view trim_left(std::string_view line) { return trim_blank_bytes_left(line); }

// Calls `take(line)` for each line of `text` until it answers false.
template <class Take>
void each_line(std::string_view text, Take take) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (!take(text.substr(at, end - at))) return;
        at = end + 1;
    }
}

// The first line that holds more than blanks, and more than '%' when
// `skip_percent`; empty when there is none.
std::string_view first_line(std::string_view text, bool skip_percent) {
    std::string_view found;
    each_line(text, [&](std::string_view line) {
        std::string_view rest = trim_left(line);
        while (!rest.empty() && is_blank_byte(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);
        if (rest.empty() || (skip_percent && rest == "%")) return true;
        found = rest;
        return false;
    });
    return found;
}

// `word` at the start of `text`, ASCII letters in any case; `word` in upper case.
bool starts_with_word(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && ascii_iequals(text.substr(0, word.size()), word);
}

// An M98 or M99 word: not inside another word, no digit after it.
bool calls_subprograms(std::string_view text) {
    for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
        if (ascii_upper(text[at]) != 'M' || text[at + 1] != '9' || (text[at + 2] != '8' && text[at + 2] != '9')) continue;
        if (at > 0 && is_alnum(text[at - 1])) continue;
        if (at + 3 < text.size() && is_ascii_digit(static_cast<unsigned char>(text[at + 3]))) continue;
        return true;
    }
    return false;
}

// A comment after ';' with something in it (a ';' that only ends a block, as
// some Fanuc listings write them, is not one).
bool has_semicolon_comment(std::string_view text) {
    bool found = false;
    each_line(text, [&](std::string_view line) {
        const std::size_t semicolon = line.find(';');
        if (semicolon != std::string_view::npos && !trim_left(line.substr(semicolon + 1)).empty()) found = true;
        return !found;
    });
    return found;
}

// A line without its block skip, its block number (N and digits) and the
// blanks before and between them.
std::string_view block_body(std::string_view line) {
    std::string_view rest = trim_left(line);
    if (rest.starts_with('/')) rest = trim_left(rest.substr(1));
    if (!rest.empty() && ascii_upper(rest[0]) == 'N') {
        std::size_t digits = 1;
        while (digits < rest.size() && is_ascii_digit(static_cast<unsigned char>(rest[digits]))) ++digits;
        if (digits > 1) rest = trim_left(rest.substr(digits));
    }
    return rest;
}

// The words only the Siemens dialect writes first in a block: frames,
// transformations, declarations, jumps by direction, its call words and the
// return from a subprogram (and its structure words,
// is_siemens_structure_word).
constexpr std::string_view kSiemensBlockWords[] = {
    "TRANS",  "ATRANS", "AROT",    "ASCALE", "AMIRROR", "MIRROR", "TRAORI", "TRAFOOF", "SUPA", "DEF",
    "STOPRE", "GOTOF",  "GOTOB",   "EXTCALL", "MCALL",  "PCALL",  "CYCLE",  "POCKET",  "SLOT", "RET"};

// The words a Fanuc program writes first in a block with more than one
// letter: its macro statements (END1, DO2 and GOTO10 with their number).
constexpr std::string_view kFanucStatementWords[] = {"IF",    "THEN",  "ELSE",  "ENDIF", "WHILE", "DO",
                                                     "END",   "GOTO",  "POPEN", "PCLOS", "DPRNT", "BPRNT",
                                                     "SETVN", "ENDDO", "AND",   "OR"};

// The first word of a line's body (block_body) is one of
// kSiemensBlockWords (CYCLE, POCKET and SLOT with their number).
bool starts_with_siemens_word(std::string_view rest) {
    std::size_t letters = 0;
    while (letters < rest.size() && (is_letter(rest[letters]) || rest[letters] == '_')) ++letters;
    if (letters < 3) return false;  // every word of the lists has three letters or more
    const std::string_view word = rest.substr(0, letters);
    std::size_t end = letters;
    const bool numbered = ascii_iequals(word, "CYCLE") || ascii_iequals(word, "POCKET") || ascii_iequals(word, "SLOT");
    if (numbered) {
        while (end < rest.size() && is_ascii_digit(static_cast<unsigned char>(rest[end]))) ++end;
        if (end == letters || !trim_left(rest.substr(end)).starts_with('(')) return false;
    } else if (end < rest.size() && is_alnum(rest[end])) {
        return false;
    }
    for (const std::string_view known : kSiemensBlockWords) {
        if (ascii_iequals(word, known)) return true;
    }
    return is_siemens_structure_word(word);
}

// A block that starts with a call written with its arguments in
// parentheses, the name of two letters or more (CYCLE81(…), HOLES2(…),
// MSG(…), a subprogram's name): a Fanuc block begins with one address
// letter, or with a macro statement word, and '(' opens a comment there.
bool starts_with_named_call(std::string_view rest) {
    std::size_t letters = 0;
    while (letters < rest.size() && is_letter(rest[letters])) ++letters;
    if (letters < 2) return false;
    std::size_t end = letters;
    while (end < rest.size() && is_name_byte(rest[end])) ++end;
    if (end == rest.size() || rest[end] != '(') return false;
    for (const std::string_view fanuc : kFanucStatementWords) {
        if (ascii_iequals(rest.substr(0, letters), fanuc)) return false;
    }
    return true;
}

// The words Siemens writes anywhere in a block and a Fanuc block never
// holds: absolute moves in machine coordinates, arcs through a point and
// tangent arcs, jumps by direction, the acceleration and look-ahead modes.
constexpr std::string_view kSiemensInnerWords[] = {"SUPA", "CIP",   "CT",    "GOTOF", "GOTOB",
                                                   "GOTOC", "BRISK", "SOFT", "FFWON", "FFWOF"};

// In the program words of a line (as a Fanuc control reads them: up to its
// first '(', a comment, or ';', the end of the block), outside brackets: an
// assignment to a name or an address (R1=5, AP=90, X=IC(5), CR=10), which
// Fanuc writes only to a variable (#1=5, #[#2]=5); a system variable ($P_…,
// $AA_IM[X], $TC_DP1[…]); or one of kSiemensInnerWords.
bool holds_siemens_only_words(std::string_view words) {
    int depth = 0;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const char c = words[at];
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (depth != 0) continue;
        if (c == '=') {
            std::size_t start = at;
            while (start > 0 && is_blank_byte(static_cast<unsigned char>(words[start - 1]))) --start;
            const std::size_t end = start;
            while (start > 0 && is_name_byte(words[start - 1])) --start;
            // A Q parameter is HEIDENHAIN's (Q200=2 in a cycle's lines).
            if (start < end && is_letter(words[start]) && ascii_upper(words[start]) != 'Q' &&
                (start == 0 || words[start - 1] != '#')) {
                return true;
            }
            continue;
        }
        if (at > 0 && is_name_byte(words[at - 1])) continue;
        if (c == '$') {
            std::size_t end = at + 1;
            while (end < words.size() && is_letter(words[end])) ++end;
            if (end > at + 1 && end + 1 < words.size() && words[end] == '_' && is_name_byte(words[end + 1])) {
                return true;
            }
            continue;
        }
        if (!is_letter(c)) continue;
        std::size_t end = at;
        while (end < words.size() && is_name_byte(words[end])) ++end;
        if (end - at >= 2 && end - at <= 5) {  // the lengths of kSiemensInnerWords
            for (const std::string_view known : kSiemensInnerWords) {
                if (ascii_iequals(words.substr(at, end - at), known)) return true;
            }
        }
        at = end - 1;
    }
    return false;
}

// A PROC header: PROC and a name (the line's block number left off).
bool is_proc_header(std::string_view body) {
    if (!starts_with_word(body, "PROC") || body.size() <= 4 || !is_blank_byte(static_cast<unsigned char>(body[4]))) {
        return false;
    }
    const std::string_view name = trim_left(body.substr(4));
    return !name.empty() && (name.front() == '_' || is_letter(name.front()));
}

// A line's body (block_body) that starts with a PROC header, or that no
// Fanuc program holds (starts_with_siemens_word, starts_with_named_call,
// holds_siemens_only_words of its program words, `words`).
bool is_siemens_line(std::string_view body, std::string_view words) {
    return is_proc_header(body) || starts_with_siemens_word(body) || starts_with_named_call(body) ||
           holds_siemens_only_words(words);
}

// The bytes of a line as may_hold_siemens_words and siemens_words_of sort them.
enum class ByteKind : unsigned char { Other, Letter, Underscore, Open, Close, Stop, Sign };
constexpr std::array<ByteKind, 256> kByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (unsigned c = 'A'; c <= 'Z'; ++c) kinds[c] = kinds[c + 32] = ByteKind::Letter;
    kinds['_'] = ByteKind::Underscore;
    kinds['('] = kinds[';'] = ByteKind::Stop;
    kinds['='] = kinds['$'] = ByteKind::Sign;
    kinds['['] = ByteKind::Open;
    kinds[']'] = ByteKind::Close;
    return kinds;
}();

// Whether the program words of a line's body (up to its first '(' or ';')
// hold an '=', a '$' or a word of two letters or more, brackets or not: a
// Fanuc block is letters each before its number, so one pass over the bytes
// settles most lines of a Fanuc program.
bool may_hold_siemens_words(std::string_view body) {
    bool letter = false;  // the byte before was a letter
    for (const char c : body) {
        const ByteKind kind = kByteKinds[static_cast<unsigned char>(c)];
        if (kind >= ByteKind::Stop) return kind == ByteKind::Sign;
        if (letter && (kind == ByteKind::Letter || kind == ByteKind::Underscore)) return true;
        letter = kind == ByteKind::Letter;
    }
    return false;
}

// The program words of a line's body (up to its first '(' or ';') when they
// may make it is_siemens_line: outside brackets (a Fanuc expression) they
// hold an '=', a '$' or a word of two letters or more; empty otherwise.
std::string_view siemens_words_of(std::string_view body) {
    if (!may_hold_siemens_words(body)) return {};
    bool may = false;
    bool letter = false;
    int depth = 0;
    std::size_t end = 0;
    for (; end < body.size(); ++end) {
        const ByteKind kind = kByteKinds[static_cast<unsigned char>(body[end])];
        if (kind == ByteKind::Stop) break;
        depth += kind == ByteKind::Open ? 1 : kind == ByteKind::Close ? -1 : 0;
        may = may || (depth == 0 && (kind == ByteKind::Sign || (letter && (kind == ByteKind::Letter ||
                                                                             kind == ByteKind::Underscore))));
        letter = kind == ByteKind::Letter;
    }
    return may ? body.substr(0, end) : std::string_view();
}

// Whether a line of the text is_siemens_line. A line led by a bare number
// is HEIDENHAIN's and tells nothing here.
bool has_siemens_line(std::string_view text) {
    bool found = false;
    each_line(text, [&](std::string_view line) {
        const std::string_view body = block_body(line);
        // A Fanuc variable's assignment (#1=5) tells nothing either.
        if (body.empty() || is_ascii_digit(static_cast<unsigned char>(body[0])) || body[0] == '#') return true;
        const std::string_view words = siemens_words_of(body);
        found = !words.empty() && is_siemens_line(body, words);
        return !found;
    });
    return found;
}

// MSG( or a T="…" tool name, blanks allowed around the '(' and the '=';
// =IC( or =AC( after an address: anywhere in the text, comments included.
bool has_siemens_words(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '=') {
            const std::string_view rest = trim_left(text.substr(at + 1));
            if (rest.size() >= 3 && (starts_with_word(rest, "IC") || starts_with_word(rest, "AC")) &&
                trim_left(rest.substr(2)).starts_with('(')) {
                return true;
            }
            continue;
        }
        if (at > 0 && is_alnum(text[at - 1])) continue;
        if (starts_with_word(text.substr(at), "MSG")) {
            if (trim_left(text.substr(at + 3)).starts_with('(')) return true;
        } else if (ascii_upper(text[at]) == 'T') {
            std::string_view rest = trim_left(text.substr(at + 1));
            if (rest.starts_with('=') && trim_left(rest.substr(1)).starts_with('"')) return true;
        }
    }
    return false;
}

bool name_ends_with(std::string_view name, std::string_view extension) {
    return name.size() > extension.size() && ascii_iequals(name.substr(name.size() - extension.size()), extension);
}

}  // namespace

bool begins_with_begin_pgm(std::string_view text) {
    std::string_view line = first_line(head_of(text), false);
    std::size_t i = 0;
    while (i < line.size() && is_ascii_digit(static_cast<unsigned char>(line[i]))) ++i;
    line = trim_left(line.substr(i));
    if (!starts_with_word(line, "BEGIN")) return false;
    const std::string_view rest = line.substr(5);
    if (rest.empty() || !is_blank_byte(static_cast<unsigned char>(rest.front()))) return false;
    const std::string_view pgm = trim_left(rest);
    return starts_with_word(pgm, "PGM") && (pgm.size() == 3 || !is_alnum(pgm[3]));
}

ControllerFamily signature_family(std::string_view text, std::string_view name) {
    std::string_view head = head_of(text);
    // A text saved with carriage returns alone is read in lines as the run
    // reads it (mend_cr_line_ends), whichever front end hands it over.
    std::string mended;
    if (has_cr_line_ends(text)) {
        mended.assign(head);
        mend_cr_line_ends(mended);
        head = mended;
    }
    if (begins_with_begin_pgm(head)) return ControllerFamily::Heidenhain;
    if (has_siemens_line(head)) return ControllerFamily::Siemens;
    if (has_semicolon_comment(head) &&
        (has_siemens_words(head) || family_of_extension(name) == ControllerFamily::Siemens)) {
        return ControllerFamily::Siemens;
    }
    const std::string_view first = first_line(head, true);
    const bool o_number = first.size() > 1 && ascii_upper(first[0]) == 'O' &&
                          is_ascii_digit(static_cast<unsigned char>(first[1]));
    if (o_number && (name_ends_with(name, ".NC") || calls_subprograms(head))) return ControllerFamily::Fanuc;
    return ControllerFamily::None;
}

ControllerFamily named_family(std::string_view name) {
    const ControllerFamily family = family_of_extension(name);
    if (family != ControllerFamily::None) return family;
    return name_ends_with(name, ".NC") ? ControllerFamily::Fanuc : ControllerFamily::None;
}

}  // namespace tarn

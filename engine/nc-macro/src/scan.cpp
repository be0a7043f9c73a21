#include "tarn/macro/scan.hpp"

#include "tarn/dialect/dialect.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "tarn/core/byte_lanes.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/lex/lexer.hpp"
#include "call_names.hpp"
#include "subprograms.hpp"

namespace tarn {

namespace {

// One character as the scanners see it: full-width ASCII forms (EF BC 81 -
// EF BC BF, EF BD 80 - EF BD 9E) read as their half-width byte when folding
// is on; every other byte stands for itself.
struct ScanChar {
    unsigned char c;
    std::size_t length;
};

inline ScanChar char_at(std::string_view text, std::size_t pos, bool fold) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (fold && byte == 0xEF && text.size() - pos >= 3) {
        const auto second = static_cast<unsigned char>(text[pos + 1]);
        const auto third = static_cast<unsigned char>(text[pos + 2]);
        if (second == 0xBC && third >= 0x81 && third <= 0xBF) return {static_cast<unsigned char>(third - 0x60), 3};
        if (second == 0xBD && third >= 0x80 && third <= 0x9E) return {static_cast<unsigned char>(third - 0x20), 3};
    }
    return {byte, 1};
}

inline bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// `pos` is on a '(' comment opener. Answers the position after the closing
// ')' (nesting counted), or of the line feed that ends the comment without
// a match; nothing when the text ends inside the comment.
std::optional<std::size_t> skip_paren_comment(std::string_view text, std::size_t pos, bool fold) {
    pos += char_at(text, pos, fold).length;
    std::size_t depth = 1;
    while (pos < text.size()) {
        const ScanChar ch = char_at(text, pos, fold);
        if (ch.c == '\n') return pos;
        pos += ch.length;
        if (ch.c == '(') {
            ++depth;
        } else if (ch.c == ')') {
            if (--depth == 0) return pos;
        }
    }
    return std::nullopt;
}

// `pos` is on a ';' comment opener: answers the position of the next line
// feed, or nothing when the text ends first.
std::optional<std::size_t> skip_line_comment(std::string_view text, std::size_t pos) {
    const std::size_t feed = text.find('\n', pos);
    if (feed == std::string_view::npos) return std::nullopt;
    return feed;
}

// The bytes a scanner must look at, for a set of options; every other byte
// is a one-byte character that only moves the scan on, and a run of them is
// passed over in one tight loop.
class StopBytes {
public:
    StopBytes(std::string_view bytes, bool fold) {
        for (const char c : bytes) stop_[static_cast<unsigned char>(c)] = true;
        // A full-width form may stand for any of them.
        if (fold) stop_[0xEF] = true;
    }
    // Word characters: letters, and `extra` (say '_'). One standing alone
    // (the byte after it cannot continue a word: `fold` counts a full-width
    // form as one that can) is passed over too, unless it is in `keep`.
    void add_word_chars(std::string_view extra, std::string_view keep, bool fold) {
        const auto word_char = [&](unsigned c) {
            stop_[c] = true;
            lone_[c] = keep.find(static_cast<char>(c)) == std::string_view::npos;
            continues_[c] = true;
        };
        for (unsigned c = 'A'; c <= 'Z'; ++c) {
            word_char(c);
            word_char(c + 32);
        }
        for (const char c : extra) word_char(static_cast<unsigned char>(c));
        if (fold) continues_[0xEF] = true;
    }
    // A kept word character `letter` is passed over too where an ASCII digit
    // of `digits` follows it: the code it starts cannot be one the scan
    // looks for.
    void pass_before_digits(char letter, std::string_view digits) {
        for (const char d : digits) pass_digits_[static_cast<unsigned char>(letter)] |= 1u << (d - '0');
    }
    // The first position at or after `pos` holding a byte to look at.
    std::size_t skip(std::string_view text, std::size_t pos) const {
        if (pos >= text.size()) return pos;
        const auto* const first = reinterpret_cast<const unsigned char*>(text.data());
        const unsigned char* const last = first + text.size();
        const unsigned char* p = first + pos;
        if (wide_) {
            // Sixteen bytes at a time up to a byte that may have to be
            // looked at; the test below settles it.
            for (;;) {
                p = wide_candidate(p, last);
                if (last - p <= kWide) break;
                if (stops_at(p)) return static_cast<std::size_t>(p - first);
                ++p;
            }
        }
        // One test per byte, without a branch on what kind of byte it is
        // (letters and digits alternate in a program, so such a branch is
        // mispredicted often).
        for (; p + 1 < last; ++p) {
            if (stops_at(p)) return static_cast<std::size_t>(p - first);
        }
        // The last byte has nothing after it that could continue a word.
        if (p != last && !stop_[*p]) ++p;
        return static_cast<std::size_t>(p - first);
    }

    // Has skip pass over sixteen bytes at a time, for the stop bytes of the
    // macro scan: "#[(;" ("$=" too with `identifiers`), G and M (and L with
    // `identifiers`) in either case, G passed over before 1-5 and 7-9 and M
    // before 2-8, letters (and '_' with `identifiers`) as the word
    // characters and every byte of 0x80 and above. Those wide steps only
    // rule out what cannot stop the scan; skip's own test still decides
    // every byte they stop at.
    void pass_wide([[maybe_unused]] bool identifiers) {
#if TARN_BYTE_LANES
        wide_ = true;
        identifiers_ = identifiers;
#endif
    }

private:
    static constexpr std::ptrdiff_t kWide = 16;

    // One test per byte, without a branch on what kind of byte it is
    // (letters and digits alternate in a program, so such a branch is
    // mispredicted often). `p` has a byte after it.
    bool stops_at(const unsigned char* p) const {
        const unsigned c = p[0];
        const unsigned next = p[1];
        const unsigned digit = next - unsigned{'0'};
        const unsigned passes = digit < 10 ? (pass_digits_[c] >> digit) & 1u : 0u;
        return (stop_[c] & ((lone_[c] ^ 1) | continues_[next]) & (passes ^ 1u)) != 0;
    }

    // The first position at or after `p` whose byte may stop the scan, or
    // the first from which no more than kWide bytes remain.
    const unsigned char* wide_candidate(const unsigned char* p, const unsigned char* last) const {
#if TARN_BYTE_LANES
        using lanes::Bytes;
        using lanes::Mask;
        const Bytes lower = lanes::splat(0x20);
        // Bytes A-Z and a-z as true; bytes of 0x80 and above are none.
        const auto letters = [&](Bytes v) { return Mask((v | lower) - lanes::splat('a') <= lanes::splat(25)); };
        const auto is = [](Bytes v, char c) { return Mask(v == lanes::splat(static_cast<unsigned char>(c))); };
        const auto high = [](Bytes v) { return Mask(reinterpret_cast<Mask>(v) < Mask{}); };
        // The byte after the 16 is read too: a word character stops the
        // scan only before one that continues the word.
        while (last - p > kWide) {
            const Bytes x = lanes::load(p);
            const Bytes next = lanes::load(p + 1);
            const Bytes folded = x | lower;
            Mask word = letters(x);
            // A byte of 0x80 and above may be a full-width letter.
            Mask continues = letters(next) | high(next);
            Mask always = (is(x, '#') | is(x, '[')) | (is(x, '(') | is(x, ';'));
            // G before 1-5 or 7-9 and M before 2-8 pass.
            const Bytes digit = next - lanes::splat('0');
            const Mask g_passes = Mask(digit - lanes::splat(1) <= lanes::splat(4)) |
                                  Mask(digit - lanes::splat(7) <= lanes::splat(2));
            const Mask m_passes = Mask(digit - lanes::splat(2) <= lanes::splat(6));
            always |= (is(folded, 'g') & ~g_passes) | (is(folded, 'm') & ~m_passes);
            always |= high(x);
            if (identifiers_) {
                word |= is(x, '_');
                continues |= is(next, '_');
                always |= (is(x, '$') | is(x, '=')) | is(folded, 'l');
            }
            const unsigned mask = lanes::bits(always | (word & continues));
            if (mask != 0) return p + __builtin_ctz(mask);
            p += kWide;
        }
        return p;
#else
        (void)last;
        return p;
#endif
    }

    std::array<bool, 256> stop_{};
    std::array<bool, 256> lone_{};
    std::array<bool, 256> continues_{};
    std::array<std::uint16_t, 256> pass_digits_{};  // bit d: passed over before the digit d
    bool wide_ = false;
#if TARN_BYTE_LANES
    bool identifiers_ = false;
#endif
};

}  // namespace

std::optional<std::uint32_t> read_code_number(std::string_view text, std::size_t pos, bool blanks, bool fold) {
    std::uint32_t value = 0;
    int count = 0;
    while (true) {
        if (blanks) {
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        }
        if (pos >= text.size()) break;
        const ScanChar ch = char_at(text, pos, fold);
        if (!is_ascii_digit(ch.c)) break;
        if (count == 4) return std::nullopt;
        value = value * 10 + (ch.c - '0');
        ++count;
        pos += ch.length;
    }
    if (count == 0) return std::nullopt;
    return value;
}

std::optional<std::size_t> match_word(std::string_view text, std::size_t pos, std::string_view word, bool fold) {
    for (const char expected : word) {
        if (pos >= text.size()) return std::nullopt;
        const ScanChar ch = char_at(text, pos, fold);
        if (upper(ch.c) != static_cast<unsigned char>(expected)) return std::nullopt;
        pos += ch.length;
    }
    if (pos < text.size()) {
        const ScanChar after = char_at(text, pos, fold);
        if (is_letter(after.c) || is_ascii_digit(after.c)) return std::nullopt;
    }
    return pos;
}

namespace {

struct LoneCode {
    std::uint32_t value;  // kNoCode when more than 4 digits follow the letter
    std::size_t end;      // after the digits read
};

constexpr std::uint32_t kNoCode = 100000;

// At `pos` a G or M (either case) that stands alone before ASCII digits,
// with nothing after them that read_code_number would read on (a digit
// after blanks, or a full-width form): the code as read_code_number reads
// it. Nothing for every other case, which the caller's general path takes.
std::optional<LoneCode> lone_code(std::string_view text, std::size_t pos, const SyntaxOptions& options) {
    const auto letter = static_cast<unsigned char>(text[pos] & ~0x20);
    if (letter != 'G' && letter != 'M') return std::nullopt;
    std::size_t q = pos + 1;
    std::uint32_t value = 0;
    int count = 0;
    while (q < text.size() && is_ascii_digit(static_cast<unsigned char>(text[q]))) {
        if (count == 4) return LoneCode{kNoCode, q};
        value = value * 10 + static_cast<std::uint32_t>(text[q] - '0');
        ++count;
        ++q;
    }
    if (count == 0) return std::nullopt;
    std::size_t r = q;
    if (options.blanks_in_numbers) {
        while (r < text.size() && (text[r] == ' ' || text[r] == '\t')) ++r;
    }
    if (r < text.size()) {
        const auto after = static_cast<unsigned char>(text[r]);
        if (is_ascii_digit(after) || (options.fold_full_width && after == 0xEF)) return std::nullopt;
    }
    return LoneCode{value, q};
}

}  // namespace

namespace {

// The letters of the word being read: every letter counts, only 8 are kept.
struct WordSoFar {
    char letters[8] = {};
    std::size_t length = 0;
};

bool is_keyword(const char* word, std::size_t word_length) {
    return word_length >= 2 && word_length <= 8 && lookup_keyword(std::string_view(word, word_length));
}

// Bytes read per call of scan_for_macro.
constexpr std::size_t kMacroScanStretch = 16384;

std::optional<bool> scan_for_macro(std::string_view text, const SyntaxOptions& options, const StopBytes& stops,
                                   WordSoFar& so_far, std::size_t& at, std::size_t limit);

}  // namespace

bool has_macro_statements(std::string_view text, const SyntaxOptions& options) {
    if (options.heidenhain_syntax) return true;
    const bool fold = options.fold_full_width;
    const bool identifiers = options.identifiers;
    WordSoFar word;

    // Outside a word only letters and the bytes the switch below reads
    // matter.
    // A lone letter matters only as G, M, or L before a digit.
    StopBytes stops(identifiers ? "#[$=(;" : "#[(;", fold);
    stops.add_word_chars(identifiers ? "_" : "", identifiers ? "GgMmLl" : "GgMm", fold);
    // The codes a lone G or M leads to, G65-G67 and M98, M99, M198 (leading
    // zeros allowed), start with the digit 0 or 6 after a G, 0, 1 or 9 after
    // an M.
    for (const char g : {'G', 'g'}) stops.pass_before_digits(g, "12345789");
    for (const char m : {'M', 'm'}) stops.pass_before_digits(m, "2345678");
    stops.pass_wide(identifiers);

    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t limit = text.size() - pos > kMacroScanStretch ? pos + kMacroScanStretch : text.size();
        if (const std::optional<bool> answer = scan_for_macro(text, options, stops, word, pos, limit)) return *answer;
    }
    return is_keyword(word.letters, word.length);
}

namespace {

// has_macro_statements from `at` on until `limit` is reached (or passed, to
// the end of a word or comment begun before it): the answer when what was
// read settles it. A long text is read in many such calls, one stretch of
// kMacroScanStretch bytes each. bench/wasm-estimate.mjs: a fresh module's
// first call takes 1.7-2.1 times the native time without the noinline,
// 1.2-1.4 with it.
[[gnu::noinline]] std::optional<bool> scan_for_macro(std::string_view text, const SyntaxOptions& options,
                                                     const StopBytes& stops, WordSoFar& so_far, std::size_t& at,
                                                     std::size_t limit) {
    const bool fold = options.fold_full_width;
    const bool identifiers = options.identifiers;
    char* const word = so_far.letters;
    std::size_t word_length = so_far.length;
    const auto is_keyword = [&] { return tarn::is_keyword(word, word_length); };

    // skip reads no further than the byte at `limit` (a plain program may
    // hold no stop byte at all): this call stays one stretch long.
    const std::string_view stretch = text.substr(0, limit < text.size() ? limit + 1 : text.size());
    std::size_t pos = at;
    while (pos < limit) {
        if (word_length == 0) {
            pos = stops.skip(stretch, pos);
            if (pos >= text.size()) break;
            if (const auto code = lone_code(text, pos, options)) {
                // A lone G or M before plain digits, settled here.
                const auto letter = static_cast<unsigned char>(text[pos] & ~0x20);
                if (letter == 'G' && (code->value == 65 || code->value == 66 || code->value == 67)) return true;
                if (letter == 'M' && (code->value == 98 || code->value == 99 || code->value == 198)) return true;
                pos = code->end;
                continue;
            }
        }
        const ScanChar ch = char_at(text, pos, fold);
        if (is_letter(ch.c) || (identifiers && ch.c == '_')) {
            if (word_length < sizeof(word)) word[word_length] = static_cast<char>(upper(ch.c));
            ++word_length;
            pos += ch.length;
            continue;
        }
        // The character ends the word.
        if (is_keyword()) return true;
        if (identifiers && word_length >= 2) return true;
        if (word_length == 1) {
            if (word[0] == 'G') {
                const auto code = read_code_number(text, pos, options.blanks_in_numbers, fold);
                if (code && (*code == 65 || *code == 66 || *code == 67)) return true;
            } else if (word[0] == 'M') {
                const auto code = read_code_number(text, pos, options.blanks_in_numbers, fold);
                // M198 calls a program file: without the expansion path it
                // would reach the interpreter unexpanded.
                if (code && (*code == 98 || *code == 99 || *code == 198)) return true;
            } else if (word[0] == 'L' && identifiers && is_ascii_digit(ch.c)) {
                return true;  // L<number>: a subprogram call
            }
        }
        word_length = 0;

        switch (ch.c) {
            case '#':
            case '[':
                return true;
            case '$':
            case '=':
                if (identifiers) return true;
                break;
            case '(': {
                const auto after = skip_paren_comment(text, pos, fold);
                if (!after) return false;
                pos = *after;
                continue;
            }
            case ';':
                if (options.semicolon_comment) {
                    const auto after = skip_line_comment(text, pos);
                    if (!after) return false;
                    pos = *after;
                    continue;
                }
                break;
            default:
                break;
        }
        pos += ch.length;
    }
    at = pos;
    so_far.length = word_length;
    return std::nullopt;
}

}  // namespace

namespace {

// A HEIDENHAIN structure line: a '*' after the block number alone (blanks,
// padding and carriage returns aside, as the lexer reads them) opens a
// comment to the end of the line.
bool is_structure_line(std::string_view line) {
    line = trim_blank_bytes_left(line);
    std::size_t digits = 0;
    while (digits < line.size() && is_ascii_digit(static_cast<unsigned char>(line[digits]))) ++digits;
    line = trim_blank_bytes_left(line.substr(digits));
    return !line.empty() && line.front() == '*';
}

// has_program_end within one line (its line feed left off).
bool line_has_program_end(std::string_view text, const SyntaxOptions& options) {
    if (options.heidenhain_syntax && is_structure_line(text)) return false;
    const bool fold = options.fold_full_width;
    StopBytes stops(options.heidenhain_syntax ? "EeMm(;" : "Mm(;", fold);
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = stops.skip(text, pos);
        if (pos >= text.size()) break;
        const ScanChar ch = char_at(text, pos, fold);
        if (options.heidenhain_syntax && (ch.c == 'E' || ch.c == 'e')) {
            if (const auto after_end = match_word(text, pos, "END", fold)) {
                std::size_t at = *after_end;
                while (at < text.size()) {
                    const ScanChar blank = char_at(text, at, fold);
                    if (blank.c != ' ' && blank.c != '\t') break;
                    at += blank.length;
                }
                if (match_word(text, at, "PGM", fold)) return true;
            }
        } else if (ch.c == 'M' || ch.c == 'm') {
            const auto code = read_code_number(text, pos + ch.length, options.blanks_in_numbers, fold);
            if (code && (*code == 2 || *code == 30)) return true;
        } else if (ch.c == '(') {
            const auto after = skip_paren_comment(text, pos, fold);
            if (!after) return false;
            pos = *after;
            continue;
        } else if (ch.c == ';' && options.semicolon_comment) {
            const auto after = skip_line_comment(text, pos);
            if (!after) return false;
            pos = *after;
            continue;
        }
        pos += ch.length;
    }
    return false;
}

}  // namespace

// Comments end at the end of their line, so every line can be judged alone,
// and a program's end is mostly written near the end of its text: the lines
// are taken from the last, and only those holding a byte that could start
// the end are read through.
bool has_program_end(std::string_view text, const SyntaxOptions& options) {
    std::array<bool, 256> maybe{};
    maybe['M'] = maybe['m'] = true;
    if (options.heidenhain_syntax) maybe['E'] = maybe['e'] = true;
    if (options.fold_full_width) maybe[0xEF] = true;
    const char* data = text.data();
    std::size_t end = text.size();
    for (;;) {
        std::size_t start = end;
        bool candidate = false;
        while (start > 0 && data[start - 1] != '\n') {
            if (maybe[static_cast<unsigned char>(data[start - 1])]) candidate = true;
            --start;
        }
        if (candidate && line_has_program_end(text.substr(start, end - start), options)) return true;
        if (start == 0) return false;
        end = start - 1;
    }
}

// ---------------------------------------------------------------------------
// The names of programs

bool is_siemens_word(std::string_view name) {
    // The structured flow, the declarations and the structure words of
    // programs written at the machine, which no command table lists.
    static constexpr std::array<std::string_view, 22> kKeywords{
        "IF",   "ELSE",  "ENDIF", "WHILE", "ENDWHILE", "FOR", "ENDFOR", "LOOP", "ENDLOOP", "REPEAT", "UNTIL",
        "GOTO", "GOTOF", "GOTOB", "GOTOC", "DEF",      "TO",  "AND",    "OR",   "NOT",     "XOR",    "STOPRE"};
    if (name.empty() || name.size() > 32) return false;
    if (is_siemens_structure_word(name)) return true;
    for (const std::string_view keyword : kKeywords) {
        if (ascii_iequals(name, keyword)) return true;
    }
    static const Dialect siemens = siemens_dialect();
    return lookup_named_entry(siemens.named, name).has_value();
}

std::optional<std::string> program_file_call_name(std::string_view file_name, const SyntaxOptions& options) {
    if (!options.identifiers && !options.heidenhain_syntax) return numbered_file_key(file_name);
    std::string name = normalise_subprogram_name(file_stem(file_name));
    if (name.empty()) return std::nullopt;
    return name;
}

std::vector<std::string> program_file_call_names(std::string_view file_name, std::span<const std::string> held,
                                                 const SyntaxOptions& options) {
    std::vector<std::string> names;
    names.reserve(held.size() + 1);
    if (std::optional<std::string> own = program_file_call_name(file_name, options)) names.push_back(std::move(*own));
    // A HEIDENHAIN call written with the extension reaches the file by its
    // whole name.
    if (options.heidenhain_syntax) {
        std::string whole = file_program_name(file_name);
        if (!whole.empty()) names.push_back(std::move(whole));
    }
    // Heidenhain calls reach a program by its file alone.
    if (!options.heidenhain_syntax) names.insert(names.end(), held.begin(), held.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace tarn

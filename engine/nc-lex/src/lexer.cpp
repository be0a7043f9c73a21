#include "tarn/lex/lexer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "tarn/core/byte_lanes.hpp"
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {

namespace {

// The lexer's findings, one entry per code.
enum LexMessage : std::size_t {
    kUnknownByte,
    kNumberNoDigits,
    kNumberTooLong,
    kUnterminatedString,
    kUnterminatedPrintArgs,
    kUnterminatedComment,
    kFullWidthNormalized,
};

constexpr MessageDef kLexMessages[] = {
    {"lex.unknown-byte", Severity::Warning,
     {"看不懂的字元「{ch}」", "Unrecognised character \u201C{ch}\u201D", "認識できない文字「{ch}」"}},
    {"lex.number-no-digits", Severity::Error,
     {"小數點前後都沒有數字", "There are no digits on either side of the decimal point",
      "小数点の前後に数字がありません"}},
    {"lex.number-too-long", Severity::Error,
     {"數值位數 {total} 超過上限 {max}", "The number has {total} digits, over the limit of {max}",
      "数値の桁数 {total} が上限 {max} を超えています"}},
    {"lex.unterminated-string", Severity::Warning,
     {"字串未以 '\"' 結束（掃到行尾為止）",
      "The string is not terminated with '\"' (scanned to the end of the line)",
      "文字列が '\"' で終わっていません（行末まで読み取りました）"}},
    {"lex.unterminated-print-args", Severity::Warning,
     {"DPRNT / BPRNT 的引數未以 ']' 結束", "The DPRNT / BPRNT argument is not terminated with ']'",
      "DPRNT / BPRNT の引数が ']' で終わっていません"}},
    {"lex.unterminated-comment", Severity::Warning,
     {"註解未以 ')' 結束", "The comment is not terminated with ')'", "コメントが ')' で終わっていません"}},
    {"lex.fullwidth-normalized", Severity::Warning,
     {"程式含全形字元，已自動轉為半角。這通常表示檔案被文字編輯器存過 —— 順便看一下座標與小數點有沒有被改掉",
      "The program contains full-width characters, which were converted to half-width. That usually "
      "means the file was saved by a text editor \u2014 check that the coordinates and decimal points "
      "came through unchanged",
      "プログラムに全角文字が含まれており、半角に変換しました。ファイルがテキストエディタで保存されたと思われます "
      "—— 座標と小数点が変わっていないか確認してください"}},
};

constexpr std::array<std::string_view, kTokenKindCount> kTokenLabels = {
    "ADDRESS", "NUMBER",  "HASH",     "LBRACKET",  "RBRACKET", "PLUS",      "MINUS",  "STAR",
    "SLASH",   "ASSIGN",  "COMMA",    "COLON",     "LT",       "LE",        "GT",     "GE",
    "EQEQ",    "NE",      "CARET",    "KEYWORD",   "COMMENT",  "BLOCKSKIP", "PROGDELIM",
    "EOB",     "PRINTARGS", "LPAREN", "RPAREN",    "DOLLAR",   "STRING",    "IDENT",  "UNKNOWN",
    "CONCAT",
};

constexpr std::array<std::string_view, kKeywordCount> kKeywordNames = {
    "IF",   "THEN", "GOTO", "WHILE", "DO",    "END",  "AND",   "OR",    "XOR",   "EQ",
    "NE",   "GT",   "LT",   "GE",    "LE",    "SIN",  "COS",   "TAN",   "ASIN",  "ACOS",
    "ATAN", "SQRT", "ABS",  "LN",    "EXP",   "POW",  "ROUND", "FIX",   "FUP",   "MOD",
    "BIN",  "BCD",  "POPEN", "PCLOS", "DPRNT", "BPRNT", "ADP",  "PRM",
};

struct Spelling {
    std::string_view text;
    Keyword keyword;
};

// The short forms beside the 38 spellings.
constexpr Spelling kShortForms[] = {
    {"ATN", Keyword::Atan},
    {"RND", Keyword::Round},
    {"SQR", Keyword::Sqrt},
};

// Two letters directly before '[' that stand for a function, or for WHILE.
constexpr Spelling kAbbreviations[] = {
    {"AB", Keyword::Abs},  {"AC", Keyword::Acos}, {"AS", Keyword::Asin}, {"AT", Keyword::Atan},
    {"BI", Keyword::Bin},  {"BC", Keyword::Bcd},  {"CO", Keyword::Cos},  {"EX", Keyword::Exp},
    {"FI", Keyword::Fix},  {"FU", Keyword::Fup},  {"MO", Keyword::Mod},  {"RO", Keyword::Round},
    {"SI", Keyword::Sin},  {"SQ", Keyword::Sqrt}, {"TA", Keyword::Tan},  {"WH", Keyword::While},
};

// Heidenhain words the control prints glued to their value (IPA1053, FN0,
// REP2): a run of letters and digits that is one of them followed by what it
// takes is read as the word and its value, as X10 is an address and a
// number. glued_word_end reads them, and an address letter glued to a Q
// parameter (FQ10).
enum class GluedValue : std::uint8_t {
    Digits,         // a value written without its sign: IPA1053, DL0 (IPA+90 stands apart anyway)
    DigitsNotLone2, // the same, but DR2 alone, not before a '.', is a word of its own
    Number,         // a number, in a short run: FN0, LBL1
    NumberOrQ,      // a number or a Q, QL, QR or QS parameter, in a short run: REP2, REPQ106
};

struct GluedWord {
    std::string_view letters;
    GluedValue takes;
};

constexpr GluedWord kGluedWords[] = {
    {"IX", GluedValue::Digits},   {"IY", GluedValue::Digits},   {"IZ", GluedValue::Digits},
    {"IA", GluedValue::Digits},   {"IB", GluedValue::Digits},   {"IC", GluedValue::Digits},
    {"IU", GluedValue::Digits},   {"IV", GluedValue::Digits},   {"IW", GluedValue::Digits},
    {"PA", GluedValue::Digits},   {"PR", GluedValue::Digits},   {"IPA", GluedValue::Digits},
    {"IPR", GluedValue::Digits},  {"DL", GluedValue::Digits},   {"DR", GluedValue::DigitsNotLone2},
    {"FU", GluedValue::Digits},   {"FZ", GluedValue::Digits},   {"VC", GluedValue::Digits},
    {"MB", GluedValue::Digits},   {"TX", GluedValue::Digits},   {"TY", GluedValue::Digits},
    {"TZ", GluedValue::Digits},   {"NX", GluedValue::Digits},   {"NY", GluedValue::Digits},
    {"NZ", GluedValue::Digits},   {"LEN", GluedValue::Digits},  {"CCA", GluedValue::Digits},
    {"ROT", GluedValue::Digits},  {"IROT", GluedValue::Digits}, {"SCL", GluedValue::Digits},
    {"FN", GluedValue::Number},   {"LBL", GluedValue::Number},  {"REP", GluedValue::NumberOrQ},
};

// The longest run in which a short-run word (and an address letter glued to
// a Q parameter) is read apart from its value.
constexpr std::size_t kMaxShortGluedRun = 16;

constexpr bool is_letter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr char upper(unsigned c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// Blanks skipped before a token: NUL, tab, VT, FF, CR, blank, 17-20 and DEL.
constexpr std::array<bool, 256> make_blank_table() {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = is_blank_byte(static_cast<unsigned char>(c));
    return table;
}
constexpr std::array<bool, 256> kBlank = make_blank_table();

constexpr std::uint32_t kMaxText = std::numeric_limits<std::uint32_t>::max();

// Up to this many digits the significand and the power of ten are exact
// doubles, so one division rounds a value correctly.
constexpr std::uint32_t kMaxExactDigits = 15;
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A value times ten to the power written after EX (at most 1000 either way);
// nothing when the product is out of range.
std::optional<double> scaled_by_exponent(double value, int exponent) {
    if (exponent == 0) return value;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent);
    const double scale = parse_decimal(std::string(exponent < 0 ? "1e-" : "1e") + format_uint(magnitude))
                             .value_or(std::numeric_limits<double>::quiet_NaN());
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return std::nullopt;
    return scaled;
}

}  // namespace

std::string_view token_kind_label(TokenKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kTokenLabels.size() ? kTokenLabels[index] : std::string_view("UNKNOWN");
}

std::string_view keyword_name(Keyword keyword) {
    const auto index = static_cast<std::size_t>(keyword);
    return index < kKeywordNames.size() ? kKeywordNames[index] : std::string_view();
}

std::optional<Keyword> lookup_keyword(std::string_view letters) {
    if (letters.size() < 2 || letters.size() > 5) return std::nullopt;
    for (std::size_t i = 0; i < kKeywordNames.size(); ++i) {
        if (kKeywordNames[i] == letters) return static_cast<Keyword>(i);
    }
    for (const Spelling& s : kShortForms) {
        if (s.text == letters) return s.keyword;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Characters

// The reading steps over a lexer's state, made for one public call.
struct Lexer::Reader {
    // One character at a position: ASCII as is, a full-width form (EF BC 81
    // .. EF BD 9E) or the ideographic space (E3 80 80) as its half-width
    // ASCII when folding is on, and any other byte of 0x80 and above as
    // itself (no rule takes it). `len` is 0 at the end of the text.
    struct Unit {
        unsigned c = 0;
        std::uint32_t len = 0;
        bool folded = false;
    };

    Lexer& lx;

    void next_token(std::optional<Token>& result);
    bool next_number(Token& token, char& sign);
    PlainWordStep next_plain_word(PlainWord& word);
    TextSpan raw_word_no_skip();

    Unit unit_at(std::uint32_t at) const;
    std::uint32_t inline_blank_len(std::uint32_t at) const;
    std::uint32_t tilde_line_end(std::uint32_t at) const;
    std::uint32_t continuation_end(std::uint32_t at) const;
    std::uint32_t glued_word_end(std::uint32_t start, std::uint32_t end) const;
    bool starts_block(std::uint32_t at) const;
    std::uint32_t skip_inline_blanks(std::uint32_t at) const;
    void note_folded(std::uint32_t at, std::uint32_t line);
    void report(std::size_t which, std::uint32_t start, std::uint32_t end,
                std::initializer_list<MessageArg> args = {});
    void skip_blanks();
    bool star_ends_line(std::uint32_t after) const;

    void make(Token& token, TokenKind kind, std::uint32_t start, std::uint32_t end) const;
    void make_text(Token& token, TokenKind kind, std::uint32_t start, std::uint32_t end,
                   std::uint32_t body_start, std::uint32_t body_end) const;
    std::uint32_t find_closing(std::uint32_t from, unsigned open, unsigned close, std::uint32_t& close_len) const;
    bool dispatch(Token& token);  // false for a dropped Heidenhain '*'
    void read_print_args(Token& token, std::uint32_t open_len);
    void read_line_comment(Token& token, std::uint32_t start, std::uint32_t body_start);
    void read_paren_comment(Token& token, std::uint32_t open_len);
    void read_string(Token& token, std::uint32_t open_len);
    void read_number(Token& token);
    bool exponent_follows(const Token& token) const;
    void read_exponent(Token& token);
    bool read_plain_number(Token& token);  // false, with nothing read, for a number it leaves to the next
    bool number_follows(char& sign);       // next_number's test after the blanks
    void read_plain_word_number(PlainWord& word);
    void read_general_word_number(PlainWord& word);
    void read_number_general(Token& token);
    void set_value(NumberLiteral& number, std::uint64_t significand) const;
    std::uint32_t digit_run(std::uint32_t at, std::uint32_t& digits);
    void read_word(Token& token);
    void read_identifier(Token& token);
    bool siemens_address(Token& token);
    void read_unknown(Token& token);
};



inline Lexer::Reader::Unit Lexer::Reader::unit_at(std::uint32_t at) const {
    const std::size_t size = lx.text_.size();
    if (at >= size) return {};
    const auto b = static_cast<unsigned char>(lx.text_[at]);
    if (b < 0x80 || !lx.options_.fold_full_width || at + 2 >= size) return {b, 1, false};
    const auto b1 = static_cast<unsigned char>(lx.text_[at + 1]);
    const auto b2 = static_cast<unsigned char>(lx.text_[at + 2]);
    if (b == 0xEF) {
        if (b1 == 0xBC && b2 >= 0x81 && b2 <= 0xBF) return {0x21u + (b2 - 0x81u), 3, true};
        if (b1 == 0xBD && b2 >= 0x80 && b2 <= 0x9E) return {0x60u + (b2 - 0x80u), 3, true};
    } else if (b == 0xE3 && b1 == 0x80 && b2 == 0x80) {
        return {' ', 3, true};
    }
    return {b, 1, false};
}

// A blank or tab (or an ideographic space under folding) inside a line: its
// length in bytes, or 0.
inline std::uint32_t Lexer::Reader::inline_blank_len(std::uint32_t at) const {
    if (at >= lx.text_.size()) return 0;
    const char b = lx.text_[at];
    if (b == ' ' || b == '\t') return 1;
    if (static_cast<unsigned char>(b) == 0xE3 && lx.options_.fold_full_width && at + 2 < lx.text_.size() &&
        static_cast<unsigned char>(lx.text_[at + 1]) == 0x80 && static_cast<unsigned char>(lx.text_[at + 2]) == 0x80)
        return 3;
    return 0;
}

// Past the blanks and tabs (and ideographic spaces under folding) at `at`.
std::uint32_t Lexer::Reader::skip_inline_blanks(std::uint32_t at) const {
    while (const std::uint32_t n = inline_blank_len(at)) at += n;
    return at;
}

// A '~' at `at` that ends its line: only blanks, tabs and carriage returns
// follow it up to a line feed, or it is the last byte of the text. Past
// that line feed (or the end of the text), or 0 for any other '~'.
std::uint32_t Lexer::Reader::tilde_line_end(std::uint32_t at) const {
    const auto size = static_cast<std::uint32_t>(lx.text_.size());
    std::uint32_t q = at + 1;
    if (q == size) return size;
    while (q < size && (lx.text_[q] == ' ' || lx.text_[q] == '\t' || lx.text_[q] == '\r')) ++q;
    return q < size && lx.text_[q] == '\n' ? q + 1 : 0;
}

// A '~' at `at` that continues the block: it ends its line, and the next
// line opens no block of its own. Where reading goes on, or 0.
std::uint32_t Lexer::Reader::continuation_end(std::uint32_t at) const {
    const std::uint32_t after = tilde_line_end(at);
    return after < lx.text_.size() && starts_block(after) ? 0 : after;
}

// A line at `at` that opens a block of its own: it begins with its block
// number (digits in the first column) followed by a blank, a comment or the
// end of the line. A '~' never continues a block onto such a line; a line
// that begins with a blank is a continued one, as the control wraps a long
// comment or cycle onto indented lines.
[[gnu::noinline]] bool Lexer::Reader::starts_block(std::uint32_t at) const {
    const auto size = static_cast<std::uint32_t>(lx.text_.size());
    // Padding (NUL, CR and the other control bytes) passes unseen; a blank
    // or tab does not, since an indented line continues the block before.
    while (at < size && kBlank[static_cast<unsigned char>(lx.text_[at])] && lx.text_[at] != ' ' &&
           lx.text_[at] != '\t')
        ++at;
    const std::uint32_t digits = at;
    while (at < size && is_ascii_digit(static_cast<unsigned char>(lx.text_[at]))) ++at;
    if (at == digits) return false;
    if (at == size) return true;
    const char b = lx.text_[at];
    return kBlank[static_cast<unsigned char>(b)] || b == '\n' || b == ';' || b == '*';
}

void Lexer::Reader::note_folded(std::uint32_t at, std::uint32_t line) {
    if (lx.full_width_warned_) return;
    lx.full_width_warned_ = true;
    lx.diagnostics_.report(kLexMessages[kFullWidthNormalized], SourcePos{at, at + 3, line, 0});
}

void Lexer::Reader::report(std::size_t which, std::uint32_t start, std::uint32_t end,
                   std::initializer_list<MessageArg> args) {
    lx.diagnostics_.report(kLexMessages[which], SourcePos{start, end < start ? start : end, lx.token_line_, 0}, args);
}

void Lexer::Reader::make(Token& token, TokenKind kind, std::uint32_t start, std::uint32_t end) const {
    token.kind = kind;
    token.start = start;
    token.end = end;
    token.line = lx.token_line_;
}

// ---------------------------------------------------------------------------
// Construction

Lexer::Lexer(std::string_view text, const SyntaxOptions& options, Lang lang)
    : text_(text.substr(0, text.size() < kMaxText ? text.size() : kMaxText)),
      options_(options),
      diagnostics_(lang) {
    if (text_.size() >= 3 && static_cast<unsigned char>(text_[0]) == 0xEF &&
        static_cast<unsigned char>(text_[1]) == 0xBB && static_cast<unsigned char>(text_[2]) == 0xBF)
        pos_ = 3;
}

void Lexer::restart_at(std::uint32_t pos) {
    pos_ = pos < text_.size() ? pos : static_cast<std::uint32_t>(text_.size());
    at_block_start_ = true;
    print_args_expected_ = false;
    line_is_number_only_ = true;
    block_continued_ = false;
}

DiagnosticList Lexer::take_diagnostics() {
    DiagnosticList out(diagnostics_.lang);
    std::swap(out, diagnostics_);
    return out;
}

// BM_ParseFanucProgram: about 5 % more instructions and 10 % more time
// without it on the steps marked with it.
#if defined(__GNUC__)
#define TARN_LEX_INLINE [[gnu::always_inline]] inline
#else
#define TARN_LEX_INLINE inline
#endif

TARN_LEX_INLINE void Lexer::Reader::skip_blanks() {
    const auto size = static_cast<std::uint32_t>(lx.text_.size());
    while (lx.pos_ < size) {
        const auto b = static_cast<unsigned char>(lx.text_[lx.pos_]);
        if (b == ' ') {
            ++lx.pos_;
            continue;
        }
        if (b > ' ' && b < 0x7F && b != '~') return;  // the usual case: a token starts here
        if (kBlank[b]) {
            // Padding and a carriage return pass as blanks: a line that
            // starts with them still starts with its block number.
            ++lx.pos_;
            continue;
        }
        if (b == '~' && lx.options_.heidenhain_syntax) {
            // A '~' with only blanks up to the line feed continues the block
            // on the next line; one that ends the text is dropped. One
            // before a line that opens a block is left to dispatch.
            const std::uint32_t after = continuation_end(lx.pos_);
            if (after == 0) return;
            lx.pos_ = after;
            if (after < size || lx.text_[after - 1] == '\n') {
                ++lx.line_;
                lx.line_is_number_only_ = true;
                lx.block_continued_ = true;
            }
            continue;
        }
        if (b == 0xE3 && inline_blank_len(lx.pos_) == 3) {
            note_folded(lx.pos_, lx.line_);
            lx.pos_ += 3;
            continue;
        }
        return;
    }
}

void Lexer::Reader::next_token(std::optional<Token>& result) {
    for (;;) {
        skip_blanks();
        if (lx.pos_ >= lx.text_.size()) {
            result.reset();
            return;
        }
        lx.token_line_ = lx.line_;
        Token& token = result.emplace();
        if (!dispatch(token)) continue;  // a dropped Heidenhain '*'
        if (token.kind != TokenKind::Eob) lx.at_block_start_ = false;
        if (lx.line_ != lx.token_line_) {
            lx.line_is_number_only_ = true;  // the token ended with a line feed
        } else if (token.kind != TokenKind::Number || token.payload.number.has_point) {
            lx.line_is_number_only_ = false;
        }
        return;
    }
}

// The value of a number in plain ASCII digits, whose digits were summed into
// `significand` on the way (modulo 2^64): number_value's, computed as its
// exact conversion computes it when the digits are few enough, else by
// number_value itself.
TARN_LEX_INLINE void Lexer::Reader::set_value(NumberLiteral& number, std::uint64_t significand) const {
    if (number.digits == 0 || number.digits > kMaxExactDigits) {
        const std::optional<double> value = number_value(number, lx.text_);
        number.has_value = value.has_value();
        number.value = value.value_or(0.0);
        return;
    }
    // The significand is below 2^53: signed or not it converts alike.
    const std::uint32_t frac_count = number.has_point ? number.frac_end - number.frac_start : 0;
    const auto exact = static_cast<double>(static_cast<std::int64_t>(significand));
    number.value = frac_count == 0 ? exact : exact / kPowersOfTen[frac_count];
    number.has_value = true;
}

namespace {

// The plain form of a number at `start`: ASCII digits with perhaps a point
// and more digits, their digits summed on the way (modulo 2^64: only a sum
// of at most 15 digits is used). `settled` when nothing after it could
// continue it (a byte beyond ASCII, or, where blanks may stand inside
// numbers, digits or a point after blanks); then the plain form is the
// whole number.
// A ',' at `at` that Heidenhain syntax reads as the decimal point, as older
// printouts and many shops write numbers (X+49,000): digits before it, from
// the number's `start`, and a digit right after it. Any other ',' stays a
// comma (the ISO label call L1,3, a comma between values).
inline bool is_decimal_comma(const char* data, std::uint32_t size, std::uint32_t start, std::uint32_t at) {
    return at > start && at + 1 < size && is_ascii_digit(static_cast<unsigned char>(data[at + 1]));
}

struct PlainScan {
    std::uint32_t int_end = 0;
    std::uint32_t frac_start = 0;  // int_end without a point
    std::uint32_t frac_end = 0;
    std::uint64_t significand = 0;
    bool has_point = false;
    bool settled = false;
};

// BM_ParseFanucProgram: 3 % more instructions without this and the noinline
// of read_general_word_number.
[[gnu::always_inline]] inline PlainScan scan_plain(const char* data, std::uint32_t size, std::uint32_t start,
                                                   bool blanks_in_numbers, bool decimal_comma) {
    const auto byte = [&](std::uint32_t i) { return static_cast<unsigned char>(data[i]); };
    PlainScan scan;
    std::uint32_t q = start;
    for (; q < size; ++q) {
        const unsigned d = byte(q) - unsigned{'0'};
        if (d > 9) break;
        scan.significand = scan.significand * 10 + d;
    }
    scan.int_end = q;
    scan.frac_start = q;
    if (q < size && (byte(q) == '.' || (decimal_comma && byte(q) == ',' && is_decimal_comma(data, size, start, q)))) {
        scan.has_point = true;
        scan.frac_start = ++q;
        for (; q < size; ++q) {
            const unsigned d = byte(q) - unsigned{'0'};
            if (d > 9) break;
            scan.significand = scan.significand * 10 + d;
        }
    }
    scan.frac_end = q;
    scan.settled = q >= size || byte(q) < 0x80;
    if (scan.settled && q < size && blanks_in_numbers && (byte(q) == ' ' || byte(q) == '\t')) {
        std::uint32_t r = q + 1;
        while (r < size && (byte(r) == ' ' || byte(r) == '\t')) ++r;
        scan.settled =
            r >= size || (byte(r) < 0x80 && !is_ascii_digit(byte(r)) && (scan.has_point || byte(r) != '.'));
    }
    return scan;
}

}  // namespace

// The usual number: its plain form, settled, within the digit limit.
// Anything else is left to read_number_general.
TARN_LEX_INLINE bool Lexer::Reader::read_plain_number(Token& token) {
    const std::uint32_t start = lx.pos_;
    const PlainScan scan =
        scan_plain(lx.text_.data(), static_cast<std::uint32_t>(lx.text_.size()), start, lx.options_.blanks_in_numbers,
                   lx.options_.heidenhain_syntax);
    if (!scan.settled) return false;
    const std::uint32_t digits = scan.frac_end - start - (scan.has_point ? 1 : 0);
    if (digits == 0 || digits > lx.options_.max_digits) return false;

    NumberLiteral number{start, scan.int_end, scan.frac_start, scan.frac_end, digits, scan.has_point};
    set_value(number, scan.significand);
    make(token, TokenKind::Number, start, scan.frac_end);
    token.payload.number = number;
    lx.pos_ = scan.frac_end;
    return true;
}

// An E right after the number's digits, under 840D syntax: the test every
// number pays; the reading of the exponent (EX) only a number that may have
// one.
TARN_LEX_INLINE bool Lexer::Reader::exponent_follows(const Token& token) const {
    const std::string_view text = lx.text_;
    const std::uint32_t q = token.end;
    // read_exponent checks the rest.
    return q < text.size() && (text[q] | 0x20) == 'e' && lx.options_.identifiers;
}

void Lexer::Reader::read_number(Token& token) {
    if (!read_plain_number(token)) read_number_general(token);
    if (exponent_follows(token)) read_exponent(token);
}

// 0.5EX2, 1EX-3: a power of ten written after the number (EX and its
// signed whole exponent). The token then reaches past its digits' span, and
// its value is the scaled one.
[[gnu::noinline]] void Lexer::Reader::read_exponent(Token& token) {
    const std::string_view text = lx.text_;
    std::uint32_t q = token.end;
    if (q + 2 >= text.size() || (text[q] | 0x20) != 'e' || (text[q + 1] | 0x20) != 'x') return;
    q += 2;
    const bool negative = text[q] == '-';
    if (text[q] == '-' || text[q] == '+') ++q;
    if (q >= text.size() || !is_ascii_digit(static_cast<unsigned char>(text[q]))) return;
    int exponent = 0;
    for (; q < text.size() && is_ascii_digit(static_cast<unsigned char>(text[q])); ++q) {
        exponent = std::min(exponent * 10 + (text[q] - '0'), 1000);
    }
    // A name goes on after the digits (1EX2A): no exponent.
    if (q < text.size() && (is_letter(static_cast<unsigned char>(text[q])) || text[q] == '_')) return;
    NumberLiteral& number = token.payload.number;
    number.set_exponent(negative ? -exponent : exponent);
    if (number.has_value) {
        const std::optional<double> scaled = scaled_by_exponent(number.value, number.exponent());
        number.has_value = scaled.has_value();
        number.value = scaled.value_or(0.0);
    }
    token.end = q;
    lx.pos_ = q;
}

// After the blanks: a number next_number reads follows. Takes its sign
// token, if any, into `sign` (0 without one); reads nothing when it answers
// false.
TARN_LEX_INLINE bool Lexer::Reader::number_follows(char& sign) {
    const std::size_t size = lx.text_.size();
    if (lx.pos_ >= size) return false;
    const auto first = static_cast<unsigned char>(lx.text_[lx.pos_]);
    sign = 0;
    if (first == '-' || first == '+') {
        if (lx.pos_ + 1 >= size) return false;
        const auto next = static_cast<unsigned char>(lx.text_[lx.pos_ + 1]);
        if (!is_ascii_digit(next) && next != '.') return false;
        // The sign as a token of its own.
        sign = static_cast<char>(first);
        ++lx.pos_;
        lx.at_block_start_ = false;
        lx.line_is_number_only_ = false;
    } else if (!is_ascii_digit(first) && first != '.') {
        return false;
    }
    return true;
}

bool Lexer::Reader::next_number(Token& token, char& sign) {
    skip_blanks();
    if (!number_follows(sign)) return false;
    lx.token_line_ = lx.line_;
    lx.print_args_expected_ = false;
    if (!read_plain_number(token)) read_number_general(token);
    if (exponent_follows(token)) read_exponent(token);
    lx.at_block_start_ = false;
    if (lx.line_ != lx.token_line_) {
        lx.line_is_number_only_ = true;
    } else if (token.payload.number.has_point) {
        lx.line_is_number_only_ = false;
    }
    return true;
}

// read_plain_number and read_number_general for next_plain_word: the number
// straight into the word's fields.
TARN_LEX_INLINE void Lexer::Reader::read_plain_word_number(PlainWord& word) {
    const std::uint32_t start = lx.pos_;
    const PlainScan scan =
        scan_plain(lx.text_.data(), static_cast<std::uint32_t>(lx.text_.size()), start, lx.options_.blanks_in_numbers,
                   lx.options_.heidenhain_syntax);
    const std::uint32_t digits = scan.frac_end - start - (scan.has_point ? 1 : 0);
    if (!scan.settled || digits == 0 || digits > lx.options_.max_digits) {
        read_general_word_number(word);
        return;
    }
    word.number = NumberLiteral{start, scan.int_end, scan.frac_start, scan.frac_end, digits, scan.has_point};
    set_value(word.number, scan.significand);
    lx.pos_ = scan.frac_end;
}

// BM_ParseFanucProgram: see scan_plain.
[[gnu::noinline]] void Lexer::Reader::read_general_word_number(PlainWord& word) {
    Token token;
    read_number_general(token);
    word.number = token.payload.number;
}

PlainWordStep Lexer::Reader::next_plain_word(PlainWord& word) {
    skip_blanks();
    const std::uint32_t start = lx.pos_;
    // The address letter as dispatch takes it first.
    if (start >= lx.text_.size()) return PlainWordStep::None;
    const auto first = static_cast<unsigned char>(lx.text_[start]);
    if (first == '\n') {
        // The end of the block, as dispatch and next_token take it.
        word.letter_start = start;
        word.line = lx.line_;
        lx.token_line_ = lx.line_;
        lx.print_args_expected_ = false;
        ++lx.line_;
        lx.at_block_start_ = true;
        lx.pos_ = start + 1;
        lx.line_is_number_only_ = true;
        return PlainWordStep::Eob;
    }
    if (lx.options_.identifiers || !is_letter(first) || start + 1 >= lx.text_.size()) return PlainWordStep::None;
    const auto next = static_cast<unsigned char>(lx.text_[start + 1]);
    if (next >= 0x80 || is_letter(next)) return PlainWordStep::None;
    // What next_token does around it.
    lx.token_line_ = lx.line_;
    lx.print_args_expected_ = false;
    lx.pos_ = start + 1;
    lx.at_block_start_ = false;
    lx.line_is_number_only_ = false;
    word.letter_start = start;
    word.line = lx.line_;
    word.letter = upper(first);

    // The number, as next_number reads it.
    skip_blanks();
    if (!number_follows(word.sign)) return PlainWordStep::Letter;
    lx.token_line_ = lx.line_;
    read_plain_word_number(word);
    word.number_line = lx.token_line_;
    if (lx.line_ != lx.token_line_) {
        lx.line_is_number_only_ = true;
    } else if (word.number.has_point) {
        lx.line_is_number_only_ = false;
    }

    // The blanks before the next token (next_token skips none then), and
    // whether that token may be an '='.
    skip_blanks();
    word.may_assign = lx.pos_ < lx.text_.size() &&
                      (lx.text_[lx.pos_] == '=' || static_cast<unsigned char>(lx.text_[lx.pos_]) >= 0x80);
    return PlainWordStep::Word;
}

TextSpan Lexer::Reader::raw_word_no_skip() {
    const auto size = static_cast<std::uint32_t>(lx.text_.size());
    const std::uint32_t start = lx.pos_ < size ? lx.pos_ : size;
    std::uint32_t q = start;
    while (q < size) {
        const char b = lx.text_[q];
        if (b == '\t' || b == '\n' || b == '\r' || b == ' ' || b == ';') break;
        if ((b == '*' || (b == '~' && tilde_line_end(q) != 0)) && lx.options_.heidenhain_syntax) break;
        if (!is_ascii_digit(static_cast<unsigned char>(b))) lx.line_is_number_only_ = false;
        ++q;
    }
    lx.pos_ = q;
    lx.at_block_start_ = false;
    return TextSpan{start, q};
}

// ---------------------------------------------------------------------------
// Dispatch on the character at `lx.pos_`

TARN_LEX_INLINE bool Lexer::Reader::dispatch(Token& token) {
    const std::uint32_t start = lx.pos_;
    const bool print_args = lx.print_args_expected_;
    lx.print_args_expected_ = false;

    const auto first = static_cast<unsigned char>(lx.text_[start]);
    // The most frequent tokens first: the line feed, and one address letter
    // before a digit, a sign or a blank.
    if (first == '\n') {
        ++lx.line_;
        lx.at_block_start_ = true;
        lx.block_continued_ = false;
        lx.pos_ = start + 1;
        make(token, TokenKind::Eob, start, lx.pos_);
        return true;
    }
    if (!lx.options_.identifiers && is_letter(first) && start + 1 < lx.text_.size()) {
        const auto next = static_cast<unsigned char>(lx.text_[start + 1]);
        if (next < 0x80 && !is_letter(next)) {
            lx.pos_ = start + 1;
            make(token, TokenKind::Address, start, lx.pos_);
            token.payload.letter = upper(first);
            return true;
        }
    }

    const Unit u = first < 0x80 ? Unit{first, 1, false} : unit_at(start);
    if (u.folded) note_folded(start, lx.line_);
    if (print_args && u.c == '[') {
        read_print_args(token, u.len);
        return true;
    }

    const std::uint32_t after = start + u.len;
    const auto simple = [&](TokenKind kind) {
        lx.pos_ = after;
        make(token, kind, start, after);
        return true;
    };
    // A two-character operator whose second character may be `second`.
    const auto pair = [&](unsigned second, TokenKind both, TokenKind single) {
        const Unit next = unit_at(after);
        if (next.c != second) return simple(single);
        if (next.folded) note_folded(after, lx.line_);
        lx.pos_ = after + next.len;
        make(token, both, start, lx.pos_);
        return true;
    };

    switch (u.c) {
        case '\n':
            ++lx.line_;
            lx.at_block_start_ = true;
            lx.block_continued_ = false;
            return simple(TokenKind::Eob);
        case ';':
            if (lx.options_.semicolon_comment) {
                read_line_comment(token, start, after);
                return true;
            }
            lx.at_block_start_ = true;
            lx.block_continued_ = false;
            return simple(TokenKind::Eob);
        case '#': return simple(TokenKind::Hash);
        case '[': return simple(TokenKind::LBracket);
        case ']': return simple(TokenKind::RBracket);
        case '+': return simple(TokenKind::Plus);
        case '-': return simple(TokenKind::Minus);
        case ',': return simple(TokenKind::Comma);
        case '%': return simple(TokenKind::ProgDelim);
        case '/': return simple(lx.at_block_start_ ? TokenKind::BlockSkip : TokenKind::Slash);
        case '=':
            if (lx.options_.identifiers) return pair('=', TokenKind::EqEq, TokenKind::Assign);
            return simple(TokenKind::Assign);
        case '<':
            if (!lx.options_.identifiers) break;
            if (unit_at(after).c == '>') return pair('>', TokenKind::Ne, TokenKind::Lt);
            return pair('=', TokenKind::Le, TokenKind::Lt);
        case '>':
            if (!lx.options_.identifiers) break;
            return pair('=', TokenKind::Ge, TokenKind::Gt);
        case ':':
            if (lx.options_.identifiers) return simple(TokenKind::Colon);
            break;
        case '$':
            if (lx.options_.identifiers) return simple(TokenKind::Dollar);
            break;
        case '(':
            if (!lx.options_.paren_comment) return simple(TokenKind::LParen);
            read_paren_comment(token, u.len);
            return true;
        case ')':
            if (!lx.options_.paren_comment) return simple(TokenKind::RParen);
            break;
        case '"':
            if (!lx.options_.strings) break;
            read_string(token, u.len);
            return true;
        case '^':
            if (lx.options_.heidenhain_syntax) return simple(TokenKind::Caret);
            break;
        case '|':
            // QS1 || QS2: a string formula joins the texts.
            if (lx.options_.heidenhain_syntax && unit_at(after).c == '|') {
                return pair('|', TokenKind::Concat, TokenKind::Unknown);
            }
            break;
        case '~':
            // A '~' at the end of a line before a line that opens a block
            // (skip_blanks leaves it here): dropped, the line feed ends the
            // block.
            if (lx.options_.heidenhain_syntax) {
                if (const std::uint32_t end = tilde_line_end(start)) {
                    lx.pos_ = lx.text_[end - 1] == '\n' ? end - 1 : end;
                    return false;
                }
            }
            break;
        case '*':
            if (!lx.options_.heidenhain_syntax) return simple(TokenKind::Star);
            // A trailing '*' ends the block and is dropped; after a block
            // number alone it opens a comment line; elsewhere it multiplies.
            if (star_ends_line(after)) {
                lx.pos_ = after;
                return false;
            }
            if (!lx.line_is_number_only_) return simple(TokenKind::Star);
            read_line_comment(token, start, after);
            return true;
        default:
            break;
    }

    if (is_ascii_digit(u.c) || u.c == '.') {
        read_number(token);
    } else if (is_letter(u.c)) {
        if (lx.options_.identifiers) {
            read_identifier(token);
        } else {
            read_word(token);
        }
    } else if (u.c == '_' && lx.options_.identifiers) {
        read_identifier(token);
    } else {
        read_unknown(token);
    }
    return true;
}

bool Lexer::Reader::star_ends_line(std::uint32_t after) const {
    std::uint32_t q = after;
    const auto size = static_cast<std::uint32_t>(lx.text_.size());
    while (q < size) {
        const char b = lx.text_[q];
        if (b == '\r') {
            ++q;
            continue;
        }
        const std::uint32_t n = inline_blank_len(q);
        if (n == 0) break;
        q += n;
    }
    return q >= size || lx.text_[q] == '\n' || lx.text_[q] == ';';
}

// ---------------------------------------------------------------------------
// Bracketed and delimited runs

// Where the bracket that closes one already open lies: from `from`, nested
// `open`/`close` pairs are counted (full-width forms folded) up to a line feed
// or the end of the text. Returns the position of the closing character with
// its length in `close_len`, or where the scan stopped with `close_len` 0.
std::uint32_t Lexer::Reader::find_closing(std::uint32_t from, unsigned open, unsigned close,
                                  std::uint32_t& close_len) const {
    const auto size = static_cast<std::uint32_t>(lx.text_.size());
    std::uint32_t q = from;
    std::uint32_t depth = 1;
    close_len = 0;
    while (q < size) {
        const auto b = static_cast<unsigned char>(lx.text_[q]);
        if (b == '\n') break;
        const Unit u = b < 0x80 ? Unit{b, 1, false} : unit_at(q);
        if (u.c == open) {
            ++depth;
        } else if (u.c == close && --depth == 0) {
            close_len = u.len;
            break;
        }
        q += u.len;
    }
    return q;
}

void Lexer::Reader::make_text(Token& token, TokenKind kind, std::uint32_t start, std::uint32_t end,
                      std::uint32_t body_start, std::uint32_t body_end) const {
    make(token, kind, start, end);
    token.payload.text_start = body_start;
    token.payload.text_end = body_end;
}

void Lexer::Reader::read_print_args(Token& token, std::uint32_t open_len) {
    const std::uint32_t start = lx.pos_;
    std::uint32_t close_len = 0;
    const std::uint32_t close = find_closing(start + open_len, '[', ']', close_len);
    lx.pos_ = close + close_len;
    if (close_len == 0) report(kUnterminatedPrintArgs, start, lx.pos_);
    make_text(token, TokenKind::PrintArgs, start, lx.pos_, start, lx.pos_);
}

// A comment to the end of the line (after ';', or after a Heidenhain '*').
// Under Heidenhain syntax a '~' as the line's last non-blank character
// continues the block on the next line: after other items the comment ends
// before that '~' and the next line is read as program text; a comment that
// opens its block (nothing before it but the block number) goes on over the
// continued lines, as the control wraps a long comment. A line that opens a
// block (starts_block) is never a continued one.
void Lexer::Reader::read_line_comment(Token& token, std::uint32_t start, std::uint32_t body_start) {
    const auto size = static_cast<std::uint32_t>(lx.text_.size());
    const bool whole_block = lx.line_is_number_only_ && !lx.block_continued_;
    std::uint32_t from = body_start;
    for (;;) {
        const void* found = from < size ? std::memchr(lx.text_.data() + from, '\n', size - from) : nullptr;
        const std::uint32_t lf =
            found ? static_cast<std::uint32_t>(static_cast<const char*>(found) - lx.text_.data()) : size;
        std::uint32_t body_end = lf;
        lx.pos_ = lf;
        if (!lx.options_.heidenhain_syntax || lf >= size) {
            make_text(token, TokenKind::Comment, start, lf, body_start, body_end);
            return;
        }
        std::uint32_t q = lf;
        while (q > from) {
            const char b = lx.text_[q - 1];
            if (b == ' ' || b == '\t' || b == '\r') {
                --q;
            } else if (q - from >= 3 && inline_blank_len(q - 3) == 3) {
                q -= 3;
            } else {
                break;
            }
        }
        const bool continued = q > from && lx.text_[q - 1] == '~';
        if (continued && lf + 1 < size && starts_block(lf + 1)) {
            // A numbered line is a block of its own: the comment ends here.
            make_text(token, TokenKind::Comment, start, lf, body_start, q - 1);
            return;
        }
        if (continued) {
            ++lx.line_;
            lx.block_continued_ = true;
        }
        if (!continued || !whole_block || lf + 1 >= size) {
            if (continued) {
                body_end = q - 1;
                lx.pos_ = lf + 1;
            }
            make_text(token, TokenKind::Comment, start, lf, body_start, body_end);
            return;
        }
        from = lf + 1;  // the wrapped comment goes on over the next line
    }
}

void Lexer::Reader::read_paren_comment(Token& token, std::uint32_t open_len) {
    const std::uint32_t start = lx.pos_;
    const std::uint32_t body_start = start + open_len;
    std::uint32_t close_len = 0;
    const std::uint32_t close = find_closing(body_start, '(', ')', close_len);
    lx.pos_ = close + close_len;
    if (close_len == 0) report(kUnterminatedComment, start, lx.pos_);
    make_text(token, TokenKind::Comment, start, lx.pos_, body_start, close);
}

void Lexer::Reader::read_string(Token& token, std::uint32_t open_len) {
    const std::uint32_t start = lx.pos_;
    const std::uint32_t body_start = start + open_len;
    const auto size = static_cast<std::uint32_t>(lx.text_.size());
    std::uint32_t q = body_start;
    while (q < size) {
        const auto b = static_cast<unsigned char>(lx.text_[q]);
        if (b == '\n') break;
        std::uint32_t close = 0;
        if (b == '"') {
            close = 1;
        } else if (b == 0xEF && lx.options_.fold_full_width && q + 2 < size &&
                   static_cast<unsigned char>(lx.text_[q + 1]) == 0xBC &&
                   static_cast<unsigned char>(lx.text_[q + 2]) == 0x82) {
            note_folded(q, lx.line_);
            close = 3;
        }
        if (close != 0) {
            lx.pos_ = q + close;
            make_text(token, TokenKind::String, start, lx.pos_, body_start, q);
            return;
        }
        ++q;
    }
    report(kUnterminatedString, start, q);
    lx.pos_ = q;
    make_text(token, TokenKind::String, start, q, body_start, q);
}

// ---------------------------------------------------------------------------
// Numbers, words, identifiers

// Digits from `at` (full-width ones under folding); under blanks_in_numbers a
// run of blanks followed by a digit joins the run (also before its first
// digit, so "1. 5" is 1.5), blanks before anything else stay unread. Returns
// the end of the last digit taken, or `at` for an empty run.
std::uint32_t Lexer::Reader::digit_run(std::uint32_t at, std::uint32_t& digits) {
    const auto size = static_cast<std::uint32_t>(lx.text_.size());
    const char* data = lx.text_.data();
    std::uint32_t q = at;
    std::uint32_t end = at;
    for (;;) {
        const std::uint32_t ascii_start = q;
        while (q < size && is_ascii_digit(static_cast<unsigned char>(data[q]))) ++q;
        if (q != ascii_start) {
            digits += q - ascii_start;
            end = q;
        }
        if (q >= size) break;
        const auto b = static_cast<unsigned char>(data[q]);
        if (b >= 0x80) {
            const Unit u = unit_at(q);
            if (is_ascii_digit(u.c)) {
                note_folded(q, lx.line_);
                ++digits;
                q += 3;
                end = q;
                continue;
            }
        }
        if (!lx.options_.blanks_in_numbers) break;
        std::uint32_t r = q;
        std::uint32_t folded_at = kMaxText;
        while (const std::uint32_t n = inline_blank_len(r)) {
            if (n == 3 && folded_at == kMaxText) folded_at = r;
            r += n;
        }
        if (r == q || !is_ascii_digit(unit_at(r).c)) break;
        if (folded_at != kMaxText) note_folded(folded_at, lx.line_);
        q = r;
    }
    return end;
}

void Lexer::Reader::read_number_general(Token& token) {
    const std::uint32_t start = lx.pos_;

    // Most numbers are in their plain form; read those in one pass.
    const PlainScan scan =
        scan_plain(lx.text_.data(), static_cast<std::uint32_t>(lx.text_.size()), start, lx.options_.blanks_in_numbers,
                   lx.options_.heidenhain_syntax);
    std::uint32_t digits = 0;
    std::uint32_t int_end = scan.int_end;
    std::uint32_t frac_start = scan.frac_start;
    std::uint32_t frac_end = scan.frac_end;
    bool has_point = scan.has_point;

    if (scan.settled) {
        digits = int_end - start;
        if (has_point) digits += frac_end - frac_start;
    } else {
        // Full-width characters or blanks inside the number.
        int_end = digit_run(start, digits);
        std::uint32_t r = int_end;
        if (lx.options_.blanks_in_numbers && int_end != start) {
            while (const std::uint32_t n = inline_blank_len(r)) r += n;
        }
        const Unit point = unit_at(r);
        has_point = point.c == '.' ||
                    (lx.options_.heidenhain_syntax && point.c == ',' && !point.folded && r == int_end &&
                     is_decimal_comma(lx.text_.data(), static_cast<std::uint32_t>(lx.text_.size()), start, r));
        if (has_point) {
            for (std::uint32_t at = int_end; at < r; at += inline_blank_len(at)) {
                if (inline_blank_len(at) == 3) {
                    note_folded(at, lx.line_);
                    break;
                }
            }
            if (point.folded) note_folded(r, lx.line_);
            frac_start = r + point.len;
            frac_end = digit_run(frac_start, digits);
        } else {
            frac_start = frac_end = int_end;
        }
    }
    const std::uint32_t token_end = has_point ? frac_end : int_end;

    make(token, TokenKind::Number, start, token_end);
    NumberLiteral& number = token.payload.number;
    number = NumberLiteral{start, int_end, frac_start, frac_end, digits, has_point};
    if (scan.settled) {
        set_value(number, scan.significand);
    } else {
        const std::optional<double> value = number_value(number, lx.text_);
        number.has_value = value.has_value();
        number.value = value.value_or(0.0);
    }
    lx.pos_ = token_end;

    if (digits == 0) report(kNumberNoDigits, start, token_end);
    if (digits > lx.options_.max_digits) {
        const std::string total = format_uint(digits);
        const std::string max = format_uint(lx.options_.max_digits);
        report(kNumberTooLong, start, token_end, {{"total", total}, {"max", max}});
    }
}

// A letter run when identifiers are off: a keyword, a two-letter function
// abbreviation before '[', or else one address letter. Only the first nine
// letters are looked at: a longer run can be neither, and the next call
// starts one letter further on.
void Lexer::Reader::read_word(Token& token) {
    const std::uint32_t start = lx.pos_;
    char letters[9];
    std::uint32_t count = 0;
    std::uint32_t q = start;
    std::uint32_t first_len = 0;
    while (count < 9) {
        const Unit u = unit_at(q);
        if (!is_letter(u.c)) break;
        if (count == 0) first_len = u.len;
        letters[count++] = upper(u.c);
        q += u.len;
    }
    const auto note_run = [&](std::uint32_t end) {
        // Full-width letters that the token takes (the first was noted already).
        for (std::uint32_t b = start + first_len; b < end;) {
            const Unit u = unit_at(b);
            if (u.folded) {
                note_folded(b, lx.line_);
                break;
            }
            b += u.len;
        }
    };

    if (count >= 2 && count <= 8) {
        if (const auto keyword = lookup_keyword(std::string_view(letters, count))) {
            note_run(q);
            lx.pos_ = q;
            if (*keyword == Keyword::Dprnt || *keyword == Keyword::Bprnt) lx.print_args_expected_ = true;
            make(token, TokenKind::Keyword, start, q);
            token.payload.keyword = *keyword;
            return;
        }
        if (count == 2) {
            std::uint32_t r = q;
            for (;;) {
                if (r < lx.text_.size() && kBlank[static_cast<unsigned char>(lx.text_[r])]) {
                    ++r;
                } else if (const std::uint32_t n = inline_blank_len(r)) {
                    r += n;
                } else {
                    break;
                }
            }
            if (unit_at(r).c == '[') {
                const std::string_view pair(letters, 2);
                for (const Spelling& a : kAbbreviations) {
                    if (a.text != pair) continue;
                    note_run(q);
                    lx.pos_ = q;
                    make(token, TokenKind::Keyword, start, q);
                    token.payload.keyword = a.keyword;
                    return;
                }
            }
        }
    }
    lx.pos_ = start + first_len;
    make(token, TokenKind::Address, start, lx.pos_);
    token.payload.letter = letters[0];
}

// A name of letters, '_' and (after the first character) digits. A letter
// directly followed by digits only is an address word; so is a name of one
// character. Under Heidenhain syntax a '.' between two letters belongs to
// the name (V.ZEIT). Under Siemens syntax a name begins with two letters or
// '_', so a letter directly followed by a digit opens address words written
// without blanks (T1D1M6, G1X100Y50F1000; siemens_address); only L and
// digits before '(' are a name, a subprogram's (PROC L140(INT NUM),
// L140(2)).
void Lexer::Reader::read_identifier(Token& token) {
    const std::uint32_t start = lx.pos_;
    if (!lx.options_.heidenhain_syntax && siemens_address(token)) return;
    std::uint32_t q = start;
    std::uint32_t count = 0;
    std::uint32_t letters = 0;
    std::uint32_t first_len = 0;
    bool second_is_digit = false;
    bool prev_letter = false;
    std::uint32_t folded_at = kMaxText;
    for (;;) {
        const Unit u = unit_at(q);
        bool take = false;
        if (is_letter(u.c)) {
            take = true;
            ++letters;
        } else if (u.c == '_') {
            take = true;
        } else if (is_ascii_digit(u.c) && count > 0) {
            take = true;
            if (count == 1) second_is_digit = true;
        } else if (u.c == '.' && lx.options_.heidenhain_syntax && prev_letter && is_letter(unit_at(q + u.len).c)) {
            take = true;
        }
        if (!take) break;
        if (u.folded && folded_at == kMaxText && count > 0) folded_at = q;
        if (count == 0) first_len = u.len;
        prev_letter = is_letter(u.c);
        ++count;
        q += u.len;
    }
    const Unit first = unit_at(start);
    // Under Siemens syntax a letter and a digit reach here only as L140( .
    const bool l_name = !lx.options_.heidenhain_syntax && letters == 1 && upper(first.c) == 'L';
    if (count == 1 || (is_letter(first.c) && letters == 1 && second_is_digit && !l_name)) {
        lx.pos_ = start + first_len;
        make(token, TokenKind::Address, start, lx.pos_);
        token.payload.letter = upper(first.c);
        return;
    }
    if (lx.options_.heidenhain_syntax && folded_at == kMaxText) {
        // Words the control prints glued to their value or parameter.
        q = glued_word_end(start, q);
        if (q == start + 1) {
            // FQ10, ZQ5, FQL3: an address whose value is a Q parameter.
            lx.pos_ = q;
            make(token, TokenKind::Address, start, q);
            token.payload.letter = upper(first.c);
            return;
        }
    }
    if (folded_at != kMaxText) note_folded(folded_at, lx.line_);
    lx.pos_ = q;
    make_text(token, TokenKind::Ident, start, q, start, q);
}

// Under Heidenhain syntax, where the word ends in a name [start, end) that
// the control reads as a word glued to its value: after the letter of an
// address (any but Q) glued to a Q, QL, QR or QS parameter in a short run
// (FQ10, ZQ5, FQL3; start + 1), or after a word of kGluedWords followed by
// what that word takes (IPA1053, FN0, REPQ5); `end` when the name stays
// whole. Every glued form is letters and then digits.
[[gnu::noinline]] std::uint32_t Lexer::Reader::glued_word_end(std::uint32_t start, std::uint32_t end) const {
    const std::string_view run = lx.text_.substr(start, end - start);
    if (run.empty() || !is_ascii_digit(static_cast<unsigned char>(run.back()))) return end;
    std::size_t letters = 0;
    while (letters < run.size() && is_letter(static_cast<unsigned char>(run[letters]))) ++letters;
    // No word and its parameter's letters are longer than REPQL.
    if (letters == 0 || letters > 5) return end;
    for (std::size_t i = letters; i < run.size(); ++i) {
        if (!is_ascii_digit(static_cast<unsigned char>(run[i]))) return end;
    }
    char upper_letters[5];
    for (std::size_t i = 0; i < letters; ++i) upper_letters[i] = upper(static_cast<unsigned char>(run[i]));
    const std::string_view head(upper_letters, letters);
    const bool short_run = run.size() <= kMaxShortGluedRun;

    // The letters of a Q parameter at the end of the head (Q, QL, QR, QS),
    // and what stands before them.
    std::size_t q_letters = 0;
    if (head.back() == 'Q') {
        q_letters = 1;
    } else if (letters >= 2 && head[letters - 2] == 'Q' &&
               (head.back() == 'L' || head.back() == 'R' || head.back() == 'S')) {
        q_letters = 2;
    }
    const std::string_view before_q = head.substr(0, letters - q_letters);
    if (q_letters != 0 && short_run && before_q.size() == 1 && before_q[0] != 'Q') return start + 1;

    for (const GluedWord& word : kGluedWords) {
        const auto word_end = start + static_cast<std::uint32_t>(word.letters.size());
        if (q_letters != 0 && before_q == word.letters) {
            if (word.takes == GluedValue::NumberOrQ && short_run) return word_end;  // REPQ106
            continue;
        }
        if (head != word.letters) continue;
        switch (word.takes) {
            case GluedValue::Digits: return word_end;
            case GluedValue::DigitsNotLone2: {
                const bool lone_2 = run.size() - letters == 1 && run[letters] == '2' &&
                                    (end >= lx.text_.size() || lx.text_[end] != '.');
                return lone_2 ? end : word_end;
            }
            case GluedValue::Number:
            case GluedValue::NumberOrQ: return short_run ? word_end : end;
        }
    }
    return end;
}

// Under Siemens syntax, a letter directly followed by a digit: the address
// letter alone (the run can be no name), except L and digits before '(',
// which is left to read_identifier as a name. False, with nothing read, for
// anything else. Decided on the first two characters, so a long run of
// words without blanks is read in one pass.
bool Lexer::Reader::siemens_address(Token& token) {
    const std::uint32_t start = lx.pos_;
    const Unit first = unit_at(start);
    if (!is_letter(first.c)) return false;
    std::uint32_t q = start + first.len;
    Unit next = unit_at(q);
    if (!is_ascii_digit(next.c)) return false;
    if (upper(first.c) == 'L') {
        while (is_ascii_digit(next.c)) {
            q += next.len;
            next = unit_at(q);
        }
        if (!is_letter(next.c) && next.c != '_' && unit_at(skip_inline_blanks(q)).c == '(') return false;
    }
    lx.pos_ = start + first.len;
    make(token, TokenKind::Address, start, lx.pos_);
    token.payload.letter = upper(first.c);
    return true;
}

void Lexer::skip_plain_run() {
    static constexpr auto kPlain = [] {
        std::array<bool, 256> plain{};
        for (int c = 'A'; c <= 'Z'; ++c) plain[static_cast<std::size_t>(c)] = true;
        for (int c = 'a'; c <= 'z'; ++c) plain[static_cast<std::size_t>(c)] = true;
        for (int c = '0'; c <= '9'; ++c) plain[static_cast<std::size_t>(c)] = true;
        for (const char c : std::string_view(" \t.+-=#[],/")) plain[static_cast<unsigned char>(c)] = true;
        return plain;
    }();
    const std::uint32_t start = pos_;
    const auto size = static_cast<std::uint32_t>(text_.size());
    while (pos_ < size && kPlain[static_cast<unsigned char>(text_[pos_])]) ++pos_;
    if (pos_ != start) at_block_start_ = false;
}

namespace {

// The bytes of a line of address words alone (skip_address_lines): letters,
// digits, blanks, + , - . / # [ ], and the tab, line feed, vertical tab,
// form feed and carriage return.
constexpr std::array<bool, 256> make_address_line_table() {
    std::array<bool, 256> table{};
    for (unsigned c = 'A'; c <= 'Z'; ++c) table[c] = table[c + 32] = true;
    for (unsigned c = '0'; c <= '9'; ++c) table[c] = true;
    for (unsigned c = '\t'; c <= '\r'; ++c) table[c] = true;
    for (unsigned c = '+'; c <= '/'; ++c) table[c] = true;
    for (const char c : {' ', '#', '[', ']'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr std::array<bool, 256> kAddressLineBytes = make_address_line_table();

// Whether byte `b`, after byte `before`, ends a run of lines of address
// words: a byte no such line holds; a letter after a letter or a '.' (a
// name, a keyword, a Heidenhain V.ZEIT), or after a digit where Heidenhain
// syntax reads letters and digits as one name (X1Y); the address `letter`
// (lower case, 0 for none); or a digit after the line's start, a blank or
// a '/': a number standing apart from an address, as a block number does
// (5 L X+1, N10 5, /5) and a value written apart from its letter (X 10).
constexpr bool ends_address_lines(unsigned char before, unsigned char b, unsigned char letter, bool heidenhain) {
    if (!kAddressLineBytes[b]) return true;
    if (is_letter(b)) {
        return is_letter(before) || before == '.' || (heidenhain && is_ascii_digit(before)) || (b | 0x20) == letter;
    }
    return is_ascii_digit(b) && ((before >= '\t' && before <= '\r') || before == ' ' || before == '/');
}

#if TARN_BYTE_LANES
// The helpers below are inlined wherever they are used: how a 32-byte vector
// would be passed to a function built without AVX does not matter.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
// ends_address_lines of the bytes at `p`, the byte before each at p - 1, in
// vectors of unsigned bytes of any width: all ones in the lanes of `out`
// that end the run.
template <typename Bytes>
[[gnu::always_inline]] inline void address_lines_end(const unsigned char* p, unsigned char letter, bool heidenhain,
                                                     Bytes& out) {
    typedef signed char Mask __attribute__((vector_size(sizeof(Bytes))));
    Bytes c;
    Bytes before;
    std::memcpy(&c, p, sizeof c);
    std::memcpy(&before, p - 1, sizeof before);
    // Each range of bytes is moved to start at -128: one signed comparison
    // (kTo… moves, kPast… is one past its end).
    constexpr auto kToA = static_cast<unsigned char>(0x80 - 'a');
    constexpr auto kPastZ = static_cast<signed char>(-128 + 26);
    constexpr auto kToPlus = static_cast<unsigned char>(0x80 - '+');
    constexpr auto kPastNine = static_cast<signed char>(-128 + ('9' - '+' + 1));
    constexpr auto kToTab = static_cast<unsigned char>(0x80 - '\t');
    constexpr auto kPastReturn = static_cast<signed char>(-128 + ('\r' - '\t' + 1));
    constexpr auto kToZero = static_cast<unsigned char>(0x80 - '0');
    constexpr auto kPastDigits = static_cast<signed char>(-128 + 10);
    const Mask is_letter_byte = reinterpret_cast<Mask>((c | 0x20) + kToA) < kPastZ;
    const Mask plain = is_letter_byte | (reinterpret_cast<Mask>(c + kToPlus) < kPastNine) |  // + , - . / 0-9
                       (reinterpret_cast<Mask>(c + kToTab) < kPastReturn) | (c == ' ') | (c == '#') | (c == '[') |
                       (c == ']');
    const Mask after_name = (reinterpret_cast<Mask>((before | 0x20) + kToA) < kPastZ) | (before == '.');
    const Mask after_blank = (reinterpret_cast<Mask>(before + kToTab) < kPastReturn) | (before == ' ') | (before == '/');
    const Mask digit = reinterpret_cast<Mask>(c + kToZero) < kPastDigits;
    Mask ends = ~plain | (is_letter_byte & after_name) | (digit & after_blank);
    if (letter != 0) ends |= (c | 0x20) == letter;
    if (heidenhain) ends |= is_letter_byte & (reinterpret_cast<Mask>(before + kToZero) < kPastDigits);
    out = reinterpret_cast<Bytes>(ends);
}

// The first byte from `at` on that ends the run, sixteen bytes at a time
// while they are at hand before `size`: `at` then stands on it, else on the
// first byte not looked at.
bool address_lines_end16(const unsigned char* bytes, std::uint32_t size, std::uint32_t& at, unsigned char letter,
                         bool heidenhain) {
    for (; size - at >= 16; at += 16) {
        lanes::Bytes ends;
        address_lines_end<lanes::Bytes>(bytes + at, letter, heidenhain, ends);
        if (const unsigned bits = lanes::bits(reinterpret_cast<lanes::Mask>(ends))) {
            at += static_cast<std::uint32_t>(std::countr_zero(bits));
            return true;
        }
    }
    return false;
}

#if defined(__x86_64__)
// The same thirty-two bytes at a time, where the processor has AVX2.
[[gnu::target("avx2")]] bool address_lines_end32(const unsigned char* bytes, std::uint32_t size, std::uint32_t& at,
                                                 unsigned char letter, bool heidenhain) {
    typedef unsigned char Bytes32 __attribute__((vector_size(32)));
    for (; size - at >= 32; at += 32) {
        Bytes32 ends;
        address_lines_end<Bytes32>(bytes + at, letter, heidenhain, ends);
        if (const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(ends)))) {
            at += static_cast<std::uint32_t>(std::countr_zero(bits));
            return true;
        }
    }
    return false;
}

// The line feeds among the `n` bytes at `p`, thirty-two at a time, where the
// processor has AVX2.
[[gnu::target("avx2")]] std::uint32_t count_line_feeds32(const unsigned char* p, std::uint32_t n) {
    const __m256i feed = _mm256_set1_epi8('\n');
    __m256i sums = _mm256_setzero_si256();
    std::uint32_t i = 0;
    while (n - i >= 32) {
        // Each hit adds one to its lane; the lanes are summed before any of
        // them can overflow.
        __m256i hits = _mm256_setzero_si256();
        for (int round = 0; round < 255 && n - i >= 32; ++round, i += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            hits = _mm256_sub_epi8(hits, _mm256_cmpeq_epi8(bytes, feed));
        }
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(hits, _mm256_setzero_si256()));
    }
    std::uint64_t lane_sums[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lane_sums), sums);
    std::uint64_t found = lane_sums[0] + lane_sums[1] + lane_sums[2] + lane_sums[3];
    for (; i < n; ++i) found += p[i] == '\n' ? 1 : 0;
    return static_cast<std::uint32_t>(found);
}
#endif
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The line feeds among the `n` bytes at `p`.
std::uint32_t count_line_feeds(const unsigned char* p, std::uint32_t n) {
#if TARN_BYTE_LANES
#if defined(__x86_64__)
    if (n >= 256 && __builtin_cpu_supports("avx2")) return count_line_feeds32(p, n);
#endif
    return lanes::count(p, n, '\n');
#else
    return static_cast<std::uint32_t>(std::count(p, p + n, '\n'));
#endif
}

// Whether the line from `at` (a line start) holds nothing but what
// skip_address_lines passes with `inner` words: outside brackets the bytes
// of address words (ends_address_lines) and the names `names` accepts, and
// inside brackets or on a line led by '#' names, numbers and '=' too; never
// the letter `letter`. The start of the next line (or the text's end) when
// it does, else nothing.
std::optional<std::uint32_t> inner_words_line(const unsigned char* bytes, std::uint32_t size, std::uint32_t at,
                                              unsigned char letter, bool heidenhain,
                                              bool (*names)(std::string_view)) {
    const std::uint32_t start = at;
    const bool hash_led = at < size && bytes[at] == '#';
    std::uint32_t depth = 0;
    for (unsigned char before = '\n'; at < size; before = bytes[at++]) {
        const unsigned char b = bytes[at];
        if (b == '\n') return at + 1;
        if (b == '[') ++depth;
        const bool inner = hash_led || depth > 0;
        if (b == ']' && depth > 0) --depth;
        if (inner) {
            if (!(kAddressLineBytes[b] || b == '=') || (is_letter(b) && (b | 0x20) == letter)) return std::nullopt;
            continue;
        }
        if (!ends_address_lines(before, b, letter, heidenhain)) continue;
        // A run of letters that starts a name where the text stands apart (not
        // after a digit or a '.', where it may go on a number): the whole run
        // is handed to `names`.
        if (names == nullptr || !is_letter(b) || !is_letter(before)) return std::nullopt;
        std::uint32_t first = at - 1;
        while (first > start && is_letter(bytes[first - 1])) --first;
        if (first > start && (is_ascii_digit(bytes[first - 1]) || bytes[first - 1] == '.')) return std::nullopt;
        std::uint32_t end = at;
        for (; end < size && is_letter(bytes[end]); ++end) {
            if ((bytes[end] | 0x20) == letter) return std::nullopt;
        }
        if (!names(std::string_view(reinterpret_cast<const char*>(bytes) + first, end - first))) return std::nullopt;
        at = end - 1;
    }
    return at;
}

}  // namespace

void Lexer::skip_address_lines(char letter, bool inner_words, bool (*names)(std::string_view)) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text_.data());
    const auto size = static_cast<std::uint32_t>(text_.size());
    const auto wanted = static_cast<unsigned char>(is_letter(static_cast<unsigned char>(letter)) ? letter | 0x20 : 0);
    const bool heidenhain = options_.heidenhain_syntax;
    const std::uint32_t from = pos_;
    std::uint32_t at = from;
    // Byte by byte up to `end`: true at a byte that ends the run.
    const auto read_bytes = [&](std::uint32_t end) {
        for (; at < end; ++at) {
            const unsigned char before = at == from ? '\n' : bytes[at - 1];
            if (ends_address_lines(before, bytes[at], wanted, heidenhain)) return true;
        }
        return false;
    };
    // From `at`: true at the first byte that ends a run of address lines.
    const auto find_end = [&] {
        // The first byte alone: the one before it need not be in the text.
        bool ended = read_bytes(at < size ? at + 1 : size);
#if TARN_BYTE_LANES
        // A run mostly ends within a line or two: the first bytes are read
        // sixteen at a time, long runs thirty-two at a time where the
        // processor can.
        ended = ended || address_lines_end16(bytes, size - at > 64 ? at + 64 : size, at, wanted, heidenhain);
#if defined(__x86_64__)
        ended = ended || (size - at >= 32 && __builtin_cpu_supports("avx2") &&
                          address_lines_end32(bytes, size, at, wanted, heidenhain));
#endif
        ended = ended || address_lines_end16(bytes, size, at, wanted, heidenhain);
#endif
        return ended || read_bytes(size);
    };
    bool ended = find_end();
    // A line that ends the run of address lines may still pass with its
    // inner words: the run goes on after it.
    while (ended && inner_words) {
        std::uint32_t line = at;
        while (line > from && bytes[line - 1] != '\n') --line;
        const std::optional<std::uint32_t> next = inner_words_line(bytes, size, line, wanted, heidenhain, names);
        if (!next) break;
        at = *next;
        ended = find_end();
    }
    // Back to the start of the line that ends the run.
    if (ended) {
        while (at > from && bytes[at - 1] != '\n') --at;
    }
    pos_ = at;
    if (pos_ == from) return;
    line_ += count_line_feeds(bytes + from, pos_ - from);
    at_block_start_ = true;
    print_args_expected_ = false;
    line_is_number_only_ = true;
    block_continued_ = false;
}

void Lexer::Reader::read_unknown(Token& token) {
    const std::uint32_t start = lx.pos_;
    const DecodedChar d = decode_utf8(lx.text_, start);
    const auto len = static_cast<std::uint32_t>(d.length == 0 ? 1 : d.length);
    const char32_t v = d.value;
    char hex[4];
    std::string_view display;
    if (!d.valid || v < 0x20 || (v >= 0x7F && v <= 0x9F) || is_white_space(v)) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        const auto b = static_cast<unsigned char>(lx.text_[start]);
        hex[0] = '0';
        hex[1] = 'x';
        hex[2] = kDigits[b >> 4];
        hex[3] = kDigits[b & 15];
        display = std::string_view(hex, 4);
    } else {
        display = lx.text_.substr(start, len);
    }
    lx.pos_ = start + len;
    report(kUnknownByte, start, lx.pos_, {{"ch", display}});
    make(token, TokenKind::Unknown, start, lx.pos_);
}

// ---------------------------------------------------------------------------
// The public steps

std::optional<Token> Lexer::next_token() {
    // One named result, so the token is built where the caller receives it.
    std::optional<Token> result;
    next_token(result);
    return result;
}

void Lexer::next_token(std::optional<Token>& slot) { Reader{*this}.next_token(slot); }

bool Lexer::next_number(Token& token, char& sign) { return Reader{*this}.next_number(token, sign); }

PlainWordStep Lexer::next_plain_word(PlainWord& word) { return Reader{*this}.next_plain_word(word); }

TextSpan Lexer::raw_word() {
    Reader reader{*this};
    reader.skip_blanks();
    return reader.raw_word_no_skip();
}

TextSpan Lexer::raw_word_no_skip() { return Reader{*this}.raw_word_no_skip(); }

// ---------------------------------------------------------------------------
// Number values

namespace {

// The value of the digit spans alone.
std::optional<double> digits_value(const NumberLiteral& p, std::string_view text) {
    if (p.int_start > p.int_end || p.int_end > text.size()) return std::nullopt;
    if (p.has_point && (p.frac_start > p.frac_end || p.frac_end > text.size())) return std::nullopt;

    // Most numbers are plain ASCII digits, few enough that their significand
    // and the power of ten are exact doubles: one division then rounds the
    // value correctly, as the general conversion below does.
    const std::uint32_t int_count = p.int_end - p.int_start;
    const std::uint32_t frac_count = p.has_point ? p.frac_end - p.frac_start : 0;
    if (int_count + frac_count != 0 && int_count + frac_count <= kMaxExactDigits) {
        const char* data = text.data();
        std::uint64_t significand = 0;
        bool plain = true;
        const auto take = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t i = from; i < to; ++i) {
                const unsigned d = static_cast<unsigned char>(data[i]) - unsigned{'0'};
                if (d > 9) {
                    plain = false;
                    return;
                }
                significand = significand * 10 + d;
            }
        };
        take(p.int_start, p.int_end);
        if (p.has_point && plain) take(p.frac_start, p.frac_end);
        // A whole number needs no division (by 1, which changes nothing).
        if (plain) return frac_count == 0 ? static_cast<double>(significand)
                                          : static_cast<double>(significand) / kPowersOfTen[frac_count];
    }

    constexpr std::size_t kMaxChars = 40;
    char buffer[kMaxChars];
    std::size_t n = 0;
    buffer[n++] = '0';
    // Copies the digits of a span (full-width ones as ASCII), skipping blanks.
    const auto copy_digits = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t i = from; i < to; ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            char digit = 0;
            if (is_ascii_digit(b)) {
                digit = static_cast<char>(b);
            } else if (b == 0xEF && i + 2 < to && static_cast<unsigned char>(text[i + 1]) == 0xBC) {
                const auto b2 = static_cast<unsigned char>(text[i + 2]);
                if (b2 >= 0x90 && b2 <= 0x99) {
                    digit = static_cast<char>('0' + (b2 - 0x90));
                    i += 2;
                }
            }
            if (digit == 0) continue;
            if (n == kMaxChars) return false;
            buffer[n++] = digit;
        }
        return true;
    };
    if (!copy_digits(p.int_start, p.int_end)) return std::nullopt;
    if (p.has_point) {
        if (n == kMaxChars) return std::nullopt;
        buffer[n++] = '.';
        const std::size_t before = n;
        if (!copy_digits(p.frac_start, p.frac_end)) return std::nullopt;
        if (n == before) {
            if (n == kMaxChars) return std::nullopt;
            buffer[n++] = '0';
        }
    }
    return parse_decimal(std::string_view(buffer, n));
}

}  // namespace

std::optional<double> number_value(const NumberLiteral& number, std::string_view text) {
    const std::optional<double> value = digits_value(number, text);
    if (!value || !number.has_exponent()) return value;
    return scaled_by_exponent(*value, number.exponent());
}

std::optional<double> number_value(const Token& token, std::string_view text) {
    if (token.kind != TokenKind::Number) return std::nullopt;
    return number_value(token.payload.number, text);
}

std::span<const MessageDef> lex_catalogue() { return kLexMessages; }

}  // namespace tarn

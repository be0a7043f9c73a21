#include "tarn/session/dialect_signs.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "tarn/core/text.hpp"
#include "tarn/lex/lexer.hpp"
#include "tarn/session/controller.hpp"

namespace tarn {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The text from its first line on: a byte-order mark (and the padding a
// serial link sent before it) left out.
std::string_view head_of(std::string_view text) {
    std::size_t lead = 0;
    while (lead < text.size() && is_padding_byte(static_cast<unsigned char>(text[lead]))) ++lead;
    if (text.substr(lead).starts_with(kBom)) text.remove_prefix(lead + kBom.size());
    return text;
}

// The lexer's rules the signs are read with: names, strings and ';'
// comments as Siemens writes them, where '(' is a bracket. So the program
// words of a line end at its first '(' or ';' as a Fanuc control reads them,
// and the words of a Fanuc comment are read too.
constexpr SyntaxOptions kSignSyntax = siemens_syntax();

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

// The words Siemens writes anywhere in a block and a Fanuc block never
// holds: absolute moves in machine coordinates, arcs through a point and
// tangent arcs, jumps by direction, the acceleration and look-ahead modes.
constexpr std::string_view kSiemensInnerWords[] = {"SUPA", "CIP",   "CT",    "GOTOF", "GOTOB",
                                                   "GOTOC", "BRISK", "SOFT", "FFWON", "FFWOF"};

constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool in(std::string_view word, std::span<const std::string_view> words) {
    for (const std::string_view known : words) {
        if (ascii_iequals(word, known)) return true;
    }
    return false;
}

// The letters a name begins with (and its '_' too when `underscores`).
std::string_view leading_letters(std::string_view name, bool underscores) {
    std::size_t n = 0;
    while (n < name.size() && (is_letter(name[n]) || (underscores && name[n] == '_'))) ++n;
    return name.substr(0, n);
}

std::size_t leading_digits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_ascii_digit(static_cast<unsigned char>(text[n]))) ++n;
    return n;
}

// A name that starts a block and is a word only Siemens writes there
// (kSiemensBlockWords, its structure words; CYCLE, POCKET and SLOT with
// their number, before the '(' of their arguments, `call`).
bool is_siemens_block_word(std::string_view name, bool call) {
    const std::string_view word = leading_letters(name, true);
    if (word.size() < 3) return false;  // every word of the lists has three letters or more
    const bool numbered = ascii_iequals(word, "CYCLE") || ascii_iequals(word, "POCKET") || ascii_iequals(word, "SLOT");
    if (numbered) {
        const std::string_view number = name.substr(word.size());
        return call && !number.empty() && leading_digits(number) == number.size();
    }
    return word.size() == name.size() && (in(word, kSiemensBlockWords) || is_siemens_structure_word(word));
}

// A name that starts a block directly before '(': a call written with its
// arguments (CYCLE81(…), HOLES2(…), MSG(…)), a name of two letters or more
// that is none of Fanuc's statement words, where '(' opens a comment.
bool is_named_call(std::string_view name) {
    const std::string_view letters = leading_letters(name, false);
    return letters.size() >= 2 && !in(letters, kFanucStatementWords);
}

// A system variable's name after '$': letters, '_' and more ($P_UIFR, $AA_IM).
bool is_system_variable(std::string_view name) {
    const std::string_view letters = leading_letters(name, false);
    return !letters.empty() && letters.size() + 1 < name.size() && name[letters.size()] == '_';
}

// A name that the lexer may pass on a line of address words after the
// first motion (Lexer::skip_address_lines): none that can make a Siemens
// line where it stands, first or not (kSiemensBlockWords, its structure
// words, kSiemensInnerWords, PROC). Such a line holds no '(', so no call.
bool passes_name(std::string_view name) {
    return !in(name, kSiemensBlockWords) && !is_siemens_structure_word(name) && !in(name, kSiemensInnerWords) &&
           !ascii_iequals(name, "PROC");
}

// What the lines of a text show, read in one pass and no further than the
// answer needs.
struct LineSigns {
    // Whether nothing later in the text can change the answer of
    // signature_family, read under a Siemens name or not (`siemens_name`),
    // once the first motion has been read: a line no Fanuc program holds, or
    // a ';' comment with text under a Siemens name or beside Siemens words.
    bool settled(bool siemens_name) const {
        return siemens_line || (comment_text && (siemens_name || siemens_words));
    }

    bool begin_pgm = false;      // a BEGIN PGM block before the first motion
    bool siemens_line = false;   // a line no Fanuc program holds
    bool comment_text = false;   // a ';' comment with text
    bool comment_line = false;   // a line that is such a comment alone
    bool numbered = false;       // a line led by a bare block number (HEIDENHAIN's)
    bool paren_line = false;     // a line led by a comment in parentheses (Fanuc's)
    bool first_found = false;    // a line that holds more than blanks and '%' was read
    bool o_number = false;       // that line is led by an O number
    bool calls = false;          // an M98 or M99 word, comments included
    bool siemens_words = false;  // MSG(, T="…", =IC( or =AC(, comments included
};

// The words a text holds anywhere, comments included, read token by token:
// M98 and M99 (Fanuc's calls), and MSG(, T="…", =IC( and =AC( (Siemens').
class AnywhereWords {
public:
    explicit AnywhereWords(std::string_view text) : text_(text) {}

    void take(const Token& t, LineSigns& signs) {
        if (t.kind == TokenKind::Number && before_ == TokenKind::Address && letter_ == 'M' && t.start == end_) {
            const NumberLiteral& n = t.payload.number;
            const std::string_view digits = TextSpan{n.int_start, n.int_end}.view(text_);
            signs.calls = signs.calls || digits == "98" || digits == "99";
        }
        if (t.kind == TokenKind::LParen && (call_ == Call::Msg || call_ == Call::Absolute)) signs.siemens_words = true;
        if (t.kind == TokenKind::String && call_ == Call::ToolName) signs.siemens_words = true;
        // What the next token may complete.
        const std::string_view name = t.kind == TokenKind::Ident ? t.body(text_) : std::string_view();
        if (ascii_iequals(name, "MSG")) {
            call_ = Call::Msg;
        } else if (call_ == Call::Assign && (ascii_iequals(name, "IC") || ascii_iequals(name, "AC"))) {
            call_ = Call::Absolute;
        } else if (t.kind == TokenKind::Assign) {
            call_ = call_ == Call::Tool ? Call::ToolName : Call::Assign;
        } else {
            call_ = t.kind == TokenKind::Address && t.payload.letter == 'T' ? Call::Tool : Call::None;
        }
        before_ = t.kind;
        letter_ = t.kind == TokenKind::Address ? t.payload.letter : '\0';
        end_ = t.end;
    }

private:
    enum class Call : std::uint8_t { None, Msg, Assign, Absolute, Tool, ToolName };

    std::string_view text_;
    TokenKind before_ = TokenKind::Eob;
    char letter_ = 0;
    std::uint32_t end_ = 0;
    Call call_ = Call::None;
};

// Reads the tokens of one line, from where `lines` stands to the end of
// the line, into LineSigns. The body of a line is what follows its block
// skip and its block number (N and its digits); its program words end at
// the first '(' or ';'. The text of its ';' comments is read with
// `comments`.
class LineReader {
public:
    LineReader(std::string_view text, LineSigns& signs, bool& motion, Lexer& comments)
        : text_(text), signs_(signs), motion_(motion), comments_(comments), anywhere_(text) {}

    // The line's tokens and the line feed that ends it. False once nothing
    // later in the text can change the signs but a line no Fanuc program
    // holds (which BEGIN PGM outranks only before the first motion).
    bool read(Lexer& lines) {
        std::optional<Token> slot;
        for (lines.next_token(slot); slot && slot->kind != TokenKind::Eob; lines.next_token(slot)) take(*slot);
        return finish();
    }

private:
    enum class Lead : std::uint8_t { LineStart, AfterSkip, AfterN, Body };

    bool digit_at(const Token& t) const { return is_ascii_digit(static_cast<unsigned char>(text_[t.start])); }
    std::string_view name_of(const Token& t) const {
        return t.kind == TokenKind::Ident ? t.body(text_) : std::string_view();
    }

    void take(const Token& t) {
        if (t.kind == TokenKind::Comment) read_comment_words(t);
        anywhere_.take(t, signs_);
        ++index_;
        take_line_start(t);
        if (lead_ != Lead::Body && take_lead(t)) {
            prev_ = Before{t.kind, t.payload.letter, t.end};
            return;
        }
        ++body_count_;
        if (body_count_ == 1) first_of_body(t);
        if (t.kind != TokenKind::ProgDelim) only_percent_ = false;
        if (body_count_ == 2 && t.kind == TokenKind::LParen) {
            lead_paren_ = true;
            lead_call_ = t.start == prev_.end;
        }
        if (t.kind == TokenKind::LParen) ++parens_;
        if (t.kind == TokenKind::RParen && parens_ > 0) --parens_;
        // A ';' inside a comment in parentheses is that comment's text
        // where Fanuc reads it.
        if (t.kind == TokenKind::Comment && parens_ == 0 && !trim_blank_bytes_left(comment_body(t)).empty()) {
            comment_ = true;
            comment_first_ = body_count_ == 1;
        }
        if (t.kind == TokenKind::LParen || t.kind == TokenKind::Comment) words_open_ = false;
        if (words_open_) take_program_word(t);
        prev_ = Before{t.kind, t.payload.letter, t.end};
    }

    // An O number, and BEGIN PGM after nothing but a bare block number.
    void take_line_start(const Token& t) {
        if (index_ == 1) {
            o_number_ = t.kind == TokenKind::Address && t.payload.letter == 'O';
            line_number_ = t.kind == TokenKind::Number && !t.payload.number.has_point && digit_at(t);
        } else if (index_ == 2) {
            o_number_ = o_number_ && t.kind == TokenKind::Number && t.start == prev_.end && digit_at(t);
        }
        if (ascii_iequals(name_of(t), "BEGIN") && (index_ == 1 || (index_ == 2 && line_number_))) {
            begin_at_ = index_;
        } else if (begin_at_ != 0 && index_ == begin_at_ + 1) {
            begin_pgm_ = ascii_iequals(name_of(t), "PGM");
        }
    }

    // The block skip and the block number: true when `t` was one of them.
    bool take_lead(const Token& t) {
        if (lead_ == Lead::LineStart && t.kind == TokenKind::BlockSkip) {
            lead_ = Lead::AfterSkip;
            return true;
        }
        if (lead_ != Lead::AfterN && t.kind == TokenKind::Address && t.payload.letter == 'N') {
            lead_ = Lead::AfterN;
            return true;
        }
        if (lead_ == Lead::AfterN && t.kind == TokenKind::Number && t.start == prev_.end && digit_at(t)) {
            lead_ = Lead::Body;
            return true;
        }
        // An N without its number is a word of the body.
        n_word_ = lead_ == Lead::AfterN;
        if (n_word_) ++body_count_;
        lead_ = Lead::Body;
        return false;
    }

    void first_of_body(const Token& t) {
        number_led_ = t.kind == TokenKind::Number && digit_at(t);
        paren_led_ = t.kind == TokenKind::LParen;
        hash_led_ = t.kind == TokenKind::Hash;
        lead_name_ = name_of(t);
        proc_ = ascii_iequals(lead_name_, "PROC") ? 1 : 0;
    }

    // The text of a ';' comment on this line.
    std::string_view comment_body(const Token& t) const { return t.body(text_); }

    // A token of the program words (before the first '(' or ';').
    void take_program_word(const Token& t) {
        take_motion(t);
        if (proc_ == 1 && body_count_ == 2) {
            const bool name = (t.kind == TokenKind::Ident || t.kind == TokenKind::Address) &&
                              (is_letter(text_[t.start]) || text_[t.start] == '_');
            proc_ = name ? 2 : 0;
        }
        if (t.kind == TokenKind::LBracket) ++brackets_;
        if (t.kind == TokenKind::RBracket && brackets_ > 0) --brackets_;
        if (brackets_ == 0 && t.kind != TokenKind::RBracket) take_siemens_word(t);
        // The run of a name written without blanks (R1, AP, X1Y) that an
        // '=' may follow.
        const bool name_part = t.kind == TokenKind::Address || t.kind == TokenKind::Ident ||
                               (t.kind == TokenKind::Number && !t.payload.number.has_point);
        if (name_part && run_ && t.start == prev_.end) return;
        run_ = name_part;
        if (!name_part) return;
        // An address's letter as the lexer read it (full width folded); a
        // name's first byte ('_' is none, a byte beyond ASCII a full-width letter).
        const char first = t.kind == TokenKind::Address ? t.payload.letter : text_[t.start];
        const bool letter = t.kind == TokenKind::Address ? first != '_'
                            : t.kind == TokenKind::Ident ? first != '_'
                                                         : false;
        run_assigns_ = letter && ascii_upper(first) != 'Q' && !(t.start > 0 && text_[t.start - 1] == '#');
    }

    // A move: X, Y or Z with a value, or G0 to G3 (leading zeros allowed).
    void take_motion(const Token& t) {
        if (prev_.kind != TokenKind::Address || body_count_ < 2) return;
        const char letter = prev_.letter;
        if ((letter == 'X' || letter == 'Y' || letter == 'Z') &&
            (t.kind == TokenKind::Number || t.kind == TokenKind::Plus || t.kind == TokenKind::Minus ||
             t.kind == TokenKind::Assign)) {
            moves_ = true;
        }
        if (letter == 'G' && t.kind == TokenKind::Number) {
            const NumberLiteral& n = t.payload.number;
            std::string_view digits = TextSpan{n.int_start, n.int_end}.view(text_);
            while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
            if (digits.size() == 1 && digits[0] <= '3') moves_ = true;
        }
    }

    // Outside brackets: an assignment to a name or an address (R1=5,
    // AP=90, X=IC(5)), which Fanuc writes only to a variable (#1=5); a
    // system variable ($P_…); or one of kSiemensInnerWords.
    void take_siemens_word(const Token& t) {
        if (t.kind == TokenKind::Assign && run_ && run_assigns_) siemens_words_ = true;
        if (t.kind != TokenKind::Ident) return;
        const std::string_view name = t.body(text_);
        if (prev_.kind == TokenKind::Dollar && t.start == prev_.end && is_system_variable(name)) siemens_words_ = true;
        if (in(name, kSiemensInnerWords)) siemens_words_ = true;
    }

    // The words of a ';' comment count where the text is read anywhere.
    void read_comment_words(const Token& t) {
        const std::string_view body = comment_body(t);
        if (body.empty()) return;
        Lexer& lexer = comments_;
        lexer.restart_at(t.payload.text_start);
        const auto body_end = static_cast<std::uint32_t>(t.payload.text_start + body.size());
        AnywhereWords words(text_);
        std::optional<Token> slot;
        for (lexer.next_token(slot); slot && slot->start < body_end; lexer.next_token(slot)) words.take(*slot, signs_);
    }

    bool finish() {
        if (body_count_ == 0) return true;
        if (!signs_.first_found && !only_percent_) {
            signs_.first_found = true;
            signs_.o_number = o_number_;
        }
        if (!motion_ && begin_pgm_) {
            signs_.begin_pgm = true;
            return false;  // nothing else counts against it
        }
        signs_.numbered = signs_.numbered || number_led_;
        signs_.paren_line = signs_.paren_line || paren_led_;
        motion_ = motion_ || moves_;
        if (!signs_.comment_line) {
            signs_.comment_text = signs_.comment_text || comment_;
            signs_.comment_line = comment_ && comment_first_;
        }
        // A line led by a bare number is HEIDENHAIN's, and a Fanuc variable's
        // assignment (#1=5) tells nothing either.
        if (!signs_.siemens_line && !number_led_ && !hash_led_) {
            const bool led = !n_word_;
            const bool block_word = led && is_siemens_block_word(lead_name_, lead_paren_);
            const bool call = led && lead_call_ && is_named_call(lead_name_);
            signs_.siemens_line = (led && proc_ == 2) || block_word || call || siemens_words_;
        }
        // Past the first motion only BEGIN PGM could have outranked it.
        return !(signs_.siemens_line && motion_);
    }

    std::string_view text_;
    LineSigns& signs_;
    bool& motion_;
    Lexer& comments_;
    AnywhereWords anywhere_;
    // What the token before told.
    struct Before {
        TokenKind kind = TokenKind::Eob;
        char letter = 0;  // an address's
        std::uint32_t end = 0;
    };
    Before prev_;
    Lead lead_ = Lead::LineStart;
    std::uint32_t index_ = 0;       // tokens of the line read
    std::uint32_t body_count_ = 0;  // tokens of its body read
    std::uint32_t begin_at_ = 0;    // the index of a BEGIN that may open BEGIN PGM
    std::uint32_t parens_ = 0;
    std::uint32_t brackets_ = 0;
    std::string_view lead_name_;  // the name that leads the body
    int proc_ = 0;                // 1 after PROC, 2 after PROC and a name
    bool begin_pgm_ = false;
    bool o_number_ = false;
    bool line_number_ = false;
    bool n_word_ = false;
    bool only_percent_ = true;
    bool number_led_ = false;
    bool paren_led_ = false;
    bool hash_led_ = false;
    bool lead_paren_ = false;  // '(' follows the name that leads the body
    bool lead_call_ = false;   // and directly
    bool words_open_ = true;
    bool moves_ = false;
    bool comment_ = false;
    bool comment_first_ = false;
    bool run_ = false;
    bool run_assigns_ = false;
    bool siemens_words_ = false;
};

// What a text asks of its lines: only BEGIN PGM before the first motion
// (`begin_pgm_only`); M98 and M99 (`calls_matter`); and whether it is read
// under a Siemens name (`siemens_name`).
struct SignQuestion {
    bool begin_pgm_only = false;
    bool calls_matter = false;
    bool siemens_name = false;
};

// The lines of a text, read by one lexer from the first to the last as far
// as the answer needs, their ';' comments by a second. Every line is read
// up to the first motion and the first line that holds a word; after them
// only lines that may hold a sign: the lexer passes lines of address words
// alone, with names, numbers and '=' inside brackets or on a line led by '#'
// and names outside brackets that passes_name accepts
// (Lexer::skip_address_lines), and lines with an M while an M98 or M99 may
// still decide. Such lines cannot change the signs once the first motion
// and the first line are read: no comment, call, string, '$', '(' or
// assignment outside brackets stands on them, the words inside brackets
// are no signs, and a line led by '#' is no Siemens line.
class SignReading {
public:
    explicit SignReading(SignQuestion question) : question_(question) {}

    // Reads on through `text`, whole lines ended by line feeds that follow
    // those read before (a byte-order mark at its start skipped when
    // `text_start`). False once nothing later can change the answer.
    bool read(std::string_view text, bool text_start) {
        Lexer lines(text, kSignSyntax);
        if (!text_start) lines.restart_at(0);
        Lexer comments(text, kSignSyntax);
        while (lines.pos() < text.size()) {
            if (motion_ && signs_.first_found) {
                // Past the first motion no BEGIN PGM counts.
                if (question_.begin_pgm_only || signs_.settled(question_.siemens_name)) return false;
                const bool calls = question_.calls_matter && signs_.o_number && !signs_.calls;
                lines.skip_address_lines(calls ? 'M' : 0, true, passes_name);
            }
            if (!LineReader(text, signs_, motion_, comments).read(lines)) return false;
        }
        return true;
    }

    const LineSigns& signs() const { return signs_; }

private:
    SignQuestion question_;
    LineSigns signs_;
    bool motion_ = false;
};

// A text as far as the lexer reads one.
std::string_view as_far_as_read(std::string_view text) {
    return text.substr(0, std::min<std::size_t>(text.size(), std::numeric_limits<std::uint32_t>::max()));
}

// Where a stretch of whole lines from `at` ends: some way on, past the
// line end (a line feed, or a carriage return no line feed follows) that
// ends the line it reaches into.
std::size_t stretch_end(std::string_view text, std::size_t at) {
    constexpr std::size_t kStretch = std::size_t{1} << 20;
    std::size_t end = text.size() - at > kStretch ? at + kStretch : text.size();
    while (end < text.size() && text[end - 1] != '\n' && !(text[end - 1] == '\r' && text[end] != '\n')) ++end;
    return end;
}

// The signs of a text, its lines read as the run reads them. A text whose
// lone carriage returns end its lines (mend_cr_line_ends) is read a stretch
// of whole lines at a time, each mended in one buffer.
LineSigns read_lines(std::string_view text, SignQuestion question) {
    SignReading reading(question);
    if (!has_cr_line_ends(text)) {
        reading.read(as_far_as_read(text), true);
        return reading.signs();
    }
    std::string stretch;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = stretch_end(text, at);
        stretch.assign(text.substr(at, end - at));
        mend_lone_crs(stretch);
        if (!reading.read(as_far_as_read(stretch), at == 0)) break;
        at = end;
    }
    return reading.signs();
}

bool name_ends_with(std::string_view name, std::string_view extension) {
    return name.size() > extension.size() && ascii_iequals(name.substr(name.size() - extension.size()), extension);
}

}  // namespace

bool has_begin_pgm_header(std::string_view text) {
    return read_lines(head_of(text), SignQuestion{.begin_pgm_only = true}).begin_pgm;
}

ControllerFamily signature_family(std::string_view text, std::string_view name) {
    // M98 and M99 tell only where the name does not (.nc).
    const bool siemens_name = family_of_extension(name) == ControllerFamily::Siemens;
    const LineSigns signs =
        read_lines(head_of(text), SignQuestion{.calls_matter = !name_ends_with(name, ".NC"), .siemens_name = siemens_name});
    if (signs.begin_pgm) return ControllerFamily::Heidenhain;
    if (signs.siemens_line) return ControllerFamily::Siemens;
    if (signs.comment_text && siemens_name) return ControllerFamily::Siemens;
    // A line that is a comment after ';' is no Fanuc line (';' ends a block
    // there): Siemens', unless the blocks are numbered as HEIDENHAIN numbers
    // them, or other lines are led by a comment in parentheses, which no
    // Siemens block is.
    const bool comment_lines = signs.comment_line && !signs.numbered && !signs.paren_line;
    const bool fanuc = signs.o_number && (name_ends_with(name, ".NC") || signs.calls);
    if (signs.comment_text && (fanuc || !comment_lines) && signs.siemens_words) return ControllerFamily::Siemens;
    if (fanuc) return ControllerFamily::Fanuc;
    if (comment_lines) return ControllerFamily::Siemens;
    return ControllerFamily::None;
}

ControllerFamily named_family(std::string_view name) {
    const ControllerFamily family = family_of_extension(name);
    if (family != ControllerFamily::None) return family;
    return name_ends_with(name, ".NC") ? ControllerFamily::Fanuc : ControllerFamily::None;
}

}  // namespace tarn

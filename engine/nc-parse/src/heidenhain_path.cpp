// Heidenhain conversational blocks, continued: path functions (L, C, CR, CC,
// LP, CP, ... and APPR/DEP), TOOL CALL, CYCL DEF and BEGIN/END PGM. Each is
// read token by token to the end of its block and handed on as the address
// words of the equivalent ISO block.

#include <algorithm>
#include <cmath>
#include <limits>

#include "heidenhain_words.hpp"
#include "parser_core.hpp"

namespace tarn {

using namespace conversational;

namespace {

// The G word of a path function: -1 for none.
double path_g_code(PathFunction kind, bool rapid, int direction, bool coordinate) {
    switch (kind) {
        case PathFunction::Line: return rapid ? 0 : 1;
        case PathFunction::Circle:
        case PathFunction::CircleRadius: return direction < 0 ? 2 : direction > 0 ? 3 : 5;
        case PathFunction::CircleTangential: return 6;
        case PathFunction::CircleCentre: return coordinate ? -1 : 29;  // CC alone: the pole is here
        case PathFunction::Rounding: return 25;
        case PathFunction::Chamfer: return 24;
        case PathFunction::PolarLine: return rapid ? 10 : 11;
        case PathFunction::PolarCircle: return direction < 0 ? 12 : direction > 0 ? 13 : 15;
        case PathFunction::PolarTangential: return 16;
    }
    return -1;
}

// A circle centre (CC X Y) is given, as in ISO programs, by I, J and K.
char centre_letter(char axis) {
    switch (axis) {
        case 'X': return 'I';
        case 'Y': return 'J';
        case 'Z': return 'K';
        default: return axis;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared end of a pass of the path-block and TOOL CALL loops

void ParserCore::finish_block_token(const Token& token, bool taken, std::uint64_t before) {
    if (!taken) {
        if (token.kind == TokenKind::Comment) {
            advance();
            push_comment(token.payload.text_start, token.payload.text_end);
        } else {
            parse_statement();
        }
    }
    if (taken_ == before && !at(TokenKind::Eob)) advance();
}

// ---------------------------------------------------------------------------
// Path functions

// What the words of a path block say about its G code.
struct ParserCore::PathWords {
    bool centre = false;       // axis words are the centre (CC)
    bool radius_word = false;  // R is the form's radius (CR, RND)
    bool rapid = false;        // FMAX
    bool coordinate = false;   // an end point was given
    int direction = 0;         // DR+ 1, DR- -1
};

void ParserCore::parse_path_block(PathFunction kind, TextSpan word) {
    const std::size_t insert_at = block_.items.size();
    PathWords path;
    path.centre = kind == PathFunction::CircleCentre;
    path.radius_word = kind == PathFunction::CircleRadius || kind == PathFunction::Rounding;
    bool first = true;

    for (;;) {
        const Token* t = peek();
        if (!t || t->kind == TokenKind::Eob) break;
        const std::uint64_t before = taken_;
        const bool first_token = first;
        first = false;
        const Token token = *t;
        bool taken = false;  // false: the token is none of this form's words
        if (token.kind == TokenKind::Address) {
            taken = parse_path_address(token, path);
        } else if (token.kind == TokenKind::Ident) {
            taken = parse_path_ident(token, path);
        } else if (token.kind == TokenKind::Number && first_token && kind == PathFunction::Chamfer) {
            // CHF 2: the chamfer length.
            Word length;
            length.letter = 'R';
            length.value = token.payload.number;
            length.start = token.start;
            length.end = token.end;
            advance();
            push_word(length);
            taken = true;
        }
        finish_block_token(token, taken, before);
    }

    if (kind == PathFunction::Circle && !path.coordinate) {
        // C without an end point: the full circle round the pole, back to
        // where it starts.
        for (const char axis : {'X', 'Y', 'Z'}) {
            Word stay;
            stay.letter = axis;
            stay.value = ExprRef{push_constant(0.0)};
            stay.mode = WordMode::Incremental;
            stay.start = word.start;
            stay.end = word.end;
            push_word(stay);
        }
    }
    const double g = path_g_code(kind, path.rapid, path.direction, path.coordinate);
    if (g < 0) return;
    if (g >= 24.0 && g <= 25.0) block_.corner_code = true;  // RND, CHF
    Word code;
    code.letter = 'G';
    code.value = ExprRef{push_constant(g)};
    code.start = word.start;
    code.end = word.end;
    word_letters_['G' >> 6] |= std::uint64_t{1} << ('G' & 63);
    const std::size_t at_index = insert_at < block_.items.size() ? insert_at : block_.items.size();
    block_.items.insert(block_.items.begin() + static_cast<std::ptrdiff_t>(at_index), BlockItem{code});
}

// The address at the current token stands alone: the end of the block, a
// comment or another word follows it, no value.
bool ParserCore::empty_word() {
    const Token* t = peek_second();
    if (!t) return true;
    switch (t->kind) {
        case TokenKind::Eob:
        case TokenKind::Comment: return true;
        case TokenKind::Address: return t->payload.letter != 'Q';
        case TokenKind::Ident:
            return !is_q_name(t->source(text_)) && formula_function(*t) < 0 && !ident_is(*t, "AUTO") &&
                   !ident_is(*t, "MAX");
        default: return false;
    }
}

// An address of a path block: coordinates, F, M, and R as a radius, as R0
// (no radius compensation) or as an approach radius. False for any other.
bool ParserCore::parse_path_address(const Token& token, PathWords& path) {
    const bool centre = path.centre;
    const bool radius_word = path.radius_word;
    const char letter = token.payload.letter;
    if ((letter == 'F' || letter == 'M' || (letter == 'R' && !radius_word)) && empty_word()) {
        // L X+12,500 R F M: the older controls print the words left empty
        // (no change of compensation, feed or M function) with no value.
        advance();
        return true;
    }
    if (is_axis_letter(letter)) {
        advance();
        parse_word(centre ? centre_letter(letter) : letter, token.start, token.end, WordMode::Programmed);
        path.coordinate = true;
    } else if (letter == 'F') {
        advance();
        if (word_is("AUTO")) {
            const std::uint32_t end = peek()->end;
            advance();
            push_bare_call(TextSpan{token.start, end});  // F AUTO: the TOOL CALL feed
        } else if (word_is("MAX")) {
            advance();
            path.rapid = true;  // F MAX, as some posts write FMAX
        } else {
            parse_word('F', token.start, token.end, WordMode::Programmed);
        }
    } else if (letter == 'M') {
        advance();
        parse_word('M', token.start, token.end, WordMode::Programmed);
    } else if (letter == 'R') {
        advance();
        const Token* value = peek();
        if (radius_word || !value_follows()) {
            parse_word('R', token.start, token.end, WordMode::Programmed);
        } else if (value && value->kind == TokenKind::Number && value->payload.number.optional_value() == 0.0) {
            // R0: no radius compensation.
            const std::uint32_t end = value->end;
            advance();
            push_constant_word('G', 40, TextSpan{token.start, end});
        } else {
            // The radius of an approach or departure arc (APPR
            // CT R+5): the segment is taken as a straight line,
            // and as an R word it would pass for the polar
            // radius PR of APPR PLCT.
            drop_value();
        }
    } else {
        return false;
    }
    return true;
}

// A keyword of a path block: FMAX, DR, RL/RR, incremental and polar
// coordinates, feeds per tooth or revolution, MB and the LN vector words.
// False for any other.
bool ParserCore::parse_path_ident(const Token& token, PathWords& path) {
    const bool centre = path.centre;
    const std::string_view text = token.source(text_);
    const TextSpan span{token.start, token.end};
    if (ident_is(token, "FMAX")) {
        advance();
        path.rapid = true;
    } else if (ident_is(token, "DR")) {
        advance();
        if (at(TokenKind::Plus)) {
            advance();
            path.direction = 1;
        } else if (at(TokenKind::Minus)) {
            advance();
            path.direction = -1;
        }
    } else if (ident_is(token, "RL") || ident_is(token, "RR")) {
        advance();
        push_constant_word('G', ident_is(token, "RL") ? 41 : 42, span);
    } else if (text.size() == 2 && ascii_upper(text[0]) == 'I' && is_axis_letter(text[1])) {
        // IX+10: an incremental coordinate.
        advance();
        const char axis = ascii_upper(text[1]);
        parse_word(centre ? centre_letter(axis) : axis, span.start, span.end, WordMode::Incremental);
        path.coordinate = true;
    } else if (ident_is(token, "PA") || ident_is(token, "PR") || ident_is(token, "IPA") ||
               ident_is(token, "IPR")) {
        // Polar angle as H, polar radius as R.
        advance();
        const bool incremental = text.size() == 3;
        const char letter = ascii_upper(text[text.size() - 1]) == 'A' ? 'H' : 'R';
        parse_word(letter, span.start, span.end, incremental ? WordMode::Incremental : WordMode::Programmed);
        path.coordinate = true;
    } else if (ident_is(token, "FU") || ident_is(token, "FZ")) {
        advance();
        const std::uint32_t first_arg = saturate_u32(block_.call_args.size());
        if (value_follows()) push_call_arg(parse_binary(0));
        push_named_call(span, NamedCall::Range{first_arg, saturate_u32(block_.call_args.size())});
    } else if (ident_is(token, "MB")) {
        parse_retract_word(span);
    } else if (ident_is(token, "TX") || ident_is(token, "TY") || ident_is(token, "TZ")) {
        // The tool direction of LN is kept by name; its value is not used.
        advance();
        drop_value();
        push_bare_call(span);
    } else if (ident_is(token, "NX") || ident_is(token, "NY") || ident_is(token, "NZ") ||
               ident_is(token, "LEN") || ident_is(token, "CCA")) {
        advance();
        drop_value();
    } else {
        return false;
    }
    return true;
}

// MB MAX or MB n after M140, in a path block or a block of its own: the
// retract along the tool axis, kept by name with its distance (MAX as +inf).
void ParserCore::parse_retract_word(TextSpan span) {
    advance();
    const std::uint32_t first_arg = saturate_u32(block_.call_args.size());
    if (word_is("MAX")) {
        advance();
        push_call_arg(push_constant(std::numeric_limits<double>::infinity()));
    } else if (value_follows()) {
        push_call_arg(parse_binary(0));
    }
    push_named_call(span, NamedCall::Range{first_arg, saturate_u32(block_.call_args.size())});
}

// ---------------------------------------------------------------------------
// TOOL CALL

void ParserCore::parse_tool_call() {
    advance();  // TOOL
    advance();  // CALL
    bool tool = false;
    bool axis = false;
    bool delta = false;
    for (;;) {
        const Token* t = peek();
        if (!t || t->kind == TokenKind::Eob) return;
        const std::uint64_t before = taken_;
        const Token token = *t;
        const bool tool_expected = !tool && !axis;
        const TextSpan span{token.start, token.end};
        bool taken = true;  // false: the token is none of this form's words
        switch (token.kind) {
            case TokenKind::Number:
                if (tool_expected) {
                    Word word;
                    word.letter = 'T';
                    word.value = token.payload.number;
                    word.start = token.start;
                    word.end = token.end;
                    advance();
                    push_word(word);
                    tool = true;
                } else {
                    taken = false;
                }
                break;
            case TokenKind::String:
                if (tool_expected) {
                    // A tool called by name.
                    Word word;
                    word.letter = 'T';
                    word.value = ExprRef{push_text(token.payload.text_start, token.payload.text_end)};
                    word.start = token.start;
                    word.end = token.end;
                    advance();
                    push_word(word);
                    tool = true;
                } else {
                    taken = false;
                }
                break;
            case TokenKind::Address: {
                const char letter = token.payload.letter;
                if (letter == 'Q' && tool_expected) {
                    Word word;
                    word.letter = 'T';
                    word.start = token.start;
                    word.value = ExprRef{parse_binary(0)};
                    word.end = std::max(token.end, last_end_);
                    push_word(word);
                    tool = true;
                } else if ((letter == 'X' || letter == 'Y' || letter == 'Z') && !axis) {
                    // The tool axis selects the working plane.
                    advance();
                    push_constant_word('G', letter == 'X' ? 19 : letter == 'Y' ? 18 : 17, span);
                    axis = true;
                } else if ((letter == 'F' || letter == 'M' || letter == 'S') && empty_word()) {
                    advance();  // TOOL CALL 1 Z S: the empty word older controls print
                } else if (letter == 'F' || letter == 'M' || letter == 'S') {
                    advance();
                    parse_word(letter, token.start, token.end, WordMode::Programmed);
                } else {
                    taken = false;
                }
                break;
            }
            case TokenKind::Ident: {
                const std::string_view text = token.source(text_);
                if (tool_expected && text.size() > 2 && ascii_upper(text[0]) == 'Q') {
                    Word word;
                    word.letter = 'T';
                    word.start = token.start;
                    word.value = ExprRef{parse_binary(0)};
                    word.end = std::max(token.end, last_end_);
                    push_word(word);
                    tool = true;
                } else if (ident_is(token, "DL") || ident_is(token, "DR") || ident_is(token, "DR2")) {
                    // Oversizes change no time; the first one is named once.
                    advance();
                    drop_value();
                    if (!delta) push_bare_call(span);
                    delta = true;
                } else if (ident_is(token, "FU") || ident_is(token, "FZ") || ident_is(token, "VC")) {
                    advance();
                    if (at(TokenKind::Colon)) advance();
                    drop_value();
                    push_bare_call(span);
                } else {
                    taken = false;
                }
                break;
            }
            default: taken = false; break;
        }
        finish_block_token(token, taken, before);
    }
}

// ---------------------------------------------------------------------------
// CYCL DEF

// The cycle's arguments, in the order written: the cycle number and the
// value of a continuation line (9.1 V.ZEIT 2), ROT, IROT and SCL values, and
// a datum-table number; the Q parameters of a cycle of 200 or more become
// assignments, and the coordinates of the transformation cycles words.
void ParserCore::parse_cycle_definition(std::size_t call_item) {
    const std::uint32_t first_arg = saturate_u32(block_.call_args.size());
    std::uint32_t numbers = 0;
    std::optional<double> cycle;
    for (;;) {
        const Token* t = peek();
        if (!t || t->kind == TokenKind::Eob) break;
        const std::uint64_t before = taken_;
        const Token token = *t;
        switch (token.kind) {
            case TokenKind::Number: {
                if (numbers < 2) push_call_arg(push_number(token));
                if (numbers == 0) cycle = token.payload.number.optional_value();
                ++numbers;
                advance();
                // The cycle's name: after a number of 200 or more, and
                // after the first line of an older cycle (7.0 NULLPUNKT).
                const bool first_line =
                    cycle && token.payload.number.has_point && *cycle < 200.0 && *cycle == std::trunc(*cycle);
                if (numbers == 1 && cycle && (*cycle >= 200.0 || first_line)) skip_cycle_name();
                break;
            }
            case TokenKind::Address:
            case TokenKind::Ident: {
                if (at_q_parameter()) {
                    const std::optional<TextSpan> q = parse_q_parameter();
                    if (at(TokenKind::Assign)) parse_q_assignment(*q);
                    break;
                }
                if (skip_glued_name()) break;  // V.ZEIT
                const std::string_view text = token.source(text_);
                if (token.kind == TokenKind::Address) {
                    advance();
                    if (is_axis_letter(token.payload.letter) && cycle && *cycle < 200.0) {
                        // Mirror axes (8.1 X Y) stand without a value.
                        bare_axes_ = std::trunc(*cycle) == 8.0;
                        parse_word(token.payload.letter, token.start, token.end, WordMode::Programmed);
                        bare_axes_ = false;
                    }
                } else if (text.size() == 2 && ascii_upper(text[0]) == 'I' && is_axis_letter(text[1])) {
                    advance();
                    parse_word(ascii_upper(text[1]), token.start, token.end, WordMode::Incremental);
                } else if (ident_is(token, "ROT") || ident_is(token, "SCL") || ident_is(token, "IROT")) {
                    advance();
                    if (value_follows()) {
                        push_call_arg(parse_binary(0));
                        if (ident_is(token, "IROT")) push_call_arg(push_constant(1.0));  // incremental
                    }
                } else {
                    advance();
                }
                break;
            }
            case TokenKind::Hash:
                // 7.1 #5: the datum table's line.
                advance();
                if (at(TokenKind::Number)) {
                    push_call_arg(push_number(*peek()));
                    advance();
                    push_call_arg(push_constant(2.0));
                }
                break;
            case TokenKind::Comment:
                advance();
                push_comment(token.payload.text_start, token.payload.text_end);
                break;
            default: advance(); break;
        }
        if (taken_ == before && !at(TokenKind::Eob)) advance();
    }
    if (call_item < block_.items.size()) {
        if (NamedCall* call = std::get_if<NamedCall>(&block_.items[call_item].value)) {
            call->args = NamedCall::Range{first_arg, saturate_u32(block_.call_args.size())};
        }
    }
}

namespace {

// The bytes the lexer skips between tokens (the ideographic space counts
// under full-width folding): their length at `p`, or 0.
std::size_t blank_length(std::string_view text, std::size_t p, bool fold) {
    const auto b = static_cast<unsigned char>(text[p]);
    if (is_blank_byte(b)) return 1;
    if (fold && b == 0xE3 && p + 2 < text.size() && static_cast<unsigned char>(text[p + 1]) == 0x80 &&
        static_cast<unsigned char>(text[p + 2]) == 0x80)
        return 3;
    return 0;
}

// A '~' that continues the line: only blanks follow it up to a line feed, or
// it ends the text.
bool continues_line(std::string_view text, std::size_t p) {
    std::size_t q = p + 1;
    if (q == text.size()) return true;
    while (q < text.size() && (text[q] == ' ' || text[q] == '\t' || text[q] == '\r')) ++q;
    return q < text.size() && text[q] == '\n';
}

// Q, QL, QR or QS followed by a digit: a parameter, never part of a name.
bool q_parameter_at(std::string_view text, std::size_t p) {
    if (ascii_upper(text[p]) != 'Q') return false;
    ++p;
    if (p < text.size()) {
        const char kind = ascii_upper(text[p]);
        if (kind == 'L' || kind == 'R' || kind == 'S') ++p;
    }
    return p < text.size() && is_ascii_digit(text[p]);
}

}  // namespace

// The name words after a cycle number of 200 or more (CYCL DEF 200 BOHREN):
// skipped as raw words, whatever their characters, up to the line feed, a
// ';' comment, a '~' that continues the line, or a Q parameter.
void ParserCore::skip_cycle_name() {
    if (!lookahead_empty()) return;
    const bool fold = lexer_.options().fold_full_width;
    for (;;) {
        std::size_t p = lexer_.pos();
        while (p < text_.size()) {
            const std::size_t n = blank_length(text_, p, fold);
            if (n == 0) break;
            p += n;
        }
        if (p >= text_.size()) return;
        const char c = text_[p];
        if (c == '\n' || c == ';') return;
        if (c == '~' && continues_line(text_, p)) return;
        if (q_parameter_at(text_, p)) return;
        const TextSpan word = lexer_.raw_word();
        if (word.end <= word.start) return;
    }
}

// A word written against a point and more letters (V.ZEIT) names a value;
// it is no address. Taken whole, without the lexer reading the point as a
// number. Only while the current token is the last one read.
bool ParserCore::skip_glued_name() {
    if (!peek_[0] || peek_[1]) return false;
    const std::uint32_t end = peek_[0]->end;
    if (lexer_.pos() != end || std::size_t{end} + 1 >= text_.size()) return false;
    if (text_[end] != '.' || !is_ascii_letter(text_[end + 1])) return false;
    advance();
    lexer_.raw_word_no_skip();
    return true;
}

// ---------------------------------------------------------------------------
// BEGIN PGM, END PGM

void ParserCore::parse_program_bounds(bool begin) {
    advance();  // BEGIN or END
    advance();  // PGM
    read_program_name();
    for (;;) {
        const Token* t = peek();
        if (!t || t->kind == TokenKind::Eob) return;
        const Token token = *t;
        advance();
        if (token.kind == TokenKind::Comment) {
            push_comment(token.payload.text_start, token.payload.text_end);
        } else if (begin && ident_is(token, "MM")) {
            push_constant_word('G', 71, TextSpan{token.start, token.end});
        } else if (begin && ident_is(token, "INCH")) {
            push_constant_word('G', 70, TextSpan{token.start, token.end});
        }
    }
}

}  // namespace tarn

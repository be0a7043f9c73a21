// Heidenhain conversational blocks: the forms tried at the start of a block
// under Heidenhain syntax, Q-parameter assignments, label calls, the FN
// functions (and their ISO form D n), command words kept by name, and the
// program name after '%'. The path functions, TOOL CALL, CYCL DEF and
// BEGIN/END PGM are in heidenhain_path.cpp.
//
// Each form turns the line into what an ISO block would hold: address words
// (with G words made here), Assign, Jump and CallLabel statements, the
// block's label, and NamedCalls for commands that are kept by name only. A
// form that cannot be read skips the rest of its block without a finding of
// its own; only a Q parameter without "=" or SET is reported.
//
// Raw words (program names, cycle names) are read straight from the lexer,
// which is only right while both look-ahead slots are empty.

#include "tarn/core/numbers.hpp"
#include "heidenhain_words.hpp"
#include "parser_core.hpp"

namespace tarn {

using namespace conversational;

namespace {

struct PathWord {
    std::string_view word;
    PathFunction kind;
};

constexpr PathWord kPathWords[] = {
    {"L", PathFunction::Line},
    {"LN", PathFunction::Line},
    {"C", PathFunction::Circle},
    {"CR", PathFunction::CircleRadius},
    {"CT", PathFunction::CircleTangential},
    {"CC", PathFunction::CircleCentre},
    {"RND", PathFunction::Rounding},
    {"CHF", PathFunction::Chamfer},
    {"LP", PathFunction::PolarLine},
    {"CP", PathFunction::PolarCircle},
    {"CTP", PathFunction::PolarTangential},
};

// Free contour programming: kept by name, not followed.
constexpr std::string_view kFreeContourWords[] = {"FL", "FLT", "FC", "FCT", "FPOL"};

// Command words read as a two-word command whose rest is not needed.
constexpr std::string_view kTwoWordCommands[] = {"BLK", "TCH", "PATTERN", "SEL", "PLANE", "FUNCTION"};

}  // namespace

// ---------------------------------------------------------------------------
// Block start

bool ParserCore::parse_heidenhain_block_form() {
    if (!peek()) return false;

    // Q1 = ..., QL5 = ..., Q1 SET UNDEFINED.
    if (const std::optional<TextSpan> q = parse_q_parameter()) {
        parse_q_assignment(*q);
        return true;
    }

    const Token* t = peek();
    if (t->kind != TokenKind::Address && t->kind != TokenKind::Ident) return false;
    if (t->kind == TokenKind::Address) {
        if (const std::optional<bool> read = parse_iso_address_form()) return *read;
        t = peek();
    }

    const TextSpan word{t->start, t->end};
    if (parse_path_function_form(word)) return true;
    if (word_is("BEGIN") || word_is("END")) return parse_program_bounds_form();
    if (word_is("TOOL")) {
        parse_tool_form();
        return true;
    }
    if (word_is("APPR") || word_is("DEP")) return parse_approach_form();
    if (word_is("CALL")) {
        parse_call_form();
        return true;
    }
    for (std::string_view command : kTwoWordCommands) {
        if (word_is(command)) {
            const bool probe = command == "TCH";
            keyword_command(2);
            if (probe && at(TokenKind::Number)) {
                // TCH PROBE 417 and the cycle's name, in the language the
                // control was set to: text, not words.
                advance();
                skip_cycle_name();
            }
            skip_block();
            return true;
        }
    }
    if (word_is("CYCL")) {
        parse_cycle_form();
        return true;
    }
    if (word_is("STOP")) {
        keyword_command(1);
        read_m_words_only();
        return true;
    }
    if (word_is("LBL")) {
        parse_label_form();
        return true;
    }
    if (word_is("FN")) {
        parse_fn_function();
        return true;
    }
    // DECLARE STRING QS10 = "...": a text parameter assigned.
    if (word_is("DECLARE")) {
        const Token* next = peek_second();
        if (next && ident_is(*next, "STRING")) {
            advance();
            advance();
            if (const std::optional<TextSpan> q = parse_q_parameter()) {
                parse_q_assignment(*q);
            } else {
                report(ParseMessage::ExpectedAssign, current_pos());
                skip_block();
            }
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// The forms

// An address letter opening the block: L n[,m] is the ISO label call, D n
// the ISO form of the FN functions, C with a value the rotary axis of an ISO
// block (no form: false). Nothing when the letter opens none of these.
std::optional<bool> ParserCore::parse_iso_address_form() {
    const char letter = peek()->payload.letter;
    if (letter != 'L' && letter != 'D' && letter != 'C') return std::nullopt;
    const Token* next = peek_second();
    const TokenKind after = next ? next->kind : TokenKind::Eob;
    const bool value = after == TokenKind::Number || after == TokenKind::Plus || after == TokenKind::Minus ||
                       after == TokenKind::Assign;
    if (letter == 'L' && next && (value || after == TokenKind::String)) {
        parse_label_call(true);
        return true;
    }
    if (letter == 'D' && after == TokenKind::Number) {
        parse_iso_function();
        return true;
    }
    if (letter == 'C' && next && value) return false;
    return std::nullopt;
}

// A path function word (L, C, CR, ... LP, CP) and its block, or a free
// contour word, kept by name with the rest of its block skipped.
bool ParserCore::parse_path_function_form(TextSpan word) {
    for (const PathWord& path : kPathWords) {
        if (word_is(path.word)) {
            advance();
            parse_path_block(path.kind, word);
            return true;
        }
    }
    for (std::string_view free : kFreeContourWords) {
        if (word_is(free)) {
            advance();
            push_bare_call(word);
            skip_block();
            return true;
        }
    }
    return false;
}

// BEGIN PGM, END PGM; false when PGM does not follow.
bool ParserCore::parse_program_bounds_form() {
    const bool begin = word_is("BEGIN");
    const Token* next = peek_second();
    if (!next || !ident_is(*next, "PGM")) return false;
    parse_program_bounds(begin);
    return true;
}

// TOOL CALL, or another TOOL command kept by name.
void ParserCore::parse_tool_form() {
    const Token* next = peek_second();
    if (next && ident_is(*next, "CALL")) {
        parse_tool_call();
    } else {
        keyword_command(2);
        skip_block();
    }
}

// APPR and DEP: a line (or a polar line for the forms starting with P) to
// or from the contour; false without the second word.
bool ParserCore::parse_approach_form() {
    const Token* next = peek_second();
    if (!next || next->kind != TokenKind::Ident) return false;
    const std::string_view second = next->source(text_);
    const bool polar = !second.empty() && ascii_upper(second[0]) == 'P';
    const TextSpan name = keyword_command(2);
    parse_path_block(polar ? PathFunction::PolarLine : PathFunction::Line, name);
    return true;
}

// CALL LBL, or another CALL command kept by name.
void ParserCore::parse_call_form() {
    const Token* next = peek_second();
    if (next && ident_is(*next, "LBL")) {
        parse_label_call(false);
    } else {
        keyword_command(2);
        skip_block();
    }
}

// CYCL DEF with its parameters, CYCL CALL (PAT, POS) with M words, or
// another CYCL command kept by name.
void ParserCore::parse_cycle_form() {
    const Token* next = peek_second();
    const bool define = next && ident_is(*next, "DEF");
    const bool call = next && ident_is(*next, "CALL");
    keyword_command(2);
    if (define) {
        parse_cycle_definition(block_.items.size() - 1);
    } else if (call) {
        // CYCL CALL PAT and CYCL CALL POS are commands of their own.
        const Token* third = peek();
        if (third && third->kind == TokenKind::Ident && (ident_is(*third, "PAT") || ident_is(*third, "POS"))) {
            NamedCall* named = std::get_if<NamedCall>(&block_.items.back().value);
            if (named) {
                named->name.end = third->end;
                last_call_name_ = named->name;
            }
            advance();
        }
        read_m_words_only();
    } else {
        skip_block();
    }
}

// LBL n or LBL "name": the block's label.
void ParserCore::parse_label_form() {
    advance();
    if (const std::optional<TextSpan> label = read_label_token()) {
        block_.label = *label;
    } else {
        skip_block();
    }
}

// ---------------------------------------------------------------------------
// Tokens of the forms

bool ParserCore::at_q_parameter() {
    const Token* t = peek();
    if (!t) return false;
    if (t->kind == TokenKind::Ident) return is_q_name(t->source(text_));
    if (t->kind != TokenKind::Address || t->payload.letter != 'Q') return false;
    const std::uint32_t q_end = t->end;
    const Token* number = peek_second();
    return number && number->kind == TokenKind::Number && number->start == q_end;
}

std::optional<TextSpan> ParserCore::parse_q_parameter() {
    if (!at_q_parameter()) return std::nullopt;
    const Token* t = peek();
    TextSpan span{t->start, t->end};
    const bool address = t->kind == TokenKind::Address;
    advance();
    if (address) {
        span.end = peek()->end;  // the digits written against the Q
        advance();
    }
    return span;
}

// A token that can start an operand of a form: a number or sign, a bracket
// or parenthesis, '#', a Q parameter or a formula function.
bool ParserCore::value_follows() {
    const Token* t = peek();
    if (!t) return false;
    switch (t->kind) {
        case TokenKind::Number:
        case TokenKind::Plus:
        case TokenKind::Minus:
        case TokenKind::LParen:
        case TokenKind::LBracket:
        case TokenKind::Hash: return true;
        case TokenKind::Address: return t->payload.letter == 'Q';
        case TokenKind::Ident: return is_q_name(t->source(text_)) || formula_function(*t) >= 0;
        default: return false;
    }
}

// A label: a NUMBER or IDENT (its span) or a STRING (its content).
std::optional<TextSpan> ParserCore::read_label_token() {
    const Token* t = peek();
    if (!t) return std::nullopt;
    TextSpan span;
    switch (t->kind) {
        case TokenKind::Number:
        case TokenKind::Ident: span = TextSpan{t->start, t->end}; break;
        case TokenKind::String: span = TextSpan{t->payload.text_start, t->payload.text_end}; break;
        default: return std::nullopt;
    }
    advance();
    return span;
}

// A program name: the raw word up to the next blank (so that paths such as
// TNC:\PARTS\P1.H stay whole), or, when the look-ahead already holds the
// next token or the name is quoted, that token.
std::optional<TextSpan> ParserCore::read_program_name() {
    if (lookahead_empty()) {
        std::size_t p = lexer_.pos();
        while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t' || text_[p] == '\r')) ++p;
        if (p >= text_.size() || text_[p] != '"') {
            const TextSpan span = lexer_.raw_word();
            if (span.end > span.start) return span;
            return std::nullopt;
        }
    }
    const Token* t = peek();
    if (!t) return std::nullopt;
    TextSpan span;
    switch (t->kind) {
        case TokenKind::String: span = TextSpan{t->payload.text_start, t->payload.text_end}; break;
        case TokenKind::Number:
        case TokenKind::Ident:
        case TokenKind::Address: span = TextSpan{t->start, t->end}; break;
        default: return std::nullopt;
    }
    advance();
    return span;
}

// A value written only to be dropped (DL+0.1, NX+0.5): read, and its nodes
// taken off the pool again.
void ParserCore::drop_value() {
    if (!value_follows()) return;
    const std::size_t mark = block_.exprs.size();
    parse_binary(0);
    if (block_.exprs.size() > mark) {
        block_.exprs.erase(block_.exprs.begin() + static_cast<std::ptrdiff_t>(mark), block_.exprs.end());
        measures_.erase(measures_.begin() + static_cast<std::ptrdiff_t>(mark), measures_.end());
    }
}

void ParserCore::push_constant_word(char letter, double value, TextSpan span) {
    Word word;
    word.letter = letter;
    word.value = ExprRef{push_constant(value)};
    word.start = span.start;
    word.end = span.end;
    push_word(word);
}

// ---------------------------------------------------------------------------
// Q parameters

void ParserCore::parse_q_assignment(TextSpan q) {
    const Token* t = peek();
    const bool assign = t && t->kind == TokenKind::Assign;
    if (!assign && !word_is("SET")) {
        report(ParseMessage::ExpectedAssign, current_pos());
        skip_block();
        return;
    }
    const std::uint32_t target = push_name(q.start, q.end, false);
    if (assign) advance();
    std::uint32_t value = 0;
    if (word_is("SET")) {
        advance();
        if (word_is("UNDEFINED")) advance();
        value = push_empty();
    } else {
        value = parse_binary(0);
        if (word_is("LEN")) {
            // a LEN b: the length of the vector (a, b).
            advance();
            value = push_vector_length(value, parse_binary(0));
        } else if (word_is("ANG")) {
            // a ANG b: the angle of the vector (a, b).
            advance();
            const std::uint32_t b = parse_binary(0);
            value = push_call(value, b, true, Keyword::Atan);
        }
    }
    push_statement(Statement::Assign{target, value});
}

std::uint32_t ParserCore::push_vector_length(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t a2 = push_binary(a, a, BinaryOp::Mul);
    const std::uint32_t b2 = push_binary(b, b, BinaryOp::Mul);
    return push_call(push_binary(a2, b2, BinaryOp::Add), 0, false, Keyword::Sqrt);
}

// ---------------------------------------------------------------------------
// Labels and label calls

// L1,3: the lexer reads the digits round the comma as one number with a
// decimal comma; here the comma separates the label from its repeats.
bool ParserCore::split_label_repeat() {
    const Token* t = peek();
    if (!t || t->kind != TokenKind::Number || !t->payload.number.has_point) return false;
    const NumberLiteral& written = t->payload.number;
    if (written.int_end >= text_.size() || text_[written.int_end] != ',') return false;
    const TextSpan label{written.int_start, written.int_end};
    NumberLiteral repeats;
    repeats.int_start = written.frac_start;
    repeats.int_end = written.frac_end;
    repeats.frac_start = repeats.frac_end = written.frac_end;
    repeats.digits = written.frac_end - written.frac_start;
    const std::optional<double> value = number_value(repeats, text_);
    repeats.has_value = value.has_value();
    repeats.value = value.value_or(0.0);
    advance();
    push_statement(Statement::CallLabel{label, OptExprId::of(push_expr(Expr::make_number(repeats)))});
    return true;
}

// L n[,m] (ISO) or CALL LBL n [REP m].
void ParserCore::parse_label_call(bool iso) {
    advance();               // L or CALL
    if (!iso) advance();     // LBL
    if (iso && split_label_repeat()) return;
    const std::optional<TextSpan> label = read_label_token();
    if (!label) {
        skip_block();
        return;
    }
    OptExprId repeat;
    if (iso) {
        if (at(TokenKind::Comma)) {
            advance();
            repeat = OptExprId::of(parse_binary(0));
        }
    } else if (word_is("REP")) {
        advance();
        // REP with no value: the empty word of older controls, one call.
        if (!value_follows()) {
            push_statement(Statement::CallLabel{*label, repeat});
            return;
        }
        repeat = OptExprId::of(parse_unary());
        // REP 25/25: the control prints the repeats still to run after the
        // slash; the count is the first number.
        if (at(TokenKind::Slash)) {
            advance();
            drop_value();
        }
    }
    push_statement(Statement::CallLabel{*label, repeat});
}

// ---------------------------------------------------------------------------
// FN functions

namespace {

BinaryOp comparison_of_iso_function(std::uint32_t fn) {
    switch (fn) {
        case 9: return BinaryOp::Eq;
        case 10: return BinaryOp::Ne;
        case 11: return BinaryOp::Gt;
        default: return BinaryOp::Lt;
    }
}

bool is_assigning_function(std::uint32_t fn) { return fn <= 8 || fn == 13; }
bool is_jump_function(std::uint32_t fn) { return fn >= 9 && fn <= 12; }

}  // namespace

// FN n: ...  FN 0 to 8 and 13 assign a Q parameter, FN 9 to 12 jump to a
// label when their condition holds, FN 14 raises an error; any other
// function is kept by name.
void ParserCore::parse_fn_function() {
    const TextSpan fn_word{peek()->start, peek()->end};
    advance();
    const auto fallback = [&] {
        push_bare_call(fn_word);
        skip_block();
    };
    const Token* t = peek();
    if (!t || t->kind != TokenKind::Number) return fallback();
    const std::optional<double> number = t->payload.number.optional_value();
    const std::uint32_t number_end = t->end;
    advance();
    if (at(TokenKind::Colon)) advance();
    if (!number) return fallback();
    const std::uint32_t fn = truncate_to_u32(*number);

    if (fn == 14) {
        // FN 14: ERROR = n, the error the control stops with: the call
        // "FN 14" with n as its argument.
        const std::uint32_t first = saturate_u32(block_.call_args.size());
        if (word_is("ERROR")) advance();
        if (at(TokenKind::Assign)) advance();
        if (value_follows()) push_call_arg(parse_binary(0));
        push_named_call(TextSpan{fn_word.start, number_end},
                        NamedCall::Range{first, saturate_u32(block_.call_args.size())});
        skip_block();
        return;
    }

    if (fn == 18) {
        // FN 18: SYSREAD Qn = ID.. NR.. IDX.., a read of the control's live
        // data: the call "FN 18" with the parameter it reads into.
        const std::uint32_t first = saturate_u32(block_.call_args.size());
        if (word_is("SYSREAD")) advance();
        if (value_follows()) push_call_arg(parse_binary(0));
        push_named_call(TextSpan{fn_word.start, number_end},
                        NamedCall::Range{first, saturate_u32(block_.call_args.size())});
        skip_block();
        return;
    }

    if (is_assigning_function(fn)) {
        const std::optional<TextSpan> q = parse_q_parameter();
        if (!q) return fallback();
        parse_q_assignment(*q);
        return;
    }
    if (!is_jump_function(fn)) return fallback();

    if (word_is("IF")) advance();
    if (!value_follows()) return fallback();
    const std::uint32_t a = parse_binary(0);
    std::uint32_t condition = 0;
    if (word_is("IS")) {
        advance();
        condition = parse_is_defined(a);
    } else {
        // The word decides the comparison, whatever the FN number.
        BinaryOp op = BinaryOp::Eq;
        if (word_is("EQU")) {
            op = BinaryOp::Eq;
        } else if (word_is("NE")) {
            op = BinaryOp::Ne;
        } else if (word_is("GT")) {
            op = BinaryOp::Gt;
        } else if (word_is("LT")) {
            op = BinaryOp::Lt;
        } else {
            return fallback();
        }
        advance();
        if (!value_follows()) return fallback();
        condition = push_binary(a, parse_binary(0), op);
    }
    if (word_is("GOTO")) advance();
    if (word_is("LBL")) advance();
    const std::optional<TextSpan> label = read_label_token();
    if (!label) return fallback();
    push_statement(Statement::Jump{JumpTarget::make_label(*label), OptExprId::of(condition), JumpKind::Goto});
}

// The letter P of an ISO operand and the operand's number when written
// against it (P01, P03).
bool ParserCore::take_p_letter() {
    if (!at_address('P')) return false;
    const std::uint32_t p_end = peek()->end;
    advance();
    const Token* t = peek();
    if (t && t->kind == TokenKind::Number && t->start == p_end) advance();
    return true;
}

std::uint32_t ParserCore::parse_is_defined(std::uint32_t a) {
    bool defined = true;
    if (word_is("DEFINED")) {
        advance();
    } else if (word_is("UNDEFINED")) {
        advance();
        defined = false;
    }
    const std::uint32_t condition = push_unary(ExprKind::Defined, a);
    return defined ? condition : push_unary(ExprKind::Not, condition);
}

// P01 a: the letter P with its number, and the operand.
bool ParserCore::read_p_operand(std::uint32_t& value) {
    if (!take_p_letter()) return false;
    if (!value_follows()) return false;
    value = parse_binary(0);
    return true;
}

// D n: the ISO form of FN n, its operands written P01 a, P02 b.
void ParserCore::parse_iso_function() {
    const std::uint32_t start = peek()->start;
    advance();
    const Token number = *peek();
    advance();
    const TextSpan d_word{start, number.end};
    const auto fallback = [&] {
        push_bare_call(d_word);
        skip_block();
    };
    const std::optional<double> value = number.payload.number.optional_value();
    if (!value) return fallback();
    const std::uint32_t fn = truncate_to_u32(*value);

    if (fn == 14) {
        // D14 P01 n: the error the control stops with, the call "D14"
        // with n as its argument.
        const std::uint32_t first = saturate_u32(block_.call_args.size());
        std::uint32_t error = 0;
        if (read_p_operand(error)) push_call_arg(error);
        push_named_call(d_word, NamedCall::Range{first, saturate_u32(block_.call_args.size())});
        skip_block();
        return;
    }
    if (is_assigning_function(fn)) {
        const std::optional<TextSpan> q = parse_q_parameter();
        if (!q) return fallback();
        if (at(TokenKind::Assign) || word_is("SET")) {
            parse_q_assignment(*q);
            return;
        }
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        if (!read_p_operand(a)) return fallback();
        const bool two = (fn >= 1 && fn <= 4) || fn == 8 || fn == 13;
        if (two && !read_p_operand(b)) return fallback();
        std::uint32_t result = a;
        switch (fn) {
            case 1: result = push_binary(a, b, BinaryOp::Add); break;
            case 2: result = push_binary(a, b, BinaryOp::Sub); break;
            case 3: result = push_binary(a, b, BinaryOp::Mul); break;
            case 4: result = push_binary(a, b, BinaryOp::Div); break;
            case 5: result = push_call(a, 0, false, Keyword::Sqrt); break;
            case 6: result = push_call(a, 0, false, Keyword::Sin); break;
            case 7: result = push_call(a, 0, false, Keyword::Cos); break;
            case 8: result = push_vector_length(a, b); break;
            case 13: result = push_call(a, b, true, Keyword::Atan); break;
            default: break;
        }
        const std::uint32_t target = push_name(q->start, q->end, false);
        push_statement(Statement::Assign{target, result});
        return;
    }
    if (!is_jump_function(fn)) return fallback();

    std::uint32_t a = 0;
    if (!read_p_operand(a)) return fallback();
    std::uint32_t condition = 0;
    if (word_is("IS")) {
        advance();
        condition = parse_is_defined(a);
    } else {
        std::uint32_t b = 0;
        if (!read_p_operand(b)) return fallback();
        condition = push_binary(a, b, comparison_of_iso_function(fn));
    }
    // P03 n: the jump label.
    if (!take_p_letter()) return fallback();
    const std::optional<TextSpan> label = read_label_token();
    if (!label) return fallback();
    push_statement(Statement::Jump{JumpTarget::make_label(*label), OptExprId::of(condition), JumpKind::Goto});
}

// ---------------------------------------------------------------------------
// Commands kept by name

TextSpan ParserCore::keyword_command(std::uint32_t count) {
    const Token* t = peek();
    if (!t || (t->kind != TokenKind::Ident && t->kind != TokenKind::Address)) return TextSpan{};
    TextSpan name{t->start, t->end};
    bool program = ident_is(*t, "PGM");
    advance();
    for (std::uint32_t taken = 1; taken < count; ++taken) {
        t = peek();
        if (!t || t->kind != TokenKind::Ident) break;
        name.end = t->end;
        program = ident_is(*t, "PGM");
        advance();
    }
    const std::uint32_t first = saturate_u32(block_.call_args.size());
    if (program) {
        // CALL PGM name, SEL PGM name: the program name is the argument;
        // a QS parameter written in its place names the program by its text.
        if (const std::optional<TextSpan> called = read_program_name()) {
            const std::string_view written = called->view(text_);
            const bool quoted = called->start > 0 && text_[called->start - 1] == '"';
            const bool parameter = !quoted && is_q_name(written) && ascii_upper(written[1]) == 'S';
            push_call_arg(parameter ? push_name(called->start, called->end, false)
                                    : push_text(called->start, called->end));
        }
    }
    push_named_call(name, NamedCall::Range{first, saturate_u32(block_.call_args.size())});
    return name;
}

// Only M words and comments count after CYCL CALL and STOP; an M with no
// value (CYCL CALL M, STOP M) is the empty word older controls print.
void ParserCore::read_m_words_only() {
    for (;;) {
        const Token* t = peek();
        if (!t || t->kind == TokenKind::Eob) return;
        if (t->kind == TokenKind::Address && t->payload.letter == 'M' && empty_word()) {
            advance();
        } else if (t->kind == TokenKind::Address && t->payload.letter == 'M') {
            const Token letter = *t;
            advance();
            parse_word('M', letter.start, letter.end, WordMode::Programmed);
        } else if (t->kind == TokenKind::Comment) {
            push_comment(t->payload.text_start, t->payload.text_end);
            advance();
        } else {
            advance();
        }
    }
}

// ---------------------------------------------------------------------------
// '%'

// The first '%' names the program; the same name again ends it; another
// name calls that program.
void ParserCore::parse_program_delimiter() {
    const TextSpan percent{peek()->start, peek()->end};
    advance();
    const std::optional<TextSpan> name = read_program_name();
    if (!name) return;
    if (!program_name_) {
        program_name_ = *name;
        return;
    }
    if (same_ignoring_case(program_name_->view(text_), name->view(text_))) return;
    const std::uint32_t arg = push_call_arg(push_text(name->start, name->end));
    push_named_call(percent, NamedCall::Range{arg, saturate_u32(std::size_t{arg} + 1)});
}

}  // namespace tarn

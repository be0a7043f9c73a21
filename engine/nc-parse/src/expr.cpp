// Expressions: precedence climbing over the token look-ahead. Every node goes
// into the current Block's pool through push_expr, which also keeps each
// expression within its depth and size caps.
//
// The recursion follows the written nesting, one level per bracket, unary
// operator, '#', function operand and right operand, at most kMaxExprDepth
// levels. Its functions (parse_binary, parse_unary, parse_primary and what
// they recurse through) build no node, position or argument temporaries of
// their own: the push and report helpers do that out of line, so that the
// frames on the recursive path stay small on a WebAssembly stack.

#include <limits>
#include <numbers>

#include "tarn/core/text.hpp"
#include "parser_core.hpp"

#define TARN_NOINLINE __attribute__((noinline))

namespace tarn {

namespace {

// The function keywords a Call may carry: SIN ... FUP, BIN, BCD and ADP.
bool is_function_keyword(Keyword k) {
    const auto v = static_cast<std::uint8_t>(k);
    return (v >= static_cast<std::uint8_t>(Keyword::Sin) && v <= static_cast<std::uint8_t>(Keyword::Fup)) ||
           k == Keyword::Bin || k == Keyword::Bcd || k == Keyword::Adp;
}

constexpr double kPi = std::numbers::pi;
constexpr double kLn10 = 2.302585092994046;

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) {
    return a > kSaturatedIndex - b ? kSaturatedIndex : a + b;
}

// Heidenhain formula functions, in the order parse_formula_function reads.
enum Formula : int { kSin, kCos, kTan, kAsin, kAcos, kAtan, kSqrt, kSq, kLn, kLog, kExp, kNeg, kInt, kAbs, kFrac, kSgn, kPi_ };
constexpr std::string_view kFormulaNames[] = {
    "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "SQRT", "SQ", "LN",
    "LOG", "EXP", "NEG", "INT",  "ABS",  "FRAC", "SGN",  "PI",
};

// Siemens functions written with their arguments in round brackets, in the
// order parse_siemens_function reads.
enum SiemensFunction : int {
    kSSin, kSCos, kSTan, kSAsin, kSAcos, kSAtan2, kSSqrt, kSAbs, kSPot, kSTrunc, kSRound, kSLn, kSExp, kSMinval, kSMaxval,
};
constexpr std::string_view kSiemensFunctionNames[] = {
    "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN2", "SQRT", "ABS", "POT", "TRUNC", "ROUND", "LN", "EXP", "MINVAL", "MAXVAL",
};

// A binary operator packed into one word: op, precedence, right
// associativity, and a set bit so that 0 means "no operator".
constexpr std::uint32_t op_info(BinaryOp op, std::uint32_t precedence, bool right = false, bool whole = false) {
    return 1u | static_cast<std::uint32_t>(op) << 8 | precedence << 16 | (right ? 1u : 0u) << 24 |
           (whole ? 1u : 0u) << 25;
}
constexpr BinaryOp info_op(std::uint32_t info) { return static_cast<BinaryOp>(info >> 8 & 0xFF); }
constexpr std::uint8_t info_precedence(std::uint32_t info) { return static_cast<std::uint8_t>(info >> 16 & 0xFF); }
constexpr bool info_right(std::uint32_t info) { return (info >> 24 & 1) != 0; }
// The quotient cut to its whole part (Siemens DIV).
constexpr bool info_whole(std::uint32_t info) { return (info >> 25 & 1) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// The pool and its caps

std::uint32_t ParserCore::push_error() {
    const std::uint32_t index = saturate_u32(block_.exprs.size());
    block_.exprs.push_back(Expr::make_error());
    measures_.push_back(NodeMeasure{});
    return index;
}

std::uint32_t ParserCore::push_expr(const Expr& expr) {
    NodeMeasure m;
    for_each_operand(expr, [&](std::uint32_t id) {
        const NodeMeasure c = id < measures_.size() ? measures_[id] : NodeMeasure{};
        if (c.depth + 1 > m.depth) m.depth = c.depth + 1;
        m.size = add_saturating(m.size, c.size);
    });
    if (m.depth > kMaxExprDepth || m.size > kMaxExprNodes) return too_deep();
    const std::uint32_t index = saturate_u32(block_.exprs.size());
    block_.exprs.push_back(expr);
    measures_.push_back(m);
    return index;
}

TARN_NOINLINE std::uint32_t ParserCore::push_number(const Token& number) {
    const NumberLiteral& literal = number.payload.number;
    // A number with a power of ten (0.5EX2) is its value: its digits alone are not.
    if (literal.has_exponent()) {
        return push_constant(literal.has_value ? literal.value : std::numeric_limits<double>::quiet_NaN());
    }
    return push_expr(Expr::make_number(literal));
}
TARN_NOINLINE std::uint32_t ParserCore::push_constant(double value) { return push_expr(Expr::make_constant(value)); }
TARN_NOINLINE std::uint32_t ParserCore::push_unary(ExprKind kind, std::uint32_t operand) {
    return push_expr(Expr::make_unary(kind, operand));
}
TARN_NOINLINE std::uint32_t ParserCore::push_binary(std::uint32_t left, std::uint32_t right, BinaryOp op) {
    return push_expr(Expr::make_binary(left, right, op));
}
TARN_NOINLINE std::uint32_t ParserCore::push_call(std::uint32_t first, std::uint32_t second, bool has_second,
                                             Keyword function) {
    return push_expr(Expr::make_call(OptExprId{second, has_second}, first, function));
}
TARN_NOINLINE std::uint32_t ParserCore::push_prm(std::uint32_t number, std::uint32_t second, bool has_second,
                                            PrmForm form) {
    return push_expr(Expr::make_prm(OptExprId{second, has_second}, number, form));
}
TARN_NOINLINE std::uint32_t ParserCore::push_name(std::uint32_t start, std::uint32_t end, bool dollar) {
    return push_expr(Expr::make_name(start, end, dollar));
}
TARN_NOINLINE std::uint32_t ParserCore::push_text(std::uint32_t start, std::uint32_t end) {
    return push_expr(Expr::make_text(start, end));
}
TARN_NOINLINE std::uint32_t ParserCore::push_empty() { return push_expr(Expr::make_empty()); }

// Reports at the current token (not taken) and answers an Error node.
TARN_NOINLINE std::uint32_t ParserCore::fail_here(ParseMessage which) {
    report(which, current_pos());
    return push_error();
}

// Past a cap: one finding per expression, the rest of this part of it is
// skipped, and an Error node stands for it.
TARN_NOINLINE std::uint32_t ParserCore::too_deep() {
    if (!deep_reported_) {
        report(ParseMessage::ExpressionTooDeep, current_pos());
        deep_reported_ = true;
    }
    skip_expression_rest();
    return push_error();
}

// Takes tokens up to the end of the enclosing group: a closing bracket or
// parenthesis that this part did not open, a comma between arguments, a word
// that follows a condition (GOTO, THEN, DO, the Siemens jumps, TO), or the
// end of the block. Bracket counting keeps this iterative.
void ParserCore::skip_expression_rest() {
    std::uint64_t open = 0;
    for (;;) {
        const Token* t = peek();
        if (!t || t->kind == TokenKind::Eob) return;
        switch (t->kind) {
            case TokenKind::LBracket:
            case TokenKind::LParen: ++open; break;
            case TokenKind::RBracket:
            case TokenKind::RParen:
                if (open == 0) return;
                --open;
                break;
            case TokenKind::Comma:
                if (open == 0) return;
                break;
            case TokenKind::Keyword:
                if (open == 0 && (t->payload.keyword == Keyword::Goto || t->payload.keyword == Keyword::Then ||
                                  t->payload.keyword == Keyword::Do))
                    return;
                break;
            case TokenKind::Ident:
                if (open == 0 && (jump_kind(t->source(text_)) || ident_is(*t, "TO"))) return;
                break;
            default: break;
        }
        advance();
    }
}

// ---------------------------------------------------------------------------
// Operators

TARN_NOINLINE std::uint32_t ParserCore::binary_operator(const Token& t) const {
    switch (t.kind) {
        case TokenKind::Caret: return op_info(BinaryOp::Pow, 6, true);
        case TokenKind::Star: return op_info(BinaryOp::Mul, 5);
        case TokenKind::Slash: return op_info(BinaryOp::Div, 5);
        case TokenKind::ProgDelim: return heidenhain_ ? op_info(BinaryOp::Mod, 5) : 0;
        case TokenKind::Plus: return op_info(BinaryOp::Add, 4);
        case TokenKind::Minus: return op_info(BinaryOp::Sub, 4);
        case TokenKind::EqEq: return op_info(BinaryOp::Eq, 0);
        case TokenKind::Ne: return op_info(BinaryOp::Ne, 0);
        case TokenKind::Gt: return op_info(BinaryOp::Gt, 0);
        case TokenKind::Lt: return op_info(BinaryOp::Lt, 0);
        case TokenKind::Ge: return op_info(BinaryOp::Ge, 0);
        case TokenKind::Le: return op_info(BinaryOp::Le, 0);
        case TokenKind::Keyword:
            switch (t.payload.keyword) {
                case Keyword::And: return op_info(BinaryOp::BitAnd, 5);
                case Keyword::Mod: return op_info(BinaryOp::Mod, 5);
                case Keyword::Or: return op_info(BinaryOp::BitOr, 4);
                case Keyword::Xor: return op_info(BinaryOp::BitXor, 4);
                case Keyword::Eq: return op_info(BinaryOp::Eq, 0);
                case Keyword::Ne: return op_info(BinaryOp::Ne, 0);
                case Keyword::Gt: return op_info(BinaryOp::Gt, 0);
                case Keyword::Lt: return op_info(BinaryOp::Lt, 0);
                case Keyword::Ge: return op_info(BinaryOp::Ge, 0);
                case Keyword::Le: return op_info(BinaryOp::Le, 0);
                default: return 0;
            }
        case TokenKind::Ident: {
            const std::string_view word = t.source(text_);
            if (heidenhain_ && ascii_iequals(word, "DIV")) return op_info(BinaryOp::Div, 5);
            if (siemens() && ascii_iequals(word, "MOD")) return op_info(BinaryOp::Mod, 5);
            if (siemens() && ascii_iequals(word, "DIV")) return op_info(BinaryOp::Div, 5, false, true);
            if (ascii_iequals(word, "AND")) return op_info(BinaryOp::And, 3);
            if (ascii_iequals(word, "XOR")) return op_info(BinaryOp::Xor, 2);
            if (ascii_iequals(word, "OR")) return op_info(BinaryOp::Or, 1);
            return 0;
        }
        default: return 0;
    }
}

std::uint32_t ParserCore::parse_binary(std::uint8_t min_precedence) {
    if (nesting_ == 0) deep_reported_ = false;
    const Token* first = peek();
    const std::uint32_t first_start = first ? first->start : 0;
    std::uint32_t left = parse_unary();
    for (;;) {
        const Token* t = peek();
        if (!t) break;
        if ((t->kind == TokenKind::Lt && siemens() && is_concatenation(*t)) || t->kind == TokenKind::Concat) {
            if (min_precedence > kConcatPrecedence) break;
            left = parse_concatenation(first_start);
            continue;
        }
        const std::uint32_t info = binary_operator(*t);
        if (info == 0 || info_precedence(info) < min_precedence) break;
        advance();
        std::uint32_t right = 0;
        if (nesting_ >= kMaxExprDepth) {
            right = too_deep();
        } else {
            ++nesting_;
            right = parse_binary(info_right(info) ? info_precedence(info) : info_precedence(info) + 1);
            --nesting_;
        }
        left = push_binary(left, right, info_op(info));
        if (info_whole(info)) left = push_call(left, 0, false, Keyword::Fix);
    }
    return left;
}

// "<<" written as one word joins texts in Siemens syntax ("PASS "<<R1).
TARN_NOINLINE bool ParserCore::is_concatenation(const Token& lt) {
    const Token* second = peek_second();
    return second && second->kind == TokenKind::Lt && second->start == lt.end;
}

// The right side of "<<" (Siemens) or "||" (a Heidenhain string formula):
// the joined text is a text, which no number or motion depends on
// (messages, alarm, file and program names); it is kept as the written text
// from `start` on.
TARN_NOINLINE std::uint32_t ParserCore::parse_concatenation(std::uint32_t start) {
    if (peek()->kind != TokenKind::Concat) advance();
    advance();
    if (nesting_ >= kMaxExprDepth) return too_deep();
    ++nesting_;
    parse_binary(kConcatPrecedence + 1);
    --nesting_;
    return push_text(start, last_end());
}

TARN_NOINLINE bool ParserCore::is_not_word(const Token& token) const { return ident_is(token, "NOT"); }

std::uint32_t ParserCore::parse_unary() {
    while (at(TokenKind::Plus)) advance();
    const Token* t = peek();
    ExprKind kind = ExprKind::Error;
    if (t && t->kind == TokenKind::Minus) {
        kind = ExprKind::Neg;
    } else if (t && t->kind == TokenKind::Ident && is_not_word(*t)) {
        kind = ExprKind::Not;
    } else {
        return parse_primary();
    }
    advance();
    if (nesting_ >= kMaxExprDepth) return too_deep();
    ++nesting_;
    const std::uint32_t operand = parse_unary();
    --nesting_;
    return push_unary(kind, operand);
}

// ---------------------------------------------------------------------------
// Operands

std::optional<TextSpan> ParserCore::siemens_r_parameter() {
    if (!siemens() || !at_address('R')) return std::nullopt;
    const std::uint32_t letter_end = peek()->end;
    const std::uint32_t letter_start = peek()->start;
    const Token* number = peek_second();
    if (!number || number->kind != TokenKind::Number || number->start != letter_end || number->payload.number.has_point)
        return std::nullopt;
    return TextSpan{letter_start, number->end};
}

std::uint32_t ParserCore::parse_variable() {
    if (!at(TokenKind::Hash)) return fail_here(ParseMessage::ExpectedVariable);
    advance();
    const std::uint32_t operand = parse_primary();
    return push_unary(ExprKind::Variable, operand);
}

std::uint32_t ParserCore::parse_bracketed() {
    if (!at(TokenKind::LBracket)) return fail_here(ParseMessage::ExpectedLbracket);
    advance();
    const std::uint32_t inner = parse_binary(0);
    expect_rbracket();
    return inner;
}

TARN_NOINLINE void ParserCore::expect_rbracket() {
    if (at(TokenKind::RBracket)) {
        advance();
        return;
    }
    report(ParseMessage::UnclosedBracket, current_pos());
}

TARN_NOINLINE void ParserCore::expect_rparen() {
    if (at(TokenKind::RParen)) {
        advance();
        return;
    }
    report(ParseMessage::UnclosedParen, current_pos());
}

std::uint32_t ParserCore::parse_primary() {
    // A '#' target read on its own (parse_variable) starts an expression
    // here rather than in parse_binary.
    if (nesting_ == 0) deep_reported_ = false;
    if (nesting_ >= kMaxExprDepth) return too_deep();
    ++nesting_;
    const std::uint32_t result = parse_primary_at();
    --nesting_;
    return result;
}

// The forms that recurse; every other operand is a leaf.
std::uint32_t ParserCore::parse_primary_at() {
    const Token* t = peek();
    if (!t) return parse_leaf();
    switch (t->kind) {
        case TokenKind::Hash: return parse_variable();
        case TokenKind::LBracket: return parse_bracketed();
        case TokenKind::LParen: {
            advance();
            const std::uint32_t inner = parse_binary(0);
            expect_rparen();
            return inner;
        }
        case TokenKind::Keyword:
            if (t->payload.keyword == Keyword::Prm) return parse_prm();
            if (is_function_keyword(t->payload.keyword)) return parse_function(t->payload.keyword);
            return parse_leaf();
        case TokenKind::Ident:
            if (heidenhain_) {
                if (at_number_text()) return parse_number_text();
                const int which = formula_function(*t);
                if (which >= 0) {
                    advance();
                    return parse_formula_function(which);
                }
            } else if (siemens()) {
                const int which = siemens_function(*t);
                if (which >= 0) return parse_siemens_function(which);
            }
            return parse_leaf();
        default: return parse_leaf();
    }
}

// Operands that take no further operand: numbers, names, text, Q and R
// parameters, and the failures.
TARN_NOINLINE std::uint32_t ParserCore::parse_leaf() {
    const Token* t = peek();
    if (!t) {
        report(ParseMessage::UnexpectedEof, SourcePos{});
        return push_error();
    }
    switch (t->kind) {
        case TokenKind::Number: {
            const std::uint32_t node = push_number(*t);
            advance();
            return node;
        }
        case TokenKind::Dollar: {
            advance();
            const Token* name = peek();
            if (name && name->kind == TokenKind::Ident) {
                const TextSpan span{name->start, name->end};
                advance();
                return push_name(span.start, system_name_index(span.end), true);
            }
            return fail_here(ParseMessage::DollarWithoutName);
        }
        case TokenKind::String: {
            const TextSpan body{t->payload.text_start, t->payload.text_end};
            advance();
            return push_text(body.start, body.end);
        }
        case TokenKind::Ident: {
            const TextSpan span{t->start, t->end};
            if (siemens()) {
                // The truth constants of Siemens conditions.
                const std::string_view word = t->source(text_);
                const bool truth = ascii_iequals(word, "TRUE");
                if (truth || ascii_iequals(word, "FALSE")) {
                    advance();
                    return push_constant(truth ? 1.0 : 0.0);
                }
            }
            advance();
            return push_name(span.start, span.end, false);
        }
        case TokenKind::Address:
            if (heidenhain_ && t->payload.letter == 'Q') {
                // Q12: the letter and the digits written together name a parameter.
                const std::uint32_t q_start = t->start;
                const std::uint32_t q_end = t->end;
                advance();
                const Token* number = peek();
                if (number && number->kind == TokenKind::Number && number->start == q_end) {
                    const std::uint32_t end = number->end;
                    advance();
                    return push_name(q_start, end, false);
                }
                return fail_here(ParseMessage::ExpectedOperand);
            }
            if (const std::optional<TextSpan> r = siemens_r_parameter()) {
                advance();
                advance();
                return push_name(r->start, r->end, false);
            }
            break;
        default: break;
    }
    report(ParseMessage::ExpectedOperand, t->pos());
    if (t->kind != TokenKind::Eob) advance();
    return push_error();
}

// The index written after a system name ($A_IN[3], $AA_IM[X],
// $A_DBB[R1+2]) belongs to the name: the name's span grows over it up to the
// matching bracket. The index is not evaluated: the control's live state is
// not available offline, so what it selects is named, never computed.
std::uint32_t ParserCore::system_name_index(std::uint32_t name_end) {
    const Token* t = peek();
    if (!t || t->kind != TokenKind::LBracket) return name_end;
    std::uint64_t open = 0;
    for (;;) {
        t = peek();
        if (!t || t->kind == TokenKind::Eob) {
            report(ParseMessage::UnclosedBracket, current_pos());
            return last_end();
        }
        if (t->kind == TokenKind::LBracket) ++open;
        if (t->kind == TokenKind::RBracket) --open;
        advance();
        if (open == 0) return last_end();
    }
}

std::uint32_t ParserCore::parse_prm() {
    advance();
    if (!at(TokenKind::LBracket)) return fail_here(ParseMessage::PrmWithoutBracket);
    advance();
    const std::uint32_t number = parse_binary(0);
    if (at(TokenKind::Comma)) {
        advance();
        const std::uint32_t bit = parse_binary(0);
        expect_rbracket();
        return push_prm(number, bit, true, PrmForm::Bit);
    }
    expect_rbracket();
    if (at(TokenKind::Slash)) {
        advance();
        if (at(TokenKind::LBracket)) {
            const std::uint32_t axis = parse_bracketed();
            return push_prm(number, axis, true, PrmForm::Axis);
        }
        const std::uint32_t prm = push_prm(number, 0, false, PrmForm::Plain);
        const std::uint32_t divisor = parse_unary();
        return push_binary(prm, divisor, BinaryOp::Div);
    }
    return push_prm(number, 0, false, PrmForm::Plain);
}

std::uint32_t ParserCore::parse_function(Keyword function) {
    advance();
    if (!at(TokenKind::LBracket)) return fail_here(ParseMessage::FunctionWithoutBracket);
    advance();
    const std::uint32_t first = parse_binary(0);
    if (at(TokenKind::Comma)) {
        advance();
        const std::uint32_t second = parse_binary(0);
        expect_rbracket();
        return push_call(first, second, true, function);
    }
    expect_rbracket();
    if (function == Keyword::Atan && at(TokenKind::Slash)) {
        advance();
        if (at(TokenKind::LBracket)) {
            const std::uint32_t second = parse_bracketed();
            return push_call(first, second, true, Keyword::Atan);
        }
        const std::uint32_t call = push_call(first, 0, false, Keyword::Atan);
        const std::uint32_t divisor = parse_unary();
        return push_binary(call, divisor, BinaryOp::Div);
    }
    return push_call(first, 0, false, function);
}

// The Heidenhain formula function an identifier names, or -1.
TARN_NOINLINE int ParserCore::formula_function(const Token& token) const {
    const std::string_view word = token.source(text_);
    if (word.size() >= 16) return -1;
    for (std::size_t i = 0; i < std::size(kFormulaNames); ++i) {
        if (ascii_iequals(word, kFormulaNames[i])) return static_cast<int>(i);
    }
    return -1;
}

// A Heidenhain formula function whose name was taken; the operand is written
// without brackets (SIN Q1, SQ 3). SQ, FRAC and SGN use their operand twice.
std::uint32_t ParserCore::parse_formula_function(int which) {
    if (which == kPi_) return push_constant(kPi);
    const std::uint32_t a = parse_unary();
    switch (which) {
        case kSin: return push_call(a, 0, false, Keyword::Sin);
        case kCos: return push_call(a, 0, false, Keyword::Cos);
        case kTan: return push_call(a, 0, false, Keyword::Tan);
        case kAsin: return push_call(a, 0, false, Keyword::Asin);
        case kAcos: return push_call(a, 0, false, Keyword::Acos);
        case kAtan: return push_call(a, 0, false, Keyword::Atan);
        case kSqrt: return push_call(a, 0, false, Keyword::Sqrt);
        case kAbs: return push_call(a, 0, false, Keyword::Abs);
        case kExp: return push_call(a, 0, false, Keyword::Exp);
        case kLn: return push_call(a, 0, false, Keyword::Ln);
        case kInt: return push_call(a, 0, false, Keyword::Fix);
        case kNeg: return push_unary(ExprKind::Neg, a);
        case kSq: return push_binary(a, a, BinaryOp::Mul);
        case kLog: {
            const std::uint32_t ln = push_call(a, 0, false, Keyword::Ln);
            return push_binary(ln, push_constant(kLn10), BinaryOp::Div);
        }
        case kFrac: return push_binary(a, push_call(a, 0, false, Keyword::Fix), BinaryOp::Sub);
        default: {  // SGN: (a > 0) - (a < 0)
            const std::uint32_t zero = push_constant(0.0);
            const std::uint32_t gt = push_binary(a, zero, BinaryOp::Gt);
            const std::uint32_t lt = push_binary(a, zero, BinaryOp::Lt);
            return push_binary(gt, lt, BinaryOp::Sub);
        }
    }
}

// TOCHAR followed by "(": a number written as a text (a string formula).
TARN_NOINLINE bool ParserCore::at_number_text() {
    const Token* next = peek_second();
    return next && next->kind == TokenKind::LParen && ascii_iequals(peek()->source(text_), "TOCHAR");
}

// TOCHAR( DAT+value DECIMALSn ): the value as a text with n decimals. It is
// kept as the written call, a text whose value's nodes stand just before it,
// for the text's readers to format (text_value_of).
std::uint32_t ParserCore::parse_number_text() {
    const std::uint32_t start = peek()->start;
    advance();
    advance();
    if (word_is("DAT")) advance();
    parse_binary(0);
    const Token* t = peek();
    if (t && t->kind == TokenKind::Ident && t->source(text_).size() >= 8 &&
        ascii_iequals(t->source(text_).substr(0, 8), "DECIMALS")) {
        const bool digits_apart = t->source(text_).size() == 8;
        advance();
        if (digits_apart && at(TokenKind::Number)) advance();
    }
    expect_rparen();
    return push_text(start, last_end());
}

// The Siemens function an identifier followed by "(" names, or -1.
TARN_NOINLINE int ParserCore::siemens_function(const Token& token) {
    const std::string_view word = token.source(text_);
    if (word.size() > 6) return -1;
    const Token* next = peek_second();
    if (!next || next->kind != TokenKind::LParen) return -1;
    for (std::size_t i = 0; i < std::size(kSiemensFunctionNames); ++i) {
        if (ascii_iequals(word, kSiemensFunctionNames[i])) return static_cast<int>(i);
    }
    return -1;
}

// An angle within [0, 360) as the control gives it, within
// (-half_turn, 360 - half_turn]: ASIN from -90 to 90, ATAN2 from -180 to 180.
std::uint32_t ParserCore::signed_angle(std::uint32_t angle, double half_turn) {
    const std::uint32_t past = push_binary(angle, push_constant(360.0 - half_turn), BinaryOp::Gt);
    return push_binary(angle, push_binary(past, push_constant(360.0), BinaryOp::Mul), BinaryOp::Sub);
}

// A Siemens function whose name is the current token and "(" the next:
// SIN(R1), ATAN2(R1,R2), MINVAL(R1,R2). The arguments are read as the
// other dialects' functions read theirs; POT is the square, TRUNC the whole
// part, and the smaller and the greater of two values are built so that
// either is given exactly as written.
std::uint32_t ParserCore::parse_siemens_function(int which) {
    advance();
    advance();
    const std::uint32_t a = parse_binary(0);
    const bool two = which == kSAtan2 || which == kSMinval || which == kSMaxval;
    std::uint32_t b = 0;
    if (two) {
        if (at(TokenKind::Comma)) {
            advance();
            b = parse_binary(0);
        } else {
            report(ParseMessage::ExpectedOperand, current_pos());
            b = push_error();
        }
    }
    expect_rparen();
    switch (which) {
        case kSSin: return push_call(a, 0, false, Keyword::Sin);
        case kSCos: return push_call(a, 0, false, Keyword::Cos);
        case kSTan: return push_call(a, 0, false, Keyword::Tan);
        case kSAsin: return signed_angle(push_call(a, 0, false, Keyword::Asin), 90.0);
        case kSAcos: return push_call(a, 0, false, Keyword::Acos);
        case kSAtan2: return signed_angle(push_call(a, b, true, Keyword::Atan), 180.0);
        case kSSqrt: return push_call(a, 0, false, Keyword::Sqrt);
        case kSAbs: return push_call(a, 0, false, Keyword::Abs);
        case kSPot: return push_binary(a, a, BinaryOp::Mul);
        case kSTrunc: return push_call(a, 0, false, Keyword::Fix);
        case kSRound: return push_call(a, 0, false, Keyword::Round);
        case kSLn: return push_call(a, 0, false, Keyword::Ln);
        case kSExp: return push_call(a, 0, false, Keyword::Exp);
        default: {
            // (a < b) * a + (a >= b) * b for the smaller, the other way round
            // for the greater: one product is a or b times 1, the other 0.
            const bool smaller = which == kSMinval;
            const std::uint32_t pick_a = push_binary(a, b, smaller ? BinaryOp::Lt : BinaryOp::Gt);
            const std::uint32_t pick_b = push_binary(a, b, smaller ? BinaryOp::Ge : BinaryOp::Le);
            return push_binary(push_binary(pick_a, a, BinaryOp::Mul), push_binary(pick_b, b, BinaryOp::Mul),
                               BinaryOp::Add);
        }
    }
}

}  // namespace tarn

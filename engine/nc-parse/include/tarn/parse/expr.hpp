#pragma once
// One node of a Block's expression pool, and the walk over its operands.

#include <cstdint>
#include <type_traits>

#include "tarn/lex/keyword.hpp"
#include "tarn/lex/token.hpp"
#include "tarn/parse/expr_parts.hpp"

namespace tarn {

// One node of a Block's expression pool. Read the member that `kind` names:
// `number` for the two number kinds, `constant`, `unary` for Variable, Neg,
// Not and Defined, `binary`, `call`, `prm`, `name`, `text`; Empty and Error
// carry nothing.
struct Expr {
    ExprKind kind = ExprKind::Error;
    union {
        NumberLiteral number;
        double constant;
        UnaryExpr unary;
        BinaryExpr binary;
        CallExpr call;
        PrmExpr prm;
        NameExpr name;
        TextSpan text;
    };

    Expr() : number() {}

    bool is_number() const { return kind == ExprKind::Number || kind == ExprKind::NumberWithPoint; }

    static Expr make_number(const NumberLiteral& literal);
    static Expr make_constant(double value);
    // kind is Variable, Neg, Not or Defined.
    static Expr make_unary(ExprKind kind, std::uint32_t operand);
    static Expr make_binary(std::uint32_t left, std::uint32_t right, BinaryOp op);
    static Expr make_call(OptExprId second, std::uint32_t first, Keyword function);
    static Expr make_prm(OptExprId second, std::uint32_t number, PrmForm form);
    static Expr make_name(std::uint32_t start, std::uint32_t end, bool dollar);
    static Expr make_text(std::uint32_t start, std::uint32_t end);
    static Expr make_empty();
    static Expr make_error();
};

static_assert(std::is_trivially_copyable_v<Expr>, "pools are copied as plain bytes");

// Calls `visit` with the pool index of each operand of `expr` (first
// operand first); numbers, constants, names, text, Empty and Error have none.
template <class Visit>
void for_each_operand(const Expr& expr, Visit&& visit) {
    switch (expr.kind) {
        case ExprKind::Variable:
        case ExprKind::Neg:
        case ExprKind::Not:
        case ExprKind::Defined: visit(expr.unary.operand); break;
        case ExprKind::Binary:
            visit(expr.binary.left);
            visit(expr.binary.right);
            break;
        case ExprKind::Call:
            visit(expr.call.first);
            if (expr.call.second) visit(expr.call.second.value);
            break;
        case ExprKind::Prm:
            visit(expr.prm.number);
            if (expr.prm.second) visit(expr.prm.second.value);
            break;
        default: break;
    }
}

}  // namespace tarn

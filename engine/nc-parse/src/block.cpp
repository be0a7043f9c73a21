#include <array>

#include "tarn/core/numbers.hpp"
#include "tarn/parse/block.hpp"

namespace tarn {

std::string_view binary_op_text(BinaryOp op) {
    static constexpr std::array<std::string_view, kBinaryOpCount> kTexts = {
        "AND", "OR", "XOR", "MOD", "^",  "+",  "-",  "*",  "/",
        "AND", "OR", "XOR", "EQ",  "NE", "GT", "LT", "GE", "LE",
    };
    const auto index = static_cast<std::size_t>(op);
    return index < kTexts.size() ? kTexts[index] : std::string_view("?");
}

Expr Expr::make_number(const NumberLiteral& literal) {
    Expr e;
    e.kind = literal.has_point ? ExprKind::NumberWithPoint : ExprKind::Number;
    e.number = literal;
    return e;
}

Expr Expr::make_constant(double value) {
    Expr e;
    e.kind = ExprKind::Constant;
    e.constant = value;
    return e;
}

Expr Expr::make_unary(ExprKind kind, std::uint32_t operand) {
    Expr e;
    e.kind = kind;
    e.unary = UnaryExpr{operand};
    return e;
}

Expr Expr::make_binary(std::uint32_t left, std::uint32_t right, BinaryOp op) {
    Expr e;
    e.kind = ExprKind::Binary;
    e.binary = BinaryExpr{left, right, op};
    return e;
}

Expr Expr::make_call(OptExprId second, std::uint32_t first, Keyword function) {
    Expr e;
    e.kind = ExprKind::Call;
    e.call = CallExpr{second, first, function};
    return e;
}

Expr Expr::make_prm(OptExprId second, std::uint32_t number, PrmForm form) {
    Expr e;
    e.kind = ExprKind::Prm;
    e.prm = PrmExpr{second, number, form};
    return e;
}

Expr Expr::make_name(std::uint32_t start, std::uint32_t end, bool dollar) {
    Expr e;
    e.kind = ExprKind::Name;
    e.name = NameExpr{start, end, dollar};
    return e;
}

Expr Expr::make_text(std::uint32_t start, std::uint32_t end) {
    Expr e;
    e.kind = ExprKind::Text;
    e.text = TextSpan{start, end};
    return e;
}

Expr Expr::make_empty() {
    Expr e;
    e.kind = ExprKind::Empty;
    return e;
}

Expr Expr::make_error() {
    Expr e;
    e.kind = ExprKind::Error;
    return e;
}

}  // namespace tarn

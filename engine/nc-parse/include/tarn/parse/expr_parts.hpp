#pragma once
// The parts of a Block's expression nodes: the node kinds, the binary
// operators, the PRM forms and the small operand records. Pool indices are
// u32; an index or count that does not fit saturates.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tarn/lex/keyword.hpp"
#include "tarn/lex/token.hpp"

namespace tarn {

// An index or count narrowed to u32 saturates here.
inline constexpr std::uint32_t kSaturatedIndex = 4294967295u;

inline constexpr std::uint32_t saturate_u32(std::size_t value) {
    return value >= kSaturatedIndex ? kSaturatedIndex : static_cast<std::uint32_t>(value);
}
// The kind of a pool node. A number literal takes two values, by whether it
// was written with a decimal point; every other kind one.
enum class ExprKind : std::uint8_t {
    Number = 0,           // a number without a point
    NumberWithPoint = 1,  // a number with a point
    Constant = 2,         // a value the parser made itself (pi, 1.0 for G28 axes, ...)
    Variable = 3,         // '#' operand
    Neg = 4,              // '-' operand
    Not = 5,              // NOT operand
    Defined = 6,          // IS DEFINED operand
    Binary = 7,           // left op right
    Call = 8,             // function[first] or function[first, second]
    Prm = 9,              // PRM[n], PRM[n, b], PRM[n]/[a]
    Name = 10,            // an identifier, a $ system name, a Heidenhain Q name
    Text = 11,            // string content, or a name used as text
    Empty = 12,           // an omitted argument
    Error = 13,           // stands where parsing failed
};

inline constexpr std::size_t kExprKindCount = 14;

enum class BinaryOp : std::uint8_t {
    And = 0,  // logical, from the word AND written as an identifier
    Or,
    Xor,
    Mod,
    Pow,
    Add,
    Sub,
    Mul,
    Div,
    BitAnd,  // bitwise, from the macro keyword AND
    BitOr,
    BitXor,
    Eq,
    Ne,
    Gt,
    Lt,
    Ge,
    Le,
};

inline constexpr std::size_t kBinaryOpCount = 18;

// "AND", "OR", "XOR", "MOD", "^", "+", "-", "*", "/", "AND", "OR", "XOR",
// "EQ", "NE", "GT", "LT", "GE", "LE".
std::string_view binary_op_text(BinaryOp op);

// The three forms of a PRM read.
enum class PrmForm : std::uint8_t {
    Plain = 0,  // PRM[n]
    Bit = 1,    // PRM[n, b]
    Axis = 2,   // PRM[n]/[a]
};

// An optional pool index, kept trivially copyable so it can live in the
// node union.
struct OptExprId {
    std::uint32_t value = 0;
    bool present = false;

    static OptExprId none() { return {}; }
    static OptExprId of(std::uint32_t id) { return OptExprId{id, true}; }
    explicit operator bool() const { return present; }
    std::optional<std::uint32_t> get() const {
        return present ? std::optional<std::uint32_t>(value) : std::nullopt;
    }
};

struct UnaryExpr {
    std::uint32_t operand = 0;
};

struct BinaryExpr {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    BinaryOp op = BinaryOp::Add;
};

struct CallExpr {
    OptExprId second;  // the second argument of a two-argument call
    std::uint32_t first = 0;
    Keyword function = Keyword::Sin;
};

struct PrmExpr {
    OptExprId second;  // the bit (Bit) or the axis (Axis)
    std::uint32_t number = 0;
    PrmForm form = PrmForm::Plain;
};

struct NameExpr {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool dollar = false;  // a $ system name; the span leaves the '$' out
};

}  // namespace tarn

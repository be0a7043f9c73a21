#pragma once
// The records the block parser produces: one Block per NC block, holding its
// address words, macro statements, comments and named commands in source
// order, plus the pool of expression nodes they refer to. Everything that
// points into the program text is a byte span; everything that points into
// an expression is a u32 index into the Block's own pool, so a Block can be
// copied or moved as a whole (the macro expander buffers copies).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/lex/lexer.hpp"

namespace tarn {

// An index or count narrowed to u32 saturates here.
inline constexpr std::uint32_t kSaturatedIndex = 4294967295u;

inline constexpr std::uint32_t saturate_u32(std::size_t value) {
    return value >= kSaturatedIndex ? kSaturatedIndex : static_cast<std::uint32_t>(value);
}

// ---------------------------------------------------------------------------
// Expressions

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

// ---------------------------------------------------------------------------
// Statements

enum class JumpKind : std::uint8_t {
    GotoF = 0,  // GOTOF: search forward
    GotoB = 1,  // GOTOB: search backward
    Goto = 2,   // GOTO: forward, then backward
    GotoC = 3,  // GOTOC: as GOTO, without an alarm when not found
};

// A jump target: a label written by name, or a block number expression.
struct JumpTarget {
    enum class Kind : std::uint8_t { Label = 0, Number = 1 };
    Kind kind = Kind::Number;
    TextSpan label;            // Label
    std::uint32_t number = 0;  // Number: pool index

    static JumpTarget make_label(TextSpan span) { return JumpTarget{Kind::Label, span, 0}; }
    static JumpTarget make_number(std::uint32_t expr) { return JumpTarget{Kind::Number, {}, expr}; }
};

// What an IF does when its condition holds.
struct IfAction {
    enum class Kind : std::uint8_t { Goto = 0, Then = 1 };
    Kind kind = Kind::Goto;
    std::uint32_t target = 0;    // Goto: the sequence-number expression
    std::uint32_t variable = 0;  // Then: the '#' variable assigned
    std::uint32_t value = 0;     // Then: the value

    static IfAction make_goto(std::uint32_t target) { return IfAction{Kind::Goto, target, 0, 0}; }
    static IfAction make_then(std::uint32_t variable, std::uint32_t value) {
        return IfAction{Kind::Then, 0, variable, value};
    }
};

// The variant order of Statement's alternatives.
enum class StatementKind : std::uint8_t {
    Assign = 0, If, While, End, Goto, Popen, Pclos, Print, Jump, IfBlock, Else, EndIf,
    WhileBlock, EndWhile, For, EndFor, Loop, EndLoop, Repeat, Until, CallLabel,
};

inline constexpr std::size_t kStatementKindCount = 21;

// A macro statement of a Block. Expression fields are pool indices.
struct Statement {
    struct Assign {  // #i = e; NAME = e; Q parameter = e
        std::uint32_t target = 0;
        std::uint32_t value = 0;
    };
    struct If {  // IF [c] GOTO n; IF [c] THEN #i = e
        std::uint32_t condition = 0;
        IfAction action;
    };
    struct While {  // WHILE [c] DO m
        std::uint32_t condition = 0;
        std::uint8_t id = 0;  // 0 when no valid id was read
    };
    struct End {  // END m
        std::uint8_t id = 0;
    };
    struct Goto {  // GOTO n
        std::uint32_t target = 0;
    };
    struct Popen {};
    struct Pclos {};
    struct Print {  // DPRNT[...], BPRNT[...]
        TextSpan args;        // the bracketed argument text, brackets included
        bool binary = false;  // BPRNT
    };
    struct Jump {  // GOTOF/GOTOB/GOTO/GOTOC, optionally after IF c
        JumpTarget target;
        OptExprId condition;
        JumpKind kind = JumpKind::Goto;
    };
    struct IfBlock {
        std::uint32_t condition = 0;
    };
    struct Else {};
    struct EndIf {};
    struct WhileBlock {
        std::uint32_t condition = 0;
    };
    struct EndWhile {};
    struct For {  // FOR v = a TO b
        TextSpan variable;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };
    struct EndFor {};
    struct Loop {};
    struct EndLoop {};
    struct Repeat {};
    struct Until {
        std::uint32_t condition = 0;
    };
    struct CallLabel {  // CALL LBL n REP m; L n,m
        TextSpan label;
        OptExprId repeat;
    };

    using Value = std::variant<Assign, If, While, End, Goto, Popen, Pclos, Print, Jump, IfBlock, Else, EndIf,
                               WhileBlock, EndWhile, For, EndFor, Loop, EndLoop, Repeat, Until, CallLabel>;
    Value value;

    StatementKind kind() const { return static_cast<StatementKind>(value.index()); }
    template <class T>
    const T* get() const { return std::get_if<T>(&value); }
    template <class T>
    T* get() { return std::get_if<T>(&value); }
};

// ---------------------------------------------------------------------------
// Words, named calls, items, blocks

// A pool index used as a word's value.
struct ExprRef {
    std::uint32_t index = 0;
};

// A word's value: the number as written, or an expression.
using WordValue = std::variant<NumberLiteral, ExprRef>;

// The coordinate mode of a word.
enum class WordMode : std::uint8_t {
    Absolute = 0,     // =AC(...)
    Incremental = 1,  // =IC(...), Heidenhain IX and the like
    Programmed = 2,   // every other word: the modal distance mode holds
};

struct Word {
    std::optional<double> index;  // the number between the letter and "=" (R1=5)
    WordValue value;
    std::uint32_t start = 0;  // from the letter to the last token of the value
    std::uint32_t end = 0;
    bool negative = false;  // an odd number of '-' between letter and value
    WordMode mode = WordMode::Programmed;
    char letter = 0;  // upper case

    const NumberLiteral* number() const { return std::get_if<NumberLiteral>(&value); }
    const ExprRef* expr() const { return std::get_if<ExprRef>(&value); }
};

// A command written by name; its arguments are the pool indices
// call_args[args.start .. args.end).
struct NamedCall {
    struct Range {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        bool empty() const { return end <= start; }
    };
    TextSpan name;
    Range args;
};

// The variant order of BlockItem's alternatives.
enum class BlockItemKind : std::uint8_t { Word = 0, Statement = 1, Comment = 2, NamedCall = 3 };

struct BlockItem {
    struct Comment {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };
    using Value = std::variant<Word, Statement, Comment, NamedCall>;
    Value value;

    BlockItemKind kind() const { return static_cast<BlockItemKind>(value.index()); }
    const Word* word() const { return std::get_if<Word>(&value); }
    Word* word() { return std::get_if<Word>(&value); }
    const Statement* statement() const { return std::get_if<Statement>(&value); }
    const Comment* comment() const { return std::get_if<Comment>(&value); }
    const NamedCall* named_call() const { return std::get_if<NamedCall>(&value); }
};

struct Block {
    std::optional<double> n;  // the N number (or a bare Heidenhain block number)
    std::optional<double> o;  // the O number
    std::vector<BlockItem> items;
    std::vector<Expr> exprs;               // the expression pool
    std::vector<std::uint32_t> call_args;  // pool indices; each NamedCall owns a range
    std::optional<TextSpan> label;         // a jump label
    SourcePos pos;                         // the block's first token
    bool block_skip = false;               // a '/' was met
};

// ---------------------------------------------------------------------------
// The expression text of the parse listing

// Renders node `id` of the block's pool: numbers with a point as their
// shortest decimal, without one followed by "~"; "#{}", "(-{})", "(NOT {})",
// "(DEFINED {})", "({} {} {})", "{}[{}]", "{}[{},{}]", the PRM forms, names
// ("${}" for system names), text, "" for Empty, "<error>"; "<out-of-range>"
// for a span outside the text and "<bad-expr-id>" for an index past the pool.
std::string dump_expr(const Block& block, std::uint32_t id, std::string_view text);

}  // namespace tarn

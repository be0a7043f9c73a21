#pragma once
// The macro statements of a Block: jumps, conditions, loops and calls.
// Expression fields are indices into the Block's expression pool.

#include <cstddef>
#include <cstdint>
#include <variant>

#include "tarn/lex/token.hpp"
#include "tarn/parse/expr_parts.hpp"

namespace tarn {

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

}  // namespace tarn

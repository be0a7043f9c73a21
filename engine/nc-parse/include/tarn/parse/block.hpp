#pragma once
// The records the block parser produces: one Block per NC block, holding its
// address words, macro statements, comments and named commands in source
// order, plus the pool of expression nodes they refer to. Everything that
// points into the program text is a byte span; everything that points into
// an expression is a u32 index into the Block's own pool, so a Block can be
// copied or moved as a whole (the macro expander buffers copies).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/lex/token.hpp"
#include "tarn/parse/expr.hpp"
#include "tarn/parse/expr_parts.hpp"
#include "tarn/parse/statement.hpp"

namespace tarn {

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
    // Absolute positions of a rotary axis reached along a chosen way.
    Shorter = 3,   // =DC(...): the shorter way
    Positive = 4,  // =ACP(...): turning in the positive direction
    Negative = 5,  // =ACN(...): turning in the negative direction
};

// The addresses of the Siemens control written with more than one letter
// (AP=30, CR=5, TURN=2), and its orientation words A2= to C7=: a Word's
// `letter` holds one of these codes, which no address letter takes, and its
// span starts with the name as written.
enum class NamedAddress : char {
    PolarAngle = 1,    // AP
    PolarRadius = 2,   // RP
    ArcRadius = 3,     // CR
    Turns = 4,         // TURN: further full turns of a helix
    OpeningAngle = 5,  // AR: the angle an arc turns through
    SpindlePosition = 6,  // SPOS, SPOSA: the spindle turned to an angle
    NoTime = 7,        // an address that takes no time (ADIS, DL, SF, ...)
    NotModelled = 8,   // an address whose effect on the path is not modelled (ANG, A3, ...)
    // The corner at the end of the block's move: a rounding of this radius
    // (RND, and Fanuc's ",R"), modal (RNDM), a chamfer of this length (CHF)
    // or of this length along each leg (CHR, and Fanuc's ",C"); the feed
    // of the rounding or chamfer, for one block (FRC) or modal (FRCM).
    Rounding = 9,
    RoundingModal = 10,
    Chamfer = 11,
    ChamferLeg = 12,
    CornerFeed = 13,
    CornerFeedModal = 14,
    PlaneRotation = 15,  // RPL: with ROT or AROT, the rotation in the working plane
};

inline constexpr char address_code(NamedAddress address) { return static_cast<char>(address); }
inline constexpr bool is_named_address(char letter) {
    return letter >= address_code(NamedAddress::PolarAngle) && letter <= address_code(NamedAddress::PlaneRotation);
}

// The Siemens address a name written before "=" is (either case), if any.
std::optional<NamedAddress> siemens_named_address(std::string_view name);

// The address of a word as written: its letter, or for a named address the
// name at the start of its span in `text`.
std::string word_address(char letter, std::uint32_t start, std::string_view text);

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

    // A new item is a Word whose fields are set next (ParserCore::push_word):
    // a constructor of its own keeps the whole item from being zeroed first.
    BlockItem() {}
    template <class T>
        requires std::constructible_from<Value, T&&>
    BlockItem(T&& item) : value(std::forward<T>(item)) {}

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
    // Conversational syntax: a G word that is or may be a rounding or
    // chamfer code (G24, G25; a G whose value is computed).
    bool corner_code = false;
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

#pragma once
// The block parser: pulls Tokens from the Lexer and fills one Block at a
// time. It never stops on bad input: each problem becomes one finding, the
// construct is replaced by an Error node (or an id 0, or nothing) and
// parsing goes on. Streaming a program allocates only when a block is
// larger than every block before it.
//
// Usage:
//     Parser parser(text, fanuc_syntax(), Lang::En);
//     while (const Block* block = parser.next_block()) { ... }
//     DiagnosticList findings = parser.finish();

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/lex/lexer.hpp"
#include "tarn/parse/block.hpp"

namespace tarn {

class ParserCore;

class Parser {
public:
    // An expression may be at most this deep, both as a tree and as
    // written (each bracket, unary operator, '#', function and right
    // operand of '^' opens a level) ...
    static constexpr std::uint32_t kMaxExprDepth = 256;
    // ... and hold at most this many nodes when shared operands are counted
    // once per use.
    static constexpr std::uint32_t kMaxExprNodes = 65536;
    // A block holds at most this many items; the rest of a longer one is
    // skipped with one finding (a text that is no program, or whose lines
    // end in a way the lexer does not know, is one endless block).
    static constexpr std::uint32_t kMaxBlockItems = 4096;

    // The text must outlive the parser; a UTF-8 byte-order mark is skipped.
    // `lang` renders the findings of both the lexer and the parser.
    Parser(std::string_view text, const SyntaxOptions& options, Lang lang = Lang::ZhHant);
    ~Parser();

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    Parser(Parser&&) noexcept;
    Parser& operator=(Parser&&) noexcept;

    // The next non-empty block, or nothing at the end of the text. The block
    // stays valid until the next call; keep a copy to keep it longer.
    const Block* next_block();

    // Reports every DO still open (outermost first) and returns the lexer's
    // findings followed by the parser's. The parser hands out no further
    // blocks afterwards.
    DiagnosticList finish();

private:
    std::unique_ptr<ParserCore> core_;
};

}  // namespace tarn

#pragma once
// The block lexer: turns NC program text into Tokens, one at a time, under the
// SyntaxOptions of a controller family; it knows no grammar. Spans are byte
// offsets into the text as handed over (a skipped byte-order mark counts),
// and every number carries its value. Problems become findings in the
// lexer's own list; it always produces a token and never stops early.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/lex/plain_word.hpp"
#include "tarn/lex/token.hpp"

namespace tarn {

class Lexer {
public:
    // Borrows the text (it must outlive the lexer; read up to 4294967295
    // bytes) and copies the options. Skips a UTF-8 byte-order mark.
    Lexer(std::string_view text, const SyntaxOptions& options, Lang lang = Lang::ZhHant);

    // The next token, or nothing at the end of the text (no end of block is
    // made up there); the second form builds it in `slot`.
    std::optional<Token> next_token();
    void next_token(std::optional<Token>& slot);
    // The parser's steps for the usual words: a number that starts with an
    // ASCII digit or point, and the '+' or '-' token straight before it
    // (`sign`, else 0), or false with nothing but blanks read; an address
    // letter and its number, or a line feed (none with identifiers on).
    bool next_number(Token& token, char& sign);
    PlainWordStep next_plain_word(PlainWord& word);
    // Steps over ASCII letters, digits, blanks, tabs and . + - = # [ ] , /
    // (what neither ends a block nor opens anything) without tokens.
    void skip_plain_run();
    // From the start of a line: steps over whole lines that next_token reads
    // as address words alone (single address letters, numbers, signs, '#',
    // brackets, ',' and '/'), to the start of the first line that may give
    // any other token, holds a number standing apart from an address (a
    // digit after the line's start, a blank or a '/', as a block number
    // stands) or holds the address letter `letter` (upper case; 0: none), or
    // to the end of the text. The lines passed are counted, without the
    // findings next_token would make of them. Reads sixteen or thirty-two
    // bytes at a time where the target has vectors. With `inner_words` it
    // passes too lines whose other words stand inside brackets or on a line
    // led by '#' (a variable's assignment): names, numbers standing apart
    // and '=' there, never the letter `letter`; with `names` too lines with
    // names outside brackets, each a run of letters not after a digit or a
    // '.' that `names` accepts.
    void skip_address_lines(char letter = 0, bool inner_words = false, bool (*names)(std::string_view) = nullptr);
    // Heidenhain program names: skips blanks (the second form does not), then
    // takes up to a tab, line feed, carriage return, blank or ';' (or '*',
    // and a '~' that continues the block, glued to the word or not).
    TextSpan raw_word();
    TextSpan raw_word_no_skip();

    // Reads on from `pos` (the start of a line, at most the text's size) as
    // at the start of a block; the line count stays as it was.
    void restart_at(std::uint32_t pos);

    std::string_view text() const { return text_; }
    const SyntaxOptions& options() const { return options_; }
    std::uint32_t pos() const { return pos_; }
    const DiagnosticList& diagnostics() const { return diagnostics_; }
    // Moves the findings out (the lexer keeps an empty list in the same Lang).
    DiagnosticList take_diagnostics();

private:
    struct Reader;  // the reading steps (lexer.cpp)
    std::string_view text_;
    SyntaxOptions options_;
    DiagnosticList diagnostics_;
    std::uint32_t pos_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t token_line_ = 1;
    bool at_block_start_ = true;
    bool full_width_warned_ = false;
    bool print_args_expected_ = false;
    bool line_is_number_only_ = true;  // only blanks, tabs and digits so far (a Heidenhain block number)
    bool block_continued_ = false;     // the block went on over a Heidenhain '~' line end
};

// The lexer's findings: code, severity and three-language text of each.
std::span<const MessageDef> lex_catalogue();

}  // namespace tarn

#pragma once
// The block lexer: turns NC program text into Tokens, one at a time, under the
// SyntaxOptions of a controller family. It knows no grammar. Every token is a
// pair of byte offsets into the text as handed over (a skipped byte-order mark
// counts); nothing is copied and numbers are converted only on demand by
// `number_value`. Problems become findings in the lexer's own DiagnosticList;
// the lexer always produces a token and never stops early.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/lex/keyword.hpp"
#include "tarn/lex/token.hpp"

namespace tarn {

class Lexer {
public:
    // Borrows the text (it must outlive the lexer) and copies the options.
    // Skips a UTF-8 byte-order mark (the first spans then start at 3). Spans
    // are 32-bit, so a text longer than 4294967295 bytes is read up to there.
    Lexer(std::string_view text, const SyntaxOptions& options, Lang lang = Lang::ZhHant);

    // The next token, or nothing at the end of the text. No end-of-block
    // token is made up at the end.
    std::optional<Token> next_token();
    // The same, built in `slot` (emptied at the end of the text).
    void next_token(std::optional<Token>& slot);
    // Like next_token when the next token is a number that starts with an ASCII
    // digit or point, or a '+' or '-' straight before such a number: reads
    // the number into `token`, the sign (or 0) into `sign`, and answers
    // true. Otherwise reads nothing (blanks aside) and answers false.
    bool next_number(Token& token, char& sign);

    // The usual address word in one step: an address letter token (as
    // next_token makes it) and, when next_number would read one, its number
    // with its sign; or the line feed that ends the block. Without member
    // initializers: the caller keeps it on its stack, and only the fields
    // the step names are set.
    struct PlainWord {
        // After Letter and Word: the letter token [letter_start,
        // letter_start + 1), upper case, on `line`.
        std::uint32_t letter_start;
        std::uint32_t line;
        char letter;
        // After Word: the sign (or 0) and the number as next_number reads
        // them (its token on `number_line`) ...
        char sign;
        NumberLiteral number;
        std::uint32_t number_line;
        // ... and false when the token after the number is certainly no '='
        // (its blanks are skipped already, as next_token skips them).
        bool may_assign;
    };
    enum class PlainWordStep : std::uint8_t {
        None,    // nothing read but blanks: the next token is neither an
                 // address letter as next_token makes it nor a line feed
        Letter,  // the letter token only (next_number declined what follows it)
        Word,    // the letter and its number
        Eob,     // a line feed, as next_token takes it; `letter_start` is its offset, `line` its line
    };
    // With identifiers on it takes no address letter.
    PlainWordStep next_plain_word(PlainWord& word);

    // For statements whose operands are raw words (Heidenhain program names):
    // skips blanks as next_token does, then takes the span up to the first
    // tab, line feed, carriage return, blank or ';' ('*' too under Heidenhain
    // syntax) or the end of the text.
    TextSpan raw_word();
    // The same from the current position, without skipping blanks.
    TextSpan raw_word_no_skip();

    // Steps over a run of ASCII letters, digits, blanks, tabs and the signs
    // . + - = # [ ] , / without making tokens or findings: bytes that can
    // neither end a block nor start a comment, a string or a continuation.
    // For the rest of a block that is skipped unread.
    void skip_plain_run();

    std::string_view text() const { return text_; }
    const SyntaxOptions& options() const { return options_; }
    std::uint32_t pos() const { return pos_; }
    std::uint32_t line() const { return line_; }
    bool at_block_start() const { return at_block_start_; }

    // The value of a number among the last ones this lexer read, exactly as
    // number_value gives it; nothing for a number it does not remember
    // (one of many digits, full-width digits or blanks among them, or one
    // read too long ago).
    std::optional<double> recent_value(const NumberLiteral& number) const {
        double value = 0.0;
        if (!recent_value(number, value)) return std::nullopt;
        return value;
    }
    // The same into `value`: false, leaving it alone, for a number it does
    // not remember.
    bool recent_value(const NumberLiteral& number, double& value) const {
        const RecentNumber& r = recent_[number.int_start % kRecentNumbers];
        if (!r.known || r.int_start != number.int_start || r.int_end != number.int_end ||
            r.has_point != number.has_point || (number.has_point && (r.frac_start != number.frac_start ||
                                                                     r.frac_end != number.frac_end))) {
            return false;
        }
        value = r.value;
        return true;
    }

    const DiagnosticList& diagnostics() const { return diagnostics_; }
    DiagnosticList& diagnostics() { return diagnostics_; }
    // Moves the findings out (the lexer keeps an empty list in the same Lang).
    DiagnosticList take_diagnostics();

private:
    struct Unit;  // one character, full-width forms read as their half-width ASCII

    Unit unit_at(std::uint32_t at) const;
    std::uint32_t inline_blank_len(std::uint32_t at) const;
    void note_folded(std::uint32_t at, std::uint32_t line);
    void report(std::size_t which, std::uint32_t start, std::uint32_t end,
                std::initializer_list<MessageArg> args = {});
    void skip_blanks();
    bool star_ends_line(std::uint32_t after) const;

    void make(Token& token, TokenKind kind, std::uint32_t start, std::uint32_t end) const;
    void make_text(Token& token, TokenKind kind, std::uint32_t start, std::uint32_t end,
                   std::uint32_t body_start, std::uint32_t body_end) const;
    std::uint32_t find_closing(std::uint32_t from, unsigned open, unsigned close, std::uint32_t& close_len) const;
    bool dispatch(Token& token);  // false for a dropped Heidenhain '*'
    void read_print_args(Token& token, std::uint32_t open_len);
    void read_line_comment(Token& token, std::uint32_t start, std::uint32_t body_start);
    void read_paren_comment(Token& token, std::uint32_t open_len);
    void read_string(Token& token, std::uint32_t open_len);
    void read_number(Token& token);
    bool read_plain_number(Token& token);  // false, with nothing read, for a number it leaves to the next
    bool number_follows(char& sign);  // next_number's test after the blanks
    void read_plain_word_number(PlainWord& word);
    void read_general_word_number(PlainWord& word);
    void read_number_general(Token& token);
    void remember_number(std::uint64_t significand, std::uint32_t digits, const NumberLiteral& number);
    std::uint32_t digit_run(std::uint32_t at, std::uint32_t& digits);
    void read_word(Token& token);
    void read_identifier(Token& token);
    void read_unknown(Token& token);

    // A number read in plain ASCII digits, with its value; slot = its first
    // byte's offset modulo the slot count, so the numbers of a line rarely
    // take each other's slot.
    // No member initializers: the slots start zeroed, as one block, and
    // `known` false.
    struct RecentNumber {
        double value;
        std::uint32_t int_start;
        std::uint32_t int_end;
        std::uint32_t frac_start;
        std::uint32_t frac_end;
        bool has_point;
        bool known;
    };
    static constexpr std::uint32_t kRecentNumbers = 64;

    std::string_view text_;
    SyntaxOptions options_;
    DiagnosticList diagnostics_;
    std::uint32_t pos_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t token_line_ = 1;
    bool at_block_start_ = true;
    bool full_width_warned_ = false;
    bool print_args_expected_ = false;
    // True while everything on the current line so far is blanks, tabs and
    // digits (a Heidenhain block number), so a '*' need not look back.
    bool line_is_number_only_ = true;
    std::array<RecentNumber, kRecentNumbers> recent_{};
};

// The lexer's findings: code, severity and three-language text of each.
std::span<const MessageDef> lex_catalogue();

}  // namespace tarn

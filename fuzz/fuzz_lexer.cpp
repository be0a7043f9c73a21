// The lexer over any bytes: it ends, its tokens come in text order on
// non-decreasing lines, every span lies within the text, and every number
// carries the value number_value gives its spans.

#include <cstring>

#include "fuzz_target.hpp"
#include "tarn/lex/lexer.hpp"

using namespace tarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ProgramInput input = fuzz::program_input(data, size);
    const std::string_view text = input.text;
    Lexer lexer(text, input.syntax, Lang::En);

    std::uint32_t last_end = 0;
    std::uint32_t last_line = 1;
    std::size_t tokens = 0;
    while (const std::optional<Token> token = lexer.next_token()) {
        TARN_FUZZ_CHECK(++tokens <= text.size());
        TARN_FUZZ_CHECK(fuzz::within(token->start, token->end, text.size()));
        TARN_FUZZ_CHECK(token->start >= last_end);
        TARN_FUZZ_CHECK(token->line >= last_line);
        TARN_FUZZ_CHECK(lexer.pos() >= token->end);
        last_end = token->end;
        last_line = token->line;
        (void)token_kind_label(token->kind);
        switch (token->kind) {
            case TokenKind::Number: {
                const NumberLiteral& number = token->payload.number;
                TARN_FUZZ_CHECK(fuzz::within(number.int_start, number.int_end, text.size()));
                if (number.has_point) TARN_FUZZ_CHECK(fuzz::within(number.frac_start, number.frac_end, text.size()));
                const std::optional<double> value = number_value(*token, text);
                TARN_FUZZ_CHECK(number.has_value == value.has_value());
                TARN_FUZZ_CHECK(!value || std::memcmp(&number.value, &*value, sizeof(double)) == 0);
                break;
            }
            case TokenKind::Comment:
            case TokenKind::String:
            case TokenKind::Ident:
            case TokenKind::PrintArgs:
                TARN_FUZZ_CHECK(fuzz::within(token->payload.text_start, token->payload.text_end, text.size()));
                break;
            case TokenKind::Keyword: (void)keyword_name(token->payload.keyword); break;
            default: break;
        }
    }
    // The end stays the end.
    TARN_FUZZ_CHECK(!lexer.next_token());
    fuzz::check_findings(lexer.diagnostics(), text.size());
    return 0;
}

// The lexer listing: one line per token.

#include "tarn/cli/dump.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/lex/lexer.hpp"

namespace tarn::cli {

namespace {

// The label and the blanks that bring every payload to the same column.
void append_label(std::string& line, TokenKind kind) {
    const std::string_view label = token_kind_label(kind);
    line.append(label);
    if (label.size() < 10) line.append(10 - label.size(), ' ');
}

void append_token(std::string& line, const Token& token, std::string_view text) {
    append_line_field(line, token.line);
    line.push_back(' ');
    const TokenPayload& p = token.payload;
    switch (token.kind) {
        case TokenKind::Address:
            append_label(line, token.kind);
            line.push_back(p.letter);
            break;
        case TokenKind::Number: {
            append_label(line, token.kind);
            const std::string_view written = span_text(token.start, token.end, text);
            append_pad_right(line, display_text(written), 12);
            line.push_back(' ');
            append_pad_right(line, p.number.has_point ? "point" : "no-point", 9);
            const std::optional<double> value = number_value(token, text);
            if (value) {
                line.append(" as-written=");
                append_shortest(line, *value);
            } else {
                line.append(" <unparsable>");
            }
            break;
        }
        case TokenKind::Keyword:
            append_label(line, token.kind);
            line.append(keyword_name(p.keyword));
            break;
        case TokenKind::Comment:
        case TokenKind::PrintArgs:
        case TokenKind::String:
            append_label(line, token.kind);
            append_quoted_span(line, p.text_start, p.text_end, text);
            break;
        case TokenKind::Ident:
            append_label(line, token.kind);
            line.append(display_text(span_text(p.text_start, p.text_end, text)));
            break;
        case TokenKind::Unknown:
            append_label(line, token.kind);
            append_quoted_span(line, token.start, token.end, text);
            break;
        default:
            line.append(token_kind_label(token.kind));
            break;
    }
    line.push_back('\n');
}

}  // namespace

std::uint8_t write_lex_listing(std::string_view text, const SyntaxOptions& syntax, ListingBuffer& out) {
    Lexer lexer(text, syntax, Lang::ZhHant);
    while (std::optional<Token> token = lexer.next_token()) {
        append_token(out.text(), *token, text);
        out.line_done();
    }
    const DiagnosticList& diagnostics = lexer.diagnostics();
    append_diagnostics_section(out, diagnostics);
    return diagnostics.worst;
}

std::string lex_listing(std::string_view text, const SyntaxOptions& syntax) {
    ListingBuffer out;
    write_lex_listing(text, syntax, out);
    return std::move(out.text());
}

}  // namespace tarn::cli

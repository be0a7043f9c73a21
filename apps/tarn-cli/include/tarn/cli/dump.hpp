#pragma once
// The lexer, parser and expander listings of `tarn lex|parse|expand`.

#include <cstdint>
#include <string>
#include <string_view>

#include "tarn/cli/io.hpp"
#include "tarn/core/diagnostics.hpp"
#include "tarn/core/syntax_options.hpp"

namespace tarn::cli {

// The lexer switches the dumps use for a dialect id: an id beginning with
// "heidenhain" takes the Heidenhain column, one beginning with "siemens" the
// Siemens column, any other the Fanuc column.
SyntaxOptions dump_syntax(std::string_view dialect_id);

// Collects a listing. With a sink, whole lines are handed on once a large
// piece has gathered, so a listing of a huge program never sits in memory
// whole; without one, everything stays in `text()`.
class ListingBuffer {
public:
    explicit ListingBuffer(Sink* sink = nullptr) : sink_(sink) {}

    std::string& text() { return text_; }
    // Call after each complete line.
    void line_done() {
        if (sink_ != nullptr && text_.size() >= kFlushSize) flush();
    }
    void flush();

private:
    static constexpr std::size_t kFlushSize = std::size_t{1} << 20;
    Sink* sink_;
    std::string text_;
};

// "L" and the line number left-aligned in four characters.
void append_line_field(std::string& out, std::uint32_t line);

// "--- diagnostics ---", one display line per stored record and the count of
// dropped ones; nothing when the list saw nothing.
void append_diagnostics_section(ListingBuffer& out, const DiagnosticList& list);

// The text of a span of the program, or "<out-of-range>" when the span does
// not lie inside it.
std::string_view span_text(std::uint32_t start, std::uint32_t end, std::string_view text);

// A span of the program in double quotes (as `append_quoted` writes it), or
// "<out-of-range>", unquoted, when the span does not lie inside the text.
void append_quoted_span(std::string& out, std::uint32_t start, std::uint32_t end, std::string_view text);

}  // namespace tarn::cli

namespace tarn {
struct Block;
struct DprntOutput;
}

namespace tarn::cli {

// The BLOCK line of a parsed block and one line per item.
void append_parse_block(std::string& out, const Block& block, std::string_view text);

// "--- DPRNT 輸出 ---", every stored line between bars and the count of
// omitted ones; nothing when no line was printed.
void append_dprnt_section(ListingBuffer& out, const DprntOutput& dprnt);

// Each writes one whole listing (diagnostics section included) and returns
// the worst severity of the stage (kNoSeverity when it found nothing).
std::uint8_t write_lex_listing(std::string_view text, const SyntaxOptions& syntax, ListingBuffer& out);

std::uint8_t write_parse_listing(std::string_view text, const SyntaxOptions& syntax, ListingBuffer& out);
std::uint8_t write_expand_listing(std::string_view text, const SyntaxOptions& syntax, ListingBuffer& out);

// The same, collected into one text.
std::string lex_listing(std::string_view text, const SyntaxOptions& syntax);
std::string parse_listing(std::string_view text, const SyntaxOptions& syntax);
// The expander listing of a standalone expander with the default limits.
std::string print_expansion(std::string_view text, const SyntaxOptions& syntax);

// A value of the expander listing: without decimals when integral and below
// 1e15 in magnitude, else with six decimals less trailing zeros and point.
void append_expanded_value(std::string& out, double value);

}  // namespace tarn::cli

// The expander listing: the path taken, one line per expanded block, the
// DPRNT output and the expander's diagnostics.

#include <cmath>

#include "tarn/cli/dump.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/macro/expander.hpp"

namespace tarn::cli {

void append_expanded_value(std::string& out, double value) {
    if (!std::isfinite(value)) {
        append_shortest(out, value);
        return;
    }
    if (value == std::trunc(value) && std::fabs(value) < 1.0e15) {
        out.append(format_int(static_cast<std::int64_t>(value)));
        return;
    }
    std::string text = format_fixed(value, 6);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    out.append(text);
}

namespace {

void append_expanded_block(std::string& out, const ExpandedBlock& block, std::string_view text) {
    append_line_field(out, block.pos.line);
    if (block.block_skip) out.append(" /skip");
    if (block.n) {
        out.append(" N");
        append_shortest(out, *block.n);
    }
    if (block.o) {
        out.append(" O");
        append_shortest(out, *block.o);
    }
    for (const ExpandedWord& word : block.words) {
        out.push_back(' ');
        out.append(word_address(word.letter, word.start, text));
        append_expanded_value(out, word.value);
        if (word.from_expression) {
            out.push_back('=');
        } else if (!word.has_decimal_point) {
            out.push_back('~');
        }
    }
    out.push_back('\n');
}

}  // namespace

void append_dprnt_section(ListingBuffer& out, const DprntOutput& dprnt) {
    if (dprnt.captured_lines.empty()) return;
    out.text().append("--- DPRNT 輸出 ---\n");
    for (const std::string& line : dprnt.captured_lines) {
        out.text().push_back('|');
        out.text().append(display_text(line));
        out.text().append("|\n");
        out.line_done();
    }
    if (dprnt.dropped_lines > 0) {
        out.text().append(fill("... 另有 {} 行未列出", {format_uint(dprnt.dropped_lines)}));
        out.text().push_back('\n');
    }
    out.line_done();
}

std::uint8_t write_expand_listing(std::string_view text, const SyntaxOptions& syntax, ListingBuffer& out) {
    Expander expander(text, syntax, ExpanderLimits{}, Lang::ZhHant);
    out.text().append(expander.path() == ExpanderPath::Expansion ? "# 路徑：展開（偵測到巨集敘述）\n"
                                                                  : "# 路徑：快速（未偵測到巨集敘述）\n");
    while (const ExpandedBlock* block = expander.next_block()) {
        append_expanded_block(out.text(), *block, text);
        out.line_done();
    }
    auto [diagnostics, dprnt] = std::move(expander).finish();
    append_dprnt_section(out, dprnt);
    append_diagnostics_section(out, diagnostics);
    return diagnostics.worst;
}

std::string print_expansion(std::string_view text, const SyntaxOptions& syntax) {
    ListingBuffer out;
    write_expand_listing(text, syntax, out);
    return std::move(out.text());
}

}  // namespace tarn::cli

#include "tarn/cli/dump.hpp"

#include "tarn/dialect/dialect.hpp"

#include "tarn/cli/format.hpp"
#include "tarn/core/numbers.hpp"

namespace tarn::cli {

SyntaxOptions dump_syntax(std::string_view dialect_id) { return syntax_options_for_id(dialect_id); }

void ListingBuffer::flush() {
    if (sink_ != nullptr && !text_.empty()) {
        sink_->write(text_);
        text_.clear();
    }
}

void append_line_field(std::string& out, std::uint32_t line) {
    out.push_back('L');
    append_pad_right(out, format_uint(line), 4);
}

void append_diagnostics_section(ListingBuffer& out, const DiagnosticList& list) {
    if (list.records.empty() && list.dropped == 0) return;
    out.text().append("--- diagnostics ---\n");
    for (const Diagnostic& record : list.records) {
        out.text().append(diagnostic_line(record));
        out.text().push_back('\n');
        out.line_done();
    }
    if (list.dropped > 0) {
        out.text().append(fill("... 另有 {} 則未列出", {format_uint(list.dropped)}));
        out.text().push_back('\n');
    }
    out.line_done();
}

std::string_view span_text(std::uint32_t start, std::uint32_t end, std::string_view text) {
    if (start > end || end > text.size()) return "<out-of-range>";
    return text.substr(start, end - start);
}

void append_quoted_span(std::string& out, std::uint32_t start, std::uint32_t end, std::string_view text) {
    if (start > end || end > text.size()) {
        out.append("<out-of-range>");
        return;
    }
    append_quoted(out, text.substr(start, end - start));
}

}  // namespace tarn::cli

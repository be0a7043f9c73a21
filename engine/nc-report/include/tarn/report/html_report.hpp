#pragma once
// The HTML report of one run: a standalone UTF-8 document that opens offline,
// prints to PDF and travels by mail. The style sheet is inline, the time bar
// is inline SVG and pictures are PNG data URLs; the document has no script,
// loads nothing and links only to the feedback page (when the build names a
// real site).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/file_map_entry.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/report/operation_view.hpp"
#include "tarn/report/options.hpp"

namespace tarn {

// Everything one document is made of. The record only borrows; it must not
// outlive what it refers to.
struct HtmlReportInput {
    std::string_view program_name;
    const Machine& machine;
    const Breakdown& breakdown;
    const SemanticUse& semantic_use;
    const DiagnosticList& diagnostics;
    std::optional<double> user_estimate;  // seconds of the user's own estimate, compared when above 0
    Composition composition = Composition::Concatenated;
    std::span<const FileMapEntry> files;
    std::span<const double> file_seconds;  // per file in map order; may be empty
    std::span<const OperationView> operations;  // one tab each; the name is its number when empty
    const ReportOptions& options;
    Lang lang = Lang::ZhHant;
    bool fragment = false;  // only the body sections, as inside an operation's tab
};

// Renders the document (or, with `fragment`, only its body sections). Pure:
// equal inputs give equal text. It never fails: text from users, files and
// diagnostics is escaped (invalid UTF-8 and control characters become
// U+FFFD), a malformed picture is left out, absent data drops its section.
std::string render_html(const HtmlReportInput& input);

// Whether `text` is a PNG data URL the report embeds: the prefix
// "data:image/png;base64," followed by at least one Base64 character and
// nothing else.
bool is_png_data_url(std::string_view text);

// The address of the feedback page for a report in `lang` whose total is
// `total_seconds`: the site's base address (the one the build names, or
// `site_base`), the page of the language and "?est=" with the whole seconds.
std::string feedback_url(Lang lang, double total_seconds);
std::string feedback_url(Lang lang, double total_seconds, std::string_view site_base);

// Whether a site address is a placeholder: its host is "example" or lies
// under the reserved ".example" domain, as the build's default does.
bool is_placeholder_site(std::string_view site_base);

// The document's feedback paragraph with its line feed; empty when the site
// is a placeholder, so that no report sends its reader to a site that is not
// there.
std::string feedback_paragraph(Lang lang, double total_seconds, std::string_view site_base);

}  // namespace tarn

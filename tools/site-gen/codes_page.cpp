/*
 * Renders a tab-separated matrix of controller codes as HTML, in one of three languages, and puts
 * the result into a page template. Rendering walks the matrix once and fills two strings side by
 * side: navigation links, and one table section per group of rows, tied together by a shared
 * anchor. Filling then swaps each of two markers in the template for one of those strings, so
 * rendering has to come first. Bad input ends either step with an error result, and no partial
 * page is returned.
 */
#include "codes_page.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace tarn {
namespace {

// The heads stand in column order: the description first, then the three families in the order of
// the matrix's field pairs.
struct PageWords {
    std::array<std::string_view, 4> heads;
    std::string_view yes;  // accessible names of the three marks
    std::string_view no;
    std::string_view none;
};

// Any language other than ZhHant and En gets the Japanese words. The tables are static, so the
// returned reference stays valid.
const PageWords& words(Lang lang) {
    static const PageWords zh{{"做什麼", "Fanuc 系列", "Siemens 系列", "HEIDENHAIN 系列"},
                              "算得出來", "認得，但不計入時間", "這個控制器沒有這個碼"};
    static const PageWords en{{"What it does", "Fanuc family", "Siemens family", "HEIDENHAIN family"},
                              "Computed", "Recognised, but not counted in the time", "This controller has no such code"};
    static const PageWords ja{{"機能", "Fanuc 系", "Siemens 系", "HEIDENHAIN 系"},
                              "計算される", "認識するが、時間には含めない", "このコントローラにはないコード"};
    return lang == Lang::ZhHant ? zh : lang == Lang::En ? en : ja;
}

// The pieces are views into the text, which must outlive them. Empty pieces are kept: "a,,b" cut
// at commas gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Runs one step past the last character, so that the piece after the final separator is stored
    // too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == sep) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Text as HTML character data; a no-break space is written as &nbsp; so that
// the words of a code stay together visibly in the source too.
void append_escaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            out.append("&amp;");
        } else if (c == '<') {
            out.append("&lt;");
        } else if (c == '>') {
            out.append("&gt;");
        } else if (c == '"') {
            out.append("&quot;");
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            out.append("&nbsp;");
            // The no-break space is two bytes in UTF-8; this skips the second. Other multi-byte
            // characters pass through byte by byte.
            ++i;
        } else {
            out.push_back(c);
        }
    }
}

// Only the name is escaped; the class and the sign go out as they stand, so they must be plain
// literals.
void append_mark(std::string& out, std::string_view cls, std::string_view name, std::string_view sign) {
    out.append("<span class=\"").append(cls).append("\" role=\"img\" aria-label=\"");
    append_escaped(out, name);
    out.append("\">").append(sign).append("</span>");
}

// On false, error is set and out is left with an unfinished cell, so the caller must drop it.
bool append_cell(std::string& out, Lang lang, std::string_view codes, std::string_view support, std::string& error) {
    const PageWords& w = words(lang);
    out.append("<td>");
    if (support == "na" || codes.empty()) {
        append_mark(out, "mark-na", w.none, "—");
        out.append("</td>");
        return true;
    }
    // Codes and marks pair up by position: "G0 G1" with "yes no" gives G0 a tick and G1 a cross. A
    // code of several words needs no-break spaces inside it, as a plain space would cut it in two.
    const std::vector<std::string_view> list = split(codes, ' ');
    const std::vector<std::string_view> marks = split(support, ' ');
    if (list.size() != marks.size()) {
        error = "codes and marks differ in number: \"" + std::string(codes) + "\" / \"" + std::string(support) + "\"";
        return false;
    }
    const bool several = list.size() > 1;
    if (several) out.append("<span class=\"markset\">");
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.append("<span class=\"markrow\">");
        if (marks[i] == "yes") {
            append_mark(out, "mark mark-yes", w.yes, "✓");
        } else if (marks[i] == "no") {
            append_mark(out, "mark mark-no", w.no, "✗");
        } else {
            error = "unknown mark \"" + std::string(marks[i]) + "\"";
            return false;
        }
        out.append("<code>");
        append_escaped(out, list[i]);
        out.append("</code></span>");
    }
    if (several) out.append("</span>");
    out.append("</td>");
    return true;
}

void close_section(std::string& out) { out.append("</tbody>\n</table></div>\n</section>\n"); }

}  // namespace

Result<CodesPageParts> render_codes_page(Lang lang, std::string_view matrix) {
    const PageWords& w = words(lang);
    CodesPageParts out;
    std::string error;
    std::string_view group;
    std::size_t line_no = 0;
    for (std::string_view line : split(matrix, '\n')) {
        // Counted before empty lines are skipped, so that error messages give the matrix's real
        // line numbers.
        ++line_no;
        if (line.empty()) continue;
        const std::vector<std::string_view> f = split(line, '\t');
        if (f.size() != 9) {
            return make_error("line " + std::to_string(line_no) + " of the codes matrix has " +
                              std::to_string(f.size()) + " fields, not 9");
        }
        // Only the previous row's group is remembered, so the rows of a group must be adjacent; a
        // group that came back later would open a second section with the same id.
        if (f[0] != group) {
            if (!group.empty()) close_section(out.tables);
            group = f[0];
            const std::string anchor = "g-" + std::string(group);
            out.nav.append("<a href=\"#").append(anchor).append("\">");
            append_escaped(out.nav, f[1]);
            out.nav.append("</a>\n");
            out.tables.append("<section id=\"").append(anchor).append("\">\n<h2>");
            append_escaped(out.tables, f[1]);
            out.tables.append("</h2>\n<div class=\"tablescroll\" tabindex=\"0\" role=\"region\" aria-label=\"");
            append_escaped(out.tables, f[1]);
            out.tables.append("\"><table class=\"grid codes\">\n<thead><tr>");
            for (std::string_view head : w.heads) {
                out.tables.append("<th scope=\"col\">");
                append_escaped(out.tables, head);
                out.tables.append("</th>");
            }
            out.tables.append("</tr></thead>\n<tbody>\n");
        }
        out.tables.append("<tr><td>");
        append_escaped(out.tables, f[2]);
        out.tables.append("</td>");
        for (std::size_t c = 0; c < 3; ++c) {
            // Fields 3 to 8 are three pairs of codes and support: c = 1 reads fields 5 and 6.
            if (!append_cell(out.tables, lang, f[3 + 2 * c], f[4 + 2 * c], error)) {
                return make_error("line " + std::to_string(line_no) + " of the codes matrix: " + error);
            }
        }
        out.tables.append("</tr>\n");
    }
    if (group.empty()) return make_error("the codes matrix is empty");
    close_section(out.tables);
    return out;
}

Result<std::string> fill_codes_template(std::string_view page, const CodesPageParts& parts) {
    std::string text(page);
    for (const auto& [marker, part] : {std::pair<std::string_view, const std::string*>{"<!-- codes:nav -->", &parts.nav},
                                       {"<!-- codes:tables -->", &parts.tables}}) {
        // The second marker is sought in the text that already holds the navigation, so it must
        // not occur there either.
        const std::size_t at = text.find(marker);
        if (at == std::string::npos || text.find(marker, at + 1) != std::string::npos) {
            return make_error("the page must hold the marker " + std::string(marker) + " exactly once");
        }
        text.replace(at, marker.size(), *part);
    }
    return text;
}

}  // namespace tarn

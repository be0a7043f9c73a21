// The three reports with hostile texts from outside the engine: the input's
// pieces (cut at NUL bytes) are the program name, the machine name, the six
// cover texts, a file map and the program, as a front end hands them over
// (UTF-8, repaired where it was not). The HTML report stays inert: only the
// elements the report itself writes, no event attribute, no script, one
// policy; the workbook is a whole stored ZIP whose XML parts hold only
// characters XML allows; all three are UTF-8.

#include <array>
#include <cstring>
#include <string>

#include "fuzz_target.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/report/xlsx_package.hpp"
#include "tarn/session/session.hpp"

using namespace tarn;

namespace {

constexpr std::string_view kElements[] = {
    "a",  "body",   "dd",     "defs",  "div",   "dl",    "dt",    "figcaption", "figure", "footer", "g",
    "h1", "h2",     "h3",     "head",  "html",  "img",   "input", "label",      "li",     "meta",   "p",
    "rect", "section", "span", "strong", "style", "svg", "table", "tbody",     "td",     "th",     "thead",
    "title", "tr",  "ul",     "clipPath", "clippath", "line", "path", "text", "polyline", "circle", "br",
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Every tag opens an element of the report's own, and none carries an
// on... attribute; the policy element comes once.
void check_html(std::string_view html) {
    TARN_FUZZ_CHECK(fuzz::is_utf8(html));
    std::size_t policies = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        std::size_t name_start = at + 1;
        if (name_start < html.size() && (html[name_start] == '/' || html[name_start] == '!')) {
            if (html[name_start] == '!') continue;  // the doctype
            ++name_start;
        }
        std::size_t name_end = name_start;
        while (name_end < html.size() && (is_letter(html[name_end]) || (html[name_end] >= '0' && html[name_end] <= '9'))) {
            ++name_end;
        }
        const std::string_view name = html.substr(name_start, name_end - name_start);
        bool known = false;
        for (std::string_view element : kElements) known = known || element == name;
        TARN_FUZZ_CHECK(known);
        const std::size_t close = html.find('>', name_end);
        TARN_FUZZ_CHECK(close != std::string_view::npos);
        const std::string_view tag = html.substr(at, close - at);
        for (std::size_t i = 1; i + 2 < tag.size(); ++i) {
            const bool attribute_start = tag[i - 1] == ' ' || tag[i - 1] == '\t' || tag[i - 1] == '\n';
            if (attribute_start && lower(tag[i]) == 'o' && lower(tag[i + 1]) == 'n' && is_letter(tag[i + 2])) {
                // Inside a quoted value that is only text; outside it is an attribute.
                std::size_t quotes = 0;
                for (std::size_t j = 0; j < i; ++j) quotes += tag[j] == '"' ? 1 : 0;
                TARN_FUZZ_CHECK(quotes % 2 == 1);
            }
        }
        if (tag.find("http-equiv=\"Content-Security-Policy\"") != std::string_view::npos) ++policies;
    }
    TARN_FUZZ_CHECK(policies == 1);
}

std::uint32_t u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Characters XML 1.0 does not allow, in text that is UTF-8.
bool xml_allowed(std::string_view part) {
    if (!fuzz::is_utf8(part)) return false;
    for (char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
    }
    // U+FFFE and U+FFFF
    return part.find("\xEF\xBF\xBE") == std::string_view::npos && part.find("\xEF\xBF\xBF") == std::string_view::npos;
}

// Local entries, stored, with their CRC, up to the central directory.
void check_workbook(const std::vector<std::uint8_t>& book) {
    TARN_FUZZ_CHECK(book.size() >= 22);
    std::size_t at = 0;
    std::size_t entries = 0;
    while (at + 30 <= book.size() && u32(&book[at]) == 0x04034b50u) {
        const std::uint8_t* h = &book[at];
        TARN_FUZZ_CHECK(u16(h + 8) == 0);  // stored
        const std::uint32_t crc = u32(h + 14);
        const std::uint32_t size = u32(h + 18);
        TARN_FUZZ_CHECK(size == u32(h + 22));
        const std::size_t name_length = u16(h + 26);
        const std::size_t extra = u16(h + 28);
        const std::size_t data = at + 30 + name_length + extra;
        TARN_FUZZ_CHECK(data + size <= book.size());
        const std::string_view bytes(reinterpret_cast<const char*>(&book[data]), size);
        TARN_FUZZ_CHECK(crc32(bytes) == crc);
        const std::string_view name(reinterpret_cast<const char*>(&book[at + 30]), name_length);
        if (name.ends_with(".xml") || name.ends_with(".rels")) TARN_FUZZ_CHECK(xml_allowed(bytes));
        at = data + size;
        ++entries;
    }
    TARN_FUZZ_CHECK(entries > 0);
    TARN_FUZZ_CHECK(at + 4 <= book.size() && u32(&book[at]) == 0x02014b50u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts = fuzz::pieces(data, size, 11);
    std::array<std::string, 11> text;
    for (std::size_t i = 0; i < parts.size(); ++i) text[i] = decode_utf8_lossy(parts[i]);

    ConfigResult<Machine> machine = compose_template(templates()[0].id);
    TARN_FUZZ_CHECK(static_cast<bool>(machine));
    machine.value().name = text[1];
    Session session;
    session.set_lang(static_cast<Lang>(size % 3));
    session.set_machine(std::move(machine).value());
    session.set_program_name(text[0]);
    ReportOptions options;
    options.company = text[2];
    options.customer = text[3];
    options.job = text[4];
    options.author = text[5];
    options.date = text[6];
    options.note = text[7];
    session.set_report_options(std::move(options));
    (void)session.set_file_map(text[8]);
    const std::string program = text[9].empty() ? std::string("G0 X1\nG1 X20 Y5 F800\nM30\n") : text[9];
    const std::optional<double> cam = text[10].empty() ? std::nullopt : std::optional<double>(text[10].size());
    session.estimate(program, cam, RunOutputs{false, true, true});
    const Analysis& analysis = *session.last_analysis();
    TARN_FUZZ_CHECK(fuzz::is_utf8(analysis.text_report));
    check_html(analysis.html_report);
    check_workbook(analysis.xlsx_workbook);
    return 0;
}

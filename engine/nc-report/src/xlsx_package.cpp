/*
 * Turns a list of sheets into the bytes of an .xlsx workbook: XML parts are built as strings and
 * placed uncompressed in a ZIP archive. write_package drives it, adding the content types,
 * relationships, workbook and styles first and then one part per sheet, each of which passes
 * through StoredZip::add. The archive bytes and the entry list grow together until finish writes
 * the directory from that list. Sheets are numbered from 1, and that number ties together the part
 * name, the content type, the relationship id and the workbook entry, so those builders must
 * change together. The text helpers at the end keep sheet names and cell text legal for
 * spreadsheets and XML.
 */
#include "tarn/report/xlsx_package.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {
namespace {

// ---- CRC-32 -----------------------------------------------------------------

// Eight tables so that the loop takes eight bytes per step ("slicing by 8");
// table 0 is the classic byte-at-a-time table.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Being constexpr, this fills the tables at compile time, so crc32 has no setup step and no shared
// state to initialise.
constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // The polynomial is in its reflected form, so bits leave at the low end. For n = 128 seven
        // shifts bring c to 1, and the eighth step yields 0xEDB88320 itself as the entry.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    // Entry n of table k is entry n of table k-1 pushed through one more zero byte, so table 0 has
    // to be complete before this loop starts.
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
    }
    return t;
}

constexpr CrcTables kCrcTables = make_crc_tables();

// ---- Little-endian fields ----------------------------------------------------

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Bits above the low 16 are dropped, which lets put32 reuse this for its halves.
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFFu));
}

// Low half first, so 0x04034B50 comes out as the bytes 50 4B 03 04, whatever the byte order of the
// host.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

// Writes no length of its own; the header fields written earlier must already hold the size.
void put_bytes(std::vector<std::uint8_t>& out, std::string_view bytes) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    out.insert(out.end(), first, first + bytes.size());
}

// The low two bytes of each signature are "PK" once written in little-endian order.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50u;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50u;
constexpr std::uint32_t kEndRecordSignature = 0x06054B50u;
// The ZIP format encodes version 2.0 as 20.
constexpr std::uint32_t kVersion20 = 20;
// Stored entries are copied as they are, so the compressed and uncompressed size fields carry the
// same number.
constexpr std::uint32_t kMethodStored = 0;
constexpr std::uint32_t kDosTime = 0;         // 00:00:00
// DOS dates pack the day in bits 0-4, the month in bits 5-8 and the years since 1980 above them:
// 0x21 is month 1, day 1, year 0. With a fixed time stamp, equal sheets give equal bytes.
constexpr std::uint32_t kDosDate = 0x0021;    // 1980-01-01
// A first reservation only, not a limit; the buffer grows past it as needed.
constexpr std::size_t kInitialCapacity = 65536;

// ---- Fixed parts -----------------------------------------------------------------

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Namespace strings are identifiers compared character by character, so they must stay exactly as
// written. The styles part below repeats this one literally.
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kOfficeRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The target is relative to the root of the package and has to match the name under which
// write_package adds the workbook part.
constexpr std::string_view kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

// Cell styles: 0 text, 1 heading, 2 number "0.0", 3 percent "0.0%", 4 title,
// 5 bold, 6 whole number (the built-in format 1, "0").
constexpr std::string_view kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\n"
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.0\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"0.0%\"/></numFmts>\n"
    "<fonts count=\"3\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"14\"/><name val=\"Calibri\"/></font></fonts>\n"
    "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFF2F2EF\"/><bgColor indexed=\"64\"/>"
    "</patternFill></fill></fills>\n"
    "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left/><right/><top/><bottom style=\"thin\"><color rgb=\"FFD8D8D2\"/></bottom><diagonal/>"
    "</border></borders>\n"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>\n"
    "<cellXfs count=\"7\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" "
    "applyBorder=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>\n"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>\n"
    "</styleSheet>";

// Any edit that changes the length of a fixed part stops the build here until the number is
// updated too.
static_assert(kPackageRels.size() == 296);
// The order of the xf elements in cellXfs is the style number that style_index returns, so new
// styles belong at the end. Fills 0 and 1 are reserved by spreadsheet programs, which is why the
// heading uses fill 2, and custom number formats start at id 164.
static_assert(kStyles.size() == 1642);

// Returns the style number as a single digit, which append_cell places directly into the s
// attribute; a style above 9 would need a string instead. Text falls through to 0, as would a kind
// added without a case.
char style_index(CellKind kind) {
    switch (kind) {
        case CellKind::Header: return '1';
        case CellKind::Number: return '2';
        case CellKind::Percent: return '3';
        case CellKind::Title: return '4';
        case CellKind::Bold: return '5';
        case CellKind::Count: return '6';
        case CellKind::Empty:
        case CellKind::Text: break;
    }
    return '0';
}

// Decides which member of a cell is written, its text or its number. Empty counts as not text, but
// xlsx_sheet skips those cells before they get here.
bool is_text_kind(CellKind kind) {
    return kind == CellKind::Text || kind == CellKind::Header || kind == CellKind::Title || kind == CellKind::Bold;
}

// Formats with six decimals and trims the rest: 12.5 goes from "12.500000" to "12.5", and 3 from
// "3.000000" to "3". Zeros go before the point, so the zeros of 100 in front of the point stay.
void append_number_text(std::string& out, double value) {
    // append_cell filters out such values itself, so only number_text reaches this branch.
    if (!std::isfinite(value)) {
        out += '0';
        return;
    }
    std::string text = format_fixed(value, 6);
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    // Guards against trimming that leaves no digits, since the result must still be a number.
    if (text.empty() || text == "-") text = "0";
    out += text;
}

// The column counts from 0 while row_number is the finished text of a row counted from 1. Column 2
// in row "5" holding the number 12.5 becomes a cell with r="C5", s="2" and the value 12.5.
void append_cell(std::string& out, const Cell& cell, std::size_t column, std::string_view row_number) {
    out += "<c r=\"";
    out += column_letters(column);
    out += row_number;
    out += "\" s=\"";
    out += style_index(cell.kind);
    if (!is_text_kind(cell.kind) && !std::isfinite(cell.number)) {
        out += "\"/>";  // no value: a spreadsheet would read any number as a figure
        return;
    }
    if (is_text_kind(cell.kind)) {
        // Inline strings keep the text in the cell itself, so the package needs no shared-strings
        // part. The preserve attribute keeps leading and trailing spaces.
        out += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
        append_xml_escaped(out, cell.text);
        out += "</t></is></c>";
    } else {
        out += "\"><v>";
        append_number_text(out, cell.number);
        out += "</v></c>";
    }
}

// Sheet-name characters that become "_": the ones spreadsheet programs
// forbid in a tab name, control characters and the two non-characters.
bool replaced_in_sheet_name(char32_t c) {
    switch (c) {
        case '*': case '/': case ':': case '?': case '[': case '\\': case ']': return true;
        default: break;
    }
    return c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF;
}

}  // namespace

// ---- CRC-32 and the archive -------------------------------------------------

std::uint32_t crc32(std::string_view data) {
    // Unsigned bytes matter here: a negative char would give a wrong table index.
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t n = data.size();
    // Starting from all ones and inverting at the end is the usual CRC-32 convention used by ZIP.
    // Empty data gives 0, and "123456789" gives 0xCBF43926.
    std::uint32_t c = 0xFFFFFFFFu;
    const auto& t = kCrcTables;
    while (n >= 8) {
        // The running value is mixed into the first four bytes only. Building the word from single
        // bytes keeps the result independent of host byte order and alignment.
        const std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                      std::uint32_t{p[3]} << 24);
        // The first byte has seven more behind it in this step and so uses table 7; the last has
        // none and uses table 0. At most seven bytes are left for the loop after this one.
        c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
            t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) c = t[0][(c ^ *p++) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

StoredZip::StoredZip() { buffer_.reserve(kInitialCapacity); }

// Appends one local header followed by the name and the data, and remembers what finish needs to
// repeat in the directory. Both views are copied, so they need to live only for the call.
void StoredZip::add(std::string_view name, std::string_view data) {
    ZipEntry entry;
    entry.name = std::string(name);
    entry.size = static_cast<std::uint32_t>(data.size());
    // Must be read before the header is written, because the directory points at the start of that
    // header. The header takes 30 bytes, so after "[Content_Types].xml" (19 characters) the second
    // entry starts at 49 plus the size of the first part.
    entry.offset = static_cast<std::uint32_t>(buffer_.size());
    entry.crc = crc32(data);
    put32(buffer_, kLocalHeaderSignature);
    put16(buffer_, kVersion20);
    // With no flags set, readers expect the checksum and sizes in this header and not after the
    // data, hence the CRC is computed before the first byte goes out.
    put16(buffer_, 0);  // flags
    put16(buffer_, kMethodStored);
    put16(buffer_, kDosTime);
    put16(buffer_, kDosDate);
    put32(buffer_, entry.crc);
    put32(buffer_, entry.size);  // compressed
    put32(buffer_, entry.size);  // uncompressed
    put16(buffer_, static_cast<std::uint32_t>(name.size()));
    put16(buffer_, 0);  // extra field
    put_bytes(buffer_, name);
    put_bytes(buffer_, data);
    entries_.push_back(std::move(entry));
}

// Completes the archive and hands over the buffer, leaving the object empty. A further call
// without new entries would return just the 22 bytes of an end record.
std::vector<std::uint8_t> StoredZip::finish() {
    // The directory begins where the last entry ended, so this must be taken before the loop
    // appends to the buffer.
    const auto directory_offset = static_cast<std::uint32_t>(buffer_.size());
    for (const ZipEntry& entry : entries_) {
        put32(buffer_, kCentralHeaderSignature);
        put16(buffer_, kVersion20);  // made by
        put16(buffer_, kVersion20);  // needed to extract
        put16(buffer_, 0);           // flags
        put16(buffer_, kMethodStored);
        put16(buffer_, kDosTime);
        put16(buffer_, kDosDate);
        put32(buffer_, entry.crc);
        put32(buffer_, entry.size);
        put32(buffer_, entry.size);
        put16(buffer_, static_cast<std::uint32_t>(entry.name.size()));
        put16(buffer_, 0);  // extra field
        put16(buffer_, 0);  // comment
        put16(buffer_, 0);  // disk number start
        put16(buffer_, 0);  // internal attributes
        put32(buffer_, 0);  // external attributes
        put32(buffer_, entry.offset);
        put_bytes(buffer_, entry.name);
    }
    // Measured before the end record is written, so it covers the directory alone: 46 bytes plus
    // the name for each entry.
    const auto directory_size = static_cast<std::uint32_t>(buffer_.size() - directory_offset);
    const auto count = static_cast<std::uint32_t>(entries_.size());
    put32(buffer_, kEndRecordSignature);
    put16(buffer_, 0);  // this disk
    put16(buffer_, 0);  // disk of the directory
    // The count appears twice, for this disk and for the whole archive; with a single disk they
    // are equal.
    put16(buffer_, count);
    put16(buffer_, count);
    put32(buffer_, directory_size);
    put32(buffer_, directory_offset);
    put16(buffer_, 0);  // comment
    entries_.clear();
    return std::exchange(buffer_, {});
}

// ---- Parts ---------------------------------------------------------------------

std::string xlsx_content_types(std::size_t sheet_count) {
    std::string out;
    // This and the other reservations in the part builders are estimates that save reallocations;
    // the output does not depend on them.
    out.reserve(600 + sheet_count * 140);
    out += kDeclaration;
    out += "<Types xmlns=\"";
    out += kContentTypesNs;
    // The default for "xml" is only the generic type, so the workbook, the styles and each sheet
    // need an override to be recognised.
    out += "\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    // Part names start with a slash here, while write_package adds the same names to the archive
    // without one.
    for (std::size_t k = 1; k <= sheet_count; ++k) {
        out += "<Override PartName=\"/xl/worksheets/sheet";
        out += format_uint(k);
        out += ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    out += "</Types>";
    return out;
}

// The order of the span is the order of the tabs. Names are escaped here but neither shortened nor
// checked for duplicates, so that must be done before. The third sheet gets sheetId 3 and rId3,
// which xlsx_workbook_rels resolves to worksheets/sheet3.xml.
std::string xlsx_workbook(std::span<const Sheet> sheets) {
    std::string out;
    out.reserve(300 + sheets.size() * 80);
    out += kDeclaration;
    out += "<workbook xmlns=\"";
    out += kMainNs;
    out += "\" xmlns:r=\"";
    out += kOfficeRelNs;
    out += "\"><sheets>";
    for (std::size_t k = 1; k <= sheets.size(); ++k) {
        const std::string number = format_uint(k);
        out += "<sheet name=\"";
        append_xml_escaped(out, sheets[k - 1].name);
        out += "\" sheetId=\"";
        out += number;
        out += "\" r:id=\"rId";
        out += number;
        out += "\"/>";
    }
    out += "</sheets></workbook>";
    return out;
}

// Targets are relative to the xl folder, where the workbook lies, not to the package root.
std::string xlsx_workbook_rels(std::size_t sheet_count) {
    std::string out;
    out.reserve(400 + sheet_count * 160);
    out += kDeclaration;
    out += "<Relationships xmlns=\"";
    out += kRelationshipsNs;
    out += "\">";
    for (std::size_t k = 1; k <= sheet_count; ++k) {
        const std::string number = format_uint(k);
        out += "<Relationship Id=\"rId";
        out += number;
        out += "\" Type=\"";
        out += kOfficeRelNs;
        out += "/worksheet\" Target=\"worksheets/sheet";
        out += number;
        out += ".xml\"/>";
    }
    // The styles take the first id after the sheets, rId4 for three sheets, so it can't clash with
    // an id used by the workbook.
    out += "<Relationship Id=\"rId";
    out += format_uint(sheet_count + 1);
    out += "\" Type=\"";
    out += kOfficeRelNs;
    out += "/styles\" Target=\"styles.xml\"/></Relationships>";
    return out;
}

// The format fixes the order of the elements: views, then columns, then data. A first pass counts
// the cells to size the string.
std::string xlsx_sheet(const Sheet& sheet) {
    std::string out;
    std::size_t cells = 0;
    for (const SheetRow& row : sheet.rows) cells += row.size();
    out.reserve(400 + sheet.widths.size() * 60 + sheet.rows.size() * 20 + cells * 80);
    out += kDeclaration;
    out += "<worksheet xmlns=\"";
    out += kMainNs;
    out += "\"><sheetViews><sheetView workbookViewId=\"0\">";
    // One row stays in place and scrolling starts at A2, so a sheet with this flag needs its
    // column headings in its first row.
    if (sheet.freeze_header) {
        out += "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>";
    }
    out += "</sheetView></sheetViews>";
    // The element must contain at least one column, so it is left out altogether when there are no
    // widths.
    if (!sheet.widths.empty()) {
        out += "<cols>";
        for (std::size_t i = 0; i < sheet.widths.size(); ++i) {
            const std::string column = format_uint(i + 1);
            out += "<col min=\"";
            out += column;
            out += "\" max=\"";
            out += column;
            out += "\" width=\"";
            const double width = sheet.widths[i];
            out += std::isfinite(width) ? format_fixed(width, 1) : std::string("0.0");
            out += "\" customWidth=\"1\"/>";
        }
        out += "</cols>";
    }
    out += "<sheetData>";
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const std::string row_number = format_uint(r + 1);
        out += "<row r=\"";
        out += row_number;
        out += "\">";
        const SheetRow& row = sheet.rows[r];
        for (std::size_t k = 0; k < row.size(); ++k) {
            // A skipped cell still uses up its column: in a row of text, empty, number, the number
            // lands in column C. A row with only empty cells is still written and shows as a blank
            // line.
            if (row[k].kind != CellKind::Empty) append_cell(out, row[k], k, row_number);
        }
        out += "</row>";
    }
    out += "</sheetData></worksheet>";
    return out;
}

// Takes the sheets by value so that it can release each one after writing it. The workbook part
// needs all the names and therefore comes before the loop that clears them.
std::vector<std::uint8_t> write_package(std::vector<Sheet> sheets) {
    StoredZip zip;
    zip.add("[Content_Types].xml", xlsx_content_types(sheets.size()));
    zip.add("_rels/.rels", kPackageRels);
    zip.add("xl/workbook.xml", xlsx_workbook(sheets));
    zip.add("xl/_rels/workbook.xml.rels", xlsx_workbook_rels(sheets.size()));
    zip.add("xl/styles.xml", kStyles);
    for (std::size_t k = 1; k <= sheets.size(); ++k) {
        std::string part = xlsx_sheet(sheets[k - 1]);
        sheets[k - 1] = Sheet{};  // the sheet is no longer needed once written
        // The number has to follow the same count from 1 as the content types and the
        // relationships.
        zip.add("xl/worksheets/sheet" + format_uint(k) + ".xml", part);
    }
    return zip.finish();
}

// ---- Text helpers ------------------------------------------------------------------

std::string sheet_name(std::string_view text) {
    std::string legal;
    legal.reserve(text.size());
    // Works on whole characters, so multi-byte ones are never split: "OP10: rough/finish" becomes
    // "OP10_ rough_finish". Termination relies on decode_utf8 reporting a length of at least 1,
    // even for malformed input.
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar c = decode_utf8(text, at);
        if (replaced_in_sheet_name(c.value)) {
            legal += '_';
        } else if (!c.valid) {
            append_utf8(legal, 0xFFFD);
        } else {
            legal.append(text, at, c.length);
        }
        at += c.length;
    }
    // The cut to 31 characters has to come before the apostrophe checks, because it can leave an
    // apostrophe at the end. Spreadsheet programs refuse one at either end, so "'A'" becomes
    // "_A_".
    legal.resize(take_chars(legal, 31).size());
    if (!legal.empty() && legal.front() == '\'') legal.front() = '_';
    if (!legal.empty() && legal.back() == '\'') legal.back() = '_';
    return legal;
}

// Counts characters, not bytes: two characters of a Japanese text may take six bytes. The result
// is a view into the argument and must not outlive its storage; a short text comes back whole.
std::string_view take_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) at += decode_utf8(text, at).length;
    return text.substr(0, at);
}

// Appends to what is already in out, so the builders need no temporary strings. Quotes are escaped
// as well because sheet names go into an attribute: "A<B & C" becomes "A&lt;B &amp; C".
void append_xml_escaped(std::string& out, std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) {
            const DecodedChar c = decode_utf8(text, at);
            if (!c.valid) {
                append_utf8(out, 0xFFFD);
            } else if (c.value != 0xFFFE && c.value != 0xFFFF) {
                // U+FFFE and U+FFFF are dropped, since XML 1.0 doesn't allow them even in escaped
                // form.
                out.append(text, at, c.length);
            }
            at += c.length;
            continue;
        }
        switch (byte) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t': case '\n': case '\r': out += static_cast<char>(byte); break;
            default:
                // Other control characters are dropped for the same reason; tab, line feed and
                // carriage return are permitted and handled above.
                if (byte >= 0x20) out += static_cast<char>(byte);
                break;
        }
        ++at;
    }
}

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_xml_escaped(out, text);
    return out;
}

// Uses the number format of the cells, except that infinite and NaN values give "0" here, where a
// cell would stay without a value.
std::string number_text(double value) {
    std::string out;
    append_number_text(out, value);
    return out;
}

// Builds the letters from the last to the first and reverses them. Index 27 gives 'B', continues
// with 27 / 26 - 1 = 0 for 'A', and returns "AB".
std::string column_letters(std::size_t index) {
    std::string letters;
    for (;;) {
        letters += static_cast<char>('A' + index % 26);
        if (index < 26) break;
        // The letters have no zero digit, hence the minus one: 25 is "Z", 26 is "AA", 701 is "ZZ"
        // and 702 is "AAA".
        index = index / 26 - 1;
    }
    return std::string(letters.rbegin(), letters.rend());
}

}  // namespace tarn

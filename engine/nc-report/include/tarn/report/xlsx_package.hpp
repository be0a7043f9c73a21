#pragma once
// The spreadsheet package: in-memory worksheets written as an Office Open XML
// workbook inside a ZIP archive of stored (uncompressed) entries. Every part
// is generated as text and every entry carries the same fixed date, so equal
// sheets give byte-identical files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// ---- Worksheets -----------------------------------------------------------

enum class CellKind : std::uint8_t {
    Empty,    // nothing is written; the column still advances
    Text,     // inline string, style 0
    Header,   // inline string, bold on a shaded fill with a rule below, style 1
    Title,    // inline string, large bold, style 4
    Bold,     // inline string, bold, style 5
    Number,   // numeric value shown with one decimal, style 2
    Percent,  // a fraction shown as a percentage with one decimal, style 3
    Count,    // numeric value shown as a whole number, style 6
};

// One cell. The text kinds use `text`, Number, Percent and Count use `number`.
struct Cell {
    CellKind kind = CellKind::Empty;
    std::string text;
    double number = 0.0;

    static Cell empty() { return Cell{}; }
    static Cell of_text(CellKind kind, std::string text) { return Cell{kind, std::move(text), 0.0}; }
    static Cell of_number(CellKind kind, double value) { return Cell{kind, {}, value}; }
};

using SheetRow = std::vector<Cell>;

struct Sheet {
    std::string name;            // already legal (see sheet_name)
    std::vector<double> widths;  // column 1, 2, ... in character units; may be empty
    std::vector<SheetRow> rows;  // row n of the list is spreadsheet row n (1-based)
    bool freeze_header = false;  // keep the first row visible
};

// ---- The ZIP container ----------------------------------------------------

// The ZIP CRC-32 (reflected polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view data);

struct ZipEntry {
    std::string name;
    std::uint32_t size = 0;    // data bytes, stored as they are
    std::uint32_t offset = 0;  // of the local file header from the start of the archive
    std::uint32_t crc = 0;
};

// An archive of stored entries built in one growing buffer.
class StoredZip {
public:
    StoredZip();

    // Appends the local file header, the name and the data.
    void add(std::string_view name, std::string_view data);

    // Appends the central directory and the end record and hands the archive
    // over; the StoredZip is empty afterwards.
    std::vector<std::uint8_t> finish();

    const std::vector<ZipEntry>& entries() const { return entries_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::vector<ZipEntry> entries_;
};

// ---- The workbook parts ---------------------------------------------------

// The whole package: the five fixed parts and one worksheet per sheet, in
// sheet order. The list must hold at least one sheet.
std::vector<std::uint8_t> write_package(std::vector<Sheet> sheets);

std::string xlsx_content_types(std::size_t sheet_count);
std::string xlsx_workbook(std::span<const Sheet> sheets);
std::string xlsx_workbook_rels(std::size_t sheet_count);
std::string xlsx_sheet(const Sheet& sheet);

// A legal tab name from any text: * / : ? [ \ ] and control characters become
// "_", an invalid UTF-8 sequence becomes U+FFFD and the non-characters U+FFFE
// and U+FFFF become "_"; the result is cut to 31 characters, and an
// apostrophe at either end becomes "_". Uniqueness is the caller's.
std::string sheet_name(std::string_view text);

// The first `count` characters (Unicode scalar values; an invalid byte counts
// as one) of the text; all of it when it is shorter.
std::string_view take_chars(std::string_view text, std::size_t count);

// The text as XML character data or attribute value: & < > " ' become
// entities, control characters other than TAB, LF and CR are dropped, an
// invalid UTF-8 sequence becomes U+FFFD and U+FFFE / U+FFFF are dropped.
std::string xml_escape(std::string_view text);
void append_xml_escaped(std::string& out, std::string_view text);

// Plain decimal with at most six decimals, trailing zeros removed; NaN and
// infinities give "0".
std::string number_text(double value);

// Column letters of a 0-based column index: 0 A, 25 Z, 26 AA, 702 AAA.
std::string column_letters(std::size_t index);

}  // namespace tarn

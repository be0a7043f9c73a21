#include "tarn/report/xlsx_package.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tarn/core/unicode.hpp"
#include "zip_reader.hpp"

namespace tarn {
namespace {

using test_zip::read16;
using test_zip::read32;

// Bit-at-a-time reference for the table-driven CRC.
std::uint32_t reference_crc(std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : data) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

TEST(Crc32, KnownValuesAndEveryTailLength) {
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
    std::string data;
    for (int i = 0; i < 300; ++i) data += static_cast<char>((i * 131 + 7) & 0xFF);
    for (std::size_t n = 0; n <= data.size(); n += (n < 40 ? 1 : 37)) {
        EXPECT_EQ(crc32(std::string_view(data).substr(0, n)), reference_crc(std::string_view(data).substr(0, n)))
            << n << " bytes";
    }
}

TEST(StoredZip, HeaderFieldsOfATwoEntryArchive) {
    StoredZip zip;
    zip.add("a.txt", "hello");
    zip.add("dir/b.xml", "");
    ASSERT_EQ(zip.entries().size(), 2u);
    const std::vector<std::uint8_t> bytes = zip.finish();
    EXPECT_TRUE(zip.entries().empty());

    // Local headers: 30 bytes, name, data.
    const std::size_t second = 30 + 5 + 5;
    struct Local {
        std::size_t at;
        std::string name;
        std::string data;
    };
    for (const Local& local : {Local{0, "a.txt", "hello"}, Local{second, "dir/b.xml", ""}}) {
        SCOPED_TRACE(local.name);
        const std::size_t at = local.at;
        EXPECT_EQ(read32(bytes, at), 0x04034B50u);
        EXPECT_EQ(read16(bytes, at + 4), 20u);
        EXPECT_EQ(read16(bytes, at + 6), 0u);
        EXPECT_EQ(read16(bytes, at + 8), 0u);
        EXPECT_EQ(read16(bytes, at + 10), 0u);
        EXPECT_EQ(read16(bytes, at + 12), 0x0021u);
        EXPECT_EQ(read32(bytes, at + 14), crc32(local.data));
        EXPECT_EQ(read32(bytes, at + 18), local.data.size());
        EXPECT_EQ(read32(bytes, at + 22), local.data.size());
        EXPECT_EQ(read16(bytes, at + 26), local.name.size());
        EXPECT_EQ(read16(bytes, at + 28), 0u);
        EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 30),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + 30 + local.name.size() +
                                                                          local.data.size())),
                  local.name + local.data);
    }

    // Central directory right after the last data, then the end record.
    const std::size_t directory = second + 30 + 9;
    const std::size_t directory_size = (46 + 5) + (46 + 9);
    ASSERT_EQ(bytes.size(), directory + directory_size + 22);
    struct Central {
        std::string name;
        std::uint32_t size;
        std::uint32_t crc;
        std::uint32_t offset;
    };
    std::size_t at = directory;
    for (const Central& c : {Central{"a.txt", 5, crc32("hello"), 0}, Central{"dir/b.xml", 0, 0, second}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read32(bytes, at), 0x02014B50u);
        EXPECT_EQ(read16(bytes, at + 4), 20u);
        EXPECT_EQ(read16(bytes, at + 6), 20u);
        EXPECT_EQ(read16(bytes, at + 8), 0u);
        EXPECT_EQ(read16(bytes, at + 10), 0u);
        EXPECT_EQ(read16(bytes, at + 12), 0u);
        EXPECT_EQ(read16(bytes, at + 14), 0x0021u);
        EXPECT_EQ(read32(bytes, at + 16), c.crc);
        EXPECT_EQ(read32(bytes, at + 20), c.size);
        EXPECT_EQ(read32(bytes, at + 24), c.size);
        EXPECT_EQ(read16(bytes, at + 28), c.name.size());
        for (std::size_t field = 30; field < 42; field += 2) EXPECT_EQ(read16(bytes, at + field), 0u) << field;
        EXPECT_EQ(read32(bytes, at + 38), 0u);
        EXPECT_EQ(read32(bytes, at + 42), c.offset);
        EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 46),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + 46 + c.name.size())),
                  c.name);
        at += 46 + c.name.size();
    }
    EXPECT_EQ(read32(bytes, at), 0x06054B50u);
    EXPECT_EQ(read16(bytes, at + 4), 0u);
    EXPECT_EQ(read16(bytes, at + 6), 0u);
    EXPECT_EQ(read16(bytes, at + 8), 2u);
    EXPECT_EQ(read16(bytes, at + 10), 2u);
    EXPECT_EQ(read32(bytes, at + 12), directory_size);
    EXPECT_EQ(read32(bytes, at + 16), directory);
    EXPECT_EQ(read16(bytes, at + 20), 0u);
}

std::vector<Sheet> two_sheets() {
    Sheet summary{"Summary", {24, 9.5}, {}, false};
    summary.rows.push_back({Cell::of_text(CellKind::Title, "NC <estimate> & 'more'")});
    summary.rows.push_back({});
    summary.rows.push_back({Cell::empty(), Cell::of_number(CellKind::Number, 3729.0)});
    Sheet tools{"Per tool", {}, {}, true};
    tools.rows.push_back({Cell::of_text(CellKind::Header, "Tool"), Cell::of_number(CellKind::Percent, 0.25)});
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(summary));
    sheets.push_back(std::move(tools));
    return sheets;
}

TEST(WritePackage, EntriesInOrderStoredWithFixedPartsAndByteIdenticalRepeats) {
    const std::vector<std::uint8_t> bytes = write_package(two_sheets());
    EXPECT_EQ(bytes, write_package(two_sheets()));

    const test_zip::Archive archive = test_zip::read_archive(bytes);
    ASSERT_TRUE(archive.error.empty()) << archive.error;
    const std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                            "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                            "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};
    ASSERT_EQ(archive.entries.size(), names.size());
    const std::vector<Sheet> sheets = two_sheets();
    const std::vector<std::string> expected_data = {
        xlsx_content_types(2), "", xlsx_workbook(sheets), xlsx_workbook_rels(2), "",
        xlsx_sheet(sheets[0]), xlsx_sheet(sheets[1])};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const test_zip::Entry& entry = archive.entries[i];
        EXPECT_EQ(entry.name, names[i]);
        EXPECT_EQ(entry.method, 0u);
        EXPECT_EQ(entry.crc, crc32(entry.data));
        if (!expected_data[i].empty()) {
            EXPECT_EQ(entry.data, expected_data[i]) << names[i];
        }
    }
    EXPECT_EQ(archive.entries[1].data.size(), 296u);
    EXPECT_EQ(archive.entries[4].data.size(), 1642u);  // the whole-number style added to the fixed sheet
    EXPECT_EQ(archive.entries[4].data.find("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                                           "main\">\n<numFmts count=\"2\">"),
              56u);
    EXPECT_EQ(std::count(archive.entries[4].data.begin(), archive.entries[4].data.end(), '\n'), 9);
}

TEST(WorkbookParts, ExactTextForTwoSheets) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    EXPECT_EQ(xlsx_content_types(2),
              decl +
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/xl/workbook.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                  "<Override PartName=\"/xl/styles.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                  "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                  "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                  "</Types>");
    std::vector<Sheet> sheets = two_sheets();
    sheets[1].name = "A&B";
    EXPECT_EQ(xlsx_workbook(sheets),
              decl +
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                  "<sheet name=\"Summary\" sheetId=\"1\" r:id=\"rId1\"/>"
                  "<sheet name=\"A&amp;B\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>");
    EXPECT_EQ(xlsx_workbook_rels(2),
              decl +
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet1.xml\"/>"
                  "<Relationship Id=\"rId2\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet2.xml\"/>"
                  "<Relationship Id=\"rId3\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                  "Target=\"styles.xml\"/></Relationships>");
}

TEST(WorkbookParts, SheetWithWidthsEmptyRowsAndGaps) {
    const std::vector<Sheet> sheets = two_sheets();
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    EXPECT_EQ(xlsx_sheet(sheets[0]),
              decl +
                  "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<sheetViews><sheetView workbookViewId=\"0\"></sheetView></sheetViews>"
                  "<cols><col min=\"1\" max=\"1\" width=\"24.0\" customWidth=\"1\"/>"
                  "<col min=\"2\" max=\"2\" width=\"9.5\" customWidth=\"1\"/></cols>"
                  "<sheetData><row r=\"1\"><c r=\"A1\" s=\"4\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                  "NC &lt;estimate&gt; &amp; &apos;more&apos;</t></is></c></row>"
                  "<row r=\"2\"></row>"
                  "<row r=\"3\"><c r=\"B3\" s=\"2\"><v>3729</v></c></row></sheetData></worksheet>");
    EXPECT_EQ(xlsx_sheet(sheets[1]),
              decl +
                  "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<sheetViews><sheetView workbookViewId=\"0\">"
                  "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                  "</sheetView></sheetViews>"
                  "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                  "Tool</t></is></c><c r=\"B1\" s=\"3\"><v>0.25</v></c></row></sheetData></worksheet>");

    // Every kind's style index; a row of only Empty cells is an empty row.
    Sheet kinds{"K", {}, {}, false};
    kinds.rows.push_back({Cell::of_text(CellKind::Text, "t"), Cell::of_text(CellKind::Bold, "b"),
                          Cell::of_number(CellKind::Number, 1), Cell::empty(),
                          Cell::of_text(CellKind::Header, "h")});
    kinds.rows.push_back({Cell::empty(), Cell::empty()});
    const std::string xml = xlsx_sheet(kinds);
    for (const char* piece : {"<c r=\"A1\" s=\"0\" t=\"inlineStr\">", "<c r=\"B1\" s=\"5\" t=\"inlineStr\">",
                              "<c r=\"C1\" s=\"2\"><v>1</v>", "<c r=\"E1\" s=\"1\" t=\"inlineStr\">",
                              "<row r=\"2\"></row>"}) {
        EXPECT_NE(xml.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(xml.find("D1"), std::string::npos);
}

TEST(XlsxHelpers, ColumnLetters) {
    const std::pair<std::size_t, const char*> cases[] = {{0, "A"},   {25, "Z"},  {26, "AA"},
                                                         {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [index, letters] : cases) EXPECT_EQ(column_letters(index), letters) << index;
}

TEST(XlsxHelpers, NumberText) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {3600.0, "3600"}, {0.5, "0.5"},  {1.0 / 3.0, "0.333333"}, {1.0e-7, "0"},
        {-0.0, "-0"},     {-1.0e-7, "-0"}, {-2.5, "-2.5"},        {0.0000015, "0.000002"},
        {std::nan(""), "0"}, {inf, "0"},  {-inf, "0"},           {0.0, "0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

TEST(XlsxHelpers, XmlEscape) {
    const std::pair<std::string, std::string> cases[] = {
        {"a<b&c>'d\"", "a&lt;b&amp;c&gt;&apos;d&quot;"},
        {"tab\there\nline\rcr", "tab\there\nline\rcr"},
        {std::string("v\x0B" "f\x0C" "nul") + '\0' + "\x1F" "del\x7F", "vfnuldel\x7F"},
        {"切削 ✓ 😀", "切削 ✓ 😀"},
        // Invalid UTF-8 becomes U+FFFD; the non-characters U+FFFE and U+FFFF go.
        {"bad\xC3(x\xFF", "bad\xEF\xBF\xBD(x\xEF\xBF\xBD"},
        {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"ed\xED\xA0\x80!", "ed\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
        {"no\xEF\xBF\xBE\xEF\xBF\xBFn", "non"},
        {"keep\xEF\xBF\xBD", "keep\xEF\xBF\xBD"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(xml_escape(text), escaped) << text;
}

TEST(XlsxHelpers, SheetNameAndTakeChars) {
    std::string cjk40;
    for (int i = 0; i < 40; ++i) cjk40 += "工";
    std::string cjk31;
    for (int i = 0; i < 31; ++i) cjk31 += "工";
    const std::pair<std::string, std::string> cases[] = {
        {"Where the semantic parameters came from", "Where the semantic parameters c"},
        {cjk40, cjk31},
        {"OP10: a/b\\c*d?e[f]", "OP10_ a_b_c_d_e_f_"},
        {"'quoted'", "_quoted_"},
        {"it's", "it's"},
        {"'", "_"},
        {"", ""},
        {"tab\tnul\x01", "tab_nul_"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
        {"nc\xEF\xBF\xBF", "nc_"},
        // The cut can leave an apostrophe at the end.
        {"123456789012345678901234567890'x", "123456789012345678901234567890_"},
    };
    for (const auto& [text, legal] : cases) EXPECT_EQ(sheet_name(text), legal) << text;
    EXPECT_EQ(sheet_name(cjk40).size(), 93u);

    EXPECT_EQ(take_chars("abc", 5), "abc");
    EXPECT_EQ(take_chars("abc", 0), "");
    EXPECT_EQ(take_chars("工具別", 2), "工具");
    EXPECT_EQ(take_chars("a\xFF" "bc", 2), "a\xFF");
}

// Every scalar value an XML 1.0 document may hold, and nothing that is not
// valid UTF-8.
bool xml_characters_only(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar c = decode_utf8(text, at);
        if (!c.valid) return false;
        const char32_t v = c.value;
        const bool allowed = v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
                             (v >= 0xE000 && v <= 0xFFFD) || v >= 0x10000;
        if (!allowed) return false;
        at += c.length;
    }
    return true;
}

TEST(XlsxHelpers, RandomBytesGiveWellFormedTextAndLegalSheetNames) {
    std::mt19937 random(20261212);
    // Bytes weighted towards the interesting ones: controls, markup, UTF-8
    // lead and continuation bytes, the start of U+FFFE / U+FFFF.
    static constexpr char kAscii[] = "\x00\x01\x0B\x1F\t\n\r<>&'\"*/:?[]\\ aZ~\x7F";
    const std::string pool = std::string(kAscii, sizeof kAscii - 1) +
                             "\x80\xBF\xC0\xC3\xE2\xED\xEF\xF0\xF4\xF8\xFF\xBE\xBF\xA0工";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 48);
        for (int i = 0; i < length; ++i) text += pool[random() % pool.size()];
        const std::string escaped = xml_escape(text);
        ASSERT_TRUE(xml_characters_only(escaped)) << round;
        EXPECT_EQ(escaped.find_first_of("<>\"'"), std::string::npos) << round;
        for (std::size_t amp = escaped.find('&'); amp != std::string::npos; amp = escaped.find('&', amp + 1)) {
            const std::string_view rest = std::string_view(escaped).substr(amp);
            EXPECT_TRUE(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;") ||
                        rest.starts_with("&quot;") || rest.starts_with("&apos;"))
                << round;
        }

        const std::string name = sheet_name(text);
        ASSERT_TRUE(xml_characters_only(name)) << round;
        EXPECT_LE(count_chars(name), 31u);
        EXPECT_EQ(name.empty(), text.empty());
        EXPECT_EQ(name.find_first_of("*/:?[]\\"), std::string::npos) << round;
        // Nothing of a legal name is dropped when it is written.
        std::size_t written = 0;
        for (const char c : name) {
            written += c == '&' ? 5 : (c == '<' || c == '>') ? 4 : (c == '\'' || c == '"') ? 6 : 1;
        }
        EXPECT_EQ(xml_escape(name).size(), written) << round;
        if (!name.empty()) {
            EXPECT_NE(name.front(), '\'');
            EXPECT_NE(name.back(), '\'');
        }
    }
}

}  // namespace
}  // namespace tarn

/*
 * Checks the TOML reader from text to result: exact error messages with their line numbers, the
 * kind and value given to bare values, string escapes, and the tables built from sections. Most
 * tests pass a whole text to parse_toml and either compare the displayed error or look values up
 * from the root table. The last test calls the lexing and inserting helpers directly, with a line
 * number passed in by hand. Messages are compared in full, so a change of wording or punctuation
 * in the parser has to be repeated here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tarn/config/toml.hpp"

namespace tarn {
namespace {

// A text that parses yields "<ok>", so a missing error shows up as an ordinary string mismatch and
// error() is not called on a successful result.
std::string syntax_error(std::string_view text) {
    auto result = parse_toml(text);
    if (result.ok()) return "<ok>";
    return result.error().display();
}

// Null means either that the key is absent or that its value is not a scalar. The pointer leads
// into the parsed table, so the parse result must outlive it.
const TomlScalar* root_scalar(const TomlTable& root, std::string_view key) {
    const TomlValue* value = root.find(key);
    return value != nullptr ? value->as_scalar() : nullptr;
}

// Both views are built from string literals, so they stay valid throughout, but a NUL byte inside
// a literal would cut the text short there.
struct SyntaxCase {
    std::string_view text;
    std::string_view expected;
};

// One case per message, in the order of the checks. Earlier lines are
// comments, blanks and CR LF ends, which all count.
TEST(TomlSyntax, EveryMessageWithItsLine) {
    const SyntaxCase cases[] = {
        {"# c\n\na = \"x\n", "第 3 行：字串沒有以 `\"` 結束"},
        {"a = 1\r\n\r\n[axes\r\n", "第 3 行：區段標題沒有以 `]` 結束"},
        {"[[axes]\n", "第 1 行：區段標題沒有以 `]]` 結束"},
        {"# x\n[ ]\n", "第 2 行：區段名稱是空的"},
        {"\n\n\n\n[a.b]\n",
         "第 5 行：不支援巢狀區段 `[a.b]`。機台設定檔只用得到單層區段 —— 多支援一種寫法就多一種對不齊的可能"},
        {"[a]]\n", "第 1 行：區段名稱 `a]` 含有不支援的字元（只接受英數字、`_`、`-`）"},
        {"axes = 1\n[[axes]]\n", "第 2 行：`axes` 先前已經是一個 [axes]，不能再用 [[axes]]"},
        {"hello\n", "第 1 行：看不懂這一行：`hello`。設定檔的每一行不是註解、區段標題，就是 `鍵 = 值`"},
        {" = 1\n", "第 1 行：`=` 左邊沒有鍵名"},
        {"a.b = 1\n", "第 1 行：不支援點式鍵 `a.b`。請改用 [區段] 的寫法"},
        {"\"a\" = 1\n", "第 1 行：鍵名 `\"a\"` 含有不支援的字元（只接受英數字、`_`、`-`）"},
        {"a =   # nothing\n", "第 1 行：`=` 右邊沒有值"},
        {"a = 'x'\n", "第 1 行：不支援字面字串（單引號）。請改用雙引號"},
        {"a = [1, 2]\n", "第 1 行：不支援陣列值。機台設定檔用 [[區段]] 表達重複的東西（例如多個軸）"},
        {"a = {b = 1}\n", "第 1 行：不支援行內表格"},
        {"a = \"\\q\"\n", "第 1 行：不支援的跳脫字元 `\\q`"},
        {"a = \"x\" \"y\"\n", "第 1 行：字串結束之後還有東西：`\"y\"`"},
        {"a = \"x\\\"\n", "第 1 行：字串沒有以 `\"` 結束"},
        {"a = \"\n", "第 1 行：字串沒有以 `\"` 結束"},
        {"a = _\n", "第 1 行：看不懂這個值：`_`"},
        {"a = 1.2.3\n", "第 1 行：看不懂這個數值：`1.2.3`"},
        {"a = 0x10\n", "第 1 行：看不懂這個值：`0x10`。字串要加雙引號，數值不能有多餘的符號"},
        {"a = 1\n# again\na = 2\n", "第 3 行：鍵 `a` 重複定義"},
        {"[canned]\n[canned]\n", "第 2 行：鍵 `canned` 重複定義"},
        {"[[axes]]\n[axes]\n", "第 2 行：鍵 `axes` 重複定義"},
        {"[[axes]]\nname = 1\nname = 2\n", "第 3 行：鍵 `name` 重複定義"},
        // A byte-order mark is skipped only at the very start.
        {"schema = 1\n\xEF\xBB\xBF" "a = 1\n", "第 2 行：鍵名 `\xEF\xBB\xBF" "a` 含有不支援的字元（只接受英數字、`_`、`-`）"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFschema = 1\n", "第 1 行：鍵名 `\xEF\xBB\xBFschema` 含有不支援的字元（只接受英數字、`_`、`-`）"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which row
    // failed.
    for (const SyntaxCase& c : cases) {
        EXPECT_EQ(syntax_error(c.text), c.expected) << c.text;
    }
}

TEST(TomlSyntax, StringAtEndWithBackslashAndUnicodeEscape) {
    // The comment scan already rejects a string that ends in a lone backslash;
    // lex_value-level checks of strings are reached through the key line.
    EXPECT_EQ(syntax_error("a = \"x\\\n"), "第 1 行：字串沒有以 `\"` 結束");
    // The message names just the character after the backslash; the four hex digits are not part
    // of it.
    EXPECT_EQ(syntax_error("a = \"\\u00e9\"\n"), "第 1 行：不支援的跳脫字元 `\\u`");
    // é takes more than one byte in UTF-8, so the message must quote the whole character; cutting
    // after one byte would leave broken text.
    EXPECT_EQ(syntax_error("a = \"\\é\"\n"), "第 1 行：不支援的跳脫字元 `\\é`");
}

// An empty error marks a row that must parse. When error is set, kind and number are not looked
// at, so their values in those rows carry no meaning.
struct RouteCase {
    std::string_view text;
    TomlScalar::Kind kind;
    double number;                // Integer or Float value; NaN for "is NaN"
    std::string_view error = "";  // expected display when the value fails
};

// Failing rows also reveal the route by their wording. True and yes contain an e and get the
// number message of the floating-point reading, while NaN and Infinity have neither e nor a point
// and get the general one. Lower-case inf, infinity and nan are accepted. 9223372036854775808 is
// one above the largest signed 64-bit integer and is an error; it does not fall back to a float.
TEST(TomlValues, RoutingOfBareValues) {
    const double nan = std::nan("");
    const double inf = INFINITY;
    const RouteCase cases[] = {
        {"42", TomlScalar::Kind::Integer, 42},
        {"-7", TomlScalar::Kind::Integer, -7},
        {"+7", TomlScalar::Kind::Integer, 7},
        {"3.0", TomlScalar::Kind::Float, 3.0},
        {"1e3", TomlScalar::Kind::Float, 1000.0},
        {"1.5E5", TomlScalar::Kind::Float, 150000.0},
        {"156_250", TomlScalar::Kind::Integer, 156250},
        {"_1000_", TomlScalar::Kind::Integer, 1000},
        {"5.", TomlScalar::Kind::Float, 5.0},
        {".5", TomlScalar::Kind::Float, 0.5},
        {"inf", TomlScalar::Kind::Float, inf},
        {"-inf", TomlScalar::Kind::Float, -inf},
        {"infinity", TomlScalar::Kind::Float, inf},
        {"nan", TomlScalar::Kind::Float, nan},
        {"-9223372036854775808", TomlScalar::Kind::Integer, -9223372036854775808.0},
        {"NaN", TomlScalar::Kind::Integer, 0, "第 1 行：看不懂這個值：`NaN`。字串要加雙引號，數值不能有多餘的符號"},
        {"Infinity", TomlScalar::Kind::Integer, 0,
         "第 1 行：看不懂這個值：`Infinity`。字串要加雙引號，數值不能有多餘的符號"},
        {"True", TomlScalar::Kind::Float, 0, "第 1 行：看不懂這個數值：`True`"},
        // The upper-case E routes TRUE to the floating-point reading.
        {"TRUE", TomlScalar::Kind::Float, 0, "第 1 行：看不懂這個數值：`TRUE`"},
        {"yes", TomlScalar::Kind::Float, 0, "第 1 行：看不懂這個數值：`yes`"},
        {"0x10", TomlScalar::Kind::Integer, 0, "第 1 行：看不懂這個值：`0x10`。字串要加雙引號，數值不能有多餘的符號"},
        {"9223372036854775808", TomlScalar::Kind::Integer, 0,
         "第 1 行：看不懂這個值：`9223372036854775808`。字串要加雙引號，數值不能有多餘的符號"},
        {"1 000", TomlScalar::Kind::Integer, 0, "第 1 行：看不懂這個值：`1 000`。字串要加雙引號，數值不能有多餘的符號"},
        {"1e", TomlScalar::Kind::Float, 0, "第 1 行：看不懂這個數值：`1e`"},
        {".", TomlScalar::Kind::Float, 0, "第 1 行：看不懂這個數值：`.`"},
    };
    for (const RouteCase& c : cases) {
        const std::string text = "v = " + std::string(c.text) + "\n";
        auto result = parse_toml(text);
        // Error rows end here, because the checks below read a value that a failed parse does not
        // have.
        if (!c.error.empty()) {
            ASSERT_FALSE(result.ok()) << c.text;
            EXPECT_EQ(result.error().display(), c.error);
            continue;
        }
        // ASSERT leaves the whole test, so the rows after a failing one are not tried.
        ASSERT_TRUE(result.ok()) << c.text << ": " << result.error().display();
        const TomlScalar* scalar = root_scalar(*result, "v");
        ASSERT_NE(scalar, nullptr);
        ASSERT_EQ(scalar->kind(), c.kind) << c.text;
        if (c.kind == TomlScalar::Kind::Integer) {
            // The cast loses nothing for these rows: the largest magnitude, 9223372036854775808,
            // is a power of two and exact as a double. A new row beyond 2^53 could be rounded and
            // hide a wrong digit.
            EXPECT_EQ(static_cast<double>(*scalar->as_integer()), c.number) << c.text;
        } else if (std::isnan(c.number)) {
            // NaN is unequal to itself, so EXPECT_EQ could not pass here.
            EXPECT_TRUE(std::isnan(*scalar->as_float())) << c.text;
        } else {
            EXPECT_EQ(*scalar->as_float(), c.number) << c.text;
        }
    }
}

TEST(TomlValues, BooleansAndStrings) {
    auto result = parse_toml(
        "t = true\n"
        "f = false\n"
        "s = \"a#b\"  # a comment\n"
        "e = \"tab\\there\\n\\\\\\\"\\0\\r\"\n"
        "u = \"軸\t \xFF\"\n"
        "empty = \"\"\n");
    ASSERT_TRUE(result.ok()) << result.error().display();
    EXPECT_EQ(*root_scalar(*result, "t")->as_bool(), true);
    EXPECT_EQ(*root_scalar(*result, "f")->as_bool(), false);
    // The # stands inside the quotes and belongs to the string; the one after the closing quote
    // starts a comment.
    EXPECT_EQ(*root_scalar(*result, "s")->as_string(), "a#b");
    // The length is given because the string holds a NUL: without it the constructor would stop
    // after the quote, at 11 of the 13 bytes.
    EXPECT_EQ(*root_scalar(*result, "e")->as_string(), std::string("tab\there\n\\\"\0\r", 13));
    // Invalid UTF-8 is kept as it is.
    EXPECT_EQ(*root_scalar(*result, "u")->as_string(), "軸\t \xFF");
    EXPECT_EQ(*root_scalar(*result, "empty")->as_string(), "");
}

// The nearest double, independent of any locale; beyond the range is infinite.
TEST(TomlValues, DecimalConversion) {
    auto result = parse_toml("a = 0.1\nb = 5e-324\nc = 1e400\nd = 9007199254740993.0\ne = -1e400\n");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*root_scalar(*result, "a")->as_float(), 0.1);
    // Both spellings round to the smallest positive subnormal double, so a conversion that flushes
    // tiny values to zero fails here.
    EXPECT_EQ(*root_scalar(*result, "b")->as_float(), 4.9406564584124654e-324);
    EXPECT_EQ(*root_scalar(*result, "c")->as_float(), INFINITY);
    // 9007199254740993 is 2^53 + 1, halfway between two neighbouring doubles.
    EXPECT_EQ(*root_scalar(*result, "d")->as_float(), 9007199254740992.0);  // ties to even
    EXPECT_EQ(*root_scalar(*result, "e")->as_float(), -INFINITY);
    // 9007199254740993 as an integer keeps every digit.
    auto integer = parse_toml("a = 9007199254740993\n");
    ASSERT_TRUE(integer.ok());
    // Compared as integers, since going through double would turn the last digit into 2.
    EXPECT_EQ(*root_scalar(*integer, "a")->as_integer(), 9007199254740993);
}

TEST(TomlDocument, SectionsArraysAndLines) {
    const std::string_view text =
        "schema = 1\r\n"          // 1
        "# comment\r\n"           // 2
        "[[axes]]\r\n"            // 3
        "name = \"X\"\r\n"        // 4
        "\r\n"                    // 5
        "[  canned  ]\n"          // 6
        "peck_clearance = 2\n"    // 7
        "id = \"late\"\n"         // 8: sticks to [canned]
        "[[ axes ]]\n"            // 9: second table of axes, not adjacent
        "name = \"Y\"\n"          // 10
        "kind = \"linear\"";      // 11, no final line feed
    auto result = parse_toml(text);
    ASSERT_TRUE(result.ok()) << result.error().display();
    const TomlTable& root = *result;
    // Stops the test before the indexing below could run past the end of entries.
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root.entries[0].key, "schema");
    EXPECT_EQ(root.entries[1].key, "axes");
    EXPECT_EQ(root.entries[2].key, "canned");
    EXPECT_EQ(root.lines, (std::vector<std::uint32_t>{1, 3, 6}));

    const auto* axes = root.find("axes")->as_table_array();
    ASSERT_NE(axes, nullptr);
    ASSERT_EQ(axes->size(), 2u);
    EXPECT_EQ(*(*axes)[0].find("name")->as_scalar()->as_string(), "X");
    EXPECT_EQ((*axes)[0].lines, (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(*(*axes)[1].find("name")->as_scalar()->as_string(), "Y");
    EXPECT_EQ((*axes)[1].lines, (std::vector<std::uint32_t>{10, 11}));

    const TomlTable* canned = root.find("canned")->as_table();
    ASSERT_NE(canned, nullptr);
    ASSERT_NE(canned->find("id"), nullptr);
    // The blank line and comment before a header still count, which puts the two keys at 7 and 8.
    EXPECT_EQ(canned->lines, (std::vector<std::uint32_t>{7, 8}));
}

TEST(TomlDocument, EmptyAndCommentOnlyTextsGiveEmptyRoots) {
    // Covers text without a final line feed, a line of spaces alone, and a comment after a tab.
    for (std::string_view text : {"", "\n\n", "# only\n   \n\t# more", "\r\n"}) {
        auto result = parse_toml(text);
        ASSERT_TRUE(result.ok()) << text;
        EXPECT_TRUE(result->empty());
    }
}

// Some editors start a saved file with a byte-order mark: it is read past,
// and the lines count as without it.
TEST(TomlDocument, LeadingByteOrderMarkIsSkipped) {
    auto marked = parse_toml("\xEF\xBB\xBFschema = 1\n[canned]\nid = \"x\"\n");
    ASSERT_TRUE(marked.ok()) << marked.error().display();
    const TomlScalar* schema = root_scalar(*marked, "schema");
    ASSERT_NE(schema, nullptr);
    // The mark adds no line: id is on the third line, as it would be without it.
    EXPECT_EQ(marked->find("canned")->as_table()->lines, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(syntax_error("\xEF\xBB\xBF\n\n[a\n"), "第 3 行：區段標題沒有以 `]` 結束");
    auto alone = parse_toml("\xEF\xBB\xBF");
    ASSERT_TRUE(alone.ok());
    EXPECT_TRUE(alone->empty());
}

TEST(TomlDocument, SameKeyInTwoTablesOfOneArray) {
    // Duplicates are judged per table. Each [[axes]] opens a fresh one, so name is free again,
    // whereas repeating it under a single header is an error.
    EXPECT_TRUE(parse_toml("[[axes]]\nname = 1\n[[axes]]\nname = 2\n").ok());
}

TEST(TomlHelpers, SectionHeaderAndInsertEntry) {
    // The helper receives the text after the opening brackets, the closing token to look for and
    // the line for errors. Blanks around the name and after the token are dropped.
    EXPECT_EQ(*lex_section_header(" axes ]]  ", "]]", 4), "axes");
    auto bad = lex_section_header("axes]", "]]", 4);
    ASSERT_FALSE(bad.ok());
    // The line is held apart from the message; display() joins them, as the 第 9 行 text below
    // shows.
    EXPECT_EQ(bad.error().line, 4u);
    EXPECT_EQ(bad.error().message, "區段標題沒有以 `]]` 結束");

    TomlTable table;
    EXPECT_TRUE(insert_entry(table, "a", TomlValue{TomlScalar{true}}, 2).ok());
    auto twice = insert_entry(table, "a", TomlValue{TomlScalar{false}}, 9);
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().display(), "第 9 行：鍵 `a` 重複定義");
    // The refused insert must leave the table as it was: a stray 9 here would put lines out of
    // step with entries.
    EXPECT_EQ(table.lines, (std::vector<std::uint32_t>{2}));

    // The underscore is dropped and the point makes it a float, so 1_0.5 reads as 10.5.
    auto number = lex_value("1_0.5", 1);
    ASSERT_TRUE(number.ok());
    EXPECT_EQ(*number->as_float(), 10.5);
}

}  // namespace
}  // namespace tarn

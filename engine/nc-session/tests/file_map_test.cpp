/*
 * Checks parse_file_map, which turns tab-separated text of name, first line and line count into a
 * FileMap. One table holds accepted texts with the entries they must give, the other rejected
 * texts with the exact error. Together they fix the order of the parser's steps: the line ending
 * goes first, white-space lines are skipped, and then tabs divide what is left.
 */
#include <gtest/gtest.h>

#include <string>

#include "../src/file_map.hpp"

namespace tarn {
namespace {

const FileMap kTwoFiles = {{"a.nc", 1, 10}, {"b.nc", 11, 5}};

TEST(FileMap, ReadsEntriesInLineOrder) {
    const struct {
        const char* name;
        std::string text;
        // For "\t \r\n" this gains no entry despite its tab, while "\t3\t4" does, with an empty
        // name: only a line that is white space throughout is skipped.
        FileMap expected;
    } cases[] = {
        {"lf", "a.nc\t1\t10\nb.nc\t11\t5\n", kTwoFiles},
        {"crlf", "a.nc\t1\t10\r\nb.nc\t11\t5\r\n", kTwoFiles},
        {"no final line feed", "a.nc\t1\t10\nb.nc\t11\t5", kTwoFiles},
        {"blank and white-space lines", "\na.nc\t1\t10\n   \n\t \r\nb.nc\t11\t5\n\n", kTwoFiles},
        {"plus signs", "a.nc\t+1\t+10\nb.nc\t11\t5\n", kTwoFiles},
        {"fields after a third tab", "a.nc\t1\t10\textra\nb.nc\t11\t5\t\t\n", kTwoFiles},
        {"name kept as written", " C:\\parts\\a b.nc \t0\t4294967295\n", {{" C:\\parts\\a b.nc ", 0, 4294967295u}}},
        {"empty name", "\t3\t4\n", {{"", 3, 4}}},
        {"empty text", "", {}},
        {"blank lines only", "\n  \r\n\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<FileMap> map = parse_file_map(c.text);
        // Stops the test here on failure, since *map below needs a parsed value.
        ASSERT_TRUE(map.ok()) << map.error().text;
        EXPECT_EQ(*map, c.expected);
    }
}

TEST(FileMap, FirstBadLineFailsWithTheLineQuoted) {
    // Expected when a line has fewer than two tabs; spaces do not divide fields.
    const std::string format = "檔案對照表的這一行格式不對：";
    // Expected when both tabs are there but a number field is empty, signed minus, padded or above
    // 4294967295.
    const std::string number = "檔案對照表的行號不是數字：";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"a.nc\t1\n", format + "a.nc\t1"},
        {"a.nc\t1\t10\nb.nc\r\n", format + "b.nc"},
        {"a.nc 1 10\n", format + "a.nc 1 10"},
        {"a.nc\tx\t10\n", number + "a.nc\tx\t10"},
        {"a.nc\t1\t\r\n", number + "a.nc\t1\t"},
        {"a.nc\t\t10\n", number + "a.nc\t\t10"},
        {"a.nc\t-1\t10\n", number + "a.nc\t-1\t10"},
        {"a.nc\t1\t+\n", number + "a.nc\t1\t+"},
        {"a.nc\t++1\t10\n", number + "a.nc\t++1\t10"},
        {"a.nc\t 1\t10\n", number + "a.nc\t 1\t10"},
        {"a.nc\t1\t10 \n", number + "a.nc\t1\t10 "},
        {"a.nc\t1\t4294967296\n", number + "a.nc\t1\t4294967296"},
        {"a.nc\t1\t99999999999999999999999\n", number + "a.nc\t1\t99999999999999999999999"},
        {"a.nc\t1.5\t10\n", number + "a.nc\t1.5\t10"},
        // A CR that does not precede a line feed stays part of the line.
        {"a.nc\t1\t10\r", number + "a.nc\t1\t10\r"},
        // The first bad line wins.
        {"a.nc\tx\t1\nb.nc\t1\n", number + "a.nc\tx\t1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<FileMap> map = parse_file_map(c.text);
        ASSERT_FALSE(map.ok());
        EXPECT_EQ(map.error().text, c.error);
    }
}

}  // namespace
}  // namespace tarn

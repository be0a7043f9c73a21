#include <gtest/gtest.h>

#include "cli_test_support.hpp"
#include "tarn/config/templates.hpp"

namespace tarn::cli {
namespace {

using testing::lines_of;
using testing::run_words;

TEST(Machines, ListingLineByLine) {
    const testing::RunResult r = run_words({"machines"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(r.out);
    // Heading, 11 templates of four lines, the class heading, 3 classes of three lines, 3 closing lines.
    ASSERT_EQ(lines.size(), 2u + 11u * 4u + 2u + 3u * 3u + 3u);
    EXPECT_EQ(lines[0], "內建構型範本（每個數值都是同級機台的合理假設值，不是任何一台機器的實測）");
    EXPECT_EQ(lines[1], "");
    const char* ids[] = {"3axis", "4axis-head", "4axis-table", "4axis-table-c", "5axis-table-table",
                         "5axis-head-table", "5axis-head-head", "5axis-table-table-bc", "5axis-head-table-ac",
                         "5axis-head-head-ca", "5axis-head-head-ab"};
    for (std::size_t i = 0; i < 11; ++i) {
        const std::size_t at = 2 + 4 * i;
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(lines[at], std::string("  ") + ids[i] + (i == 0 ? " （預設）" : ""));
        ASSERT_EQ(templates()[i].id, ids[i]);
        EXPECT_EQ(lines[at + 1], "    " + std::string(templates()[i].name.zh));
        EXPECT_EQ(lines[at + 2], "    " + std::string(templates()[i].suits.zh));
        EXPECT_EQ(lines[at + 3], "");
    }
    std::size_t at = 2 + 44;
    EXPECT_EQ(lines[at++], "級別 —— 接在構型後面用 `+` 相乘，決定尺寸與快慢（不加就是 +general）");
    EXPECT_EQ(lines[at++], "");
    const std::vector<std::string> classes = {
        "  +compact", "    小型高速\u3000快速移動 40~60 m/min", "",
        "  +general （預設）", "    一般\u3000快速移動 30~40 m/min", "",
        "  +large", "    大型重切削\u3000快速移動 20~30 m/min · 加速度低、換刀慢", "",
    };
    for (const std::string& line : classes) EXPECT_EQ(lines[at++], line);
    EXPECT_EQ(lines[at++], "用法：tarn estimate prog.nc --machine <識別碼>[+<級別>]");
    EXPECT_EQ(lines[at++], "      例：--machine 5axis-trunnion+large");
    EXPECT_EQ(lines[at++], "要貼近自己的機台：複製 machines/templates/ 底下對應的檔案，改成自己機台的參數");
    EXPECT_TRUE(r.out.ends_with("的參數\n"));
}

TEST(Machines, ExtraWordsIgnored) {
    const testing::RunResult plain = run_words({"machines"});
    const testing::RunResult extra = run_words({"machines", "--machine", "x", "more"});
    EXPECT_EQ(extra.status, 0);
    EXPECT_EQ(extra.out, plain.out);
    // Ignored, but named: the listing reads no option.
    EXPECT_EQ(extra.err, "不認得的選項 --machine，已略過\n");
}

}  // namespace
}  // namespace tarn::cli

// `tarn batch` and `tarn watch` from the command line: arguments, messages
// and statuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_test_support.hpp"
#include "tarn/cli/batch.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;
using testing::run_words;

TEST(BatchCommand, UsageAndNothingFound) {
    const std::string usage = std::string(kUsageText) + "\n";
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"batch"}, {"batch", "--machine", "3axis"}, {"batch", "--csv", "x.csv", "--verbose"}, {"watch"},
             {"watch", "--interval"}}) {
        const testing::RunResult r = run_words(words);
        EXPECT_EQ(r.status, 2) << words.size();
        const std::string expected = words.back() == "--verbose"    ? "不認得的選項 --verbose，已略過\n" + usage
                                     : words.back() == "--interval" ? "--interval 後面少了值 —— 要寫成 --interval <值>\n"
                                                                    : usage;
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.out, "");
    }

    testing::TempDir dir;
    dir.write("a.doc", "M30\n");
    const testing::RunResult none = run_words({"batch", dir.path(), "--ext", ".NC, mpf"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "沒有找到任何程式（副檔名：nc、mpf）。\n用 --ext 指定其他副檔名，例如 --ext nc,prg\n");
    EXPECT_EQ(none.out, "");
}

TEST(BatchCommand, MachineAndController) {
    testing::TempDir dir;
    const std::string program = dir.write("a.nc", "G0 X1\nM30\n");

    const testing::RunResult bad_machine = run_words({"batch", program, "--machine", dir.path() + "/none.toml"});
    EXPECT_EQ(bad_machine.status, 1);
    EXPECT_TRUE(bad_machine.err.starts_with("機台設定檔有問題：")) << bad_machine.err;
    EXPECT_EQ(bad_machine.out, "");

    const testing::RunResult bad_controller = run_words({"batch", program, "--controller", "okuma"});
    EXPECT_EQ(bad_controller.status, 2);
    EXPECT_TRUE(bad_controller.err.ends_with("不認得的控制器「okuma」—— 只能是 fanuc、siemens、heidenhain\n"))
        << bad_controller.err;
    EXPECT_EQ(bad_controller.out, "");

    const testing::RunResult watch_controller = run_words({"watch", dir.path(), "--controller", "okuma"});
    EXPECT_EQ(watch_controller.status, 2);
    EXPECT_EQ(watch_controller.err, "不認得的控制器「okuma」—— 只能是 fanuc、siemens、heidenhain\n");
}

TEST(BatchCommand, TableAndCsv) {
    testing::TempDir dir;
    dir.write("b.nc", "G0 X10\nG1 X20 F600\nM30\n");
    dir.write("a.mpf", "G0 X10\nM99\n");
    const std::string csv = dir.path() + "/out.csv";
    const testing::RunResult r =
        run_words({"batch", dir.path() + "/", "--csv", csv, "--machine", "3axis+large", "--controller", "siemens"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> err = testing::lines_of(r.err);
    ASSERT_EQ(err.size(), 2u) << r.err;
    EXPECT_TRUE(err[0].starts_with("機台 ")) << err[0];
    EXPECT_TRUE(err[0].ends_with("（T0 控制器族預設）· 2 支程式")) << err[0];
    EXPECT_EQ(err[1], "CSV 已寫入 " + csv);
    const std::vector<std::string> out = testing::lines_of(r.out);
    ASSERT_EQ(out.size(), 6u) << r.out;
    EXPECT_TRUE(out[2].starts_with("a.mpf   ")) << out[2];
    EXPECT_TRUE(out[2].ends_with("無 M02／M30，可能是子程式檔")) << out[2];
    EXPECT_TRUE(out[3].starts_with("b.nc    ")) << out[3];
    EXPECT_TRUE(out[5].starts_with("合計 2 支、")) << out[5];
    EXPECT_EQ(testing::lines_of(testing::read_file(csv)).size(), 3u);
}

// One file reached by two spellings of its folder is one row; a root that is
// not there is named and the others still run.
TEST(BatchCommand, DuplicatesAndMissingRoots) {
    testing::TempDir dir;
    fs::create_directories(dir.path() + "/shop/sub");
    dir.write("shop/a.nc", "G0 X10\nG1 X20 F600\nM30\n");
    dir.write("shop/sub/b.h", "BEGIN PGM B MM\nL X+10 FMAX\nEND PGM B MM\n");
    fs::create_directory_symlink(dir.path() + "/shop", dir.path() + "/link");
    const std::string csv = dir.path() + "/out.csv";
    const testing::RunResult r = testing::run_binary(
        {"batch", "shop", "./shop", "link/", "shop/a.nc", "nothere", "--csv", csv}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> err = testing::lines_of(r.err);
    ASSERT_GE(err.size(), 2u) << r.err;
    EXPECT_EQ(err[0], "讀不到 nothere：No such file or directory");
    EXPECT_TRUE(err[1].ends_with("· 2 支程式")) << err[1];
    const std::vector<std::string> rows = testing::lines_of(testing::read_file(csv));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[1].starts_with("shop/a.nc,")) << rows[1];
    EXPECT_TRUE(rows[2].starts_with("shop/sub/b.h,")) << rows[2];
    EXPECT_TRUE(r.out.find("合計 2 支、") != std::string::npos) << r.out;

    const testing::RunResult none = testing::run_binary({"batch", "nothere", "gone.nc"}, dir.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.starts_with("讀不到 nothere：No such file or directory\n讀不到 gone.nc：No such file or directory\n"
                                     "沒有找到任何程式"))
        << none.err;
}

// Each file is read in the family its extension names, unless the command
// line or the machine names one: the row equals the one under --controller.
TEST(BatchCommand, FamilyByExtension) {
    testing::TempDir dir;
    dir.write("p.h", "BEGIN PGM P MM\nTOOL CALL 1 Z S3000\nL X+0 Y+0 Z+5 R0 FMAX M3\n"
                                           "L Z-1 F200\nL X+50 F500\nL Z+50 FMAX\nM30\nEND PGM P MM\n");
    dir.write("p.mpf", "G0 X0 Y0 Z5\nG1 Z-1 F200\nG1 X50 F500\nM30\n");
    const auto total = [](const testing::RunResult& r, const std::string& name) {
        for (const std::string& line : testing::lines_of(r.out)) {
            if (line.starts_with(name)) return line;
        }
        return std::string("no row for ") + name;
    };
    const std::string d = dir.path();
    const testing::RunResult both = testing::run_binary({"batch", "p.h", "p.mpf"}, d);
    ASSERT_EQ(both.status, 0) << both.err;
    const testing::RunResult heidenhain = testing::run_binary({"batch", "p.h", "--controller", "heidenhain"}, d);
    const testing::RunResult siemens = testing::run_binary({"batch", "p.mpf", "--controller", "siemens"}, d);
    EXPECT_EQ(total(both, "p.h "), total(heidenhain, "p.h "));
    EXPECT_EQ(total(both, "p.mpf "), total(siemens, "p.mpf "));
    const testing::RunResult fanuc = testing::run_binary({"batch", "p.h", "--controller", "fanuc"}, d);
    EXPECT_NE(total(fanuc, "p.h "), total(heidenhain, "p.h "));
}

// One file gives the same total through estimate and batch: a Siemens main
// program calling a name equal to its own file's never calls itself, and a
// HEIDENHAIN program ends at its END PGM.
TEST(BatchCommand, OneFileAsEstimateTimesIt) {
    testing::TempDir dir;
    dir.write("pocket_a.mpf", "G90 G17\nT1 M6\nG0 X0 Y0 Z5\nPOCKET_A(5)\nG1 X100 F1000\nM30\n");
    dir.write("after.h", "BEGIN PGM AFTER MM\nTOOL CALL 1 Z S3000\nL X+0 Y+0 Z+5 R0 FMAX M3\nL X+50 F500\n"
                         "END PGM AFTER MM\nL X+5000 F10\n");
    const std::string d = dir.path();
    for (const char* name : {"pocket_a.mpf", "after.h"}) {
        SCOPED_TRACE(name);
        const testing::RunResult batch = testing::run_binary({"batch", name}, d);
        const testing::RunResult estimate = testing::run_binary({"estimate", name}, d);
        EXPECT_EQ(estimate.status, 0) << estimate.out;
        std::string row;
        for (const std::string& line : testing::lines_of(batch.out)) {
            if (line.starts_with(name)) row = line;
        }
        std::string total;
        for (const std::string& line : testing::lines_of(estimate.out)) {
            if (!line.starts_with("預估總工時")) continue;
            total = line.substr(line.find_first_not_of(' ', std::string("預估總工時").size()));
            total = total.substr(0, total.find(" —— "));  // what the run left out follows the time
        }
        ASSERT_FALSE(total.empty()) << estimate.out;
        EXPECT_NE(row.find(total), std::string::npos) << row << " / " << total;
        EXPECT_EQ(estimate.out.find("call-depth-limit"), std::string::npos);
    }
    EXPECT_NE(testing::run_binary({"estimate", "after.h"}, d).out.find("macro.blocks-after-end-pgm"), std::string::npos);
}

// A time beyond what can be computed (a dwell of 1e20 s, a feed of 1e-30)
// is no estimate on any route: estimate exits 1 with "—" and the finding,
// a batch row cannot be analysed, stays out of the total, has empty CSV
// figures (never "inf") and the batch exits 1.
TEST(BatchCommand, TimesOutOfRangeFailEveryRoute) {
    testing::TempDir dir;
    const std::string dwell = dir.write("dwell.nc", "G4 X99999999999999999999.\nG0 X10.\nM30\n");
    const std::string feed = dir.write("feed.nc", "G1 X10. F0.000000000000000000000000000001\nM30\n");
    const std::string good = dir.write("good.nc", "G0 X10.\nM30\n");
    for (const std::string& program : {dwell, feed}) {
        SCOPED_TRACE(program);
        const testing::RunResult r = run_words({"estimate", program});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("預估總工時    —\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(":L1 error [interp.time-out-of-range] "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(" 時 "), std::string::npos) << r.out;
    }

    const std::string csv = dir.path() + "/out.csv";
    const testing::RunResult r = run_words({"batch", dwell, feed, good, "--csv", csv});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> out = testing::lines_of(r.out);
    ASSERT_EQ(out.size(), 7u) << r.out;
    for (const std::size_t row : {std::size_t{2}, std::size_t{3}}) {
        EXPECT_NE(out[row].find("分析失敗：第 1 行："), std::string::npos) << out[row];
    }
    EXPECT_EQ(out[6], "合計 1 支、0 分 02 秒（另有 2 支無法分析）");
    const std::vector<std::string> rows = testing::lines_of(testing::read_file(csv));
    ASSERT_EQ(rows.size(), 4u);
    for (const std::size_t row : {std::size_t{1}, std::size_t{2}}) {
        EXPECT_NE(rows[row].find(",,,,,,,,,,分析失敗：第 1 行："), std::string::npos) << rows[row];
        EXPECT_EQ(rows[row].find("inf"), std::string::npos) << rows[row];
    }
}

// Programs that are each a time can add up past what a sum can say: the
// operations of estimate and the rows of a batch then have no total, say so
// and fail, and the reports of the operations carry no figure of the sum.
TEST(BatchCommand, SumsOutOfRangeFailEveryRoute) {
    testing::TempDir dir;
    std::vector<std::string> files;
    for (const char* name : {"a.nc", "b.nc", "c.nc"}) files.push_back(dir.write(name, "G4 X4000000000000000.\nM30\n"));
    const std::string html = dir.path() + "/ops.html";
    const std::string xlsx = dir.path() + "/ops.xlsx";
    const testing::RunResult ops = run_words({"estimate", files[0], files[1], files[2], "--html", html, "--xlsx", xlsx});
    EXPECT_EQ(ops.status, 1) << ops.err;
    EXPECT_NE(ops.out.find("  合計                         — ⚠\n"), std::string::npos) << ops.out;
    EXPECT_NE(ops.out.find("2^53 秒以上"), std::string::npos) << ops.out;
    EXPECT_EQ(ops.out.find("最長的一道是"), std::string::npos) << ops.out;
    const std::string page = testing::read_file(html);
    EXPECT_NE(page.find("[interp.time-out-of-range]"), std::string::npos);
    EXPECT_EQ(page.find("33.3%"), std::string::npos);
    // The workbook's cells of the sum hold no value; each operation's own
    // time is still a number.
    const std::string book = testing::read_file(xlsx);
    EXPECT_EQ(book.find("<v>12000000000000000"), std::string::npos);
    EXPECT_EQ(book.find("<v>100000000000000000000"), std::string::npos);
    EXPECT_NE(book.find("<v>4000000000000002</v>"), std::string::npos);

    const std::string csv = dir.path() + "/sum.csv";
    const testing::RunResult batch = run_words({"batch", files[0], files[1], files[2], "--csv", csv});
    EXPECT_EQ(batch.status, 1) << batch.err;
    const std::vector<std::string> out = testing::lines_of(batch.out);
    ASSERT_GE(out.size(), 8u) << batch.out;
    EXPECT_EQ(out[6], "合計 3 支、—");
    EXPECT_EQ(out[7], std::string(kBatchSumOutOfRange));
    // Each row is a time of its own.
    const std::vector<std::string> rows = testing::lines_of(testing::read_file(csv));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[1].find(",4000000000000002.000,"), std::string::npos) << rows[1];
}

TEST(BatchCommand, HtmlFolder) {
    testing::TempDir dir;
    fs::create_directories(dir.path() + "/a");
    fs::create_directories(dir.path() + "/b");
    dir.write("a/x.nc", "G0 X1\nM30\n");
    dir.write("b/x.nc", "G0 X2\nM30\n");
    dir.write("b/y.nc", "G0 X3\nM30\n");
    const std::string html = dir.path() + "/reports/new";
    const testing::RunResult r = run_words({"batch", dir.path() + "/a", dir.path() + "/b", "--html-dir", html});
    ASSERT_EQ(r.status, 0) << r.err;
    // Programs with the same stem no longer share one report (the later one
    // used to replace the earlier): the second is renamed and says so.
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(html)) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"x.html", "x~2.html", "y.html"}));
    const std::string x = testing::read_file(html + "/x.html");
    EXPECT_TRUE(x.starts_with("<!doctype html>")) << x.substr(0, 40);
    EXPECT_NE(x.find(dir.path() + "/a/x.nc"), std::string::npos);
    EXPECT_NE(testing::read_file(html + "/x~2.html").find(dir.path() + "/b/x.nc"), std::string::npos);
    EXPECT_NE(r.out.find("HTML 寫成 x~2.html"), std::string::npos) << r.out;

    const std::string blocked = dir.write("file", "");
    const testing::RunResult cannot = run_words({"batch", dir.path() + "/a", "--html-dir", blocked + "/html"});
    EXPECT_EQ(cannot.status, 1);
    EXPECT_EQ(cannot.err, "無法建立 " + blocked + "/html：Not a directory\n");
    EXPECT_EQ(cannot.out, "");
}

// A report asked for and not written fails the batch, though every row and
// the CSV are there; a program that cannot be read is no such failure.
TEST(BatchCommand, HtmlReportsLeftUnwritten) {
    struct Case {
        const char* what;
        std::vector<std::string> blocked;  // report names taken by folders
        bool unreadable;                   // a program that is not UTF-8 joins the batch
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"all written", {}, false, 0, ""},
        {"a program that cannot be read", {}, true, 0, ""},
        {"one report's place is a folder", {"b.html"}, true, 1, "1 份 HTML 報告沒有寫入（見備註）\n"},
        {"two", {"a.html", "b.html"}, false, 1, "2 份 HTML 報告沒有寫入（見備註）\n"},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        fs::create_directories(dir.path() + "/in");
        fs::create_directories(dir.path() + "/html");
        dir.write("in/a.nc", "G0 X1\nM30\n");
        dir.write("in/b.nc", "G0 X2\nM30\n");
        if (c.unreadable) dir.write("in/c.nc", "G0 X\xFF\n");
        for (const std::string& name : c.blocked) fs::create_directory(dir.path() + "/html/" + name);
        const std::string csv = dir.path() + "/rows.csv";
        const testing::RunResult r =
            run_words({"batch", dir.path() + "/in", "--html-dir", dir.path() + "/html", "--csv", csv});
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        // The line stands between the start line and the CSV's.
        const std::vector<std::string> err = testing::lines_of(r.err);
        ASSERT_EQ(err.size(), c.line.empty() ? 2u : 3u) << c.what << "\n" << r.err;
        if (!c.line.empty()) {
            EXPECT_EQ(err[1] + "\n", c.line) << c.what;
        }
        EXPECT_EQ(err.back(), "CSV 已寫入 " + csv) << c.what;
        // Each report not written says why in its row.
        const std::vector<std::string> out = testing::lines_of(r.out);
        for (const std::string& name : c.blocked) {
            const auto row = std::find_if(out.begin(), out.end(), [&](const std::string& line) {
                return line.starts_with(name.substr(0, 1) + ".nc ");
            });
            ASSERT_NE(row, out.end()) << r.out;
            EXPECT_TRUE(row->ends_with("HTML 寫入失敗：Is a directory")) << *row;
        }
        EXPECT_EQ(testing::lines_of(testing::read_file(csv)).size(), c.unreadable ? 4u : 3u) << c.what;
    }
}

TEST(BatchCommand, WatchStartFailures) {
    testing::TempDir dir;
    const std::string file = dir.write("a.nc", "M30\n");
    const testing::RunResult not_folder = run_words({"watch", file, "--interval", "1"});
    EXPECT_EQ(not_folder.status, 1);
    EXPECT_EQ(not_folder.err, file + " 不是資料夾\n");

    // Option values are not skipped: the folder stands before the options.
    const testing::RunResult value_first = run_words({"watch", "--interval", "1", dir.path()});
    EXPECT_EQ(value_first.status, 1);
    EXPECT_EQ(value_first.err, "1 不是資料夾\n");

    const testing::RunResult bad_machine = run_words({"watch", dir.path(), "--machine", "3axis+huge"});
    EXPECT_EQ(bad_machine.status, 1);
    EXPECT_TRUE(bad_machine.err.starts_with("沒有這個級別。")) << bad_machine.err;
}

}  // namespace
}  // namespace tarn::cli

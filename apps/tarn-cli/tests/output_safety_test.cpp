// Outputs never destroy a file: an output that names an input (or another
// output) is refused before anything runs, every report is written whole or
// not at all, and the reports of --html-dir get names of their own.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "tarn/cli/batch.hpp"
#include "tarn/cli/estimate.hpp"
#include "tarn/cli/watch.hpp"
#include "tarn/config/templates.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_binary;
using testing::run_words;
using testing::RunResult;
using testing::TempDir;
using testing::three_axis;

constexpr std::string_view kProgram = "G0 X10 Y10\nG1 X50 F600\nM30\n";
constexpr std::string_view kMachine = "id = \"m\"\nname = \"M\"\n";

// The paths of everything under a folder, from it, sorted.
std::vector<std::string> paths_under(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- outputs that name inputs ----------------------------------------------

TEST(OutputSafety, OutputNamingAnInputIsRefusedAndTheFileKept) {
    TempDir dir;
    const std::string part = dir.write("part.nc", kProgram);
    const std::string second = dir.write("second.nc", kProgram);
    const std::string machine = dir.write("m.toml", std::string(kMachine));
    fs::create_hard_link(part, dir.path() + "/hard.nc");
    fs::create_symlink("part.nc", dir.path() + "/link.nc");
    const std::string hard = dir.path() + "/hard.nc";
    const std::string link = dir.path() + "/link.nc";
    const std::string report = dir.path() + "/r.out";
    const std::string dotted = dir.path() + "/./second.nc";
    const auto input = [](std::string_view option, const std::string& path) {
        return std::string(option) + " 指到的 " + path + " 是這次要讀的檔案 —— 不寫入，請換一個輸出路徑\n";
    };
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"estimate", part, "--html", part}, input("--html", part)},
        {{"estimate", part, "--xlsx", part}, input("--xlsx", part)},
        {{"estimate", part, "--machine", machine, "--html", machine}, input("--html", machine)},
        {{"estimate", part, "--html", hard}, input("--html", hard)},
        {{"estimate", part, "--xlsx", link}, input("--xlsx", link)},
        {{"estimate", part, second, "--html", dotted}, input("--html", dotted)},
        {{"estimate", part, "--html", report, "--xlsx", report},
         "--xlsx 指到的 " + report + " 也是 --html 的輸出 —— 不寫入，請換一個輸出路徑\n"},
        {{"batch", part, "--csv", part}, input("--csv", part)},
        {{"batch", dir.path(), "--csv", link}, input("--csv", link)},
        {{"batch", part, "--machine", machine, "--csv", machine}, input("--csv", machine)},
        {{"watch", dir.path(), "--machine", machine, "--csv", machine}, input("--csv", machine)},
    };
    for (const Case& c : cases) {
        const RunResult r = run_binary(c.words);
        EXPECT_EQ(r.status, 2) << c.words.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(read_file(part), kProgram);
        EXPECT_EQ(read_file(second), kProgram);
        EXPECT_EQ(read_file(machine), kMachine);
        EXPECT_FALSE(fs::exists(report));
    }
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST(OutputSafety, FitOutputMayReplaceItsInputButNeverTheProbe) {
    TempDir dir;
    const std::string machine = dir.write("m.toml", std::string(kMachine));
    const std::string probe = dir.write("p4.nc", kProgram);
    const RunResult r = run_words({"fit-rapid", "--in", machine, "--probe", probe, "--out", probe, "--times",
                                   "1,2,3,4,5,6,7,8,9,10"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "--out 指到的 " + probe + " 是這次要讀的檔案 —— 不寫入，請換一個輸出路徑\n");
    EXPECT_EQ(read_file(probe), kProgram);
}

TEST(OutputSafety, MissingFolderAndLinkLoopKeepTheWriteFailure) {
    TempDir dir;
    const std::string part = dir.write("part.nc", kProgram);
    fs::create_symlink("loop-b", dir.path() + "/loop-a");
    fs::create_symlink("loop-a", dir.path() + "/loop-b");
    const std::string loop = dir.path() + "/loop-a";
    const RunResult looped = run_words({"estimate", part, "--html", loop});
    EXPECT_EQ(looped.status, 1);
    EXPECT_EQ(looped.err, "無法寫入 " + loop + "：Too many levels of symbolic links\n");
    const std::string missing = dir.path() + "/none/r.html";
    const RunResult nowhere = run_words({"estimate", part, "--html", missing});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "無法寫入 " + missing + "：No such file or directory\n");
}

// ---- whole or nothing ----------------------------------------------------------

TEST(OutputSafety, FailedReportWritesLeaveTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto fail = [](const std::string&) { return false; };
    StringSink out;
    StringSink err;

    Analysis analysis;
    analysis.html_report = "<!doctype html><p>new</p>\n";
    analysis.xlsx_workbook = {'P', 'K', 3, 4};
    for (const ReportFile kind : {ReportFile::Html, ReportFile::Workbook}) {
        const std::string path = dir.write("old.report", "old report\n");
        err.clear();
        EXPECT_FALSE(write_report_file(kind, analysis, path, "notice\n", Streams{out, err}, fail));
        EXPECT_EQ(err.text(), "無法寫入 " + path + "：Input/output error\n");
        EXPECT_EQ(read_file(path), "old report\n");
        EXPECT_EQ(paths_under(dir.path()), std::vector<std::string>{"old.report"});
    }

    const std::string csv = dir.write("old.report", "old table\n");
    const BatchRow row;
    EXPECT_EQ(write_batch_csv(csv, {&row, 1}, three_axis(), fail), "Input/output error");
    EXPECT_EQ(read_file(csv), "old table\n");
    EXPECT_EQ(paths_under(dir.path()), std::vector<std::string>{"old.report"});

    fs::create_directory(dir.path() + "/in");
    fs::create_directory(dir.path() + "/html");
    const std::string program = dir.write("in/p.nc", kProgram);
    const std::string old_html = dir.write("html/p.html", "old page\n");
    Session session;
    session.set_machine(three_axis());
    const BatchRow analysed =
        analyse_program_file(program, session, HtmlTarget{dir.path() + "/html", {"p.html", false}, {}, fail});
    EXPECT_EQ(analysed.notes, std::vector<std::string>{"HTML 寫入失敗：Input/output error"});
    EXPECT_EQ(read_file(old_html), "old page\n");
    EXPECT_EQ(paths_under(dir.path() + "/html"), std::vector<std::string>{"p.html"});
}

// A full disk, where the runner may mount a small tmpfs in a namespace of its own.
TEST(OutputSafety, FullDiskLeavesTheOlderReport) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user and mount namespaces here";
    TempDir dir;
    const std::string sample = std::string(TARN_SOURCE_DIR) + "/samples/pocket.nc";
    // The older report takes half of the 16 KiB, so the new one cannot fit beside it.
    const std::string script = dir.write("full.sh",
        "mount -t tmpfs -o size=16k tmpfs \"$1/mnt\" && cd \"$1/mnt\" && "
        "head -c 8192 /dev/zero | tr '\\0' o > r.html && cp r.html ../before.html && "
        "{ \"$2\" estimate \"$3\" --html r.html > /dev/null 2> ../err.txt; echo \"$?\" > ../status.txt; } && "
        "cmp -s r.html ../before.html && echo same > ../same.txt; ls -A > ../left.txt\n");
    fs::create_directory(dir.path() + "/mnt");
    const std::string command = "unshare -rm sh " + testing::shell_quote(script) + " " +
                                testing::shell_quote(dir.path()) + " " + testing::shell_quote(TARN_CLI_BINARY) + " " +
                                testing::shell_quote(sample) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir.path() + "/err.txt"), "無法寫入 r.html：No space left on device\n");
    EXPECT_EQ(read_file(dir.path() + "/status.txt"), "1\n");
    EXPECT_EQ(read_file(dir.path() + "/same.txt"), "same\n");
    EXPECT_EQ(read_file(dir.path() + "/left.txt"), "r.html\n");  // no temporary file
}

// ---- names below --html-dir ------------------------------------------------------

TEST(OutputSafety, HtmlReportNames) {
    struct Case {
        std::vector<std::string> roots;
        std::vector<std::string> files;  // in batch order
        std::vector<std::string> names;  // "+" marks a renamed report
    };
    const Case cases[] = {
        // Same stem in two subfolders: the folders are mirrored.
        {{"shop"}, {"shop/OP10/O1000.nc", "shop/OP20/O1000.nc"}, {"OP10/O1000.html", "OP20/O1000.html"}},
        // Directly in a root, or named on the command line: the plain name.
        {{"shop/", "/abs/x.nc"}, {"/abs/x.nc", "shop/y.nc"}, {"x.html", "y.html"}},
        // Two roots with the same relative name, and two extensions of one stem.
        {{"a", "b"}, {"a/x.nc", "b/x.nc", "b/X.mpf", "b/x~2.nc"}, {"x.html", "+x~2.html", "+X~3.html", "+x~2~2.html"}},
        // The longest root is the one a file was found under; nothing leads out.
        {{"a", "a/../b"}, {"a/../b/sub/x.nc"}, {"sub/x.html"}},
        {{"a"}, {"a/../../x.nc"}, {"x.html"}},
        {{"."}, {"./OP10/p.nc"}, {"OP10/p.html"}},
    };
    for (const Case& c : cases) {
        HtmlReportNames names(c.roots);
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const HtmlReportName& got = names.name_for(c.files[i]);
            const std::string shown = (got.renamed ? "+" : "") + got.name;
            EXPECT_EQ(shown, c.names[i]) << c.files[i];
        }
        // A program asked for again keeps its name.
        EXPECT_EQ(names.name_for(c.files[0]).name, c.names[0].substr(c.names[0].starts_with('+') ? 1 : 0));
    }
}

TEST(OutputSafety, BatchHtmlFolderMirrorsFoldersAndNeverReplacesAnInput) {
    TempDir dir;
    fs::create_directories(dir.path() + "/shop/OP10");
    fs::create_directories(dir.path() + "/shop/OP20");
    dir.write("shop/OP10/O1000.nc", kProgram);
    dir.write("shop/OP20/O1000.nc", kProgram);
    const std::string out = dir.path() + "/out";
    const RunResult r = run_words({"batch", dir.path() + "/shop", "--html-dir", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(paths_under(out), (std::vector<std::string>{"OP10", "OP10/O1000.html", "OP20", "OP20/O1000.html"}));
    EXPECT_NE(read_file(out + "/OP20/O1000.html").find("OP20/O1000.nc"), std::string::npos);

    // Reports into the programs' own folder, where one program is named like a report.
    fs::create_directories(dir.path() + "/own");
    const std::string page = dir.write("own/p.html", kProgram);
    dir.write("own/p.nc", kProgram);
    const RunResult own = run_words({"batch", dir.path() + "/own", "--ext", "nc,html", "--html-dir", dir.path() + "/own"});
    // The report refused is one left unwritten: the batch fails.
    EXPECT_EQ(own.status, 1) << own.err;
    EXPECT_NE(own.err.find("1 份 HTML 報告沒有寫入（見備註）\n"), std::string::npos) << own.err;
    EXPECT_EQ(read_file(page), kProgram);
    EXPECT_NE(own.out.find("HTML 沒有寫：會蓋掉 p.html"), std::string::npos) << own.out;
    EXPECT_NE(own.out.find("HTML 寫成 p~2.html"), std::string::npos) << own.out;
    EXPECT_TRUE(read_file(dir.path() + "/own/p~2.html").starts_with("<!doctype html>"));
}

// The batch table: the time column widens to its widest entry.
TEST(OutputSafety, BatchTimeColumnWidensToItsWidestEntry) {
    BatchRow short_row;
    short_row.program = "a.nc";
    short_row.total_seconds = 5.0;
    BatchRow long_row;
    long_row.program = "b.nc";
    long_row.total_seconds = 600.0;  // "10 分 00 秒": 11 columns
    const BatchRow rows[] = {short_row, long_row};
    const std::vector<std::string> roots;
    const std::vector<std::string> table = testing::lines_of(batch_table(rows, roots));
    ASSERT_GE(table.size(), 4u);
    EXPECT_EQ(table[1], "程式             工時     切削比   刀次  備註");
    EXPECT_EQ(table[2], "a.nc       0 分 05 秒       0.0%      0  ");
    EXPECT_EQ(table[3], "b.nc      10 分 00 秒       0.0%      0  ");
}

}  // namespace
}  // namespace tarn::cli

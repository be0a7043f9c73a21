// The real program as `tarn watch`: a clean stop on SIGINT and SIGTERM.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_test_support.hpp"
#include "watch_process_support.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;

using testing::eventually;
using testing::WatchProcess;

// Every line a whole row of 14 fields (no field in these files holds a comma).
void expect_whole_rows(const std::string& csv, std::size_t rows) {
    ASSERT_TRUE(csv.ends_with("\n"));
    const std::vector<std::string> lines = testing::lines_of(csv);
    ASSERT_EQ(lines.size(), rows + 1) << csv;
    for (const std::string& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), ','), 13) << line;
}

TEST(WatchProcess, SigintWhileIdleEndsCleanly) {
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    fs::create_directory(folder);
    const std::string csv = dir.path() + "/rows.csv";
    WatchProcess watch({"watch", folder, "--interval", "1", "--csv", csv}, dir.path() + "/out", dir.path() + "/err");
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(eventually([&] { return watch.err().find("目前已有 0 支程式") != std::string::npos; })) << watch.err();
    dir.write("in/a.nc", "G0 X10\nG1 X20 F600\nM30\n");
    ASSERT_TRUE(eventually([&] { return watch.out().find("a.nc  ") != std::string::npos; })) << watch.out();
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait_exit(std::chrono::seconds(20)), 0);
    expect_whole_rows(testing::read_file(csv), 1);
    EXPECT_EQ(testing::lines_of(watch.out()).size(), 1u);
}

TEST(WatchProcess, SigtermDuringAnalysisEndsAfterThatRow) {
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    const std::string staging = dir.path() + "/staging";
    fs::create_directory(folder);
    fs::create_directory(staging);
    const std::string csv = dir.path() + "/rows.csv";
    // A program that takes a while to analyse between two that take no time.
    std::string big;
    for (int i = 0; i < 1000000; ++i) {
        big += "G1 X" + std::to_string(i % 200) + " Y" + std::to_string((i * 7) % 150) + " F" +
               std::to_string(1000 + i % 900) + "\n";
    }
    big += "M30\n";
    dir.write("staging/a-small.nc", "G0 X1\nM30\n");
    dir.write("staging/b-big.nc", big);
    dir.write("staging/c-small.nc", "G0 X2\nM30\n");

    WatchProcess watch({"watch", folder, "--csv", csv, "--interval", "1"}, dir.path() + "/out", dir.path() + "/err");
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(eventually([&] { return watch.err().find("目前已有 0 支程式") != std::string::npos; })) << watch.err();
    // All three appear in one scan: the staging folder replaces the empty
    // watched one in one rename, so none becomes due before the others.
    fs::rename(staging, folder);
    // The big program is analysed right after the first row is written; the
    // signal goes out once the child has spent CPU time on it, so a loaded
    // machine cannot deliver it between the two rows.
    ASSERT_TRUE(eventually([&] { return testing::read_file(csv).find("a-small.nc") != std::string::npos; }));
    const long ticks = watch.cpu_ticks();
    ASSERT_TRUE(eventually([&] { return watch.cpu_ticks() >= ticks + 10; }));
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.wait_exit(std::chrono::seconds(180)), 0);
    const std::string rows = testing::read_file(csv);
    expect_whole_rows(rows, 2);
    EXPECT_NE(rows.find("/b-big.nc,"), std::string::npos);
    EXPECT_EQ(rows.find("c-small.nc"), std::string::npos);
    const std::vector<std::string> out = testing::lines_of(watch.out());
    ASSERT_EQ(out.size(), 2u) << watch.out();
    EXPECT_TRUE(out[1].starts_with("b-big.nc  "));
}

// The number of rows of a program file (named by its last component) in a CSV text.
std::size_t rows_of(const std::string& csv, const std::string& name) {
    std::size_t rows = 0;
    for (const std::string& line : testing::lines_of(csv)) rows += line.find("/" + name + ",") != std::string::npos;
    return rows;
}

// a.nc is rewritten, c.nc's row is written, and the watch is killed before
// a.nc settled, with a.nc's time before the CSV's last write: the restarted
// watch still gives a.nc its row, and c.nc no second one. Every step waits
// for rows in the CSV, never for a time.
TEST(WatchProcess, RewriteUnsettledAtAKillGetsItsRowAfterTheRestart) {
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    fs::create_directory(folder);
    const std::string csv = dir.path() + "/w.csv";
    auto csv_rows = [&](const std::string& name) { return rows_of(testing::read_file(csv), name); };
    const std::vector<std::string> words = {"watch", folder, "--csv", csv, "--interval", "1"};
    dir.write("in/a.nc", "G0 X1\nM30\n");
    {
        WatchProcess watch(words, dir.path() + "/out1", dir.path() + "/err1");
        ASSERT_TRUE(watch.started());
        ASSERT_TRUE(eventually([&] { return csv_rows("a.nc") == 1; })) << watch.err();
        dir.write("in/c.nc", "G0 X3\nM30\n");
        // a.nc changes faster than the scans come until c.nc has its row.
        int edit = 0;
        ASSERT_TRUE(eventually([&] {
            dir.write("in/a.nc", "G0 X1\nG0 X2\n(" + std::to_string(++edit) + ")\nM30\n");
            return csv_rows("c.nc") == 1;
        }));
        watch.signal(SIGKILL);
        EXPECT_EQ(watch.wait_exit(std::chrono::seconds(20)), -1);
    }
    ASSERT_EQ(csv_rows("a.nc"), 1u);
    struct stat written {};
    ASSERT_EQ(::stat(csv.c_str(), &written), 0);
    struct timespec before = written.st_mtim;
    before.tv_sec -= 1;
    const struct timespec times[2] = {before, before};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/a.nc").c_str(), times, 0), 0);

    WatchProcess watch(words, dir.path() + "/out2", dir.path() + "/err2");
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(eventually([&] { return watch.err().find("目前已有") != std::string::npos; })) << watch.err();
    EXPECT_TRUE(watch.err().ends_with("\n  目前已有 2 支程式：1 支已有列，其餘 1 支穩定後分析\n")) << watch.err();
    // A program that arrives now has its row no earlier than any due at the start.
    dir.write("in/z.nc", "G0 X9\nM30\n");
    ASSERT_TRUE(eventually([&] { return csv_rows("a.nc") == 2 && csv_rows("z.nc") == 1; })) << testing::read_file(csv);
    EXPECT_EQ(csv_rows("c.nc"), 1u);
    const std::vector<std::string> lines = testing::lines_of(testing::read_file(csv));
    const auto last_a = std::find_if(lines.rbegin(), lines.rend(),
                                     [](const std::string& line) { return line.find("/a.nc,") != std::string::npos; });
    EXPECT_NE(last_a->find(",4,"), std::string::npos) << *last_a;  // the four blocks of the last version
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait_exit(std::chrono::seconds(20)), 0);
}

}  // namespace
}  // namespace tarn::cli

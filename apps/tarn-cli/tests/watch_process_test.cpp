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
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_test_support.hpp"
#include "tarn/test/program_sets.hpp"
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
    // A program that takes a while to analyse between two that take no time:
    // about a second of the optimised program's time, a million lines. The
    // sanitizer build analyses each line some ten times slower, so there a
    // fifth of them takes longer still and leaves the signal as much room.
    // The lines repeat every 1,800 (the periods of X, Y and F): that stretch
    // is written once and copied.
    const int lines = test::sanitized_build ? 200000 : 1000000;
    constexpr int kPeriod = 1800;
    std::string stretch;
    for (int i = 0; i < kPeriod; ++i) {
        stretch += "G1 X" + std::to_string(i % 200) + " Y" + std::to_string((i * 7) % 150) + " F" +
                   std::to_string(1000 + i % 900) + "\n";
    }
    std::string big;
    big.reserve(stretch.size() * (lines / kPeriod + 1) + 4);
    for (int done = 0; done < lines; done += kPeriod) {
        if (lines - done >= kPeriod) {
            big += stretch;
        } else {
            std::size_t end = 0;
            for (int n = 0; n < lines - done; ++n) end = stretch.find('\n', end) + 1;
            big.append(stretch, 0, end);
        }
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

// ---- Reports that cannot be written -----------------------------------------

// The folder the reports go to, made read-only, full or missing and given
// back while a watch runs. Read-only and full are real: a small file system
// of its own when the test may mount one (root), remounted read-only or
// filled up; without that, read-only is the folder's mode for an ordinary
// user, and full cannot be had.
class ReportFolder {
public:
    enum class State { Writable, ReadOnly, Full, Missing };

    explicit ReportFolder(std::string path) : path_(std::move(path)) {
        fs::create_directories(path_);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=512k,mode=0755") == 0;
    }
    ~ReportFolder() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    ReportFolder(const ReportFolder&) = delete;
    ReportFolder& operator=(const ReportFolder&) = delete;

    const std::string& path() const { return path_; }

    // Whether this machine lets the test make the state.
    bool can(State state) const {
        switch (state) {
            case State::ReadOnly: return mounted_ || ::geteuid() != 0;
            case State::Full: return mounted_;
            default: return true;
        }
    }

    // Puts the folder in the state (from writable) or back (to writable).
    void set(State state) {
        switch (state) {
            case State::Writable:
                if (state_ == State::ReadOnly) {
                    if (mounted_) {
                        ASSERT_EQ(::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT, "size=512k"), 0);
                    } else {
                        fs::permissions(path_, fs::perms::owner_all);
                    }
                }
                if (state_ == State::Full) fs::remove(path_ + "/filler");
                break;
            case State::ReadOnly:
                if (mounted_) {
                    ASSERT_EQ(::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=512k"), 0);
                } else {
                    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
                }
                break;
            case State::Full: {
                // Written until the file system has no block left.
                const std::string block(4096, 'x');
                std::FILE* filler = std::fopen((path_ + "/filler").c_str(), "wb");
                ASSERT_NE(filler, nullptr);
                while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
                }
                std::fclose(filler);
                break;
            }
            case State::Missing:
                if (mounted_) {
                    ASSERT_EQ(::umount2(path_.c_str(), MNT_DETACH), 0);
                }
                mounted_ = false;
                fs::remove_all(path_);
                break;
        }
        state_ = state;
    }

private:
    std::string path_;
    bool mounted_ = false;
    State state_ = State::Writable;
};

// The last line of the seen file that names a program (by its last component).
std::string last_seen_line_of(const std::string& seen, const std::string& name) {
    std::string last;
    for (const std::string& line : testing::lines_of(testing::read_file(seen))) {
        if (line.ends_with("/" + name)) last = line;
    }
    return last;
}

// A program analysed while its report cannot be written has its row at once,
// saying that the report is tried again; the watch is killed before the
// folder is given back, and the one started after it writes the report
// without a second row. A folder removed while the watch runs is made again.
TEST(WatchProcess, ARowNeverWaitsForItsReport) {
    using State = ReportFolder::State;
    struct Case {
        const char* what;
        State state;
        bool fails;  // the report cannot be written while the folder is so
    };
    const Case cases[] = {
        {"read-only", State::ReadOnly, true},
        {"full", State::Full, true},
        {"missing", State::Missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const std::string folder = dir.path() + "/in";
        fs::create_directory(folder);
        const std::string csv = dir.path() + "/w.csv";
        ReportFolder reports(dir.path() + "/reports");
        if (!reports.can(c.state)) {
            std::printf("[ skipped  ] a %s report folder cannot be made here\n", c.what);
            continue;
        }
        const std::string report = reports.path() + "/a.html";
        const std::vector<std::string> words = {"watch", folder, "--csv", csv, "--html-dir", reports.path(),
                                                "--interval", "1"};
        auto csv_rows = [&](const std::string& name) { return rows_of(testing::read_file(csv), name); };
        {
            WatchProcess watch(words, dir.path() + "/out1", dir.path() + "/err1");
            ASSERT_TRUE(watch.started());
            ASSERT_TRUE(eventually([&] { return watch.err().find("目前已有 0 支程式") != std::string::npos; }))
                << watch.err();
            reports.set(c.state);
            dir.write("in/a.nc", "G0 X1\nG1 X20 F600\nM30\n");
            // The row goes in first; its printed line, its seen line and (where
            // the folder takes it) the report follow: wait for all of them.
            ASSERT_TRUE(eventually([&] {
                return csv_rows("a.nc") == 1 && watch.out().ends_with("\n") &&
                       (c.fails ? last_seen_line_of(csv + ".seen", "a.nc").starts_with("*") : fs::exists(report));
            })) << watch.err();
            const std::vector<std::string> rows = testing::lines_of(testing::read_file(csv));
            const std::string& row = rows.back();
            const std::string out = watch.out();
            if (c.fails) {
                EXPECT_NE(row.find(",HTML 寫入失敗（重試中）,"), std::string::npos) << row;
                EXPECT_TRUE(out.starts_with("a.nc  ") && out.ends_with("（下次掃描再試）\n")) << out;
                EXPECT_TRUE(last_seen_line_of(csv + ".seen", "a.nc").starts_with("*"));
                EXPECT_FALSE(fs::exists(report));
            } else {
                EXPECT_EQ(row.find("HTML"), std::string::npos) << row;
                EXPECT_NE(testing::read_file(report).find("a.nc"), std::string::npos);
            }
            watch.signal(SIGKILL);
            EXPECT_EQ(watch.wait_exit(std::chrono::seconds(20)), -1);
        }
        reports.set(State::Writable);
        WatchProcess watch(words, dir.path() + "/out2", dir.path() + "/err2");
        ASSERT_TRUE(watch.started());
        ASSERT_TRUE(eventually([&] { return watch.err().find("目前已有 1 支程式：1 支已有列") != std::string::npos; }))
            << watch.err();
        // A program that arrives now has its row after whatever the start did.
        dir.write("in/z.nc", "G0 X9\nM30\n");
        ASSERT_TRUE(eventually([&] { return csv_rows("z.nc") == 1; })) << watch.err();
        const std::string landed = "a.nc：HTML 報告重試後寫入了\n";
        EXPECT_EQ(watch.err().find(landed) != std::string::npos, c.fails) << watch.err();
        EXPECT_NE(testing::read_file(report).find("a.nc"), std::string::npos);
        EXPECT_EQ(csv_rows("a.nc"), 1u);
        EXPECT_FALSE(last_seen_line_of(csv + ".seen", "a.nc").starts_with("*"));
        const std::vector<std::string> out = testing::lines_of(watch.out());
        ASSERT_EQ(out.size(), 1u) << watch.out();
        EXPECT_TRUE(out[0].starts_with("z.nc  ")) << out[0];
        watch.signal(SIGINT);
        EXPECT_EQ(watch.wait_exit(std::chrono::seconds(20)), 0);
    }
}

// The report folder turns read-only while the watch runs and back: the rows
// go on, the report owed lands once the folder takes it again, and a watch
// killed and started after that owes nothing and repeats no row.
TEST(WatchProcess, AReportFolderThatTurnsReadOnlyAndBack) {
    using State = ReportFolder::State;
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    fs::create_directory(folder);
    const std::string csv = dir.path() + "/w.csv";
    ReportFolder reports(dir.path() + "/reports");
    if (!reports.can(State::ReadOnly)) GTEST_SKIP() << "no read-only report folder can be made here";
    const std::vector<std::string> words = {"watch", folder, "--csv", csv, "--html-dir", reports.path(),
                                            "--interval", "1"};
    auto csv_rows = [&](const std::string& name) { return rows_of(testing::read_file(csv), name); };
    const std::string landed = "b.nc：HTML 報告重試後寫入了\n";
    {
        WatchProcess watch(words, dir.path() + "/out1", dir.path() + "/err1");
        ASSERT_TRUE(watch.started());
        ASSERT_TRUE(eventually([&] { return watch.err().find("目前已有 0 支程式") != std::string::npos; }))
            << watch.err();
        dir.write("in/a.nc", "G0 X1\nM30\n");
        ASSERT_TRUE(eventually([&] { return csv_rows("a.nc") == 1; })) << watch.err();
        reports.set(State::ReadOnly);
        dir.write("in/b.nc", "G0 X2\nM30\n");
        ASSERT_TRUE(eventually([&] { return csv_rows("b.nc") == 1; })) << watch.err();
        EXPECT_NE(testing::lines_of(testing::read_file(csv)).back().find(",HTML 寫入失敗（重試中）,"),
                  std::string::npos);
        // Still read-only at the next scans: tried and not written, no row again.
        dir.write("in/c.nc", "G0 X3\nM30\n");
        ASSERT_TRUE(eventually([&] { return csv_rows("c.nc") == 1; })) << watch.err();
        EXPECT_EQ(watch.err().find(landed), std::string::npos) << watch.err();
        reports.set(State::Writable);
        // Both owed reports land, each in its own scan step: wait for the two.
        ASSERT_TRUE(eventually([&] {
            const std::string err = watch.err();
            return err.find(landed) != std::string::npos && err.find("c.nc：HTML 報告重試後寫入了\n") != std::string::npos;
        })) << watch.err();
        EXPECT_TRUE(fs::exists(reports.path() + "/b.html"));
        EXPECT_TRUE(fs::exists(reports.path() + "/c.html"));
        EXPECT_FALSE(last_seen_line_of(csv + ".seen", "b.nc").starts_with("*"));
        watch.signal(SIGKILL);
        EXPECT_EQ(watch.wait_exit(std::chrono::seconds(20)), -1);
    }
    WatchProcess watch(words, dir.path() + "/out2", dir.path() + "/err2");
    ASSERT_TRUE(watch.started());
    dir.write("in/d.nc", "G0 X4\nM30\n");
    ASSERT_TRUE(eventually([&] { return csv_rows("d.nc") == 1; })) << watch.err();
    EXPECT_EQ(watch.err().find("重試後寫入"), std::string::npos) << watch.err();
    for (const char* name : {"a.nc", "b.nc", "c.nc"}) EXPECT_EQ(csv_rows(name), 1u) << name;
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait_exit(std::chrono::seconds(20)), 0);
}

}  // namespace
}  // namespace tarn::cli

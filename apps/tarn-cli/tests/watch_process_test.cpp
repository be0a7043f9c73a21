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
#include <unistd.h>

#include "cli_test_support.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;

// The real program in the background, its streams in files.
class WatchProcess {
public:
    WatchProcess(const std::vector<std::string>& words, const std::string& out, const std::string& err)
        : out_(out), err_(err) {
        std::vector<std::string> argv_text = {TARN_CLI_BINARY};
        argv_text.insert(argv_text.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : argv_text) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~WatchProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    std::string out() const { return testing::read_file(out_); }
    std::string err() const { return testing::read_file(err_); }
    void signal(int number) const { kill(pid_, number); }
    // User plus system CPU time of the child so far, in clock ticks.
    long cpu_ticks() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        return utime + stime;
    }

    // The exit status, or -1 when the process did not end by itself within
    // the bound (it is then killed).
    int wait_exit(std::chrono::seconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    std::string out_;
    std::string err_;
};

// Polls until the condition holds; false when the generous bound runs out.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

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

}  // namespace
}  // namespace tarn::cli

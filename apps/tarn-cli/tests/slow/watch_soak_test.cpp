// A watch killed and restarted again and again while its programs change:
// in the end each program's last version has exactly one row.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../cli_test_support.hpp"
#include "../watch_process_support.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;

// Version v of a program: v + 1 moves and M30, so its row shows v + 2 blocks.
std::string version_text(int version) {
    std::string text;
    for (int i = 0; i <= version; ++i) text += "G0 X" + std::to_string(i % 7) + "\n";
    return text + "M30\n";
}

// The rows of the CSV text that name the program and show the block count.
std::size_t rows_with_blocks(const std::string& csv, const std::string& name, int blocks) {
    std::size_t rows = 0;
    for (const std::string& line : testing::lines_of(csv)) {
        if (line.find("/" + name + ",") == std::string::npos) continue;
        // Column 7 (程式段數); no field before it holds a comma here.
        std::size_t at = 0;
        for (int comma = 0; comma < 6 && at != std::string::npos; ++comma) at = line.find(',', at + 1);
        if (at == std::string::npos) continue;
        const std::size_t end = line.find(',', at + 1);
        rows += line.substr(at + 1, end - at - 1) == std::to_string(blocks);
    }
    return rows;
}

TEST(WatchSoak, EachLastVersionHasExactlyOneRow) {
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    fs::create_directory(folder);
    const std::string csv = dir.path() + "/w.csv";
    constexpr int kPrograms = 6;
    constexpr int kRounds = 14;
    std::vector<int> versions(kPrograms, 0);
    auto name = [](int program) { return "p" + std::to_string(program) + ".nc"; };
    auto write_version = [&](int program, bool older_time) {
        const std::string path = dir.write("in/" + name(program), version_text(++versions[program]));
        if (!older_time) return;
        // Copied in with its time kept: older than anything the watch wrote.
        const struct timespec old_time[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_time, 0), 0);
    };
    for (int program = 0; program < kPrograms; ++program) write_version(program, false);
    // Spellings of the same folder: none may repeat a row.
    const std::vector<std::string> spellings = {folder, folder + "/", dir.path() + "/./in"};
    std::mt19937 rng(65);
    for (int round = 0; round < kRounds; ++round) {
        testing::WatchProcess watch({"watch", spellings[round % spellings.size()], "--csv", csv, "--interval", "1"},
                                    dir.path() + "/out", dir.path() + "/err");
        ASSERT_TRUE(watch.started());
        ASSERT_TRUE(testing::eventually([&] { return watch.err().find("目前已有") != std::string::npos; }))
            << watch.err();
        const int changed = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < changed; ++i) write_version(static_cast<int>(rng() % kPrograms), round % 3 == 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 2500));
        watch.signal(SIGKILL);
        watch.wait_exit(std::chrono::seconds(20));
        // Edited while no watch runs.
        if (round % 4 == 2) write_version(static_cast<int>(rng() % kPrograms), true);
    }

    testing::WatchProcess watch({"watch", folder, "--csv", csv, "--interval", "1"}, dir.path() + "/out",
                                dir.path() + "/err");
    ASSERT_TRUE(watch.started());
    auto all_there = [&] {
        const std::string text = testing::read_file(csv);
        for (int program = 0; program < kPrograms; ++program) {
            if (rows_with_blocks(text, name(program), versions[program] + 2) == 0) return false;
        }
        return true;
    };
    ASSERT_TRUE(testing::eventually(all_there)) << testing::read_file(csv);
    // A program written now has its row only after any second row would have come.
    dir.write("in/z.nc", version_text(0));
    ASSERT_TRUE(testing::eventually([&] { return rows_with_blocks(testing::read_file(csv), "z.nc", 2) == 1; }));
    watch.signal(SIGINT);
    EXPECT_EQ(watch.wait_exit(std::chrono::seconds(20)), 0);

    const std::string text = testing::read_file(csv);
    for (int program = 0; program < kPrograms; ++program) {
        EXPECT_EQ(rows_with_blocks(text, name(program), versions[program] + 2), 1u)
            << name(program) << " version " << versions[program] << "\n" << text;
    }
    for (const std::string& line : testing::lines_of(text)) {
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 13) << line;
    }
}

}  // namespace
}  // namespace tarn::cli

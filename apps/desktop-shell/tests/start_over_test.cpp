// Starting over after a fatal GLib error, in a process of its own: the
// process that starts over is still found by the program's name.
//
// The test program runs itself as a child with TARN_START_OVER_CHILD naming
// a scratch file, under another name ("start-over-child"). The child makes
// fatal GLib errors start it over and logs one; the start over runs this
// program again in the same process, which takes its resume record, writes
// "ready" into the file and waits to be ended.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tarn/shell/restart.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "TARN_START_OVER_CHILD";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The child's two starts. The first never returns: the error starts it over.
int child(const char* ready) {
    if (std::getenv("TARN_DESKTOP_RESTARTS") == nullptr) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        tarn::shell::start_over_on_fatal_errors();
        g_error("a fatal error of the kind WebKit logs");
    }
    // The record is empty without a window; taking it names the process.
    tarn::shell::take_resume();
    std::ofstream(ready) << "ready";
    for (;;) pause();
}

// The process ids `pgrep -x` lists for this name.
std::string pgrep(const std::string& name) {
    std::string out;
    FILE* pipe = popen(("pgrep -x " + name).c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

TEST(StartOver, TheProcessKeepsTheProgramsName) {
    char scratch[] = "/tmp/tarn-start-over-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const fs::path ready = fs::path(scratch) / "ready";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(kChildVariable, ready.c_str(), 1);
        execl("/proc/self/exe", "start-over-child", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Waits on the child's word, not on a time: it may start slowly.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(ready).empty() && std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;  // ended instead of starting over
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(read_file(ready), "ready");
    // The same process, started over, by the program's name.
    std::string name = read_file("/proc/" + std::to_string(pid) + "/comm");
    EXPECT_EQ(name, "tarn-desktop\n");
    std::istringstream listed(pgrep("tarn-desktop"));
    bool found = false;
    for (std::string line; std::getline(listed, line);) found = found || line == std::to_string(pid);
    EXPECT_TRUE(found) << "pgrep -x tarn-desktop does not list " << pid;
    // Its command line names the program too.
    const std::string cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    EXPECT_EQ(cmdline, std::string("tarn-desktop\0", 13));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* ready = std::getenv(kChildVariable)) return child(ready);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

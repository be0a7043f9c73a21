#pragma once
// Running commands in-process and the real program as a subprocess.

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tarn/cli/commands.hpp"
#include "tarn/cli/watch.hpp"
#include "tarn/config/templates.hpp"

namespace tarn::cli::testing {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline RunResult run_words(const std::vector<std::string>& words) {
    StringSink out;
    StringSink err;
    RunResult result;
    result.status = run(words, Streams{out, err});
    result.out = out.text();
    result.err = err.text();
    return result;
}

// Lines of a text, each without its line feed; a text ending in a line feed
// has no empty last element.
inline std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder for one test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = ::testing::TempDir() + "tarn-cli-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        path_ = made != nullptr ? std::string(made) : std::string();
    }
    ~TempDir() {
        if (!path_.empty()) {
            const std::string command = "rm -rf '" + path_ + "'";
            [[maybe_unused]] const int rc = std::system(command.c_str());
        }
    }
    const std::string& path() const { return path_; }

    std::string write(const std::string& name, std::string_view bytes) const {
        const std::string file = path_ + "/" + name;
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::string path_;
};

inline std::string shell_quote(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += "'";
    return quoted;
}

// Runs the built program with the words and collects both streams apart;
// in the folder `cwd` when one is given.
inline RunResult run_binary(const std::vector<std::string>& words, const std::string& cwd = "") {
    TempDir dir;
    std::string command = cwd.empty() ? std::string() : "cd " + shell_quote(cwd) + " && ";
    command += shell_quote(TARN_CLI_BINARY);
    for (const std::string& word : words) command += " " + shell_quote(word);
    const std::string out_path = dir.path() + "/out";
    const std::string err_path = dir.path() + "/err";
    command += " >" + shell_quote(out_path) + " 2>" + shell_quote(err_path) + " </dev/null";
    RunResult result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

// Checks of rights that root bypasses run as an ordinary user: the test
// itself when it is one, else a child process that drops to "nobody" (uid
// and gid 65534). The check answers 0 when it holds, else the number of the
// step that failed; the answer is -1 when no ordinary user could be had.
inline int as_ordinary_user(const std::function<int()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(200);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 200 ? -1 : WEXITSTATUS(status);
}

// The names of the entries of a folder (not of its subfolders), sorted.
inline std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The built-in "3axis" machine.
inline Machine three_axis() {
    ConfigResult<Machine> machine = compose_template("3axis");
    EXPECT_TRUE(machine.ok());
    return machine.value();
}

// A watch on `plan.folder` run for a few scans, long enough for the files
// present at the start to be analysed (with a CSV file, they are): its
// rows, as it writes them on standard output.
class FewScans final : public WatchControl {
public:
    bool stop_requested() override { return scans_ > 4; }
    void wait(std::uint64_t) override { ++scans_; }

private:
    int scans_ = 0;
};

inline std::string watch_rows(const WatchPlan& plan, const Machine& machine) {
    FewScans control;
    Session session;
    session.set_machine(machine);
    StringSink out;
    StringSink err;
    watch_loop(plan, session, machine, control, Streams{out, err});
    return out.text();
}

}  // namespace tarn::cli::testing

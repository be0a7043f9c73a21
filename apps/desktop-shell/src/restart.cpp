#include "tarn/shell/restart.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

namespace tarn::shell {

namespace {

using Json = nlohmann::json;

// The resume record's file, and how many starts over in a row came before
// any page was shown; both in the environment of the new start.
constexpr const char* kResumeVariable = "TARN_DESKTOP_RESUME";
constexpr const char* kStartsVariable = "TARN_DESKTOP_RESTARTS";
// The web and network processes the start before left behind: the new start
// reaps them when they end.
constexpr const char* kLeftVariable = "TARN_DESKTOP_LEFT_CHILDREN";

// The program's name: what a new start is called, and the name it takes.
constexpr char kProgramName[] = "tarn-desktop";

std::mutex g_mutex;
std::string g_record;  // the resume text as of now
std::atomic<bool> g_enabled = false;
std::atomic<bool> g_restarting = false;
std::atomic<bool> g_page_shown = false;  // a page was shown since this start

std::vector<long long> numbers_of(const char* text) {
    std::vector<long long> out;
    if (text == nullptr) return out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const long long v = std::strtoll(item.c_str(), &end, 10);
        if (end != item.c_str()) out.push_back(v);
    }
    return out;
}

std::string joined(const std::vector<long long>& values) {
    std::string out;
    for (const long long v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

// This process's children (the web and network processes of WebKit).
std::vector<long long> children() {
    std::vector<long long> out;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return out;
    while (const dirent* entry = readdir(proc)) {
        const long long pid = std::atoll(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long long parent = 0;
        rest >> state >> parent;
        if (parent == self) out.push_back(pid);
    }
    closedir(proc);
    return out;
}

// The program file this process runs, as a path: started over from it, the
// process keeps the file's name (the kernel names a process after the file
// it executes, so "/proc/self/exe" would name it "exe"). When the file is no
// longer there (replaced by an update), "/proc/self/exe" still reaches this
// very program.
std::string program_file() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "/proc/self/exe";
    path.resize(static_cast<std::size_t>(length));
    if (access(path.c_str(), X_OK) != 0) return "/proc/self/exe";
    return path;
}

// Starts the program over with the record kept; returns only when that
// cannot be done (the fatal error then ends the program).
void start_over() {
    if (!g_enabled || g_restarting.exchange(true)) return;
    const std::vector<long long> before = numbers_of(std::getenv(kStartsVariable));
    const long long unshown = g_page_shown || before.empty() ? 0 : before.front();
    if (unshown >= kMaxUnshownRestarts) return;
    std::string record;
    {
        // The record's lock is held only to copy or replace it; should this
        // error come while it is held, the page starts without its record.
        const std::unique_lock<std::mutex> hold(g_mutex, std::try_to_lock);
        if (hold.owns_lock()) record = g_record;
    }
    std::string path = std::string(g_get_tmp_dir()) + "/tarn-desktop-resume-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return;
    const bool written = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    close(fd);
    if (!written) {
        unlink(path.c_str());
        return;
    }
    setenv(kResumeVariable, path.c_str(), 1);
    setenv(kStartsVariable, std::to_string(unshown + 1).c_str(), 1);
    setenv(kLeftVariable, joined(children()).c_str(), 1);
    // Nothing of this start is handed on but the record: every descriptor
    // closes with it, so WebKit's own processes see the program gone.
    syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    char name[sizeof kProgramName];
    std::memcpy(name, kProgramName, sizeof kProgramName);
    char* argv[] = {name, nullptr};
    const std::string file = program_file();
    execv(file.c_str(), argv);
    unlink(path.c_str());
    unsetenv(kResumeVariable);
}

GLogWriterOutput on_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    const GLogWriterOutput written = g_log_writer_default(level, fields, count, data);
    if ((level & G_LOG_LEVEL_ERROR) != 0) start_over();
    return written;
}

}  // namespace

std::string resume_text(const Resume& resume) {
    Json record = Json::object();
    record["page"] = resume.page;
    record["session"] = resume.kept.text;
    record["paths"] = resume.kept.paths;
    return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Resume> parse_resume(std::string_view text) {
    const Json record = Json::parse(text, nullptr, false);
    if (!record.is_object()) return std::nullopt;
    const auto text_of = [&](const char* key) -> std::optional<std::string> {
        const auto it = record.find(key);
        if (it == record.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const std::optional<std::string> page = text_of("page");
    const std::optional<std::string> session = text_of("session");
    const auto paths = record.find("paths");
    if (!page || !session || paths == record.end() || !paths->is_array()) return std::nullopt;
    Resume resume{*page, KeptSession{*session, {}}};
    for (const Json& path : *paths) {
        if (!path.is_string()) return std::nullopt;
        resume.kept.paths.push_back(path.get<std::string>());
    }
    return resume;
}

std::optional<Resume> take_resume() {
    // A start over keeps the program's name, whatever file it was started
    // from.
    if (std::getenv(kStartsVariable) != nullptr) prctl(PR_SET_NAME, kProgramName, 0, 0, 0);
    // The processes the start before left behind are reaped when they end.
    for (const long long pid : numbers_of(std::getenv(kLeftVariable))) {
        g_child_watch_add(static_cast<GPid>(pid), [](GPid, gint, gpointer) {}, nullptr);
    }
    unsetenv(kLeftVariable);
    const char* file = std::getenv(kResumeVariable);
    if (file == nullptr) return std::nullopt;
    const std::string path = file;
    unsetenv(kResumeVariable);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    unlink(path.c_str());
    return parse_resume(text.str());
}

void restart_on_fatal_errors(Window& window) {
    window.on_kept_change([](const std::string& page, const KeptSession& kept) {
        if (!page.empty()) g_page_shown = true;
        std::string record = resume_text(Resume{page, kept});
        const std::lock_guard<std::mutex> hold(g_mutex);
        g_record.swap(record);
    });
    // The window reports at once what it starts with, a resumed page among
    // it: that page is not shown yet, and a start whose web process never
    // runs must count as one that showed nothing.
    g_page_shown = false;
    start_over_on_fatal_errors();
}

void stop_restarting() { g_enabled = false; }

void start_over_on_fatal_errors() {
    g_log_set_writer_func(on_log, nullptr, nullptr);
    g_enabled = true;
}

}  // namespace tarn::shell

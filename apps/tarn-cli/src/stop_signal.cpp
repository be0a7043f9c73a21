#include "tarn/cli/stop_signal.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tarn::cli {

namespace {

// What the handler may touch: a flag and the write end of a pipe that the
// wait polls, so a signal that arrives just before the wait still wakes it.
volatile std::sig_atomic_t g_stop = 0;
int g_wake_read = -1;
int g_wake_write = -1;

struct sigaction g_old_int {};
struct sigaction g_old_term {};

extern "C" void on_stop_signal(int) {
    const int saved = errno;
    g_stop = 1;
    if (g_wake_write >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wake_write, &byte, 1);
    }
    errno = saved;
}

void drain_wake_pipe() {
    char buffer[64];
    while (::read(g_wake_read, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

SignalStop::SignalStop() {
    g_stop = 0;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        g_wake_read = fds[0];
        g_wake_write = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Reads and writes in progress go on; only the wait is cut short.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_old_int);
    sigaction(SIGTERM, &action, &g_old_term);
}

SignalStop::~SignalStop() {
    sigaction(SIGINT, &g_old_int, nullptr);
    sigaction(SIGTERM, &g_old_term, nullptr);
    if (g_wake_read >= 0) ::close(g_wake_read);
    if (g_wake_write >= 0) ::close(g_wake_write);
    g_wake_read = -1;
    g_wake_write = -1;
}

bool SignalStop::stop_requested() { return g_stop != 0; }

void SignalStop::wait(std::uint64_t seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (g_stop == 0) {
        const auto now = Clock::now();
        if (now >= deadline) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        // Without the pipe the flag is looked at ten times a second.
        const int timeout = g_wake_read >= 0 ? static_cast<int>(std::min<long long>(left, 60'000)) : 100;
        pollfd wake{g_wake_read, POLLIN, 0};
        const int ready = ::poll(&wake, g_wake_read >= 0 ? 1 : 0, timeout);
        if (ready > 0) drain_wake_pipe();
    }
}

}  // namespace tarn::cli

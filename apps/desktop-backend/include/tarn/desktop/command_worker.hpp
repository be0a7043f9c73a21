#pragma once
// The thread that runs the back end's commands for the window. Commands are
// run one at a time, in the order they were handed over, so that a long
// estimate never holds up the window's event loop while the AppState lock
// still keeps the commands apart as before. Nothing is cancelled: a command
// that has started runs to its end.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tarn/desktop/handler.hpp"

namespace tarn::desktop {

// What runs one command: invoke_handler, or a stand-in in the tests.
// Nothing when the name is not a command.
using CommandRunner =
    std::function<std::optional<Reply>(AppState& state, std::string_view name, std::string_view args_json)>;

class CommandWorker {
public:
    // Called on the worker thread with the command's answer; nothing when
    // the name was not a command.
    using Done = std::function<void(std::optional<Reply>)>;

    // runner: invoke_handler when empty.
    CommandWorker(AppState& state, CommandRunner runner = {});
    // Commands that have not started are dropped (their Done is never
    // called); the running one is waited for.
    ~CommandWorker();
    CommandWorker(const CommandWorker&) = delete;
    CommandWorker& operator=(const CommandWorker&) = delete;

    // Queues one command. A fault that unwinds out of it rejects the call
    // (with the broken-lock text when it held the lock), and the worker goes
    // on with the next command.
    void submit(std::string name, std::string args_json, Done done);

    // For the end of the process: takes no more commands and drops those not
    // started; a running command that writes a file (save_report) is waited
    // for, so that the file is written whole. True when a command that
    // writes nothing is still running: nobody waits for its answer, and the
    // process may end without it.
    bool stop_for_exit();

private:
    struct Job {
        std::string name;
        std::string args_json;
        Done done;
    };
    void loop();

    AppState& state_;
    CommandRunner runner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job> queue_;
    std::optional<std::string> running_;  // the command being run now
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarn::desktop

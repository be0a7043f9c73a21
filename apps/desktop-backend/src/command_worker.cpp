/*
 * Runs submitted commands one at a time, in order, on a thread of its own and hands each answer to
 * the job's callback. mutex_ guards the queue, stopping_ and running_, but is not held while a
 * command or callback runs, so submit need not wait for them. Jobs dropped on stopping get no
 * callback.
 */
#include "tarn/desktop/command_worker.hpp"

#include <utility>

namespace tarn::desktop {

CommandWorker::CommandWorker(AppState& state, CommandRunner runner)
    : state_(state), runner_(runner ? std::move(runner) : CommandRunner(invoke_handler)) {
    thread_ = std::thread([this] { loop(); });
}

CommandWorker::~CommandWorker() {
    // Declared outside the locked block so the dropped callbacks are destroyed after the mutex is
    // released.
    std::deque<Job> dropped;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    thread_.join();
}

void CommandWorker::submit(std::string name, std::string args_json, Done done) {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (stopping_) return;
        queue_.push_back(Job{std::move(name), std::move(args_json), std::move(done)});
    }
    wake_.notify_one();
}

// Waits only for a command that writes a file: a running save_report is seen through, while a
// running estimate returns true at once.
bool CommandWorker::stop_for_exit() {
    std::deque<Job> dropped;
    std::unique_lock<std::mutex> hold(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    wake_.notify_all();
    finished_.wait(hold, [this] { return !running_ || !writes_a_file(*running_); });
    return running_.has_value();
}

void CommandWorker::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            running_ = job.name;
        }
        bool known = true;
        Reply reply = run_body(state_, job.name, [&](AppState& state) -> Reply {
            std::optional<Reply> answered = runner_(state, job.name, job.args_json);
            if (!answered) {
                known = false;
                // A placeholder: with known false, the callback receives nullopt instead.
                return Rejection{};
            }
            return std::move(*answered);
        });
        if (job.done) job.done(known ? std::optional<Reply>(std::move(reply)) : std::nullopt);
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            // Cleared after the callback, so stop_for_exit also waits for the answer to a save.
            running_.reset();
        }
        finished_.notify_all();
    }
}

}  // namespace tarn::desktop

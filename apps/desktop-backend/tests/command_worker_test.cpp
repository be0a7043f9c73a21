// The command worker: commands one at a time in arrival order on a thread
// of their own. Handlers that hold the Session wait on latches that the test
// opens, so every interleaving below is forced, never timed.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarn/desktop/app_state.hpp"
#include "tarn/desktop/command_worker.hpp"

namespace tarn::desktop {
namespace {

// Collects the answers the worker hands back, in the order it hands them.
struct Answers {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::optional<Reply>>> got;

    CommandWorker::Done taker(std::string name, std::latch* done = nullptr) {
        return [this, name = std::move(name), done](std::optional<Reply> reply) {
            {
                const std::lock_guard<std::mutex> hold(mutex);
                got.emplace_back(name, std::move(reply));
            }
            if (done) done->count_down();
        };
    }
    std::string rejection(std::size_t i) {
        const std::lock_guard<std::mutex> hold(mutex);
        const auto* rejected = got.at(i).second ? std::get_if<Rejection>(&*got.at(i).second) : nullptr;
        return rejected ? rejected->message : std::string("(not a rejection)");
    }
};

const Reply kDone = JsonText{"\"done\""};

TEST(CommandWorker, RunsInArrivalOrderOneAtATime) {
    AppState state;
    std::latch holding(1), release(1), all(4);
    std::atomic<bool> released = false;
    std::mutex seen_mutex;
    std::vector<std::string> started;
    std::vector<bool> saw_released;
    CommandWorker worker(state, [&](AppState& s, std::string_view name, std::string_view) -> std::optional<Reply> {
        {
            const std::lock_guard<std::mutex> hold(seen_mutex);
            started.emplace_back(name);
            saw_released.push_back(released.load());
        }
        if (name == "hold") {
            Result<StateGuard> guard = lock_state(s);
            EXPECT_TRUE(guard.ok());
            holding.count_down();
            release.wait();
            released = true;
        }
        return kDone;
    });
    Answers answers;
    worker.submit("hold", "{}", answers.taker("hold", &all));
    holding.wait();
    // Queued behind the held one.
    for (const char* name : {"second", "third", "fourth"}) worker.submit(name, "{}", answers.taker(name, &all));
    // Paths granted by dialogs and drops meanwhile never wait for the Session.
    state.grant_read("/tmp/granted.nc");
    state.grant_write("/tmp/granted.xlsx");
    release.count_down();
    all.wait();
    EXPECT_EQ(started, (std::vector<std::string>{"hold", "second", "third", "fourth"}));
    // Each later command started only once the held one had let the lock go.
    EXPECT_EQ(saw_released, (std::vector<bool>{false, true, true, true}));
    ASSERT_EQ(answers.got.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(answers.got[i].first, started[i]);
    Result<StateGuard> guard = lock_state(state);
    ASSERT_TRUE(guard.ok());
    EXPECT_TRUE(guard->may_read("/tmp/granted.nc"));
    EXPECT_TRUE(guard->may_write("/tmp/granted.xlsx"));
}

TEST(CommandWorker, TheRealHandlerAnswersAndUnknownNamesAreNotHandled) {
    AppState state;
    std::latch all(2);
    Answers answers;
    CommandWorker worker(state);
    worker.submit("set_controller", R"({"key":"siemens"})", answers.taker("set_controller", &all));
    worker.submit("Init", "{}", answers.taker("Init", &all));
    all.wait();
    ASSERT_TRUE(answers.got[0].second.has_value());
    EXPECT_EQ(std::get<JsonText>(*answers.got[0].second).text, "\"siemens\"");
    EXPECT_FALSE(answers.got[1].second.has_value());
}

// A fault that unwinds out of a command rejects that call; the worker lives
// on. Thrown while the Session was held, it breaks the lock for good.
TEST(CommandWorker, AFaultRejectsTheCallAndTheWorkerGoesOn) {
    struct Case {
        const char* what;
        bool holds_lock;
        const char* rejection_start;
        const char* later_clear_machine;  // the start of what clear_machine answers next
    };
    const Case cases[] = {
        {"thrown holding the Session", true, "上一次分析異常結束，請重新啟動程式。", "上一次分析異常結束，請重新啟動程式。"},
        {"thrown without the Session", false, "指令 boom 發生內部錯誤：bad", "\"fanuc\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppState state;
        std::latch all(3);
        Answers answers;
        CommandWorker worker(state, [&](AppState& s, std::string_view name, std::string_view args) -> std::optional<Reply> {
            if (name != "boom") return invoke_handler(s, name, args);
            std::optional<Result<StateGuard>> guard;
            if (c.holds_lock) guard.emplace(lock_state(s));
            throw std::runtime_error("bad");
        });
        worker.submit("boom", "{}", answers.taker("boom", &all));
        worker.submit("clear_machine", "{}", answers.taker("clear_machine", &all));
        worker.submit("template_toml", R"({"id":"3axis"})", answers.taker("template_toml", &all));
        all.wait();
        EXPECT_TRUE(answers.rejection(0).starts_with(c.rejection_start)) << answers.rejection(0);
        const std::optional<Reply>& cleared = answers.got[1].second;
        ASSERT_TRUE(cleared.has_value());
        if (const auto* json = std::get_if<JsonText>(&*cleared)) {
            EXPECT_TRUE(json->text.starts_with(c.later_clear_machine)) << json->text;
        } else {
            EXPECT_EQ(answers.rejection(1), c.later_clear_machine);
        }
        // template_toml never takes the lock: it answers either way.
        ASSERT_TRUE(answers.got[2].second.has_value());
        const auto* toml = std::get_if<JsonText>(&*answers.got[2].second);
        ASSERT_NE(toml, nullptr);
        EXPECT_TRUE(nlohmann::json::parse(toml->text).is_string());
    }
}

// The end of the process: a report being saved is written whole before the
// worker stops; a command that writes nothing is not waited for. Commands
// not yet started are dropped either way.
TEST(CommandWorker, StoppingForTheEndOfTheProcess) {
    struct Case {
        const char* running;  // the command held while the worker stops; "" for none
        bool abandoned;       // what stop_for_exit answers
    };
    const Case cases[] = {{"estimate", true}, {"save_report", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.running);
        AppState state;
        std::latch holding(1), release(1);
        std::atomic<bool> ended = false;
        std::atomic<int> started = 0;
        Answers answers;
        auto* worker = new CommandWorker(state, [&](AppState&, std::string_view name, std::string_view) -> std::optional<Reply> {
            ++started;
            if (name != "queued") {
                holding.count_down();
                release.wait();
                ended = true;
            }
            return kDone;
        });
        if (*c.running != '\0') {
            worker->submit(c.running, "{}", answers.taker(c.running));
            holding.wait();
            worker->submit("queued", "{}", answers.taker("queued"));
        }
        bool abandoned = false;
        if (c.abandoned) {
            // Not waited for: the stop answers while the command is still held.
            abandoned = worker->stop_for_exit();
            release.count_down();
        } else {
            // Released from another thread, after the stop has begun or not:
            // a file-writing command has ended whenever the stop returns.
            std::thread releaser([&] { release.count_down(); });
            abandoned = worker->stop_for_exit();
            EXPECT_EQ(ended.load(), *c.running != '\0');
            releaser.join();
        }
        EXPECT_EQ(abandoned, c.abandoned);
        delete worker;
        EXPECT_EQ(started.load(), *c.running != '\0' ? 1 : 0);  // the queued command never ran
    }
}

// Whether a command writes a file of the user's decides whether the end of
// the process waits for it.
TEST(CommandWorker, OnlySavingAReportWritesAFile) {
    EXPECT_TRUE(writes_a_file("save_report"));
    for (const char* name : {"estimate", "estimate_multi", "inspect", "init", "set_machine", "Save_report"})
        EXPECT_FALSE(writes_a_file(name)) << name;
}

}  // namespace
}  // namespace tarn::desktop

// The desktop window under Xvfb: the real shell on the staged site plus the
// probe pages (tests/pages), probed by scripts evaluated in its web view.
// The test starts its own Xvfb on a free display; settings that only a
// machine without a GPU needs are set here, not in the shell.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarn/desktop/handler.hpp"
#include "tarn/desktop/reply.hpp"
#include "tarn/desktop/transport.hpp"
#include "tarn/shell/dialogs.hpp"
#include "tarn/shell/restart.hpp"
#include "tarn/shell/window.hpp"

namespace tarn::desktop {
AssetStore window_test_assets();
}

// Whether a window of this title and process is on the X display, and a
// click of the pointer at a point of the screen (x_windows.cpp).
bool x_window_titled(const char* title, long pid);
bool x_click(int x, int y);

namespace {

using namespace tarn;
using tarn::shell::DialogProvider;
using tarn::shell::WindowOptions;
using tarn::shell::start_toolkit;
using ShellWindow = tarn::shell::Window;
using Json = nlohmann::json;
namespace fs = std::filesystem;

pid_t g_xvfb = -1;
std::string g_scratch;
// GLib warnings and criticals logged by this process so far.
std::atomic<int> g_glib_warnings = 0;

// Runs the main loop until `done` holds or `seconds` pass.
// The default bound suits a machine at a load of 50; it only ends a wait
// for a state that will never come.
constexpr double kWaitSeconds = 90;
bool pump_until(const std::function<bool()>& done, double seconds = kWaitSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
}

void pump_for(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    pump_until([&] { return std::chrono::steady_clock::now() > end; }, seconds + 1);
}

// A machine at a load of 50 may take its time; a wait that runs out fails
// the test that waited (js).
constexpr double kScriptSeconds = 120;
std::string js(WebKitWebView* view, const std::string& body, double seconds = kScriptSeconds);

// A signal handler for the span of one scope: disconnected when the scope
// ends, however it ends (a failed assertion leaves it early), so that no
// handler outlives the frame that holds its data.
class ScopedHandler {
public:
    ScopedHandler(gpointer instance, const char* signal, GCallback handler, gpointer data)
        : instance_(instance), id_(g_signal_connect(instance, signal, handler, data)) {}
    ~ScopedHandler() { g_signal_handler_disconnect(instance_, id_); }
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    gpointer instance_;
    gulong id_;
};

// The loads of a view that finish while this lives.
struct FinishedLoads {
    explicit FinishedLoads(WebKitWebView* view)
        : handler(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                      if (event == WEBKIT_LOAD_FINISHED) ++static_cast<FinishedLoads*>(data)->count;
                  }),
                  this) {}
    int count = 0;
    ScopedHandler handler;
};

constexpr std::string_view kProbePage = "tarn://localhost/probe/index.html";

// The running children of a process, and whether a process runs (below).
std::vector<pid_t> children_of(pid_t parent, bool web_only);
bool is_running(pid_t pid);

// Loads a page and waits for the end of its load (the load event) in the
// document of that address. A load still under way when this one is asked
// for (a new window's start page) ends too, cancelled, while the view
// already names the new address: its end is no end of this load, whose
// document (and origin) is not there yet. Only a finish after this load's
// own commit counts, and the document must say it is the page asked for.
// Back on the probe page the estimate page's record of its files is
// dropped, so that the next test's estimate page starts empty.
//
// On a busy machine WebKit may replace the web process that has just shown
// the page: it shows the page again in a new one, by itself and without a
// word to the shell (no web-process-terminated, so the shell's own reload
// is not involved). A script asked of the document meanwhile fails: no
// answer, or an answer from the new process's empty first document. Such a
// failure is waited past only when the view then starts another load and a
// web process that ran when the load ended has ended unsignalled; the page
// is read again once that load has ended in the document asked for.
bool load(WebKitWebView* view, const std::string& uri) {
    struct Watch {
        std::string uri;
        bool committed = false;
        bool finished = false;
        int started = 0;          // loads begun while this watch lives
        bool terminated = false;  // the view said its web process ended
    } watch{uri, false, false, 0, false};
    const ScopedHandler loads(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
            auto* w = static_cast<Watch*>(data);
            const char* shown = webkit_web_view_get_uri(v);
            const bool ours = shown && w->uri == shown;
            if (event == WEBKIT_LOAD_STARTED) {
                ++w->started;
                w->committed = false;
                w->finished = false;
            }
            if (event == WEBKIT_LOAD_COMMITTED) w->committed = ours;
            if (event == WEBKIT_LOAD_FINISHED && ours && w->committed) w->finished = true;
        }),
        &watch);
    const ScopedHandler ends(view, "web-process-terminated",
                             G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                                 static_cast<Watch*>(data)->terminated = true;
                             }),
                             &watch);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    const auto left = [&] {
        return std::max(0.0, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
    };
    webkit_web_view_load_uri(view, uri.c_str());
    for (;;) {
        if (!pump_until([&] { return watch.finished; }, left())) {
            const char* shown = webkit_web_view_get_uri(view);
            ADD_FAILURE() << "loading " << uri << ": the view shows " << (shown ? shown : "nothing")
                          << (webkit_web_view_is_loading(view) ? ", still loading" : "");
            return false;
        }
        const int started = watch.started;
        const std::vector<pid_t> processes = children_of(getpid(), true);
        // Whether a failure just seen was WebKit replacing the web process.
        const auto replaced = [&](const std::string& answer) {
            if (answer == "ERROR: timed out" || watch.terminated) return false;
            if (!pump_until([&] { return watch.started > started; }, left())) return false;
            return std::any_of(processes.begin(), processes.end(), [](pid_t p) { return !is_running(p); });
        };
        const std::string here = js(view, "return location.href;");
        if (here != Json(uri).dump()) {
            if (replaced(here)) continue;
            ADD_FAILURE() << "loading " << uri << ": its load ended, but the document is " << here;
            return false;
        }
        if (uri == kProbePage) {
            const std::string cleared = js(view, "sessionStorage.clear(); return true;");
            if (cleared != "true") {
                if (replaced(cleared)) continue;
                ADD_FAILURE() << "loading " << uri << ": the page's storage: " << cleared;
                return false;
            }
        }
        return true;
    }
}

// One call of a script in a page: the caller's wait and the call's answer
// share it, so an answer that comes after the wait has run out lands here,
// never in the frame of a caller that has returned.
struct ScriptCall {
    bool done = false;
    bool abandoned = false;  // the caller stopped waiting
    std::string text;
};

// Late answers received so far (calls whose caller had stopped waiting).
std::atomic<int> g_late_answers = 0;

// Runs an async function body in the page's own world and answers the JSON
// of its result, or "ERROR: <message>" when it threw or rejected. A call
// that does not answer within `seconds` is cancelled and fails the test
// that made it; its answer, should it still come, is dropped.
std::string js(WebKitWebView* view, const std::string& body, double seconds) {
    auto call = std::make_shared<ScriptCall>();
    GCancellable* cancellable = g_cancellable_new();
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::shared_ptr<ScriptCall>> held(static_cast<std::shared_ptr<ScriptCall>*>(data));
            ScriptCall& out = **held;
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                out.text = std::string("ERROR: ") + (error ? error->message : "?");
                if (error) g_error_free(error);
            } else {
                char* json = jsc_value_to_json(value, 0);
                out.text = json ? json : "undefined";
                g_free(json);
                g_object_unref(value);
            }
            out.done = true;
            if (out.abandoned) ++g_late_answers;
        },
        new std::shared_ptr<ScriptCall>(call));
    const bool answered = pump_until([&] { return call->done; }, seconds);
    if (!answered) {
        call->abandoned = true;
        g_cancellable_cancel(cancellable);
    }
    g_object_unref(cancellable);
    if (!answered) {
        char within[32];
        std::snprintf(within, sizeof within, "%g s", seconds);
        ADD_FAILURE() << "the page's script did not answer within " << within << "\n  in: " << body.substr(0, 300);
        return "ERROR: timed out";
    }
    return call->text;
}

Json js_json(WebKitWebView* view, const std::string& body) {
    const std::string text = js(view, body);
    if (text == "ERROR: timed out") return nullptr;  // already reported
    if (text.starts_with("ERROR")) {
        ADD_FAILURE() << text << "\n  in: " << body.substr(0, 300);
        return nullptr;
    }
    return Json::parse(text);
}

// Asks the page for `reading` (a script expression; `$` finds an element by
// its id) until `done` (another) holds or the wait's bound passes, and
// answers that reading: what an action changes is read once the page shows
// it, never at once. With no `done`, the reading itself must equal `want`.
Json page_when(WebKitWebView* view, const std::string& done, const std::string& reading) {
    return js_json(view, R"(
        const $ = (id) => document.getElementById(id);
        const done = () => )" + done + R"(;
        for (const end = Date.now() + 90000; !done() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
        return )" + reading + ";");
}

Json page_state(WebKitWebView* view, const std::string& reading, const Json& want) {
    // Objects compared whatever the order of their keys.
    return page_when(view, "same(" + reading + ", " + want.dump() + R"();
        function same(a, b) {
          if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return a === b;
          if (Array.isArray(a) !== Array.isArray(b)) return false;
          const ka = Object.keys(a).sort(), kb = Object.keys(b).sort();
          return ka.length === kb.length && ka.every((k, i) => k === kb[i] && same(a[k], b[k]));
        })", reading);
}

// Runs the loop for `seconds` while `holds` stays true, and answers whether
// it did: a state that an action must leave alone, for which no event says
// that nothing happened, is watched the whole time, not read once after a
// pause.
bool holds_for(const std::function<bool()>& holds, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (!holds()) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return holds();
}

// The navigations and new windows a view is asked to allow while this
// lives, seen as the question is put, before any handler answers it. The
// shell answers in its handler of the same signal, so once a navigation has
// been seen here and the loop has run on, it has been allowed or refused.
class AskedNavigations {
public:
    explicit AskedNavigations(WebKitWebView* view)
        : view_(view), signal_(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW)),
          hook_(g_signal_add_emission_hook(signal_, 0, &AskedNavigations::seen, this, nullptr)) {}
    ~AskedNavigations() { g_signal_remove_emission_hook(signal_, hook_); }
    AskedNavigations(const AskedNavigations&) = delete;
    AskedNavigations& operator=(const AskedNavigations&) = delete;

    // How many times the view was asked to go to `uri`.
    int count(const std::string& uri) const { return static_cast<int>(std::count(uris_.begin(), uris_.end(), uri)); }
    // Waits until it was asked `times` times (a wait bound for a loaded machine).
    bool wait_for(const std::string& uri, int times = 1) const {
        return pump_until([&] { return count(uri) >= times; });
    }

private:
    static gboolean seen(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
        auto* self = static_cast<AskedNavigations*>(data);
        if (count < 3 || g_value_get_object(&values[0]) != self->view_) return TRUE;
        const auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return TRUE;
        auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        self->uris_.push_back(uri ? uri : "");
        return TRUE;
    }

    WebKitWebView* view_;
    guint signal_;
    gulong hook_;
    std::vector<std::string> uris_;
};

// A dialog provider whose answers the tests set; it answers from the loop,
// as the native dialogs do.
class FakeDialogs final : public DialogProvider {
public:
    std::vector<std::string> open_answer;
    std::optional<std::string> save_answer;
    desktop::OpenDialogRequest last_open;
    desktop::SaveDialogRequest last_save;

    void open(const desktop::OpenDialogRequest& request, std::function<void(std::vector<std::string>)> done) override {
        last_open = request;
        later([done, answer = open_answer] { done(answer); });
    }
    void save(const desktop::SaveDialogRequest& request, std::function<void(std::optional<std::string>)> done) override {
        last_save = request;
        later([done, answer = save_answer] { done(answer); });
    }

private:
    static void later(std::function<void()> fn) {
        g_idle_add(
            [](gpointer data) -> gboolean {
                std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
                (*f)();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)));
    }
};

// Holds the back end's estimates on the command thread while it is closed;
// every other command runs through.
class Gate {
public:
    void close() {
        const std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
    }
    void open() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            closed_ = false;
        }
        opened_.notify_all();
    }
    int held() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return held_;
    }
    // On the command thread.
    void pass(std::string_view name) {
        if (name != "estimate") return;
        std::unique_lock<std::mutex> hold(mutex_);
        ++held_;
        opened_.wait(hold, [this] { return !closed_; });
        --held_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool closed_ = false;
    int held_ = 0;
};

Gate g_gate;

// Estimates the back end was asked for, held or not.
std::atomic<int> g_estimates = 0;

desktop::CommandRunner gated_commands() {
    return [](desktop::AppState& state, std::string_view name, std::string_view args) {
        if (name == "estimate" || name == "estimate_multi") ++g_estimates;
        g_gate.pass(name);
        return desktop::invoke_handler(state, name, args);
    };
}

// The system's mail program as the tests see it.
struct FakeMail {
    std::vector<std::string> opened;
    bool installed = true;
};
FakeMail g_mail;

// A left click of the pointer, through the X server, at a point of the view
// given in page coordinates: the page sees a click of the user.
void click_at(WebKitWebView* view, double x, double y) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    gint origin_x = 0, origin_y = 0, dx = 0, dy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
    gtk_widget_translate_coordinates(GTK_WIDGET(view), top, 0, 0, &dx, &dy);
    ASSERT_TRUE(x_click(origin_x + dx + static_cast<int>(x), origin_y + dy + static_cast<int>(y)));
}

// Clicks the middle of the element with this id.
void click_element(WebKitWebView* view, const std::string& id) {
    const Json box = js_json(view, "const r = document.getElementById('" + id +
                                       "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");
    ASSERT_TRUE(box.is_array()) << id;
    click_at(view, box[0].get<double>(), box[1].get<double>());
}

// Waits until the estimate page has its engine.
Json wait_until_ready(WebKitWebView* view) {
    return js_json(view, R"(
        const $ = (id) => document.getElementById(id);
        const ready = () => $('hint').textContent.startsWith('準備好了') && !$('drop').hasAttribute('aria-busy');
        for (const end = Date.now() + 90000; !ready() && Date.now() < end;)
          await new Promise((r) => setTimeout(r, 50));
        return { hint: $('hint').textContent, busy: $('drop').hasAttribute('aria-busy'), version: $('ver').textContent,
                 quickstart: !$('quickstart-backdrop').hidden, web: !$('redlineweb').hidden,
                 desktop: !$('redlinedesktop').hidden, note: $('dialectnote').textContent };
    )");
}

// Writes program files into the scratch folder: their text/uri-list.
std::string write_programs(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& programs) {
    const fs::path dir = fs::path(g_scratch) / folder;
    fs::create_directories(dir);
    std::string uri_list;
    for (const auto& [name, text] : programs) {
        std::ofstream(dir / name, std::ios::binary) << text;
        char* uri = g_filename_to_uri((dir / name).c_str(), nullptr, nullptr);
        uri_list += std::string(uri) + "\r\n";
        g_free(uri);
    }
    return uri_list;
}

// Drops a batch onto the estimate page until the page shows it under this
// name (a drop before the page has subscribed reaches nobody).
bool drop_until_shown(ShellWindow& window, const std::string& uri_list, const std::string& name) {
    for (int i = 0; i < 30; ++i) {
        window.dispatch_drop(uri_list);
        const std::string shown = js(window.web_view(), R"(
            const $ = (id) => document.getElementById(id);
            const taken = () => $('tb-filename').textContent === )" + Json(name).dump() + R"( && !$('run').disabled;
            for (const end = Date.now() + 3000; !taken() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
            return taken();
        )");
        if (shown == "true") return true;
    }
    return false;
}

// Options of a window of its own, with its website data in the scratch
// folder under this name.
WindowOptions own_window_options(const std::string& name) {
    WindowOptions options;
    options.data_dir = g_scratch + "/" + name + "-data";
    options.cache_dir = g_scratch + "/" + name + "-cache";
    return options;
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Result<desktop::AppContext> made = desktop::make_app_context(desktop::window_test_assets());
        ASSERT_TRUE(made.ok());
        context_ = new desktop::AppContext(made.value());
        state_ = new desktop::AppState();
        dialogs_ = new FakeDialogs();
        WindowOptions options;
        options.dialogs = dialogs_;
        options.data_dir = g_scratch + "/data";
        options.cache_dir = g_scratch + "/cache";
        options.commands = gated_commands();
        options.open_mail = [](const std::string& mailto) {
            if (g_mail.installed) g_mail.opened.push_back(mailto);
            return g_mail.installed;
        };
        window_ = new ShellWindow(*context_, *state_, options);
        ASSERT_TRUE(load(window_->web_view(), std::string(kProbePage)));
    }
    static void TearDownTestSuite() {
        delete window_;
        delete dialogs_;
        delete state_;
        delete context_;
    }
    static WebKitWebView* view() { return window_->web_view(); }

    static desktop::AppContext* context_;
    static desktop::AppState* state_;
    static FakeDialogs* dialogs_;
    static ShellWindow* window_;
};

desktop::AppContext* WindowTest::context_ = nullptr;
desktop::AppState* WindowTest::state_ = nullptr;
FakeDialogs* WindowTest::dialogs_ = nullptr;
ShellWindow* WindowTest::window_ = nullptr;

TEST_F(WindowTest, StartPageAndTheWindowSettings) {
    ASSERT_TRUE(load(view(), "tarn://localhost/index.html"));
    EXPECT_EQ(js_json(view(), "return document.title;"), "Tarnwick — NC 程式的加工工時預估");
    EXPECT_EQ(std::string(gtk_window_get_title(window_->gtk_window())), "Tarnwick");
    EXPECT_NE(gtk_window_get_icon(window_->gtk_window()), nullptr);
    EXPECT_TRUE(gtk_window_get_resizable(window_->gtk_window()));
    EXPECT_TRUE(gtk_window_get_decorated(window_->gtk_window()));
    // Unknown paths: the estimate page, with the policy.
    ASSERT_TRUE(load(view(), "tarn://localhost/nonexistent.js"));
    EXPECT_EQ(js_json(view(), "return document.title;"), "Tarnwick — NC 程式的加工工時預估");
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// A script that answers after its wait has run out fails the check that
// waited, with a message; the late answer lands in the call's own record,
// not in the frame of the check that is gone, and the next script of the
// page is answered as usual.
TEST_F(WindowTest, AnAnswerAfterTheWaitFailsOnlyItsCheck) {
    const int late = g_late_answers;
    std::string answer;
    EXPECT_NONFATAL_FAILURE(
        answer = js(view(), "await new Promise((r) => setTimeout(r, 1000)); return 'late';", 0.05),
        "the page's script did not answer within 0.05 s");
    EXPECT_EQ(answer, "ERROR: timed out");
    ASSERT_TRUE(pump_until([&] { return g_late_answers == late + 1; })) << "the late answer never came";
    EXPECT_EQ(js_json(view(), "return 6 * 7;"), 42);
}

TEST_F(WindowTest, ModulesWorkersAndThePolicy) {
    const Json result = js_json(view(), R"(
        const worker = new Worker('/probe/worker.js', { type: 'module' });
        const pong = await new Promise((resolve, reject) => {
          worker.onmessage = (e) => resolve(e.data);
          worker.onerror = (e) => reject(new Error('worker failed'));
          worker.postMessage('ping');
        });
        worker.terminate();
        let external = 'fetched';
        try { await fetch('https://tarn.invalid/x'); } catch (e) { external = 'blocked'; }
        const color = getComputedStyle(document.getElementById('styled')).color;
        return { module: window.probeModule === true, pong, external,
                 inline: window.inlineRan === true, styled: color === 'rgb(255, 0, 0)',
                 bridge: typeof window.__TARN_SHELL__?.invoke };
    )");
    EXPECT_EQ(result["module"], true);
    EXPECT_EQ(result["pong"], "pong:ping");
    EXPECT_EQ(result["external"], "blocked");
    EXPECT_EQ(result["inline"], false);
    EXPECT_EQ(result["styled"], false);
    EXPECT_EQ(result["bridge"], "function");
}

TEST_F(WindowTest, LoadEngineCompilesTheModuleUnderThePolicy) {
    if (context_->store.find("/tarn_wasm.wasm") == nullptr || context_->store.find("/tarn.js") == nullptr)
        GTEST_SKIP() << "this build's site has no WebAssembly engine (configure with TARN_WASM_BUILD_DIR)";
    const Json result = js_json(view(), R"(
        const { loadEngine } = await import('/tarn.js');
        const engine = await loadEngine();
        return engine.version();
    )");
    EXPECT_EQ(result, "0.3.1");
}

TEST_F(WindowTest, ForeignNavigationNewWindowsAndScriptDialogsAreRefused) {
    const AskedNavigations asked(view());
    webkit_web_view_load_uri(view(), "https://tarn.invalid/");
    ASSERT_TRUE(asked.wait_for("https://tarn.invalid/"));
    // at once: the shell answers the question in its handler of the signal just seen.
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), kProbePage);
    const Json result = js_json(view(), R"(
        const opened = window.open('tarn://localhost/index.html');
        const started = performance.now();
        alert('refused');
        const confirmed = confirm('refused');
        const answer = prompt('refused');
        return { opened: opened === null, confirmed, answer, quick: performance.now() - started < 2000 };
    )");
    EXPECT_EQ(result["opened"], true);
    EXPECT_EQ(result["confirmed"], false);
    EXPECT_EQ(result["answer"], nullptr);
    EXPECT_EQ(result["quick"], true);
    js(view(), "location.href = 'https://tarn.invalid/away'; return 1;");
    ASSERT_TRUE(asked.wait_for("https://tarn.invalid/away"));
    // at once: answered in the handler, as above.
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), kProbePage);
}

TEST_F(WindowTest, BackEndCommandsRoundTrip) {
    const Json init = js_json(view(), "return await window.__TARN_SHELL__.invoke('init', { lang: 'en' });");
    EXPECT_EQ(init["version"], "0.3.1");
    EXPECT_EQ(init["controller"], "fanuc");

    // The estimate reply arrives as the bytes that pack made of the Session.
    const Json bytes = js_json(view(), R"(
        const reply = await window.__TARN_SHELL__.invoke('estimate',
            { paths: [], texts: ['G0 X10 Y10\nG1 X20 F500\nM30\n'], cam: null });
        return reply instanceof ArrayBuffer ? Array.from(new Uint8Array(reply)) : 'not bytes';
    )");
    ASSERT_TRUE(bytes.is_array());
    std::vector<std::uint8_t> packed;
    {
        Result<desktop::StateGuard> guard = desktop::lock_state(*state_);
        ASSERT_TRUE(guard.ok());
        packed = desktop::pack(guard->session());
    }
    EXPECT_EQ(bytes.get<std::vector<std::uint8_t>>(), packed);

    // Rejections carry their text; unknown names and bad bodies are refused
    // before any handler runs.
    const Json rejected = js_json(view(), R"(
        const texts = [];
        for (const [cmd, args] of [['set_controller', { key: 'nope' }], ['message', {}], ['shell:message', {}],
                                   ['Init', {}]]) {
          try { await window.__TARN_SHELL__.invoke(cmd, args); texts.push('resolved'); }
          catch (e) { texts.push(e); }
        }
        const raw = async (init) => {
          const r = await fetch('/__tarn_ipc/init', init);
          return [r.status, await r.text()];
        };
        return { texts,
                 malformed: await raw({ method: 'POST', body: '{' }),
                 array: await raw({ method: 'POST', body: '[1]' }),
                 empty: await raw({ method: 'POST', body: '' }),
                 get: await raw({ method: 'GET' }) };
    )");
    ASSERT_EQ(rejected["texts"].size(), 4u);
    EXPECT_TRUE(rejected["texts"][0].get<std::string>().starts_with("不認得的控制器「nope」"));
    EXPECT_EQ(rejected["texts"][1], "不認得的指令「message」");
    EXPECT_EQ(rejected["texts"][2], "不認得的指令「shell:message」");
    EXPECT_EQ(rejected["texts"][3], "不認得的指令「Init」");
    for (const char* key : {"malformed", "array", "empty"}) {
        EXPECT_EQ(rejected[key][0], 400) << key;
        EXPECT_TRUE(Json::parse(rejected[key][1].get<std::string>()).get<std::string>().starts_with(
            "指令 init 的參數不是 JSON 物件："))
            << key;
    }
    EXPECT_EQ(rejected["get"][0], 405);  // never the estimate page
    EXPECT_TRUE(Json::parse(rejected["get"][1].get<std::string>()).is_string());
}

TEST_F(WindowTest, NineMegabyteReplyRoundTrip) {
    // 195,000 short moves: a toolpath of some 9 MB in the reply.
    std::string program;
    for (int i = 0; i < 195000; ++i) program += "G1 X" + std::to_string(i % 2 ? 1 : 0) + " F6000\n";
    program += "M30\n";
    const std::string args = Json{{"paths", Json::array()}, {"texts", Json::array({program})}, {"cam", nullptr}}.dump();
    // The back end's share: the same command called directly.
    const auto t0 = std::chrono::steady_clock::now();
    const std::optional<desktop::Reply> direct = desktop::invoke_handler(*state_, "estimate", args);
    const double direct_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(direct && std::holds_alternative<std::vector<std::uint8_t>>(*direct));
    const Json timed = js_json(view(), "const args = " + args + R"(;
        const t0 = performance.now();
        const reply = await window.__TARN_SHELL__.invoke('estimate', args);
        return { ms: performance.now() - t0, size: reply.byteLength };
    )");
    const double size = timed["size"].get<double>();
    EXPECT_EQ(size, static_cast<double>(std::get<std::vector<std::uint8_t>>(*direct).size()));
    EXPECT_GT(size, 8e6);
    std::printf("[ figures  ] %.1f MB estimate reply: round trip %.0f ms in the page, %.0f ms of it the back end\n",
                size / 1e6, timed["ms"].get<double>(), direct_ms);
}

TEST_F(WindowTest, CommandsFromASecondWebViewAreRefused) {
    WebKitWebView* second = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", window_->web_context(),
                                                         "user-content-manager", window_->content_manager(), nullptr));
    GtkWidget* holder = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(holder), GTK_WIDGET(second));
    gtk_widget_show_all(holder);
    ASSERT_TRUE(load(second, std::string(kProbePage)));
    const std::string answer =
        js(second, "try { await window.__TARN_SHELL__.invoke('init', {}); return 'answered'; } catch (e) { return e; }");
    EXPECT_EQ(answer, "\"只有主視窗的頁面可以送出指令\"");
    gtk_widget_destroy(holder);
}

TEST_F(WindowTest, DialogsGrantWhatTheyReturn) {
    dialogs_->open_answer = {"/tmp/chosen-a.nc", "/tmp/chosen-b.nc"};
    dialogs_->save_answer = "/tmp/report.xlsx";
    const Json chosen = js_json(view(), R"(
        const shell = window.__TARN_SHELL__;
        return { open: await shell.invoke('shell:open_dialog', { title: '選擇 NC 程式', multiple: true,
                   filters: [{ name: 'NC', extensions: ['nc', 'NC'] }] }),
                 save: await shell.invoke('shell:save_dialog', { defaultPath: 'r.xlsx',
                   filters: [{ name: 'Excel', extensions: ['xlsx'] }] }) };
    )");
    EXPECT_EQ(chosen["open"], Json::array({"/tmp/chosen-a.nc", "/tmp/chosen-b.nc"}));
    EXPECT_EQ(chosen["save"], "/tmp/report.xlsx");
    EXPECT_EQ(dialogs_->last_open.title, "選擇 NC 程式");
    EXPECT_TRUE(dialogs_->last_open.multiple);
    EXPECT_EQ(dialogs_->last_open.filters.at(0).extensions, (std::vector<std::string>{"nc", "NC"}));
    EXPECT_EQ(dialogs_->last_save.default_path, "r.xlsx");
    {
        Result<desktop::StateGuard> guard = desktop::lock_state(*state_);
        ASSERT_TRUE(guard.ok());
        EXPECT_TRUE(guard->may_read("/tmp/chosen-a.nc"));
        EXPECT_TRUE(guard->may_read("/tmp/chosen-b.nc"));
        EXPECT_TRUE(guard->may_write("/tmp/report.xlsx"));
        EXPECT_FALSE(guard->may_read("/tmp/report.xlsx"));
    }
    // Cancelled: an empty list and null.
    dialogs_->open_answer = {};
    dialogs_->save_answer = std::nullopt;
    const Json cancelled = js_json(view(), R"(
        const shell = window.__TARN_SHELL__;
        return [await shell.invoke('shell:open_dialog', {}), await shell.invoke('shell:save_dialog', {})];
    )");
    EXPECT_EQ(cancelled, Json::array({Json::array(), nullptr}));
}

TEST_F(WindowTest, DropsReachTheSubscribedCallbacks) {
    const Json subscribed = js_json(view(), R"(
        const shell = window.__TARN_SHELL__;
        window.drops = [];
        const ids = [];
        for (const event of ['drag-enter', 'drag-leave', 'drag-drop'])
          ids.push(await shell.invoke('shell:listen',
                     { event, handler: shell.callback((payload) => window.drops.push([event, payload])) }));
        return ids;
    )");
    ASSERT_EQ(subscribed.size(), 3u);
    window_->dispatch_drag_enter();
    window_->dispatch_drop("file:///tmp/dropped%20one.nc\r\nhttp://tarn.invalid/two.nc\r\n");
    window_->dispatch_drop("https://tarn.invalid/only-http.nc\r\n");
    window_->dispatch_drag_leave();
    // The events reach the page in the order they were sent; wait for the
    // fourth (a machine at a load of 50 gets ninety seconds).
    const Json drops = js_json(view(), R"(
        for (const end = Date.now() + 90000; window.drops.length < 4 && Date.now() < end;)
          await new Promise((resolve) => requestAnimationFrame(resolve));
        return window.drops;
    )");
    const Json expected = Json::array({
        Json::array({"drag-enter", nullptr}),
        Json::array({"drag-drop", {{"paths", Json::array({"/tmp/dropped one.nc"})}}}),
        Json::array({"drag-drop", {{"paths", Json::array()}}}),
        Json::array({"drag-leave", nullptr}),
    });
    EXPECT_EQ(drops, expected);
    {
        Result<desktop::StateGuard> guard = desktop::lock_state(*state_);
        ASSERT_TRUE(guard.ok());
        EXPECT_TRUE(guard->may_read("/tmp/dropped one.nc"));
    }
    // Unsubscribed: nothing more arrives.
    js_json(view(), R"(
        const shell = window.__TARN_SHELL__;
        window.drops = [];
        for (const [event, id] of [['drag-enter', )" + subscribed[0].dump() + R"(], ['drag-leave', )" +
                        subscribed[1].dump() + R"(], ['drag-drop', )" + subscribed[2].dump() + R"(]])
          await shell.invoke('shell:unlisten', { event, id });
        return true;
    )");
    window_->dispatch_drop("file:///tmp/late.nc\n");
    // at once: with no listener left the shell sends the page no script at
    // all, and one it sent would run before this one.
    EXPECT_EQ(js_json(view(), "await null; return window.drops.length;"), 0);
}

// The estimate page on the real back end: two program files dropped on the
// window, the one with the program end listed second. The page reads them
// through the back end, puts the main program first, runs the joined program
// and then as operations, where the called file still joins the main
// program's operation.
TEST_F(WindowTest, TheEstimatePageRunsTwoDroppedFiles) {
    const std::string uri_list = write_programs("dropped", {
        {"sub.nc", "O1000\nG1 X40 Y20 F600\nG1 X0 Y0\nM99\n"},
        {"main.nc", "O0001\nG90 G0 X0 Y0\nM98 P1000\nG1 X10 F300\nM30\n"},
    });
    ASSERT_TRUE(load(view(), "tarn://localhost/index.html"));
    // The engine is ready.
    const Json ready = wait_until_ready(view());
    ASSERT_EQ(ready["hint"], "準備好了（桌面版，沒有檔案大小上限）") << ready;
    EXPECT_EQ(ready["busy"], false);
    EXPECT_EQ(ready["version"], "0.3.1");
    EXPECT_EQ(ready["quickstart"], false);  // opens by itself only in a browser
    EXPECT_EQ(ready["web"], false);
    EXPECT_EQ(ready["desktop"], true);
    EXPECT_EQ(ready["note"], "銑削程式，沒有檔案大小上限。");
    // The page subscribes to the three drag events one after another while it
    // starts, and a drop that comes before its subscription reaches nobody: it
    // is repeated until the page has taken the batch.
    bool taken = false;
    for (int i = 0; i < 30 && !taken; ++i) {
        window_->dispatch_drop(uri_list);
        taken = js(view(), R"(
            for (const end = Date.now() + 3000; document.getElementById('filesrow').hidden && Date.now() < end;)
              await new Promise((r) => setTimeout(r, 25));
            return !document.getElementById('filesrow').hidden;
        )") == "true";
    }
    ASSERT_TRUE(taken);

    // Runs the batch on screen once the toolbar names it as `named` (the
    // batch as described in the mode chosen) and answers what the page shows
    // when that run is done: the status must have said "計算中…" since the
    // click, so that the result of an earlier run is never read as this one's.
    const auto run_and_read = [&](const std::string& named) {
        return js_json(view(), R"(
        const $ = (id) => document.getElementById(id);
        const named = new RegExp()" + Json(named).dump() + R"();
        const until = async (done) => {
          for (const end = Date.now() + 90000; !done() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
          return done();
        };
        if (!await until(() => !$('run').disabled && $('filesrow').hidden === false && named.test($('tb-filename').textContent)))
          return 'not taken: ' + $('tb-filename').textContent + ' · ' + $('hint').textContent;
        const said = [];
        const seen = new MutationObserver((records) => {
          for (const r of records) for (const n of r.addedNodes) said.push(n.textContent);
        });
        seen.observe($('sb-status'), { childList: true, characterData: true, subtree: true });
        $('run').click();
        // Done once all that is read below is there: the status line and the
        // exports come with the total.
        const done = await until(() => said.includes('計算中…') && $('sb-status').textContent === '模擬完成' && !$('run').disabled
                                 && $('runstatus').textContent.startsWith('完成') && !$('savehtml').disabled
                                 && !$('savexlsx').disabled);
        seen.disconnect();
        if (!done) return 'no result: ' + said.join(' → ');
        return { total: $('v-engine').textContent, status: $('runstatus').textContent,
                 note: $('filesnote').textContent, file: $('tb-filename').textContent,
                 main: $('mainpick').value, multi: $('v-multinote').hidden ? null : $('v-multinote').textContent,
                 exports: !$('savehtml').disabled && !$('savexlsx').disabled };
    )");
    };
    const Json joined = run_and_read("^main\\.nc 等 2 個檔案$");
    ASSERT_TRUE(joined.is_object()) << joined;
    EXPECT_EQ(joined["file"], "main.nc 等 2 個檔案");
    // The subprogram file is reached: no warning follows the note.
    EXPECT_EQ(joined["note"], "偵測到 2 個檔案，main.nc 是主程式，sub.nc 是子程式檔 —— 串接後分析。");
    EXPECT_EQ(joined["main"], "1");  // index in the order of the drop
    EXPECT_EQ(joined["multi"], nullptr);
    EXPECT_EQ(joined["exports"], true);
    EXPECT_TRUE(std::regex_match(joined["total"].get<std::string>(), std::regex("\\d+ 分 \\d\\d 秒")))
        << joined["total"];
    EXPECT_EQ(joined["status"], "完成，預估工時 " + joined["total"].get<std::string>());

    // The same batch as operations: the subprogram file is no operation of
    // its own, and the one operation gives the joined program's time.
    EXPECT_EQ(js_json(view(), "document.getElementById('mode-ops').click(); return true;"), true);
    const Json separate = run_and_read("道工序$");
    ASSERT_TRUE(separate.is_object()) << separate;
    EXPECT_EQ(separate["file"], "1 道工序");
    EXPECT_EQ(separate["multi"], "這份報告涵蓋全部 1 道工序。");
    EXPECT_EQ(separate["total"], joined["total"]);
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// The native dialogs: the page's call waits while the loop runs on (no
// nested loop), and each dialog answers from its response.
GtkDialog* shown_file_chooser(GtkFileChooserAction action) {
    GtkDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)) &&
            gtk_file_chooser_get_action(GTK_FILE_CHOOSER(item->data)) == action)
            found = GTK_DIALOG(item->data);
    }
    g_list_free(windows);
    return found;
}

TEST(NativeDialogs, AnswerFromTheirResponse) {
    Result<desktop::AppContext> made = desktop::make_app_context(desktop::window_test_assets());
    ASSERT_TRUE(made.ok());
    desktop::AppState state;
    WindowOptions options = own_window_options("native");
    ShellWindow window(made.value(), state, options);
    WebKitWebView* view = window.web_view();
    ASSERT_TRUE(load(view, std::string(kProbePage)));

    js(view, R"(
        window.answers = [];
        window.__TARN_SHELL__.invoke('shell:open_dialog', { title: 'pick', multiple: true,
            filters: [{ name: 'NC', extensions: ['nc', 'NC'] }] }).then((a) => window.answers.push(a));
        return 1;
    )");
    GtkDialog* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = shown_file_chooser(GTK_FILE_CHOOSER_ACTION_OPEN)) != nullptr; }, kWaitSeconds));
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "pick");
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
    EXPECT_EQ(js_json(view, "return window.answers.length;"), 0);  // the page runs on meanwhile
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(pump_until([&] { return js(view, "return window.answers.length;") == "1"; }, kWaitSeconds));

    const std::string target = g_scratch + "/saved.xlsx";
    js(view, R"(
        window.__TARN_SHELL__.invoke('shell:save_dialog', { defaultPath: ')" + target + R"(',
            filters: [{ name: 'Excel', extensions: ['xlsx'] }] }).then((a) => window.answers.push(a));
        return 1;
    )");
    ASSERT_TRUE(pump_until([&] { return (dialog = shown_file_chooser(GTK_FILE_CHOOSER_ACTION_SAVE)) != nullptr; }, kWaitSeconds));
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog)));
    // The chooser checks the folder of a name to save before it answers: an
    // accept given while it still reads that folder may go unheard, so it is
    // given again while the chooser stays up.
    auto accepted_at = std::chrono::steady_clock::now();
    gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(pump_until([&] {
        if (js(view, "return window.answers.length;") == "2") return true;
        if (std::chrono::steady_clock::now() - accepted_at > std::chrono::seconds(1) &&
            shown_file_chooser(GTK_FILE_CHOOSER_ACTION_SAVE) == dialog) {
            accepted_at = std::chrono::steady_clock::now();
            gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
        }
        return false;
    }, kWaitSeconds));
    EXPECT_EQ(js_json(view, "return window.answers;"), Json::array({Json::array(), target}));
    Result<desktop::StateGuard> guard = desktop::lock_state(state);
    ASSERT_TRUE(guard.ok());
    EXPECT_TRUE(guard->may_write(target));
}

// Whether a file below `dir` holds `bytes`.
bool some_file_holds(const std::string& dir, std::string_view bytes) {
    std::error_code ec;
    fs::recursive_directory_iterator at(dir, ec);
    for (const fs::recursive_directory_iterator end; !ec && at != end; at.increment(ec)) {
        if (!at->is_regular_file(ec)) continue;
        std::ifstream in(at->path(), std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.find(bytes) != std::string::npos) return true;
    }
    return false;
}

TEST(WindowRestart, LocalStorageSurvives) {
    Result<desktop::AppContext> made = desktop::make_app_context(desktop::window_test_assets());
    ASSERT_TRUE(made.ok());
    desktop::AppState state;
    WindowOptions options = own_window_options("restart");
    {
        ShellWindow first(made.value(), state, options);
        ASSERT_TRUE(load(first.web_view(), std::string(kProbePage)));
        EXPECT_EQ(js_json(first.web_view(), "localStorage.setItem('tarn.usage', '{\"runs\":3}'); return 1;"), 1);
        // WebKit writes the page's storage to disk a moment later (its value
        // as UTF-16): the window closes once the value is there.
        std::string stored;
        for (const char c : std::string_view("{\"runs\":3}")) stored += {c, '\0'};
        EXPECT_TRUE(pump_until([&] { return some_file_holds(options.data_dir, stored); }))
            << "the stored value never reached " << options.data_dir;
    }
    pump_for(0.5);
    ShellWindow second(made.value(), state, options);
    ASSERT_TRUE(load(second.web_view(), std::string(kProbePage)));
    EXPECT_EQ(js_json(second.web_view(), "return localStorage.getItem('tarn.usage');"), "{\"runs\":3}");
}

// Folders dropped on the window beside a program file (one named like a
// program): the back end describes them as folders, the page takes the file
// and names them with what to do; folders alone leave the batch on screen.
TEST_F(WindowTest, DroppedFoldersAreNamedAndTheFileBesideThemTaken) {
    const std::string program = write_programs("folders", {{"part.nc", "G90 G0 X0 Y0\nG1 X10 F300\nM30\n"}});
    std::string folders;
    for (const char* name : {"job1", "job.nc"}) {
        const fs::path dir = fs::path(g_scratch) / "folders" / name;
        fs::create_directories(dir);
        char* uri = g_filename_to_uri(dir.c_str(), nullptr, nullptr);
        folders += std::string(uri) + "\r\n";
        g_free(uri);
    }
    ASSERT_TRUE(load(view(), "tarn://localhost/index.html"));
    ASSERT_TRUE(wait_until_ready(view()).is_object());
    ASSERT_TRUE(drop_until_shown(*window_, folders + program, "part.nc"));
    const std::string note = "拖進來的是資料夾 job1、job.nc —— 請把裡面的程式檔拖進來";
    // The note may come after the file's name: waited for.
    const Json with_file = "part.nc · 1 KB · " + note;
    EXPECT_EQ(page_state(view(), "$('hint').textContent", with_file), with_file);
    window_->dispatch_drop(folders);
    const Json folders_only = {{"hint", note}, {"file", "part.nc"}, {"run", true}};
    EXPECT_EQ(page_state(view(), "({ hint: $('hint').textContent, file: $('tb-filename').textContent, run: !$('run').disabled })",
                         folders_only),
              folders_only);
}

// ---- The engine client on the desktop route --------------------------------------

TEST_F(WindowTest, EngineClientTakesTheDesktopRouteAlthoughWorkersExist) {
    const std::string dir = g_scratch + "/programs";
    fs::create_directories(dir);
    const std::string a = dir + "/a.nc";
    const std::string b = dir + "/b.nc";
    const auto write = [](const std::string& path, std::string_view text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    write(a, "G21 G90 G54\nT1 M06\nS3000 M03\nG00 X0 Y0 Z5\nG01 Z-1 F300\nG01 X40 F1200\nM30\n");
    write(b, "G21 G90 G55\nT2 M06\nG00 X0 Y0 Z5\nG01 Y30 F900\nM30\n");
    dialogs_->open_answer = {a, b};
    const Json r = js_json(view(), R"(
        const { createEngineClient } = await import('/engine-client.js');
        const { isDesktop, pickFiles } = await import('/desktop.js');
        const client = await createEngineClient('en');
        const paths = await pickFiles();
        const scanned = await client.scan({ paths: [paths[0]] });
        const sample = await client.estimate(new TextEncoder().encode('G0 X10 Y10\nG1 X20 F500\nM30\n'), 0);
        const byPath = await client.estimate({ paths: [paths[0]] }, 0);
        const multi = await client.estimateMulti([
          { name: 'a.nc', path: paths[0], startLine: 1, lines: 7 },
          { name: 'b.nc', path: paths[1], startLine: 8, lines: 5 }], 0);
        let rejected = null;
        try { await client.setController('nope'); } catch (e) { rejected = e instanceof Error ? e.message : 'not an Error'; }
        const brief = (x) => ({ total: x.summary.total, samples: x.traj.length / x.stride, stride: x.stride,
                                report: x.report.startsWith('NC cycle time estimate'), rows: x.rows, sum: x.total });
        return { isDesktop, worker: typeof Worker, canCancel: client.canCancel, version: client.version(),
                 controller: client.controller(), controllers: client.controllers().map((c) => c.name),
                 paths, wcs: scanned.wcs, tools: scanned.tools,
                 sample: brief(sample), byPath: brief(byPath), multi: brief(multi), rejected };
    )");
    EXPECT_EQ(r["isDesktop"], true);
    EXPECT_EQ(r["worker"], "function");
    EXPECT_EQ(r["canCancel"], false);
    EXPECT_EQ(r["version"], "0.3.1");
    EXPECT_EQ(r["controller"], "fanuc");
    EXPECT_EQ(r["controllers"], Json::array({"Fanuc series", "Siemens series", "HEIDENHAIN series"}));
    // The page's dialog request, and paths the back end may read because the dialog gave them.
    EXPECT_EQ(r["paths"], Json::array({a, b}));
    EXPECT_EQ(dialogs_->last_open.title, "選擇 NC 程式");
    EXPECT_TRUE(dialogs_->last_open.multiple);
    // The joined filter first, then one per controller family and every file
    // (OpenDialogFiltersSortFileNames checks what each lets through).
    ASSERT_EQ(dialogs_->last_open.filters.size(), 5u);
    EXPECT_EQ(dialogs_->last_open.filters[0].name, "NC");
    EXPECT_EQ(r["wcs"], Json::array({54}));
    EXPECT_EQ(r["tools"], Json::array({1}));
    for (const char* run : {"sample", "byPath", "multi"}) {
        EXPECT_GT(r[run]["total"].get<double>(), 0) << run;
        EXPECT_GT(r[run]["samples"].get<double>(), 0) << run;
        EXPECT_EQ(r[run]["stride"], 45) << run;
        EXPECT_EQ(r[run]["report"], true) << run;
    }
    EXPECT_FALSE(r["sample"].contains("rows"));
    const Json& rows = r["multi"]["rows"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "a.nc");
    EXPECT_EQ(rows[1][0], "b.nc");
    // The summary writes seconds with two decimals, the rows in full.
    EXPECT_NEAR(rows[0][1].get<double>(), r["byPath"]["total"].get<double>(), 0.005);
    EXPECT_DOUBLE_EQ(r["multi"]["sum"].get<double>(), rows[0][1].get<double>() + rows[1][1].get<double>());
    ASSERT_TRUE(r["rejected"].is_string());
    EXPECT_TRUE(r["rejected"].get<std::string>().starts_with("不認得的控制器「nope」"));
}

// ---- A window that behaves like an application ----------------------------------

// A long estimate runs on the command thread: the page repaints and answers,
// says it is computing, and a second click starts nothing.
TEST_F(WindowTest, TheWindowLivesOnDuringAnEstimate) {
    const std::string uri_list = write_programs("held", {{"held.nc", "G90 G0 X0 Y0\nG1 X50 F600\nM30\n"}});
    ASSERT_TRUE(load(view(), "tarn://localhost/index.html"));
    ASSERT_EQ(wait_until_ready(view())["busy"], false);
    bool taken = false;
    for (int i = 0; i < 30 && !taken; ++i) {
        window_->dispatch_drop(uri_list);
        taken = js(view(), R"(
            const taken = () => document.getElementById('tb-filename').textContent === 'held.nc'
              && !document.getElementById('run').disabled;
            for (const end = Date.now() + 3000; !taken() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
            return taken();
        )") == "true";
    }
    ASSERT_TRUE(taken);
    // Every estimate the page posts is counted on its way to the shell.
    js_json(view(), R"(
        const send = window.fetch;
        window.estimatePosts = 0;
        window.fetch = (url, init) => {
          if (String(url).endsWith('/__tarn_ipc/estimate')) ++window.estimatePosts;
          return send.call(window, url, init);
        };
        return true;
    )");
    g_gate.close();
    click_element(view(), "run");
    ASSERT_TRUE(pump_until([] { return g_gate.held() == 1; }, kWaitSeconds));
    // Held: the page repaints, answers and shows the computing state; a
    // dialog of the shell answers meanwhile and grants its path.
    dialogs_->open_answer = {"/tmp/while-held.nc"};
    const Json during = js_json(view(), R"(
        const $ = (id) => document.getElementById(id);
        const computing = () => $('sb-status').textContent === '計算中…' && $('v-state').textContent === '計算中…'
          && $('run').disabled;
        for (const end = Date.now() + 90000; !computing() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
        const painted = await new Promise((r) => requestAnimationFrame(() => r(true)));
        const picked = await window.__TARN_SHELL__.invoke('shell:open_dialog', {});
        return { painted, picked, status: $('sb-status').textContent, state: $('v-state').textContent,
                 disabled: $('run').disabled };
    )");
    EXPECT_EQ(during["painted"], true);
    EXPECT_EQ(during["picked"], Json::array({"/tmp/while-held.nc"}));
    EXPECT_EQ(during["status"], "計算中…");
    EXPECT_EQ(during["state"], "計算中…");
    EXPECT_EQ(during["disabled"], true);
    // A second click 300 ms after the first starts nothing. The pointer's
    // clicks reach the page in order: once a click on the status bar after
    // it has reached the page, so has the second click on Run.
    js_json(view(), R"(
        window.clickedIds = [];
        addEventListener('click', (e) => window.clickedIds.push(e.target.id), true);
        return true;
    )");
    pump_for(0.3);
    click_element(view(), "run");
    click_element(view(), "sb-status");
    EXPECT_EQ(page_state(view(), "window.clickedIds.includes('sb-status')", true), true);
    EXPECT_EQ(js_json(view(), "return window.estimatePosts;"), 1);
    EXPECT_EQ(g_gate.held(), 1);
    g_gate.open();
    const Json after = js_json(view(), R"(
        const $ = (id) => document.getElementById(id);
        for (const end = Date.now() + 90000; ($('sb-status').textContent !== '模擬完成' || $('run').disabled) && Date.now() < end;)
          await new Promise((r) => setTimeout(r, 25));
        return { status: $('sb-status').textContent, disabled: $('run').disabled, posts: window.estimatePosts };
    )");
    EXPECT_EQ(after["status"], "模擬完成");
    EXPECT_EQ(after["disabled"], false);
    EXPECT_EQ(after["posts"], 1);
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// A page that reloads while its estimate is held lets the answer go: the
// new page is not answered, nothing is logged, and later commands work.
TEST_F(WindowTest, AReloadDropsThePendingAnswer) {
    g_gate.close();
    js_json(view(), R"(
        window.__TARN_SHELL__.invoke('estimate', { paths: [], texts: ['G1 X10 F100\nM30\n'], cam: null })
          .then(() => {}, () => {});
        return true;
    )");
    ASSERT_TRUE(pump_until([] { return g_gate.held() == 1; }, kWaitSeconds));
    const int warnings = g_glib_warnings;
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
    g_gate.open();
    // Commands are answered one at a time in the order they came: once a
    // later one is answered, the held one's answer has been let go.
    const Json init = js_json(view(), "return await window.__TARN_SHELL__.invoke('init', {});");
    EXPECT_EQ(init["version"], "0.3.1");
    EXPECT_EQ(g_gate.held(), 0);
    EXPECT_EQ(g_glib_warnings, warnings);
}

// While takePaths waits for the back end's reading of the files, the page
// says that it is loading.
TEST_F(WindowTest, ThePageSaysItIsLoadingWhileFilesAreRead) {
    const std::string uri_list = write_programs("loading", {{"slow.nc", "G1 X10 F100\nM30\n"}});
    ASSERT_TRUE(load(view(), "tarn://localhost/index.html"));
    ASSERT_EQ(wait_until_ready(view())["busy"], false);
    // inspect is held behind an estimate that the gate holds.
    g_gate.close();
    js_json(view(), R"(
        window.__TARN_SHELL__.invoke('estimate', { paths: [], texts: ['M30\n'], cam: null }).then(() => {}, () => {});
        return true;
    )");
    ASSERT_TRUE(pump_until([] { return g_gate.held() == 1; }, kWaitSeconds));
    Json during;
    for (int i = 0; i < 30; ++i) {
        window_->dispatch_drop(uri_list);
        during = js_json(view(), R"(
            const $ = (id) => document.getElementById(id);
            const loading = () => $('hint').textContent === '載入中…' && $('sb-status').textContent === '載入中…'
              && $('drop').getAttribute('aria-busy') === 'true';
            for (const end = Date.now() + 3000; !loading() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
            return { hint: $('hint').textContent, status: $('sb-status').textContent,
                     busy: $('drop').getAttribute('aria-busy') };
        )");
        if (during["hint"] == "載入中…") break;
    }
    EXPECT_EQ(during["hint"], "載入中…");
    EXPECT_EQ(during["status"], "載入中…");
    EXPECT_EQ(during["busy"], "true");
    g_gate.open();
    const Json after = js_json(view(), R"(
        const $ = (id) => document.getElementById(id);
        const loaded = () => !$('drop').hasAttribute('aria-busy') && $('hint').textContent.startsWith('slow.nc')
          && $('sb-status').textContent !== '載入中…';
        for (const end = Date.now() + 90000; !loaded() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
        return { hint: $('hint').textContent, status: $('sb-status').textContent, busy: $('drop').hasAttribute('aria-busy') };
    )");
    EXPECT_TRUE(after["hint"].get<std::string>().starts_with("slow.nc")) << after;
    EXPECT_EQ(after["busy"], false);
    EXPECT_NE(after["status"], "載入中…");
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// The page's open-dialog filters, as the shell's dialog applies them.
TEST_F(WindowTest, OpenDialogFiltersSortFileNames) {
    dialogs_->open_answer = {};
    ASSERT_TRUE(load(view(), "tarn://localhost/en/index.html"));
    js_json(view(), "const { pickFiles } = await import('/desktop.js'); return await pickFiles();");
    const std::vector<desktop::FileFilter> filters = dialogs_->last_open.filters;
    std::vector<std::string> names;
    for (const desktop::FileFilter& f : filters) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"NC", "Fanuc", "Siemens", "HEIDENHAIN", "All files"}));
    // Per file: which of the five filters list it.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"part.mpf", "NC Siemens All"},   {"PART.MPF", "NC Siemens All"}, {"sub.spf", "NC Siemens All"},
        {"cover.h", "NC HEIDENHAIN All"}, {"COVER.H", "NC HEIDENHAIN All"}, {"main.nc", "NC Fanuc All"},
        {"MAIN.NC", "NC Fanuc All"},      {"prog.ptp", "All"},            {"prog.txt", "NC Fanuc All"},
        {"O1234", "All"},                 {"tool.i", "NC HEIDENHAIN All"}, {"p.TAP", "NC Fanuc All"},
        {"nc", "All"},                    {"report.xlsx", "All"},
    };
    std::vector<GtkFileFilter*> made;
    for (const desktop::FileFilter& f : filters) made.push_back(GTK_FILE_FILTER(g_object_ref_sink(tarn::shell::make_file_filter(f))));
    const char* shorts[] = {"NC", "Fanuc", "Siemens", "HEIDENHAIN", "All"};
    for (const auto& [file, expected] : table) {
        std::string listed;
        for (std::size_t i = 0; i < made.size() && i < 5; ++i) {
            GtkFileFilterInfo info{};
            info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
            info.display_name = file.c_str();
            if (gtk_file_filter_filter(made[i], &info)) listed += (listed.empty() ? "" : " ") + std::string(shorts[i]);
        }
        EXPECT_EQ(listed, expected) << file;
    }
    for (GtkFileFilter* f : made) g_object_unref(f);
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// When the shared window last showed a page again after its web process
// ended (seen at the end of that load, so no sooner than the shell counts
// its quiet time from): an end within the shell's quiet time after it
// waits for the user instead of reloading.
std::chrono::steady_clock::time_point g_crash_reload_seen{};
constexpr auto kCrashReloadQuiet = std::chrono::seconds(10);

// Lets the rest of the shell's quiet time after the last such reload pass,
// so that the next end of the web process reloads the page.
void wait_out_crash_quiet_time() {
    if (g_crash_reload_seen == std::chrono::steady_clock::time_point{}) return;
    const auto until = g_crash_reload_seen + kCrashReloadQuiet + std::chrono::milliseconds(200);
    pump_until([&] { return std::chrono::steady_clock::now() > until; }, kWaitSeconds);
}

// A web process that ends is replaced: the page it showed comes back with
// a message above it in its language; a second end soon after waits for
// the user.
TEST_F(WindowTest, ATerminatedWebProcessReloadsThePage) {
    const std::string page = "tarn://localhost/en/index.html";
    ASSERT_TRUE(load(view(), page));
    wait_out_crash_quiet_time();
    FinishedLoads loads(view());  // counted by its handler
    webkit_web_view_terminate_web_process(view());
    ASSERT_TRUE(pump_until([&] { return loads.count == 1; })) << "the page did not come back";
    g_crash_reload_seen = std::chrono::steady_clock::now();
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), page);
    EXPECT_EQ(window_->message().value_or("(no message)"), "The page stopped unexpectedly and was reloaded.");
    // Again within ten seconds of the reload (at once, however slow the
    // machine): no reload, a button for it instead. The page's language is
    // checked on the page the button brings back.
    webkit_web_view_terminate_web_process(view());
    EXPECT_TRUE(pump_until([&] { return window_->message() == "The page stopped unexpectedly again."; }))
        << window_->message().value_or("(no message)");
    // No reload comes: watched for a second.
    EXPECT_TRUE(holds_for([&] { return loads.count == 1; }, 1.0)) << loads.count << " loads";
    GtkWidget* reload = nullptr;
    GList* buttons = gtk_container_get_children(GTK_CONTAINER(gtk_info_bar_get_action_area(window_->message_bar())));
    for (GList* b = buttons; b != nullptr; b = b->next) {
        if (GTK_IS_BUTTON(b->data) && gtk_widget_get_visible(GTK_WIDGET(b->data))) reload = GTK_WIDGET(b->data);
    }
    g_list_free(buttons);
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(reload))), "Reload");
    gtk_button_clicked(GTK_BUTTON(reload));
    EXPECT_TRUE(pump_until([&] { return loads.count == 2; })) << "the Reload button brought no page back";
    EXPECT_FALSE(window_->message().has_value());
    EXPECT_EQ(js_json(view(), "return document.documentElement.lang;"), "en");
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// At the smallest window size each cell of the status bar stays on one line
// inside the 26 px bar, in every language: a cell too long for its share
// ends in "…", and every cell has its whole text as its title.
TEST_F(WindowTest, TheStatusBarKeepsEachCellOnOneLine) {
    GtkWindow* gtk = window_->gtk_window();
    gint width = 0, height = 0;
    gtk_window_get_size(gtk, &width, &height);
    gtk_window_resize(gtk, 960, 600);
    ASSERT_TRUE(pump_until([&] { return js(view(), "return [innerWidth, innerHeight];") == "[960,600]"; }, kWaitSeconds));
    const std::string name = "a-rather-long-program-name-for-the-second-spindle-roughing-pass.nc";
    const std::string uri_list = write_programs("statusbar", {{name, "G90 G0 X0 Y0\nG1 X50 F600\nM30\n"}});
    for (const char* page : {"tarn://localhost/index.html", "tarn://localhost/en/index.html",
                             "tarn://localhost/ja/index.html"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(load(view(), page));
        ASSERT_TRUE(drop_until_shown(*window_, uri_list, name));
        const Json r = js_json(view(), R"(
            await document.fonts.ready;
            const measure = () => {
              const bar = document.querySelector('.app-statusbar');
              const box = bar.getBoundingClientRect();
              const lines = (e) => {
                const range = document.createRange();
                range.selectNodeContents(e);
                return new Set([...range.getClientRects()].filter((q) => q.width > 0).map((q) => Math.round(q.top))).size;
              };
              const problems = [];
              let cut = 0;
              for (const e of [...bar.children].filter((c) => c.getAttribute('aria-hidden') !== 'true')) {
                const name = e.id || e.className || e.textContent.trim();
                const b = e.getBoundingClientRect();
                if (lines(e) > 1) problems.push(name + ' wraps');
                if (b.top < box.top - 0.5 || b.bottom > box.bottom + 0.5 || b.left < box.left - 0.5 || b.right > box.right + 0.5)
                  problems.push(name + ' leaves the bar');
                if (e.scrollWidth > e.clientWidth + 1) {
                  ++cut;
                  if (getComputedStyle(e).textOverflow !== 'ellipsis') problems.push(name + ' is cut without an ellipsis');
                }
                if (e.title !== e.textContent.trim()) problems.push(name + ' has the title ' + JSON.stringify(e.title));
              }
              return { problems, cut, height: box.height, bottom: box.bottom };
            };
            // Measured until the bar is as checked below: the page may still
            // be writing its cells.
            let r = measure();
            for (const end = Date.now() + 30000; (r.problems.length > 0 || r.cut < 1) && Date.now() < end;) {
              await new Promise((ok) => setTimeout(ok, 50));
              r = measure();
            }
            return r;
        )");
        EXPECT_EQ(r["problems"], Json::array()) << r;
        EXPECT_NEAR(r["height"].get<double>(), 26, 0.5) << r;
        EXPECT_NEAR(r["bottom"].get<double>(), 600, 1) << r;
        EXPECT_GE(r["cut"].get<int>(), 1) << "the long file name is cut";
    }
    gtk_window_resize(gtk, width, height);
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// The desktop cannot stop an estimate: a batch dropped while one runs is
// refused with a hint that says to wait, not to press a cancel button.
TEST_F(WindowTest, ABatchDuringAnEstimateIsToldToWait) {
    const std::string first = write_programs("busy", {{"first.nc", "G90 G0 X0 Y0\nG1 X50 F600\nM30\n"}});
    const std::string second = write_programs("busy", {{"second.nc", "G90 G0 X0 Y0\nG1 X9 F600\nM30\n"}});
    ASSERT_TRUE(load(view(), "tarn://localhost/index.html"));
    ASSERT_EQ(wait_until_ready(view())["busy"], false);
    ASSERT_TRUE(drop_until_shown(*window_, first, "first.nc"));
    g_gate.close();
    // Open again however the test ends: a held estimate would hold the window's end.
    const std::unique_ptr<Gate, void (*)(Gate*)> reopen(&g_gate, [](Gate* gate) { gate->open(); });
    click_element(view(), "run");
    ASSERT_TRUE(pump_until([] { return g_gate.held() == 1; }, kWaitSeconds));
    window_->dispatch_drop(second);
    const Json told = {{"hint", "計算中，算完才能換檔案。"}, {"cancel", false}, {"file", "first.nc"}};
    EXPECT_EQ(page_state(view(), "({ hint: $('hint').textContent, cancel: !$('cancel').hidden, file: $('tb-filename').textContent })",
                         told),
              told);
    g_gate.open();
    const Json after = js_json(view(), R"(
        const $ = (id) => document.getElementById(id);
        const done = () => $('sb-status').textContent === '模擬完成' && $('hint').textContent.startsWith('first.nc');
        for (const end = Date.now() + 90000; !done() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
        return { hint: $('hint').textContent, file: $('tb-filename').textContent };
    )");
    EXPECT_TRUE(after["hint"].get<std::string>().starts_with("first.nc")) << after;
    EXPECT_EQ(after["file"], "first.nc");
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// After its web process ends, the page the window shows again has its files
// (read again from their paths, still granted), controller and machine
// back, and runs nothing by itself.
TEST_F(WindowTest, AReloadedPageGetsItsFilesAndSettingsBack) {
    const std::string uri_list = write_programs("kept", {
        {"sub.nc", "O1000\nG1 X40 Y20 F600\nG1 X0 Y0\nM99\n"},
        {"main.nc", "O0001\nG90 G0 X0 Y0\nM98 P1000\nG1 X10 F300\nM30\n"},
    });
    ASSERT_TRUE(load(view(), "tarn://localhost/index.html"));
    ASSERT_EQ(wait_until_ready(view())["busy"], false);
    ASSERT_TRUE(drop_until_shown(*window_, uri_list, "main.nc 等 2 個檔案"));
    // Another machine and another controller than those the page starts with.
    const std::string read_settings = R"(
        const $ = (id) => document.getElementById(id);
        return { file: $('tb-filename').textContent, controller: $('controller').value,
                 axes: $('machineaxes').value, machine: $('machine').value, cls: $('machineclass').value,
                 mode: $('mode-ops').checked ? 'ops' : 'main', status: $('sb-status').textContent,
                 machineLabel: $('sb-machine').textContent };
    )";
    const Json chosen = js_json(view(), R"(
        const $ = (id) => document.getElementById(id);
        const settle = () => new Promise((r) => setTimeout(r, 300));
        const axes = [...$('machineaxes').options].map((o) => o.value);
        $('machineaxes').value = axes[axes.length - 1];
        $('machineaxes').dispatchEvent(new Event('change'));
        await settle();
        const classes = [...$('machineclass').options].map((o) => o.value);
        $('machineclass').value = classes[0];
        $('machineclass').dispatchEvent(new Event('change'));
        await settle();
        $('controller').value = 'siemens';
        $('controller').dispatchEvent(new Event('change'));
        await settle();
        $('mode-ops').click();
        // In force once the page's record (what a reload gets back) has them,
        // the files are described again as operations (the last thing the
        // change of mode does) and Run is ready, however long the machine
        // takes: the saved record and the status are true sooner.
        const kept = () => JSON.parse(sessionStorage.getItem('tarn.session') ?? 'null');
        const taken = () => kept()?.controller === 'siemens' && kept()?.mode === 'ops'
          && $('sb-status').textContent === '就緒' && $('tb-filename').textContent === '2 道工序' && !$('run').disabled;
        for (const end = Date.now() + 90000; !taken() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
        return taken() || { kept: kept(), status: $('sb-status').textContent, file: $('tb-filename').textContent,
                            run: !$('run').disabled };
    )");
    ASSERT_EQ(chosen, true) << "the choices were not taken: " << chosen;
    const Json before = js_json(view(), read_settings);
    ASSERT_EQ(before["controller"], "siemens") << before;
    ASSERT_EQ(before["mode"], "ops") << before;
    ASSERT_EQ(before["file"], "2 道工序") << before;
    const int estimates = g_estimates;
    // An end within the quiet time after an earlier test's reload would wait
    // for the user instead of reloading: let what is left of it pass first.
    wait_out_crash_quiet_time();
    FinishedLoads loads(view());  // counted by its handler
    webkit_web_view_terminate_web_process(view());
    ASSERT_TRUE(pump_until([&] { return loads.count == 1; })) << "the page did not come back";
    g_crash_reload_seen = std::chrono::steady_clock::now();
    // Waited for until the page shows all of it again (the settings come
    // back after the files), then read.
    const std::string settings_body = read_settings.substr(read_settings.find("return") + 6);
    const Json after = js_json(view(), R"(
        const $ = (id) => document.getElementById(id);
        const settings = () => ()" + settings_body.substr(0, settings_body.rfind(';')) + R"();
        const same = (o) => JSON.stringify(Object.keys(o).sort().map((k) => [k, o[k]]));
        const wanted = same()" + before.dump() + R"();
        for (const end = Date.now() + 90000; same(settings()) !== wanted && Date.now() < end;)
          await new Promise((r) => setTimeout(r, 25));
        return settings();
    )");
    EXPECT_EQ(after, before);
    // Shown, not run: a command sent now is answered after every command the
    // page sent before it, each counted as it starts.
    js_json(view(), "return await window.__TARN_SHELL__.invoke('machine_warning', {});");
    EXPECT_EQ(g_estimates, estimates);
    EXPECT_EQ(after["status"], "就緒");
    // A later page of the window starts from the record the page keeps now.
    EXPECT_EQ(js_json(view(), "return JSON.parse(sessionStorage.getItem('tarn.session')).controller;"), "siemens");
    window_->hide_message();
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// The contact page in the window says that the desktop program does not
// go online and gives the mail address; nothing can be sent.
TEST_F(WindowTest, TheContactPageGivesTheMailAddress) {
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"tarn://localhost/contact.html", "桌面版不連網；留言請寄到 contact@tarn.example。"},
        {"tarn://localhost/en/contact.html",
         "The desktop version does not go online; please write to contact@tarn.example."},
        {"tarn://localhost/ja/contact.html", "デスクトップ版はネットにつながりません。メッセージはこちらへ：contact@tarn.example。"},
    };
    for (const auto& [page, text] : pages) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(load(view(), page));
        // Waited for until the status says what is read (an earlier text
        // may stand there first), however long the machine takes.
        const Json r = js_json(view(), R"(
            const status = document.getElementById('status');
            const wanted = )" + Json(text).dump() + R"(;
            const shown = () => status.textContent === wanted && status.querySelector('a') !== null
              && document.getElementById('send').disabled;
            for (const end = Date.now() + 90000; !shown() && Date.now() < end;) await new Promise((r) => setTimeout(r, 25));
            const link = status.querySelector('a');
            return { text: status.textContent, error: status.classList.contains('err'),
                     link: link ? link.getAttribute('href') : null,
                     send: !document.getElementById('send').disabled };
        )");
        EXPECT_EQ(r["text"], text);
        EXPECT_EQ(r["error"], false);
        EXPECT_EQ(r["link"], "mailto:contact@tarn.example");
        EXPECT_EQ(r["send"], false);
    }
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// A mail link the user clicks goes to the mail program with its address
// only; a script's navigation or a script's click hands nothing on.
TEST_F(WindowTest, AClickedMailLinkReachesTheMailProgram) {
    const std::string make_link = R"(
        document.getElementById('mail')?.remove();
        const a = document.createElement('a');
        a.id = 'mail';
        a.href = 'mailto:a@b.example?attach=/etc/passwd&body=x';
        a.textContent = 'write to us';
        document.body.prepend(a);
        return true;
    )";
    g_mail = FakeMail{};
    js_json(view(), make_link);
    const AskedNavigations asked(view());
    // Scripts the test runs count as the user's own act: these run later
    // from a timer of the page, past the time a click lends its timers.
    js_json(view(), R"(
        setTimeout(() => {
          location.href = 'mailto:script@b.example';
          document.getElementById('mail').click();
          window.scriptNavigated = true;
        }, 1500);
        return true;
    )");
    // The script's click is put to the shell after its navigation (which it
    // may have cut short): once it has been, the shell has answered both.
    ASSERT_TRUE(asked.wait_for("mailto:a@b.example?attach=/etc/passwd&body=x"));
    // at once: the shell answers in its handler of the question just seen.
    EXPECT_TRUE(g_mail.opened.empty());
    click_element(view(), "mail");
    EXPECT_TRUE(pump_until([] { return !g_mail.opened.empty(); }, kWaitSeconds));
    EXPECT_EQ(g_mail.opened, std::vector<std::string>{"mailto:a@b.example"});
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), kProbePage);
    // Without a mail program the message bar shows the address.
    g_mail.installed = false;
    click_element(view(), "mail");
    EXPECT_TRUE(pump_until([] { return window_->message().has_value(); }, kWaitSeconds));
    EXPECT_EQ(window_->message().value_or(""), "找不到郵件程式。請寄信到：a@b.example");
    window_->hide_message();
    g_mail = FakeMail{};
}

// Nothing leaves the machine: preconnects, DNS prefetches and clicked links
// to other hosts reach no listener and look up no name.
TEST_F(WindowTest, NothingLeavesTheMachine) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const std::string log = g_scratch + "/resolved.log";
    std::ofstream(log, std::ios::trunc).flush();
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
    js_json(view(), R"(
        const add = (rel, href) => {
          const l = document.createElement('link');
          l.rel = rel;
          l.href = href;
          document.head.append(l);
        };
        add('preconnect', 'http://127.0.0.1:)" + port + R"(/');
        add('preconnect', 'http://tarn-preconnect.example/');
        add('dns-prefetch', 'http://tarn-prefetch.example/');
        for (const [id, href] of [['out-loopback', 'http://127.0.0.1:)" + port + R"(/clicked'],
                                  ['out-named', 'http://tarn-link.example/clicked']]) {
          const a = document.createElement('a');
          a.id = id;
          a.href = href;
          a.textContent = id;
          a.target = id === 'out-named' ? '_blank' : '';
          document.body.prepend(a, document.createElement('br'));
        }
        return true;
    )");
    const AskedNavigations asked(view());
    click_element(view(), "out-loopback");
    click_element(view(), "out-named");
    ASSERT_TRUE(asked.wait_for("http://127.0.0.1:" + port + "/clicked"));
    ASSERT_TRUE(asked.wait_for("http://tarn-link.example/clicked"));
    // at once: the shell answers in its handler of the questions just seen.
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view())), kProbePage);
    // Preconnects and prefetches say nothing when they are not made: no
    // connection and no name looked up, watched for two seconds.
    const auto looked_up = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    int accepted = -1;
    EXPECT_TRUE(holds_for([&] {
        accepted = accept(listener, nullptr, nullptr);
        return accepted < 0 && looked_up().empty();
    }, 2.0));
    EXPECT_LT(accepted, 0) << "a connection reached the loopback listener";
    if (accepted >= 0) close(accepted);
    close(listener);
    EXPECT_EQ(looked_up(), "") << "names looked up";
}

// At the smallest window size every toolbar label of the three estimate
// pages sits on one line, whole, without overlapping another, and the work
// area reaches down to the status bar.
TEST_F(WindowTest, TheEstimatePageFitsTheSmallestWindow) {
    GtkWindow* gtk = window_->gtk_window();
    gint width = 0, height = 0;
    gtk_window_get_size(gtk, &width, &height);
    gtk_window_resize(gtk, 960, 600);
    ASSERT_TRUE(pump_until([&] {
        return js(view(), "return [innerWidth, innerHeight];") == "[960,600]";
    }, kWaitSeconds)) << js(view(), "return [innerWidth, innerHeight];");
    for (const char* page : {"tarn://localhost/index.html", "tarn://localhost/en/index.html",
                             "tarn://localhost/ja/index.html"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(load(view(), page));
        // Measured on the page as it stands once its engine is in (the menus
        // and labels it fills then), in every language alike.
        const Json r = js_json(view(), R"(
            const drop = document.getElementById('drop');
            for (const end = Date.now() + 90000; drop.hasAttribute('aria-busy') && Date.now() < end;)
              await new Promise((r) => setTimeout(r, 25));
            if (drop.hasAttribute('aria-busy')) return { problems: ['the engine did not start'], items: 0 };
            await document.fonts.ready;
            const measure = () => {
              const bar = document.querySelector('header.app-toolbar');
              const barBox = bar.getBoundingClientRect();
              const items = [...bar.querySelectorAll('.tb-left > *, .tb-center > *, .tb-right > *, .langswitch > *')]
                .filter((e) => e.getClientRects().length > 0 && !e.classList.contains('langswitch')
                               && !e.classList.contains('tb-menu'));
              const lines = (e) => {
                const range = document.createRange();
                range.selectNodeContents(e);
                return new Set([...range.getClientRects()].filter((q) => q.width > 0).map((q) => Math.round(q.top))).size;
              };
              const problems = [];
              for (const e of items) {
                const name = e.id || e.className || e.textContent.trim();
                const box = e.getBoundingClientRect();
                if (lines(e) > 1) problems.push(name + ' wraps');
                if (e.scrollWidth > e.clientWidth + 1 && !e.classList.contains('filebadge')) problems.push(name + ' is cut');
                if (box.left < barBox.left - 0.5 || box.right > barBox.right + 0.5 || box.top < barBox.top - 0.5
                    || box.bottom > barBox.bottom + 0.5) problems.push(name + ' leaves the toolbar');
              }
              for (let i = 0; i < items.length; ++i)
                for (let j = i + 1; j < items.length; ++j) {
                  if (items[i].contains(items[j]) || items[j].contains(items[i])) continue;
                  const a = items[i].getBoundingClientRect(), b = items[j].getBoundingClientRect();
                  if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5)
                    problems.push((items[i].id || items[i].textContent.trim()) + ' overlaps '
                                  + (items[j].id || items[j].textContent.trim()));
                }
              const work = document.querySelector('.app-workspace').getBoundingClientRect();
              const status = document.querySelector('footer').getBoundingClientRect();
              return { problems, items: items.length, gap: status.top - work.bottom, statusBottom: status.bottom };
            };
            // Measured until it fits: the page may still be filling its labels.
            let r = measure();
            for (const end = Date.now() + 30000; (r.problems.length > 0 || Math.abs(r.gap) > 1) && Date.now() < end;) {
              await new Promise((ok) => setTimeout(ok, 50));
              r = measure();
            }
            return r;
        )");
        EXPECT_EQ(r["problems"], Json::array()) << r;
        EXPECT_GE(r["items"].get<int>(), 8);
        EXPECT_NEAR(r["gap"].get<double>(), 0, 1) << r;
        EXPECT_NEAR(r["statusBottom"].get<double>(), 600, 1) << r;
    }
    gtk_window_resize(gtk, width, height);
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// In the smallest window, in every language: before a run, while one is
// held, after a second program is opened following a run, and after a run
// the engine fails, the work area shows the welcome panel, the run, or the
// failure with what to try; never an empty box.
TEST_F(WindowTest, TheWorkAreaIsNeverAnEmptyBox) {
    GtkWindow* gtk = window_->gtk_window();
    gint width = 0, height = 0;
    gtk_window_get_size(gtk, &width, &height);
    gtk_window_resize(gtk, 960, 600);
    ASSERT_TRUE(pump_until([&] { return js(view(), "return [innerWidth, innerHeight];") == "[960,600]"; }));
    const std::string first = write_programs("work-area", {{"first.nc", "G90 G0 X0 Y0\nG1 X40 F600\nM30\n"}});
    const std::string second = write_programs("work-area", {{"second.nc", "G90 G0 X0 Y0\nG1 Y40 F600\nM30\n"}});
    const std::string failing = write_programs("work-area", {{"dwell.nc", "G4 X99999999999999999999.\nG0 X10.\nM30\n"}});
    // The one shown of the welcome panel, the run's note and the run's panes,
    // with its visible text, once `done` (a script expression) holds and the
    // one shown, at its full size, holds each of `texts`.
    const auto work_area = [&](const std::string& done, const std::vector<std::string>& texts = {}) {
        return js_json(view(), R"(
            const $ = (id) => document.getElementById(id);
            const seen = (e) => e && e.getClientRects().length > 0 && e.getBoundingClientRect().height > 0;
            const done = () => )" + done + R"(;
            const texts = )" + Json(texts).dump() + R"(;
            const read = () => {
              const shown = ['resultbay', 'worknote', 'workspace'].filter((id) => seen($(id)));
              const box = shown.length === 1 ? $(shown[0]).getBoundingClientRect() : { width: 0, height: 0 };
              return { shown, width: box.width, height: box.height,
                       text: shown.map((id) => $(id).innerText.replace(/\s+/g, ' ').trim()).join(' | '),
                       status: $('sb-status').textContent };
            };
            const there = (r) => texts.length === 0 || (r.shown.length === 1 && r.width >= 480 && r.height >= 200
                                                         && texts.every((t) => r.text.includes(t)));
            for (const end = Date.now() + 90000; !(done() && there(read())) && Date.now() < end;)
              await new Promise((r) => setTimeout(r, 25));
            return { done: done(), ...read() };
        )");
    };
    struct Page {
        const char* uri;
        const char* welcome;
        const char* computing;
        const char* done;
        const char* failed;
        const char* failure;
    };
    const Page pages[] = {
        {"tarn://localhost/index.html", "工時預估、分析報告與 3D 軌跡將在此呈現", "計算中…", "模擬完成", "計算失敗",
         "這一行讓工時超出算得出來的範圍"},
        {"tarn://localhost/en/index.html", "The cycle time, the analysis report and the 3-D toolpath appear here",
         "Estimating…", "Simulation done", "Estimate failed", "This line takes the time beyond what can be computed"},
        {"tarn://localhost/ja/index.html", "サイクルタイム、解析レポート、3D 工具経路がここに表示されます", "計算中…",
         "シミュレーション完了", "計算失敗", "この行で時間が計算できる範囲を超えました"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.uri);
        ASSERT_TRUE(load(view(), page.uri));
        // Ready in any language: the engine's version shown, the drop zone no longer busy.
        ASSERT_EQ(work_area("!$('drop').hasAttribute('aria-busy') && $('ver').textContent !== '—'")["done"], true);
        const auto check = [&](const Json& seen, const char* text) {
            EXPECT_EQ(seen["done"], true) << seen;
            EXPECT_EQ(seen["shown"].size(), 1u) << seen;
            EXPECT_NE(seen["text"].get<std::string>().find(text), std::string::npos) << text << " | " << seen;
            EXPECT_GE(seen["width"].get<double>(), 480) << seen;
            EXPECT_GE(seen["height"].get<double>(), 200) << seen;
        };
        ASSERT_TRUE(drop_until_shown(*window_, first, "first.nc"));
        check(work_area("true", {page.welcome}), page.welcome);
        g_gate.close();
        js(view(), "document.getElementById('run').click(); return true;");
        check(work_area("$('sb-status').textContent === " + Json(page.computing).dump(), {page.computing}), page.computing);
        g_gate.open();
        ASSERT_EQ(work_area("$('sb-status').textContent === " + Json(page.done).dump())["done"], true);
        // Another program after a run: the welcome panel again, not an empty box.
        ASSERT_TRUE(drop_until_shown(*window_, second, "second.nc"));
        check(work_area("$('tb-filename').textContent === 'second.nc'", {page.welcome}), page.welcome);
        // A run the engine fails: its finding and what to try.
        ASSERT_TRUE(drop_until_shown(*window_, failing, "dwell.nc"));
        js(view(), "document.getElementById('run').click(); return true;");
        const Json failed = work_area("$('sb-status').textContent === " + Json(page.failed).dump(),
                                      {page.failure, page.failed});
        check(failed, page.failure);
        EXPECT_NE(failed["text"].get<std::string>().find(page.failed), std::string::npos) << failed;
    }
    gtk_window_resize(gtk, width, height);
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// ---- The status bar's cells at the window sizes of the desktop ---------------------

// In the window from 960 x 600 up, in every language, with each run state the
// page writes and a long program name: the run state shows whole, each
// cell's visible text measured from where its characters land; the privacy
// note gives way first, then the version, then the file, controller and
// machine, and a cell that is cut ends in "…".
TEST_F(WindowTest, TheRunStateShowsWholeAtEveryWindowSize) {
    GtkWindow* gtk = window_->gtk_window();
    gint width = 0, height = 0;
    gtk_window_get_size(gtk, &width, &height);
    const std::string name = "a-rather-long-program-name-for-the-second-spindle-roughing-pass.nc";
    const std::string uri_list = write_programs("statusbar-widths", {{name, "G90 G0 X0 Y0\nG1 X50 F600\nM30\n"}});
    const std::pair<const char*, std::vector<std::string>> pages[] = {
        {"tarn://localhost/index.html", {"就緒", "載入中…", "計算中…", "模擬完成"}},
        {"tarn://localhost/en/index.html", {"Ready", "Loading…", "Estimating…", "Simulation done"}},
        {"tarn://localhost/ja/index.html", {"準備完了", "読み込み中…", "計算中…", "シミュレーション完了"}},
    };
    const std::pair<int, int> sizes[] = {{960, 600}, {1000, 640}, {1100, 700}, {1280, 800}, {1600, 900}};
    // The measurement the browser checks make too (tests/web/lib/statusbar-cells.js).
    std::ifstream cells_file(TARN_STATUSBAR_CELLS, std::ios::binary);
    const std::string cells_script((std::istreambuf_iterator<char>(cells_file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(cells_script.empty()) << TARN_STATUSBAR_CELLS;
    for (const auto& [page, states] : pages) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(load(view(), page));
        ASSERT_TRUE(drop_until_shown(*window_, uri_list, name));
        for (const auto& [w, h] : sizes) {
            gtk_window_resize(gtk, w, h);
            const std::string want = "[" + std::to_string(w) + "," + std::to_string(h) + "]";
            ASSERT_TRUE(pump_until([&] { return js(view(), "return [innerWidth, innerHeight];") == want; }, 30))
                << want;
            for (const std::string& state : states) {
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " " + state);
                // Measured until the run state shows whole: the bar lays
                // itself out again after its text changes.
                const Json r = js_json(view(), "await document.fonts.ready;\n"
                                                 "document.getElementById('sb-status').textContent = " +
                                                     Json(state).dump() + ";\nconst measure = () => {\n" + cells_script +
                                                     "\n};\nconst state = " + Json(state).dump() + R"(;
                    let r = measure();
                    for (const end = Date.now() + 30000; (r.problems.length > 0 || r.cells['sb-status']?.shown !== state)
                                                         && Date.now() < end;) {
                      await new Promise((ok) => setTimeout(ok, 50));
                      r = measure();
                    }
                    return r;)");
                ASSERT_TRUE(r.is_object());
                EXPECT_EQ(r["problems"], Json::array()) << r;
                EXPECT_EQ(r["cells"]["sb-status"]["shown"], state) << r;
                EXPECT_NEAR(r["height"].get<double>(), 26, 0.5) << r;
                EXPECT_NEAR(r["bottom"].get<double>(), h, 1) << r;
            }
        }
    }
    gtk_window_resize(gtk, width, height);
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// Dialogs speak the desktop language; numbers keep their ".".
TEST(DesktopLanguage, DialogsFollowItNumbersDoNot) {
    desktop::AppState state;
    const std::string args = R"({"paths":[],"texts":["G1 X10.5 Y2.25 F1234.5\nG2 X20.5 Y12.25 R10.125\nM30\n"],"cam":12.5})";
    const auto estimate = [&] {
        std::optional<desktop::Reply> reply = desktop::invoke_handler(state, "estimate", args);
        return reply && std::holds_alternative<std::vector<std::uint8_t>>(*reply)
                   ? std::get<std::vector<std::uint8_t>>(*reply)
                   : std::vector<std::uint8_t>{};
    };
    const std::vector<std::uint8_t> under_c = estimate();
    ASSERT_FALSE(under_c.empty());
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ASSERT_TRUE(start_toolkit().ok());
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    const std::string cancel = g_dgettext("gtk30", "_Cancel");
    const std::string open = g_dgettext("gtk30", "_Open");
    const std::string point = std::localeconv()->decimal_point;
    const std::vector<std::uint8_t> under_german = estimate();
    unsetenv("LC_ALL");
    ASSERT_TRUE(start_toolkit().ok());
    EXPECT_EQ(messages, "de_DE.UTF-8") << "setup.sh makes the de_DE.UTF-8 locale";
    EXPECT_EQ(cancel, "_Abbrechen");
    EXPECT_EQ(open, "Ö_ffnen");
    EXPECT_EQ(point, ".");
    EXPECT_EQ(under_german, under_c);
}

// Closing the window while a command runs: the window goes at once, the
// command ends afterwards and its answer is dropped.
TEST(WindowClose, ClosingDuringACommand) {
    Result<desktop::AppContext> made = desktop::make_app_context(desktop::window_test_assets());
    ASSERT_TRUE(made.ok());
    desktop::AppState state;
    WindowOptions options = own_window_options("close");
    options.commands = gated_commands();
    auto* window = new ShellWindow(made.value(), state, options);
    ASSERT_TRUE(load(window->web_view(), std::string(kProbePage)));
    g_gate.close();
    js_json(window->web_view(), R"(
        window.__TARN_SHELL__.invoke('estimate', { paths: [], texts: ['G1 X10 F100\nM30\n'], cam: null });
        return true;
    )");
    ASSERT_TRUE(pump_until([] { return g_gate.held() == 1; }, kWaitSeconds));
    // The gate opens only once the toolkit window is gone.
    static std::atomic<bool> destroyed;
    destroyed = false;
    g_signal_connect(window->gtk_window(), "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer) { destroyed = true; destroyed.notify_all(); }), nullptr);
    std::thread opener([] {
        destroyed.wait(false);
        g_gate.open();
    });
    delete window;
    opener.join();
    pump_for(0.5);
    // The answer went nowhere; a later command of the same state works.
    std::optional<desktop::Reply> reply = desktop::invoke_handler(state, "init", "{}");
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(std::holds_alternative<desktop::JsonText>(*reply));
}

// ---- Processes the tests start -------------------------------------------------------

// A process as /proc shows it: its name, state and parent.
struct ProcessEntry {
    pid_t pid = 0;
    std::string name;
    char state = 0;
    pid_t parent = 0;
};

std::optional<ProcessEntry> process_entry(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
    ProcessEntry entry;
    entry.pid = pid;
    entry.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    long parent = 0;
    rest >> entry.state >> parent;
    entry.parent = static_cast<pid_t>(parent);
    return entry;
}

bool is_running(pid_t pid) {
    const std::optional<ProcessEntry> entry = process_entry(pid);
    return entry && entry->state != 'Z' && entry->state != 'X';
}

// The running children of a process (an ended one not yet reaped is not
// counted); with `web_only`, only the web processes of WebKit.
std::vector<pid_t> children_of(pid_t parent, bool web_only = false) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* item = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(item->d_name));
        if (pid <= 0) continue;
        const std::optional<ProcessEntry> entry = process_entry(pid);
        if (!entry || entry->parent != parent || entry->state == 'Z' || entry->state == 'X') continue;
        if (web_only && !entry->name.starts_with("WebKitWebProces")) continue;
        found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// A process the test started. However the test ends, the process ends
// with it, killed with the processes it started and reaped: none is left
// behind.
class OwnedProcess {
public:
    explicit OwnedProcess(pid_t pid) : pid_(pid) {}
    ~OwnedProcess() { end(); }
    OwnedProcess(const OwnedProcess&) = delete;
    OwnedProcess& operator=(const OwnedProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool reaped() const { return reaped_; }

    // Waits up to `seconds` for the process to end; its wait status, or
    // nothing while it runs.
    std::optional<int> wait_for_end(double seconds) {
        if (reaped_) return status_;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                reaped_ = true;
                return status_;
            }
            usleep(10000);
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }

    void end() {
        if (pid_ <= 0 || reaped_) return;
        const std::vector<pid_t> children = children_of(pid_);
        kill(pid_, SIGKILL);
        for (const pid_t child : children) kill(child, SIGKILL);
        waitpid(pid_, &status_, 0);
        reaped_ = true;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
};

// Reads what a process writes to `fd` until that holds `text` or `seconds`
// pass, and answers it.
std::string read_until(int fd, const std::string& text, double seconds) {
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (said.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    return said;
}

// ---- Closing the window mode while a command runs, in a process of its own -----------

// The test program run again with TARN_WINDOW_CLOSE_CHILD naming the command
// to hold (it is let go once the file TARN_WINDOW_CLOSE_GATE exists): it
// opens a window, starts that command, writes "closing" on its standard
// output, closes the window and ends as the window mode does.
int close_child(const std::string& held, const std::string& gate, const std::string& report) {
    Result<desktop::AppContext> made = desktop::make_app_context(desktop::window_test_assets());
    if (!made.ok()) return 3;
    auto* state = new desktop::AppState();  // outlives a command the process ends without
    static std::atomic<bool> holding = false;
    WindowOptions options = own_window_options("close-" + held);
    options.commands = [held, gate](desktop::AppState& s, std::string_view name, std::string_view args) {
        if (name == held) {
            holding = true;
            while (!fs::exists(gate)) g_usleep(20000);
        }
        return desktop::invoke_handler(s, name, args);
    };
    auto window = std::make_unique<ShellWindow>(made.value(), *state, options);
    if (!load(window->web_view(), std::string(kProbePage))) return 4;
    std::string call;
    if (held == "save_report") {
        // A report to save: the last analysis of an estimate.
        if (js(window->web_view(), R"(await window.__TARN_SHELL__.invoke('estimate',
                { paths: [], texts: ['G1 X10 F100\nM30\n'], cam: null }); return true;)") != "true")
            return 5;
        state->grant_write(report);
        call = "window.__TARN_SHELL__.invoke('save_report', { path: " + Json(report).dump() + ", kind: 'html' });";
    } else {
        call = "window.__TARN_SHELL__.invoke('estimate', { paths: [], texts: ['G1 X10 F100\\nM30\\n'], cam: null });";
    }
    js(window->web_view(), call + " return true;");
    if (!pump_until([] { return holding.load(); }, kWaitSeconds)) return 6;
    std::fputs("closing\n", stdout);
    std::fflush(stdout);
    g_idle_add(
        [](gpointer gtk) -> gboolean {
            gtk_window_close(GTK_WINDOW(gtk));
            return G_SOURCE_REMOVE;
        },
        window->gtk_window());
    tarn::shell::run_until_closed(std::move(window));
    return 0;
}

// Closing the window mode: a command that writes nothing is not waited for
// (the process ends although it never finishes); a report being saved is
// written whole first.
TEST(WindowClose, TheProcessEndsUnlessAReportIsBeingSaved) {
    for (const std::string held : {"estimate", "save_report"}) {
        SCOPED_TRACE(held);
        const std::string gate = g_scratch + "/gate-" + held;
        const std::string report = g_scratch + "/saved-" + held + ".html";
        const std::vector<std::string> env_texts = {"TARN_WINDOW_CLOSE_CHILD=" + held, "TARN_WINDOW_CLOSE_GATE=" + gate,
                                                    "TARN_WINDOW_CLOSE_REPORT=" + report,
                                                    "TARN_WINDOW_CLOSE_DIR=" + g_scratch};
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
        for (const std::string& e : env_texts) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // A child that ends before it starts its command (its toolkit, page or
        // first estimate did not come up: this machine, not the closing, which
        // is what is checked) is started again, a few times at most.
        constexpr int kTries = 3;
        std::unique_ptr<OwnedProcess> child;
        std::string ends;
        for (int attempt = 1; attempt <= kTries && !child; ++attempt) {
            int out[2];
            ASSERT_EQ(pipe(out), 0);
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);  // it ends with the tests, however they end
                dup2(out[1], 1);
                execle("/proc/self/exe", "tarn-window-tests", static_cast<char*>(nullptr), envp.data());
                _exit(127);
            }
            auto started = std::make_unique<OwnedProcess>(pid);
            close(out[1]);
            const std::string said = read_until(out[0], "closing\n", kWaitSeconds);
            close(out[0]);
            if (said.find("closing\n") != std::string::npos) {
                child = std::move(started);
                break;
            }
            const std::optional<int> ended = started->wait_for_end(1.0);
            ASSERT_TRUE(ended.has_value()) << "the window did not start its command in " << kWaitSeconds << " s";
            ends += " " + std::to_string(*ended);
        }
        ASSERT_TRUE(child) << "the window did not start its command: each of " << kTries
                           << " processes ended first, with wait status" << ends;
        if (!ends.empty()) std::printf("closing during %s: started again after ending first with wait status%s\n",
                                       held.c_str(), ends.c_str());
        const auto closed_at = std::chrono::steady_clock::now();
        int status = 0;
        if (held == "estimate") {
            // The estimate is never let go.
            const std::optional<int> ended = child->wait_for_end(kWaitSeconds);
            ASSERT_TRUE(ended.has_value()) << "the process did not end";
            status = *ended;
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed_at).count();
            std::printf("closing during an estimate: the process ended after %.2f s\n", took);
        } else {
            EXPECT_FALSE(child->wait_for_end(1.5).has_value());  // the report is being written
            std::ofstream(gate).put('\n');
            const std::optional<int> ended = child->wait_for_end(kWaitSeconds);
            ASSERT_TRUE(ended.has_value()) << "the process did not end once the report was let go";
            status = *ended;
            std::ifstream saved(report, std::ios::binary);
            std::ostringstream text;
            text << saved.rdbuf();
            EXPECT_NE(text.str().find("</html>"), std::string::npos) << text.str().size();
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (!fs::exists(gate)) std::ofstream(gate).put('\n');
    }
}

// ---- The machine editor -------------------------------------------------------------

// The machine editor runs its own WebAssembly engine in the window as in a
// browser: it reaches a checked state with the download enabled, and no
// request of the page goes to the command path.
TEST_F(WindowTest, MachineEditorUsesItsOwnEngine) {
    if (context_->store.find("/machine.html") == nullptr || context_->store.find("/tarn_wasm.wasm") == nullptr)
        GTEST_SKIP() << "this build's site has no machine editor or no WebAssembly engine";
    struct Seen {
        int commands = 0;
        int modules = 0;
    } seen;
    const gulong handler = g_signal_connect(
        view(), "resource-load-started",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer data) {
            auto* s = static_cast<Seen*>(data);
            const std::string uri = webkit_uri_request_get_uri(request);
            if (uri.find(desktop::kCommandPrefix) != std::string::npos) ++s->commands;
            if (uri.ends_with("/tarn_wasm.wasm")) ++s->modules;
        }),
        &seen);
    ASSERT_TRUE(load(view(), "tarn://localhost/machine.html"));
    const Json r = js_json(view(), R"(
        // The checked state: its status and the download it enables.
        const status = document.getElementById('status');
        const checked = () => status.textContent === '合法。目前與所選範本相同。' && !document.getElementById('download').disabled;
        for (const end = Date.now() + 90000; !checked() && Date.now() < end;) await new Promise((ok) => setTimeout(ok, 25));
        return { status: status.textContent, download: !document.getElementById('download').disabled,
                 fields: document.querySelectorAll('#form input').length,
                 ipc: performance.getEntriesByType('resource').filter((e) => e.name.includes('/__tarn_ipc/')).length };
    )");
    g_signal_handler_disconnect(view(), handler);
    EXPECT_EQ(r["status"], "合法。目前與所選範本相同。");
    EXPECT_EQ(r["download"], true);
    EXPECT_GT(r["fields"].get<int>(), 5);
    EXPECT_EQ(r["ipc"], 0);
    EXPECT_EQ(seen.commands, 0);
    EXPECT_GE(seen.modules, 1);
    ASSERT_TRUE(load(view(), std::string(kProbePage)));
}

// What one start of the window hands the next after a fatal error of
// WebKit: read back whole, and nothing from a text that is no such record.
TEST(WindowStartOver, TheResumeRecordRoundTrips) {
    const tarn::shell::Resume resume{"tarn://localhost/en/index.html",
                                     {R"({"paths":["/w/a b.nc","/w/é.nc"],"controller":"siemens"})",
                                      {"/w/a b.nc", "/w/é.nc"}}};
    const std::optional<tarn::shell::Resume> back = tarn::shell::parse_resume(tarn::shell::resume_text(resume));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->page, resume.page);
    EXPECT_EQ(back->kept.text, resume.kept.text);
    EXPECT_EQ(back->kept.paths, resume.kept.paths);
    for (const char* text : {"", "{}", "[]", R"({"page":"p","session":"s"})", R"({"page":"p","session":"s","paths":[1]})",
                             R"({"page":1,"session":"s","paths":[]})"}) {
        EXPECT_FALSE(tarn::shell::parse_resume(text).has_value()) << text;
    }
}

// ---- Starting the window over, in a process of its own ------------------------------

// The test program run again with TARN_WINDOW_PROGRAM_CHILD naming a file
// runs the desktop program's window mode on the test site, and appends to
// that file a line of JSON whenever what its window shows changes: the start
// it is (a start over runs the test program again in the same process, with
// the same environment), the process, whether the window is there, its page,
// the file name and run button that page shows, and the message bar's text.
// On its first start it closes the message bar once the page shows files, so
// that a later message is one of a later start.
struct WindowReport {
    std::string file;
    int start = 0;
    std::string last;
    Json page = nullptr;  // the last reading of the page
    bool reading = false;
};

void append_line(const std::string& file, const std::string& line) {
    std::ofstream out(file, std::ios::app);
    out << line << '\n';
}

// The first widget of this type in a widget's tree, its inner parts included.
GtkWidget* find_widget(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    struct Search {
        GType type;
        GtkWidget* found = nullptr;
    } search{type};
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto* s = static_cast<Search*>(data);
            if (s->found == nullptr) s->found = find_widget(child, s->type);
        },
        &search);
    return search.found;
}

gboolean report_window(gpointer data) {
    auto* report = static_cast<WindowReport*>(data);
    GtkWindow* window = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWindow* w = GTK_WINDOW(item->data);
        const char* title = gtk_window_get_title(w);
        if (title != nullptr && std::string(title) == "Tarnwick" && gtk_widget_get_visible(GTK_WIDGET(w))) window = w;
    }
    g_list_free(windows);
    Json line = {{"start", report->start}, {"pid", getpid()}, {"window", window != nullptr}};
    if (window != nullptr) {
        GtkWidget* view = find_widget(GTK_WIDGET(window), WEBKIT_TYPE_WEB_VIEW);
        GtkWidget* bar = find_widget(GTK_WIDGET(window), GTK_TYPE_INFO_BAR);
        GtkWidget* label = bar ? find_widget(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar)), GTK_TYPE_LABEL) : nullptr;
        const bool noted = bar != nullptr && gtk_widget_get_visible(bar) && label != nullptr;
        line["note"] = noted ? Json(gtk_label_get_text(GTK_LABEL(label))) : Json(nullptr);
        if (view != nullptr) {
            const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
            line["uri"] = uri ? uri : "";
            line["page"] = report->page;
            // One reading at a time; the report lives as long as the process.
            if (!report->reading) {
                report->reading = true;
                webkit_web_view_call_async_javascript_function(
                    WEBKIT_WEB_VIEW(view), R"(
                        const file = document.getElementById('tb-filename'), run = document.getElementById('run');
                        return file && run ? { file: file.textContent, run: !run.disabled } : null;
                    )", -1, nullptr, nullptr, nullptr, nullptr,
                    [](GObject* source, GAsyncResult* result, gpointer r) {
                        auto* rep = static_cast<WindowReport*>(r);
                        JSCValue* value =
                            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                        rep->page = nullptr;
                        if (value != nullptr) {
                            char* json = jsc_value_to_json(value, 0);
                            if (json != nullptr) rep->page = Json::parse(json, nullptr, false);
                            g_free(json);
                            g_object_unref(value);
                        }
                        if (rep->page.is_discarded()) rep->page = nullptr;
                        rep->reading = false;
                    },
                    report);
            }
        }
        if (report->start == 1 && noted && report->page.is_object() && report->page.value("run", false))
            gtk_info_bar_response(GTK_INFO_BAR(bar), GTK_RESPONSE_CLOSE);
    }
    const std::string text = line.dump();
    if (text != report->last) {
        append_line(report->file, text);
        report->last = text;
    }
    return G_SOURCE_CONTINUE;
}

int program_child(const std::string& report_file) {
    const char* before = std::getenv("TARN_WINDOW_PROGRAM_STARTS");
    const int start = (before ? std::atoi(before) : 0) + 1;
    setenv("TARN_WINDOW_PROGRAM_STARTS", std::to_string(start).c_str(), 1);
    static WindowReport report;
    report.file = report_file;
    report.start = start;
    append_line(report_file, Json{{"start", start}, {"pid", getpid()}, {"window", false}}.dump());
    g_timeout_add(100, report_window, &report);
    const desktop::Exit exit = tarn::shell::run_window_mode(
        [] { return desktop::make_app_context(desktop::window_test_assets()); });
    return exit.status;
}

// A program child of the test, which holds the web processes that start
// while its hold file exists (resolve_log.cpp, preloaded into them).
struct ProgramChild {
    std::unique_ptr<OwnedProcess> process;
    std::string report;
    std::string hold;

    // The last line of its report.
    Json last() const {
        std::ifstream in(report);
        std::string line, last_line;
        while (std::getline(in, line)) {
            if (!line.empty()) last_line = line;
        }
        const Json parsed = Json::parse(last_line, nullptr, false);
        return parsed.is_discarded() ? Json(nullptr) : parsed;
    }
    // Waits until its report's last line holds `done`; that line.
    Json wait_for(const std::function<bool(const Json&)>& done, double seconds = 2 * kWaitSeconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        Json seen = last();
        while (!(seen.is_object() && done(seen)) && std::chrono::steady_clock::now() < end) {
            usleep(20000);
            seen = last();
        }
        return seen;
    }
    void hold_web_starts(bool on) const {
        if (on) {
            std::ofstream(hold).put('\n');
        } else {
            std::error_code ec;
            fs::remove(hold, ec);
        }
    }
    ~ProgramChild() { hold_web_starts(false); }
};

// Starts the program child `name`, with a resume record when one is given
// (the start then shows that record's page and files).
std::unique_ptr<ProgramChild> start_program_child(const std::string& name, const std::optional<std::string>& record) {
    auto child = std::make_unique<ProgramChild>();
    child->report = g_scratch + "/" + name + "-report";
    child->hold = g_scratch + "/" + name + "-hold";
    std::string record_file;
    if (record) {
        record_file = g_scratch + "/" + name + "-record";
        std::ofstream(record_file, std::ios::binary) << *record;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // It ends with the tests, however they end (also through its starts over).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("TARN_WINDOW_PROGRAM_CHILD", child->report.c_str(), 1);
        setenv("TARN_WEB_START_HOLD", child->hold.c_str(), 1);
        setenv("XDG_DATA_HOME", (g_scratch + "/" + name + "-data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (g_scratch + "/" + name + "-cache").c_str(), 1);
        if (record) setenv("TARN_DESKTOP_RESUME", record_file.c_str(), 1);
        execl("/proc/self/exe", "tarn-window-tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    child->process = std::make_unique<OwnedProcess>(pid);
    return child;
}

// Whether a web process is still being started: it still holds the socket
// its last argument names, over which it hands the program its id.
bool still_starting(pid_t web) {
    std::ifstream cmdline("/proc/" + std::to_string(web) + "/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\0', at);
        args.push_back(all.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return args.size() >= 4 && fs::exists("/proc/" + std::to_string(web) + "/fd/" + args[3]);
}

// Waits for a web process of `program` that is not in `seen`; 0 when none
// came within `seconds`.
pid_t wait_for_new_web_process(pid_t program, const std::vector<pid_t>& seen, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (const pid_t web : children_of(program, true)) {
            if (std::find(seen.begin(), seen.end(), web) == seen.end()) return web;
        }
        usleep(2000);
    }
    return 0;
}

// A web process killed while it is being started, before it has handed
// the program its id, has WebKit end the program with a fatal error; the
// program starts its window over in the same process instead, and the user
// finds the page and its files again, with a note saying so. Twice in a
// row as well. Each try kills the running web process afresh and catches
// its replacement while that is held at its start, then the first one of
// the start over; a try that caught fewer is followed by another, and the
// check fails only when none caught both. The output says what each try
// caught.
TEST(WindowStartOver, AWebProcessKilledWhileItStartsStartsTheWindowOver) {
    write_programs("start-over", {
        {"sub.nc", "O1000\nG1 X40 Y20 F600\nG1 X0 Y0\nM99\n"},
        {"main.nc", "O0001\nG90 G0 X0 Y0\nM98 P1000\nG1 X10 F300\nM30\n"},
    });
    const std::string dir = g_scratch + "/start-over";
    const std::vector<std::string> paths = {dir + "/sub.nc", dir + "/main.nc"};
    const std::string page = "tarn://localhost/en/index.html";
    const std::string record = tarn::shell::resume_text({page, {Json{{"paths", paths}}.dump(), paths}});
    const std::unique_ptr<ProgramChild> program = start_program_child("start-over", record);
    const pid_t pid = program->process->pid();
    // The first start shows the files; it has closed its message bar.
    const Json first = program->wait_for([](const Json& l) {
        return l["start"] == 1 && l["window"] == true && l["note"].is_null() && l["page"].is_object() &&
               l["page"]["run"] == true;
    });
    ASSERT_TRUE(first.is_object() && first["page"].is_object() && first["page"]["run"] == true)
        << "the first start did not show its files: " << first;
    const std::string shown = first["page"]["file"].get<std::string>();
    EXPECT_NE(shown.find("main.nc"), std::string::npos) << shown;

    std::vector<pid_t> seen;
    int caught = 0;      // web processes killed while they were being started, in the last try
    int from_start = 0;  // the start that try began from
    std::string caught_by_try;
    int tries = 0;
    constexpr int kTries = 20;
    // A try that caught fewer than two starts (a loaded machine let a web
    // process past its start before it was seen, or the start over came
    // later than the wait) is followed by another, within this bound.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (caught < 2 && tries < kTries && std::chrono::steady_clock::now() < bound) {
        if (tries > 0) {
            // The try before ended with a page shown again (reloaded or
            // started over); past the quiet time after a reload, the next end
            // of the page's process has it reloaded again.
            const Json shown_again = program->wait_for([](const Json& l) {
                return l["window"] == true && l["page"].is_object() && l["page"]["run"] == true;
            });
            ASSERT_TRUE(shown_again.is_object() && shown_again["window"] == true)
                << "the window did not come back after try " << tries << ": " << shown_again;
            usleep(10500000);
        }
        ++tries;
        from_start = program->last().value("start", 0);
        caught = 0;
        program->hold_web_starts(true);
        for (const pid_t web : children_of(pid, true)) {
            seen.push_back(web);
            kill(web, SIGKILL);
        }
        // Its replacement, held at its start; then, the program started
        // over, the new start's first one, held as well.
        for (int round = 0; round < 2; ++round) {
            // A web process already past its start (one the program had
            // started beside the killed one, kept over the start over) is
            // passed by: the one held at its start is the one to end.
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
            pid_t next = 0;
            while (next == 0 && std::chrono::steady_clock::now() < end) {
                const double left =
                    std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
                const pid_t found = wait_for_new_web_process(pid, seen, std::max(left, 0.0));
                if (found == 0) break;
                seen.push_back(found);
                if (still_starting(found)) next = found;
            }
            if (next == 0) break;
            kill(next, SIGKILL);
            ++caught;
        }
        program->hold_web_starts(false);
        caught_by_try += (caught_by_try.empty() ? "" : ", ") + std::to_string(caught);
    }
    std::printf("[ start-over ] web processes killed while starting, by try: %s (%d of at most %d tries)\n",
                caught_by_try.c_str(), tries, kTries);
    ASSERT_EQ(caught, 2) << "no try caught two web processes while they were being started (by try: "
                         << caught_by_try << "): the start over was not seen twice in a row";
    // Two starts over: the window is there again in the same process, with
    // the page, its files and the note.
    const Json after = program->wait_for([&](const Json& l) {
        return l["start"] == from_start + 2 && l["window"] == true && l["page"].is_object() &&
               l["page"]["run"] == true && !l["note"].is_null();
    });
    EXPECT_EQ(after["start"], from_start + 2) << after;
    EXPECT_EQ(after["pid"], pid);
    EXPECT_EQ(after["uri"], page);
    EXPECT_EQ(after["page"], Json({{"file", shown}, {"run", true}}));
    EXPECT_EQ(after["note"], "The page stopped unexpectedly and was reloaded.");
    EXPECT_TRUE(x_window_titled("Tarnwick", pid));
    EXPECT_FALSE(program->process->wait_for_end(0).has_value()) << "the program ended";
}

// A web process that never gets started (each dies at its start, every
// start over) ends the program after a bounded number of starts, as WebKit
// would have it, and leaves no process behind.
TEST(WindowStartOver, AWebProcessThatNeverStartsEndsTheProgram) {
    const std::unique_ptr<ProgramChild> program = start_program_child("never-starts", std::nullopt);
    program->hold_web_starts(true);
    const pid_t pid = program->process->pid();
    std::vector<pid_t> seen;
    std::vector<pid_t> started;  // every process the program started
    std::optional<int> ended;
    int killed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (!(ended = program->process->wait_for_end(0)) && std::chrono::steady_clock::now() < end) {
        for (const pid_t child : children_of(pid)) {
            if (std::find(started.begin(), started.end(), child) == started.end()) started.push_back(child);
        }
        for (const pid_t web : children_of(pid, true)) {
            if (std::find(seen.begin(), seen.end(), web) != seen.end()) continue;
            seen.push_back(web);
            if (still_starting(web)) ++killed;
            kill(web, SIGKILL);
        }
        usleep(2000);
    }
    ASSERT_TRUE(ended.has_value()) << "the program did not end; " << killed << " web processes killed";
    const Json last = program->last();
    std::printf("[ start-over ] the program ended after %d start(s), %d web process(es) killed while starting\n",
                last.value("start", 0), killed);
    EXPECT_EQ(last["start"], tarn::shell::kMaxUnshownRestarts + 1) << last;
    EXPECT_FALSE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << "the program ended as if all was well";
    // Nothing it started runs on.
    const auto left = [&] {
        std::vector<pid_t> running;
        for (const pid_t p : started) {
            if (is_running(p)) running.push_back(p);
        }
        return running;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    while (!left().empty() && std::chrono::steady_clock::now() < until) usleep(20000);
    EXPECT_EQ(left(), std::vector<pid_t>{}) << "processes the program started run on";
    for (const pid_t p : left()) kill(p, SIGKILL);
}

// ---- The real program ---------------------------------------------------------

TEST(RealProgram, TheWindowAppearsAndStopsByItsProcessId) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // it ends with the tests, however they end
        setenv("XDG_DATA_HOME", (g_scratch + "/program-data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (g_scratch + "/program-cache").c_str(), 1);
        execl(TARN_DESKTOP_BINARY, TARN_DESKTOP_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    OwnedProcess program(pid);
    bool appeared = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    while (!appeared && std::chrono::steady_clock::now() < end) {
        appeared = x_window_titled("Tarnwick", pid);
        if (!appeared) usleep(100000);
    }
    ASSERT_TRUE(appeared) << "no window of the program appeared";
    // A web process killed from outside once it runs, with its own window on
    // the display, is replaced, and the window stays. (One killed while it
    // is being started: WindowStartOver above.)
    std::vector<pid_t> before;
    for (int i = 0; i < 900 && before.empty(); ++i) {
        for (const pid_t web : children_of(pid, true)) {
            if (x_window_titled("WebKitWebProcess", web)) before.push_back(web);
        }
        if (before.empty()) usleep(100000);
    }
    ASSERT_FALSE(before.empty()) << "no running web process of the program";
    for (const pid_t web : before) kill(web, SIGKILL);
    bool replaced = false;
    for (int i = 0; i < 900 && !replaced; ++i) {
        for (const pid_t web : children_of(pid, true)) {
            if (std::find(before.begin(), before.end(), web) == before.end()) replaced = true;
        }
        if (!replaced) usleep(100000);
    }
    EXPECT_TRUE(replaced) << "the killed web process was not replaced";
    bool shown = false;
    for (int i = 0; i < 900 && !shown; ++i) {
        shown = x_window_titled("Tarnwick", pid);
        if (!shown) usleep(100000);
    }
    EXPECT_TRUE(shown);
    EXPECT_FALSE(program.wait_for_end(0).has_value()) << "the program ended";
    kill(pid, SIGTERM);
    const std::optional<int> status = program.wait_for_end(kWaitSeconds);
    ASSERT_TRUE(status.has_value()) << "the program did not stop on SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
}

// ---- Xvfb -----------------------------------------------------------------------

// Starts Xvfb on a display it picks itself (-displayfd) and points DISPLAY at it.
bool start_xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    g_xvfb = fork();
    if (g_xvfb == 0) {
        // The display ends with the tests, however they end.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A child of WindowStartOver's tests.
    if (const char* report = std::getenv("TARN_WINDOW_PROGRAM_CHILD")) return program_child(report);
    // A child of WindowClose.TheProcessEndsUnlessAReportIsBeingSaved.
    if (const char* held = std::getenv("TARN_WINDOW_CLOSE_CHILD")) {
        g_scratch = std::getenv("TARN_WINDOW_CLOSE_DIR");
        if (!start_toolkit().ok()) return 2;
        return close_child(held, std::getenv("TARN_WINDOW_CLOSE_GATE"), std::getenv("TARN_WINDOW_CLOSE_REPORT"));
    }
    ::testing::InitGoogleTest(&argc, argv);
    char scratch[] = "/tmp/tarn-window-XXXXXX";
    if (mkdtemp(scratch) == nullptr) return 1;
    g_scratch = scratch;
    if (!start_xvfb()) {
        std::fprintf(stderr, "window tests: Xvfb did not start\n");
        return 1;
    }
    // Every host name that the web view's processes look up is logged.
    setenv("LD_PRELOAD", TARN_RESOLVE_LOG_LIBRARY, 1);
    setenv("TARN_RESOLVE_LOG", (g_scratch + "/resolved.log").c_str(), 1);
    g_log_set_writer_func(
        [](GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
            if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) ++g_glib_warnings;
            return g_log_writer_default(level, fields, count, nullptr);
        },
        nullptr, nullptr);
    // No GPU here: software drawing, for this process and the program.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    int status = 1;
    if (Result<Unit> toolkit = start_toolkit(); toolkit.ok()) {
        status = RUN_ALL_TESTS();
    } else {
        std::fprintf(stderr, "window tests: %s\n", toolkit.error().text.c_str());
    }
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    std::error_code ec;
    fs::remove_all(g_scratch, ec);
    return status;
}

#pragma once
// The window "main" of the desktop shell with its web view. Made by the
// window mode, and by the window tests, which look inside through the
// toolkit objects.

#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/desktop/app_context.hpp"
#include "tarn/desktop/app_state.hpp"
#include "tarn/desktop/command_worker.hpp"
#include "tarn/shell/shell.hpp"

// The toolkit's objects the window holds, declared as GTK and WebKitGTK
// declare them: the window mode that makes the window calls no toolkit
// function, and leaves their headers to the files that do.
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkInfoBar GtkInfoBar;
typedef struct _GtkLabel GtkLabel;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserScript WebKitUserScript;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tarn::shell {

// The desktop language for the toolkit's own texts (LC_MESSAGES and
// LC_CTYPE from the environment) with LC_NUMERIC kept "C", then
// gtk_disable_setlocale and gtk_init_check. On failure the reason.
Result<Unit> start_toolkit();

// Hands "mailto:<address>" to the system's mail program; false when there
// is none.
bool open_with_mail_program(const std::string& mailto);

// The page's record kept by the shell, with the paths it lists that were
// granted for reading when it came.
struct KeptSession {
    std::string text;
    std::vector<std::string> paths;
};

struct WindowOptions {
    // Where the web view keeps its website data (local storage) and cache;
    // empty: "com.tarnwick.desktop" under the user's data and cache homes.
    std::string data_dir;
    std::string cache_dir;
    // The dialogs; nothing: the native ones.
    DialogProvider* dialogs = nullptr;
    // What runs the back end's commands on the command thread; empty:
    // invoke_handler.
    desktop::CommandRunner commands;
    // Where a clicked mail link goes; empty: open_with_mail_program.
    std::function<bool(const std::string& mailto)> open_mail;
    // The window started over after WebKit ended the one before it: the app
    // page it showed (empty: the context's start page) and the page's record
    // of its files and settings (shell:keep_session), which the page finds
    // in its session storage again. The message bar says the page stopped.
    bool resumed = false;
    std::string start_page;
    KeptSession kept;
};

// The session storage key the page keeps its record under.
inline constexpr std::string_view kKeptSessionKey = "tarn.session";

class Window;

// The event loop until the user closes the window. Closing hides it at once
// and calls `closing`; a report being saved is then written whole, while a
// command that writes nothing is not waited for: the window is destroyed and
// the process ends with status 0 without its answer. Returns only when no
// command runs.
void run_until_closed(std::unique_ptr<Window> window, const std::function<void()>& closing = {});

class Window {
public:
    Window(const desktop::AppContext& context, desktop::AppState& state, WindowOptions options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }
    WebKitWebContext* web_context() const { return web_context_; }
    WebKitUserContentManager* content_manager() const { return content_; }

    // The drop dispatcher: a text/uri-list dropped on the view. Its file
    // paths are granted for reading and handed to the page's drag-drop
    // listeners; other URIs are ignored.
    void dispatch_drop(std::string_view uri_list);
    void dispatch_drag_enter();
    void dispatch_drag_leave();

    // The message bar above the page: its text, or nothing while hidden.
    GtkInfoBar* message_bar() const { return bar_; }
    std::optional<std::string> message() const;

    // The app page shown last, and the page's record of its files and
    // settings as the shell keeps it.
    const std::string& shown_page() const { return shown_page_; }
    const KeptSession& kept_session() const { return kept_; }
    // Called with both whenever either changes (the restart after a fatal
    // error takes them over).
    void on_kept_change(std::function<void(const std::string& page, const KeptSession& kept)> changed);

    // For the end of the process (CommandWorker::stop_for_exit): true when
    // a command that writes nothing still runs. Its thread is then let go,
    // never joined, and the process must end without returning to it.
    bool stop_commands_for_exit();

    // Internal, for the toolkit's callbacks.
    void handle_scheme_request(WebKitURISchemeRequest* request);
    void page_committed();
    void web_process_terminated();
    void reload_page();
    void hide_message();
    void mail_link_clicked(const char* uri);
    bool dragging = false;
    bool awaiting_drop = false;

private:
    void handle_command(WebKitURISchemeRequest* request, const std::string& name);
    void handle_shell_command(WebKitURISchemeRequest* request, const std::string& name, const std::string& body);
    void emit(desktop::DropEvent event, const std::string& payload_json);
    void show_message(const std::string& text, bool offer_reload);

    const desktop::AppContext& context_;
    desktop::AppState& state_;
    std::unique_ptr<DialogProvider> native_dialogs_;
    DialogProvider* dialogs_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    GdkPixbuf* icon_ = nullptr;
    GtkInfoBar* bar_ = nullptr;
    GtkLabel* bar_label_ = nullptr;
    GtkWidget* bar_reload_ = nullptr;
    std::function<bool(const std::string&)> open_mail_;
    // The app page the view showed last, and when the page a terminated web
    // process made the window reload was shown again (monotonic
    // microseconds; 0: never).
    std::string shown_page_;
    std::int64_t crash_reload_at_ = 0;
    bool crash_reloading_ = false;  // a reload after a web process ended, not yet shown
    KeptSession kept_;
    std::function<void(const std::string&, const KeptSession&)> kept_changed_;
    WebKitUserScript* seed_script_ = nullptr;  // seeds a resumed page's session storage once
    struct Listener {
        desktop::DropEvent event;
        std::uint32_t handler;
    };
    std::map<std::uint32_t, Listener> listeners_;
    std::uint32_t next_listener_ = 1;
    std::shared_ptr<bool> alive_;
    // Last member: destroyed first, so the running command ends before the
    // rest of the window goes.
    std::unique_ptr<desktop::CommandWorker> worker_;
};

}  // namespace tarn::shell

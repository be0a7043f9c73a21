#pragma once
// The window "main" of the desktop shell with its web view. Made by the
// window mode, and by the window tests, which look inside through the
// toolkit objects.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tarn/desktop/app_context.hpp"
#include "tarn/desktop/app_state.hpp"
#include "tarn/shell/shell.hpp"

namespace tarn::shell {

// gtk_disable_setlocale, then gtk_init_check. On failure the reason.
Result<Unit> start_toolkit();

struct WindowOptions {
    // Where the web view keeps its website data (local storage) and cache;
    // empty: "com.tarnwick.desktop" under the user's data and cache homes.
    std::string data_dir;
    std::string cache_dir;
    // The dialogs; nothing: the native ones.
    DialogProvider* dialogs = nullptr;
};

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

    // Internal, for the toolkit's callbacks.
    void handle_scheme_request(WebKitURISchemeRequest* request);
    void forget_listeners();
    bool dragging = false;
    bool awaiting_drop = false;

private:
    void handle_command(WebKitURISchemeRequest* request, const std::string& name);
    void handle_shell_command(WebKitURISchemeRequest* request, const std::string& name, const std::string& body);
    void emit(desktop::DropEvent event, const std::string& payload_json);

    const desktop::AppContext& context_;
    desktop::AppState& state_;
    std::unique_ptr<DialogProvider> native_dialogs_;
    DialogProvider* dialogs_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    GdkPixbuf* icon_ = nullptr;
    struct Listener {
        desktop::DropEvent event;
        std::uint32_t handler;
    };
    std::map<std::uint32_t, Listener> listeners_;
    std::uint32_t next_listener_ = 1;
    std::shared_ptr<bool> alive_;
};

}  // namespace tarn::shell

/*
 * Builds the GTK window around the web view and answers what the view asks for. Requests under the
 * app scheme go to handle_scheme_request, which serves an asset, passes a back-end command to the
 * worker thread or runs a shell command on the event loop. Loads, web process endings, drags and
 * mail clicks arrive as signals, and small free functions forward them to the Window. Worker
 * answers return to the event loop through an idle callback, and a shared flag tells late
 * callbacks whether the Window still exists. start_toolkit has to succeed before a Window is made;
 * run_until_closed then owns the Window to the end.
 */
#include "tarn/shell/window.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "tarn/desktop/handler.hpp"
#include "tarn/desktop/mail_link.hpp"
#include "tarn/desktop/serve.hpp"
#include "tarn/shell/dialogs.hpp"

namespace tarn::shell {

namespace {

using desktop::DropEvent;
using desktop::HttpAnswer;

// The bridge object, defined at document start in the top frame of every
// page. It is the page's only way to the back end and the shell:
//   __TARN_SHELL__.invoke(cmd, args)  promise of the JSON reply or an
//       ArrayBuffer of raw bytes; rejects with the message text, or with
//       the object {code, values, message} of a coded rejection
//   __TARN_SHELL__.callback(fn)       registers fn, answers its id (the
//       "handler" of shell:listen)
//   __TARN_SHELL__.emit(id, payload)  how the shell calls a callback
constexpr std::string_view kBridgeScript = R"js((() => {
  'use strict';
  if (window.top !== window || window.__TARN_SHELL__) return;
  const endpoint = 'tarn://localhost/__tarn_ipc/';
  const callbacks = new Map();
  let nextId = 1;
  async function invoke(cmd, args) {
    const response = await fetch(endpoint + encodeURIComponent(String(cmd)), {
      method: 'POST',
      cache: 'no-store',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args === undefined ? {} : args),
    });
    if (!response.ok) {
      const text = await response.text();
      let message = text;
      try { message = JSON.parse(text); } catch (_) { /* the text as it came */ }
      throw message;
    }
    const type = response.headers.get('Content-Type') || '';
    if (type.startsWith('application/octet-stream')) return response.arrayBuffer();
    return response.json();
  }
  function callback(fn) {
    const id = nextId++;
    callbacks.set(id, fn);
    return id;
  }
  function emit(id, payload) {
    const fn = callbacks.get(id);
    if (fn) fn(payload);
  }
  Object.defineProperty(window, '__TARN_SHELL__', {
    value: Object.freeze({ invoke, callback, emit }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)js";

// The slash closes the host name. Without it the prefix test in is_app_uri would also accept a
// longer host that merely begins with the app's.
std::string app_root() { return std::string(desktop::kAppOrigin) + "/"; }

bool is_app_uri(const char* uri) { return uri != nullptr && std::string_view(uri).starts_with(app_root()); }

// Answers a scheme request with a status, a body and headers. The policy is sent as a
// Content-Security-Policy header only when it is not empty.
void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::vector<std::uint8_t> body,
            const std::string& policy = {}) {
    // The stream is read after this function returns, so the body moves to the heap and is deleted
    // when the last reference to the bytes goes.
    auto* owned = new std::vector<std::uint8_t>(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
                                               owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // The header map replaces what the response had: the content type goes
    // into it as well, or the page would not see it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    // The response takes ownership of the header map, which is why it is not released with the
    // other objects below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Answers of this kind carry no policy, so no Content-Security-Policy header goes out with them.
void finish(WebKitURISchemeRequest* request, const HttpAnswer& answer) {
    finish(request, answer.status, answer.content_type, answer.body);
}

// Reads the whole body on the calling thread, at most 64 KiB at a time; a request without a body
// gives an empty string. The stream returned by WebKit is owned here and released at the end.
std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    char chunk[65536];
    for (;;) {
        const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (got <= 0) break;
        body.append(chunk, static_cast<std::size_t>(got));
    }
    g_object_unref(stream);
    return body;
}

std::vector<std::uint8_t> json_bytes(const nlohmann::json& value) {
    // Bytes that are not valid UTF-8 become the replacement character; with the default handler
    // dump would throw inside a toolkit callback.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return {text.begin(), text.end()};
}

// ---- Web view signals -----------------------------------------------------------

void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<Window*>(self)->handle_scheme_request(request);
}

// Scheme names ignore case, so "MAILTO:" counts too; 7 is the length of "mailto:" with its colon.
bool is_mail_uri(const char* uri) { return uri != nullptr && g_ascii_strncasecmp(uri, "mailto:", 7) == 0; }

// Only pages of the app origin may be shown, in any frame; no new window,
// and no link opens anywhere else. The one exception is a mail link that
// the user clicked: its address goes to the system's mail program.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
    // Response decisions are left to WebKit's default handling; only navigations and new windows
    // are judged here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // An app page passes only as a navigation. The same address asked for in a new window falls
    // through and is ignored.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    // Both tests are needed: a script or redirect that leads to a mail address is not a clicked
    // link and must not start the mail program.
    if (is_mail_uri(uri) && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_is_user_gesture(action))
        static_cast<Window*>(self)->mail_link_clicked(uri);
    return TRUE;
}

// Returning no widget tells WebKit that no new view is made, so window.open gets nothing to show.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// alert, confirm and prompt are refused: nothing is shown, confirm answers
// false and prompt null. Leaving a page is never held up.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, FALSE); break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); break;
        default: break;
    }
    // TRUE marks the dialog as handled, which keeps WebKit from showing its own.
    return TRUE;
}

// Denies each request at once; returning TRUE keeps the default handler from deciding as well.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

// A new page starts without subscriptions: its callbacks are gone.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // At the earlier load stages the old page is still shown and its subscriptions still count, so
    // only the commit is passed on.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(self)->page_committed();
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<Window*>(self)->web_process_terminated();
}

constexpr gint kReloadResponse = 1;

// The bar's close button arrives here as well, with one of GTK's negative response ids. It only
// hides the bar, while the positive kReloadResponse also loads the page again.
void on_bar_response(GtkInfoBar*, gint response, gpointer self) {
    auto* window = static_cast<Window*>(self);
    if (response == kReloadResponse) window->reload_page();
    window->hide_message();
}

// ---- Texts of the message bar, in the language of the page shown -------------

enum class PageLanguage { Chinese, English, Japanese };

// Goes by the first path segment: "en/report" and "en" are English, but "english" is not. An
// address without a known segment, the empty one included, gets Chinese.
PageLanguage language_of(const std::string& uri) {
    const std::string root = app_root();
    if (uri.starts_with(root + "en/") || uri == root + "en") return PageLanguage::English;
    if (uri.starts_with(root + "ja/") || uri == root + "ja") return PageLanguage::Japanese;
    return PageLanguage::Chinese;
}

// One language's texts. no_mail_program is a prefix to which mail_link_clicked appends the
// address, so it must end ready for that.
struct BarTexts {
    const char* reloaded;
    const char* stopped_again;
    const char* reload;
    const char* no_mail_program;
};

// The tables are static, so the returned reference stays valid for the whole run.
const BarTexts& bar_texts(PageLanguage language) {
    static const BarTexts chinese{"頁面意外中止，已重新載入。", "頁面又意外中止了。", "重新載入",
                                  "找不到郵件程式。請寄信到："};
    static const BarTexts english{"The page stopped unexpectedly and was reloaded.",
                                  "The page stopped unexpectedly again.", "Reload",
                                  "No mail program was found. Please write to: "};
    static const BarTexts japanese{"ページが予期せず停止したため、再読み込みしました。",
                                   "ページがまた予期せず停止しました。", "再読み込み",
                                   "メールソフトが見つかりません。宛先："};
    switch (language) {
        case PageLanguage::English: return english;
        case PageLanguage::Japanese: return japanese;
        case PageLanguage::Chinese: break;
    }
    return chinese;
}

// A web process that ends again this soon after a reload is not restarted
// by itself: the user decides.
constexpr gint64 kCrashReloadQuietMicros = 10 * G_USEC_PER_SEC;

// ---- Drops: files dragged onto the view arrive as a text/uri-list ---------------

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Looks for the file list type among the types the drag source offers. Atoms are interned, so
// equal names compare as equal pointers.
bool offers_uri_list(GdkDragContext* drag) {
    for (GList* target = gdk_drag_context_list_targets(drag); target != nullptr; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
    }
    return false;
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer self) {
    if (!offers_uri_list(drag)) return FALSE;  // the page's own drags stay the page's
    auto* window = static_cast<Window*>(self);
    // Motion signals repeat as the pointer moves; the flag makes the page hear of one enter per
    // drag.
    if (!window->dragging) window->dispatch_drag_enter();
    // The source needs this answer for each motion to know that a drop would be taken as a copy.
    gdk_drag_status(drag, GDK_ACTION_COPY, time);
    return TRUE;
}

// GTK emits drag-leave before drag-drop as well, so the page hears Leave and then Drop when files
// are let go over it.
void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
    auto* window = static_cast<Window*>(self);
    // A drag that on_drag_motion did not claim is WebKit's; its leave must go on to WebKit's own
    // handling.
    if (!window->dragging) return;
    window->dispatch_drag_leave();
    g_signal_stop_emission_by_name(widget, "drag-leave");
}

// Claims the drop and asks for its data, which arrives later in on_drag_data_received.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* drag, gint, gint, guint time, gpointer self) {
    if (!offers_uri_list(drag)) return FALSE;
    // Set before the data is asked for: the flag is how the receiving handler tells this answer
    // from data WebKit requested for a drag of its own.
    static_cast<Window*>(self)->awaiting_drop = true;
    gtk_drag_get_data(widget, drag, uri_list_atom(), time);
    return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer self) {
    auto* window = static_cast<Window*>(self);
    if (!window->awaiting_drop) return;
    window->awaiting_drop = false;
    // Stopped here so that WebKit does not handle the same files a second time, for example by
    // navigating to them.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    const gint length = gtk_selection_data_get_length(data);
    const guchar* bytes = gtk_selection_data_get_data(data);
    // The length is negative when the source could not deliver. The text is then empty, and
    // dispatch_drop still runs and reports a drop. The view points into GTK's buffer and is good
    // only during this handler.
    const std::string_view text =
        length > 0 && bytes ? std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))
                            : std::string_view();
    // Reports success without asking the source to delete anything, since the files are only read
    // where they are.
    gtk_drag_finish(drag, TRUE, FALSE, time);
    window->dispatch_drop(text);
}

}  // namespace

Result<Unit> start_toolkit() {
    // Dialogs and the message bar's toolkit texts follow the desktop
    // language; numbers are always read and written with a "." whatever
    // the desktop's convention.
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_NUMERIC, "C");
    // Has to come before the initialization below, which would otherwise set the whole locale from
    // the environment and undo the "C" numbers.
    gtk_disable_setlocale();
    // This variant returns false when no display can be opened, where gtk_init would end the
    // process.
    if (gtk_init_check(nullptr, nullptr)) return Unit{};
    const char* display = gdk_get_display_arg_name();
    if (display == nullptr) display = g_getenv("DISPLAY");
    // An unset or empty name gets its own message; otherwise the name is appended, so a failed
    // ":1" is named in the reason.
    if (display == nullptr || *display == '\0') return make_error("無法開啟顯示器（沒有設定 DISPLAY）");
    return make_error(std::string("無法開啟顯示器 ") + display);
}

bool open_with_mail_program(const std::string& mailto) {
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(mailto.c_str(), nullptr, &error);
    // The error's text is not used; the return value alone tells the caller that nothing was
    // started.
    if (error) g_error_free(error);
    return launched;
}

// Works in the order the objects need each other: context and scheme, then scripts, then the view
// that takes both, then the window and bar, and the page load last. The toolkit callbacks hold
// this object's address, so a Window must stay where it was made.
Window::Window(const desktop::AppContext& context, desktop::AppState& state, WindowOptions options)
    : context_(context),
      state_(state),
      open_mail_(options.open_mail ? std::move(options.open_mail) : open_with_mail_program),
      alive_(std::make_shared<bool>(true)),
      worker_(std::make_unique<desktop::CommandWorker>(state, std::move(options.commands))) {
    // window_ is still null here. Passing its address lets the dialogs find the window once it is
    // made further down.
    if (options.dialogs == nullptr) native_dialogs_ = make_native_dialogs(&window_);
    // Dialogs given in the options are not owned and must outlive the window.
    dialogs_ = options.dialogs ? options.dialogs : native_dialogs_.get();

    const std::string id(context.identity.identifier);
    const std::string data_dir =
        options.data_dir.empty() ? std::string(g_get_user_data_dir()) + "/" + id : options.data_dir;
    const std::string cache_dir =
        options.cache_dir.empty() ? std::string(g_get_user_cache_dir()) + "/" + id : options.cache_dir;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    // Nothing leaves the machine: every request for the network goes to a
    // proxy that no one answers, and with a proxy in force the web view
    // looks up no host names either (no DNS prefetch, no preconnect). The
    // app's own scheme never reaches the network.
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new("http://127.0.0.1:0", nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    const std::string scheme(desktop::kAppScheme);
    // Registered before the view exists, so that the first page load already finds its handler.
    webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    content_ = webkit_user_content_manager_new();
    const std::string bridge(kBridgeScript);
    // Runs at document start, ahead of the page's own scripts, so they can count on the bridge.
    // The null lists mean no limit by address.
    WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
    if (options.resumed && !options.kept.text.empty()) {
        // Taking the record over at once means that on_kept_change reports it before the page has
        // stored anything, so another early restart does not lose it.
        kept_ = options.kept;
        // Dumping as JSON quotes and escapes the strings for use as script literals: the record
        // {"a":1} is written as "{\"a\":1}". An entry already in session storage is left as it is.
        const std::string seed = "try { if (window.top === window && sessionStorage.getItem(" +
                                 nlohmann::json(std::string(kKeptSessionKey)).dump() +
                                 ") === null) sessionStorage.setItem(" + nlohmann::json(std::string(kKeptSessionKey)).dump() +
                                 ", " + nlohmann::json(options.kept.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                                 "); } catch (_) { /* storage blocked: the page starts empty */ }";
        // The reference is kept in the member because page_committed needs this same object to
        // remove the script again.
        seed_script_ = webkit_user_script_new(seed.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, seed_script_);
    }

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         content_, nullptr));
    // Turns the floating reference into one held here, so the view is still valid after the
    // window's widgets are destroyed and until the destructor releases it.
    g_object_ref_sink(view_);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    // The four drag handlers run ahead of WebKit's own, so returning TRUE or stopping the signal
    // keeps WebKit out of file drags.
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);

    const desktop::WindowConfig& config = context.window;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // GTK holds its own reference to a top-level window and drops it on destroy; this additional
    // one keeps the pointer valid until the destructor's unref.
    g_object_ref_sink(window_);
    const std::string title(config.title);
    gtk_window_set_title(window_, title.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    GdkGeometry minimum{};
    minimum.min_width = config.min_width;
    minimum.min_height = config.min_height;
    // Only the minimum size flag is passed, so the zeros in the other fields of the struct have no
    // effect.
    gtk_window_set_geometry_hints(window_, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window_, config.resizable);
    gtk_window_set_decorated(window_, config.decorated);
    // The pixbuf reads 16 rows of 16 * 4 = 64 bytes, 1024 in all, and does not copy them. The
    // context must therefore outlive the icon, and an icon of another size is left out.
    if (context.icon.size() == desktop::kIconBytes) {
        icon_ = gdk_pixbuf_new_from_data(context.icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4, nullptr,
                                         nullptr);
        gtk_window_set_icon(window_, icon_);
    }
    // The message bar sits above the page, hidden until there is something
    // to say.
    bar_ = GTK_INFO_BAR(gtk_info_bar_new());
    gtk_info_bar_set_message_type(bar_, GTK_MESSAGE_WARNING);
    gtk_info_bar_set_show_close_button(bar_, TRUE);
    bar_label_ = GTK_LABEL(gtk_label_new(""));
    gtk_label_set_line_wrap(bar_label_, TRUE);
    // Lets the user copy the text, which can hold a mail address.
    gtk_label_set_selectable(bar_label_, TRUE);
    gtk_label_set_xalign(bar_label_, 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar_)), GTK_WIDGET(bar_label_));
    // Made without a label; show_message fills it in for the language of the page shown at that
    // time.
    bar_reload_ = gtk_info_bar_add_button(bar_, "", kReloadResponse);
    g_signal_connect(bar_, "response", G_CALLBACK(on_bar_response), this);
    // The order matters. The bar's children are shown first, then the bar is shut out of later
    // show_all calls and hidden, so that showing the window below does not bring it up.
    gtk_widget_show_all(GTK_WIDGET(bar_));
    gtk_widget_set_no_show_all(GTK_WIDGET(bar_), TRUE);
    gtk_widget_hide(GTK_WIDGET(bar_));
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(bar_), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    gtk_widget_show_all(GTK_WIDGET(window_));
    // A start page that is empty or outside the app origin is dropped for the configured one.
    const std::string start = is_app_uri(options.start_page.c_str()) ? options.start_page : std::string(config.start_page);
    if (options.resumed) {
        // Set before anything is loaded, so that the message below picks its language from it and
        // a restart before the first commit still knows the page.
        shown_page_ = start;
        show_message(bar_texts(language_of(shown_page_)).reloaded, false);
    }
    webkit_web_view_load_uri(view_, start.c_str());
}

// The window goes at once; a command still running ends afterwards, when
// the worker is destroyed, and its answer is dropped.
Window::~Window() {
    *alive_ = false;
    // Disconnected first, because destroying the widgets can emit signals that would call into a
    // half-destroyed Window.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(bar_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
    g_object_unref(view_);
    // Still set only when no page was committed since the start; page_committed releases it
    // otherwise.
    if (seed_script_ != nullptr) webkit_user_script_unref(seed_script_);
    g_object_unref(content_);
    g_object_unref(web_context_);
    if (icon_) g_object_unref(icon_);
}

bool Window::stop_commands_for_exit() {
    // False means that no command is left running, so the worker can be destroyed in the normal
    // way. Otherwise ownership is given up on purpose, because the worker's destructor would wait
    // for the thread. worker_ is null from then on and must take no further command.
    if (!worker_->stop_for_exit()) return false;
    (void)worker_.release();
    return true;
}

void run_until_closed(std::unique_ptr<Window> window, const std::function<void()>& closing) {
    g_signal_connect(window->gtk_window(), "delete-event",
                     G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                         gtk_widget_hide(widget);
                         gtk_main_quit();
                         // TRUE keeps GTK from destroying the window itself; the Window's
                         // destructor does that after the loop has ended.
                         return TRUE;
                     }),
                     nullptr);
    gtk_main();
    // Called before the commands are stopped, since that step can wait for a report being saved.
    if (closing) closing();
    const bool abandoned = window->stop_commands_for_exit();
    window.reset();
    // Ends without running exit handlers or static destructors, which could pull shared data from
    // under the thread that was let go.
    if (abandoned) std::_Exit(0);
}

void Window::page_committed() {
    listeners_.clear();
    const char* uri = webkit_web_view_get_uri(view_);
    // A page outside the app origin is not remembered, so a reload and the bar's language keep to
    // the last app page.
    if (is_app_uri(uri)) shown_page_ = uri;
    // The quiet time after a reload counts from when the page is shown
    // again: on a busy machine loading it can take seconds.
    if (crash_reloading_) {
        // Say the process ends at 0 s, the page is back at 8 s and the process ends again at 15 s.
        // Only 7 s have passed since the page came back, so the user is asked; counted from the
        // first end it would be 15 s and another automatic reload.
        crash_reload_at_ = g_get_monotonic_time();
        crash_reloading_ = false;
    }
    // The resumed page has found its record: later pages keep their own.
    if (seed_script_ != nullptr) {
        webkit_user_content_manager_remove_script(content_, seed_script_);
        webkit_user_script_unref(seed_script_);
        seed_script_ = nullptr;
    }
    // Told on each commit, even when the page is the same as before.
    if (kept_changed_) kept_changed_(shown_page_, kept_);
}

void Window::web_process_terminated() {
    // The ended page gets no leave or drop any more; with the flag left set, the next drag would
    // send the reloaded page no enter.
    dragging = false;
    awaiting_drop = false;
    listeners_.clear();
    const BarTexts& texts = bar_texts(language_of(shown_page_));
    const gint64 now = g_get_monotonic_time();
    // 0 stands for no reload so far. Within 10 seconds of the last one the page is left stopped
    // and the bar offers the button.
    if (crash_reload_at_ != 0 && now - crash_reload_at_ < kCrashReloadQuietMicros) {
        show_message(texts.stopped_again, true);
        return;
    }
    // Stamped already here, so that a process which ends before its page is committed also falls
    // into the quiet time. page_committed moves the stamp forward.
    crash_reload_at_ = now;
    crash_reloading_ = true;
    reload_page();
    show_message(texts.reloaded, false);
}

// Loads the remembered address anew; before any app page was shown that is the configured start
// page.
void Window::reload_page() {
    const std::string page = shown_page_.empty() ? std::string(context_.window.start_page) : shown_page_;
    webkit_web_view_load_uri(view_, page.c_str());
}

void Window::mail_link_clicked(const char* uri) {
    const std::optional<std::string> target = desktop::mail_link_target(uri);
    // A link from which no mail target can be made is dropped without a message.
    if (!target) return;
    if (open_mail_(*target)) return;
    // Without a mail program the bar shows the address for the user to write to. The target has to
    // begin with "mailto:", whose 7 characters are cut off.
    show_message(std::string(bar_texts(language_of(shown_page_)).no_mail_program) +
                     target->substr(std::string_view("mailto:").size()),
                 false);
}

void Window::show_message(const std::string& text, bool offer_reload) {
    gtk_label_set_text(bar_label_, text.c_str());
    // Set each time, because the page may have changed language since the bar was last shown.
    gtk_button_set_label(GTK_BUTTON(bar_reload_), bar_texts(language_of(shown_page_)).reload);
    gtk_widget_set_visible(bar_reload_, offer_reload);
    gtk_widget_show(GTK_WIDGET(bar_));
}

void Window::hide_message() { gtk_widget_hide(GTK_WIDGET(bar_)); }

// Hiding the bar leaves the old text in the label, so visibility decides whether there is a
// message.
std::optional<std::string> Window::message() const {
    if (!gtk_widget_get_visible(GTK_WIDGET(bar_))) return std::nullopt;
    return std::string(gtk_label_get_text(bar_label_));
}

// Sorts a request in three steps: foreign addresses get 404, command paths go through admission,
// and the rest is looked up among the assets. Commands are tested first, so their path is not
// searched for as an asset.
void Window::handle_scheme_request(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Another host under the scheme is another origin: nothing is served.
    if (!is_app_uri(uri) || path == nullptr) {
        finish(request, desktop::rejection_answer("沒有這個位址", 404));
        return;
    }
    if (desktop::is_command_path(path)) {
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
        const char* shown = webkit_web_view_get_uri(view_);
        desktop::CommandRequest command;
        command.method = method ? method : "";
        command.path = path;
        // Left unset when the header is missing, so that admit_command can tell a missing origin
        // from an empty one.
        if (origin) command.origin = std::string_view(origin);
        // Together with the address now shown, this lets admission judge which view and page the
        // command came from.
        command.from_main_view = webkit_uri_scheme_request_get_web_view(request) == view_;
        command.view_uri = shown ? shown : "";
        // Holds either a finished refusal, which is sent as it is, or the name of the command to
        // run.
        auto admitted = desktop::admit_command(command);
        if (auto* refusal = std::get_if<HttpAnswer>(&admitted)) {
            finish(request, *refusal);
            return;
        }
        handle_command(request, std::get<desktop::Admitted>(admitted).name);
        return;
    }
    desktop::Served served = desktop::serve_asset(context_.store, path);
    finish(request, served.status, served.content_type, std::move(served.body), served.policy);
}

void Window::handle_command(WebKitURISchemeRequest* request, const std::string& name) {
    // Read here on the event loop, so the worker thread gets plain text and does not touch the
    // request's stream.
    const std::string body = read_body(request);
    if (desktop::is_shell_command(name)) {
        handle_shell_command(request, name, body);
        return;
    }
    // Back-end commands run on the command thread, one at a time in the
    // order they came; the answer is handed back to this loop, which
    // finishes the request. A request whose page has gone meanwhile was
    // cancelled by the web view: finishing it only lets it go.
    struct Answered {
        WebKitURISchemeRequest* request;
        std::shared_ptr<bool> alive;
        std::string name;
        std::optional<desktop::Reply> reply;
    };
    // Holds the request until the idle callback below releases it; the answer comes long after
    // this handler has returned.
    g_object_ref(request);
    // The callback captures the shared flag and not this, because it can run after the Window is
    // gone.
    worker_->submit(name, body, [request, alive = alive_, name](std::optional<desktop::Reply> reply) {
        // Adding an idle source is allowed from another thread, which makes it the way back to the
        // event loop. Default priority keeps answers from waiting behind GTK's redraws.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                const std::unique_ptr<Answered> answered(static_cast<Answered*>(data));
                // The flag is read and cleared on the event loop's thread, so it needs no lock.
                // When it is false the answer is dropped, but the request is still released.
                if (*answered->alive) {
                    // An empty reply means that the worker knows no command of this name.
                    finish(answered->request,
                           answered->reply
                               ? desktop::answer_for(*answered->reply)
                               : desktop::rejection_answer(desktop::unknown_command_text(answered->name)));
                }
                g_object_unref(answered->request);
                return G_SOURCE_REMOVE;
            },
            new Answered{request, alive, name, std::move(reply)}, nullptr);
    });
}

// Runs the shell's own commands on the event loop. Where a command has a permission, it is tested
// together with the name, so one that is not allowed falls through to the end and is answered like
// an unknown command.
void Window::handle_shell_command(WebKitURISchemeRequest* request, const std::string& name, const std::string& body) {
    const desktop::Permissions& allowed = context_.permissions;
    const auto refuse = [&](const std::string& text) { finish(request, desktop::rejection_answer(text)); };
    if (name == desktop::kOpenDialog && allowed.open_dialog) {
        Result<desktop::OpenDialogRequest> args = desktop::read_open_dialog(body);
        if (!args.ok()) return refuse(args.error().text);
        // The request is answered when the dialog closes; the loop runs on.
        g_object_ref(request);
        dialogs_->open(args.value(), [this, request, alive = alive_](std::vector<std::string> paths) {
            if (*alive) {
                // Granted before the answer goes out, so that the page can read the files as soon
                // as it learns their paths. After the window is gone state_ is not touched.
                for (const std::string& path : paths) state_.grant_read(path);
            }
            // A cancelled dialog is answered with an empty array, not with an error.
            finish(request, 200, "application/json", json_bytes(paths));
            g_object_unref(request);
        });
        return;
    }
    if (name == desktop::kSaveDialog && allowed.save_dialog) {
        Result<desktop::SaveDialogRequest> args = desktop::read_save_dialog(body);
        if (!args.ok()) return refuse(args.error().text);
        g_object_ref(request);
        dialogs_->save(args.value(), [this, request, alive = alive_](std::optional<std::string> path) {
            if (path && *alive) state_.grant_write(*path);
            // The chosen path goes back as a JSON string, a cancelled dialog as null.
            finish(request, 200, "application/json", json_bytes(path ? nlohmann::json(*path) : nlohmann::json()));
            g_object_unref(request);
        });
        return;
    }
    if (name == desktop::kListen && allowed.drop_events) {
        Result<desktop::ListenRequest> args = desktop::read_listen(body);
        if (!args.ok()) return refuse(args.error().text);
        // Ids start at 1 and run on across page loads, so an id held by an earlier page does not
        // name a later page's subscription.
        const std::uint32_t id = next_listener_++;
        // Two numbers are in play: id names the subscription for unlisten, while the handler is
        // the bridge's callback number that emit calls.
        listeners_[id] = Listener{args->event, args->handler};
        finish(request, 200, "application/json", json_bytes(id));
        return;
    }
    if (name == desktop::kUnlisten && allowed.drop_events) {
        Result<desktop::UnlistenRequest> args = desktop::read_unlisten(body);
        if (!args.ok()) return refuse(args.error().text);
        const auto it = listeners_.find(args->id);
        // An unknown id, or one subscribed to another event, removes nothing; the answer is null
        // in either case.
        if (it != listeners_.end() && it->second.event == args->event) listeners_.erase(it);
        finish(request, 200, "application/json", json_bytes(nullptr));
        return;
    }
    if (name == desktop::kKeepSession) {
        Result<desktop::KeepSessionRequest> args = desktop::read_keep_session(body);
        if (!args.ok()) return refuse(args.error().text);
        // Keeps only the listed paths that are readable now. A resumed start grants reading for
        // each kept path, so an unfiltered list would let a page gain files the user never gave
        // it.
        kept_.paths = state_.readable_among(args->paths);
        kept_.text = std::move(args->session);
        // Reported before the answer, so that a restart has the new record by the time the page's
        // promise resolves.
        if (kept_changed_) kept_changed_(shown_page_, kept_);
        finish(request, 200, "application/json", json_bytes(nullptr));
        return;
    }
    refuse(desktop::unknown_command_text(name));
}

void Window::on_kept_change(std::function<void(const std::string&, const KeptSession&)> changed) {
    kept_changed_ = std::move(changed);
    // Called at once, so the receiver starts from the present state and need not wait for the next
    // change.
    if (kept_changed_) kept_changed_(shown_page_, kept_);
}

// Calls each callback subscribed to the event. The payload is pasted into script text and must be
// valid JSON: handler 3 with "null" runs emit(3, null) on the bridge.
void Window::emit(DropEvent event, const std::string& payload_json) {
    for (const auto& [id, listener] : listeners_) {
        if (listener.event != event) continue;
        const std::string script = "window.__TARN_SHELL__ && window.__TARN_SHELL__.emit(" +
                                   std::to_string(listener.handler) + ", " + payload_json + ");";
        // Only queues the script and ignores its result, so a callback in the page cannot change
        // listeners_ during this loop.
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

void Window::dispatch_drag_enter() {
    dragging = true;
    emit(DropEvent::Enter, "null");
}

void Window::dispatch_drag_leave() {
    dragging = false;
    emit(DropEvent::Leave, "null");
}

void Window::dispatch_drop(std::string_view uri_list) {
    // Cleared here too, so that the next drag counts as new even if no leave came before the drop.
    dragging = false;
    const std::vector<std::string> paths = desktop::file_paths_from_uri_list(uri_list);
    // Granted before the event is sent, so the page can read the files from within its drop
    // callback. A list without file paths still sends the event, with no paths in it.
    for (const std::string& path : paths) state_.grant_read(path);
    emit(DropEvent::Drop, desktop::drop_payload(paths));
}

}  // namespace tarn::shell

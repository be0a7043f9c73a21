#pragma once
// The command transport of the desktop window and the shell's own commands.
//
// A page command is a POST of its JSON argument object to
// tarn://localhost/__tarn_ipc/<name>. The answer is 200 with JSON
// ("application/json") or with raw bytes ("application/octet-stream"), or an
// error status whose body is the rejection text as one JSON string, or, for
// a rejection with a code, the object {"code", "values", "message"}. Only the
// main web view showing the app origin is answered; a request whose Origin
// header names another origin, any other method, and any other web view are
// refused. The reserved path never falls back to an asset.
//
// Beside the back end's commands the shell answers five of its own, and
// nothing else: "shell:open_dialog", "shell:save_dialog", "shell:listen" and
// "shell:unlisten" (the drag-enter, drag-leave and drag-drop events), and
// "shell:keep_session" (the page's own record of its files and settings,
// which the shell gives back to the page when it starts the window over).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarn/core/result.hpp"
#include "tarn/desktop/handler.hpp"

namespace tarn::desktop {

inline constexpr std::string_view kCommandPrefix = "/__tarn_ipc/";

// An HTTP answer of the shell to the web view.
struct HttpAnswer {
    int status = 200;
    std::string_view content_type;
    std::vector<std::uint8_t> body;
};

// Whether a request path lies in the reserved command space.
bool is_command_path(std::string_view request_path);

// What the shell knows about one request of the command space.
struct CommandRequest {
    std::string_view method;               // "POST", "GET" ...
    std::string_view path;                 // the request path, percent-encoded
    std::optional<std::string_view> origin;  // the Origin header, when sent
    bool from_main_view = false;           // sent by the window's own web view
    std::string_view view_uri;             // what that view shows now
};

// The refusal of a request that no command may answer (wrong method, another
// web view or origin, a name that is no name), or the command name.
struct Admitted {
    std::string name;
};
std::variant<Admitted, HttpAnswer> admit_command(const CommandRequest& request);

// The answer for a command's reply: JSON text, raw bytes or the rejection.
HttpAnswer answer_for(const Reply& reply);
HttpAnswer rejection_answer(std::string_view text, int status = 400);

// ---- The shell's own commands -------------------------------------------------

inline constexpr std::string_view kOpenDialog = "shell:open_dialog";
inline constexpr std::string_view kSaveDialog = "shell:save_dialog";
inline constexpr std::string_view kListen = "shell:listen";
inline constexpr std::string_view kUnlisten = "shell:unlisten";
inline constexpr std::string_view kKeepSession = "shell:keep_session";

bool is_shell_command(std::string_view name);

// One filter of a file dialog: its label and its extensions ("nc", "NC"),
// each matched case-sensitively as "*.<extension>".
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;

    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// {"title"?: text, "multiple"?: bool, "filters"?: [{"name", "extensions"}]}
struct OpenDialogRequest {
    std::string title;
    bool multiple = false;
    std::vector<FileFilter> filters;
};
// {"title"?: text, "defaultPath"?: text, "filters"?: [{"name", "extensions"}]}
struct SaveDialogRequest {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
};

enum class DropEvent { Enter, Leave, Drop };
inline constexpr std::string_view kDropEventNames[] = {"drag-enter", "drag-leave", "drag-drop"};

// {"event": "drag-enter" | "drag-leave" | "drag-drop", "handler": id}
struct ListenRequest {
    DropEvent event = DropEvent::Enter;
    std::uint32_t handler = 0;
};
// {"event": ..., "id": listener id}
struct UnlistenRequest {
    DropEvent event = DropEvent::Enter;
    std::uint32_t id = 0;
};
// {"session": text}: the page's record, JSON text of at most
// kMaxKeptSession bytes; null or empty forgets it.
inline constexpr std::size_t kMaxKeptSession = 8 * 1024 * 1024;
struct KeepSessionRequest {
    std::string session;
    std::vector<std::string> paths;  // the record's "paths", when it lists texts
};

// The readers fail with a rejection text in the words of the back end's
// argument readers; a body that is no JSON object fails first.
Result<OpenDialogRequest> read_open_dialog(std::string_view body);
Result<KeepSessionRequest> read_keep_session(std::string_view body);
Result<SaveDialogRequest> read_save_dialog(std::string_view body);
Result<ListenRequest> read_listen(std::string_view body);
Result<UnlistenRequest> read_unlisten(std::string_view body);

// The local paths of a dropped text/uri-list: one URI a line (CR LF or LF),
// comment lines skipped; file URIs with an empty or "localhost" host become
// percent-decoded absolute paths, everything else is ignored (also a path
// that is not UTF-8, which could not reach the page).
std::vector<std::string> file_paths_from_uri_list(std::string_view uri_list);

// The JSON text of a drop event's payload: {"paths": [...]}.
std::string drop_payload(const std::vector<std::string>& paths);

}  // namespace tarn::desktop

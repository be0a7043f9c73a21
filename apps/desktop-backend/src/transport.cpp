#include "tarn/desktop/transport.hpp"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "tarn/core/unicode.hpp"
#include "tarn/desktop/arguments.hpp"
#include "tarn/desktop/serve.hpp"
#include "text_pieces.hpp"

namespace tarn::desktop {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kBytesType = "application/octet-stream";

using detail::concat;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Reads the body of a shell command as an argument object, the way the back
// end's commands are read.
Result<ArgumentObject> shell_arguments(std::string_view command, std::string_view body) {
    Result<ArgumentObject> args = ArgumentObject::parse(body);
    if (!args.ok()) return make_error(concat({"指令 ", command, " 的參數不是 JSON 物件：", args.error().text}));
    return args;
}

std::string wrong(std::string_view command, std::string_view key, std::string_view complaint) {
    return concat({"指令 ", command, " 的參數 ", key, " 不對：", complaint});
}

// An extension becomes the pattern "*.<extension>": only letters, digits,
// "_", "-" and inner dots, so that it can never widen into another pattern.
bool plain_extension(std::string_view extension) {
    if (extension.empty() || extension.front() == '.' || extension.back() == '.') return false;
    for (const char c : extension) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

class ShellReader {
public:
    ShellReader(std::string_view command, const ArgumentObject& args) : command_(command), args_(args) {}

    bool ok() const { return !failure_; }
    std::string failure() const { return *failure_; }

    std::string optional_text(std::string_view key) {
        const Json* value = find(key);
        if (value == nullptr || value->is_null()) return {};
        if (!value->is_string()) return fail(key, concat({"要字串，收到", json_kind_name(*value)})), std::string();
        return value->get<std::string>();
    }

    bool optional_bool(std::string_view key) {
        const Json* value = find(key);
        if (value == nullptr || value->is_null()) return false;
        if (!value->is_boolean()) return fail(key, concat({"要 true 或 false，收到", json_kind_name(*value)})), false;
        return value->get<bool>();
    }

    std::uint32_t id(std::string_view key) {
        const Json* value = find(key);
        if (value == nullptr) return fail_missing(key), 0;
        if (!value->is_number_unsigned() || value->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            return fail(key, "要 0 到 4294967295 的整數"), 0;
        return value->get<std::uint32_t>();
    }

    DropEvent event(std::string_view key) {
        const Json* value = find(key);
        if (value == nullptr) return fail_missing(key), DropEvent::Enter;
        if (value->is_string()) {
            const std::string name = value->get<std::string>();
            for (std::size_t i = 0; i < std::size(kDropEventNames); ++i) {
                if (name == kDropEventNames[i]) return static_cast<DropEvent>(i);
            }
        }
        fail(key, "只能是 drag-enter、drag-leave、drag-drop");
        return DropEvent::Enter;
    }

    std::vector<FileFilter> filters(std::string_view key) {
        std::vector<FileFilter> out;
        const Json* value = find(key);
        if (value == nullptr || value->is_null()) return out;
        if (!value->is_array()) return fail(key, concat({"要陣列，收到", json_kind_name(*value)})), out;
        for (const Json& item : *value) {
            if (!item.is_object()) return fail(key, "每個篩選要是有 name 與 extensions 的物件"), out;
            const auto name = item.find("name");
            const auto extensions = item.find("extensions");
            if (name == item.end() || !name->is_string() || extensions == item.end() || !extensions->is_array())
                return fail(key, "每個篩選要是有 name 與 extensions 的物件"), out;
            FileFilter filter{name->get<std::string>(), {}};
            for (const Json& extension : *extensions) {
                if (!extension.is_string() || !plain_extension(extension.get<std::string>()))
                    return fail(key, "副檔名只能用英文字母、數字、_、- 與中間的 ."), out;
                filter.extensions.push_back(extension.get<std::string>());
            }
            out.push_back(std::move(filter));
        }
        return out;
    }

private:
    const Json* find(std::string_view key) { return ok() ? args_.find(key) : nullptr; }
    void fail(std::string_view key, std::string_view complaint) {
        if (ok()) failure_ = wrong(command_, key, complaint);
    }
    void fail_missing(std::string_view key) {
        if (ok()) failure_ = concat({"指令 ", command_, " 少了參數 ", key});
    }

    std::string_view command_;
    const ArgumentObject& args_;
    std::optional<std::string> failure_;
};

}  // namespace

bool is_command_path(std::string_view request_path) {
    const std::string_view bare = kCommandPrefix.substr(0, kCommandPrefix.size() - 1);
    return request_path == bare || request_path.starts_with(kCommandPrefix);
}

HttpAnswer rejection_answer(std::string_view text, int status) {
    // The text is made valid UTF-8 first, so writing it cannot fail.
    return HttpAnswer{status, kJsonType, bytes_of(Json(decode_utf8_lossy(text)).dump())};
}

std::variant<Admitted, HttpAnswer> admit_command(const CommandRequest& request) {
    if (request.method != "POST") return rejection_answer("指令只能用 POST 送出", 405);
    if (!request.from_main_view) return rejection_answer("只有主視窗的頁面可以送出指令", 403);
    // The view must show a page of the app origin, and an Origin header, when
    // the web view sends one, must name it too.
    const std::string app_root = concat({kAppOrigin, "/"});
    if (!request.view_uri.starts_with(app_root)) return rejection_answer("只有本程式的頁面可以送出指令", 403);
    if (request.origin && *request.origin != kAppOrigin)
        return rejection_answer(concat({"不接受來自 ", *request.origin, " 的指令"}), 403);
    std::string_view rest = request.path;
    rest.remove_prefix(std::min(rest.size(), kCommandPrefix.size()));
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string name = decode_utf8_lossy(percent_decode(rest));
    if (name.empty()) return rejection_answer(unknown_command_text(name));
    return Admitted{std::move(name)};
}

namespace {

// A rejection with a code goes as {"code", "values", "message"}, so that the
// page words it in its own language; one without goes as its text alone.
HttpAnswer coded_rejection_answer(const Rejection& rejection) {
    Json values = Json::object();
    for (const auto& [key, value] : rejection.values) values[key] = decode_utf8_lossy(value);
    Json body = Json::object();
    body["code"] = rejection.code;
    body["values"] = std::move(values);
    body["message"] = decode_utf8_lossy(rejection.message);
    return HttpAnswer{400, kJsonType, bytes_of(body.dump())};
}

}  // namespace

HttpAnswer answer_for(const Reply& reply) {
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&reply)) return HttpAnswer{200, kBytesType, *bytes};
    if (const auto* rejection = std::get_if<Rejection>(&reply)) {
        return rejection->code.empty() ? rejection_answer(rejection->message) : coded_rejection_answer(*rejection);
    }
    return HttpAnswer{200, kJsonType, bytes_of(std::get<JsonText>(reply).text)};
}

bool is_shell_command(std::string_view name) {
    return name == kOpenDialog || name == kSaveDialog || name == kListen || name == kUnlisten || name == kKeepSession;
}

Result<OpenDialogRequest> read_open_dialog(std::string_view body) {
    Result<ArgumentObject> args = shell_arguments(kOpenDialog, body);
    if (!args.ok()) return make_error(args.error().text);
    ShellReader in(kOpenDialog, args.value());
    OpenDialogRequest request;
    request.title = in.optional_text("title");
    request.multiple = in.optional_bool("multiple");
    request.filters = in.filters("filters");
    if (!in.ok()) return make_error(in.failure());
    return request;
}

Result<SaveDialogRequest> read_save_dialog(std::string_view body) {
    Result<ArgumentObject> args = shell_arguments(kSaveDialog, body);
    if (!args.ok()) return make_error(args.error().text);
    ShellReader in(kSaveDialog, args.value());
    SaveDialogRequest request;
    request.title = in.optional_text("title");
    request.default_path = in.optional_text("defaultPath");
    request.filters = in.filters("filters");
    if (!in.ok()) return make_error(in.failure());
    return request;
}

Result<KeepSessionRequest> read_keep_session(std::string_view body) {
    Result<ArgumentObject> args = shell_arguments(kKeepSession, body);
    if (!args.ok()) return make_error(args.error().text);
    ShellReader in(kKeepSession, args.value());
    KeepSessionRequest request;
    request.session = in.optional_text("session");
    if (!in.ok()) return make_error(in.failure());
    if (request.session.size() > kMaxKeptSession) return make_error(concat({"指令 ", kKeepSession, " 的紀錄太大"}));
    if (request.session.empty()) return request;
    const Json record = Json::parse(request.session, nullptr, false);
    if (!record.is_object()) return make_error(concat({"指令 ", kKeepSession, " 的紀錄不是 JSON 物件"}));
    if (const auto paths = record.find("paths"); paths != record.end() && paths->is_array()) {
        for (const Json& path : *paths) {
            if (path.is_string()) request.paths.push_back(path.get<std::string>());
        }
    }
    return request;
}

Result<ListenRequest> read_listen(std::string_view body) {
    Result<ArgumentObject> args = shell_arguments(kListen, body);
    if (!args.ok()) return make_error(args.error().text);
    ShellReader in(kListen, args.value());
    ListenRequest request;
    request.event = in.event("event");
    request.handler = in.id("handler");
    if (!in.ok()) return make_error(in.failure());
    return request;
}

Result<UnlistenRequest> read_unlisten(std::string_view body) {
    Result<ArgumentObject> args = shell_arguments(kUnlisten, body);
    if (!args.ok()) return make_error(args.error().text);
    ShellReader in(kUnlisten, args.value());
    UnlistenRequest request;
    request.event = in.event("event");
    request.id = in.id("id");
    if (!in.ok()) return make_error(in.failure());
    return request;
}

std::vector<std::string> file_paths_from_uri_list(std::string_view uri_list) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < uri_list.size()) {
        std::size_t end = uri_list.find('\n', start);
        if (end == std::string_view::npos) end = uri_list.size();
        std::string_view line = uri_list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        constexpr std::string_view scheme = "file://";
        if (line.size() < scheme.size()) continue;
        // The scheme is case-insensitive; the host must be this machine.
        bool is_file = true;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            char c = line[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != scheme[i]) is_file = false;
        }
        if (!is_file) continue;
        line.remove_prefix(scheme.size());
        const std::size_t slash = line.find('/');
        if (slash == std::string_view::npos) continue;
        const std::string_view host = line.substr(0, slash);
        if (!host.empty() && host != "localhost") continue;
        const std::string_view encoded = line.substr(slash, line.find_first_of("?#", slash) - slash);
        std::string path = percent_decode(encoded);
        // A path that is not UTF-8 could not travel to the page in JSON: it
        // is left out rather than handed on in a spelling naming another file.
        if (path.find('\0') != std::string::npos || !is_valid_utf8(path)) continue;
        paths.push_back(std::move(path));
    }
    return paths;
}

std::string drop_payload(const std::vector<std::string>& paths) {
    Json payload = Json::object();
    payload["paths"] = paths;
    return payload.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tarn::desktop

#include "tarn/desktop/handler.hpp"

#include <exception>
#include <utility>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/dialect.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/version.hpp"
#include "tarn/desktop/arguments.hpp"
#include "tarn/desktop/intake.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/scan.hpp"
#include "tarn/session/session.hpp"
#include "tarn/session/texts.hpp"

namespace tarn::desktop {

namespace {

using Json = nlohmann::ordered_json;

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view p : parts) out.append(p);
    return out;
}

Reply reject(std::string message) { return Rejection{std::move(message)}; }

// The key of a family as the pages know it. The Session only ever holds one
// of the three families; any other value reads as Heidenhain, as the dialect
// chooser does.
std::string_view family_key(ControllerFamily family) {
    switch (family) {
        case ControllerFamily::Fanuc: return kFamilyNames[0];
        case ControllerFamily::Siemens: return kFamilyNames[1];
        default: return kFamilyNames[2];
    }
}

// "不認得的控制器「{key}」—— 只能是 fanuc、siemens、heidenhain"
std::string unknown_controller_text(std::string_view key) {
    std::string text = concat({"不認得的控制器「", key, "」—— 只能是 "});
    for (std::size_t i = 0; i < std::size(kFamilyNames); ++i) {
        if (i > 0) text.append("、");
        text.append(kFamilyNames[i]);
    }
    return text;
}

// The file-map text of the page's list: name, TAB, first line, TAB, line
// count, LF per file. A TAB or line break inside a name would split its line
// (a name with a line feed would even add an entry), so each becomes a space.
std::string file_map_text(const std::vector<FileSpanArg>& files) {
    std::string text;
    for (const FileSpanArg& file : files) {
        for (const char c : file.name) text.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
        text.push_back('\t');
        text.append(format_uint(file.start_line));
        text.push_back('\t');
        text.append(format_uint(file.lines));
        text.push_back('\n');
    }
    return text;
}

// The first path the user has not chosen in this window, if any.
const std::string* first_not_granted(const StateGuard& guard, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!guard.may_read(path)) return &path;
    }
    return nullptr;
}

// ---- Session and machine commands ------------------------------------------

Reply init(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("init", args);
    const std::optional<std::string> lang = in.optional_text("lang");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    if (lang) session.set_language(*lang);

    Json controllers = Json::array();
    for (const ControllerEntry& entry : controller_entries(session.lang)) {
        Json item = Json::object();
        item["key"] = std::string(entry.key);
        item["name"] = std::string(entry.name);
        controllers.push_back(std::move(item));
    }
    Json info = Json::object();
    info["version"] = std::string(kVersion);
    info["templates"] = templates_text(session.lang);
    info["classes"] = classes_text(session.lang);
    info["controllers"] = std::move(controllers);
    info["controller"] = std::string(family_key(session.controller));
    return info;
}

Reply set_controller(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_controller", args);
    const std::optional<std::string> key = in.text("key");
    if (!in.ok()) return reject(in.rejection());

    const ControllerFamily family = controller_family(*key);
    if (family == ControllerFamily::None) return reject(unknown_controller_text(*key));

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    guard->session().controller = family;
    return Json(std::string(family_key(family)));
}

Reply template_toml(AppState&, const ArgumentObject& args) {
    ArgumentReader in("template_toml", args);
    const std::optional<std::string> id = in.text("id");
    if (!in.ok()) return reject(in.rejection());

    // Any failure, also a composed text that the machine-file reader would
    // refuse, is the null answer; the Session is not involved.
    ConfigResult<std::string> text = compose_template_text(*id);
    if (!text.ok() || !parse_machine(text.value()).ok()) return Json(nullptr);
    return Json(std::move(text).value());
}

Reply set_template(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_template", args);
    const std::optional<std::string> id = in.text("id");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    Result<Unit> set = session.set_template(*id);
    if (!set.ok()) return reject(set.error().text);
    return Json(std::string(family_key(session.controller)));
}

Reply set_machine(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_machine", args);
    const std::optional<std::string> toml = in.text("toml");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    Result<Unit> set = session.set_machine(*toml);
    if (!set.ok()) return reject(set.error().text);
    return Json(std::string(family_key(session.controller)));
}

Reply clear_machine(AppState& state, const ArgumentObject&) {
    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    session.clear_machine();
    return Json(std::string(family_key(session.controller)));
}

Reply set_file_map(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_file_map", args);
    const std::optional<std::vector<FileSpanArg>> files = in.file_spans("files");
    if (!in.ok()) return reject(in.rejection());
    const std::string text = file_map_text(*files);

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Result<Unit> set = guard->session().set_file_map(text);
    if (!set.ok()) return reject(set.error().text);
    return Json(nullptr);
}

// ---- Program intake -----------------------------------------------------------

Reply inspect(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("inspect", args);
    const std::optional<std::vector<std::string>> paths = in.texts("paths");
    if (!in.ok()) return reject(in.rejection());

    // The lock is held only for the family (and the granted paths): reading
    // large files must not keep other commands waiting.
    SyntaxOptions syntax;
    {
        Result<StateGuard> guard = lock_state(state);
        if (!guard.ok()) return reject(guard.error().text);
        if (const std::string* path = first_not_granted(guard.value(), *paths)) return reject(not_granted_text(*path));
        syntax = dialect_options(guard->session().controller).syntax;
    }
    Json files = Json::array();
    for (const std::string& path : *paths) {
        Result<ProgramFile> file = read_program_file(path);
        if (!file.ok()) return reject(std::move(file).error().text);
        files.push_back(inspected_file(path, std::move(file).value(), syntax));
    }
    return files;
}

Reply scan(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("scan", args);
    const std::optional<std::vector<std::string>> paths = in.texts("paths");
    const std::optional<std::vector<std::string>> texts = in.texts("texts");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    const Session& session = guard->session();
    if (texts->empty()) {
        if (const std::string* path = first_not_granted(guard.value(), *paths)) return reject(not_granted_text(*path));
    }
    Result<std::string> program = join_program_texts(*paths, *texts);
    if (!program.ok()) return reject(std::move(program).error().text);
    const Requirements requirements = scan_requirements(session, program.value());
    // A scan measures no travel: every envelope slot is empty.
    const Machine* installed = session.machine ? &*session.machine : nullptr;
    return Json(requirements_text(requirements, AxisRanges{}, installed));
}

// ---- Commands whose bodies this build does not have yet ------------------------

Reply not_built(std::string_view name) { return reject(concat({"指令 ", name, " 在這一版還沒有做好"})); }

Reply estimate(AppState&, const ArgumentObject& args) {
    ArgumentReader in("estimate", args);
    in.texts("paths");
    in.texts("texts");
    in.optional_number("cam");
    if (!in.ok()) return reject(in.rejection());
    return not_built("estimate");
}

Reply estimate_multi(AppState&, const ArgumentObject& args) {
    ArgumentReader in("estimate_multi", args);
    in.file_spans("files");
    in.texts("paths");
    in.texts("texts");
    in.optional_number("cam");
    if (!in.ok()) return reject(in.rejection());
    return not_built("estimate_multi");
}

Reply set_report_options(AppState&, const ArgumentObject& args) {
    ArgumentReader in("set_report_options", args);
    for (const std::string_view key : {"company", "customer", "job", "author", "date", "note"}) in.optional_text(key);
    in.optional_texts("hide");
    in.optional_text("trajectoryPng");
    if (!in.ok()) return reject(in.rejection());
    return not_built("set_report_options");
}

Reply set_op_pngs(AppState&, const ArgumentObject& args) {
    ArgumentReader in("set_op_pngs", args);
    in.optional_text_list("pngs");
    if (!in.ok()) return reject(in.rejection());
    return not_built("set_op_pngs");
}

Reply save_report(AppState&, const ArgumentObject& args) {
    ArgumentReader in("save_report", args);
    in.text("path");
    in.text("kind");
    if (!in.ok()) return reject(in.rejection());
    return not_built("save_report");
}

struct Command {
    std::string_view name;
    Reply (*body)(AppState&, const ArgumentObject&);
};

constexpr Command kCommands[] = {
    {"init", init},
    {"set_controller", set_controller},
    {"template_toml", template_toml},
    {"set_template", set_template},
    {"set_machine", set_machine},
    {"clear_machine", clear_machine},
    {"set_file_map", set_file_map},
    {"inspect", inspect},
    {"scan", scan},
    {"estimate", estimate},
    {"estimate_multi", estimate_multi},
    {"set_report_options", set_report_options},
    {"set_op_pngs", set_op_pngs},
    {"save_report", save_report},
};

const Command* find_command(std::string_view name) {
    for (const Command& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace

bool is_command(std::string_view name) { return find_command(name) != nullptr; }

std::string unknown_command_text(std::string_view name) { return concat({"不認得的指令「", name, "」"}); }

Reply run_body(AppState& state, std::string_view name, const std::function<Reply(AppState&)>& body) {
    std::string fault;
    try {
        return body(state);
    } catch (const std::exception& e) {
        fault = e.what();
    } catch (...) {
        fault = "unknown exception";
    }
    // The guard, if the body held one, is gone by now and has marked the lock.
    bool broken = true;
    try {
        broken = !lock_state(state).ok();
    } catch (...) {
    }
    if (broken) return reject(std::string(kBrokenLockText));
    return reject(concat({"指令 ", name, " 發生內部錯誤：", fault}));
}

std::optional<Reply> invoke_handler(AppState& state, std::string_view name, std::string_view args_json) {
    const Command* command = find_command(name);
    if (command == nullptr) return std::nullopt;
    return run_body(state, name, [&](AppState& s) -> Reply {
        Result<ArgumentObject> args = ArgumentObject::parse(args_json);
        if (!args.ok()) return reject(concat({"指令 ", name, " 的參數不是 JSON 物件：", args.error().text}));
        return command->body(s, args.value());
    });
}

}  // namespace tarn::desktop

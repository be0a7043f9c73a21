#include "tarn/desktop/handler.hpp"

#include <cmath>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/version.hpp"
#include "tarn/desktop/app_state.hpp"
#include "tarn/desktop/arguments.hpp"
#include "tarn/desktop/intake.hpp"
#include "tarn/desktop/reply.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/host/atomic_write.hpp"
#include "tarn/host/file_identity.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/machine_controller.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/session.hpp"
#include "tarn/session/texts.hpp"

#include "inspected_file.hpp"
#include "json_writer.hpp"
#include "text_pieces.hpp"

namespace tarn::desktop {

namespace {

using Json = nlohmann::ordered_json;

// What a command body answers: a JSON value, written out when the body is
// done, or a finished Reply (bytes, a rejection, a value already written).
class Answer {
public:
    Answer(Json value) : value_(std::move(value)) {}
    Answer(Reply reply) : reply_(std::move(reply)) {}
    Answer(std::vector<std::uint8_t> bytes) : reply_(std::move(bytes)) {}

    Reply reply() && { return reply_ ? std::move(*reply_) : json_reply(value_); }

private:
    Json value_;
    std::optional<Reply> reply_;
};

using detail::concat;

constexpr std::string_view kNothingToSave = "還沒有可以匯出的報告 —— 請先按「計算工時」。";

// A rejection; the fixed texts a user meets carry their codes, so that the
// page words them in its own language.
Reply reject(std::string message) {
    std::string_view code;
    if (message == kBrokenLockText) {
        code = kLockBrokenCode;
    } else if (message == kNoProgramText) {
        code = kNoProgramCode;
    } else if (message == kNothingToSave) {
        code = kNoReportCode;
    }
    return Rejection{std::move(message), std::string(code)};
}
Reply reject(Rejection rejection) { return rejection; }

// "這個路徑不是經由選檔視窗或拖放取得的：{path}"
Reply reject_not_granted(std::string_view path) {
    return Rejection{not_granted_text(path), std::string(kPathNotGrantedCode), {{"path", std::string(path)}}};
}



// The page's file list as the engine's file map.
FileMap file_map_of(const std::vector<FileSpanArg>& files) {
    FileMap map;
    map.reserve(files.size());
    for (const FileSpanArg& file : files) map.push_back(FileMapEntry{file.name, file.start_line, file.lines});
    return map;
}

// The names of the files in the Session's map, in order: the page sets the
// map before it asks for a run of the same files.
std::vector<std::string> mapped_names(const Session& session) {
    std::vector<std::string> names;
    names.reserve(session.file_map().size());
    for (const FileMapEntry& entry : session.file_map()) names.push_back(entry.name);
    return names;
}

// The first path the user has not chosen in this window, if any.
const std::string* first_not_granted(const StateGuard& guard, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!guard.may_read(path)) return &path;
    }
    return nullptr;
}

// ---- Session and machine commands ------------------------------------------

Answer init(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("init", args);
    const std::optional<std::string> lang = in.optional_text("lang");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    if (lang) session.set_language(*lang);

    Json controllers = Json::array();
    for (const ControllerEntry& entry : controller_entries(session.lang())) {
        Json item = Json::object();
        item["key"] = std::string(entry.key);
        item["name"] = std::string(entry.name);
        controllers.push_back(std::move(item));
    }
    Json info = Json::object();
    info["version"] = std::string(kVersion);
    info["templates"] = templates_text(session.lang());
    info["classes"] = classes_text(session.lang());
    info["controllers"] = std::move(controllers);
    info["controller"] = std::string(family_key(session.controller()));
    return info;
}

Answer set_controller(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_controller", args);
    const std::optional<std::string> key = in.text("key");
    if (!in.ok()) return reject(in.rejection());

    const ControllerFamily family = controller_family(*key);
    if (family == ControllerFamily::None) return reject(unknown_controller_text(*key));

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    guard->session().set_controller(family);
    return Json(std::string(family_key(family)));
}

Answer template_toml(AppState&, const ArgumentObject& args) {
    ArgumentReader in("template_toml", args);
    const std::optional<std::string> id = in.text("id");
    if (!in.ok()) return reject(in.rejection());

    // Any failure, also a composed text that the machine-file reader would
    // refuse, is the null answer; the Session is not involved.
    ConfigResult<std::string> text = compose_template_text(*id);
    if (!text.ok() || !parse_machine(text.value()).ok()) return Json(nullptr);
    return Json(std::move(text).value());
}

Answer set_template(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_template", args);
    const std::optional<std::string> id = in.text("id");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    Result<Unit> set = session.set_template(*id);
    if (!set.ok()) return reject(set.error().text);
    return Json(std::string(family_key(session.controller())));
}

Answer set_machine(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_machine", args);
    const std::optional<std::string> toml = in.text("toml");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    Result<Unit> set = session.set_machine(*toml);
    if (!set.ok()) return reject(set.error().text);
    return Json(std::string(family_key(session.controller())));
}

Answer clear_machine(AppState& state, const ArgumentObject&) {
    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    session.clear_machine();
    return Json(std::string(family_key(session.controller())));
}

// What the machine in force says it will not do (a controller word that
// selects no controller), for the controller and language in force; null
// when it says nothing.
Answer machine_warning(AppState& state, const ArgumentObject&) {
    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    std::optional<std::string> warning = machine_controller_warning(guard->session());
    if (!warning) return Json(nullptr);
    return Json(std::move(*warning));
}

Answer set_file_map(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_file_map", args);
    const std::optional<std::vector<FileSpanArg>> files = in.file_spans("files");
    if (!in.ok()) return reject(in.rejection());
    FileMap map = file_map_of(*files);

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    guard->session().set_file_map(std::move(map));
    return Json(nullptr);
}

// ---- Program intake -----------------------------------------------------------

Answer inspect(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("inspect", args);
    const std::optional<std::vector<std::string>> paths = in.texts("paths");
    if (!in.ok()) return reject(in.rejection());

    // The lock is held only for the family (and the granted paths): reading
    // large files must not keep other commands waiting.
    SyntaxOptions syntax;
    {
        Result<StateGuard> guard = lock_state(state);
        if (!guard.ok()) return reject(guard.error().text);
        if (const std::string* path = first_not_granted(guard.value(), *paths)) return reject_not_granted(*path);
        syntax = dialect_options(guard->session().controller()).syntax;
    }
    // A file named again is read once: the entry of every other path to it
    // repeats the one of the path it is read by, with its own path and the
    // place of that one (host::repeated_paths).
    const std::vector<std::optional<std::size_t>> repeated = host::repeated_paths(*paths);
    std::vector<Json> read(paths->size());
    for (std::size_t i = 0; i < paths->size(); ++i) {
        if (repeated[i]) continue;
        if (is_folder_path((*paths)[i])) {
            read[i] = inspected_folder((*paths)[i]);
            continue;
        }
        Result<ProgramFile, Rejection> file = read_program_file((*paths)[i]);
        if (!file.ok()) return reject(std::move(file).error());
        read[i] = inspected_file((*paths)[i], std::move(file).value(), syntax);
    }
    std::vector<bool> repeated_by(paths->size(), false);
    for (const std::optional<std::size_t>& by : repeated) {
        if (by) repeated_by[*by] = true;
    }
    Json files = Json::array();
    for (std::size_t i = 0; i < paths->size(); ++i) {
        const std::optional<std::size_t> by = repeated[i];
        if (!by) {
            files.push_back(repeated_by[i] ? read[i] : std::move(read[i]));
            continue;
        }
        Json again = read[*by];
        again["path"] = (*paths)[i];
        again["name"] = std::string(file_name_of((*paths)[i]));
        again["sameAs"] = *by;
        files.push_back(std::move(again));
    }
    // The file read answers to the other names it was given too (a link
    // and its target): "also", one name a line.
    for (std::size_t i = 0; i < paths->size(); ++i) {
        const std::optional<std::size_t> by = repeated[i];
        if (!by) continue;
        const std::string name(file_name_of((*paths)[i]));
        if (name == std::string(file_name_of((*paths)[*by]))) continue;
        Json& first = files[*by];
        std::string also = first.contains("also") ? first["also"].get<std::string>() + "\n" : std::string();
        first["also"] = also + name;
    }
    return files;
}

// The mode and the main file a page chose: "main" or "ops" and a file's
// place; anything else leaves the choice to the set.
std::optional<ProgramSetMode> chosen_mode(const std::optional<std::string>& mode) {
    if (mode == "main") return ProgramSetMode::Program;
    if (mode == "ops") return ProgramSetMode::Operations;
    return std::nullopt;
}

std::optional<std::size_t> chosen_main(std::optional<double> main) {
    if (!main || !(*main >= 0.0) || *main > 4294967295.0 || std::floor(*main) != *main) return std::nullopt;
    return static_cast<std::size_t>(*main);
}

// Files the page knows by their `inspect` answer (name, lines, program end):
// the set as a run in the chosen mode takes it, in the engine's words.
Answer describe_set(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("describe_set", args);
    const std::optional<std::vector<FileSpanArg>> files = in.file_spans("files");
    const std::optional<std::vector<bool>> ends = in.flags("ends");
    const std::optional<std::string> mode = in.optional_text("mode");
    const std::optional<double> main = in.optional_number("main");
    const std::optional<std::vector<std::string>> calls = in.optional_texts("calls");
    const std::optional<std::vector<std::string>> held = in.optional_texts("held");
    // The other names each file was given (inspect's "also").
    const std::optional<std::vector<std::string>> also = in.optional_texts("also");
    // Files the page was given again and left out, each read once.
    const std::optional<double> repeated = in.optional_number("repeated");
    if (!in.ok()) return reject(in.rejection());
    for (const auto& [key, count] : {std::pair<std::string_view, std::size_t>{"ends", ends->size()},
                                     {"calls", calls ? calls->size() : files->size()},
                                     {"held", held ? held->size() : files->size()},
                                     {"also", also ? also->size() : files->size()}}) {
        if (count == files->size()) continue;
        return reject(concat({"指令 describe_set 的參數 ", key, " 不對：應有 ", format_uint(files->size()), " 個值，卻有 ",
                              format_uint(count), " 個"}));
    }

    ControllerFamily family;
    Lang lang;
    {
        Result<StateGuard> guard = lock_state(state);
        if (!guard.ok()) return reject(guard.error().text);
        family = guard->session().controller();
        lang = guard->session().lang();
    }
    // One name a line.
    const auto names_at = [](const std::optional<std::vector<std::string>>& lists, std::size_t i) {
        std::vector<std::string> names;
        if (!lists) return names;
        std::string_view rest = (*lists)[i];
        while (!rest.empty()) {
            const std::size_t feed = rest.find('\n');
            const std::string_view name = rest.substr(0, feed);
            if (!name.empty()) names.emplace_back(name);
            rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
        }
        return names;
    };
    ProgramSet set(family);
    for (std::size_t i = 0; i < files->size(); ++i) {
        set.add_described((*files)[i].name, (*files)[i].lines, (*ends)[i], names_at(calls, i), names_at(held, i));
        for (std::string& name : names_at(also, i)) set.add_alias(i, std::move(name));
    }
    const ProgramSetMode arranged = set.arrange(chosen_mode(mode), chosen_main(main));
    const std::size_t repeats =
        repeated && *repeated >= 1.0 && *repeated <= 4294967295.0 ? static_cast<std::size_t>(*repeated) : 0;
    return Json(program_set_description(set, arranged, lang, repeats));
}

// What the files refer to before they run, read as `estimate` ("main", the
// default) or `estimate_multi` ("ops", with `mode`) would read them: for
// operations each one's record, merged as their run merges them.
Answer scan(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("scan", args);
    const std::optional<std::vector<std::string>> paths = in.texts("paths");
    const std::optional<std::vector<std::string>> texts = in.texts("texts");
    const std::optional<std::string> mode = in.optional_text("mode");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    const Session& session = guard->session();
    if (texts->empty()) {
        if (const std::string* path = first_not_granted(guard.value(), *paths)) return reject_not_granted(*path);
    }
    Result<ProgramSet, Rejection> set =
        request_program_set(session.controller(), mapped_names(session), *paths, *texts);
    if (!set.ok()) return reject(std::move(set).error());
    Result<Requirements> requirements =
        set->scan(session, mode == "ops" ? ProgramSetMode::Operations : ProgramSetMode::Program);
    if (!requirements.ok()) return reject(std::move(requirements).error().text);
    // A scan measures no travel: every envelope slot is empty.
    const Machine* installed = session.machine() ? &*session.machine() : nullptr;
    return Json(requirements_text(requirements.value(), AxisRanges{}, installed));
}

// ---- Estimates -------------------------------------------------------------------

// Everything a desktop run makes: the toolpath and all three reports.
constexpr RunOutputs kDesktopOutputs{true, true, true};

// The CAM time reaches the run only when it is a real comparison.
std::optional<double> cam_seconds(std::optional<double> cam) {
    if (cam && std::isfinite(*cam) && *cam > 0.0) return cam;
    return std::nullopt;
}

// Paths are opened only when no texts were sent; then each must be granted.
const std::string* first_ungranted_request_path(const StateGuard& guard, const std::vector<std::string>& paths,
                                                 const std::vector<std::string>& texts) {
    return texts.empty() ? first_not_granted(guard, paths) : nullptr;
}

Answer estimate(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("estimate", args);
    const std::optional<std::vector<std::string>> paths = in.texts("paths");
    const std::optional<std::vector<std::string>> texts = in.texts("texts");
    const std::optional<double> cam = in.optional_number("cam");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    if (const std::string* path = first_ungranted_request_path(guard.value(), *paths, *texts)) {
        return reject_not_granted(*path);
    }
    Session& session = guard->session();
    Result<ProgramSet, Rejection> set =
        request_program_set(session.controller(), mapped_names(session), *paths, *texts);
    if (!set.ok()) return reject(std::move(set).error());
    Result<ProgramSetRun> run = set->run(session, ProgramSetMode::Program, cam_seconds(cam), kDesktopOutputs);
    if (!run.ok()) return reject(std::move(run).error().text);
    return pack(session);
}

Answer estimate_multi(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("estimate_multi", args);
    const std::optional<std::vector<FileSpanArg>> files = in.file_spans("files");
    const std::optional<std::vector<std::string>> paths = in.texts("paths");
    const std::optional<std::vector<std::string>> texts = in.texts("texts");
    const std::optional<double> cam = in.optional_number("cam");
    if (!in.ok()) return reject(in.rejection());
    if (texts->empty() && paths->empty()) return reject(std::string(kNoProgramText));

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    if (const std::string* path = first_ungranted_request_path(guard.value(), *paths, *texts)) {
        return reject_not_granted(*path);
    }
    // Every program is in hand before anything runs, so an unreadable file
    // leaves the Session as it was.
    Session& session = guard->session();
    std::vector<std::string> names;
    names.reserve(files->size());
    for (const FileSpanArg& file : *files) names.push_back(file.name);
    Result<ProgramSetRun, Rejection> run = [&]() -> Result<ProgramSetRun, Rejection> {
        Result<ProgramSet, Rejection> set = request_program_set(session.controller(), names, *paths, *texts);
        if (!set.ok()) return std::move(set).error();
        Result<ProgramSetRun> ran = set->run(session, ProgramSetMode::Operations, cam_seconds(cam), kDesktopOutputs);
        if (!ran.ok()) return Rejection{std::move(ran).error().text};
        return std::move(ran).value();
    }();  // the texts go before the reply, which can be large
    if (!run.ok()) {
        Rejection rejection = std::move(run).error();
        return rejection.code.empty() ? reject(std::move(rejection.message)) : reject(std::move(rejection));
    }

    MultiOpExtras extras;
    for (ProgramSetRow& row : run->rows) extras.rows.emplace_back(std::move(row.name), row.seconds);
    extras.total = run->total;
    extras.trajectory = session.last_analysis()->trajectory;
    return pack(session, std::move(extras));
}

// ---- Report options and export ---------------------------------------------------

// "認不得的章節「{key}」"
std::string unknown_section_text(std::string_view key) { return concat({"認不得的章節「", key, "」"}); }

// "認不得的報告種類「{kind}」"
std::string unknown_kind_text(std::string_view kind) { return concat({"認不得的報告種類「", kind, "」"}); }

Answer set_report_options(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_report_options", args);
    ReportOptions options;
    std::string* covers[] = {&options.company, &options.customer, &options.job,
                             &options.author,  &options.date,     &options.note};
    constexpr std::string_view kCoverKeys[] = {"company", "customer", "job", "author", "date", "note"};
    for (std::size_t i = 0; i < std::size(kCoverKeys); ++i) {
        if (std::optional<std::string> value = in.optional_text(kCoverKeys[i])) *covers[i] = std::move(*value);
    }
    const std::optional<std::vector<std::string>> hide = in.optional_texts("hide");
    options.trajectory_png = in.optional_text("trajectoryPng");
    if (!in.ok()) return reject(in.rejection());

    // Every key is checked before the Session is touched.
    if (hide) {
        for (const std::string& key : *hide) {
            const std::optional<ReportSection> section = find_report_section(key);
            if (!section) return reject(unknown_section_text(key));
            set_section_shown(options, *section, false);
        }
    }

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    session.set_report_options(std::move(options));
    session.rerender();
    return Json(nullptr);
}

Answer set_op_pngs(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("set_op_pngs", args);
    const std::optional<std::vector<std::optional<std::string>>> pngs = in.optional_text_list("pngs");
    if (!in.ok()) return reject(in.rejection());

    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    Session& session = guard->session();
    session.set_op_pngs(*pngs);
    session.rerender();
    return Json(nullptr);
}

Answer save_report(AppState& state, const ArgumentObject& args) {
    ArgumentReader in("save_report", args);
    const std::optional<std::string> path = in.text("path");
    const std::optional<std::string> kind = in.text("kind");
    if (!in.ok()) return reject(in.rejection());

    // Held through the write: no run can replace the report in between.
    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return reject(guard.error().text);
    const Session& session = guard->session();
    std::string_view bytes;
    if (*kind == "html") {
        if (session.last_analysis()) bytes = session.last_analysis()->html_report;
    } else if (*kind == "xlsx") {
        if (session.last_analysis()) {
            const std::vector<std::uint8_t>& book = session.last_analysis()->xlsx_workbook;
            bytes = std::string_view(reinterpret_cast<const char*>(book.data()), book.size());
        }
    } else {
        return reject(unknown_kind_text(*kind));
    }
    if (bytes.empty()) return reject(std::string(kNothingToSave));
    if (!guard->may_write(*path)) return reject_not_granted(*path);
    // A failed write leaves the user's previous file as it was.
    const Result<Unit> written = host::write_file_atomically(*path, bytes);
    if (!written.ok()) return reject(unwritable_report(*path, written.error().text));
    return Json(nullptr);
}

struct Command {
    std::string_view name;
    Answer (*body)(AppState&, const ArgumentObject&);
};

constexpr Command kCommands[] = {
    {"init", init},
    {"set_controller", set_controller},
    {"template_toml", template_toml},
    {"set_template", set_template},
    {"set_machine", set_machine},
    {"clear_machine", clear_machine},
    {"machine_warning", machine_warning},
    {"set_file_map", set_file_map},
    {"inspect", inspect},
    {"describe_set", describe_set},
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

bool writes_a_file(std::string_view name) { return name == "save_report"; }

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
        return command->body(s, args.value()).reply();
    });
}

}  // namespace tarn::desktop

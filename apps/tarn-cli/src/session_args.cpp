#include "tarn/cli/session_args.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <string_view>

#include "tarn/cli/commands.hpp"
#include "tarn/cli/estimate.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/machine/placeholder.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/machine_hash.hpp"

namespace tarn::cli {

namespace {

constexpr std::string_view kFivePlaceholder = "5axis";

void print_err_line(Streams io, std::string text) {
    text.push_back('\n');
    print_err(io, text);
}

// "compact、general、large".
std::string size_class_ids_joined() {
    return joined(size_classes(), "、", [](const SizeClass& size_class) { return size_class.id; });
}

OrStatus<Machine> compose_or_report(std::string_view id, Streams io, bool is_default) {
    ConfigResult<Machine> built = compose_template(id);
    if (built.ok()) return std::move(built).value();
    if (is_default) {
        print_err_line(io, fill("內建預設範本壞了（這是我們的 bug，不是你的）：{}", {built.error().display()}));
    } else {
        print_err_line(io, fill("內建範本 {} 壞了（這是我們的 bug）：{}", {display_text(id), built.error().display()}));
    }
    return kStatusFailure;
}

void report_unknown_section(std::string_view piece, Streams io) {
    std::string message = fill("--hide 認不得「{}」——\n", {display_text(piece)});
    message += "可關的章節：per-tool, limits, scale, travel, semantic, diagnostics\n";
    message += "\n";
    message += "校正等級、機台來源、免責與軟體版本一律印出，沒有開關。\n";
    print_err(io, message);
}

// Clears the switch of every section the comma-separated list names.
OrStatus<Unit> hide_sections(ReportOptions& options, std::string_view list, Streams io) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = list.find(',', at);
        const std::string_view piece =
            trim_white_space(list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (!piece.empty()) {
            const std::optional<ReportSection> section = find_report_section(piece);
            if (!section) {
                report_unknown_section(piece, io);
                return kStatusUsage;
            }
            set_section_shown(options, *section, false);
        }
        if (comma == std::string_view::npos) return Unit{};
        at = comma + 1;
    }
}

}  // namespace

namespace {

// A copied template keeps its id in its name ("3axis+general.toml"): the
// extension or a folder makes the value a file before any id is tried.
bool names_machine_file(std::string_view value) {
    return value.ends_with(".toml") || value.find('/') != std::string_view::npos;
}

}  // namespace

std::optional<std::string> machine_file_argument(Args args) {
    std::optional<std::string> value = option_value(args, "--machine");
    if (!value) return std::nullopt;
    if (names_machine_file(*value)) return value;
    if (find_template(*value) != nullptr || *value == kFivePlaceholder) return std::nullopt;
    return value;
}

OrStatus<Machine> resolve_machine(Args args, Streams io) {
    const std::optional<std::string> value = option_value(args, "--machine");
    if (!value) return compose_or_report(kDefaultTemplateId, io, true);
    if (!names_machine_file(*value) && find_template(*value) != nullptr) {
        const TemplateIdParts parts = split_template_id(*value);
        if (find_size_class(parts.size_class) != nullptr) return compose_or_report(*value, io, false);
        if (value->find('+') != std::string::npos) {
            std::string message = fill("沒有這個級別。可用的是：{}（用 tarn machines 看說明）", {size_class_ids_joined()});
            std::error_code ec;
            if (std::filesystem::is_regular_file(std::filesystem::path(*value), ec)) {
                message += fill("；要用檔案請寫 ./{}", {display_text(*value)});
            }
            print_err_line(io, std::move(message));
            return kStatusFailure;
        }
    }
    if (*value == kFivePlaceholder) return placeholder_5axis();
    ConfigResult<Machine> loaded = load_machine_file(*value);
    if (!loaded.ok()) {
        print_err(io, machine_problem(loaded.error(), *value));
        return kStatusFailure;
    }
    return std::move(loaded).value();
}

OrStatus<Unit> resolve_controller(Session& session, Args args, Streams io) {
    const std::optional<std::string> value = option_value(args, "--controller");
    if (!value) return Unit{};
    const ControllerFamily family = controller_family(*value);
    if (family == ControllerFamily::None) {
        print_err_line(io, fill("不認得的控制器「{}」—— 只能是 {}", {display_text(*value), family_names_joined()}));
        return kStatusUsage;
    }
    session.set_controller(family);
    return Unit{};
}

ControllerFamily controller_option_family(Args args) {
    const std::optional<std::string> value = option_value(args, "--controller");
    return value ? controller_family(*value) : ControllerFamily::None;
}

OrStatus<Session> session_from_args(Args args, Streams io) {
    OrStatus<Machine> machine = resolve_machine(args, io);
    if (!machine.ok()) return machine.error();
    Session session;
    session.set_controller(program_family(controller_family(machine->controller), positional_paths(args)));
    session.set_machine(std::move(machine).value());
    OrStatus<Unit> controller = resolve_controller(session, args, io);
    if (!controller.ok()) return controller.error();
    return session;
}

OrStatus<std::optional<ReportOptions>> parse_report_options(Args args, Streams io) {
    const std::optional<std::string> company = option_value(args, "--company");
    const std::optional<std::string> customer = option_value(args, "--customer");
    const std::optional<std::string> job = option_value(args, "--job");
    const std::optional<std::string> author = option_value(args, "--author");
    const std::optional<std::string> date = option_value(args, "--date");
    const std::optional<std::string> note = option_value(args, "--note");
    const std::optional<std::string> hide = option_value(args, "--hide");
    if (!company && !customer && !job && !author && !date && !note && !hide) {
        return std::optional<ReportOptions>();
    }
    ReportOptions options;
    options.company = company.value_or(std::string());
    options.customer = customer.value_or(std::string());
    options.job = job.value_or(std::string());
    options.author = author.value_or(std::string());
    options.date = date.value_or(std::string());
    options.note = note.value_or(std::string());
    if (hide) {
        OrStatus<Unit> hidden = hide_sections(options, *hide, io);
        if (!hidden.ok()) return hidden.error();
    }
    return std::optional<ReportOptions>(std::move(options));
}

}  // namespace tarn::cli

// `tarn batch`: every program file under the given folders and files, one
// after another on one Session, into a console table and a CSV file.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "tarn/cli/batch.hpp"
#include "tarn/cli/commands.hpp"
#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/session_args.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/seconds.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/session.hpp"

namespace tarn::cli {

namespace fs = std::filesystem;

std::vector<std::string> path_arguments(Args args) {
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word.starts_with("--")) {
            if (skips_next_word(args[0], word)) ++i;
            continue;
        }
        paths.push_back(word);
    }
    return paths;
}

std::optional<std::string> html_dir_option(Args args) { return option_value(args, "--html-dir"); }

std::optional<ExitStatus> create_html_dir(const std::optional<std::string>& html_dir, Streams io) {
    if (!html_dir) return std::nullopt;
    std::error_code ec;
    fs::create_directories(fs::path(*html_dir), ec);
    if (!ec) return std::nullopt;
    print_err(io, fill("無法建立 {}：{}\n", {display_text(*html_dir), ec.message()}));
    return kStatusFailure;
}

std::vector<host::FileIdentity> input_identities(std::span<const std::string> programs,
                                                 const std::optional<std::string>& machine_file) {
    std::vector<host::FileIdentity> inputs;
    inputs.reserve(programs.size() + 1);
    for (const std::string& path : programs) inputs.push_back(host::file_identity(path));
    if (machine_file) inputs.push_back(host::file_identity(*machine_file));
    std::erase_if(inputs, [](const host::FileIdentity& identity) { return !identity.exists; });
    return inputs;
}

ExitStatus batch_files(const BatchPlan& plan, Session& session, const Machine& machine, Streams io) {
    HtmlReportNames names(plan.roots);
    std::vector<host::FileIdentity> inputs;
    if (plan.html_dir) inputs = input_identities(plan.files, plan.machine_file);
    std::vector<BatchRow> rows;
    rows.reserve(plan.files.size());
    // A file without a sign may call PROC files of the batch by name.
    RunProcs procs;
    ControllerChoice controllers = plan.controllers;
    controllers.procs = &procs;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        print_err(io, progress_line(i, plan.files.size()));
        std::optional<HtmlTarget> html;
        if (plan.html_dir) html = HtmlTarget{*plan.html_dir, names.name_for(plan.files[i]), inputs};
        // Files are never joined: each is read in the controller it tells.
        rows.push_back(analyse_program_file(plan.files[i], session, html, controllers));
    }
    // A file that waited on the batch's PROC files is read again, as a
    // Siemens program, when the names it calls are among them.
    const std::span<const std::string> waiting = procs.waiting();
    for (std::size_t i = 0, w = 0; procs.holds_procs() && i < plan.files.size() && w < waiting.size(); ++i) {
        if (plan.files[i] != waiting[w]) continue;
        ++w;
        Result<std::string> read = host::read_whole_file(plan.files[i]);
        if (!read.ok() || !procs.calls_procs(plan.files[i], decode_program_bytes(std::move(read).value()))) continue;
        ControllerChoice siemens = plan.controllers;
        siemens.named = ControllerFamily::Siemens;
        std::optional<HtmlTarget> html;
        if (plan.html_dir) html = HtmlTarget{*plan.html_dir, names.name_for(plan.files[i]), inputs};
        rows[i] = analyse_program_file(plan.files[i], session, html, siemens);
    }
    print_out(io, batch_table(rows, plan.roots));
    // The total covers the files analysed; what the search could not look
    // at is said, not left out silently.
    print_out(io, skipped_line(plan.skipped));
    // A report asked for and missing is no success, though the table stands.
    const auto unwritten = static_cast<std::uint64_t>(
        std::count_if(rows.begin(), rows.end(), [](const BatchRow& row) { return row.html_unwritten; }));
    if (unwritten > 0) print_err(io, fill("{} 份 HTML 報告沒有寫入（見備註）\n", {format_uint(unwritten)}));
    if (plan.csv_path) {
        if (const std::optional<std::string> error = write_batch_csv(*plan.csv_path, rows, machine)) {
            print_err(io, fill("無法寫入 {}：{}\n", {display_text(*plan.csv_path), *error}));
            return kStatusFailure;
        }
        print_err(io, fill("CSV 已寫入 {}\n", {display_text(*plan.csv_path)}));
    }
    // A run a bound cut short, or one whose time is out of range, has no
    // whole estimate: not a success.
    const bool cut_short = std::any_of(rows.begin(), rows.end(),
                                       [](const BatchRow& row) { return row.cut_short || row.out_of_range; });
    return cut_short || unwritten > 0 || !exact_seconds(batch_total(rows)) ? kStatusFailure : kStatusOk;
}

OrStatus<Session> batch_session(const Machine& machine, Args args, Streams io) {
    Session session;
    session.set_machine(machine);
    const OrStatus<Unit> controller = resolve_controller(session, args, io);
    if (!controller.ok()) return controller.error();
    return session;
}

ControllerChoice controller_choice(const Machine& machine, Args args) {
    return ControllerChoice{controller_option_family(args), controller_family(machine.controller)};
}

ExitStatus run_batch(Args args, Streams io) {
    if (args.size() < 2) return usage_error(io);
    const std::vector<std::string> extensions = extensions_from_args(args);
    BatchPlan plan;
    plan.roots = path_arguments(args);
    if (plan.roots.empty()) return usage_error(io);
    for (const std::string& root : plan.roots) {
        // A root that is not there is said; the others still run.
        std::error_code ec;
        if (root.find('\0') == std::string::npos && !fs::exists(fs::path(root), ec) && !ec) {
            print_err(io, fill("讀不到 {}：{}\n", {display_text(root), std::generic_category().message(ENOENT)}));
            continue;
        }
        collect_program_files(root, extensions, plan.files, 0, &plan.skipped);
    }
    sort_program_files(plan.files);
    if (plan.files.empty()) {
        print_err(io, skipped_line(plan.skipped));
        const std::string names = joined(extensions, "、", [](const auto& extension) { return display_text(extension); });
        print_err(io, fill("沒有找到任何程式（副檔名：{}）。\n用 --ext 指定其他副檔名，例如 --ext nc,prg\n", {names}));
        return kStatusFailure;
    }
    plan.html_dir = html_dir_option(args);
    plan.csv_path = option_value(args, "--csv");
    plan.machine_file = machine_file_argument(args);
    if (plan.csv_path) {
        std::vector<host::NamedPath> inputs;
        for (const std::string& path : plan.files) inputs.push_back(host::NamedPath{"", path});
        if (plan.machine_file) inputs.push_back(host::NamedPath{"--machine", *plan.machine_file});
        const host::NamedPath csv[] = {host::NamedPath{"--csv", *plan.csv_path}};
        if (const std::optional<ExitStatus> refused = refuse_outputs_over_inputs(inputs, csv, io)) return *refused;
    }
    OrStatus<Machine> machine = resolve_machine(args, io);
    if (!machine.ok()) return machine.error();
    if (const std::optional<ExitStatus> failed = create_html_dir(plan.html_dir, io)) return *failed;
    print_err(io, batch_start_line(*machine, plan.files.size()) + machine_start_note(*machine));
    OrStatus<Session> session = batch_session(*machine, args, io);
    if (!session.ok()) return session.error();
    plan.controllers = controller_choice(*machine, args);
    return batch_files(plan, *session, *machine, io);
}

}  // namespace tarn::cli

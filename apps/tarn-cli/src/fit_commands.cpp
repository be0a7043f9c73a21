#include "tarn/cli/fit_commands.hpp"

#include <cmath>

#include "tarn/cli/commands.hpp"
#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/machine_file.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn::cli {

namespace {

using RunBuilder = Result<std::vector<std::string>> (*)(std::string_view probe, double travel);
using Fitter = Result<FitReport> (*)(std::string_view machine_text, std::span<const std::string> runs,
                                     std::span<const double> measured);

// What distinguishes the three commands.
struct FitCommand {
    std::size_t count;      // measured times, one per run
    double default_travel;  // mm
    std::string_view hint;
    std::string_view count_message;
    std::string_view second_line;
    RunBuilder build_runs;
    std::string_view probe_name;
    std::string_view heading;
    Fitter fit;
    bool caution_on_same_cascades;
};

constexpr FitCommand kRapid = {
    kRapidRunCount,
    300.0,
    "--times 要給十個秒數（逗號分隔）：G61 的五支（長到短）再 G64 的五支。\n",
    "--times 要恰好十個正的秒數，實際讀到 {} 個。\n",
    "十支缺一支就分不開參數 —— 見 probes/README.md 的 P4 節。\n",
    build_p4_runs,
    "P4",
    "P4 距離掃描（{} 支程式，{} 次求值）\n",
    fit_rapid,
    true,
};

constexpr FitCommand kCut = {
    kCutRunCount,
    200.0,
    "--times 要給十二個秒數（逗號分隔）：G61 的六支（長到短）再 G64 的六支。\n",
    "--times 要恰好十二個正的秒數，實際讀到 {} 個。\n",
    "十二支缺一支就分不開參數 —— 見 probes/README.md 的 P5 節。\n",
    build_p5_runs,
    "P5",
    "P5 距離掃描（{} 支程式，{} 次求值）\n",
    fit_cut,
    false,
};

constexpr FitCommand kArc = {
    kArcRunCount,
    200.0,
    "--times 要給六個秒數（逗號分隔），半徑由大到小。\n",
    "--times 要恰好六個正的秒數，實際讀到 {} 個。\n",
    "六支缺一支就少一個半徑 —— 見 probes/README.md 的 P7 節。\n",
    build_p7_runs,
    "P7",
    "P7 半徑掃描（{} 支程式，{} 次求值）\n",
    fit_arc,
    false,
};

// The file's text, or absent after the reader's message or the UTF-8 one.
std::optional<std::string> read_text_file(const std::string& path, Streams io) {
    std::optional<std::string> bytes = read_or_report(path, io);
    if (!bytes) return std::nullopt;
    if (!is_valid_utf8(*bytes)) {
        print_err(io, fill("{} 不是 UTF-8\n", {display_text(path)}));
        return std::nullopt;
    }
    return bytes;
}

// The measured times, or absent after the count message.
std::optional<std::vector<double>> read_times(const std::string& value, const FitCommand& command, Streams io) {
    std::vector<double> times = parse_times(value);
    bool all_positive = true;
    for (const double t : times) all_positive = all_positive && t > 0.0;
    if (times.size() != command.count || !all_positive) {
        print_err(io, fill(command.count_message, {format_uint(times.size())}));
        print_err(io, command.second_line);
        return std::nullopt;
    }
    return times;
}

// The report, line by line, without carriage returns before line feeds.
void print_report(std::string_view report, Streams io) {
    std::string out;
    out.reserve(report.size());
    std::size_t at = 0;
    while (at < report.size()) {
        std::size_t end = report.find('\n', at);
        if (end == std::string_view::npos) end = report.size();
        std::string_view line = report.substr(at, end - at);
        if (end < report.size() && line.ends_with('\r')) line.remove_suffix(1);
        out += line;
        out += '\n';
        at = end + 1;
    }
    print_out(io, out);
}

ExitStatus run_fit_command(Args args, Streams io, const FitCommand& command) {
    const std::optional<std::string> in_path = option_value(args, "--in");
    const std::optional<std::string> out_path = option_value(args, "--out");
    const std::optional<std::string> probe_path = option_value(args, "--probe");
    if (!in_path || !out_path || !probe_path) return usage_error(io);
    // The fitted file may replace --in (that is what it is for), never the probe.
    const host::NamedPath probe_input[] = {host::NamedPath{"--probe", *probe_path}};
    const host::NamedPath fitted_output[] = {host::NamedPath{"--out", *out_path}};
    if (const std::optional<ExitStatus> refused = refuse_outputs_over_inputs(probe_input, fitted_output, io)) {
        return *refused;
    }

    const std::optional<std::string> times_value = option_value(args, "--times");
    if (!times_value) {
        print_err(io, command.hint);
        return kStatusUsage;
    }
    const std::optional<std::vector<double>> measured = read_times(*times_value, command, io);
    if (!measured) return kStatusUsage;
    const double travel = read_travel(option_value(args, "--travel"), command.default_travel);

    // The probe first: a wrong probe file is reported even when --in names
    // nothing readable.
    const std::optional<std::string> probe = read_text_file(*probe_path, io);
    if (!probe) return kStatusFailure;
    Result<std::vector<std::string>> runs = command.build_runs(*probe, travel);
    if (!runs.ok()) {
        print_err(io, fill("{} 看起來不是 {} 探測程式：{}\n",
                           {display_text(*probe_path), command.probe_name, runs.error().text}));
        return kStatusFailure;
    }

    const std::optional<std::string> machine_text = read_text_file(*in_path, io);
    if (!machine_text) return kStatusFailure;
    if (const ConfigResult<Machine> given = parse_machine(*machine_text); !given.ok()) {
        print_err(io, machine_problem(given.error(), *in_path));
        return kStatusFailure;
    }

    const Result<FitReport> fitted = command.fit(*machine_text, *runs, *measured);
    if (!fitted.ok()) {
        print_err(io, fitted.error().text + "\n");
        return kStatusFailure;
    }
    const FitReport& report = fitted.value();
    print_out(io, fill(command.heading, {format_uint(runs->size()), format_uint(report.evaluations)}));
    print_report(report.report, io);
    if (command.caution_on_same_cascades && !report.cascades_differ) {
        print_out(io, "  ＊ 逐項的值不要引用（見上面的警告）；總工時的預估仍然可信。\n");
    }
    return write_fit_result(report, *out_path, io);
}

}  // namespace

std::vector<double> parse_times(std::string_view text) {
    std::vector<double> times;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        const std::string_view piece =
            text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        if (const std::optional<double> value = parse_decimal(trim_white_space(piece))) times.push_back(*value);
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return times;
}

double read_travel(const std::optional<std::string>& value, double default_travel) {
    if (!value) return default_travel;
    const std::optional<double> travel = parse_decimal(*value);
    // An infinite travel would move nothing sensible: the default stands.
    if (!travel || !std::isfinite(*travel)) return default_travel;
    return *travel;
}

ExitStatus write_fit_result(const FitReport& report, std::string_view out_path, Streams io,
                            const host::BeforeRenameHook& hook) {
    if (!(report.residual <= kMaxWrittenResidual)) {
        print_err(io, fill("  ✗ 沒有寫入 {} —— 殘差 {}% 代表形狀對不上。\n",
                           {display_text(out_path), format_fixed(report.residual, 2)}));
        return kStatusFailure;
    }
    const Result<Unit> written = host::write_file_atomically(out_path, report.machine_text, hook);
    if (!written.ok()) {
        print_err(io, fill("無法寫入 {}：{}\n", {display_text(out_path), written.error().text}));
        return kStatusFailure;
    }
    print_out(io, fill("  已寫入 {}\n", {display_text(out_path)}));
    return kStatusOk;
}

ExitStatus cmd_fit_rapid(Args args, Streams io) { return run_fit_command(args, io, kRapid); }
ExitStatus cmd_fit_cut(Args args, Streams io) { return run_fit_command(args, io, kCut); }
ExitStatus cmd_fit_arc(Args args, Streams io) { return run_fit_command(args, io, kArc); }

}  // namespace tarn::cli

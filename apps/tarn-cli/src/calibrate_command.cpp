#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tarn/calibrate/probe.hpp"
#include "tarn/cli/atomic_write.hpp"
#include "tarn/cli/calibration.hpp"
#include "tarn/cli/commands.hpp"
#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/machine_file.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/calibrate/calibrate.hpp"

namespace tarn::cli {

namespace {

constexpr std::string_view kNoReadings =
    "至少要給一組讀數，而且每一組都要兩趟：\n"
    "  P2  --p2a（O2001 只有 M30，跑幾次的平均秒數）\n"
    "      --p2b（O2002 換刀那一支的秒數）\n"
    "  P3  --p3a（O3010 的秒數）  --p3b（O3011 的秒數）\n"
    "  P9  --p9a（O9001 的秒數）  --p9b（O9002 的秒數）\n"
    "\n"
    "一趟量不出任何東西 —— 這些探測靠的是兩趟相減。\n";

constexpr std::string_view kSpindleNote =
    "＊ 主軸：兩趟的差值在 ±1 秒之內，也就是控制器沒有等主軸到速\n"
    "  （主軸到速檢查 SAR 沒開）。升速與後面的接近動作重疊，\n"
    "  對循環時間的貢獻是零。\n"
    "  設定檔那一格填的是「視為瞬時」的代用值 60000 rpm/s，\n"
    "  **不是主軸真的這麼快**。";

// "--p2a-runs" -> "p2a_runs".
std::string reading_key(std::string_view option) {
    std::string key(option.substr(2));
    for (char& c : key) {
        if (c == '-') c = '_';
    }
    return key;
}

// Whether the option word stands among the command's words.
bool option_given(Args args, std::string_view option) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == option) return true;
    }
    return false;
}

// The readings text of the options given, each value trimmed of white space;
// absent after naming the first option whose value is no number (an empty
// word included).
std::optional<std::string> readings_text(Args args, Streams io) {
    std::string text;
    for (std::string_view option : calibration_reading_options()) {
        if (!option_given(args, option)) continue;
        const std::string typed = option_value(args, option).value_or("");
        const std::string key = reading_key(option);
        if (!typed_reading_reads(typed, reading_unit(key))) {
            print_err(io, unreadable_reading(Lang::ZhHant, option, terminal_name(typed), reading_unit(key)) + "\n");
            return std::nullopt;
        }
        text += key;
        text += '=';
        text += trim_white_space(typed);
        text += ' ';
    }
    return text;
}

struct RowLook {
    std::string_view label;
    std::string_view unit;
    double scale;
};

RowLook row_look(std::string_view key) {
    if (key == "tool_change") return {"換刀    ", "秒", 1.0};
    if (key == "program_overhead") return {"程式起訖", "秒", 1.0};
    if (key == "block_processing_time") return {"段處理  ", "ms", 1000.0};
    if (key == "spindle_accel_rpm_per_s") return {"主軸升速", "rpm/s", 1.0};
    return {key, "", 1.0};
}

// Three decimals; below 0.1 as many as four significant digits need: a block
// time of 2.503 µs shows as 0.002503 ms, not 0.003.
std::string shown_reading(double value) {
    int decimals = 3;
    if (std::isfinite(value) && value > 0.0 && value < 0.1) {
        decimals = std::max(decimals, 3 - static_cast<int>(std::floor(std::log10(value))));
    }
    return fixed(value, std::min(decimals, 17));
}

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

// The "計時探測" block of the result rows, and the notes printed after the
// "written" line.
void print_rows(std::string_view rows, std::string& out, std::vector<std::string>& notes) {
    out += "計時探測\n";
    while (!rows.empty()) {
        const std::size_t end = rows.find('\n');
        std::string_view line = rows.substr(0, end);
        rows.remove_prefix(end == std::string_view::npos ? rows.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const std::vector<std::string_view> f = split_tabs(line);
        if (f.size() < 4) continue;
        const RowLook look = row_look(f[0]);
        const double nan = std::nan("");
        const double value = read_probe_decimal(f[1]).value_or(nan);
        const double relative_error = read_probe_decimal(f[2]).value_or(nan);
        const std::uint32_t repeats = read_probe_integer(f[3]).value_or(0);

        if (f.size() >= 5 && f[4] == "instant") {
            out += fill("  {}    這台機台不等主軸到速 —— 升速視為瞬時\n", {look.label});
            notes.emplace_back(kSpindleNote);
            continue;
        }
        const double percent = relative_error * 100.0;
        // A value of zero has no relative spread: a reading of 0 on a
        // whole-second screen means under half a second, said in seconds.
        const std::string spread = std::isfinite(percent) ? "±" + fixed(percent, 1) + "%"
                                   : look.unit == "秒"    ? std::string("±0.5 秒")
                                                          : std::string("±—");
        out += fill("  {}    {} {}   {}\n", {look.label, shown_reading(value * look.scale), look.unit, spread});
        if (repeats != 0) {
            const bool spindle = f[0] == "spindle_accel_rpm_per_s";
            const std::string count = format_uint(repeats);
            notes.push_back(fill("⚠ 兩趟的差值太小，±1 秒的解析度佔了 {}%。\n"
                                 "  把 {} 的 M98 那一行改成 L{}，兩支都跑一次，\n"
                                 "  再用 {} {} 重算。",
                                 {fixed(percent, 0), spindle ? "O9001 與 O9002" : "O3010 與 O3011", count,
                                  spindle ? "--p9-repeats" : "--p3-repeats", count}));
        } else if (f[0] == "tool_change" && relative_error > 0.05) {
            // More tool changes lengthen only the tool-change run.
            notes.push_back(fill("⚠ {}的兩趟差值太小，控制器 ±1 秒的解析度就佔了 {}%。\n"
                                 "  把換刀那一支的次數加大再跑一次，差值到 60 秒以上最好。",
                                 {look.label, fixed(percent, 0)}));
        }
    }
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_at_separator_line(std::string_view text) {
    constexpr std::string_view kSeparator = "---\n";
    const std::size_t at = text.find(kSeparator);
    if (at == std::string_view::npos) return std::nullopt;
    return std::make_pair(text.substr(0, at), text.substr(at + kSeparator.size()));
}

ExitStatus run_calibrate(Args args, Streams io) {
    const std::optional<std::string> in = option_value(args, "--in");
    const std::optional<std::string> out_path = option_value(args, "--out");
    if (!in || !out_path) return usage_error(io);

    const std::optional<std::string> given = readings_text(args, io);
    if (!given) return kStatusUsage;
    const std::string& readings = *given;
    if (readings.find("p2a=") == std::string::npos && readings.find("p3a=") == std::string::npos &&
        readings.find("p9a=") == std::string::npos) {
        print_err(io, kNoReadings);
        return kStatusUsage;
    }

    const std::optional<std::string> machine_text = read_or_report(*in, io);
    if (!machine_text) return kStatusFailure;
    if (!is_valid_utf8(*machine_text)) {
        print_err(io, fill("{} 不是 UTF-8\n", {display_text(*in)}));
        return kStatusFailure;
    }
    // A file the reader refuses is the user's to mend, not a fault of the
    // rewrite: said as every other command says it, before anything is written.
    if (const ConfigResult<Machine> given = parse_machine(*machine_text); !given.ok()) {
        print_err(io, machine_problem(given.error(), *in));
        return kStatusFailure;
    }

    return handle_calibration_reply(calibrate(readings + "\n---\n" + *machine_text, Lang::ZhHant, CalibrationFront::Console), *out_path, io);
}

ExitStatus handle_calibration_reply(std::string_view reply, std::string_view out_path, Streams io) {
    const std::size_t first_end = reply.find('\n');
    if (first_end == std::string::npos) {
        print_err(io, "內部錯誤：校正沒有回傳任何東西\n");
        return kStatusFailure;
    }
    if (reply.substr(0, first_end) != "OK") {
        const std::string_view message = trim_white_space(reply.substr(first_end + 1));
        print_err(io, fill("這組讀數說不通：{}\n", {message}));
        return kStatusFailure;
    }
    const auto parts = split_at_separator_line(reply);
    if (!parts) {
        print_err(io, "內部錯誤：校正的輸出少了設定檔\n");
        return kStatusFailure;
    }
    const auto [head, new_text] = *parts;
    const ConfigResult<Machine> checked = parse_machine(new_text);
    if (!checked.ok()) {
        print_err(io, fill("改寫之後的設定檔不合法（這是我們的 bug）：{}\n", {checked.error().display()}));
        return kStatusFailure;
    }
    // Written whole before anything is printed; a failed write leaves the
    // old file as it was, also when "--out" is the "--in" file.
    if (!write_or_report(out_path, new_text, io)) return kStatusFailure;

    std::string out;
    std::vector<std::string> notes;
    print_rows(head, out, notes);
    out += fill("  已寫入 {}\n", {display_text(out_path)});
    for (const std::string& note : notes) {
        out += "\n";
        out += note;
        out += "\n";
    }
    print_out(io, out);
    return kStatusOk;
}

}  // namespace tarn::cli

#include <cmath>
#include <limits>
#include <string>

#include "tarn/calibrate/probe.hpp"
#include "tarn/cli/calibration.hpp"
#include "tarn/cli/commands.hpp"
#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/session_args.hpp"
#include "tarn/core/numbers.hpp"

namespace tarn::cli {

namespace {

constexpr std::string_view kNoHeader = "找不到 TARN_P1_V1 表頭 —— 這看起來不是 P1 探測程式的輸出。\n";
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

std::string probe_summary(const ProbeOutput& probe) {
    std::string out;
    out += fill("探測輸出    P1 v{}\n", {format_uint(probe.version)});
    out += fill("PRM[] 讀取  {}\n",
                {probe.prm ? "支援（走直接讀參數的路徑）" : "不支援（只有行為推斷，讀不到參數值）"});
    out += fill("受控軸數    {}\n", {format_uint(probe.axes)});
    out += fill("參數讀數    非軸型 {} 筆，軸型 {} 筆\n",
                {format_uint(probe.params.size()), format_uint(probe.axis_params.size())});
    if (probe.bare_x1_delta) {
        out += fill("裸寫 X1     實際位移 {} —— 1 表示計算器型，0.001 表示 mm 為最小單位\n",
                    {num(*probe.bare_x1_delta)});
    }
    for (const ParamReading& r : probe.params) {
        if (r.param != 3401 || r.bit != std::optional<std::uint32_t>(0)) continue;
        out += fill("小數點型式  {}（參數 3401#0）\n", {r.value == 0.0 ? "最小設定單位型" : "計算器型"});
        break;
    }
    return out;
}

std::string change_table(const Machine& before, const ProbeApplied& applied) {
    std::string out;
    if (applied.changes.empty()) {
        out += "沒有任何欄位可套用。\n";
        out += "讀到的參數編號都沒有已確認的意義對應（reference/PROVENANCE.md），\n";
        out += "或者這台機器不支援 PRM[]。原始讀數仍在上面。\n";
        return out;
    }
    out += fill("套到「{}」之後會改動 {} 個欄位，校正等級 {} -> {}：\n",
                {before.name, format_uint(applied.changes.size()), calibration_label(before.calibration, Lang::ZhHant),
                 calibration_label(applied.machine.calibration, Lang::ZhHant)});
    out += "\n";
    out += "欄位                                    原值          新值      依據參數\n";
    for (const ProbeChange& c : applied.changes) {
        const bool confirmed = std::fabs(c.after - c.before) < kEpsilon;
        out += fill("{} {} -> {}    {}{}\n", {pad_right(c.path, 38), pad_left(fixed(c.before, 3), 10),
                                             pad_left(fixed(c.after, 3), 10), format_uint(c.param),
                                             confirmed ? "  ← 與假設值相同（已確認）" : ""});
    }
    return out;
}

}  // namespace

ExitStatus run_probe(Args args, Streams io) {
    if (args.size() < 2) return usage_error(io);
    const std::optional<std::string> bytes = read_or_report(args[1], io);
    if (!bytes) return kStatusFailure;
    const std::string text = display_text(*bytes);
    OrStatus<Machine> machine = resolve_machine(args, io);
    if (!machine.ok()) return machine.error();

    const ProbeOutput probe = parse_probe_output(text);
    if (probe.version == 0) {
        print_err(io, kNoHeader);
        return kStatusFailure;
    }
    std::string out = probe_summary(probe);
    const ProbeApplied applied = apply_probe(probe, *machine);
    out += "\n";
    out += change_table(*machine, applied);
    if (!probe.unrecognised.empty()) {
        out += "\n";
        out += fill("讀不懂的 {} 列（探測程式的版本可能比這一版的軟體新）：\n",
                    {format_uint(probe.unrecognised.size())});
        for (const std::string& line : probe.unrecognised) out += fill("  {}\n", {line});
    }
    print_out(io, out);
    return kStatusOk;
}

}  // namespace tarn::cli

// The rapid fit: rapid-traverse velocity, acceleration, settling time and
// jerk from the ten P4 runs, with the cascade of both smoothing modes.
//
// The cascade is an integer the coordinate search cannot vary, so each of
// the four pairs of cascades 1 and 2 gets a search of its own and the best
// pair wins. Five G61 runs and five G64 runs separate the parameters: under
// exact stop with a trapezoid profile the jerk does not show, so the G61 runs
// pin the settling time and the G64 runs the jerk.

#include <array>
#include <limits>
#include <string>

#include "fit_steps.hpp"
#include "tarn/calibrate/apply.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/fit/fit.hpp"
#include "tarn/session/session.hpp"
#include "fit_text.hpp"

namespace tarn {

namespace {

struct RapidParameter {
    std::string_view key;
    std::string_view unit;
    double start;
    ParameterBounds bounds;
};

constexpr std::array<RapidParameter, kRapidParameterCount> kRapidParameters = {{
    {"rapid_velocity", "mm/min", 36000.0, {6000.0, 90000.0}},
    {"rapid_accel", "mm/s²", 3000.0, {300.0, 30000.0}},
    {"rapid_in_position_time", "秒", 0.03, {0.001, 0.5}},
    {"jerk", "mm/s³", 60000.0, {1000.0, 1000000.0}},
}};

constexpr std::size_t kNameWidth = 24;
constexpr std::uint32_t kPasses = 40;

// The cascade pairs (continuous, exact_stop) in the order they are tried.
constexpr std::array<std::array<std::uint8_t, 2>, 4> kCascadePairs = {{{1, 1}, {1, 2}, {2, 1}, {2, 2}}};

std::vector<double> start_values() {
    std::vector<double> values;
    for (const RapidParameter& p : kRapidParameters) values.push_back(p.start);
    return values;
}

std::array<ParameterBounds, kRapidParameterCount> bounds() {
    std::array<ParameterBounds, kRapidParameterCount> out{};
    for (std::size_t j = 0; j < kRapidParameters.size(); ++j) out[j] = kRapidParameters[j].bounds;
    return out;
}

// The four edits every rapid trial and the final text make, in this order.
std::string with_rapid_values(std::string_view text, std::span<const double> v) {
    EditResult edit = set_section_key(text, "rapid_velocity", v[0], 6, std::nullopt);
    edit = set_section_key(edit.text, "rapid_accel", v[1], 6, std::nullopt);
    edit = set_root_key(edit.text, "rapid_in_position_time", v[2]);
    edit = set_section_key(edit.text, "jerk", v[3], 6, std::nullopt);
    return std::move(edit.text);
}

std::string with_cascades(std::string_view text, std::uint8_t continuous, std::uint8_t exact_stop) {
    const EditResult first = set_cascade(text, "continuous", continuous);
    return set_cascade(first.text, "exact_stop", exact_stop).text;
}

}  // namespace

std::optional<std::vector<double>> rapid_trial_machine(std::string_view machine_text, std::span<const std::string> runs,
                                                       std::span<const double> values, Session* session) {
    return time_trial_runs(with_rapid_values(machine_text, values), runs, session);
}

double time_rapid_trial(std::string_view machine_text, std::span<const std::string> runs,
                        std::span<const double> measured, std::span<const double> values, Session* session) {
    return trial_residual(measured, time_trial_runs(write_rapid_fit(machine_text, values), runs, session));
}

std::string write_rapid_fit(std::string_view machine_text, std::span<const double> values) {
    static const std::vector<std::string> kMeasuredKeys = {"rapid_velocity", "rapid_accel", "rapid_in_position_time",
                                                           "jerk", "cascade"};
    return append_measured(with_rapid_values(machine_text, values), kMeasuredKeys);
}

std::optional<SearchOutcome> search_rapid_fit(std::string_view machine_text, std::span<const std::string> runs,
                                              std::span<const double> measured, Session* session) {
    const std::vector<double> start = start_values();
    if (!rapid_trial_machine(machine_text, runs, start, session)) return std::nullopt;
    const auto limits = bounds();
    return coordinate_search(start, limits, kPasses, [&](std::span<const double> values) {
        return trial_residual(measured, rapid_trial_machine(machine_text, runs, values, session));
    });
}

std::optional<RapidSearch> search_rapid(std::string_view machine_text, std::span<const std::string> runs,
                                        std::span<const double> measured, Session& session, bool final_stage) {
    // First stage: one search per cascade pair; ties keep the earlier pair.
    std::optional<SearchOutcome> best;
    RapidSearch out;
    for (const auto& pair : kCascadePairs) {
        const std::string text = with_cascades(machine_text, pair[0], pair[1]);
        std::optional<SearchOutcome> found = search_rapid_fit(text, runs, measured, &session);
        if (found && (!best || found->residual < best->residual)) {
            best = std::move(found);
            out.cascades = pair;
        }
    }
    if (!best) return std::nullopt;
    out.evaluations = best->evaluations;
    out.text = with_cascades(machine_text, out.cascades[0], out.cascades[1]);
    if (!final_stage) {
        out.search = std::move(*best);
        return out;
    }

    // Final search on the winning cascades through the writer of the final
    // text; the [[measured]] records it appends change no estimate.
    const auto limits = bounds();
    out.search = coordinate_search(start_values(), limits, kPasses, [&](std::span<const double> v) {
        return time_rapid_trial(out.text, runs, measured, v, &session);
    });
    out.evaluations += out.search.evaluations;
    return out;
}

namespace {

// The refusal of a rapid search: the shared rules, then cascades that came
// out as the file's exchanged. Readings of the two groups typed the other
// way round fit exactly so; a machine that truly has them sets them in its
// file first.
FitRefusal judge_rapid(const RapidSearch& found, std::optional<std::array<std::uint8_t, 2>> file) {
    const auto limits = bounds();
    const FitRefusal shared = judge_fit(found.search.residual, found.search.values, limits);
    if (shared != FitRefusal::None) return shared;
    if (file && (*file)[0] != (*file)[1] && found.cascades[0] == (*file)[1] && found.cascades[1] == (*file)[0]) {
        return FitRefusal::MirroredCascades;
    }
    return FitRefusal::None;
}

constexpr std::array<RunLabel, kRapidRunCount> kRapidLabels = {{
    {"O4101", "G61"}, {"O4102", "G61"}, {"O4103", "G61"}, {"O4104", "G61"}, {"O4105", "G61"},
    {"O4201", "G64"}, {"O4202", "G64"}, {"O4203", "G64"}, {"O4204", "G64"}, {"O4205", "G64"},
}};

}  // namespace

Result<FitReport> fit_rapid(std::string_view machine_text, std::span<const std::string> runs,
                            std::span<const double> measured, ReadingResolution resolution) {
    if (runs.size() != kRapidRunCount) return make_error(run_count_error(runs.size(), kRapidRunCount));
    Session session;  // one for every trial of the fit: its buffers are reused
    const std::optional<RapidSearch> found = search_rapid(machine_text, runs, measured, session);
    if (!found) {
        return make_error("四種 cascade 組合都跑不動 —— 設定檔不合法，或探測程式切錯了（不是我們的 P4）");
    }
    const std::vector<double>& values = found->search.values;
    const auto totals = [&](std::span<const double> v) {
        return time_trial_runs(write_rapid_fit(found->text, v), runs, &session);
    };

    FitReport report;
    report.residual = found->search.residual;
    report.evaluations = found->evaluations;
    report.cascades_differ = found->cascades[0] != found->cascades[1];
    if (std::optional<std::vector<double>> fitted = totals(values)) report.fitted = std::move(*fitted);
    report.spreads = value_spreads(values, bounds(), report.fitted, resolution, totals);
    report.worst_run = worst_run(measured, report.fitted);
    if (report.worst_run < kRapidLabels.size()) report.worst_name = std::string(kRapidLabels[report.worst_run].name);
    append_run_table(report.report, kRapidLabels, measured, report.fitted);
    report.report += rapid_fit_report(values, found->cascades[0], found->cascades[1], found->search.residual,
                                      report.spreads);
    report.machine_text = write_rapid_fit(found->text, values);
    const std::optional<std::array<std::uint8_t, 2>> file = file_cascades(machine_text);
    report.refusal = judge_rapid(*found, file);
    if (report.refusal != FitRefusal::None) {
        report.order = other_order(measured, [&](std::span<const double> other) {
            // The first stage tells whether an order fits; the final search
            // only polishes the values, which a refusal does not write.
            const std::optional<RapidSearch> retry = search_rapid(machine_text, runs, other, session, false);
            if (retry) report.evaluations += retry->evaluations;
            return retry && judge_rapid(*retry, file) == FitRefusal::None;
        });
    }
    return report;
}

std::string rapid_fit_report(std::span<const double> values, std::uint8_t continuous, std::uint8_t exact_stop,
                             double residual, std::span<const double> spreads) {
    std::string out;
    for (std::size_t j = 0; j < kRapidParameters.size() && j < values.size(); ++j) {
        const RapidParameter& p = kRapidParameters[j];
        append_parameter_line(out, p.key, kNameWidth, values[j], p.unit, boundary_flag(values[j], p.bounds),
                              j < spreads.size() ? spreads[j] : std::numeric_limits<double>::quiet_NaN());
    }
    std::string pair = format_uint(continuous);
    pair += " / ";
    pair += format_uint(exact_stop);
    out += "  cascade";
    out.append(kNameWidth - 7, ' ');
    out += ' ';
    fit_text::append_right(out, pair, 12);
    out += " （連續切削／精確停止；1 梯形、2 鐘形、3 更高階）\n";
    fit_text::append_residual(out, "  殘差（相對 RMSE）        ", residual);
    if (continuous == exact_stop) {
        fit_text::append_paragraph(out, {
                                  "  ⚠ 兩個平滑模式選到同一個 cascade。P4 分開參數靠的是",
                                  "    「G61 之下 jerk 恰好不出現」，而那要精確停止是梯形。",
                                  "    兩邊一樣的話 jerk 與到位穩定時間又共線了。",
                                  "    **總工時的預估仍然可信（實測 3% 以內），逐項的值不要引用。**",
                              });
    }
    if (residual > 8.0) {
        fit_text::append_paragraph(out, {
                                  "  ⚠ 殘差太大。這通常不是參數沒調好，是**曲線的形狀對不上** ——",
                                  "    這台機器的加減速型式可能是我們沒有模型的那一種（指數型，",
                                  "    Fanuc 參數 1610#0 = 0）。那時結果不可信，不要寫進設定檔。",
                              });
    }
    return out;
}

}  // namespace tarn

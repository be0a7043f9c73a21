// The arc fit: the centripetal acceleration limit on arcs and the feed floor
// of the arc clamp from the six P7 runs (circles from large to small).
//
// The floor acts only on radii below (floor/60)^2 / acceleration, often
// smaller than the smallest circle of the probe. So the floor is first swept
// over its whole range (a one-parameter search of the acceleration at each
// floor), both values are then refined together, and a last test raises the
// floor by half to see whether any run responds at all; when none does, the
// floor was not measured and the file keeps its value.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "fit_steps.hpp"
#include "fit_text.hpp"
#include "tarn/calibrate/apply.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/fit/fit.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/session.hpp"

namespace tarn {

namespace {

constexpr ParameterBounds kAccelBounds{100.0, 30000.0};
constexpr ParameterBounds kFloorBounds{10.0, 6000.0};
constexpr double kStartAccel = 2000.0;
constexpr double kCheckFloor = 300.0;  // for the start check only; the sweep sets the floor
constexpr std::uint32_t kSweepSteps = 16;
constexpr std::uint32_t kSweepPasses = 30;
constexpr std::uint32_t kJointPasses = 40;
constexpr std::size_t kNameWidth = 20;

constexpr std::array<RunLabel, kArcRunCount> kArcLabels = {{
    {"O7101", ""}, {"O7102", ""}, {"O7103", ""}, {"O7104", ""}, {"O7105", ""}, {"O7106", ""},
}};

// A run responds to the floor when raising it by half changes its total by
// more than this share.
constexpr double kFloorResponse = 0.005;

// The k-th floor of the sweep: 16 values evenly spaced on a logarithmic
// scale from 10 to 6000 mm/min.
double sweep_floor(std::uint32_t k) {
    return std::pow(600.0, static_cast<double>(k) / 15.0) * 10.0;
}

bool floor_changes_a_run(std::string_view machine_text, std::span<const std::string> runs, double accel, double floor,
                         Session& session) {
    const std::array<double, 2> at{accel, floor};
    const std::array<double, 2> raised{accel, 1.5 * floor};
    const auto t1 = time_arc_trial(machine_text, runs, at, &session);
    const auto t2 = time_arc_trial(machine_text, runs, raised, &session);
    if (!t1 || !t2 || t1->size() != t2->size()) return false;
    for (std::size_t i = 0; i < t1->size(); ++i) {
        if (std::fabs((*t2)[i] - (*t1)[i]) > kFloorResponse * std::fabs((*t1)[i])) return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<double>> time_arc_trial(std::string_view machine_text, std::span<const std::string> runs,
                                                  std::span<const double> values, Session* session) {
    const EditResult accel = set_section_key(machine_text, "arc_accel_clamp", values[0], 6, std::nullopt);
    const EditResult floor = set_section_key(accel.text, "arc_min_feedrate", values[1], 6, std::nullopt);
    return time_trial_runs(floor.text, runs, session);
}

Result<FitReport> fit_arc(std::string_view machine_text, std::span<const std::string> runs,
                          std::span<const double> measured, ReadingResolution resolution) {
    if (runs.size() != kArcRunCount) return make_error(run_count_error(runs.size(), kArcRunCount));
    const std::array<double, 2> check{kStartAccel, kCheckFloor};
    Session session;  // one for every trial of the fit: its buffers are reused
    if (!time_arc_trial(machine_text, runs, check, &session)) {
        return make_error("起點就跑不動 —— 設定檔不合法，或探測程式切錯了（不是我們的 P7）");
    }

    // Sweep: the acceleration searched alone at each floor; a later floor
    // wins only with a strictly smaller residual, so ties keep the lower one.
    std::uint32_t evaluations = 0;
    std::array<double, 2> best{};
    double best_residual = kFailedResidual;
    const std::array<ParameterBounds, 1> accel_only{kAccelBounds};
    for (std::uint32_t k = 0; k < kSweepSteps; ++k) {
        const double floor = sweep_floor(k);
        const SearchOutcome found =
            coordinate_search({kStartAccel}, accel_only, kSweepPasses, [&](std::span<const double> v) {
                const std::array<double, 2> trial{v[0], floor};
                return trial_residual(measured, time_arc_trial(machine_text, runs, trial, &session));
            });
        evaluations += found.evaluations;
        if (k == 0 || found.residual < best_residual) {
            best = {found.values[0], floor};
            best_residual = found.residual;
        }
    }

    // Both values together from the best pair of the sweep.
    const std::array<ParameterBounds, 2> both{kAccelBounds, kFloorBounds};
    const std::vector<double> start{std::clamp(best[0], kAccelBounds.lower, kAccelBounds.upper),
                                    std::clamp(best[1], kFloorBounds.lower, kFloorBounds.upper)};
    const SearchOutcome joint = coordinate_search(start, both, kJointPasses, [&](std::span<const double> v) {
        return trial_residual(measured, time_arc_trial(machine_text, runs, v, &session));
    });
    evaluations += joint.evaluations;

    const double accel = joint.values[0];
    const double floor = joint.values[1];
    const bool floor_measured = floor_changes_a_run(machine_text, runs, accel, floor, session);

    FitReport report;
    report.residual = joint.residual;
    report.evaluations = evaluations;
    const auto totals = [&](std::span<const double> v) { return time_arc_trial(machine_text, runs, v, &session); };
    if (std::optional<std::vector<double>> fitted = totals(joint.values)) report.fitted = std::move(*fitted);
    // An unmeasured floor is not written: only the acceleration has a spread.
    const std::span<const double> fitted_values = floor_measured ? std::span<const double>(joint.values)
                                                                 : std::span<const double>(joint.values).first(1);
    report.spreads = value_spreads(fitted_values, both, report.fitted, resolution, [&](std::span<const double> v) {
        const std::array<double, 2> trial{v[0], v.size() > 1 ? v[1] : joint.values[1]};
        return totals(trial);
    });
    report.worst_run = worst_run(measured, report.fitted);
    if (report.worst_run < kArcLabels.size()) report.worst_name = std::string(kArcLabels[report.worst_run].name);
    report.refusal = judge_fit(joint.residual, fitted_values, both);
    const ConfigResult<Machine> given = parse_machine(machine_text);
    const double kept = given.ok() && !given.value().motion_models.empty()
                            ? given.value().motion_models.front().arc_min_feedrate
                            : std::numeric_limits<double>::quiet_NaN();
    append_run_table(report.report, kArcLabels, measured, report.fitted);
    report.report += arc_fit_report(joint.values, floor_measured, joint.residual, report.spreads, kept);
    std::string text = set_section_key(machine_text, "arc_accel_clamp", accel, 6, std::nullopt).text;
    std::vector<std::string> keys = {"arc_accel_clamp"};
    if (floor_measured) {
        text = set_section_key(text, "arc_min_feedrate", floor, 6, std::nullopt).text;
        keys.emplace_back("arc_min_feedrate");
    }
    report.machine_text = append_measured(text, keys);
    return report;
}

std::string arc_fit_report(std::span<const double> values, bool floor_measured, double residual,
                           std::span<const double> spreads, double kept_floor) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    std::string out;
    append_parameter_line(out, "arc_accel_clamp", kNameWidth, values[0], "mm/s²", boundary_flag(values[0], kAccelBounds),
                          spreads.empty() ? kNone : spreads[0]);
    if (floor_measured) {
        append_parameter_line(out, "arc_min_feedrate", kNameWidth, values[1], "mm/min",
                              boundary_flag(values[1], kFloorBounds), spreads.size() > 1 ? spreads[1] : kNone);
    } else {
        // The search's value says nothing here: the file's value stays.
        out += "  ";
        out += pad_to_width("arc_min_feedrate", kNameWidth);
        out += " 沒量到 —— 設定檔保留 ";
        out += std::isnan(kept_floor) ? std::string("原值") : format_shortest(kept_floor);
        out += '\n';
    }
    fit_text::append_residual(out, "  殘差（相對 RMSE）    ", residual);
    if (!floor_measured) {
        fit_text::append_paragraph(out, {
                                            "  進給下限量不到，而那正好是它不重要的時候：它只在",
                                            "  R < (下限/60)^2 / 圓弧加速度 之下才作用，而以解出來的",
                                            "  加速度算，那個半徑比掃描裡最小的圓還小。",
                                            "  **那一格保持原值** —— 報一個沒有反應的數字出去就是報一個猜測。",
                                        });
    }
    if (residual > 8.0) {
        fit_text::append_paragraph(out, {
                                            "  ⚠ 殘差太大。這通常不是參數沒調好，是**曲線的形狀對不上** ——",
                                            "    被夾住的圓每圈應該是 2*pi*sqrt(R/a)，也就是時間隨",
                                            "    sqrt(R) 走。指數對不上代表這台控制器的圓弧夾制不是",
                                            "    向心加速度判準（可能是弦高容差一類的）。那時結果不可信。",
                                        });
    }
    return out;
}

}  // namespace tarn

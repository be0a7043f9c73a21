// What the three fitters share: timing a trial machine on the probe runs, the
// residual that measures the misfit, and the coordinate search that
// minimises it.

#include <algorithm>
#include <cmath>
#include <limits>

#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/fit.hpp"
#include "tarn/session/session.hpp"

namespace tarn {

std::optional<std::vector<double>> time_trial_runs(std::string_view machine_text, std::span<const std::string> runs) {
    // A Session of its own for every trial: nothing a run leaves behind can
    // reach the next trial.
    Session session;
    if (!session.set_machine(machine_text).ok()) return std::nullopt;
    std::vector<double> totals;
    totals.reserve(runs.size());
    for (const std::string& run : runs) {
        session.estimate(run, std::nullopt, RunOutputs{});
        const double total = session.last_analysis ? session.last_analysis->total_seconds : 0.0;
        if (!(std::isfinite(total) && total > 0.0)) return std::nullopt;
        totals.push_back(total);
    }
    return totals;
}

double relative_rmse(std::span<const double> measured, std::span<const double> predicted) {
    if (measured.size() != predicted.size() || measured.empty()) return kFailedResidual;
    double sum = 0.0;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const double m = measured[i];
        const double p = predicted[i];
        if (!(m > 0.0) || !std::isfinite(p)) return kFailedResidual;
        const double relative = 100.0 * (p - m) / m;
        sum += relative * relative;
    }
    return std::sqrt(sum / static_cast<double>(measured.size()));
}

double trial_residual(std::span<const double> measured, const std::optional<std::vector<double>>& predicted) {
    if (!predicted) return kFailedResidual;
    return relative_rmse(measured, std::span<const double>(*predicted));
}

SearchOutcome coordinate_search(std::vector<double> start, std::span<const ParameterBounds> bounds,
                                std::uint32_t passes, const ResidualFunction& residual) {
    // Steps are factors e^(±s): parameters keep their sign and move relative
    // to their size, whatever their unit.
    constexpr double kFirstStep = 0.3;
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    SearchOutcome outcome;
    outcome.values = std::move(start);
    outcome.residual = residual(outcome.values);
    outcome.evaluations = 1;
    const std::size_t count = std::min(outcome.values.size(), bounds.size());
    double step = kFirstStep;
    std::vector<double> candidate;
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        bool improved = false;
        for (std::size_t j = 0; j < count; ++j) {
            for (const double direction : {1.0, -1.0}) {
                const double current = outcome.values[j];
                const double moved = std::clamp(current * std::exp(direction * step), bounds[j].lower, bounds[j].upper);
                // Already at the bound it moves towards: nothing to try.
                if (std::fabs(moved - current) <= std::fabs(current) * kEpsilon) continue;
                candidate = outcome.values;
                candidate[j] = moved;
                const double r = residual(candidate);
                ++outcome.evaluations;
                if (r < outcome.residual) {
                    outcome.values.swap(candidate);
                    outcome.residual = r;
                    improved = true;
                }
            }
        }
        if (!improved) step *= 0.5;
    }
    return outcome;
}

std::string run_count_error(std::size_t runs, std::size_t expected) {
    std::string text = "程式與讀數的個數對不上：";
    text += format_uint(runs);
    text += " 支程式、";
    text += format_uint(expected);
    text += " 個秒數";
    return text;
}

void append_parameter_line(std::string& out, std::string_view name, std::size_t name_width, double value,
                           std::string_view unit, std::string_view flag) {
    out += "  ";
    out += pad_to_width(name, name_width);  // display columns: "cut_accel（X）" lines up with ASCII names
    out += ' ';
    const std::string number = format_fixed(value, 4);
    for (std::size_t n = number.size(); n < 12; ++n) out += ' ';
    out += number;
    out += ' ';
    out += unit;
    out += flag;
    out += '\n';
}

std::string_view boundary_flag(double value, ParameterBounds bounds) {
    if (value >= 0.999 * bounds.upper || value <= 1.001 * bounds.lower) {
        return "   ⚠ 貼邊界 —— 模型在用它補別的缺口（DR-114），不要引用這個值";
    }
    return {};
}

}  // namespace tarn

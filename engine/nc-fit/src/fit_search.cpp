// What the three fitters share: timing a trial machine on the probe runs, the
// residual that measures the misfit, and the searches that minimise it.

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit_steps.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/fit/fit.hpp"
#include "tarn/session/session.hpp"

namespace tarn {

std::optional<std::vector<double>> time_trial_runs(std::string_view machine_text, std::span<const std::string> runs,
                                                   Session* shared) {
    // Every run is estimated from scratch: nothing a run leaves in the
    // Session reaches the next but the capacity of its buffers.
    std::optional<Session> own;
    Session& session = shared != nullptr ? *shared : own.emplace();
    // Parsed and installed as `set_machine` of the text does, without the
    // text's hash, which only the Session's diagnosis shows.
    ConfigResult<Machine> machine = parse_machine(machine_text);
    if (!machine.ok()) return std::nullopt;
    session.set_machine(std::move(machine).value());
    // The probes are Fanuc programs whatever controller the machine file
    // names: read in another dialect they would time something else.
    session.set_controller(ControllerFamily::Fanuc);
    std::vector<double> totals;
    totals.reserve(runs.size());
    for (const std::string& run : runs) {
        const double total = session.estimate_seconds(run);
        if (!(std::isfinite(total) && total > 0.0)) return std::nullopt;
        totals.push_back(total);
    }
    return totals;
}

std::optional<std::vector<double>> relative_errors(std::span<const double> measured,
                                                   std::span<const double> predicted) {
    if (measured.size() != predicted.size() || measured.empty()) return std::nullopt;
    std::vector<double> errors;
    errors.reserve(measured.size());
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const double m = measured[i];
        const double p = predicted[i];
        if (!(m > 0.0) || !std::isfinite(p)) return std::nullopt;
        errors.push_back(100.0 * ((p - m) / m));
    }
    return errors;
}

namespace {

double sum_of_squares(std::span<const double> errors) {
    double sum = 0.0;
    for (const double e : errors) sum += e * e;
    return sum;
}

double root_mean_square(std::span<const double> errors) {
    return std::sqrt(sum_of_squares(errors) / static_cast<double>(errors.size()));
}

}  // namespace

double relative_rmse(std::span<const double> measured, std::span<const double> predicted) {
    const std::optional<std::vector<double>> errors = relative_errors(measured, predicted);
    return errors ? root_mean_square(*errors) : kFailedResidual;
}

double trial_residual(std::span<const double> measured, const std::optional<std::vector<double>>& predicted) {
    if (!predicted) return kFailedResidual;
    return relative_rmse(measured, std::span<const double>(*predicted));
}

namespace {

// Solves the small system a x = b (row-major k x k) by Gaussian elimination
// with partial pivoting. A parameter whose pivot vanishes (its column of the
// Jacobian is zero: the runs do not depend on it) gets no step.
std::vector<double> solve_damped(std::vector<double> a, std::vector<double> b) {
    const std::size_t k = b.size();
    std::vector<double> x(k, 0.0);
    std::vector<bool> dead(k, false);
    for (std::size_t c = 0; c < k; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < k; ++r) {
            if (std::fabs(a[r * k + c]) > std::fabs(a[pivot * k + c])) pivot = r;
        }
        if (!(std::fabs(a[pivot * k + c]) > 1e-300)) {
            dead[c] = true;
            continue;
        }
        if (pivot != c) {
            for (std::size_t j = 0; j < k; ++j) std::swap(a[c * k + j], a[pivot * k + j]);
            std::swap(b[c], b[pivot]);
        }
        for (std::size_t r = c + 1; r < k; ++r) {
            const double f = a[r * k + c] / a[c * k + c];
            if (f == 0.0) continue;
            for (std::size_t j = c; j < k; ++j) a[r * k + j] -= f * a[c * k + j];
            b[r] -= f * b[c];
        }
    }
    for (std::size_t c = k; c-- > 0;) {
        if (dead[c]) continue;
        double sum = b[c];
        for (std::size_t j = c + 1; j < k; ++j) sum -= a[c * k + j] * x[j];
        x[c] = sum / a[c * k + c];
        if (!std::isfinite(x[c])) x[c] = 0.0;
    }
    return x;
}

}  // namespace

SearchOutcome levenberg_marquardt(std::vector<double> start, std::span<const ParameterBounds> bounds,
                                  std::uint32_t max_evaluations, const ErrorsFunction& errors) {
    // The search runs on u = ln(value): steps are relative, whatever the
    // value's unit, and a value never changes sign.
    // ln units: a 0.1 % change of the value. The estimate is rough on a
    // finer scale (a run's total moves in small steps), and differences
    // taken closer follow that roughness instead of the slope.
    constexpr double kDifferenceStep = 1e-3;
    constexpr double kFirstDamping = 1e-3;
    constexpr double kMaxDamping = 1e10;
    constexpr double kSmallestMove = 1e-9;    // ln units

    const std::size_t k = std::min(start.size(), bounds.size());
    std::vector<double> lo(k);
    std::vector<double> hi(k);
    std::vector<double> u(k);
    for (std::size_t j = 0; j < k; ++j) {
        start[j] = std::clamp(start[j], bounds[j].lower, bounds[j].upper);
        lo[j] = std::log(bounds[j].lower);
        hi[j] = std::log(bounds[j].upper);
        u[j] = std::log(start[j]);
    }
    // The values at `at`: a value whose logarithm did not move keeps its
    // exact current value (exp(ln x) need not give x back).
    const auto values_at = [&](const std::vector<double>& at, const std::vector<double>& from) {
        std::vector<double> values = from;
        for (std::size_t j = 0; j < k; ++j) {
            if (at[j] != u[j]) values[j] = std::exp(at[j]);
        }
        return values;
    };

    SearchOutcome outcome;
    outcome.values = start;
    if (max_evaluations == 0) return outcome;
    std::optional<std::vector<double>> r = errors(outcome.values);
    outcome.evaluations = 1;
    if (!r || r->empty()) return outcome;
    double sum = sum_of_squares(*r);
    outcome.residual = root_mean_square(*r);
    const std::size_t n = r->size();
    double damping = kFirstDamping;

    while (sum > 0.0 && outcome.evaluations < max_evaluations) {
        // Forward differences, backwards where the step would leave the bounds.
        std::vector<double> jacobian(n * k, 0.0);
        for (std::size_t j = 0; j < k; ++j) {
            if (outcome.evaluations >= max_evaluations) return outcome;
            std::vector<double> probe = u;
            const double h = u[j] + kDifferenceStep <= hi[j] ? kDifferenceStep : -kDifferenceStep;
            probe[j] += h;
            const std::optional<std::vector<double>> rj = errors(values_at(probe, outcome.values));
            ++outcome.evaluations;
            // A failed neighbour leaves the column zero: no step along it.
            if (!rj || rj->size() != n) continue;
            for (std::size_t i = 0; i < n; ++i) jacobian[i * k + j] = ((*rj)[i] - (*r)[i]) / h;
        }
        std::vector<double> normal(k * k, 0.0);
        std::vector<double> gradient(k, 0.0);
        for (std::size_t a = 0; a < k; ++a) {
            for (std::size_t i = 0; i < n; ++i) gradient[a] -= jacobian[i * k + a] * (*r)[i];
            for (std::size_t b = 0; b < k; ++b) {
                double s = 0.0;
                for (std::size_t i = 0; i < n; ++i) s += jacobian[i * k + a] * jacobian[i * k + b];
                normal[a * k + b] = s;
            }
        }

        // Damped steps until one lowers the residual.
        bool accepted = false;
        while (!accepted) {
            std::vector<double> damped = normal;
            for (std::size_t j = 0; j < k; ++j) damped[j * k + j] += damping * normal[j * k + j];
            const std::vector<double> step = solve_damped(std::move(damped), gradient);
            std::vector<double> next = u;
            double moved = 0.0;
            for (std::size_t j = 0; j < k; ++j) {
                next[j] = std::clamp(u[j] + step[j], lo[j], hi[j]);
                moved = std::max(moved, std::fabs(next[j] - u[j]));
            }
            if (!(moved > kSmallestMove)) return outcome;
            if (outcome.evaluations >= max_evaluations) return outcome;
            const std::vector<double> candidate = values_at(next, outcome.values);
            std::optional<std::vector<double>> rc = errors(candidate);
            ++outcome.evaluations;
            const double candidate_sum = rc && rc->size() == n ? sum_of_squares(*rc) : kFailedResidual;
            if (candidate_sum < sum) {
                u = std::move(next);
                r = std::move(rc);
                sum = candidate_sum;
                outcome.values = candidate;
                outcome.residual = root_mean_square(*r);
                damping = std::max(damping / 10.0, 1e-12);
                accepted = true;
            } else {
                damping *= 10.0;
                if (damping > kMaxDamping) return outcome;
            }
        }
    }
    return outcome;
}

namespace {

// The radical inverse of `index` in `base`: the Halton coordinate, in (0, 1)
// for index >= 1.
double radical_inverse(std::uint32_t index, std::uint32_t base) {
    double result = 0.0;
    double scale = 1.0;
    while (index > 0) {
        scale /= static_cast<double>(base);
        result += scale * static_cast<double>(index % base);
        index /= base;
    }
    return result;
}

}  // namespace

std::vector<std::vector<double>> spread_starts(std::span<const double> first, std::span<const ParameterBounds> bounds,
                                               std::uint32_t count) {
    constexpr std::uint32_t kPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19};
    const std::size_t k = std::min(first.size(), bounds.size());
    std::vector<std::vector<double>> starts;
    if (count == 0) return starts;
    std::vector<double> clamped(first.begin(), first.end());
    for (std::size_t j = 0; j < k; ++j) clamped[j] = std::clamp(clamped[j], bounds[j].lower, bounds[j].upper);
    starts.push_back(std::move(clamped));
    for (std::uint32_t s = 1; s < count; ++s) {
        std::vector<double> point(first.begin(), first.end());
        for (std::size_t j = 0; j < k; ++j) {
            const double u = radical_inverse(s, kPrimes[j % std::size(kPrimes)]);
            const double lo = std::log(bounds[j].lower);
            const double hi = std::log(bounds[j].upper);
            point[j] = std::clamp(std::exp(lo + u * (hi - lo)), bounds[j].lower, bounds[j].upper);
        }
        starts.push_back(std::move(point));
    }
    return starts;
}

SearchOutcome global_search(std::span<const double> first, std::span<const ParameterBounds> bounds,
                            const GlobalPlan& plan, const ErrorsFunction& errors, std::vector<SearchOutcome>* minima) {
    SearchOutcome best;
    std::uint32_t evaluations = 0;
    bool have = false;
    std::vector<SearchOutcome> found;
    const auto keep_best = [&](const SearchOutcome& outcome) {
        if (!have || outcome.residual < best.residual) {
            best = outcome;
            have = true;
        }
    };
    std::vector<std::vector<double>> starts = spread_starts(first, bounds, std::max<std::uint32_t>(plan.starts, 1));
    starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min<std::size_t>(plan.first_start, starts.size())));
    for (std::vector<double>& start : starts) {
        found.push_back(levenberg_marquardt(std::move(start), bounds, plan.evaluations_per_start, errors));
        evaluations += found.back().evaluations;
        keep_best(found.back());
        if (best.residual <= plan.good_enough) break;
    }
    // A start that used up its trials may still be on its way down a long
    // valley whose slope the few trials barely followed (a value the runs
    // hardly feel, traded against one they feel well): it goes on while it
    // keeps going down. One that stands where another went on already is
    // not followed twice.
    constexpr double kSamePlace = 0.01;  // ln units
    constexpr double kStillFalling = 0.9;
    std::vector<std::vector<double>> followed;
    for (SearchOutcome& outcome : found) {
        if (plan.chunk_evaluations == 0 || best.residual <= plan.good_enough) break;
        if (outcome.evaluations < plan.evaluations_per_start || !std::isfinite(outcome.residual)) continue;
        const bool twice = std::any_of(followed.begin(), followed.end(), [&](const std::vector<double>& at) {
            for (std::size_t j = 0; j < at.size() && j < outcome.values.size(); ++j) {
                if (!(std::fabs(std::log(outcome.values[j] / at[j])) < kSamePlace)) return false;
            }
            return true;
        });
        if (twice) continue;
        followed.push_back(outcome.values);
        for (std::uint32_t spent = 0; spent < plan.more_evaluations; spent += plan.chunk_evaluations) {
            SearchOutcome more = levenberg_marquardt(outcome.values, bounds, plan.chunk_evaluations, errors);
            evaluations += more.evaluations;
            const bool falling = more.residual < kStillFalling * outcome.residual;
            const bool ran_out = more.evaluations >= plan.chunk_evaluations;
            if (more.residual < outcome.residual) {
                outcome.values = std::move(more.values);
                outcome.residual = more.residual;
            }
            if (!falling || !ran_out) break;
        }
        keep_best(outcome);
    }
    if (minima != nullptr) minima->insert(minima->end(), found.begin(), found.end());
    if (plan.polish_evaluations > 0 && std::isfinite(best.residual)) {
        SearchOutcome polished = levenberg_marquardt(best.values, bounds, plan.polish_evaluations, errors);
        evaluations += polished.evaluations;
        if (polished.residual < best.residual) best = std::move(polished);
    }
    best.evaluations = evaluations;
    return best;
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
                           std::string_view unit, std::string_view flag, double spread) {
    out += "  ";
    out += pad_to_width(name, name_width);  // display columns: "cut_accel（X）" lines up with ASCII names
    out += ' ';
    if (!std::isnan(spread) && !(spread <= kUnmeasuredSpread)) {
        // The readings cannot pin it down: the file's value stays.
        out += "量不到 —— 設定檔保留 ";
        out += std::isfinite(value) ? format_shortest(value) : std::string("原值");
        out += '\n';
        return;
    }
    const std::string number = format_fixed(value, 4);
    for (std::size_t n = number.size(); n < 12; ++n) out += ' ';
    out += number;
    out += ' ';
    out += unit;
    if (!std::isnan(spread)) {
        out += "  ±";
        out += format_fixed(spread * 100.0, 1);
        out += " %";
        if (!(spread <= kLooseSpread)) out += " ⚠";
    }
    out += flag;
    out += '\n';
}

std::string_view boundary_flag(double value, ParameterBounds bounds) {
    if (value >= 0.999 * bounds.upper || value <= 1.001 * bounds.lower) {
        return "   ⚠ 貼邊界 —— 模型在用它補別的缺口，不要引用這個值";
    }
    return {};
}

}  // namespace tarn

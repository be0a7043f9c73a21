#pragma once
// The fitters' trials and searches: a trial times every run on the full
// estimate; the residual measures it against the measured times;
// Levenberg-Marquardt from starts spread over the bounds moves the values
// within them.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class Session;

// Installs the machine text on a Session and estimates every run on it, read
// as Fanuc programs whatever controller the file names (no trajectory, HTML
// or workbook): the total seconds per run, or nothing when
// the text does not read or a total is not a positive finite number.
// `session`: the one Session a fit keeps for all its trials, so that their
// runs reuse its buffers (the totals are those of a fresh Session); a fresh
// Session when absent.
std::optional<std::vector<double>> time_trial_runs(std::string_view machine_text, std::span<const std::string> runs,
                                                   Session* session = nullptr);

inline constexpr double kFailedResidual = std::numeric_limits<double>::infinity();

// Relative root-mean-square error in percent:
// sqrt(mean((100 * (p_i - m_i) / m_i)^2)). +infinity when the lists differ in
// length or are empty, when a measured time is not greater than zero, or when
// a prediction is not finite.
double relative_rmse(std::span<const double> measured, std::span<const double> predicted);

// relative_rmse of a trial's totals, +infinity when the trial failed.
double trial_residual(std::span<const double> measured, const std::optional<std::vector<double>>& predicted);

struct ParameterBounds {
    double lower = 0.0;
    double upper = 0.0;
};

struct SearchOutcome {
    std::vector<double> values;
    double residual = kFailedResidual;
    std::uint32_t evaluations = 0;
};


// The relative errors in percent, 100 * (p_i - m_i) / m_i, one per run;
// nothing where `relative_rmse` gives +infinity.
std::optional<std::vector<double>> relative_errors(std::span<const double> measured,
                                                   std::span<const double> predicted);

// Per-run relative errors of a trial at the given values; nothing when the
// trial fails.
using ErrorsFunction = std::function<std::optional<std::vector<double>>(std::span<const double>)>;

// Levenberg-Marquardt on the logarithms of the values: a forward-difference
// Jacobian of the errors, damped Gauss-Newton steps, every step clamped into
// the bounds. Stops at a zero residual, when a step no longer moves any value,
// when the damping gives up, or after `max_evaluations` calls of `errors`
// (the start values included). The residual is the root of the mean squared
// error, as `relative_rmse` has it; +infinity when the start cannot be timed.
SearchOutcome levenberg_marquardt(std::vector<double> start, std::span<const ParameterBounds> bounds,
                                  std::uint32_t max_evaluations, const ErrorsFunction& errors);

// The starts of a search over the whole bounds: `first` (clamped into the
// bounds), then `count` - 1 points of a Halton sequence laid out on the
// logarithms of the bounds, so that every decade of a wide range gets its
// share. Deterministic: the same bounds give the same starts.
std::vector<std::vector<double>> spread_starts(std::span<const double> first, std::span<const ParameterBounds> bounds,
                                               std::uint32_t count);

// How hard a search over the whole bounds tries.
struct GlobalPlan {
    std::uint32_t starts = 8;                  // `first` included
    std::uint32_t evaluations_per_start = 60;  // Levenberg-Marquardt from each start
    std::uint32_t polish_evaluations = 60;     // once more from the best
    // A start still going down when its trials ran out (a long, gently
    // sloping valley) goes on, `chunk_evaluations` at a time, while a chunk
    // lowers its residual by a tenth, up to `more_evaluations` in all.
    std::uint32_t chunk_evaluations = 20;
    std::uint32_t more_evaluations = 120;
    // A start whose residual gets down to this is taken without trying the
    // later starts: the readings' rounding explains the rest of the misfit.
    double good_enough = 0.0;
    // The starts before this one are left out: a search that tried them
    // already goes on with the later ones of the same sequence.
    std::uint32_t first_start = 0;
};

// For the other orders of refused readings, which need only tell whether
// they fit: half the starts, no polish.
inline constexpr GlobalPlan kRetryPlan{4, 50, 0, 0, 0, 0.0};

// Levenberg-Marquardt from every start of `spread_starts` (up to the first
// that is good enough), the best kept (a later start replaces it only with a
// strictly smaller residual, so ties keep the earlier one), then refined once
// more. A start that stops in a local
// minimum cannot hide the global one as long as another start lies in its
// valley. The count holds every evaluation.
// `minima`, when given, receives the refined result of every start tried.
SearchOutcome global_search(std::span<const double> first, std::span<const ParameterBounds> bounds,
                            const GlobalPlan& plan, const ErrorsFunction& errors,
                            std::vector<SearchOutcome>* minima = nullptr);

}  // namespace tarn

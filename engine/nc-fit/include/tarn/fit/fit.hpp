#pragma once
// Fitting machine timing values to cycle times measured on the real machine.
//
// Three fitters (rapid, cutting, arc) tune values of a machine file until the
// estimator reproduces the times measured for a set of probe runs. They never
// model the probe programs themselves: every trial writes the trial values
// into the caller's machine text, installs it on a fresh Session and runs the
// full estimate on every run, so the fitted values are the ones for which
// this estimator matches the measurements.
//
// Everything here is a pure function of its inputs: no file is read or
// written, and nothing is carried from one trial to the next.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/result.hpp"

namespace tarn {

class Session;

// ---- Probe runs ---------------------------------------------------------------

// The program that begins with `name` (such as "O4101") at the start of a
// line of the probe text, up to but not including the first line feed that
// is directly followed by "%" (or to the end of the text). The name matches
// as a prefix: a line beginning with O41015 also starts O4101. Error:
// "找不到行首的 {name}".
Result<std::string> find_probe_program(std::string_view probe, std::string_view name);

// Every line that begins (after leading white space) with "#500 =" becomes
// "#500 = {travel} (CLEAR TRAVEL IN X, MM)\n", the travel in its shortest
// plain decimal form; all other lines are copied byte for byte.
std::string insert_travel(std::string_view program, double travel);

// The run texts of the P4 (10 runs), P5 (12) and P7 (6) probe files, in the
// order of the measured times: "%\n{driver}\n%\n{sub}\n%\n" for every driver
// number d, with the travel inserted into the driver and the subprogram
// d + 10 unchanged. Error: that of the first program not found.
Result<std::vector<std::string>> build_p4_runs(std::string_view probe, double travel);
Result<std::vector<std::string>> build_p5_runs(std::string_view probe, double travel);
Result<std::vector<std::string>> build_p7_runs(std::string_view probe, double travel);

inline constexpr std::size_t kRapidRunCount = 10;
inline constexpr std::size_t kCutRunCount = 12;
inline constexpr std::size_t kArcRunCount = 6;

// ---- Trials, residual and search ---------------------------------------------

// Installs the machine text on a Session and estimates every run on it (no
// trajectory, HTML or workbook): the total seconds per run, or nothing when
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

using ResidualFunction = std::function<double(std::span<const double>)>;

// Multiplicative coordinate search: from the start values, `passes` passes
// over the parameters, each trying a step up and a step down of the current
// relative step (first e^0.3, halved after every pass that accepted nothing),
// clamped into the bounds. A candidate that does not move its parameter is
// skipped without evaluation; one is accepted only when its residual is
// strictly smaller. The count includes the evaluation of the start values.
SearchOutcome coordinate_search(std::vector<double> start, std::span<const ParameterBounds> bounds,
                                std::uint32_t passes, const ResidualFunction& residual);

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

// ---- Fitters ------------------------------------------------------------------

// A fitter's result, owned by the caller.
struct FitReport {
    std::string machine_text;  // the fitted values written in, [[measured]] records appended
    std::string report;        // lines ending with a line feed
    double residual = kFailedResidual;  // percent
    std::uint32_t evaluations = 0;
    bool cascades_differ = false;  // rapid fit only
};

// "程式與讀數的個數對不上：{runs} 支程式、{expected} 個秒數".
std::string run_count_error(std::size_t runs, std::size_t expected);

// The one-parameter report line shared by the fitters: two blanks, the name
// padded to `name_width` display columns, the value with 4 decimals in 12
// characters, the unit and the flag text.
void append_parameter_line(std::string& out, std::string_view name, std::size_t name_width, double value,
                           std::string_view unit, std::string_view flag);

// "   ⚠ 貼邊界 —— ..." when the value lies at or above 0.999 x the upper
// bound or at or below 1.001 x the lower bound; otherwise empty.
std::string_view boundary_flag(double value, ParameterBounds bounds);

// ---- Rapid fit: rapid_velocity, rapid_accel, rapid_in_position_time, jerk --
// ---- and the cascades of the continuous and exact_stop motion models -------

inline constexpr std::size_t kRapidParameterCount = 4;

// Fits the ten P4 runs: the four cascade pairs (1,1), (1,2), (2,1), (2,2)
// each searched from the start values, the best pair searched once more.
Result<FitReport> fit_rapid(std::string_view machine_text, std::span<const std::string> runs,
                            std::span<const double> measured);

// One coordinate search from the start values on a text whose cascades are
// already set; nothing when the start values cannot be timed.
std::optional<SearchOutcome> search_rapid_fit(std::string_view machine_text, std::span<const std::string> runs,
                                              std::span<const double> measured, Session* session = nullptr);

// The four rapid values written into the text, then timed.
std::optional<std::vector<double>> rapid_trial_machine(std::string_view machine_text, std::span<const std::string> runs,
                                                       std::span<const double> values, Session* session = nullptr);

// The residual of `write_rapid_fit` of the values, +infinity when it fails.
double time_rapid_trial(std::string_view machine_text, std::span<const std::string> runs,
                        std::span<const double> measured, std::span<const double> values,
                        Session* session = nullptr);

// The four values written (velocity, acceleration and jerk in every entry,
// the settling time at the top) and their [[measured]] records appended.
std::string write_rapid_fit(std::string_view machine_text, std::span<const double> values);

// The report of a rapid fit with cascades (continuous, exact_stop).
std::string rapid_fit_report(std::span<const double> values, std::uint8_t continuous, std::uint8_t exact_stop,
                             double residual);

// ---- Cut fit: cut_accel (scaled in every entry), corner_axis_velocity_delta
// ---- of the continuous model, in_position_time of the exact_stop model -----

inline constexpr std::size_t kCutParameterCount = 3;

// The caller's machine text and the `cut_accel` of its first axis entry.
struct CutContext {
    std::string_view machine_text;
    double base_accel = 0.0;
};

// The `cut_accel` of the first [[axes]] entry: "設定檔裡找不到 [[axes]] 的
// cut_accel" when it has none that reads, "設定檔的 cut_accel 是 {} —— 不能當縮放基準"
// when it is not greater than zero.
Result<double> read_base_accel(std::string_view machine_text);

Result<FitReport> fit_cut(std::string_view machine_text, std::span<const std::string> runs,
                          std::span<const double> measured);

std::optional<std::vector<double>> time_cut_trial(const CutContext& context, std::span<const std::string> runs,
                                                  std::span<const double> values, Session* session = nullptr);

// The three values written, always from the caller's text, and their
// [[measured]] records appended.
std::string write_cut_fit(const CutContext& context, std::span<const double> values);

std::string cut_fit_report(std::span<const double> values, double base_accel, double residual);

// ---- Arc fit: arc_accel_clamp and arc_min_feedrate of every motion model ---

inline constexpr std::size_t kArcParameterCount = 2;

// Sweeps the feed floor over its range, refines both values together and
// tests whether the runs respond to the floor at all; an unmeasured floor is
// reported and left as the file has it.
Result<FitReport> fit_arc(std::string_view machine_text, std::span<const std::string> runs,
                          std::span<const double> measured);

std::optional<std::vector<double>> time_arc_trial(std::string_view machine_text, std::span<const std::string> runs,
                                                  std::span<const double> values, Session* session = nullptr);

std::string arc_fit_report(std::span<const double> values, bool floor_measured, double residual);

}  // namespace tarn

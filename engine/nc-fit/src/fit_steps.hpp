#pragma once
// The fitters' steps: the report lines they share, and each fitter's
// search, written values and report. Internal to nc-fit (and its tests).

#include <array>
#include <cstddef>
#include <functional>
#include <vector>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/fit/fit.hpp"

namespace tarn {

// "程式與讀數的個數對不上：{runs} 支程式、{expected} 個秒數".
std::string run_count_error(std::size_t runs, std::size_t expected);

// The one-parameter report line shared by the fitters: two blanks, the name
// padded to `name_width` display columns, the value with 4 decimals in 12
// characters, the unit and the flag text.
// With a finite `spread` (relative), "  ±0.4 %" follows the unit, and
// " ⚠" above 20 %.
void append_parameter_line(std::string& out, std::string_view name, std::size_t name_width, double value,
                           std::string_view unit, std::string_view flag,
                           double spread = std::numeric_limits<double>::quiet_NaN());

// "   ⚠ 貼邊界 —— ..." when the value lies at or above 0.999 x the upper
// bound or at or below 1.001 x the lower bound; otherwise empty.
std::string_view boundary_flag(double value, ParameterBounds bounds);

// ---- Checks every fit passes --------------------------------------------------

// A run as the report names it: "O5101", "G61".
struct RunLabel {
    std::string_view name;
    std::string_view mode;
};

// The run whose fitted time is relatively furthest from its measurement.
std::size_t worst_run(std::span<const double> measured, std::span<const double> fitted);

// The per-run table: program, G61/G64, measured, fitted and the difference
// in percent, the worst run marked; a blank line after it.
void append_run_table(std::string& out, std::span<const RunLabel> labels, std::span<const double> measured,
                      std::span<const double> fitted);

// The run totals at some values; nothing when a trial fails.
using TotalsFunction = std::function<std::optional<std::vector<double>>(std::span<const double>)>;

// The relative standard uncertainty of each value (ln units; +infinity
// when the runs do not determine it): from the Jacobian of the run totals
// with respect to ln(value) at `values`, each run weighted by the rounding
// of its reading (resolution / sqrt(12)). k more trials.
std::vector<double> value_spreads(std::span<const double> values, std::span<const ParameterBounds> bounds,
                                  std::span<const double> fitted, std::span<const double> resolution,
                                  const TotalsFunction& totals);

// The refusal rules every fitter shares: the residual, then a value at its
// bound.
FitRefusal judge_fit(double residual, std::span<const double> values, std::span<const ParameterBounds> bounds);

// The readings in `order` (two groups of equal size).
std::vector<double> reordered(std::span<const double> readings, ReadingOrder order);

// Whether the fit accepts the readings in that order.
using OrderCheck = std::function<bool(std::span<const double>)>;

// The first of the other orders that the fit accepts, NoneFits without one.
ReadingOrder other_order(std::span<const double> measured, const OrderCheck& fits);

// The cascades (continuous, exact_stop) the machine file names; nothing when
// either model is missing.
std::optional<std::array<std::uint8_t, 2>> file_cascades(std::string_view machine_text);

// ---- Rapid fit ---------------------------------------------------------------

inline constexpr std::size_t kRapidParameterCount = 4;

// One coordinate search from the start values on a text whose cascades are
// already set; nothing when the start values cannot be timed.
std::optional<SearchOutcome> search_rapid_fit(std::string_view machine_text, std::span<const std::string> runs,
                                              std::span<const double> measured, Session* session = nullptr);

// The residual of `write_rapid_fit` of the values, +infinity when it fails.
double time_rapid_trial(std::string_view machine_text, std::span<const std::string> runs,
                        std::span<const double> measured, std::span<const double> values,
                        Session* session = nullptr);

// The four values written (velocity, acceleration and jerk in every entry,
// the settling time at the top) and their [[measured]] records appended.
std::string write_rapid_fit(std::string_view machine_text, std::span<const double> values);

// Both stages of a rapid fit on the readings: the best cascade pair
// (continuous, exact_stop), the text with it set, and its final search.
struct RapidSearch {
    std::array<std::uint8_t, 2> cascades{};
    std::string text;
    SearchOutcome search;
    std::uint32_t evaluations = 0;
};
// Without `final_stage` the best pair's own search stands as the result.
std::optional<RapidSearch> search_rapid(std::string_view machine_text, std::span<const std::string> runs,
                                        std::span<const double> measured, Session& session, bool final_stage = true);

// The report of a rapid fit with cascades (continuous, exact_stop).
std::string rapid_fit_report(std::span<const double> values, std::uint8_t continuous, std::uint8_t exact_stop,
                             double residual, std::span<const double> spreads = {});

// ---- Cut fit -----------------------------------------------------------------

inline constexpr std::size_t kCutParameterCount = 3;

// The three values written, always from the caller's text, and their
// [[measured]] records appended.
std::string write_cut_fit(const CutContext& context, std::span<const double> values);

// Levenberg-Marquardt and the coordinate search from the start values on
// the readings; the better of the two. For a `retry` (another order of
// refused readings) the damped search alone decides when it accepts, or
// when it stays beyond twice the accepted residual.
SearchOutcome search_cut(const CutContext& context, std::span<const std::string> runs,
                         std::span<const double> measured, Session& session, bool retry = false);

std::string cut_fit_report(std::span<const double> values, double base_accel, double residual,
                           std::span<const double> spreads = {});

// ---- Arc fit -----------------------------------------------------------------

inline constexpr std::size_t kArcParameterCount = 2;

// An unmeasured floor shows "沒量到 —— 設定檔保留 {kept_floor}".
std::string arc_fit_report(std::span<const double> values, bool floor_measured, double residual,
                           std::span<const double> spreads = {},
                           double kept_floor = std::numeric_limits<double>::quiet_NaN());

}  // namespace tarn
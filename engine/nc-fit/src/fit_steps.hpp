#pragma once
// The fitters' steps: the report lines they share, and each fitter's
// search, written values and report. Internal to nc-fit (and its tests).

#include <cstddef>
#include <cstdint>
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
void append_parameter_line(std::string& out, std::string_view name, std::size_t name_width, double value,
                           std::string_view unit, std::string_view flag);

// "   ⚠ 貼邊界 —— ..." when the value lies at or above 0.999 x the upper
// bound or at or below 1.001 x the lower bound; otherwise empty.
std::string_view boundary_flag(double value, ParameterBounds bounds);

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

// The report of a rapid fit with cascades (continuous, exact_stop).
std::string rapid_fit_report(std::span<const double> values, std::uint8_t continuous, std::uint8_t exact_stop,
                             double residual);

// ---- Cut fit -----------------------------------------------------------------

inline constexpr std::size_t kCutParameterCount = 3;

// The three values written, always from the caller's text, and their
// [[measured]] records appended.
std::string write_cut_fit(const CutContext& context, std::span<const double> values);

std::string cut_fit_report(std::span<const double> values, double base_accel, double residual);

// ---- Arc fit -----------------------------------------------------------------

inline constexpr std::size_t kArcParameterCount = 2;

std::string arc_fit_report(std::span<const double> values, bool floor_measured, double residual);

}  // namespace tarn
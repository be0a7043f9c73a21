// Whole fits on tiny probe files: times estimated from a known machine are
// fitted from the start values again. Labelled "slow" in CTest: each fit
// runs a few thousand estimates.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../fit_fixture.hpp"
#include "tarn/calibrate/apply.hpp"
#include "tarn/session/fit.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

using testing::fit_machine;

// Turns estimated totals into the "measurements" a fit is given. EXPECT is used because an ASSERT
// cannot return from a function with a result; if timing fails, the test is already marked failed
// and the fit receives an empty vector.
std::vector<double> measured_on(const std::string& machine, const std::vector<std::string>& runs) {
    const auto totals = time_trial_runs(machine, runs);
    EXPECT_TRUE(totals.has_value());
    return totals.value_or(std::vector<double>{});
}

// The second edit starts from the text the first one returned, so both cascade values end up in
// one machine text.
std::string with_cascades(const std::string& text, std::uint8_t c, std::uint8_t e) {
    return set_cascade(set_cascade(text, "continuous", c).text, "exact_stop", e).text;
}

// The values a fit reports, read back from its report's parameter lines.
[[maybe_unused]] double reported_value(const std::string& report, std::string_view name) {
    // The two spaces before and one after the name keep it from matching inside a longer parameter
    // name. A missing name gives -1.0.
    const std::size_t at = report.find("  " + std::string(name) + " ");
    if (at == std::string::npos) return -1.0;
    const std::size_t line_end = report.find('\n', at);
    // The cut starts at the space after the name; stod skips that space and stops at the first
    // character that is not part of the number. Without a closing line feed the length is
    // oversized and substr clamps it.
    const std::string line = report.substr(at + 2 + name.size(), line_end - at - 2 - name.size());
    return std::stod(line);
}

// The runs are timed with cascades 2 and 1, but the fit gets the unedited base text, so it has to
// find the difference from the times alone.
TEST(FitRecovery, RapidWithDifferentCascades) {
    const auto runs = build_p4_runs(testing::tiny_p4(), 500.0).value();
    const std::vector<double> truth{30000.0, 2000.0, 0.05, 40000.0};
    const std::string base = fit_machine();
    const auto measured = measured_on(write_rapid_fit(with_cascades(base, 2, 1), truth), runs);
    const auto fit = fit_rapid(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    std::printf("%s evaluations %u\n", fit->report.c_str(), fit->evaluations);
    // The test bounds how well the times are reproduced, not how close each parameter comes to the
    // truth.
    EXPECT_LT(fit->residual, 0.5);
    EXPECT_TRUE(fit->cascades_differ);
}

TEST(FitRecovery, Cut) {
    const auto runs = build_p5_runs(testing::tiny_p5(), 200.0).value();
    const std::string base = fit_machine();
    // The 1500.0 goes only into writing the true machine; fit_cut receives just the base text, the
    // runs and the times.
    const CutContext truth_context{base, 1500.0};
    const std::vector<double> truth{2500.0, 900.0, 0.03};
    const auto measured = measured_on(write_cut_fit(truth_context, truth), runs);
    const auto fit = fit_cut(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    std::printf("%s evaluations %u\n", fit->report.c_str(), fit->evaluations);
    EXPECT_LT(fit->residual, 0.5);
}

TEST(FitRecovery, ArcMeasuredFloor) {
    const auto runs = build_p7_runs(testing::tiny_p7(), 200.0).value();
    const std::string base = fit_machine();
    const std::array<double, 2> truth{1000.0, 2400.0};
    // Both arc keys are edited in sequence on the same text, so the timed machine carries both
    // true values while the fit starts from base.
    std::string truth_text = set_section_key(base, "arc_accel_clamp", truth[0], 6, std::nullopt).text;
    truth_text = set_section_key(truth_text, "arc_min_feedrate", truth[1], 6, std::nullopt).text;
    const auto measured = measured_on(truth_text, runs);
    const auto fit = fit_arc(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    std::printf("%s evaluations %u\n", fit->report.c_str(), fit->evaluations);
    EXPECT_LT(fit->residual, 0.5);
}

}  // namespace
}  // namespace tarn

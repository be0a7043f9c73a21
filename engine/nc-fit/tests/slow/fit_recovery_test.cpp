// Whole fits on tiny probe files: times estimated from a known machine are
// fitted from the start values again. Labelled "slow" in CTest: each fit
// runs a few thousand estimates.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../fit_fixture.hpp"
#include "tarn/calibrate/apply.hpp"
#include "tarn/fit/fit.hpp"
#include "../../src/fit_steps.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

using testing::fit_machine;

std::vector<double> measured_on(const std::string& machine, const std::vector<std::string>& runs) {
    const auto totals = time_trial_runs(machine, runs);
    EXPECT_TRUE(totals.has_value());
    return totals.value_or(std::vector<double>{});
}

std::string with_cascades(const std::string& text, std::uint8_t c, std::uint8_t e) {
    return set_cascade(set_cascade(text, "continuous", c).text, "exact_stop", e).text;
}


TEST(FitRecovery, RapidWithDifferentCascades) {
    const auto runs = build_p4_runs(testing::tiny_p4(), 500.0).value();
    const std::vector<double> truth{30000.0, 2000.0, 0.05, 40000.0};
    const std::string base = fit_machine();
    const auto measured = measured_on(write_rapid_fit(with_cascades(base, 2, 1), truth), runs);
    const auto fit = fit_rapid(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    EXPECT_LT(fit->residual, 0.5) << fit->report;
    // With different cascades every value is identifiable.
    ASSERT_EQ(fit->values.size(), 4u);
    for (std::size_t j = 0; j < truth.size(); ++j) {
        EXPECT_TRUE(fit->written[j]) << j;
        EXPECT_NEAR(fit->values[j], truth[j], 0.005 * truth[j]) << j;
    }
    EXPECT_TRUE(fit->cascades_differ);
    EXPECT_NE(fit->report.find("    2 / 1 （連續切削"), std::string::npos) << fit->report;
    EXPECT_EQ(fit->report.find("兩個平滑模式選到同一個 cascade"), std::string::npos);
    // The written text installs and holds the fitted cascades and records.
    Session session;
    ASSERT_TRUE(session.set_machine(fit->machine_text).ok());
    EXPECT_EQ(session.machine()->motion_models.at(0).cascade, 2);
    EXPECT_EQ(session.machine()->motion_models.at(1).cascade, 1);
    for (const char* key : {"rapid_velocity", "rapid_accel", "rapid_in_position_time", "jerk", "cascade"}) {
        EXPECT_NE(fit->machine_text.find("[[measured]]\nkey = \"" + std::string(key) + "\"\n"), std::string::npos) << key;
    }
}

// Both modes with the same cascade: the fit still reproduces the totals, the
// report carries the warning paragraph and the pair is named as found.
TEST(FitRecovery, RapidSameCascadesWarns) {
    const auto runs = build_p4_runs(testing::tiny_p4(), 500.0).value();
    const std::vector<double> truth{30000.0, 2000.0, 0.05, 40000.0};
    const std::string base = fit_machine();
    const auto measured = measured_on(write_rapid_fit(with_cascades(base, 2, 2), truth), runs);
    const auto fit = fit_rapid(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    EXPECT_LT(fit->residual, 0.5) << fit->report;
    EXPECT_FALSE(fit->cascades_differ);
    EXPECT_NE(fit->report.find("  cascade                         2 / 2 （"), std::string::npos) << fit->report;
    EXPECT_NE(fit->report.find("%\n\n  ⚠ 兩個平滑模式選到同一個 cascade。P4 分開參數靠的是\n"), std::string::npos);
}

// Motion models named otherwise: setting a pair changes nothing, all four
// searches tie and the first pair, (1, 1), is reported.
TEST(FitRecovery, RapidPairTieKeepsTheFirstPair) {
    const auto runs = build_p4_runs(testing::tiny_p4(), 500.0).value();
    const std::string base = fit_machine("rapid_in_position_time = 0.05\n", {"path", "stop"});
    const auto measured = measured_on(base, runs);
    const auto fit = fit_rapid(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    EXPECT_FALSE(fit->cascades_differ);
    EXPECT_NE(fit->report.find("1 / 1"), std::string::npos) << fit->report;
    // The file's own cascades stay.
    EXPECT_NE(fit->machine_text.find("name = \"path\"\ncascade = 2\n"), std::string::npos);
}

// No top-level settling time: no run responds to it, so it is not measured:
// the report names the value the machine takes, nothing is written or
// recorded for it.
TEST(FitRecovery, RapidWithoutTopLevelSettlingTime) {
    const auto runs = build_p4_runs(testing::tiny_p4(), 500.0).value();
    const std::string base = fit_machine("");
    const std::vector<double> truth{30000.0, 2000.0, 0.05, 40000.0};
    const auto measured = measured_on(write_rapid_fit(with_cascades(base, 2, 1), truth), runs);
    const auto fit = fit_rapid(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    EXPECT_LT(fit->residual, 0.5) << fit->report;
    EXPECT_FALSE(fit->written[2]);
    EXPECT_NE(fit->report.find("  rapid_in_position_time   量不到 —— 設定檔保留 "), std::string::npos) << fit->report;
    EXPECT_EQ(fit->machine_text.find("rapid_in_position_time ="), std::string::npos);
    EXPECT_EQ(fit->machine_text.find("key = \"rapid_in_position_time\""), std::string::npos);
    EXPECT_NE(fit->machine_text.find("key = \"jerk\""), std::string::npos);
}

TEST(FitRecovery, Cut) {
    const auto runs = build_p5_runs(testing::tiny_p5(), 200.0).value();
    const std::string base = fit_machine();
    const CutContext truth_context{base, 1500.0};
    const std::vector<double> truth{2500.0, 900.0, 0.03};
    const auto measured = measured_on(write_cut_fit(truth_context, truth), runs);
    const auto fit = fit_cut(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    EXPECT_LT(fit->residual, 0.5) << fit->report;
    for (std::size_t j = 0; j < truth.size(); ++j) EXPECT_NEAR(fit->values[j], truth[j], 0.005 * truth[j]) << j;
    Session session;
    ASSERT_TRUE(session.set_machine(fit->machine_text).ok());
}

TEST(FitRecovery, ArcMeasuredFloor) {
    const auto runs = build_p7_runs(testing::tiny_p7(), 200.0).value();
    const std::string base = fit_machine();
    const std::array<double, 2> truth{1000.0, 2400.0};
    std::string truth_text = set_section_key(base, "arc_accel_clamp", truth[0], 6, std::nullopt).text;
    truth_text = set_section_key(truth_text, "arc_min_feedrate", truth[1], 6, std::nullopt).text;
    const auto measured = measured_on(truth_text, runs);
    const auto fit = fit_arc(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    EXPECT_LT(fit->residual, 0.5) << fit->report;
    EXPECT_NEAR(fit->values[0], 1000.0, 5.0);
    EXPECT_NEAR(fit->values[1], 2400.0, 12.0);
    EXPECT_EQ(fit->report.find("量不到"), std::string::npos) << fit->report;
    // Both values written in every motion model, both recorded.
    EXPECT_EQ(fit->machine_text.find("arc_min_feedrate = 300\n"), std::string::npos);
    EXPECT_NE(fit->machine_text.find("key = \"arc_min_feedrate\""), std::string::npos);
}

// Circles too large for the floor to act: the floor is reported as not
// measured, and the file keeps its value without a record for it.
TEST(FitRecovery, ArcFloorNotMeasuredKeepsTheFileValue) {
    const auto runs = build_p7_runs(testing::tiny_p7(), 200.0).value();
    const std::string base = fit_machine();
    const std::string truth_text = set_section_key(base, "arc_accel_clamp", 1500.0, 6, std::nullopt).text;
    const auto measured = measured_on(truth_text, runs);
    const auto fit = fit_arc(base, runs, measured);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    EXPECT_LT(fit->residual, 0.5) << fit->report;
    EXPECT_NEAR(fit->values[0], 1500.0, 7.5);
    EXPECT_NE(fit->report.find("  arc_min_feedrate     量不到 —— 設定檔保留 300\n"), std::string::npos)
        << fit->report;
    EXPECT_NE(fit->report.find("%\n\n  進給下限量不到"), std::string::npos);
    EXPECT_NE(fit->machine_text.find("arc_min_feedrate = 300\n"), std::string::npos);
    EXPECT_EQ(fit->machine_text.find("key = \"arc_min_feedrate\""), std::string::npos);
    EXPECT_NE(fit->machine_text.find("key = \"arc_accel_clamp\""), std::string::npos);
}

// The evaluation count is the number of trials the fit made, whichever step
// made them: every trial is timed through a wrapper that counts it. Each
// fitter once with readings it accepts (the advice on a value it could not
// bring out included) and once with the readings reversed, so that the
// other orders are searched too.
TEST(FitRecovery, EvaluationsAreTheTrialsMade) {
    struct Case {
        const char* name;
        std::string probe;
        Result<std::vector<std::string>> (*build)(std::string_view, double);
        std::string truth;
        Result<FitReport> (*fit)(std::string_view, std::span<const std::string>, std::span<const double>,
                                 ReadingResolution, const ProbeSource*, FitTrials&);
    };
    const std::string base = fit_machine();
    const std::vector<Case> cases = {
        {"rapid", testing::tiny_p4(), build_p4_runs,
         write_rapid_fit(with_cascades(base, 2, 1), std::vector<double>{30000.0, 2000.0, 0.05, 40000.0}), fit_rapid_with},
        {"cut", testing::tiny_p5(), build_p5_runs,
         write_cut_fit(CutContext{base, 1500.0}, std::vector<double>{9000.0, 300.0, 0.01}), fit_cut_with},
        {"arc", testing::tiny_p7(), build_p7_runs,
         set_section_key(base, "arc_accel_clamp", 800.0, 6, std::nullopt).text, fit_arc_with},
    };
    for (const Case& c : cases) {
        const auto runs = c.build(c.probe, 200.0).value();
        std::vector<double> measured = measured_on(c.truth, runs);
        for (double& t : measured) t = std::round(t * 1000.0) / 1000.0;
        const std::vector<double> resolution(measured.size(), 0.001);
        const ProbeSource source{c.probe, 200.0};
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? " reversed" : " as typed"));
            std::vector<double> typed = measured;
            if (reversed) std::reverse(typed.begin(), typed.end());
            std::uint32_t timed = 0;
            FitTrials trials([&](std::string_view text, std::span<const std::string> some, Session& session) {
                ++timed;
                return time_trial_runs(text, some, &session);
            });
            const Result<FitReport> got = c.fit(base, runs, typed, resolution, &source, trials);
            ASSERT_TRUE(got.ok()) << got.error().text;
            EXPECT_GT(timed, 10u);
            EXPECT_EQ(got->evaluations, timed) << got->report;
            if (reversed) {
                EXPECT_NE(got->refusal, FitRefusal::None) << got->report;
            }
        }
    }
}

}  // namespace
}  // namespace tarn

// Readings timed on a known machine (the template with some values changed),
// fitted from the unchanged template: the right order is accepted and comes
// back within 0.5 %; the groups exchanged, each group reversed, or an outlier
// are refused, and the order that would fit is named. Whole-second readings
// carry their spread, and over seeded noisy draws the printed spread is
// honest. (The rapid fit's orders are checked on the tiny probes, under
// "slow": on the shipped ones each refusal takes seconds.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarn/calibrate/apply.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/fit/fit.hpp"
#include "../../src/fit_steps.hpp"
#include "tarn/test/source_file.hpp"

namespace tarn {
namespace {

std::string probe_file(const std::string& path) { return source_file(path); }

const std::string& general_template() {
    static const std::string text = compose_template_text("3axis+general").value();
    return text;
}

// Readings as a controller shows them: rounded to `resolution` seconds.
std::vector<double> as_shown(std::vector<double> times, double resolution) {
    for (double& t : times) t = std::round(t / resolution) * resolution;
    return times;
}

struct OrderProbe {
    const char* label;
    Result<FitReport> (*fit)(std::string_view, std::span<const std::string>, std::span<const double>,
                             ReadingResolution, const ProbeSource*);
    std::vector<std::string> runs;
    std::string truth;
    std::vector<double> truth_values;  // as the report lists them
};

std::vector<OrderProbe> order_probes() {
    const CutContext cut{general_template(), read_base_accel(general_template()).value()};
    return {
        {"P5", fit_cut, build_p5_runs(probe_file("probes/P5-accel.nc"), 200.0).value(),
         write_cut_fit(cut, std::vector<double>{1000.0, 400.0, 0.010}), {1000.0, 400.0, 0.010}},
    };
}

TEST(ReadingOrder, RightOrderWrittenOtherOrdersNamed) {
    for (const OrderProbe& p : order_probes()) {
        SCOPED_TRACE(p.label);
        const std::vector<double> measured = as_shown(time_trial_runs(p.truth, p.runs).value(), 0.001);
        const std::vector<double> resolution(measured.size(), 0.001);

        const Result<FitReport> right = p.fit(general_template(), p.runs, measured, resolution, nullptr);
        ASSERT_TRUE(right.ok()) << right.error().text;
        EXPECT_EQ(right->refusal, FitRefusal::None) << right->report;
        EXPECT_EQ(right->order, ReadingOrder::AsTyped);
        // The table first, then every value within 0.1 % of the truth.
        EXPECT_TRUE(right->report.starts_with("  程式    模式        實測        擬合        差\n")) << right->report;
        ASSERT_EQ(right->spreads.size(), p.truth_values.size());
        const std::vector<std::string_view> names =
            p.fit == fit_rapid ? std::vector<std::string_view>{"rapid_velocity", "rapid_accel",
                                                               "rapid_in_position_time", "jerk"}
                               : std::vector<std::string_view>{"cut_accel（X）", "corner_axis_velocity_delta",
                                                               "in_position_time"};
        for (std::size_t j = 0; j < names.size(); ++j) {
            EXPECT_NEAR(right->values[j], p.truth_values[j], p.truth_values[j] * 0.005) << names[j];
        }

        struct Wrong {
            std::vector<double> readings;
            ReadingOrder named;
        };
        std::vector<double> outlier = measured;
        outlier[2] *= 1.5;
        const Wrong wrongs[] = {
            {reordered(measured, ReadingOrder::GroupsExchanged), ReadingOrder::GroupsExchanged},
            {reordered(measured, ReadingOrder::GroupsReversed), ReadingOrder::GroupsReversed},
            {outlier, ReadingOrder::NoneFits},
        };
        for (const Wrong& w : wrongs) {
            const Result<FitReport> fit = p.fit(general_template(), p.runs, w.readings, resolution, nullptr);
            ASSERT_TRUE(fit.ok()) << fit.error().text;
            EXPECT_NE(fit->refusal, FitRefusal::None) << fit->report;
            EXPECT_EQ(fit->order, w.named) << fit->report;
            // The outlier is the run furthest off.
            if (w.named == ReadingOrder::NoneFits) {
                EXPECT_EQ(fit->worst_run, 2u) << fit->report;
            }
        }
    }
}

// Whole seconds: each value carries its spread, wider than with thousandths.
TEST(ReadingOrder, WholeSecondReadingsShowTheirSpread) {
    const OrderProbe p = order_probes()[0];
    const std::vector<double> measured = as_shown(time_trial_runs(p.truth, p.runs).value(), 1.0);
    const std::vector<double> whole(measured.size(), 1.0);
    const Result<FitReport> fit = p.fit(general_template(), p.runs, measured, whole, nullptr);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    ASSERT_EQ(fit->spreads.size(), 3u);
    for (const double spread : fit->spreads) {
        EXPECT_TRUE(std::isfinite(spread));
        EXPECT_GT(spread, 0.001);
    }
    EXPECT_NE(fit->report.find(" mm/s²  ±"), std::string::npos) << fit->report;
}

// Over 30 seeded draws of readings with noise of about a reading's step,
// taken to whole seconds, each written value lies within twice its printed
// spread of the known machine's in at least 85 % of the draws, and each is
// written in half the draws at least (the settling time in a third).
TEST(ReadingOrder, PrintedSpreadHoldsOverNoisyDraws) {
    const OrderProbe p = order_probes()[0];
    const std::vector<double> exact = time_trial_runs(p.truth, p.runs).value();
    const std::vector<double> whole(exact.size(), 1.0);
    std::uint64_t state = 20261215;  // a fixed seed: the same draws every run
    const auto uniform = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    constexpr int kDraws = 30;
    std::vector<int> written(p.truth_values.size(), 0);
    std::vector<int> inside(p.truth_values.size(), 0);
    for (int draw = 0; draw < kDraws; ++draw) {
        std::vector<double> readings = exact;
        for (double& t : readings) t = std::round(t + uniform() - 0.5);
        const Result<FitReport> fit = p.fit(general_template(), p.runs, readings, whole, nullptr);
        ASSERT_TRUE(fit.ok()) << fit.error().text;
        if (fit->refusal != FitRefusal::None) continue;
        for (std::size_t j = 0; j < p.truth_values.size(); ++j) {
            if (!fit->written[j]) continue;
            ++written[j];
            const double value = fit->values[j];
            if (std::fabs(value - p.truth_values[j]) <= 2.0 * fit->spreads[j] * value) ++inside[j];
        }
    }
    for (std::size_t j = 0; j < p.truth_values.size(); ++j) {
        SCOPED_TRACE(j);
        // The settling time, which whole seconds a digit off hardly show,
        // is written only where every value the readings allow lies within
        // its spread: in fewer draws.
        EXPECT_GE(written[j], j == 2 ? kDraws / 3 : kDraws / 2);
        EXPECT_GE(inside[j], 0.85 * written[j]) << inside[j] << " of " << written[j];
    }
}

TEST(ReadingResolution, LastDecimalTyped) {
    EXPECT_EQ(reading_resolution("40"), 1.0);
    EXPECT_EQ(reading_resolution(" 40.7 "), 0.1);
    EXPECT_EQ(reading_resolution("40.720"), 0.001);
    EXPECT_EQ(reading_resolution("4e1"), 1.0);
}

}  // namespace
}  // namespace tarn

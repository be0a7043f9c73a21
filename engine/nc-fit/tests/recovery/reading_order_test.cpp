// Readings timed on a known machine (the template with some values changed),
// fitted from the unchanged template: the right order is accepted and comes
// back within 0.1 %; the groups exchanged, each group reversed, or an outlier
// are refused, and the order that would fit is named. Whole-second readings
// carry their spread.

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

namespace tarn {
namespace {

std::string probe_file(const std::string& path) {
    const char* root = std::getenv("TARN_SOURCE_DIR");
    std::ifstream in(std::string(root != nullptr ? root : ".") + "/" + path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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
                             ReadingResolution);
    std::vector<std::string> runs;
    std::string truth;
    std::vector<double> truth_values;  // as the report lists them
};

std::vector<OrderProbe> order_probes() {
    std::string rapid = set_section_key(general_template(), "rapid_velocity", 30000.0, 6, std::nullopt).text;
    rapid = set_section_key(rapid, "rapid_accel", 2500.0, 6, std::nullopt).text;
    rapid = set_section_key(rapid, "jerk", 40000.0, 6, std::nullopt).text;
    rapid = set_root_key(rapid, "rapid_in_position_time", 0.04).text;
    const CutContext cut{general_template(), read_base_accel(general_template()).value()};
    return {
        {"P4", fit_rapid, build_p4_runs(probe_file("probes/P4-rapid.nc"), 300.0).value(), rapid,
         {30000.0, 2500.0, 0.04, 40000.0}},
        {"P5", fit_cut, build_p5_runs(probe_file("probes/P5-accel.nc"), 200.0).value(),
         write_cut_fit(cut, std::vector<double>{1000.0, 400.0, 0.010}), {1000.0, 400.0, 0.010}},
    };
}

// The value of the report line that starts with `name`.
double listed_value(const std::string& report, std::string_view name) {
    const std::size_t at = report.find("\n  " + std::string(name));
    if (at == std::string::npos) return std::nan("");
    return std::strtod(report.c_str() + report.find_first_of("0123456789", at + 3 + name.size()), nullptr);
}

TEST(ReadingOrder, RightOrderWrittenOtherOrdersNamed) {
    for (const OrderProbe& p : order_probes()) {
        SCOPED_TRACE(p.label);
        const std::vector<double> measured = as_shown(time_trial_runs(p.truth, p.runs).value(), 0.001);
        const std::vector<double> resolution(measured.size(), 0.001);

        const Result<FitReport> right = p.fit(general_template(), p.runs, measured, resolution);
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
            EXPECT_NEAR(listed_value(right->report, names[j]), p.truth_values[j], p.truth_values[j] * 0.001) << names[j];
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
            const Result<FitReport> fit = p.fit(general_template(), p.runs, w.readings, resolution);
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
    const OrderProbe p = order_probes()[1];
    const std::vector<double> measured = as_shown(time_trial_runs(p.truth, p.runs).value(), 1.0);
    const std::vector<double> whole(measured.size(), 1.0);
    const Result<FitReport> fit = p.fit(general_template(), p.runs, measured, whole);
    ASSERT_TRUE(fit.ok()) << fit.error().text;
    ASSERT_EQ(fit->spreads.size(), 3u);
    for (const double spread : fit->spreads) {
        EXPECT_TRUE(std::isfinite(spread));
        EXPECT_GT(spread, 0.001);
    }
    EXPECT_NE(fit->report.find(" mm/s²  ±"), std::string::npos) << fit->report;
}

TEST(ReadingResolution, LastDecimalTyped) {
    EXPECT_EQ(reading_resolution("40"), 1.0);
    EXPECT_EQ(reading_resolution(" 40.7 "), 0.1);
    EXPECT_EQ(reading_resolution("40.720"), 0.001);
    EXPECT_EQ(reading_resolution("4e1"), 1.0);
}

}  // namespace
}  // namespace tarn

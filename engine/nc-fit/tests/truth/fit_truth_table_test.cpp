// Every fitter over a table of known machines on the tiny probe files: the
// readings are the estimate of each machine rounded to 0.001 s and 0.01 s,
// then the same with one reading 10 s off and with each group typed short to
// long. A fit either writes values within the bounds below, or refuses (the
// command then leaves the file as it was). Labelled "recovery" in CTest,
// with the fits on the shipped probes: the optimised build runs it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../fit_fixture.hpp"
#include "tarn/calibrate/apply.hpp"
#include "tarn/fit/fit.hpp"
#include "../../src/fit_steps.hpp"

namespace tarn {
namespace {

using testing::fit_machine;

enum class Fitter { Rapid, Cut, Arc };

struct Truth {
    Fitter fitter;
    std::vector<double> values;  // in the fitter's parameter order
};

// Rapid: velocity, acceleration, settling time, jerk (cascades 2 / 1 as the
// fixture has them). Cut: acceleration of X (Y alike, Z at 0.8), corner
// step, settling time. Arc: acceleration clamp and feed floor.
const Truth kTruths[] = {
    {Fitter::Rapid, {30000.0, 2500.0, 0.04, 40000.0}},   {Fitter::Rapid, {60000.0, 6000.0, 0.02, 150000.0}},
    {Fitter::Rapid, {48000.0, 5000.0, 0.03, 60000.0}},   {Fitter::Rapid, {15000.0, 900.0, 0.10, 8000.0}},
    {Fitter::Rapid, {80000.0, 12000.0, 0.008, 400000.0}}, {Fitter::Cut, {1000.0, 400.0, 0.010}},
    {Fitter::Cut, {3000.0, 1200.0, 0.005}},              {Fitter::Cut, {400.0, 150.0, 0.030}},
    {Fitter::Cut, {2200.0, 800.0, 0.002}},               {Fitter::Cut, {700.0, 250.0, 0.020}},
    {Fitter::Cut, {6000.0, 3000.0, 0.08}},
    {Fitter::Arc, {500.0, 300.0}},
    {Fitter::Arc, {1200.0, 300.0}},                      {Fitter::Arc, {4000.0, 300.0}},
    {Fitter::Arc, {1000.0, 2400.0}},
    // Neighbours across the bounds.
    {Fitter::Rapid, {8000.0, 500.0, 0.2, 5000.0}},        {Fitter::Rapid, {90000.0, 8000.0, 0.003, 100000.0}},
    {Fitter::Cut, {150.0, 20.0, 0.001}},                 {Fitter::Cut, {1200.0, 8000.0, 0.3}},
    {Fitter::Cut, {3500.0, 200.0, 0.06}},                {Fitter::Cut, {9000.0, 8000.0, 0.008}},
    {Fitter::Arc, {150.0, 50.0}},                        {Fitter::Arc, {6000.0, 1500.0}},
};

std::string truth_machine(const Truth& t) {
    const std::string base = fit_machine();
    switch (t.fitter) {
        case Fitter::Rapid: return write_rapid_fit(base, t.values);
        case Fitter::Cut: return write_cut_fit(CutContext{base, 1500.0}, t.values);
        case Fitter::Arc: {
            const std::string text = set_section_key(base, "arc_accel_clamp", t.values[0], 6, std::nullopt).text;
            return set_section_key(text, "arc_min_feedrate", t.values[1], 6, std::nullopt).text;
        }
    }
    return base;
}

std::vector<std::string> tiny_runs(Fitter fitter) {
    switch (fitter) {
        case Fitter::Rapid: return build_p4_runs(testing::tiny_p4(), 500.0).value();
        case Fitter::Cut: return build_p5_runs(testing::tiny_p5(), 200.0).value();
        case Fitter::Arc: return build_p7_runs(testing::tiny_p7(), 200.0).value();
    }
    return {};
}

Result<FitReport> fit(Fitter fitter, std::span<const std::string> runs, std::span<const double> measured,
                      std::span<const double> resolution) {
    switch (fitter) {
        case Fitter::Rapid: return fit_rapid(fit_machine(), runs, measured, resolution);
        case Fitter::Cut: return fit_cut(fit_machine(), runs, measured, resolution);
        case Fitter::Arc: return fit_arc(fit_machine(), runs, measured, resolution);
    }
    return make_error(std::string("unknown fitter"));
}

enum class Variant { AsRead, OneReadingOff, GroupsReversed };

std::vector<double> readings(std::vector<double> totals, double resolution, Variant variant, Fitter fitter) {
    for (double& t : totals) t = std::round(t / resolution) * resolution;
    if (variant == Variant::OneReadingOff) totals[2] += 10.0;
    if (variant == Variant::GroupsReversed) totals = reordered(totals, ReadingOrder::GroupsReversed, fitter == Fitter::Arc ? 1 : 2);
    return totals;
}

TEST(FitTruthTable, WrittenWithinBoundsOrRefused) {
    for (const Truth& truth : kTruths) {
        const std::vector<std::string> runs = tiny_runs(truth.fitter);
        const std::optional<std::vector<double>> totals = time_trial_runs(truth_machine(truth), runs);
        ASSERT_TRUE(totals.has_value());
        for (const double resolution : {0.001, 0.01}) {
            // The share of a value a written fit may miss by, unless the
            // truth lies within three printed spreads of it.
            const double allowed = resolution < 0.005 ? 0.005 : 0.03;
            for (const Variant variant : {Variant::AsRead, Variant::OneReadingOff, Variant::GroupsReversed}) {
                const std::vector<double> measured = readings(*totals, resolution, variant, truth.fitter);
                const std::vector<double> shown(measured.size(), resolution);
                SCOPED_TRACE(::testing::Message() << "fitter " << static_cast<int>(truth.fitter) << " truth "
                                                  << truth.values[0] << " resolution " << resolution << " variant "
                                                  << static_cast<int>(variant));
                const Result<FitReport> got = fit(truth.fitter, runs, measured, shown);
                ASSERT_TRUE(got.ok()) << got.error().text;
                if (got->refusal != FitRefusal::None) {
                    // Readings of the truth as read are refused only when
                    // they determine nothing (an arc clamp no circle
                    // reaches), or a value they do not determine keeps a
                    // file value they rule out.
                    if (variant == Variant::AsRead) {
                        EXPECT_TRUE(got->refusal == FitRefusal::NothingMeasured ||
                                    got->refusal == FitRefusal::KeptValueMisfits)
                            << static_cast<int>(got->refusal) << "\n" << got->report;
                    }
                    continue;
                }
                // A reading 10 s off is never explained.
                EXPECT_NE(variant, Variant::OneReadingOff) << got->report;
                // The file as written, kept values and all, reproduces every
                // reading.
                EXPECT_LE(got->residual, got->residual_limit);
                const std::optional<std::vector<double>> written = time_trial_runs(got->machine_text, runs);
                ASSERT_TRUE(written.has_value());
                EXPECT_LE(relative_rmse(measured, *written), got->residual_limit) << got->report;
                for (std::size_t i = 0; i < measured.size(); ++i) {
                    EXPECT_LE(std::fabs((*written)[i] - measured[i]), 0.03 * measured[i]) << i;
                }
                if (variant != Variant::AsRead) continue;
                for (std::size_t j = 0; j < truth.values.size(); ++j) {
                    if (!got->written[j]) continue;
                    const double value = got->values[j];
                    const double off = std::fabs(value - truth.values[j]);
                    EXPECT_TRUE(off <= allowed * truth.values[j] || off <= 3.0 * got->spreads[j] * value)
                        << "value " << j << ": " << value << " ±" << got->spreads[j] * 100.0 << " %\n"
                        << got->report;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarn

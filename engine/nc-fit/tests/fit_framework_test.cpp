// Probe runs, residual and searches of the fitters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tarn/config/templates.hpp"
#include "tarn/fit/fit.hpp"
#include "../src/fit_steps.hpp"
#include "tarn/session/session.hpp"
#include "tarn/test/source_file.hpp"

namespace tarn {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::string shipped_probe(const char* name) { return source_file(std::string("probes/") + name); }

// ---- find_probe_program ------------------------------------------------------

struct FindCase {
    const char* label;
    std::string probe;
    const char* name;
    bool found;
    std::string program;  // or the error text
};

TEST(FindProbeProgram, CutsFromTheLineStartToTheNextPercentLine) {
    const FindCase cases[] = {
        {"at text start", "O4101\nG0 X1\n%\nO4111\n", "O4101", true, "O4101\nG0 X1"},
        {"after a line feed", "%\nO4101 (A)\nM30\n%\n", "O4101", true, "O4101 (A)\nM30"},
        {"only inside a comment", "%\n(RUN O4101 FIRST)\nO4102\n%\n", "O4101", false, "找不到行首的 O4101"},
        {"mid-line then at line start", "G0 (O4101)\nO4101\nX1\n%\n", "O4101", true, "O4101\nX1"},
        {"prefix match", "%\nO41015\nX1\n%\n", "O4101", true, "O41015\nX1"},
        {"no percent line after", "O4101\nG0\nM30\n", "O4101", true, "O4101\nG0\nM30\n"},
        {"percent not at a line start", "O4101\nA %\n %\nB\n%\n", "O4101", true, "O4101\nA %\n %\nB"},
        {"empty probe", "", "O4101", false, "找不到行首的 O4101"},
        {"indented name", "  O4101\n%\n", "O4101", false, "找不到行首的 O4101"},
        {"CR LF lines", "O4101\r\nG0\r\n%\r\n", "O4101", true, "O4101\r\nG0\r"},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<std::string> got = find_probe_program(c.probe, c.name);
        ASSERT_EQ(got.ok(), c.found);
        EXPECT_EQ(got.ok() ? got.value() : got.error().text, c.program);
    }
}

// ---- insert_travel -----------------------------------------------------------

struct TravelCase {
    const char* label;
    std::string program;
    double travel;
    std::string expected;
};

TEST(InsertTravel, ReplacesEveryTravelLineAndCopiesTheRest) {
    const TravelCase cases[] = {
        {"plain", "O1\n#500 = 300 (X)\nM30", 250.0, "O1\n#500 = 250 (CLEAR TRAVEL IN X, MM)\nM30"},
        {"integral travel has no point", "#500 = 1\n", 300.0, "#500 = 300 (CLEAR TRAVEL IN X, MM)\n"},
        {"fraction", "#500 = 1\n", 250.5, "#500 = 250.5 (CLEAR TRAVEL IN X, MM)\n"},
        {"large travel without exponent", "#500 = 1\n", 1e21, "#500 = 1000000000000000000000 (CLEAR TRAVEL IN X, MM)\n"},
        {"indentation and CR dropped", "  \t#500 = 7 (OLD)\r\nX1\r\n", 12.0,
         "#500 = 12 (CLEAR TRAVEL IN X, MM)\nX1\r\n"},
        {"ideographic space counts as indentation", "\u3000#500 = 7\n", 5.0, "#500 = 5 (CLEAR TRAVEL IN X, MM)\n"},
        {"last line without line feed gains one", "X1\n#500 = 7", 5.0, "X1\n#500 = 5 (CLEAR TRAVEL IN X, MM)\n"},
        {"two travel lines", "#500 = 1\nX1\n#500 = 2\n", 3.0,
         "#500 = 3 (CLEAR TRAVEL IN X, MM)\nX1\n#500 = 3 (CLEAR TRAVEL IN X, MM)\n"},
        {"no space before the equals sign", "#500=5\n#5000 = 1\n", 9.0, "#500=5\n#5000 = 1\n"},
        {"no travel line", "O1\nG0 X#500\nM30\n", 9.0, "O1\nG0 X#500\nM30\n"},
        {"empty program", "", 9.0, ""},
    };
    for (const TravelCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(insert_travel(c.program, c.travel), c.expected);
    }
}

// ---- run builders ----------------------------------------------------------------

TEST(BuildRuns, PairsEveryDriverWithItsSubprogram) {
    const std::string probe = "%\nO5101\n#500 = 1\nM98 P5111\nM30\n%\nO5111\nG1 X#501\nM99\n%\n";
    std::string all = probe;
    // The other eleven pairs, so that all twelve drivers exist.
    for (int d : {5102, 5103, 5104, 5105, 5106, 5201, 5202, 5203, 5204, 5205, 5206}) {
        all += "O" + std::to_string(d) + "\nM30\n%\nO" + std::to_string(d + 10) + "\nM99\n%\n";
    }
    const auto runs = build_p5_runs(all, 42.0);
    ASSERT_TRUE(runs.ok()) << runs.error().text;
    ASSERT_EQ(runs->size(), kCutRunCount);
    EXPECT_EQ(runs->front(),
              "%\nO5101\n#500 = 42 (CLEAR TRAVEL IN X, MM)\nM98 P5111\nM30\n%\nO5111\nG1 X#501\nM99\n%\n");
    EXPECT_EQ(runs->at(6), "%\nO5201\nM30\n%\nO5211\nM99\n%\n");

    // The first program missing decides the error: here the subprogram of
    // the first driver.
    const auto missing = build_p5_runs("O5101\nM30\n%\n", 42.0);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text, "找不到行首的 O5111");
    EXPECT_EQ(build_p7_runs(all, 1.0).error().text, "找不到行首的 O7101");
}

// The shipped probe files: every run cut out with its travel, and every run
// estimates cleanly on the built-in templates.
TEST(BuildRuns, ShippedProbeFilesRunCleanly) {
    struct Probe {
        const char* file;
        Result<std::vector<std::string>> (*build)(std::string_view, double);
        std::size_t count;
        double travel;
    };
    const Probe probes[] = {
        {"P4-rapid.nc", build_p4_runs, kRapidRunCount, 300.0},
        {"P5-accel.nc", build_p5_runs, kCutRunCount, 200.0},
        {"P7-arc.nc", build_p7_runs, kArcRunCount, 200.0},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.file);
        const std::string text = shipped_probe(p.file);
        ASSERT_FALSE(text.empty());
        const auto runs = p.build(text, 250.0);
        ASSERT_TRUE(runs.ok()) << runs.error().text;
        ASSERT_EQ(runs->size(), p.count);
        for (const std::string& run : *runs) {
            EXPECT_NE(run.find("#500 = 250 (CLEAR TRAVEL IN X, MM)\n"), std::string::npos);
        }
        for (const char* id : {"3axis", "3axis+compact", "3axis+large", "5axis-head-table"}) {
            SCOPED_TRACE(id);
            Session session;
            ASSERT_TRUE(session.set_machine(compose_template_text(id).value()).ok());
            const auto default_runs = p.build(text, p.travel);
            for (std::size_t k = 0; k < default_runs->size(); ++k) {
                SCOPED_TRACE(k);
                session.estimate(default_runs->at(k), std::nullopt, RunOutputs{});
                const Analysis& a = *session.last_analysis();
                EXPECT_EQ(a.error_count, 0u) << a.text_report;
                EXPECT_EQ(a.warning_count, 0u) << a.text_report;
                EXPECT_GT(a.total_seconds, 1.0);
                EXPECT_EQ(a.tool_changes, 0u);
            }
        }
    }
}

// ---- relative_rmse -----------------------------------------------------------

TEST(RelativeRmse, PercentAndEveryFailure) {
    struct Case {
        const char* label;
        std::vector<double> measured;
        std::vector<double> predicted;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"ten percent both ways", {10.0, 20.0}, {11.0, 18.0}, 10.0},
        {"exact", {3.0, 4.0, 5.0}, {3.0, 4.0, 5.0}, 0.0},
        {"mean divides by the run count", {10.0, 10.0, 10.0, 10.0}, {12.0, 10.0, 10.0, 10.0}, 10.0},
        {"lengths differ", {10.0, 20.0}, {10.0}, kInf},
        {"empty", {}, {}, kInf},
        {"measured zero", {10.0, 0.0}, {10.0, 1.0}, kInf},
        {"measured negative", {-10.0}, {-10.0}, kInf},
        {"measured NaN", {nan}, {1.0}, kInf},
        {"predicted infinite", {10.0, 20.0}, {10.0, kInf}, kInf},
        {"predicted NaN", {10.0}, {nan}, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(relative_rmse(std::span<const double>(c.measured), std::span<const double>(c.predicted)), c.expected);
    }
    EXPECT_EQ(trial_residual(std::vector<double>{1.0}, std::nullopt), kInf);
    EXPECT_DOUBLE_EQ(trial_residual(std::vector<double>{10.0}, std::vector<double>{11.0}), 10.0);
}

// ---- levenberg_marquardt -----------------------------------------------------

// Rosenbrock's valley in the logarithms (u, v) = (ln x, ln y): errors
// 10 (v - u^2) and 1 - u, zero only at x = y = e. A search along one value at
// a time crawls along the curved floor; the damped Gauss-Newton steps follow
// it.
std::optional<std::vector<double>> valley(std::span<const double> x) {
    const double u = std::log(x[0]);
    const double v = std::log(x[1]);
    return std::vector<double>{10.0 * (v - u * u), 1.0 - u};
}

TEST(LevenbergMarquardt, FollowsACurvedValleyToItsFloor) {
    const ParameterBounds bounds[] = {{1e-3, 1e3}, {1e-3, 1e3}};
    const std::vector<double> start{std::exp(-1.2), std::exp(1.0)};
    const SearchOutcome got = levenberg_marquardt(start, bounds, 200, valley);
    EXPECT_NEAR(got.values[0], std::exp(1.0), 1e-6);
    EXPECT_NEAR(got.values[1], std::exp(1.0), 1e-6);
    EXPECT_LT(got.residual, 1e-6);
    EXPECT_LE(got.evaluations, 200u);
}

TEST(LevenbergMarquardt, BoundsEvaluationsFailuresAndIdleParameters) {
    // The floor lies beyond the upper bound of x (2 < e): x ends on it.
    const ParameterBounds tight[] = {{1e-3, 2.0}, {1e-3, 1e3}};
    const SearchOutcome clamped = levenberg_marquardt({1.0, 1.0}, tight, 200, valley);
    EXPECT_LE(clamped.values[0], 2.0);
    EXPECT_NEAR(clamped.values[0], 2.0, 1e-3);

    // The count includes the start and never passes the limit.
    std::uint32_t calls = 0;
    const ParameterBounds wide[] = {{1e-3, 1e3}, {1e-3, 1e3}};
    const SearchOutcome capped = levenberg_marquardt({0.5, 0.5}, wide, 7, [&](std::span<const double> x) {
        ++calls;
        return valley(x);
    });
    EXPECT_EQ(capped.evaluations, calls);
    EXPECT_LE(calls, 7u);

    // A start that cannot be timed: one evaluation, an infinite residual.
    const SearchOutcome failed = levenberg_marquardt(
        {1.0, 1.0}, wide, 50, [](std::span<const double>) { return std::optional<std::vector<double>>{}; });
    EXPECT_EQ(failed.evaluations, 1u);
    EXPECT_EQ(failed.residual, kInf);
    EXPECT_EQ(failed.values, (std::vector<double>{1.0, 1.0}));

    // A value the errors do not depend on stays where it started, and a
    // failed trial is never taken.
    const SearchOutcome idle = levenberg_marquardt({1.0, 3.0}, wide, 100, [](std::span<const double> x) {
        if (x[0] > 5.0) return std::optional<std::vector<double>>{};
        return std::optional<std::vector<double>>{{std::log(x[0]) - 1.0, 0.5 * (std::log(x[0]) - 1.0)}};
    });
    EXPECT_EQ(idle.values[1], 3.0);
    EXPECT_NEAR(idle.values[0], std::exp(1.0), 1e-6);
}

// ---- the search over the whole bounds ---------------------------------------

// One value whose residual has side valleys every pi in ln x and its floor
// at ln x = 4: a search from x = 1 stops in the side valley near 4 - pi.
std::optional<std::vector<double>> side_valley(std::span<const double> x) {
    const double u = std::log(x[0]);
    return std::vector<double>{2.0 * std::sin(u - 4.0), 0.3 * (u - 4.0)};
}

TEST(GlobalSearch, StartsCoverTheDecadesOfEveryBound) {
    const ParameterBounds bounds[] = {{100.0, 20000.0}, {1.0, 20000.0}, {0.0005, 0.5}};
    const std::vector<double> first{1500.0, 600.0, 1.0};
    const auto starts = spread_starts(first, bounds, 8);
    ASSERT_EQ(starts.size(), 8u);
    EXPECT_EQ(starts.front(), (std::vector<double>{1500.0, 600.0, 0.5}));  // clamped into the bounds
    EXPECT_EQ(spread_starts(first, bounds, 8), starts);                     // the same every time
    for (std::size_t j = 0; j < 3; ++j) {
        // On the logarithmic scale of the bound, no gap between starts (or
        // from the ends) is wider than a quarter of the range.
        std::vector<double> at{0.0, 1.0};
        for (std::size_t s = 1; s < starts.size(); ++s) {
            ASSERT_GE(starts[s][j], bounds[j].lower);
            ASSERT_LE(starts[s][j], bounds[j].upper);
            at.push_back(std::log(starts[s][j] / bounds[j].lower) / std::log(bounds[j].upper / bounds[j].lower));
        }
        std::sort(at.begin(), at.end());
        for (std::size_t i = 1; i < at.size(); ++i) EXPECT_LE(at[i] - at[i - 1], 0.25 + 1e-12) << j;
    }
}

// Rosenbrock's valley on the logarithms: a long curved floor that
// Levenberg-Marquardt follows in many small steps.
std::optional<std::vector<double>> curved_valley(std::span<const double> v) {
    const double u0 = std::log(v[0]);
    const double u1 = std::log(v[1]);
    return std::vector<double>{10.0 * (u1 - u0 * u0), 1.0 - u0};
}

TEST(GlobalSearch, AStartStillGoingDownGoesOnUntilItStops) {
    const ParameterBounds bounds[] = {{std::exp(-3.0), std::exp(3.0)}, {std::exp(-3.0), std::exp(3.0)}};
    const std::vector<double> start{std::exp(-1.2), std::exp(1.0)};
    const GlobalPlan short_plan{1, 12, 0, 0, 0, 0.0};
    const SearchOutcome stopped = global_search(start, bounds, short_plan, curved_valley);
    EXPECT_GT(stopped.residual, 1e-3);
    const GlobalPlan going_on{1, 12, 0, 40, 400, 0.0};
    const SearchOutcome floor = global_search(start, bounds, going_on, curved_valley);
    EXPECT_LT(floor.residual, 1e-6);
    EXPECT_NEAR(std::log(floor.values[0]), 1.0, 1e-4);
    EXPECT_LE(floor.evaluations, 12u + 400u + 40u);
    // Already at the floor: nothing more is tried.
    const SearchOutcome there = global_search(floor.values, bounds, going_on, curved_valley);
    EXPECT_LE(there.evaluations, 12u);
}

TEST(GlobalSearch, FindsTheFloorBeyondASideValleyAndKeepsTheEarlierStartOnATie) {
    const ParameterBounds bounds[] = {{std::exp(-3.0), std::exp(6.0)}};
    const SearchOutcome local = levenberg_marquardt({1.0}, bounds, 200, side_valley);
    EXPECT_GT(local.residual, 0.2);
    EXPECT_LT(std::log(local.values[0]), 1.0);

    const GlobalPlan plan{8, 60, 60, 0, 0, 0.0};
    const SearchOutcome global = global_search(std::vector<double>{1.0}, bounds, plan, side_valley);
    EXPECT_NEAR(std::log(global.values[0]), 4.0, 1e-6);
    EXPECT_LT(global.residual, 1e-6);
    EXPECT_LE(global.evaluations, 8u * 60u + 60u);
    const SearchOutcome again = global_search(std::vector<double>{1.0}, bounds, plan, side_valley);
    EXPECT_EQ(again.values, global.values);
    EXPECT_EQ(again.evaluations, global.evaluations);

    // A flat residual: every start ties, the first one stands.
    const SearchOutcome flat = global_search(std::vector<double>{3.0}, bounds, plan, [](std::span<const double>) {
        return std::optional<std::vector<double>>{{0.5}};
    });
    EXPECT_EQ(flat.values, (std::vector<double>{3.0}));
    EXPECT_EQ(flat.residual, 0.5);

    // A start good enough for the readings ends the starts.
    GlobalPlan enough = plan;
    enough.good_enough = 1.0;
    const SearchOutcome early = global_search(std::vector<double>{1.0}, bounds, enough, side_valley);
    EXPECT_LT(early.evaluations, global.evaluations);
}

// ---- spreads and refusals ----------------------------------------------------

// Run totals linear in the logarithms of two values: run 0 and 2 respond to
// value 0 (1 s per ln unit), run 1 to value 1 (2 s per ln unit), which takes
// effect only up to 2 (a bound, not a measurement, when it sits there).
std::optional<std::vector<double>> linear_runs(std::span<const double> v) {
    const double u0 = std::log(v[0]);
    const double u1 = std::log(std::min(v[1], 2.0));
    return std::vector<double>{10.0 + u0, 20.0 + 2.0 * u1, 30.0 + u0};
}

TEST(ValueSpreads, FromTheSlopesTheRoundingAndTheMisfit) {
    const std::vector<double> values{1.5, 1.2};
    const std::vector<double> fitted = *linear_runs(values);
    const std::vector<double> resolution(3, 0.01);
    const double sigma = 0.01 * 0.28867513459481287;
    const std::vector<bool> both{true, true};
    const ParameterBounds bounds[] = {{0.1, 10.0}, {0.1, 10.0}};
    const auto spreads = value_spreads(values, bounds, fitted, fitted, resolution, both, linear_runs);
    EXPECT_NEAR(spreads[0], sigma / std::sqrt(2.0), 1e-3 * sigma);
    EXPECT_NEAR(spreads[1], sigma / 2.0, 1e-3 * sigma);

    // A misfit of 3 noise units with one degree of freedom: three times wider
    // (a little more where the misfit leans to one side).
    std::vector<double> measured = fitted;
    measured[1] += 3.0 * sigma;
    const auto wider = value_spreads(values, bounds, measured, fitted, resolution, both, linear_runs);
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_GE(wider[j], 2.99 * spreads[j]) << j;
        EXPECT_LE(wider[j], 3.3 * spreads[j]) << j;
    }

    // At 2 the second value is felt only downwards: not determined. A value
    // left out is not judged.
    const std::vector<double> at_kink{1.5, 2.0};
    const auto kink = value_spreads(at_kink, bounds, *linear_runs(at_kink), *linear_runs(at_kink), resolution, both, linear_runs);
    EXPECT_TRUE(std::isfinite(kink[0]));
    EXPECT_EQ(kink[1], kInf);
    const auto only_first = value_spreads(values, bounds, fitted, fitted, resolution, {true, false}, linear_runs);
    EXPECT_EQ(only_first[1], kInf);
    EXPECT_NEAR(only_first[0], spreads[0], 1e-3 * sigma);
}

// A value the runs feel only through the rounding of the estimate (a rapid
// velocity no run reaches) is not determined and leaves the others as they
// are; a value felt far more one way than the other, but felt both ways, is
// determined, by the side that feels it less.
TEST(ValueSpreads, ANoiseColumnOrALopsidedValleyLeavesTheValuesDetermined) {
    const std::vector<double> resolution(3, 0.01);
    const double sigma = 0.01 * 0.28867513459481287;
    const ParameterBounds bounds[] = {{0.1, 10.0}, {0.1, 10.0}};
    const std::vector<bool> both{true, true};
    const TotalsFunction noise = [](std::span<const double> v) {
        const double u0 = std::log(v[0]);
        const double u1 = std::log(v[1]);
        return std::optional<std::vector<double>>{{10.0 + u0, 20.0 + 1e-9 * std::sin(1e3 * u1), 30.0 + u0}};
    };
    const std::vector<double> values{1.5, 1.2};
    const std::vector<double> fitted = *noise(values);
    const auto unfelt = value_spreads(values, bounds, fitted, fitted, resolution, both, noise);
    EXPECT_NEAR(unfelt[0], sigma / std::sqrt(2.0), 1e-3 * sigma);
    EXPECT_EQ(unfelt[1], kInf);

    const TotalsFunction lopsided = [](std::span<const double> v) {
        const double u0 = std::log(v[0]);
        const double felt = u0 > 0.0 ? 30.0 * u0 : u0;
        return std::optional<std::vector<double>>{{10.0 + felt, 20.0 + 2.0 * std::log(v[1]), 30.0 + felt}};
    };
    const std::vector<double> at_kink{1.0, 1.2};
    const std::vector<double> kink_fitted = *lopsided(at_kink);
    const auto weaker = value_spreads(at_kink, bounds, kink_fitted, kink_fitted, resolution, both, lopsided);
    EXPECT_NEAR(weaker[0], sigma / std::sqrt(2.0), 0.05 * sigma);
    EXPECT_NEAR(weaker[1], sigma / 2.0, 1e-3 * sigma);
}

TEST(FitChecks, UndeterminedValuesKeepTheFileValueOrNothingIsWritten) {
    // The second value is felt only below 2: fitted at the kink it is not
    // determined, and the file's value is kept where the readings allow it.
    const ParameterBounds bounds[] = {{0.1, 10.0}, {0.1, 10.0}};
    const std::vector<double> at_kink{1.5, 2.0};
    const std::vector<double> measured = *linear_runs(at_kink);
    const std::vector<double> resolution(3, 0.001);
    SearchOutcome search;
    search.values = at_kink;
    struct Case {
        double file_value;
        FitRefusal refusal;
    };
    const Case cases[] = {
        {2.5, FitRefusal::None},               // not felt either: fits as well
        {1.99, FitRefusal::None},              // felt, but within what is accepted
        {1.7, FitRefusal::KeptValueMisfits},   // ruled out: a file keeping it misses run 2 by 1.6 %
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_value);
        const std::vector<double> file{1.0, c.file_value};
        const FitProblem problem{bounds, file, measured, resolution, linear_runs};
        const FinishedFit done = finish_fit(problem, search);
        EXPECT_EQ(done.determined, (std::vector<bool>{true, false}));
        EXPECT_EQ(done.values[1], c.file_value);
        EXPECT_NEAR(done.values[0], 1.5, 1e-9);
        EXPECT_EQ(judge_fit(done, bounds, measured, resolution), c.refusal);
        if (c.refusal == FitRefusal::None) {
            // The totals shown are those of the file as written.
            EXPECT_EQ(done.fitted, *linear_runs(done.values));
        } else {
            // The first fit is shown; the least misfit beside the kept value
            // is what refused it.
            EXPECT_EQ(done.residual, 0.0);
            ASSERT_TRUE(done.kept_residual.has_value());
            EXPECT_NEAR(*done.kept_residual, 0.877, 0.01);
            // The rule it fails is named with a figure beyond its own limit.
            ASSERT_EQ(done.kept_fitted.size(), measured.size());
            if (done.kept_refusal == FitRefusal::Residual) {
                EXPECT_GT(*done.kept_residual, accepted_residual(measured, resolution));
            } else {
                ASSERT_EQ(done.kept_refusal, FitRefusal::RunOff);
                bool beyond = false;
                for (std::size_t i = 0; i < measured.size(); ++i) {
                    beyond = beyond || std::fabs(done.kept_fitted[i] - measured[i]) >
                                           run_miss_allowed(measured[i], resolution[i]);
                }
                EXPECT_TRUE(beyond);
            }
            // The value ruled out, the way it must move and how far: from
            // 1.7 up, at least to the lower end of its range. The value to
            // write is the fit's own point, not that end: a file holding it
            // is accepted, one halfway from the end back to 1.7 is not.
            ASSERT_EQ(done.kept.size(), 1u);
            EXPECT_EQ(done.kept[0].index, 1u);
            EXPECT_EQ(done.kept[0].file_value, 1.7);
            EXPECT_EQ(done.kept[0].found, 2.0);
            EXPECT_EQ(done.kept[0].limit, 2.0);
            EXPECT_FALSE(file_value_allowed(done.kept[0]));
            const double lower = done.kept[0].lower;
            EXPECT_GT(lower, 1.7);
            EXPECT_LT(lower, 2.0);
            // Every value above it fits alike, up to the search bound: the
            // range says so, and that the machine may lie past it.
            EXPECT_EQ(done.kept[0].upper, 10.0);
            EXPECT_TRUE(done.kept[0].upper_at_bound);
            EXPECT_TRUE(done.kept[0].at_bound);
            for (const auto& [file_value, refusal] :
                 {std::pair{done.kept[0].limit, FitRefusal::None}, std::pair{lower, FitRefusal::None},
                  std::pair{(lower + 1.7) / 2.0, FitRefusal::KeptValueMisfits}}) {
                const std::vector<double> moved{1.0, file_value};
                const FinishedFit again = finish_fit(FitProblem{bounds, moved, measured, resolution, linear_runs}, search);
                EXPECT_EQ(judge_fit(again, bounds, measured, resolution), refusal) << file_value;
            }
        }
    }
    // Held from the start (the arc floor no run responds to).
    const std::vector<double> file{1.0, 1.7};
    const FitProblem problem{bounds, file, measured, resolution, linear_runs};
    const FinishedFit held = finish_fit(problem, search, {true, false});
    EXPECT_EQ(held.determined, (std::vector<bool>{false, false}));
    EXPECT_EQ(judge_fit(held, bounds, measured, {}), FitRefusal::NothingMeasured);
}

TEST(FitChecks, RefusalByWhatTheReadingsExplain) {
    // 1 s readings of 10 s and 20 s: their rounding explains an RMS of 2.28 %.
    const std::vector<double> measured{10.0, 20.0};
    const std::vector<double> whole(2, 1.0);
    EXPECT_NEAR(explained_residual(measured, whole), 2.2822, 1e-4);
    EXPECT_NEAR(accepted_residual(measured, whole), 3.0 * 2.2822 + kModelAllowance, 1e-3);
    EXPECT_EQ(accepted_residual(std::vector<double>{1.0, 1.0}, whole), kMaxAcceptedResidual);
    // Without a resolution the readings count as milliseconds.
    EXPECT_NEAR(accepted_residual(measured, {}), kModelAllowance, 0.01);

    const std::vector<double> four(4, 10.0);
    const std::vector<double> close{10.0, 10.0, 10.0, 10.29};
    const std::vector<double> off{10.0, 10.0, 10.0, 10.6};
    EXPECT_EQ(judge_misfit(four, close, relative_rmse(four, close), std::vector<double>(4, 1.0)), FitRefusal::None);
    EXPECT_EQ(judge_misfit(four, off, relative_rmse(four, off), std::vector<double>(4, 1.0)), FitRefusal::RunOff);
    // A run is off only beyond 3 % AND beyond half a digit of its reading
    // plus the model allowance: a whole-second reading of 10 may be 10.5.
    struct Miss {
        double measured;
        double resolution;
        double fitted;
        FitRefusal refusal;
    };
    const Miss misses[] = {
        {10.0, 1.0, 10.54, FitRefusal::None},      // 5.4 %, within half a second and 0.5 %
        {10.0, 1.0, 10.56, FitRefusal::RunOff},    // beyond both
        {17.0, 1.0, 17.548, FitRefusal::None},     // 3.2 % of a reading of 17 that may be 17.441
        {40.0, 1.0, 41.3, FitRefusal::RunOff},     // 3.25 %, beyond 0.5 s + 0.2 s
        {40.0, 1.0, 41.15, FitRefusal::None},      // 2.9 %
        {40.0, 0.01, 41.3, FitRefusal::RunOff},
        {0.2, 0.001, 0.2065, FitRefusal::RunOff},  // 3.25 %, far beyond half a millisecond
    };
    for (const Miss& m : misses) {
        SCOPED_TRACE(m.fitted);
        std::vector<double> measured_runs(4, m.measured);
        std::vector<double> fitted_runs = measured_runs;
        fitted_runs.back() = m.fitted;
        // The residual rule is met: only the run rule judges.
        EXPECT_EQ(judge_misfit(measured_runs, fitted_runs, 0.0, std::vector<double>(4, m.resolution)), m.refusal);
    }
    // To the millisecond the same misfit is far beyond the rounding.
    EXPECT_EQ(judge_misfit(four, close, relative_rmse(four, close), std::vector<double>(4, 0.001)),
              FitRefusal::Residual);
}

// ---- report lines --------------------------------------------------------------

TEST(FitReportLines, NameWidthInDisplayColumnsAndTheBoundaryFlag) {
    // The name column counts display columns (full-width brackets take two),
    // so the values of "cut_accel（X）" and "jerk" rows stand one under the other.
    std::string out;
    append_parameter_line(out, "cut_accel（X）", 28, 1500.0, "mm/s²", "");
    append_parameter_line(out, "jerk", 28, 1500.0, "mm/s²", "");
    EXPECT_EQ(out, "  cut_accel（X）" + std::string(14, ' ') + "    1500.0000 mm/s²\n"
                   "  jerk" + std::string(24, ' ') + "    1500.0000 mm/s²\n");

    const ParameterBounds jerk{1000.0, 1000000.0};
    EXPECT_TRUE(boundary_flag(998999.9, jerk).empty());
    EXPECT_FALSE(boundary_flag(999000.0, jerk).empty());
    EXPECT_FALSE(boundary_flag(1000.0, jerk).empty());
    EXPECT_FALSE(boundary_flag(1000.9999999999999, jerk).empty());
    EXPECT_TRUE(boundary_flag(1001.0, jerk).empty());
    EXPECT_TRUE(boundary_flag(std::numeric_limits<double>::quiet_NaN(), jerk).empty());
    EXPECT_EQ(boundary_flag(1000.0, jerk), "   ⚠ 貼邊界 —— 模型在用它補別的缺口，不要引用這個值");

    EXPECT_EQ(run_count_error(9, 10), "程式與讀數的個數對不上：9 支程式、10 個秒數");
}

}  // namespace
}  // namespace tarn

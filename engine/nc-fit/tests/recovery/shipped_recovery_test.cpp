// Whole fits on the shipped probe files and the built-in template: times
// estimated on a known machine (the template with some values changed) are
// fitted from the unchanged template. Every value the fit writes must come
// back within 2 %, and programs the probes never ran must estimate within
// 0.5 % of their time on the known machine. Built only without sanitizers:
// the four fits make a few thousand estimates of the real probe runs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tarn/calibrate/apply.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/fit/fit.hpp"
#include "../../src/fit_steps.hpp"
#include "tarn/session/session.hpp"
#include "tarn/test/source_file.hpp"

namespace tarn {
namespace {

const std::string& template_text() {
    static const std::string text = compose_template_text("3axis").value();
    return text;
}

enum class Fitter { Rapid, Cut, Arc };

struct Value {
    const char* name;
    std::function<double(const Machine&)> read;
    double truth;
};

struct RecoveryCase {
    const char* label;
    Fitter fitter;
    std::function<std::string(const std::string&)> truth;  // from the template text
    std::vector<Value> values;
};

std::string everywhere(std::string text, std::string_view key, double value) {
    return set_section_key(text, key, value, 6, std::nullopt).text;
}

// Motion model 0 is the template's continuous path, 1 its exact stop.
double corner(const Machine& m) { return m.motion_models.at(0).corner_axis_velocity_delta; }
double settle(const Machine& m) { return m.motion_models.at(1).in_position_time; }

const RecoveryCase kCases[] = {
    {"rapid",
     Fitter::Rapid,
     [](const std::string& t) {
         std::string text = everywhere(t, "rapid_velocity", 30000.0);
         text = everywhere(text, "rapid_accel", 2500.0);
         text = everywhere(text, "jerk", 40000.0);
         return set_root_key(text, "rapid_in_position_time", 0.04).text;
     },
     {{"rapid_velocity", [](const Machine& m) { return m.axes.at(0).rapid_velocity; }, 30000.0},
      {"rapid_accel", [](const Machine& m) { return m.axes.at(0).rapid_accel; }, 2500.0},
      {"jerk", [](const Machine& m) { return m.axes.at(0).jerk; }, 40000.0},
      {"rapid_in_position_time", [](const Machine& m) { return m.rapid_in_position_time; }, 0.04}}},
    {"cut A: every axis at 1000",
     Fitter::Cut,
     [](const std::string& t) {
         return set_entry_key(everywhere(t, "cut_accel", 1000.0), "corner_axis_velocity_delta", "continuous", 400.0)
             .text;
     },
     {{"cut_accel", [](const Machine& m) { return m.axes.at(0).cut_accel; }, 1000.0},
      {"corner_axis_velocity_delta", corner, 400.0},
      {"in_position_time", settle, 0.010}}},
    {"cut B: written by the fitter's own writer",
     Fitter::Cut,
     [](const std::string& t) {
         const std::vector<double> truth{3000.0, 900.0, 0.020};
         return write_cut_fit(CutContext{t, read_base_accel(t).value()}, truth);
     },
     {{"cut_accel", [](const Machine& m) { return m.axes.at(0).cut_accel; }, 3000.0},
      {"corner_axis_velocity_delta", corner, 900.0},
      {"in_position_time", settle, 0.020}}},
    {"arc",
     Fitter::Arc,
     [](const std::string& t) { return everywhere(t, "arc_accel_clamp", 1200.0); },
     {{"arc_accel_clamp", [](const Machine& m) { return m.motion_models.at(0).arc_accel_clamp; }, 1200.0},
      {"arc_accel_clamp of exact stop", [](const Machine& m) { return m.motion_models.at(1).arc_accel_clamp; },
       1200.0}}},
};

const char* const kHeldOut[] = {
    "samples/pocket.nc",
    "web/samples/01-cover-plate.nc",
    "web/samples/02-canned-cycles.nc",
    "web/samples/03-arc-interpolated-holes.nc",
    "web/samples/04-dense-finishing.nc",
    "web/samples/05-macro-family.nc",
    "web/samples/06-smoothing-modes.nc",
};

double estimate_seconds(const std::string& machine_text, const std::string& program) {
    Session session;
    if (!session.set_machine(machine_text).ok()) return -1.0;
    session.estimate(program, std::nullopt, RunOutputs{});
    return session.last_analysis() ? session.last_analysis()->total_seconds : -1.0;
}

Result<FitReport> fit(Fitter fitter, const std::string& machine_text, std::span<const std::string> runs,
                      std::span<const double> measured) {
    switch (fitter) {
        case Fitter::Rapid: return fit_rapid(machine_text, runs, measured);
        case Fitter::Cut: return fit_cut(machine_text, runs, measured);
        case Fitter::Arc: return fit_arc(machine_text, runs, measured);
    }
    return make_error(std::string("unknown fitter"));
}

std::vector<std::string> shipped_runs(Fitter fitter) {
    switch (fitter) {
        case Fitter::Rapid: return build_p4_runs(source_file("probes/P4-rapid.nc"), 300.0).value();
        case Fitter::Cut: return build_p5_runs(source_file("probes/P5-accel.nc"), 200.0).value();
        case Fitter::Arc: return build_p7_runs(source_file("probes/P7-arc.nc"), 200.0).value();
    }
    return {};
}

TEST(ShippedProbeRecovery, FitsReturnTheKnownMachine) {
    const Machine base = parse_machine(template_text()).value();
    for (const RecoveryCase& c : kCases) {
        SCOPED_TRACE(c.label);
        const std::string truth = c.truth(template_text());
        const std::vector<std::string> runs = shipped_runs(c.fitter);
        const std::optional<std::vector<double>> measured = time_trial_runs(truth, runs);
        ASSERT_TRUE(measured.has_value());

        const Result<FitReport> fitted = fit(c.fitter, template_text(), runs, *measured);
        ASSERT_TRUE(fitted.ok()) << fitted.error().text;
        EXPECT_LE(fitted->residual, 8.0) << fitted->report;
        const ConfigResult<Machine> machine = parse_machine(fitted->machine_text);
        ASSERT_TRUE(machine.ok()) << machine.error().display();
        for (const Value& v : c.values) {
            EXPECT_NEAR(v.read(*machine), v.truth, 0.02 * v.truth) << v.name << "\n" << fitted->report;
        }
        if (c.fitter == Fitter::Rapid) {
            // The cascades are the template's: the truth did not change them.
            for (std::size_t m = 0; m < base.motion_models.size(); ++m) {
                EXPECT_EQ(machine->motion_models.at(m).cascade, base.motion_models.at(m).cascade) << m;
            }
        }
        if (c.fitter == Fitter::Arc) {
            // The probe's circles are too large for the floor: reported as
            // not measured and kept as the template has it.
            EXPECT_NE(fitted->report.find("量不到"), std::string::npos) << fitted->report;
            EXPECT_EQ(machine->motion_models.at(0).arc_min_feedrate, base.motion_models.at(0).arc_min_feedrate);
        }

        for (const char* path : kHeldOut) {
            SCOPED_TRACE(path);
            const std::string program = source_file(path);
            ASSERT_FALSE(program.empty());
            const double expected = estimate_seconds(truth, program);
            const double got = estimate_seconds(fitted->machine_text, program);
            ASSERT_GT(expected, 0.0);
            EXPECT_NEAR(got, expected, 0.005 * expected);
        }
    }
}

// Machines quicker than the probes see well (a cutting acceleration above
// what F12000 over the P5 segments brings out) and their neighbours, read to
// 0.01 s and 0.001 s. The search must find values that fit (a refusal for
// the misfit would blame the readings); what is written must reproduce every
// reading as the file is written, kept values and all, or the fit refuses
// because a value it cannot see keeps a file value the readings rule out.
TEST(ShippedProbeRecovery, QuickMachinesAreFoundOrRefusedForWhatIsKept) {
    const std::vector<std::string> runs = shipped_runs(Fitter::Cut);
    const CutContext base{template_text(), read_base_accel(template_text()).value()};
    const std::vector<double> truths[] = {
        {16000.0, 8000.0, 0.001}, {16000.0, 1500.0, 0.06}, {9000.0, 200.0, 0.008},
        {12000.0, 3000.0, 0.002}, {3500.0, 1500.0, 0.001}, {1200.0, 1500.0, 0.008},
    };
    for (const std::vector<double>& truth : truths) {
        const std::optional<std::vector<double>> totals = time_trial_runs(write_cut_fit(base, truth), runs);
        ASSERT_TRUE(totals.has_value());
        for (const double resolution : {0.001, 0.01}) {
            SCOPED_TRACE(::testing::Message() << truth[0] << "/" << truth[1] << "/" << truth[2] << " read to "
                                              << resolution);
            std::vector<double> measured = *totals;
            for (double& t : measured) t = std::round(t / resolution) * resolution;
            const std::vector<double> shown(measured.size(), resolution);
            const Result<FitReport> got = fit_cut(template_text(), runs, measured, shown);
            ASSERT_TRUE(got.ok()) << got.error().text;
            EXPECT_LE(got->residual, got->residual_limit) << got->report;
            if (got->refusal != FitRefusal::None) {
                EXPECT_TRUE(got->refusal == FitRefusal::KeptValueMisfits ||
                            got->refusal == FitRefusal::NothingMeasured)
                    << static_cast<int>(got->refusal) << "\n" << got->report;
                if (got->refusal == FitRefusal::KeptValueMisfits) {
                    EXPECT_GT(got->kept_residual, got->residual_limit);
                }
                continue;
            }
            const std::optional<std::vector<double>> written = time_trial_runs(got->machine_text, runs);
            ASSERT_TRUE(written.has_value());
            EXPECT_LE(relative_rmse(measured, *written), got->residual_limit) << got->report;
            const double allowed = resolution < 0.005 ? 0.005 : 0.03;
            for (std::size_t j = 0; j < truth.size(); ++j) {
                if (!got->written[j]) continue;
                const double off = std::fabs(got->values[j] - truth[j]);
                EXPECT_TRUE(off <= allowed * truth[j] || off <= 3.0 * got->spreads[j] * got->values[j])
                    << "value " << j << ": " << got->values[j] << "\n" << got->report;
            }
        }
    }
}

}  // namespace
}  // namespace tarn

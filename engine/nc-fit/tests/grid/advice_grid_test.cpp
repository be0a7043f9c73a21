// A grid of known machines on the shipped probe files, each fit's advice
// followed branch by branch as a user would: the travel or the reading it
// asks for, the values it gives to write together, the parameter sheet's
// value of a value on a search bound, a reading to take again. Every branch
// ends written, every value written near the machine's (within 3 % or three
// printed spreads) and none kept far from it (20 %) without a way forward
// (the runs that would bring it out, or the parameter sheet's value the
// advice asks for when none would), or refused with its
// search bound said; none loops (the same refusal again after its advice is
// followed). The readings are those of `tarn batch`, read to the hundredth
// with a controller's clock (a digit either way, drawn run by run) or in
// whole seconds; the files name siemens or heidenhain and start from the
// template or from values far below or above the machine's.
//
// The whole grid is hours of fits: a fixed sample of it runs, spread over
// shards (CTest label "slow", optimised build only). TARN_FULL_GRID=1 in
// the environment runs the whole table instead (by hand, from the source
// tree's root or with TARN_SOURCE_DIR naming it, sharded with
// GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX: about an hour and a half of
// processor time for the cut fit, minutes for the arc fit).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../../src/fit_steps.hpp"
#include "tarn/calibrate/apply.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/fit/fit.hpp"
#include "tarn/test/source_file.hpp"
#include "../fit_values.hpp"

namespace tarn {
namespace {

using fit_values::fit;
using fit_values::Fitter;
using fit_values::with_controller;
using fit_values::with_values;

const std::string& template_text() {
    static const std::string text = compose_template_text("3axis").value();
    return text;
}

std::string_view probe_of(Fitter fitter) {
    static const std::string p4 = source_file("probes/P4-rapid.nc");
    static const std::string p5 = source_file("probes/P5-accel.nc");
    static const std::string p7 = source_file("probes/P7-arc.nc");
    return fitter == Fitter::Rapid ? p4 : fitter == Fitter::Cut ? p5 : p7;
}

std::vector<std::string> runs_of(Fitter fitter, double travel) {
    switch (fitter) {
        case Fitter::Rapid: return build_p4_runs(probe_of(fitter), travel).value();
        case Fitter::Cut: return build_p5_runs(probe_of(fitter), travel).value();
        case Fitter::Arc: return build_p7_runs(probe_of(fitter), travel).value();
    }
    return {};
}

// The file's own value of each fitted value.
std::vector<double> file_values(Fitter fitter, const std::string& file) {
    switch (fitter) {
        case Fitter::Cut:
            return {read_base_accel(file).value(), file_model_value(file, "continuous", "corner_axis_velocity_delta"),
                    file_model_value(file, "exact_stop", "in_position_time")};
        default: return {};
    }
}

// Where the fit starts from: the template, or every fitted value a quarter
// or four times the machine's.
enum class Start { Template, FarBelow, FarAbove };

struct Case {
    Fitter fitter;
    std::vector<double> truth;
    double resolution;    // 0.01 or 1 s
    std::uint64_t draw;   // not 0: each reading a digit up, down or right, drawn from this seed
    const char* controller;
    Start start;
    bool bound_in_reach = false;  // the machine lies within every search bound: no past-a-bound line
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    out << (c.fitter == Fitter::Rapid ? "rapid" : c.fitter == Fitter::Cut ? "cut" : "arc");
    for (const double v : c.truth) out << " " << v;
    return out << " read to " << c.resolution << " draw " << c.draw << " " << c.controller << " from "
               << (c.start == Start::Template ? "template" : c.start == Start::FarBelow ? "far below" : "far above");
}

struct Draw {
    std::uint64_t state;
    std::size_t below(std::size_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((state >> 33) % n);
    }
};

// The machine's times on runs cut with `travel`, read to `resolution`, a
// digit either way drawn run by run when `draw` is not 0.
std::vector<double> read_machine(const Case& c, const std::vector<std::string>& runs, double resolution,
                                 std::uint64_t draw) {
    const std::string truth = with_values(c.fitter, template_text(), c.truth);
    const std::optional<std::vector<double>> totals = time_trial_runs(truth, runs);
    EXPECT_TRUE(totals.has_value());
    std::vector<double> measured;
    if (!totals) return measured;
    Draw digits{draw};
    for (const double total : *totals) {
        double t = std::round(total / resolution) * resolution;
        if (draw != 0) t += (static_cast<double>(digits.below(3)) - 1.0) * resolution;
        measured.push_back(std::max(t, resolution));
    }
    return measured;
}

// Where a user stands: the file, the travel the probe runs with, how the
// times are read.
struct Step {
    std::string file;
    double travel = 200.0;
    double resolution = 0.01;
    std::uint64_t draw = 0;
    // The values a step before wrote from the parameter sheet (the
    // machine's own): never offered to write at another number after.
    std::vector<bool> sheet = {};
};

// The parameter sheet's values of those `only` marks written into the step's
// file, and remembered as the sheet's. A value the file already holds at the
// machine's own is no step to take (the sheet shows what the file says):
// nothing when every value marked is such.
std::optional<Step> with_sheet(const Case& c, const Step& at, const std::vector<double>& values,
                               std::vector<bool> only) {
    const std::vector<double> held = file_values(c.fitter, at.file);
    bool any = false;
    for (std::size_t j = 0; j < only.size(); ++j) {
        if (only[j] && j < held.size() && std::fabs(held[j] - values[j]) <= 1e-9 * values[j]) only[j] = false;
        any = any || only[j];
    }
    if (!any) return std::nullopt;
    Step s = at;
    s.file = with_values(c.fitter, at.file, values, only);
    s.sheet.resize(only.size(), false);
    for (std::size_t j = 0; j < only.size(); ++j) s.sheet[j] = s.sheet[j] || only[j];
    return s;
}

// The cut fit's own search bounds, before they reach the file's values.
constexpr ParameterBounds kCutTable[] = {{100.0, 20000.0}, {1.0, 20000.0}, {0.0005, 0.5}};

// What a refusal says, to tell the same refusal after its advice was
// followed: the rule, the travel and reading asked for, and each value it
// names with what it asks of it.
std::string said(const FitReport& report) {
    std::string out = std::to_string(static_cast<int>(report.refusal));
    out += " travel " + (report.advised_travel ? format_shortest(*report.advised_travel) : std::string("-"));
    out += " reading " + (report.advised_resolution ? format_shortest(*report.advised_resolution) : std::string("-"));
    if (report.past_bound) out += " past " + report.value_names[*report.past_bound];
    for (const KeptValueLimit& kept : report.kept) {
        if (file_value_allowed(kept)) continue;
        out += " " + report.value_names[kept.index] + (kept.at_bound ? " sheet" : " range");
        out += kept.found > kept.file_value ? " up" : " down";
    }
    for (std::size_t j = 0; report.refusal == FitRefusal::AtBound && j < report.values.size(); ++j) {
        const bool near = j < report.near_bound.size() && report.near_bound[j];
        if (report.written[j] && (near || !boundary_flag(report.values[j], report.bounds[j]).empty())) {
            out += " bound " + report.value_names[j];
        }
    }
    return out;
}

// Each kept value as the report holds it, for a failure's message.
std::string kept_said(const FitReport& report) {
    std::string out;
    for (const KeptValueLimit& kept : report.kept) {
        out += report.value_names[kept.index] + " file " + format_shortest(kept.file_value) + " found " +
               format_shortest(kept.found) + " range " + format_shortest(kept.lower) + " ~ " +
               format_shortest(kept.upper) + (kept.at_bound ? " at bound" : "") +
               (kept.together ? " together " + format_shortest(kept.limit) : "") + "\n";
    }
    return out;
}

// The ways forward a fit's report offers, each a step to take next.
std::vector<Step> ways_forward(const Case& c, const Step& at, const FitReport& report) {
    std::vector<Step> next;
    if (report.advised_travel || report.advised_resolution) {
        Step s = at;
        s.travel = report.advised_travel.value_or(at.travel);
        s.resolution = report.advised_resolution.value_or(at.resolution);
        next.push_back(s);
    }
    const std::size_t k = c.truth.size();
    if (report.refusal == FitRefusal::KeptValueMisfits || report.refusal == FitRefusal::NothingMeasured) {
        // The parameter sheet's value of each value on a search bound that
        // the file's value keeps off the readings.
        std::vector<double> sheet(k, 0.0);
        std::vector<bool> sheet_only(k, false);
        // The values to write together, as printed.
        std::vector<double> together(k, 0.0);
        std::vector<bool> together_only(k, false);
        for (const KeptValueLimit& kept : report.kept) {
            if (kept.at_bound && !file_value_allowed(kept)) {
                sheet[kept.index] = c.truth[kept.index];
                sheet_only[kept.index] = true;
            }
            if (report.refusal == FitRefusal::KeptValueMisfits && kept.together) {
                together[kept.index] = parse_decimal(shown_within(kept.limit, kept.lower, kept.upper)).value();
                together_only[kept.index] = true;
            }
        }
        if (std::find(sheet_only.begin(), sheet_only.end(), true) != sheet_only.end()) {
            if (const std::optional<Step> s = with_sheet(c, at, sheet, sheet_only)) next.push_back(*s);
        }
        if (std::find(together_only.begin(), together_only.end(), true) != together_only.end()) {
            Step s = at;
            s.file = with_values(c.fitter, at.file, together, together_only);
            next.push_back(s);
        }
    }
    if (report.refusal == FitRefusal::AtBound) {
        std::vector<double> sheet(k, 0.0);
        std::vector<bool> only(k, false);
        for (std::size_t j = 0; j < k; ++j) {
            const bool near = j < report.near_bound.size() && report.near_bound[j];
            if (!report.written[j] || (!near && boundary_flag(report.values[j], report.bounds[j]).empty())) continue;
            sheet[j] = c.truth[j];
            only[j] = true;
        }
        if (const std::optional<Step> s = with_sheet(c, at, sheet, only)) next.push_back(*s);
    }
    if (report.refusal == FitRefusal::None && !report.advised_travel && !report.advised_resolution) {
        // Written with a value no run brings out, the file's kept: the
        // parameter sheet's value of each such value.
        std::vector<double> sheet(k, 0.0);
        std::vector<bool> only(k, false);
        for (std::size_t j = 0; j < k && j < report.written.size(); ++j) {
            if (report.written[j] || std::fabs(report.values[j] - c.truth[j]) <= 0.2 * c.truth[j]) continue;
            sheet[j] = c.truth[j];
            only[j] = true;
        }
        if (std::find(only.begin(), only.end(), true) != only.end()) {
            if (const std::optional<Step> s = with_sheet(c, at, sheet, only)) next.push_back(*s);
        }
    }
    if (report.past_bound) {
        // A value past its search bound explains the misfit: the parameter
        // sheet's value of it.
        std::vector<double> sheet(k, 0.0);
        std::vector<bool> only(k, false);
        sheet[*report.past_bound] = c.truth[*report.past_bound];
        only[*report.past_bound] = true;
        if (const std::optional<Step> s = with_sheet(c, at, sheet, only)) next.push_back(*s);
    }
    if ((report.refusal == FitRefusal::Residual || report.refusal == FitRefusal::RunOff) && at.draw != 0 &&
        !report.past_bound) {
        // The runs furthest off are named to be read again: read right.
        Step s = at;
        s.draw = 0;
        next.push_back(s);
    }
    return next;
}

// Whether the refusal says a search bound (a value on it, or a range
// reaching it, with the parameter sheet's value asked for).
bool bound_said(const FitReport& report) {
    if (report.refusal == FitRefusal::AtBound || report.past_bound) return true;
    return std::any_of(report.kept.begin(), report.kept.end(),
                       [](const KeptValueLimit& kept) { return kept.at_bound && !file_value_allowed(kept); });
}

// Follows every way forward from `at`, `depth` fits deep at most. `before`:
// what the refusal that led here said, to catch a loop.
// The machine of `c` read at step `at`, and the fit of those readings.
Result<FitReport> fit_step(const Case& c, const Step& at) {
    const std::vector<std::string> runs = runs_of(c.fitter, at.travel);
    const std::vector<double> measured = read_machine(c, runs, at.resolution, at.draw);
    EXPECT_EQ(measured.size(), runs.size());
    const std::vector<double> resolution(measured.size(), at.resolution);
    return fit(c.fitter, at.file, runs, measured, resolution, ProbeSource{probe_of(c.fitter), at.travel});
}

void follow(const Case& c, const Step& at, int depth, const std::string& before, std::set<std::string>& seen) {
    const std::string key = at.file + "|" + format_shortest(at.travel) + "|" + format_shortest(at.resolution) + "|" +
                            std::to_string(at.draw);
    if (!seen.insert(key).second) return;
    SCOPED_TRACE(::testing::Message() << "travel " << at.travel << " read to " << at.resolution << " draw " << at.draw
                                      << " file values " << ::testing::PrintToString(file_values(c.fitter, at.file)));
    const Result<FitReport> got = fit_step(c, at);
    ASSERT_TRUE(got.ok()) << got.error().text;
    const FitReport& report = *got;
    const std::vector<Step> next = ways_forward(c, at, report);
    // The values to write together hold a value written from the parameter
    // sheet as it is, and offer none past its search bound that the file's
    // own value does not already lie past.
    for (const KeptValueLimit& kept : report.kept) {
        if (!kept.together || report.refusal != FitRefusal::KeptValueMisfits) continue;
        EXPECT_FALSE(kept.index < at.sheet.size() && at.sheet[kept.index])
            << report.value_names[kept.index] << " written from the sheet, offered at " << kept.limit << "\n"
            << kept_said(report) << report.report;
        if (c.fitter == Fitter::Cut) {
            const ParameterBounds table = kCutTable[kept.index];
            EXPECT_LE(kept.limit, std::max(table.upper, kept.file_value)) << kept_said(report) << report.report;
            EXPECT_GE(kept.limit, std::min(table.lower, kept.file_value)) << kept_said(report) << report.report;
        }
    }
    if (c.bound_in_reach) {
        EXPECT_FALSE(report.past_bound.has_value()) << said(report) << "\n" << report.report;
    }
    if (report.refusal == FitRefusal::None) {
        bool kept_far = false;
        for (std::size_t j = 0; j < c.truth.size(); ++j) {
            const double value = report.values[j];
            const double off = std::fabs(value - c.truth[j]);
            if (report.written[j]) {
                EXPECT_TRUE(off <= 0.03 * c.truth[j] || off <= 3.0 * report.spreads[j] * value)
                    << report.value_names[j] << " written " << value << " ±" << report.spreads[j] * 100.0 << " %\n"
                    << report.report;
            } else if (off > 0.2 * c.truth[j]) {
                // Kept far from the machine: the file is not the machine's.
                kept_far = true;
            }
        }
        if (!kept_far) return;
        // A value kept far from the machine: the runs that would bring it
        // out, or the parameter sheet's value, lead on.
        ASSERT_FALSE(next.empty()) << "written with a value kept far from the machine and no way on\n"
                                   << report.report;
    } else if (next.empty()) {
        EXPECT_TRUE(bound_said(report)) << "refused without a way forward: " << static_cast<int>(report.refusal)
                                        << "\n" << kept_said(report) << report.report;
        return;
    }
    const std::string now = said(report);
    EXPECT_TRUE(report.refusal == FitRefusal::None || now != before)
        << "the same refusal after its advice was followed: " << now << "\n" << report.report;
    if (report.refusal != FitRefusal::None && now == before) return;
    ASSERT_GT(depth, 1) << "still refused after every way forward: " << now << "\n" << report.report;
    for (const Step& s : next) follow(c, s, depth - 1, now, seen);
}

void follow_every_branch(const Case& c) {
    std::string file = with_controller(template_text(), c.controller);
    if (c.start != Start::Template) {
        std::vector<double> far = c.truth;
        for (double& v : far) v *= c.start == Start::FarBelow ? 0.25 : 4.0;
        file = with_values(c.fitter, file, far, std::vector<bool>(far.size(), true));
    }
    std::set<std::string> seen;
    // P4 runs along X alone, up to 300 mm as shipped.
    follow(c, Step{file, c.fitter == Fitter::Rapid ? 300.0 : 200.0, c.resolution, c.draw}, 6, "", seen);
}

// The grid: cutting acceleration x corner step x settling time, each read to
// the hundredth (three draws of a digit either way) and in whole seconds,
// under two controllers, from three starts. The whole of it is hours of
// fits; a fixed sample of it runs: every acceleration meets every corner
// step once, and the settling time, the reading, the start and the
// controller take turns along the four-by-four table so that each of their
// values meets every acceleration and every corner step, and every settling
// time meets both controllers.
// The whole table: every acceleration, corner step and settling time, read
// three ways to the hundredth and in whole seconds, under both
// controllers, from the three starts.
std::vector<Case> cut_table() {
    std::vector<Case> cases;
    for (const double accel : {6000.0, 9000.0, 12000.0, 16000.0}) {
        for (const double corner : {300.0, 1500.0, 3000.0, 5000.0}) {
            for (const double settle : {0.003, 0.01, 0.03}) {
                for (std::uint64_t regime = 0; regime < 4; ++regime) {
                    for (const char* controller : {"siemens", "heidenhain"}) {
                        for (const Start start : {Start::Template, Start::FarBelow, Start::FarAbove}) {
                            cases.push_back({Fitter::Cut, {accel, corner, settle}, regime == 3 ? 1.0 : 0.01,
                                             regime == 3 ? 0 : regime + 1, controller, start});
                        }
                    }
                }
            }
        }
    }
    return cases;
}

bool whole_table() { return std::getenv("TARN_FULL_GRID") != nullptr; }

std::vector<Case> cut_sample() {
    if (whole_table()) return cut_table();
    const double accels[] = {6000.0, 9000.0, 12000.0, 16000.0};
    const double corners[] = {300.0, 1500.0, 3000.0, 5000.0};
    const double settles[] = {0.003, 0.01, 0.03};
    const char* controllers[] = {"siemens", "heidenhain"};
    const Start starts[] = {Start::Template, Start::FarBelow, Start::FarAbove};
    std::vector<Case> cases;
    for (std::size_t ai = 0; ai < std::size(accels); ++ai) {
        for (std::size_t ci = 0; ci < std::size(corners); ++ci) {
            const double settle = settles[(ai + ci) % 3];
            const char* controller = controllers[(ai + ci) % 2];
            const Start start = starts[(2 * ai + ci) % 3];
            // Three draws of a digit either way at the hundredth, or whole
            // seconds.
            const std::size_t regime = (ai + 3 * ci) % 4;
            const double resolution = regime == 3 ? 1.0 : 0.01;
            const std::uint64_t seed = regime == 3 ? 0 : regime + 1;
            cases.push_back({Fitter::Cut, {accels[ai], corners[ci], settle}, resolution, seed, controller, start});
        }
    }
    // Machines that once looped, got no next step, or were written far off.
    cases.push_back({Fitter::Cut, {9000.0, 5000.0, 0.03}, 0.01, 1, "siemens", Start::Template});
    cases.push_back({Fitter::Cut, {9000.0, 3000.0, 0.01}, 0.01, 2, "heidenhain", Start::Template});
    cases.push_back({Fitter::Cut, {10000.0, 300.0, 0.3}, 0.01, 3, "siemens", Start::Template});
    cases.push_back({Fitter::Cut, {6000.0, 5000.0, 0.003}, 0.01, 3, "heidenhain", Start::FarBelow});
    cases.push_back({Fitter::Cut, {9000.0, 1500.0, 0.003}, 0.01, 2, "siemens", Start::FarAbove});
    // In whole seconds from far above: the values written together put the
    // corner step a hundredth of the machine's, and the fit beside it wrote
    // the acceleration a third off at a spread of a few percent.
    cases.push_back({Fitter::Cut, {6000.0, 1500.0, 0.01}, 1.0, 0, "siemens", Start::FarAbove});
    // In whole seconds from the template: the settling time found on its
    // search bound, its file value allowed alone but not beside the corner
    // step written together, was left out of the values to write together,
    // and the same refusal came back.
    cases.push_back({Fitter::Cut, {6000.0, 3000.0, 0.003}, 1.0, 0, "heidenhain", Start::Template});
    // In whole seconds from far below, then read to the hundredth on the
    // shorter travel: every start of the search ran into a side valley
    // that the model allowance hides, the settling time a fifth of the
    // machine's, and the fit was refused with no way on.
    cases.push_back({Fitter::Cut, {9000.0, 5000.0, 0.003}, 1.0, 0, "siemens", Start::FarBelow});
    // Past a search bound (the settling time above 0.5 s): refused with the
    // likely causes, never with the bound.
    cases.push_back({Fitter::Cut, {9000.0, 1500.0, 0.7}, 0.01, 0, "heidenhain", Start::Template});
    // Read a digit either way, its values trading off along a valley that
    // the readings allow far beyond the slopes: written at -19 % with a
    // spread of 3 %.
    cases.push_back({Fitter::Cut, {11000.0, 3000.0, 0.03}, 0.01, 2, "siemens", Start::Template});
    // Written with every value flagged and no next step.
    cases.push_back({Fitter::Cut, {18000.0, 3000.0, 0.02}, 0.01, 1, "siemens", Start::Template});
    // From far above, the sheet's settling time written and run on the
    // shorter travel: each kept value allowed alone, the corner step the
    // file still holds keeping the fit off beside them, and no value
    // offered to write.
    cases.push_back({Fitter::Cut, {16000.0, 300.0, 0.003}, 0.01, 1, "siemens", Start::FarAbove});
    // Past the acceleration's search bound: beside the parameter sheet's
    // settling time, written as the refusal asked, the acceleration ran into
    // its bound and the same sheet line for the settling time came back
    // (read to the millisecond: refused as kept values that misfit; a digit
    // off at the hundredth: refused as measuring nothing).
    cases.push_back({Fitter::Cut, {35000.0, 800.0, 0.005}, 0.001, 0, "siemens", Start::Template});
    cases.push_back({Fitter::Cut, {35000.0, 1500.0, 0.01}, 0.01, 2, "heidenhain", Start::Template});
    // From far above, the acceleration kept at four times the machine's:
    // the settling time let past its bound beside it was taken to explain
    // the misfit, and said again once the sheet's settling time was written.
    cases.push_back({Fitter::Cut, {9000.0, 300.0, 0.003}, 0.01, 3, "siemens", Start::FarAbove});
    // With the sheet's acceleration written as asked, the kept values each
    // allowed alone but not together: the values to write together moved
    // the acceleration off the sheet's (once past its search bound), and
    // the file written kept it there.
    cases.push_back({Fitter::Cut, {14000.0, 2000.0, 0.12}, 0.01, 1, "siemens", Start::Template});
    cases.push_back({Fitter::Cut, {16135.0, 5501.0, 0.2447}, 0.01, 1, "heidenhain", Start::Template});
    cases.push_back({Fitter::Cut, {16135.0, 5501.0, 0.2447}, 0.01, 3, "siemens", Start::Template});
    // A quick machine whose settling time sits near its lower bound: the
    // search may stall in a side valley, G64 runs at their feed floor.
    cases.push_back({Fitter::Cut, {15233.0, 5889.0, 0.0031}, 0.01, 1, "siemens", Start::Template});
    cases.push_back({Fitter::Cut, {15233.0, 5889.0, 0.0031}, 0.01, 2, "heidenhain", Start::Template});
    // Within every bound: the acceleration let past its bound beside the
    // file's settling time fitted too, and the past-a-bound line said so,
    // again once the sheet's acceleration was written.
    cases.push_back({Fitter::Cut, {12000.0, 5000.0, 0.001}, 0.01, 3, "siemens", Start::Template, true});
    cases.push_back({Fitter::Cut, {12000.0, 5000.0, 0.001}, 0.01, 4, "heidenhain", Start::Template, true});

    return cases;
}

class CutAdviceGrid : public ::testing::TestWithParam<Case> {};

TEST_P(CutAdviceGrid, EveryBranchWritesNearTheMachineOrSaysItsBound) { follow_every_branch(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Sample, CutAdviceGrid, ::testing::ValuesIn(cut_sample()));

// The rapid and arc fitters over a smaller table of their values, from the
// template and from far below.
std::vector<Case> rapid_and_arc_sample() {
    if (whole_table()) {
        // Every arc acceleration and floor, and the three rapid machines,
        // read and started every way the cut table is.
        std::vector<Case> cases;
        for (std::uint64_t regime = 0; regime < 4; ++regime) {
            const double resolution = regime == 3 ? 1.0 : 0.01;
            const std::uint64_t draw = regime == 3 ? 0 : regime + 1;
            for (const char* controller : {"siemens", "heidenhain"}) {
                for (const Start start : {Start::Template, Start::FarBelow, Start::FarAbove}) {
                    for (const double accel : {150.0, 600.0, 1500.0, 3000.0}) {
                        for (const double floor : {50.0, 300.0, 1500.0}) {
                            cases.push_back({Fitter::Arc, {accel, floor}, resolution, draw, controller, start});
                        }
                    }
                    cases.push_back({Fitter::Rapid, {24000.0, 1459.0, 0.0155, 60000.0}, resolution, draw, controller, start});
                    cases.push_back({Fitter::Rapid, {48000.0, 3000.0, 0.05, 100000.0}, resolution, draw, controller, start});
                    cases.push_back({Fitter::Rapid, {65222.0, 8000.0, 0.003, 200000.0}, resolution, draw, controller, start});
                }
            }
        }
        return cases;
    }
    return {
        {Fitter::Rapid, {24000.0, 1459.0, 0.0155, 60000.0}, 0.01, 1, "siemens", Start::Template},
        {Fitter::Rapid, {48000.0, 3000.0, 0.05, 100000.0}, 1.0, 0, "heidenhain", Start::Template},
        {Fitter::Rapid, {65222.0, 8000.0, 0.003, 200000.0}, 0.01, 2, "heidenhain", Start::FarBelow},
        {Fitter::Arc, {600.0, 300.0}, 0.01, 1, "siemens", Start::Template},
        {Fitter::Arc, {1500.0, 1500.0}, 0.01, 2, "heidenhain", Start::FarBelow},
        {Fitter::Arc, {150.0, 50.0}, 1.0, 0, "siemens", Start::Template},
        // A quick arc machine in whole seconds: nothing measured, and no
        // setting shown from where the readings leave it.
        {Fitter::Arc, {3000.0, 300.0}, 1.0, 0, "siemens", Start::Template},
        // In whole seconds from far above: on the shorter travel advised, a
        // short run misses its reading by more than its rounding explains,
        // and no setting shows from there.
        {Fitter::Arc, {1500.0, 1500.0}, 1.0, 0, "siemens", Start::FarAbove},
    };
}

class RapidAndArcAdviceGrid : public ::testing::TestWithParam<Case> {};

TEST_P(RapidAndArcAdviceGrid, EveryBranchWritesNearTheMachineOrSaysItsBound) { follow_every_branch(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Sample, RapidAndArcAdviceGrid, ::testing::ValuesIn(rapid_and_arc_sample()));

// The parameter sheet's acceleration written as the refusal before asked
// (a 14000 / 2000 / 0.12 machine read to the hundredth, a digit either way):
// kept values each allowed alone but not together hold it as written and
// move the others only, and every branch from there ends written near the
// machine.
TEST(CutAdvice, TheSheetValueWrittenStaysAndEveryBranchWritesNearTheMachine) {
    for (const std::uint64_t draw : {1u, 2u, 3u}) {
        const Case c{Fitter::Cut, {14000.0, 2000.0, 0.12}, 0.01, draw, "siemens", Start::Template};
        const Step start{with_controller(template_text(), c.controller), 200.0, 0.01, draw};
        std::set<std::string> seen;
        follow(c, with_sheet(c, start, {14000.0, 0.0, 0.0}, {true, false, false}).value(), 5, "", seen);
    }
}

// A quick machine whose settling time sits near its lower bound, the
// sheet's acceleration and settling time in the file, read a digit either
// way: every start of the search ran into a side valley (the G64 runs at
// their feed floor, the corner step far past the machine's), and the fit
// was refused for its misfit with five causes and no step. Started again
// from the file's values it is not refused for its misfit, and its step,
// followed, writes the machine.
TEST(CutAdvice, AStalledSearchStartsAgainFromTheFileValues) {
    const Case c{Fitter::Cut, {15233.0, 5889.0, 0.0031}, 0.01, 2, "heidenhain", Start::Template};
    const Step start{with_controller(template_text(), c.controller), 200.0, 0.01, 2};
    const Step at = with_sheet(c, start, {15233.0, 0.0, 0.0031}, {true, false, true}).value();
    const Result<FitReport> got = fit_step(c, at);
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_NE(got->refusal, FitRefusal::Residual) << got->report;
    EXPECT_NE(got->refusal, FitRefusal::RunOff) << got->report;
    EXPECT_LT(got->residual, 0.5) << got->report;
    std::set<std::string> seen;
    follow(c, at, 4, "", seen);
}

// A machine just past the acceleration's search bound, read to the
// millisecond on the shorter travel its first fit asks for: the fit that
// reaches the bound within a spread or so (the others making up for the rest)
// is refused with the bound said, never written with the others bent to fit. Then
// every branch is followed from there: the parameter sheet's acceleration
// written past the bound leaves the readings a valley (the acceleration
// traded for the corner step and the settling time) that the fit may not
// write narrower than it is, nor keep far values of as measured; the shorter
// travel it asks for brings all three out.
TEST(CutAdvice, JustPastTheBoundIsRefusedAtItAndEveryBranchWritesNearTheMachine) {
    const Case c{Fitter::Cut, {22000.0, 800.0, 0.005}, 0.001, 0, "siemens", Start::Template};
    const Step at{with_controller(template_text(), c.controller), 100.0, 0.001, 0};
    const Result<FitReport> got = fit_step(c, at);
    ASSERT_TRUE(got.ok()) << got.error().text;
    // Refused at the bound, or with the acceleration not written because
    // the readings allow it up to the bound, its parameter sheet's value
    // asked for.
    const bool sheet_asked = std::any_of(got->kept.begin(), got->kept.end(), [](const KeptValueLimit& kept) {
        return kept.index == 0 && kept.at_bound && !file_value_allowed(kept);
    });
    if (got->refusal == FitRefusal::AtBound) {
        ASSERT_EQ(got->near_bound.size(), 3u);
        EXPECT_TRUE(got->near_bound[0] || !boundary_flag(got->values[0], got->bounds[0]).empty()) << got->report;
    } else {
        EXPECT_EQ(got->refusal, FitRefusal::KeptValueMisfits) << got->report;
        EXPECT_TRUE(sheet_asked) << got->report;
    }
    const std::vector<Step> next = ways_forward(c, at, *got);
    ASSERT_FALSE(next.empty()) << got->report;
    std::set<std::string> seen;
    for (const Step& s : next) follow(c, s, 4, said(*got), seen);
}

}  // namespace
}  // namespace tarn

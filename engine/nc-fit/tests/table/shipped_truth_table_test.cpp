// Every fitter over a table of known machines on the shipped probe files, as
// a shop meets it: readings of the machine (the template with the fitted
// values changed) made as `tarn batch` makes them, rounded to 0.001, 0.01 or
// 1 s, some a digit off, the probes run with #500 at 200 or 50 mm, fitted
// from the template naming fanuc, siemens or heidenhain. Each fit writes
// every value it writes within 3 % or three printed spreads of the truth, or
// refuses with a way forward (a travel to run the probe with, a file value to
// move and how far, a reading to take again), which the test follows, and
// the fit then writes. The whole grid is large: a fixed sample of it runs,
// with the machines an earlier sample met that the fits did not find,
// spread over shards (CTest label "slow", optimised build only). The
// machines of the sample read a digit off are also read right, which must
// determine at least as much.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/calibrate/apply.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/fit/fit.hpp"
#include "../../src/fit_steps.hpp"
#include "tarn/test/source_file.hpp"
#include "../fit_values.hpp"

namespace tarn {
namespace {

std::string probe_file(const char* name) { return source_file(std::string("probes/") + name); }

const std::string& template_text() {
    static const std::string text = compose_template_text("3axis").value();
    return text;
}

using fit_values::fit;
using fit_values::Fitter;
using fit_values::with_controller;
using fit_values::with_values;

Result<std::vector<std::string>> runs_of(Fitter fitter, double travel) {
    static const std::string p4 = probe_file("P4-rapid.nc");
    static const std::string p5 = probe_file("P5-accel.nc");
    static const std::string p7 = probe_file("P7-arc.nc");
    switch (fitter) {
        case Fitter::Rapid: return build_p4_runs(p4, travel);
        case Fitter::Cut: return build_p5_runs(p5, travel);
        case Fitter::Arc: return build_p7_runs(p7, travel);
    }
    return make_error(std::string("no fitter"));
}

std::string_view probe_of(Fitter fitter) {
    static const std::string p4 = probe_file("P4-rapid.nc");
    static const std::string p5 = probe_file("P5-accel.nc");
    static const std::string p7 = probe_file("P7-arc.nc");
    return fitter == Fitter::Rapid ? p4 : fitter == Fitter::Cut ? p5 : p7;
}

struct Case {
    Fitter fitter;
    std::vector<double> truth;
    double resolution;
    bool digit_off;  // every reading a digit up or down
    double travel;
    const char* controller;
    // Not 0: each reading a digit up, down or right, drawn from this seed
    // (a controller's clock run to run).
    std::uint64_t draw = 0;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    out << (c.fitter == Fitter::Rapid ? "rapid" : c.fitter == Fitter::Cut ? "cut" : "arc");
    for (const double v : c.truth) out << " " << v;
    return out << " read to " << c.resolution << (c.digit_off ? " ±1 digit" : "") << " draw " << c.draw << " #500 "
               << c.travel << " " << c.controller;
}

// A small generator of its own, so that every standard library draws the
// same sample.
struct Draw {
    std::uint64_t state;
    std::size_t below(std::size_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((state >> 33) % n);
    }
};

// How many machines of the grid are drawn for each fitter.
constexpr std::size_t kSampledCut = 14;
constexpr std::size_t kSampledRapid = 5;
constexpr std::size_t kSampledArc = 8;

// The grid: values across and beyond each fit's bounds, every reading
// resolution, the two travels and the three controllers; a fixed sample of
// it (seed 92), each fitter's share in proportion to what a fit costs.
std::vector<Case> sample() {
    const std::vector<std::vector<double>> cut_axes = {
        {150.0, 1200.0, 3500.0, 6000.0, 10000.0, 16000.0}, {20.0, 300.0, 1500.0, 8000.0}, {0.001, 0.01, 0.06, 0.3}};
    const std::vector<std::vector<double>> rapid_axes = {
        {8000.0, 24000.0, 48000.0, 65222.0, 90000.0}, {500.0, 1459.0, 3000.0, 8000.0}, {0.003, 0.0155, 0.05, 0.2},
        {5000.0, 100000.0}};
    const std::vector<std::vector<double>> arc_axes = {{150.0, 600.0, 1500.0, 4000.0, 6000.0}, {50.0, 300.0, 1500.0}};
    const double resolutions[] = {0.001, 0.01, 1.0};
    const double travels[] = {200.0, 50.0};
    const char* controllers[] = {"fanuc", "siemens", "heidenhain"};
    Draw draw{92};
    std::vector<Case> cases;
    const auto add = [&](Fitter fitter, const std::vector<std::vector<double>>& axes, std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) {
            Case c{fitter, {}, resolutions[draw.below(3)], draw.below(3) == 0, travels[draw.below(2)],
                   controllers[draw.below(3)]};
            for (const std::vector<double>& axis : axes) c.truth.push_back(axis[draw.below(axis.size())]);
            // P4 runs along X alone, up to 300 mm as shipped.
            if (fitter == Fitter::Rapid) c.travel = c.travel == 200.0 ? 300.0 : 50.0;
            cases.push_back(c);
        }
    };
    add(Fitter::Cut, cut_axes, kSampledCut);
    add(Fitter::Rapid, rapid_axes, kSampledRapid);
    add(Fitter::Arc, arc_axes, kSampledArc);
    // Machines the sample once met that the fits did not find: two distant
    // sets of values fitting alike, a search stopping short in a valley that
    // turns, a settling time of 1 ms felt one way only, a velocity no probe
    // run reaches, whole seconds of short runs.
    const std::vector<Case> met = {
        {Fitter::Cut, {6000.0, 20.0, 0.06}, 0.001, false, 200.0, "heidenhain"},
        {Fitter::Cut, {10000.0, 300.0, 0.3}, 0.01, true, 200.0, "siemens"},
        {Fitter::Cut, {6000.0, 300.0, 0.001}, 1.0, true, 50.0, "fanuc"},
        {Fitter::Cut, {6000.0, 8000.0, 0.001}, 1.0, false, 200.0, "siemens"},
        {Fitter::Cut, {16000.0, 1500.0, 0.001}, 1.0, false, 200.0, "siemens"},
        {Fitter::Rapid, {48000.0, 1459.0, 0.0155, 100000.0}, 1.0, false, 50.0, "heidenhain"},
        {Fitter::Rapid, {65222.0, 500.0, 0.003, 100000.0}, 0.01, false, 50.0, "siemens"},
        // Read right, once judged less determined than read a digit off.
        {Fitter::Rapid, {65222.0, 1459.0, 0.0155, 4353.0}, 0.01, true, 300.0, "fanuc"},
    };
    for (const Case& c : met) {
        const bool drawn = std::any_of(cases.begin(), cases.end(), [&](const Case& d) {
            return d.fitter == c.fitter && d.truth == c.truth && d.resolution == c.resolution &&
                   d.digit_off == c.digit_off && d.travel == c.travel && std::string_view(d.controller) == c.controller;
        });
        if (!drawn) cases.push_back(c);
    }
    // Beyond the bounds: nothing near the truth can be written, so nothing
    // may be written at all.
    cases.push_back({Fitter::Cut, {25000.0, 600.0, 0.01}, 0.01, false, 200.0, "fanuc"});
    cases.push_back({Fitter::Cut, {1500.0, 600.0, 0.0003}, 0.001, false, 200.0, "siemens"});
    cases.push_back({Fitter::Rapid, {100000.0, 3000.0, 0.03, 100000.0}, 0.01, false, 300.0, "heidenhain"});
    cases.push_back({Fitter::Arc, {50.0, 300.0}, 0.01, false, 200.0, "fanuc"});
    return cases;
}

// The readings of the truth on runs cut with `travel`: rounded to the
// resolution, every one a digit up or down when asked.
struct Readings {
    std::vector<std::string> runs;
    std::vector<double> measured;
    std::vector<double> resolution;
};

Readings read_machine(const Case& c, double travel, double resolution, bool digit_off) {
    Readings r;
    Draw digits{c.draw};
    r.runs = runs_of(c.fitter, travel).value();
    const std::string truth = with_values(c.fitter, template_text(), c.truth);
    const std::optional<std::vector<double>> totals = time_trial_runs(truth, r.runs);
    EXPECT_TRUE(totals.has_value());
    if (!totals) return r;
    for (std::size_t i = 0; i < totals->size(); ++i) {
        double t = std::round((*totals)[i] / resolution) * resolution;
        if (digit_off) t += (i % 2 == 0 ? 1.0 : -1.0) * resolution;
        if (c.draw != 0) t += (static_cast<double>(digits.below(3)) - 1.0) * resolution;
        r.measured.push_back(std::max(t, resolution));
        r.resolution.push_back(resolution);
    }
    return r;
}

// The fits of one case by everything a fit reads (the fitter, the travel
// its runs are cut with, the readings with their resolution, the file): a
// case read a digit off and compared with the same readings read right meets
// the fits its first rounds make when followed, and each is made once.
class Fits {
public:
    const Result<FitReport>& of(const Case& c, const std::string& file, const Readings& r, double travel) {
        std::string key = std::to_string(static_cast<int>(c.fitter)) + " " + format_shortest(travel) + " ";
        for (std::size_t i = 0; i < r.measured.size(); ++i) {
            key += format_shortest(r.measured[i]) + "/" + format_shortest(r.resolution[i]) + " ";
        }
        key += file;
        auto found = made_.find(key);
        if (found == made_.end()) {
            found = made_.emplace(std::move(key), fit(c.fitter, file, r.runs, r.measured, r.resolution,
                                                      ProbeSource{probe_of(c.fitter), travel}))
                        .first;
        }
        return found->second;
    }

private:
    std::map<std::string, Result<FitReport>> made_;
};

// Whether a refusal with no way forward is the right answer: a machine
// beyond the fits' bounds, or an arc clamp above the axes' cutting
// acceleration (1500 mm/s² in the template), which clamps no circle: no
// reading can show it, and nothing is written.
bool beyond_bounds(const Case& c) {
    switch (c.fitter) {
        case Fitter::Rapid: return c.truth[0] > 90000.0;
        case Fitter::Cut: return c.truth[0] > 20000.0 || c.truth[2] < 0.0005;
        case Fitter::Arc: return c.truth[0] < 100.0;
    }
    return false;
}

bool may_stay_refused(const Case& c) {
    if (c.fitter == Fitter::Arc && c.truth[0] > 1500.0) return true;
    if (beyond_bounds(c)) return true;
    return false;
}

// The cut fit's value `j` as the machine file holds it.
double file_cut_value(const std::string& file, std::size_t j) {
    if (j == 0) return read_base_accel(file).value();
    return j == 1 ? file_model_value(file, "continuous", "corner_axis_velocity_delta")
                  : file_model_value(file, "exact_stop", "in_position_time");
}

// Whether the printed range of a kept value holds `truth`: the range as the
// refusal prints it, rounded outwards, with the digits that keep the file's
// value out.
bool inside_printed_range(const KeptValueLimit& kept, double truth) {
    const double lower = kept.lower_at_bound && !kept.upper_at_bound
                             ? 0.0
                             : parse_decimal(shown_range_end(kept.lower, ShownRounding::Down, kept.file_value)).value();
    const double upper = kept.upper_at_bound
                             ? std::numeric_limits<double>::infinity()
                             : parse_decimal(shown_range_end(kept.upper, ShownRounding::Up, kept.file_value)).value();
    return truth >= lower && truth <= upper;
}

// Fits the readings of the case's machine and follows every way forward a
// refusal prints, at most three times; the last fit must write, every value
// it writes near the truth, every value it does not write left as the file
// had it; every range a refusal prints holds the truth.
void follow_until_written(const Case& c, Fits& fits) {
    std::string file = with_controller(template_text(), c.controller);
    double travel = c.travel;
    double resolution = c.resolution;
    bool digit_off = c.digit_off;
    std::string last;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round << " travel " << travel << " resolution " << resolution);
        const Readings r = read_machine(c, travel, resolution, digit_off);
        ASSERT_FALSE(r.measured.empty());
        const Result<FitReport>& got = fits.of(c, file, r, travel);
        ASSERT_TRUE(got.ok()) << got.error().text;
        last = got->report;
        if (got->refusal == FitRefusal::None) {
            // Written: the file keeps its controller, and every value written
            // lies near the truth.
            EXPECT_NE(got->machine_text.find(std::string("controller = \"") + c.controller + "\""), std::string::npos);
            for (std::size_t j = 0; j < c.truth.size(); ++j) {
                const double value = got->values[j];
                if (!got->written[j]) {
                    // Not seen by the readings: as the file had it.
                    if (c.fitter == Fitter::Cut) {
                        EXPECT_EQ(value, file_cut_value(file, j)) << got->value_names[j];
                    }
                    continue;
                }
                const double off = std::fabs(value - c.truth[j]);
                EXPECT_TRUE(off <= 0.03 * c.truth[j] || off <= 3.0 * got->spreads[j] * value)
                    << got->value_names[j] << " " << value << " ±" << got->spreads[j] * 100.0 << " %\n"
                    << got->report;
            }
            return;
        }
        // Every range printed holds the truth. A range that reaches a search
        // bound is printed alone: the others were found beside it.
        const bool any_at_bound = std::any_of(got->kept.begin(), got->kept.end(),
                                              [](const KeptValueLimit& kept) { return kept.at_bound; });
        for (const KeptValueLimit& kept : got->kept) {
            if (beyond_bounds(c) || (any_at_bound && !kept.at_bound)) continue;
            EXPECT_TRUE(inside_printed_range(kept, c.truth[kept.index]))
                << got->value_names[kept.index] << " allowed " << kept.lower << " .. " << kept.upper << " truth "
                << c.truth[kept.index] << "\n" << got->report;
        }
        // Refused: the way forward the command prints, followed.
        if (got->advised_travel || got->advised_resolution) {
            travel = got->advised_travel.value_or(travel);
            resolution = got->advised_resolution.value_or(resolution);
        } else if (got->refusal == FitRefusal::KeptValueMisfits && !got->kept.empty()) {
            // A range is followed at its end nearest the file's value; one
            // that reaches a search bound by the machine's own value (its
            // parameter sheet).
            std::vector<double> values = got->values;
            std::vector<bool> only(values.size(), false);
            for (const KeptValueLimit& kept : got->kept) {
                if (any_at_bound && !kept.at_bound) continue;
                // As printed: the digits the command shows are what a user types.
                values[kept.index] = kept.at_bound
                                         ? c.truth[kept.index]
                                         : parse_decimal(shown_within(kept.limit, kept.lower, kept.upper)).value();
                only[kept.index] = true;
            }
            file = with_values(c.fitter, file, values, only);
        } else if (got->refusal == FitRefusal::AtBound && !beyond_bounds(c)) {
            // A value on its search bound: the parameter sheet's value.
            std::vector<double> values = got->values;
            std::vector<bool> only(values.size(), false);
            for (std::size_t j = 0; j < values.size(); ++j) {
                const ParameterBounds b = got->bounds[j];
                if (!got->written[j] || (values[j] < 0.999 * b.upper && values[j] > 1.001 * b.lower)) continue;
                values[j] = c.truth[j];
                only[j] = true;
            }
            file = with_values(c.fitter, file, values, only);
        } else if ((got->refusal == FitRefusal::Residual || got->refusal == FitRefusal::RunOff) && digit_off) {
            // The runs furthest off are named to be read again: read right.
            digit_off = false;
        } else {
            if (may_stay_refused(c)) return;
            FAIL() << "refused without a way forward: " << static_cast<int>(got->refusal) << "\n" << got->report;
        }
    }
    if (!may_stay_refused(c)) FAIL() << "still refused after three ways forward:\n" << last;
}

// The case's machine read a digit off against the same readings read right,
// at the case's setting: readings that are right determine at least what the
// same readings a digit off do. Every value the digit-off readings
// determine, the right ones determine too, about as closely or closer (a
// spread at most half as wide again, or within the floor every fit keeps).
void read_right_never_less_determined(const Case& c, Fits& fits) {
    const std::string file = with_controller(template_text(), c.controller);
    const Result<FitReport>& right = fits.of(c, file, read_machine(c, c.travel, c.resolution, false), c.travel);
    const Result<FitReport>& off = fits.of(c, file, read_machine(c, c.travel, c.resolution, true), c.travel);
    ASSERT_TRUE(right.ok() && off.ok());
    // Spreads below this are the floor every fit keeps, not a measurement.
    constexpr double kFloor = 0.005;
    for (std::size_t j = 0; j < off->written.size(); ++j) {
        if (!off->written[j]) continue;
        EXPECT_TRUE(right->written[j]) << right->value_names[j] << "\nread right:\n"
                                       << right->report << "a digit off:\n" << off->report;
        if (right->written[j]) {
            EXPECT_LE(right->spreads[j], std::max(kFloor, 1.5 * off->spreads[j]))
                << right->value_names[j] << "\nread right:\n" << right->report << "a digit off:\n" << off->report;
        }
    }
}

class ShippedTruthTable : public ::testing::TestWithParam<Case> {};

// Each machine of the table followed until written; one read a digit off is
// also read right at the same setting (the fits it makes there are those its
// first rounds make, made once in the case).
TEST_P(ShippedTruthTable, WrittenNearTheTruthOrAWayForwardThatWrites) {
    const Case& c = GetParam();
    Fits fits;
    follow_until_written(c, fits);
    if (c.digit_off && !beyond_bounds(c)) {
        SCOPED_TRACE("read right against a digit off");
        read_right_never_less_determined(c, fits);
    }
}

INSTANTIATE_TEST_SUITE_P(Sample, ShippedTruthTable, ::testing::ValuesIn(sample()));

// Quick machines on the shipped P5 (#500 = 200), whose shortest squares
// reach the programmed feed: read to 0.01 s with a controller's clock, a
// digit either way drawn run by run, or in whole seconds, under the three
// controllers. Every one gets a next step that, followed, writes.
std::vector<Case> quick_machines() {
    const char* controllers[] = {"fanuc", "siemens", "heidenhain"};
    std::vector<Case> cases;
    std::uint64_t seed = 1;
    std::size_t n = 0;
    for (const double accel : {6000.0, 9500.0, 13000.0, 16000.0}) {
        for (const double corner : {300.0, 1500.0}) {
            for (const double settle : {0.001, 0.06}) {
                const std::vector<double> truth{accel, corner, settle};
                cases.push_back({Fitter::Cut, truth, 0.01, false, 200.0, controllers[n++ % 3], seed++});
                cases.push_back({Fitter::Cut, truth, 1.0, false, 200.0, controllers[n++ % 3], 0});
            }
        }
    }
    // Two machines that once got no next step, several draws each.
    for (const std::vector<double>& truth : {std::vector<double>{9500.0, 800.0, 0.005}, {9000.0, 1500.0, 0.003}}) {
        for (int k = 0; k < 3; ++k) cases.push_back({Fitter::Cut, truth, 0.01, false, 200.0, controllers[k], seed++});
    }
    return cases;
}

class QuickMachines : public ::testing::TestWithParam<Case> {};

TEST_P(QuickMachines, ANextStepThatWrites) {
    Fits fits;
    follow_until_written(GetParam(), fits);
}

INSTANTIATE_TEST_SUITE_P(Sample, QuickMachines, ::testing::ValuesIn(quick_machines()));

}  // namespace
}  // namespace tarn

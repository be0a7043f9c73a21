// Probe-run fitting: one trial of each fitter on the shipped probe files
// (probes/P4-rapid.nc, P5-accel.nc, P7-arc.nc) under the built-in template
// "3axis", and one Session::estimate of a single run, the unit a trial is
// made of. Each trial case prints its figure `full_fit_s`: the worst-case
// wall time of a whole fit, trials x the time of one trial (1,609 trials for
// the rapid fit, 242 for the cut fit, 1,140 for the arc fit, plus the start
// and floor checks).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarn/config/templates.hpp"
#include "tarn/session/fit.hpp"
#include "tarn/session/session.hpp"

namespace {

std::string read_probe(const char* name) {
    std::ifstream in(std::string(TARN_SOURCE_DIR) + "/probes/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& machine_text() {
    static const std::string text = tarn::compose_template_text("3axis").value();
    return text;
}

using Builder = tarn::Result<std::vector<std::string>> (*)(std::string_view, double);

std::vector<std::string> runs_of(const char* file, Builder build, double travel) {
    auto runs = build(read_probe(file), travel);
    return runs.ok() ? std::move(runs).value() : std::vector<std::string>{};
}

// One trial: a fresh Session, the machine installed, every run estimated.
void time_trials(benchmark::State& state, const std::vector<std::string>& runs, double worst_case_trials) {
    if (runs.empty()) {
        state.SkipWithError("probe file not found or not cut into runs");
        return;
    }
    double total = 0.0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto totals = tarn::time_trial_runs(machine_text(), runs);
        if (!totals) {
            state.SkipWithError("trial failed");
            return;
        }
        total = totals->front();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    benchmark::DoNotOptimize(total);
    const double per_trial = elapsed.count() / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["runs"] = static_cast<double>(runs.size());
    state.counters["trial_ms"] = per_trial * 1000.0;
    state.counters["worst_case_trials"] = worst_case_trials;
    state.counters["full_fit_s"] = per_trial * worst_case_trials;
}

void BM_FitRapidTrial(benchmark::State& state) {
    static const auto runs = runs_of("P4-rapid.nc", tarn::build_p4_runs, 300.0);
    time_trials(state, runs, 4 * 322 + 321);
}
BENCHMARK(BM_FitRapidTrial)->Unit(benchmark::kMillisecond);

void BM_FitCutTrial(benchmark::State& state) {
    static const auto runs = runs_of("P5-accel.nc", tarn::build_p5_runs, 200.0);
    time_trials(state, runs, 242 + 1);
}
BENCHMARK(BM_FitCutTrial)->Unit(benchmark::kMillisecond);

void BM_FitArcTrial(benchmark::State& state) {
    static const auto runs = runs_of("P7-arc.nc", tarn::build_p7_runs, 200.0);
    time_trials(state, runs, 16 * 61 + 161 + 3);
}
BENCHMARK(BM_FitArcTrial)->Unit(benchmark::kMillisecond);

// One estimate of the longest P4 run on a Session that already holds the
// machine: the cost of the pipeline alone on a tiny program.
void BM_EstimateOneProbeRun(benchmark::State& state) {
    static const auto runs = runs_of("P4-rapid.nc", tarn::build_p4_runs, 300.0);
    if (runs.empty()) {
        state.SkipWithError("probe file not found");
        return;
    }
    tarn::Session session;
    if (!session.set_machine(machine_text()).ok()) state.SkipWithError("machine file rejected");
    for (auto _ : state) {
        session.estimate(runs.back(), std::nullopt, tarn::RunOutputs{});
        benchmark::DoNotOptimize(session.last_analysis->total_seconds);
    }
}
BENCHMARK(BM_EstimateOneProbeRun)->Unit(benchmark::kMicrosecond);

// Installing the machine file on a fresh Session: paid once per trial.
void BM_SetMachine(benchmark::State& state) {
    for (auto _ : state) {
        tarn::Session session;
        benchmark::DoNotOptimize(session.set_machine(machine_text()).ok());
    }
}
BENCHMARK(BM_SetMachine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Probe-run fitting: one trial of each fitter at its start values on the
// shipped probe files (probes/P4-rapid.nc, P5-accel.nc, P7-arc.nc) under the
// built-in template "3axis", one Session::estimate of a single run and of a
// three-block program, and the machine set-up a trial pays once.
//
// The cut trial's machine stays the same from trial to trial: from the third
// on, the Session plans the blocks it kept of each run, as the cut fit's
// trials do (their machines differ only in what the planner reads).
//
// Each trial case prints `trial_ms` and `full_fit_s`, the worst-case wall
// time of a whole accepted fit: trials x the time of one trial (about 2,460
// trials for the rapid fit: four cascade pairs of eight starts, then the
// spreads; about 710 for the cut fit and 830 for the arc fit). The `_cpu` figures count the time on the core only, which is
// what counts when other processes share the machine; `trial_sys_ms` is the
// part of it spent in the kernel.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tarn/config/templates.hpp"
#include "tarn/fit/fit.hpp"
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

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The part of this thread's CPU time spent in the kernel on its behalf:
// memory handed back to the system and asked for again shows up here.
double thread_system_seconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) * 1e-6;
}

using Trial = std::function<std::optional<std::vector<double>>(const std::vector<std::string>&)>;

// One trial as the fitter makes it: the start values written into the
// machine text, installed on the Session the fit keeps for all its trials,
// every run estimated.
void time_trials(benchmark::State& state, const std::vector<std::string>& runs, double worst_case_trials,
                 const Trial& trial) {
    if (runs.empty()) {
        state.SkipWithError("probe file not found or not cut into runs");
        return;
    }
    double total = 0.0;
    const auto begin = std::chrono::steady_clock::now();
    const double cpu_begin = thread_cpu_seconds();
    const double system_begin = thread_system_seconds();
    for (auto _ : state) {
        const auto totals = trial(runs);
        if (!totals) {
            state.SkipWithError("trial failed");
            return;
        }
        total = totals->front();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    const double cpu = thread_cpu_seconds() - cpu_begin;
    const double system = thread_system_seconds() - system_begin;
    benchmark::DoNotOptimize(total);
    const double trials = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double per_trial = elapsed.count() / trials;
    const double per_trial_cpu = cpu / trials;
    state.counters["runs"] = static_cast<double>(runs.size());
    state.counters["worst_case_trials"] = worst_case_trials;
    // Wall time, and the time on the core (the figure that counts on a busy
    // machine, where other processes take turns on the core).
    state.counters["trial_ms"] = per_trial * 1000.0;
    state.counters["trial_cpu_ms"] = per_trial_cpu * 1000.0;
    // Of that, the time in the kernel (wanted: a few per cent at most).
    state.counters["trial_sys_ms"] = system / trials * 1000.0;
    state.counters["full_fit_s"] = per_trial * worst_case_trials;
    state.counters["full_fit_cpu_s"] = per_trial_cpu * worst_case_trials;
}

void BM_FitRapidTrial(benchmark::State& state) {
    static const auto runs = runs_of("P4-rapid.nc", tarn::build_p4_runs, 300.0);
    const std::vector<double> start{36000.0, 3000.0, 0.03, 60000.0};
    tarn::Session session;  // as a fit keeps one for all its trials
    time_trials(state, runs, 4 * (1 + 8 * 60 + 80) + 1 + 4 * 52 + 8, [&](const std::vector<std::string>& r) {
        return tarn::rapid_trial_machine(machine_text(), r, start, &session);
    });
}
BENCHMARK(BM_FitRapidTrial)->Unit(benchmark::kMillisecond);

void BM_FitCutTrial(benchmark::State& state) {
    static const auto runs = runs_of("P5-accel.nc", tarn::build_p5_runs, 200.0);
    const std::vector<double> start{1500.0, 600.0, 0.01};
    tarn::Session session;
    const tarn::CutContext context{machine_text(), tarn::read_base_accel(machine_text()).value()};
    time_trials(state, runs, 1 + 8 * 60 + 60 + 1 + 3 * 52 + 8, [&](const std::vector<std::string>& r) {
        return tarn::time_cut_trial(context, r, start, &session);
    });
}
BENCHMARK(BM_FitCutTrial)->Unit(benchmark::kMillisecond);

void BM_FitArcTrial(benchmark::State& state) {
    static const auto runs = runs_of("P7-arc.nc", tarn::build_p7_runs, 200.0);
    const std::vector<double> start{2000.0, 300.0};
    tarn::Session session;
    time_trials(state, runs, 1 + 16 * 40 + 60 + 2 + 1 + 2 * 52 + 16, [&](const std::vector<std::string>& r) {
        return tarn::time_arc_trial(machine_text(), r, start, &session);
    });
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
        benchmark::DoNotOptimize(session.last_analysis()->total_seconds);
    }
}
BENCHMARK(BM_EstimateOneProbeRun)->Unit(benchmark::kMicrosecond);

// Whole fits of readings timed on a known machine (the template with some
// values changed), given to the millisecond: accepted in the order the probe
// asks for, refused with one reading 50 % off, which no other order of the
// readings fits either (the worst case of a refusal: the fit and its three
// retries).
struct WholeFit {
    const char* probe;
    Builder build;
    double travel;
    tarn::Result<tarn::FitReport> (*fit)(std::string_view, std::span<const std::string>, std::span<const double>);
    std::string (*truth)();
};

std::string set_everywhere(std::string text, std::string_view key, double value) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind(std::string(key) + " ", 0) == 0 || line.rfind(std::string(key) + "=", 0) == 0) {
            line = std::string(key) + " = " + std::to_string(value);
        }
        out += line;
        if (end < text.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

const WholeFit kRapidWhole{"P4-rapid.nc", tarn::build_p4_runs, 300.0,
                           [](std::string_view m, std::span<const std::string> r, std::span<const double> t) {
                               return tarn::fit_rapid(m, r, t);
                           },
                           [] {
                               std::string t = set_everywhere(machine_text(), "rapid_velocity", 30000.0);
                               t = set_everywhere(t, "rapid_accel", 2500.0);
                               return set_everywhere(t, "jerk", 40000.0);
                           }};
const WholeFit kCutWhole{"P5-accel.nc", tarn::build_p5_runs, 200.0,
                         [](std::string_view m, std::span<const std::string> r, std::span<const double> t) {
                             return tarn::fit_cut(m, r, t);
                         },
                         [] { return set_everywhere(machine_text(), "cut_accel", 1000.0); }};

void time_whole_fit(benchmark::State& state, const WholeFit& w, bool refused) {
    const auto runs = runs_of(w.probe, w.build, w.travel);
    if (runs.empty()) {
        state.SkipWithError("probe file not found or not cut into runs");
        return;
    }
    auto measured = tarn::time_trial_runs(w.truth(), runs);
    if (!measured) {
        state.SkipWithError("truth machine rejected");
        return;
    }
    if (refused) (*measured)[2] *= 1.5;
    double residual = 0.0;
    std::uint32_t evaluations = 0;
    for (auto _ : state) {
        const auto fitted = w.fit(machine_text(), runs, *measured);
        if (!fitted.ok()) {
            state.SkipWithError("fit failed");
            return;
        }
        residual = fitted->residual;
        evaluations = fitted->evaluations;
    }
    state.counters["residual_percent"] = residual;
    state.counters["evaluations"] = evaluations;
}

void BM_FitCutAccepted(benchmark::State& state) { time_whole_fit(state, kCutWhole, false); }
void BM_FitCutRefused(benchmark::State& state) { time_whole_fit(state, kCutWhole, true); }
void BM_FitRapidAccepted(benchmark::State& state) { time_whole_fit(state, kRapidWhole, false); }
void BM_FitRapidRefused(benchmark::State& state) { time_whole_fit(state, kRapidWhole, true); }
BENCHMARK(BM_FitCutAccepted)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FitCutRefused)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FitRapidAccepted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FitRapidRefused)->Unit(benchmark::kMillisecond)->Iterations(1);

// The fixed cost of one estimate: a three-block program on a Session that
// holds the machine (set-up, limits, the plain-text report).
void BM_EstimateTinyProgram(benchmark::State& state) {
    tarn::Session session;
    if (!session.set_machine(machine_text()).ok()) state.SkipWithError("machine file rejected");
    const std::string program = "%\nO1\nG91 G0 X10.\nM30\n%\n";
    for (auto _ : state) {
        session.estimate(program, std::nullopt, tarn::RunOutputs{});
        benchmark::DoNotOptimize(session.last_analysis()->total_seconds);
    }
}
BENCHMARK(BM_EstimateTinyProgram)->Unit(benchmark::kMicrosecond);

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

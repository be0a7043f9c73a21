// The whole estimate, text in, totals and plain-text report out
// (Session::estimate without HTML, workbook or toolpath), on a generated
// Fanuc program of straight G1 moves along a circle under the built-in
// template "3axis": blocks per second and the peak resident memory beside
// the program text.
//
// BM_Estimate_WhileLoop_300k times a macro loop of 300,000 passes (a WHILE
// with one move and a count): what the expander does on every pass (its
// bookkeeping of loops that may wait on the world) against the moves it
// hands out. BM_Estimate_Tnc_L_1M times 1,000,000 HEIDENHAIN straight
// moves, which the interpreter holds back only in a program that has a
// rounding or chamfer block.
//
// BM_EstimateCommand_G1_1M runs `tarn estimate <file>` in-process on the
// same 1,000,000-block program written to a temporary file (the report goes
// to a counting sink): reading the file, the mode decision, the joined text
// and the text report included.
//
// Each case resets the kernel's high-water mark (writing "5" to
// /proc/self/clear_refs) after its program text exists and reads VmHWM
// afterwards, so the figure is that case's own peak. Run one case per
// process (--benchmark_filter) for figures undisturbed by earlier cases.

#include <benchmark/benchmark.h>

#include "support/allocation_counter.hpp"
#include "support/programs.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tarn/cli/commands.hpp"

#include "tarn/config/templates.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/session/session.hpp"

namespace {

using tarn::bench::circle_program;

// A WHILE loop of `passes` passes, each one move and a count.
std::string loop_program(std::uint64_t passes) {
    return "O1000\nG21 G90 G17 G54\nT1 M6\nS8000 M3\nG0 X0 Y0 Z5.\n#1=0\n"
           "WHILE[#1 LT " + tarn::format_uint(passes) + "]DO1\n"
           "G1 X[#1 MOD 200] Y10. F1000.\n"
           "#1=#1+1\n"
           "END1\n"
           "M30\n";
}

// The chords of circle_program written as HEIDENHAIN L blocks.
std::string tnc_program(std::size_t moves) {
    std::string text;
    text.reserve(moves * 30 + 128);
    text += "BEGIN PGM B MM\nTOOL CALL 1 Z S8000\nL Z+5 R0 FMAX M3\nL X+50 Y+0 R0 FMAX\nL Z+0 R0 F3000\n";
    for (std::size_t i = 1; i <= moves; ++i) {
        const double angle = 2.0 * tarn::bench::kPi * static_cast<double>(i % 2000) / 2000.0;
        const double x = 50.0 * std::cos(angle);
        const double y = 50.0 * std::sin(angle);
        text += "L X";
        text += x < 0.0 ? "" : "+";
        text += tarn::format_fixed(x, 3);
        text += " Y";
        text += y < 0.0 ? "" : "+";
        text += tarn::format_fixed(y, 3);
        text += '\n';
    }
    text += "M30\nEND PGM B MM\n";
    return text;
}

// Quarter arcs around the origin, radius 50: G3 X.. Y.. R50.
std::string arc_program(std::size_t arcs) {
    static const char* const kEnds[4] = {"X0. Y50.", "X-50. Y0.", "X0. Y-50.", "X50. Y0."};
    std::string text;
    text.reserve(arcs * 24 + 64);
    text += "G90 G21 G17 G94\nG0 X50. Y0. Z0.\nG1 F3000.\n";
    for (std::size_t i = 0; i < arcs; ++i) {
        text += "G3 ";
        text += kEnds[i % 4];
        text += " R50.\n";
    }
    text += "M30\n";
    return text;
}

std::uint64_t status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::string(key).size()));
    }
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The template "3axis" with every motion model's look-ahead replaced.
std::string machine_with_lookahead(const std::string& lookahead) {
    std::string text = tarn::compose_template_text("3axis").value();
    const std::string key = "lookahead_blocks = ";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t end = text.find('\n', at);
        text.replace(at, end - at, key + lookahead);
    }
    return text;
}

void run_estimate(benchmark::State& state, const std::string& text, std::uint64_t blocks_per_run,
                  tarn::RunOutputs outputs, const std::string& machine = {},
                  tarn::ControllerFamily controller = tarn::ControllerFamily::Fanuc) {
    double total = 0.0;
    std::uint64_t blocks = 0;
    std::uint64_t segments = 0;
    std::uint64_t allocations = 0;
    reset_peak();
    const std::uint64_t base_kib = status_kib("VmRSS:");
    for (auto _ : state) {
        tarn::Session session;
        session.set_controller(controller);
        if (!machine.empty() && !session.set_machine(machine).ok()) state.SkipWithError("machine file rejected");
        const std::uint64_t before = tarn::bench::g_allocations.load();
        session.estimate(text, std::nullopt, outputs);
        allocations += tarn::bench::g_allocations.load() - before;
        total = session.last_analysis()->total_seconds;
        blocks += session.last_analysis()->blocks_executed;
        segments += session.last_analysis()->breakdown.motion_segments;
    }
    const std::uint64_t peak_kib = status_kib("VmHWM:");
    benchmark::DoNotOptimize(total);
    state.counters["blocks_per_s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
    state.counters["segments_per_s"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
    state.counters["blocks_per_run"] = static_cast<double>(blocks_per_run);
    state.counters["allocs_per_block"] =
        benchmark::Counter(blocks ? static_cast<double>(allocations) / static_cast<double>(blocks) : 0.0);
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1048576.0;
    state.counters["peak_MB"] = static_cast<double>(peak_kib) / 1024.0;
    // What the run itself held at its peak beyond what the process held
    // before it (the program text included there).
    state.counters["run_peak_MB"] = static_cast<double>(peak_kib - std::min(peak_kib, base_kib)) / 1024.0;
}

void BM_Estimate_G1_1M(benchmark::State& state) {
    const std::string text = circle_program(1'000'000);
    run_estimate(state, text, 1'000'004, {});
}
BENCHMARK(BM_Estimate_G1_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Estimate_G1_4M(benchmark::State& state) {
    const std::string text = circle_program(4'000'000);
    run_estimate(state, text, 4'000'004, {});
}
BENCHMARK(BM_Estimate_G1_4M)->Unit(benchmark::kMillisecond)->Iterations(1);

// A machine file asking for a look-ahead of 10^12 blocks: the window is
// capped, so memory stays where it was.
void BM_Estimate_G1_4M_HugeLookahead(benchmark::State& state) {
    const std::string text = circle_program(4'000'000);
    run_estimate(state, text, 4'000'004, {}, machine_with_lookahead("1000000000000"));
}
BENCHMARK(BM_Estimate_G1_4M_HugeLookahead)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Estimate_G1_1M_Trajectory(benchmark::State& state) {
    const std::string text = circle_program(1'000'000);
    run_estimate(state, text, 1'000'004, tarn::RunOutputs{true, false, false});
}
BENCHMARK(BM_Estimate_G1_1M_Trajectory)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every output as the WebAssembly export asks for it (toolpath, HTML report,
// workbook); bench/wasm-estimate.mjs sets the module's time beside this one.
void BM_Estimate_G1_1M_AllOutputs(benchmark::State& state) {
    const std::string text = circle_program(1'000'000);
    run_estimate(state, text, 1'000'004, tarn::RunOutputs{true, true, true});
}
BENCHMARK(BM_Estimate_G1_1M_AllOutputs)->Unit(benchmark::kMillisecond)->Iterations(3);

// One line of 5,000,000 bytes that is no program: "G" and X letters to
// the end (argument 0), or 3,750,000 random bytes in Base64 without line
// breaks (argument 1). The parser reads one block's first 4,096 items and
// skips the rest; time and memory stay those of reading the text once.
std::string one_line_program(std::int64_t kind) {
    if (kind == 0) return "G" + std::string(5'000'000, 'X') + "\n";
    static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(5'000'000);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;  // the same bytes every run
    for (std::size_t i = 0; i < 3'750'000 / 3; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const auto bits = static_cast<std::uint32_t>(x & 0xFFFFFF);
        for (int k = 3; k >= 0; --k) text += kBase64[(bits >> (6 * k)) & 63];
    }
    return text;
}

void BM_Estimate_OneLine5M(benchmark::State& state) {
    const std::string text = one_line_program(state.range(0));
    run_estimate(state, text, 1, {});
}
BENCHMARK(BM_Estimate_OneLine5M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Estimate_WhileLoop_300k(benchmark::State& state) {
    const std::string text = loop_program(300'000);
    run_estimate(state, text, 11, {});
}
BENCHMARK(BM_Estimate_WhileLoop_300k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Estimate_Tnc_L_1M(benchmark::State& state) {
    const std::string text = tnc_program(1'000'000);
    run_estimate(state, text, 1'000'007, {}, {}, tarn::ControllerFamily::Heidenhain);
}
BENCHMARK(BM_Estimate_Tnc_L_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Estimate_QuarterArcs_100k(benchmark::State& state) {
    const std::string text = arc_program(100'000);
    run_estimate(state, text, 100'004, {});
}
BENCHMARK(BM_Estimate_QuarterArcs_100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Counts what the command prints and keeps none of it.
class CountingSink final : public tarn::cli::Sink {
public:
    void write(std::string_view text) override { bytes += text.size(); }
    std::size_t bytes = 0;
};

void BM_EstimateCommand_G1_1M(benchmark::State& state) {
    char path[] = "/tmp/tarn-bench-XXXXXX.nc";
    const int fd = ::mkstemps(path, 3);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::size_t file_bytes = 0;
    {
        const std::string text = circle_program(1'000'000);
        file_bytes = text.size();
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!written) {
            ::unlink(path);
            state.SkipWithError("temporary file not written");
            return;
        }
    }
    const std::vector<std::string> args = {"estimate", path};
    reset_peak();
    const std::uint64_t base_kib = status_kib("VmRSS:");
    int status = -1;
    CountingSink out;
    CountingSink err;
    for (auto _ : state) status = tarn::cli::run(args, tarn::cli::Streams{out, err});
    const std::uint64_t peak_kib = status_kib("VmHWM:");
    ::unlink(path);
    if (status != 0 || err.bytes != 0) state.SkipWithError("the command did not succeed");
    const double blocks = 1'000'004.0 * static_cast<double>(state.iterations());
    state.counters["blocks_per_s"] = benchmark::Counter(blocks, benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(file_bytes) / 1048576.0;
    state.counters["peak_MB"] = static_cast<double>(peak_kib) / 1024.0;
    // The command's own peak: the file it read, the engine's run and the report.
    state.counters["run_peak_MB"] = static_cast<double>(peak_kib - std::min(peak_kib, base_kib)) / 1024.0;
    state.counters["report_bytes"] = static_cast<double>(out.bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EstimateCommand_G1_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

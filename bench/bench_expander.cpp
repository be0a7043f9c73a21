// The macro expander: streaming, loops, jumps and the size of its buffer.
// Heap allocations are counted by replacing the global operator new, so
// the loop benchmarks show whether a pass allocates.

#include <benchmark/benchmark.h>

#include "support/allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "tarn/core/numbers.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/macro/expander.hpp"
// The buffer's size is the working parts' to tell.
#include "../engine/nc-macro/src/expander_core.hpp"

namespace {

using tarn::Expander;
using tarn::ExpanderLimits;

// N1 G1 X0.5 Y-1.25 F1200, one line per block; `macro` puts an assignment
// first so the program takes the expansion path.
std::string straight_program(std::size_t lines, bool macro) {
    std::string text;
    text.reserve(lines * 32);
    if (macro) text += "#1=1\n";
    for (std::size_t i = 0; i < lines; ++i) {
        text += 'N';
        text += tarn::format_uint(i + 1);
        text += " G1 X";
        text += tarn::format_uint(i % 1000);
        text += ".5 Y-";
        text += tarn::format_uint(i % 97);
        text += ".25 F1200\n";
    }
    return text;
}

std::uint64_t drain(Expander& expander) {
    std::uint64_t blocks = 0;
    while (const tarn::ExpandedBlock* block = expander.next_block()) {
        benchmark::DoNotOptimize(block->words.data());
        ++blocks;
    }
    return blocks;
}

void BM_FastPath(benchmark::State& state) {
    static const std::string text = straight_program(1'000'000, false);
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        Expander expander(text, tarn::fanuc_syntax());
        if (expander.path() != tarn::ExpanderPath::Fast) state.SkipWithError("not on the fast path");
        blocks += drain(expander);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(blocks));
    state.counters["blocks_per_s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FastPath)->Unit(benchmark::kMillisecond);

// A million passes of a DO loop with two assignments and one move.
void BM_WhileLoop(benchmark::State& state) {
    const std::uint64_t passes = 1'000'000;
    const std::string text =
        "#1=0\n"
        "WHILE [#1 LT " + tarn::format_uint(passes) + "] DO1\n"
        "#1=#1+1\n"
        "#2=#1*0.001\n"
        "G1 X#2 Y[#2*2]\n"
        "END1\n"
        "M30\n";
    ExpanderLimits limits;
    limits.max_loop_iterations = static_cast<std::uint32_t>(passes);
    std::uint64_t allocations = 0;
    std::uint64_t total_passes = 0;
    for (auto _ : state) {
        Expander expander(text, tarn::fanuc_syntax(), limits);
        const std::uint64_t before = tarn::bench::g_allocations.load();
        const std::uint64_t blocks = drain(expander);
        allocations += tarn::bench::g_allocations.load() - before;
        total_passes += blocks;
        if (blocks != passes) state.SkipWithError("wrong pass count");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(total_passes));
    state.counters["ns_per_pass"] = benchmark::Counter(
        static_cast<double>(total_passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_pass"] =
        static_cast<double>(allocations) / static_cast<double>(total_passes == 0 ? 1 : total_passes);
}
BENCHMARK(BM_WhileLoop)->Unit(benchmark::kMillisecond);

// 100,000 passes of an IF ... GOTO loop ahead of `state.range(0)` numbered
// blocks that never run: the cost per pass must not depend on their number.
void BM_IfGotoLoop(benchmark::State& state) {
    const std::uint64_t passes = 100'000;
    std::string text =
        "#1=0\n"
        "N1 #1=#1+1\n"
        "IF [#1 LT " + tarn::format_uint(passes) + "] GOTO 1\n"
        "M30\n";
    text += straight_program(static_cast<std::size_t>(state.range(0)), false);
    std::uint64_t total_passes = 0;
    for (auto _ : state) {
        // Parsing grows with the program; only the loop is timed.
        state.PauseTiming();
        std::optional<Expander> expander;
        expander.emplace(text, tarn::fanuc_syntax());
        state.ResumeTiming();
        drain(*expander);
        total_passes += passes;
        state.PauseTiming();
        expander.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_pass"] = benchmark::Counter(
        static_cast<double>(total_passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IfGotoLoop)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Bytes the buffer of the expansion path holds per block.
void BM_BufferedBytes(benchmark::State& state) {
    const std::string text = straight_program(static_cast<std::size_t>(state.range(0)), true);
    double per_block = 0;
    double allocs_per_block = 0;
    for (auto _ : state) {
        const std::uint64_t before = tarn::bench::g_allocations.load();
        tarn::ExpanderCore expander(text, tarn::fanuc_syntax());
        const auto blocks = static_cast<double>(expander.buffered_block_count());
        per_block = static_cast<double>(expander.buffered_bytes()) / blocks;
        allocs_per_block = static_cast<double>(tarn::bench::g_allocations.load() - before) / blocks;
        benchmark::DoNotOptimize(per_block);
    }
    state.counters["bytes_per_block"] = per_block;
    state.counters["allocs_per_block"] = allocs_per_block;
    state.counters["blocks"] = static_cast<double>(state.range(0) + 1);
}
BENCHMARK(BM_BufferedBytes)->Arg(2'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

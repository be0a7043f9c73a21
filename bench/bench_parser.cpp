// Block parser throughput on the generated 1,000,000-line Fanuc program of
// the lexer benchmark (~25 MB). Heap allocations are counted by replacing the
// global operator new: once the block buffers have grown, parsing a block
// allocates nothing, so a whole run allocates a handful of times.

#include <benchmark/benchmark.h>

#include "support/allocation_counter.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "tarn/core/numbers.hpp"
#include "tarn/parse/parser.hpp"
#include "support/programs.hpp"

namespace {

using tarn::bench::generate_program;

const std::string& program() {
    static const std::string text = generate_program(1000000);
    return text;
}

void BM_ParseFanucProgram(benchmark::State& state) {
    const std::string& text = program();
    const tarn::SyntaxOptions options = tarn::fanuc_syntax();
    std::uint64_t blocks = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = tarn::bench::g_allocations.load(std::memory_order_relaxed);
        tarn::Parser parser(text, options);
        while (const tarn::Block* block = parser.next_block()) {
            benchmark::DoNotOptimize(block->items.data());
            ++blocks;
        }
        benchmark::DoNotOptimize(parser.finish());
        allocations += tarn::bench::g_allocations.load(std::memory_order_relaxed) - before;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["blocks"] = static_cast<double>(blocks) / runs;
    state.counters["allocs/run"] = static_cast<double>(allocations) / runs;
}
BENCHMARK(BM_ParseFanucProgram)->Unit(benchmark::kMillisecond);

// Blocks with macro expressions, as a program on the expansion path has them.
void BM_ParseMacroBlocks(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += "#101=[#101+1]*2/SIN[#1+30] IF[#101 GT 1000]GOTO99 X[#24+#101*0.5]\n";
    }
    const tarn::SyntaxOptions options = tarn::fanuc_syntax();
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        tarn::Parser parser(text, options);
        while (const tarn::Block* block = parser.next_block()) {
            benchmark::DoNotOptimize(block->exprs.data());
            ++blocks;
        }
        benchmark::DoNotOptimize(parser.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseMacroBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Block parser throughput on the generated 1,000,000-line Fanuc program of
// the lexer benchmark (~25 MB). Heap allocations are counted by replacing the
// global operator new: once the block buffers have grown, parsing a block
// allocates nothing, so a whole run allocates a handful of times.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "tarn/core/numbers.hpp"
#include "tarn/parse/parser.hpp"

// GCC pairs the replaced operators with the library's own and warns about a
// mismatch that is not there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The lexer benchmark's program: numbered blocks, mostly short linear and
// arc moves, with feeds, comments and the odd tool change.
std::string generate_program(std::size_t lines) {
    std::string text;
    text.reserve(lines * 27);
    std::uint32_t seed = 2463534242u;
    const auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const auto word = [&](char letter) {
        text += ' ';
        text += letter;
        const std::int64_t v = static_cast<std::int64_t>(next() % 400000) - 200000;
        text += tarn::format_fixed(static_cast<double>(v) / 1000.0, 3);
    };
    text += "%\nO1000 (BENCH)\n";
    for (std::size_t i = 1; i <= lines; ++i) {
        text += 'N';
        text += tarn::format_uint(i);
        const std::uint32_t pick = next() % 100;
        if (pick < 60) {
            word('X');
            word('Y');
        } else if (pick < 80) {
            text += " G01";
            word('Z');
            text += " F1200.";
        } else if (pick < 92) {
            text += " G02";
            word('X');
            word('Y');
            word('R');
        } else if (pick < 97) {
            text += " (FINISH PASS)";
        } else {
            text += " T1 M06 S8000 M03";
        }
        text += '\n';
    }
    text += "M30\n%\n";
    return text;
}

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
        const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
        tarn::Parser parser(text, options);
        while (const tarn::Block* block = parser.next_block()) {
            benchmark::DoNotOptimize(block->items.data());
            ++blocks;
        }
        benchmark::DoNotOptimize(parser.finish());
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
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

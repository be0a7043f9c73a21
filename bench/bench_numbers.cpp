// Number reading and writing: the lexer and every listing lean on these.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tarn/core/numbers.hpp"

static void BM_ParseDecimal(benchmark::State& state) {
    const std::vector<std::string> texts = {"12.5", "-0.001", "123456.789", "1.", ".25", "100"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarn::parse_decimal(texts[i++ % texts.size()]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseDecimal);

static void BM_FormatShortest(benchmark::State& state) {
    std::string out;
    double v = 0.1;
    for (auto _ : state) {
        out.clear();
        tarn::append_shortest(out, v);
        v += 0.37;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatShortest);

BENCHMARK_MAIN();

// The toolpath merge of a several-operation run: 10 operations of 20,000
// samples each (200,000 in all) joined into one stream (target: under 10 ms,
// with one allocation: the merged buffer, sized once for the samples and the
// separators).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "support/allocation_counter.hpp"
#include "tarn/toolpath/layout.hpp"
#include "tarn/toolpath/merge.hpp"

namespace {

using namespace tarn;

constexpr std::size_t kOperations = 10;
constexpr std::size_t kSamples = 200'000;

std::vector<std::vector<std::uint8_t>> operations() {
    std::vector<std::vector<std::uint8_t>> ops(kOperations);
    std::uint32_t line = 1;
    for (std::vector<std::uint8_t>& trajectory : ops) {
        const std::size_t own = kSamples / kOperations;
        trajectory.resize(own * TRAJECTORY_STRIDE);
        for (std::size_t i = 0; i < own; ++i) {
            TrajectorySample s;
            s.x = static_cast<float>(i);
            s.kind = static_cast<std::uint8_t>(i % 3);
            s.line = i % 7 == 0 ? 0 : line++ % 5000 + 1;
            s.seconds = 0.01f;
            s.distance = 0.5f;
            write_trajectory_sample(
                s, std::span<std::uint8_t, TRAJECTORY_STRIDE>(trajectory.data() + i * TRAJECTORY_STRIDE, TRAJECTORY_STRIDE));
        }
    }
    return ops;
}

void BM_MergeOperations(benchmark::State& state) {
    const std::vector<std::vector<std::uint8_t>> ops = operations();
    std::vector<TrajectoryPart> parts;
    for (std::size_t k = 0; k < kOperations; ++k) parts.push_back(TrajectoryPart{ops[k], static_cast<std::uint32_t>(k * 5000)});
    std::uint64_t allocations = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::g_allocations.load();
        std::vector<std::uint8_t> merged = merge_trajectories(parts);
        allocations = bench::g_allocations.load() - before;
        bytes = merged.size();
        benchmark::DoNotOptimize(merged.data());
    }
    state.counters["samples"] = static_cast<double>(bytes / TRAJECTORY_STRIDE);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MergeOperations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The look-ahead planner over one million segments of a zig-zag contour with
// short moves: segments per second through partial flushes of a 40-segment
// window, with the output drained after every flush as the pipeline does, and
// the heap allocations per segment once the buffers have grown.

#include <benchmark/benchmark.h>

#include "support/allocation_counter.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "tarn/motion/planner.hpp"

namespace {

tarn::PlanSegment contour_segment(std::size_t i) {
    tarn::PlanSegment p;
    p.motion.length = 0.2 + 0.15 * static_cast<double>(i % 7);
    p.motion.feed = 100.0;
    p.max_speed = (i % 11 == 0) ? 60.0 : 100.0;
    p.accel = 1500.0;
    p.jerk = 30000.0;
    p.cascade = static_cast<std::uint8_t>(1 + i % 3);
    p.corner_cap = (i % 5 == 0) ? 20.0 : std::numeric_limits<double>::infinity();
    p.min_time = 0.001;
    return p;
}

void BM_PlannerFlush(benchmark::State& state) {
    constexpr std::size_t kSegments = 1000000;
    std::uint64_t allocations = 0;
    std::uint64_t segments = 0;
    double total = 0.0;
    for (auto _ : state) {
        tarn::Planner planner(40);
        planner.output.reserve(64);
        // Warm-up: let every buffer grow once.
        for (std::size_t i = 0; i < 100; ++i) {
            planner.pending.push_back(contour_segment(i));
            if (planner.pending.size() > planner.window) planner.flush(false);
            planner.output.clear();
        }
        const std::uint64_t before = tarn::bench::g_allocations.load();
        for (std::size_t i = 0; i < kSegments; ++i) {
            planner.pending.push_back(contour_segment(i));
            if (planner.pending.size() > planner.window) planner.flush(false);
            for (const tarn::TimedSegment& t : planner.output) total += t.duration;
            planner.output.clear();
        }
        planner.flush(true);
        for (const tarn::TimedSegment& t : planner.output) total += t.duration;
        allocations += tarn::bench::g_allocations.load() - before;
        segments += kSegments;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(static_cast<std::int64_t>(segments));
    state.counters["allocs_per_segment"] =
        benchmark::Counter(segments ? static_cast<double>(allocations) / static_cast<double>(segments) : 0.0);
}
BENCHMARK(BM_PlannerFlush)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

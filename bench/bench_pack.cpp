// The estimate reply of a large run: 200,000 toolpath samples, a 2 MB HTML
// report and a 1 MB workbook (target: under 30 ms on one core, with exactly
// one allocation as large as the toolpath: the reply buffer itself, so the
// toolpath and the workbook are copied once).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tarn/toolpath/layout.hpp"
#include "tarn/desktop/reply.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_large_allocations{0};
std::atomic<std::size_t> g_large_threshold{~std::size_t{0}};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (size >= g_large_threshold.load(std::memory_order_relaxed)) {
        g_large_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarn;

Session large_session() {
    Session s;
    Analysis a;
    a.text_report.assign(20'000, 'r');
    // Mostly ASCII markup with some Chinese, as a rendered report is.
    const std::string chunk = "<tr><td class=\"n\">12.500</td><td>切削 cutting &amp; 換刀</td></tr>\n";
    while (a.html_report.size() < 2'000'000) a.html_report += chunk;
    a.xlsx_workbook.assign(1'000'000, 0x5a);
    a.trajectory.resize(200'000 * TRAJECTORY_STRIDE);
    for (std::size_t i = 0; i < a.trajectory.size(); ++i) a.trajectory[i] = static_cast<std::uint8_t>(i * 31);
    for (std::uint32_t i = 0; i < 50; ++i) {
        a.diagnostic_lines.push_back(DiagnosticLine{"F 未指定\t沿用上一個進給", "interp.feed-missing", "warning",
                                                    10 + i, 3, {20 + i, 30 + i}});
    }
    a.calibration_label = "T0 控制器族預設";
    s.set_last_analysis(std::move(a));
    return s;
}

void BM_PackLargeRun(benchmark::State& state) {
    const Session s = large_session();
    const std::size_t toolpath = s.last_analysis()->trajectory.size();
    std::uint64_t allocations = 0;
    std::uint64_t large = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::uint64_t a0 = g_allocations.load();
        const std::uint64_t l0 = g_large_allocations.load();
        g_large_threshold.store(toolpath);
        std::vector<std::uint8_t> reply = desktop::pack(s);
        g_large_threshold.store(~std::size_t{0});
        allocations = g_allocations.load() - a0;
        large = g_large_allocations.load() - l0;
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["toolpath_sized_allocations"] = static_cast<double>(large);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PackLargeRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The plain-text report of a rich run (two tools, every section, every
// disclosure, 20 diagnostic lines with file names, travel warnings), rendered
// in each language; the writer must stay far below a millisecond.

#include <benchmark/benchmark.h>

#include "../engine/nc-report/tests/html_fixture.hpp"
#include "../engine/nc-report/tests/report_fixture.hpp"
#include "tarn/report/html_report.hpp"
#include "tarn/report/text_report.hpp"

namespace {

void BM_RenderTextRich(benchmark::State& state) {
    const auto in = tarn::report_fixture::rich_run();
    const auto lang = static_cast<tarn::Lang>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = tarn::render_text(in.program_name, in.machine, in.breakdown, in.semantic_use,
                                             in.diagnostics, in.cam_seconds, in.file_map, in.operation_times, lang);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["report_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderTextRich)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The HTML report of the rich run with 20 operations, each with its own
// sub-report (every section, 28 diagnostics and a picture); target: well
// under 5 ms.
void BM_RenderHtmlRich20Operations(benchmark::State& state) {
    const auto c = tarn::html_fixture::several_operations(20);
    const auto lang = static_cast<tarn::Lang>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string html = tarn::html_fixture::render(c, lang);
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.counters["report_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderHtmlRich20Operations)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

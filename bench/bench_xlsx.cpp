// The workbook of a 20-operation run with 1000 diagnostics (target: under
// 20 ms), and the package writer alone, which only copies and computes
// CRC-32 (target: at least 200 MB/s).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../engine/nc-report/tests/report_fixture.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/report/xlsx_package.hpp"
#include "tarn/report/xlsx_report.hpp"

namespace {

using namespace tarn;

void BM_RenderXlsx20Operations1000Diagnostics(benchmark::State& state) {
    auto in = report_fixture::rich_run();
    in.diagnostics = DiagnosticList{};
    in.diagnostics.limit = 1000;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        in.diagnostics.push(report_fixture::diagnostic(Severity::Warning, "interp.feed-missing", 1 + i * 7,
                                                       "F 未指定，沿用上一個進給 <F> & 'x' " + format_uint(i)));
    }
    constexpr std::size_t kOps = 20;
    std::vector<std::string> names;
    std::vector<Breakdown> breakdowns(kOps, in.breakdown);
    std::vector<DiagnosticList> diagnostics(kOps);
    std::vector<SemanticUse> uses(kOps);
    std::vector<OperationView> views;
    in.file_map.clear();
    in.operation_times.clear();
    for (std::size_t i = 0; i < kOps; ++i) names.push_back("OP" + format_uint((i + 1) * 10));
    for (std::size_t i = 0; i < kOps; ++i) {
        views.push_back(OperationView{names[i], &breakdowns[i], &diagnostics[i], &uses[i], std::nullopt, {}});
        in.file_map.push_back(FileMapEntry{names[i] + ".nc", static_cast<std::uint32_t>(1 + i * 400), 400});
        in.operation_times.push_back(32.5);
    }
    const auto lang = static_cast<Lang>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> workbook =
            render_xlsx(in.program_name, in.machine, in.breakdown, in.semantic_use, in.diagnostics, in.cam_seconds,
                        in.file_map, in.operation_times, views, ReportOptions{}, lang);
        bytes = workbook.size();
        benchmark::DoNotOptimize(workbook);
    }
    state.counters["workbook_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderXlsx20Operations1000Diagnostics)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Thirty 256 KiB parts (the most entries a workbook has), stored.
void BM_StoredZipThroughput(benchmark::State& state) {
    std::string part(256 * 1024, '\0');
    for (std::size_t i = 0; i < part.size(); ++i) part[i] = static_cast<char>("<c r=\"A1\" s=\"0\"><v>1</v></c>"[i % 28]);
    constexpr int kParts = 30;
    for (auto _ : state) {
        StoredZip zip;
        for (int k = 0; k < kParts; ++k) zip.add("xl/worksheets/sheet" + format_uint(k + 1) + ".xml", part);
        std::vector<std::uint8_t> archive = zip.finish();
        benchmark::DoNotOptimize(archive);
    }
    state.SetBytesProcessed(state.iterations() * kParts * static_cast<std::int64_t>(part.size()));
}
BENCHMARK(BM_StoredZipThroughput)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Rendering the reports again after a run (Session::rerender, what the
// desktop does when the report options or the language change) against the
// run itself, and the lossy UTF-8 decoding every program file goes through.
//
// BM_Rerender_G1_1M: the 1,000,000-block circle program estimated once with
// every output the desktop asks for (HTML, workbook, toolpath), then
// rerender timed on that Session. "estimate_ms" is the one estimate,
// "rerender_share" the mean rerender time as a fraction of it (the target is
// below 0.10: rerender renders, it never runs the program again).
//
// BM_DecodeUtf8Lossy_*: bytes per second over valid ASCII program text,
// valid text with multi-byte comments, and text with an ill-formed byte
// every 64 bytes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "support/programs.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/session/session.hpp"

namespace {

void BM_Rerender_G1_1M(benchmark::State& state) {
    const std::string text = tarn::bench::circle_program(1'000'000);
    tarn::Session session;
    session.set_program_name("circle.nc");
    const auto start = std::chrono::steady_clock::now();
    session.estimate(text, 600.0, tarn::RunOutputs{true, true, true});
    const std::chrono::duration<double> estimate = std::chrono::steady_clock::now() - start;
    session.set_language("en");
    tarn::ReportOptions options;
    options.company = "Bench Works";
    session.set_report_options(options);

    std::size_t rounds = 0;
    std::chrono::duration<double> spent{0.0};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        session.rerender();
        spent += std::chrono::steady_clock::now() - t0;
        ++rounds;
        benchmark::DoNotOptimize(session.last_analysis()->html_report.data());
    }
    const double mean = rounds ? spent.count() / static_cast<double>(rounds) : 0.0;
    state.counters["estimate_ms"] = estimate.count() * 1000.0;
    state.counters["rerender_ms"] = mean * 1000.0;
    state.counters["rerender_share"] = estimate.count() > 0.0 ? mean / estimate.count() : 0.0;
    state.counters["html_KB"] = static_cast<double>(session.last_analysis()->html_report.size()) / 1024.0;
    state.counters["xlsx_KB"] = static_cast<double>(session.last_analysis()->xlsx_workbook.size()) / 1024.0;
}
BENCHMARK(BM_Rerender_G1_1M)->Unit(benchmark::kMillisecond)->Iterations(20);

void decode(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        std::string text = tarn::decode_utf8_lossy(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void BM_DecodeUtf8Lossy_Ascii(benchmark::State& state) {
    decode(state, tarn::bench::circle_program(1'000'000));
}
BENCHMARK(BM_DecodeUtf8Lossy_Ascii)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf8Lossy_Comments(benchmark::State& state) {
    std::string bytes;
    const std::string program = tarn::bench::circle_program(200'000);
    for (std::size_t at = 0; at < program.size(); at += 256) {
        bytes.append(program, at, 256);
        bytes += "(粗加工 — ø10 端銑刀)\n";
    }
    decode(state, bytes);
}
BENCHMARK(BM_DecodeUtf8Lossy_Comments)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf8Lossy_IllFormed(benchmark::State& state) {
    std::string bytes = tarn::bench::circle_program(200'000);
    for (std::size_t at = 63; at < bytes.size(); at += 64) bytes[at] = static_cast<char>(0xFF);
    decode(state, bytes);
}
BENCHMARK(BM_DecodeUtf8Lossy_IllFormed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

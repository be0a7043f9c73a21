// Macro expression evaluation and the program pre-scans.
//
// BM_EvalExpression: 10^6 evaluations of a 10-node expression with variables
// and SIN; the "allocs/eval" counter must stay 0 (heap allocations are
// counted by the replaced global operator new of support/allocation_counter.hpp).
// BM_HasMacroStatements / BM_HasProgramEnd: a 10 MB program without macro
// statements, scanned whole.
#include <benchmark/benchmark.h>

#include "support/allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tarn/macro/eval.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/parse/parser.hpp"

static void BM_EvalExpression(benchmark::State& state) {
    // SIN[#1]+#2*-#3: Number, Variable, Call, Number, Variable, Number,
    // Variable, Neg, Binary, Binary = 10 nodes.
    const std::string text = "#100=SIN[#1]+#2*-#3\n";
    tarn::Parser parser(text, tarn::fanuc_syntax());
    const tarn::Block block = *parser.next_block();
    const auto& assign = *block.items.front().statement()->get<tarn::Statement::Assign>();

    tarn::VariableStore store;
    tarn::DiagnosticList findings;
    store.write_variable(1, tarn::MacroValue::of(30), {}, findings);
    store.write_variable(2, tarn::MacroValue::of(2), {}, findings);
    store.write_variable(3, tarn::MacroValue::of(1.5), {}, findings);
    tarn::EvalContext context{.text = text, .store = store, .diagnostics = findings};

    const std::uint64_t before = tarn::bench::g_allocations.load();
    std::uint64_t evaluations = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i) {
            benchmark::DoNotOptimize(tarn::eval_expr(block.exprs, assign.value, context));
        }
        evaluations += 1000000;
    }
    const std::uint64_t allocations = tarn::bench::g_allocations.load() - before;
    state.SetItemsProcessed(static_cast<std::int64_t>(evaluations));
    state.counters["nodes"] = static_cast<double>(block.exprs.size() - 2);  // less the target #100
    state.counters["allocs/eval"] = static_cast<double>(allocations) / static_cast<double>(evaluations);
    state.counters["ns/eval"] = benchmark::Counter(static_cast<double>(evaluations),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (!findings.empty()) state.SkipWithError("the expression reported findings");
}
BENCHMARK(BM_EvalExpression)->Unit(benchmark::kMillisecond);

// About 10 MB of plain ISO code: moves, comments, tool changes, no macro
// statements; the program end stands on the last line.
static const std::string& plain_program() {
    static const std::string text = [] {
        std::string out;
        out.reserve(10u << 20);
        unsigned n = 10;
        while (out.size() < (10u << 20)) {
            out += "N" + std::to_string(n) + " G01 X" + std::to_string(n % 997) + ".125 Y-" +
                   std::to_string(n % 389) + ".5 Z-1. F1200\n";
            if (n % 50 == 0) out += "(ROUGHING PASS " + std::to_string(n) + ")\nT2 M6\nS8000 M3\n";
            n += 10;
        }
        out += "M30\n";
        return out;
    }();
    return text;
}

static void BM_HasMacroStatements(benchmark::State& state) {
    const std::string& text = plain_program();
    for (auto _ : state) {
        const bool found = tarn::has_macro_statements(text, tarn::fanuc_syntax());
        if (found) state.SkipWithError("a plain program was judged to hold macro statements");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HasMacroStatements)->Unit(benchmark::kMillisecond);

static void BM_HasProgramEnd(benchmark::State& state) {
    const std::string& text = plain_program();
    for (auto _ : state) {
        const bool found = tarn::has_program_end(text, tarn::fanuc_syntax());
        if (!found) state.SkipWithError("the program end was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HasProgramEnd)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

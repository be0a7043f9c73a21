// Lexer throughput on a generated Fanuc program of 1,000,000 lines (~25 MB).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tarn/core/numbers.hpp"
#include "tarn/lex/lexer.hpp"
#include "support/programs.hpp"

namespace {

using tarn::bench::generate_program;

// The text is generated on the first call and then shared by both benchmarks. Each calls this
// before its timed loop, so generation never counts as lexing time.
const std::string& program() {
    static const std::string text = generate_program(1000000);
    return text;
}

void BM_LexFanucProgram(benchmark::State& state) {
    const std::string& text = program();
    const tarn::SyntaxOptions options = tarn::fanuc_syntax();
    std::size_t tokens = 0;
    for (auto _ : state) {
        // Each pass needs a new lexer, since the inner loop runs the previous one until it yields
        // no token.
        tarn::Lexer lexer(text, options);
        while (auto token = lexer.next_token()) {
            benchmark::DoNotOptimize(token->end);
            ++tokens;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // The counter holds one pass's size; the library multiplies it by the iterations and divides
    // by the time. With 25,000,000 bytes, ten passes in one second give 250.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    // The count runs across all passes, so dividing gives the tokens of one: 30 tokens over 3
    // passes report 10.
    state.counters["tokens"] = static_cast<double>(tokens / state.iterations());
}
BENCHMARK(BM_LexFanucProgram)->Unit(benchmark::kMillisecond);

// The same with every number converted, as the parser does.
void BM_LexFanucProgramWithValues(benchmark::State& state) {
    const std::string& text = program();
    const tarn::SyntaxOptions options = tarn::fanuc_syntax();
    for (auto _ : state) {
        tarn::Lexer lexer(text, options);
        double sum = 0;
        while (auto token = lexer.next_token()) {
            // A number without a value adds 0 and the pass goes on.
            if (token->kind == tarn::TokenKind::Number) sum += tarn::number_value(*token, text).value_or(0);
        }
        // Using the sum keeps the compiler from dropping the conversions.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LexFanucProgramWithValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

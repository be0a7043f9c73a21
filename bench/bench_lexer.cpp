// Lexer throughput on a generated Fanuc program of 1,000,000 lines (~25 MB).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tarn/core/numbers.hpp"
#include "tarn/lex/lexer.hpp"

namespace {

// A milling program of the usual shape: numbered blocks, mostly short linear
// and arc moves, with feeds, comments and the odd tool change.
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

void BM_LexFanucProgram(benchmark::State& state) {
    const std::string& text = program();
    const tarn::SyntaxOptions options = tarn::fanuc_syntax();
    std::size_t tokens = 0;
    for (auto _ : state) {
        tarn::Lexer lexer(text, options);
        while (auto token = lexer.next_token()) {
            benchmark::DoNotOptimize(token->end);
            ++tokens;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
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
            if (token->kind == tarn::TokenKind::Number) sum += tarn::number_value(*token, text).value_or(0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LexFanucProgramWithValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

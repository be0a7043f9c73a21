// The block interpreter over a generated one-million-line Fanuc program:
// blocks per second through expander and interpreter, with the records they
// queue drained after every block as the pipeline does.

#include <benchmark/benchmark.h>

#include "support/allocation_counter.hpp"
#include "support/programs.hpp"

#include <string>
#include <string_view>

#include "tarn/core/numbers.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/interp/interpreter.hpp"

namespace {

tarn::Machine bench_machine() {
    tarn::Machine machine;
    machine.id = "bench";
    for (const std::uint8_t letter : {'X', 'Y', 'Z'}) {
        tarn::Axis axis;
        axis.letter = letter;
        axis.travel_min = -500.0;
        axis.travel_max = 500.0;
        axis.rapid_velocity = 24000.0;
        axis.cut_velocity_max = 10000.0;
        machine.axes.push_back(axis);
    }
    machine.motion_models = {tarn::MotionModel{}, tarn::MotionModel{}};
    machine.setup.work_offsets[0] = tarn::AxisValues{-250.0, -200.0, -300.0, 0.0, 0.0, 0.0};
    return machine;
}

// N1 G1 X10.5 Y-20.25 F1200., one straight move per block.
std::string straight_program(std::size_t lines) {
    std::string text;
    text.reserve(lines * 36);
    text += "G90 G21 G17\n";
    for (std::size_t i = 0; i < lines; ++i) {
        text += 'N';
        text += tarn::format_uint(i + 1);
        text += i % 2 ? " G1 X" : " G0 X";
        text += tarn::format_uint(i % 1000);
        text += ".5 Y-";
        text += tarn::format_uint(i % 97);
        text += ".25 F1200.\n";
    }
    return text;
}

void run_program(benchmark::State& state, const std::string& text) {
    const tarn::DialectWithSyntax d = tarn::dialect_options(tarn::ControllerFamily::Fanuc);
    const tarn::Machine machine = bench_machine();
    std::uint64_t blocks = 0;
    std::uint64_t motions = 0;
    std::uint64_t allocations = 0;
    std::uint64_t interp_allocations = 0;
    for (auto _ : state) {
        tarn::Interpreter interp(text, d.syntax, d.dialect, machine, tarn::Lang::En);
        const std::uint64_t before = tarn::bench::g_allocations.load();
        while (const tarn::ExpandedBlock* block = interp.next_block()) {
            const std::uint64_t mark = tarn::bench::g_allocations.load();
            benchmark::DoNotOptimize(interp.interpret_block(*block));
            interp_allocations += tarn::bench::g_allocations.load() - mark;
            motions += interp.motions().size();
            interp.clear_queues();
            ++blocks;
        }
        allocations += tarn::bench::g_allocations.load() - before;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(blocks));
    state.counters["blocks_per_s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(motions), benchmark::Counter::kIsRate);
    state.counters["interp_allocs"] = benchmark::Counter(static_cast<double>(interp_allocations));
    state.counters["interp_allocs_per_block"] =
        benchmark::Counter(blocks ? static_cast<double>(interp_allocations) / static_cast<double>(blocks) : 0.0);
    state.counters["allocs_per_block"] =
        benchmark::Counter(blocks ? static_cast<double>(allocations) / static_cast<double>(blocks) : 0.0);
}

// The usual milling mix of the shared generator: lines, arcs (cut into
// pieces within 0.001 mm), comments and tool changes.
void BM_InterpretFanuc(benchmark::State& state) {
    static const std::string text = tarn::bench::generate_program(1'000'000);
    run_program(state, text);
}
BENCHMARK(BM_InterpretFanuc)->Unit(benchmark::kMillisecond);

// Straight moves only: the cost of one block without arc pieces.
void BM_InterpretStraight(benchmark::State& state) {
    static const std::string text = straight_program(1'000'000);
    run_program(state, text);
}
BENCHMARK(BM_InterpretStraight)->Unit(benchmark::kMillisecond);

// A loop of 200,000 passes whose body is `body` with #1 counting up: the
// cost per block must not grow with what the program did before.
std::string counting_loop(std::string_view body) {
    std::string text = "G90 G21 G17\n#1=1\nWHILE[#1LE200000]DO1\n";
    text += body;
    text += "\n#1=#1+1\nEND1\nM30\n";
    return text;
}

// A new unknown G code every pass: findings past the list's limit are only counted.
void BM_InterpretDistinctUnknownG(benchmark::State& state) {
    static const std::string text = counting_loop("G[1000+#1/100]");
    run_program(state, text);
}
BENCHMARK(BM_InterpretDistinctUnknownG)->Unit(benchmark::kMillisecond);

// A new tool number every pass.
void BM_InterpretDistinctTools(benchmark::State& state) {
    static const std::string text = counting_loop("T#1");
    run_program(state, text);
}
BENCHMARK(BM_InterpretDistinctTools)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

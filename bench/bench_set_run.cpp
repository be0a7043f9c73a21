// Program sets from their texts to their totals: the files added (their
// reading), the roles decided and the set run on a Session, the copies of
// the texts left out of the figure.
//
// BM_SetOfNumberedFiles: a main program calling 1,000 subprogram files
// saved under their numbers, one call each (a macro statement in the main
// program puts the joined text on the expansion path, which runs the calls).
// BM_SetOfVariableCalls: 3,000 subprogram files, each with a call through a
// variable it jumps over, called in turn by a WHILE loop of the main program
// through a variable: every file is read on the expansion path.
// BM_MixedProgram_1M: one file of 1,000,000 lines of the usual milling
// shape (moves, arcs, comments, tool changes) run as a set of one.

#include <benchmark/benchmark.h>

#include "support/programs.hpp"

#include <string>
#include <vector>

#include "tarn/session/program_set.hpp"
#include "tarn/session/session.hpp"

namespace {

using namespace tarn;

struct File {
    std::string name;
    std::string text;
};

std::vector<File> numbered_files() {
    std::vector<File> files;
    std::string main = "O9999\n#100=0\nG90 G0 X0. Y0. Z0.\n";
    for (int n = 1; n <= 1000; ++n) main += "M98 P" + std::to_string(n) + "\n";
    main += "M30\n";
    files.push_back(File{"main.nc", main});
    for (int n = 1; n <= 1000; ++n) {
        files.push_back(File{std::to_string(n) + ".nc", "O" + std::to_string(n) + "\nG1 X" + std::to_string(n % 7) + ". Y" + std::to_string(n % 5) + ". F1000.\nG0 Z5.\nM99\n"});
    }
    return files;
}

std::vector<File> variable_call_files() {
    constexpr int kFirst = 1001;
    constexpr int kLast = 4000;
    std::vector<File> files;
    files.push_back(File{"main.nc", "O0001\nG90 G0 X0. Y0. Z0.\n#1=" + std::to_string(kFirst) + "\nWHILE[#1LE" +
                                        std::to_string(kLast) + "]DO1\nM98P#1\n#1=#1+1\nEND1\nM30\n"});
    for (int n = kFirst; n <= kLast; ++n) {
        const std::string number = std::to_string(n);
        files.push_back(File{"O" + number + ".nc", "O" + number + "\n#2=" + number + "\nG1 X[#2 MOD 7] Y[#2 MOD 5] F1000.\n"
                                                   "IF[#2GT0]GOTO9\nM98 P#3\nN9 M99\n"});
    }
    return files;
}

void time_set(benchmark::State& state, const std::vector<File>& files) {
    std::size_t bytes = 0;
    for (const File& f : files) bytes += f.text.size();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> texts;
        texts.reserve(files.size());
        for (const File& f : files) texts.push_back(f.text);
        Session session;
        session.set_controller(ControllerFamily::Fanuc);
        state.ResumeTiming();
        ProgramSet set(ControllerFamily::Fanuc);
        for (std::size_t i = 0; i < files.size(); ++i) set.add(files[i].name, std::move(texts[i]));
        const ProgramSetMode mode = set.arrange(std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(set.run(session, mode, std::nullopt, RunOutputs{}));
        state.counters["seconds"] = session.last_analysis() ? session.last_analysis()->total_seconds : -1.0;
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_SetOfNumberedFiles(benchmark::State& state) {
    static const std::vector<File> files = numbered_files();
    time_set(state, files);
}
BENCHMARK(BM_SetOfNumberedFiles)->Unit(benchmark::kMillisecond);

void BM_SetOfVariableCalls(benchmark::State& state) {
    static const std::vector<File> files = variable_call_files();
    time_set(state, files);
}
BENCHMARK(BM_SetOfVariableCalls)->Unit(benchmark::kMillisecond);

void BM_MixedProgram_1M(benchmark::State& state) {
    static const std::vector<File> files{File{"mixed.nc", bench::generate_program(1000000)}};
    time_set(state, files);
}
BENCHMARK(BM_MixedProgram_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

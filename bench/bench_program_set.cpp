// Adding the twenty built-in samples (web/samples: Fanuc, Siemens and
// HEIDENHAIN) to program sets of their controllers: each file's lines, its
// program end and the programs it calls are read as it is added, so that the
// set can say at once which files are operations and which are subprogram
// files it calls (target: under 10 ms for all twenty). The figure printed is
// the time of the additions and the role decision, the copies of the texts
// left out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarn/dialect/dialect.hpp"
#include "tarn/macro/program_reading.hpp"
#include "tarn/session/program_set.hpp"

namespace {

using namespace tarn;

struct Sample {
    ControllerFamily family;
    std::string name;
    std::string text;
};

std::vector<Sample> samples() {
    const std::filesystem::path root = std::filesystem::path(TARN_SOURCE_DIR) / "web" / "samples";
    const struct {
        const char* folder;
        const char* extension;
        ControllerFamily family;
    } kinds[] = {{"", ".nc", ControllerFamily::Fanuc},
                 {"siemens", ".mpf", ControllerFamily::Siemens},
                 {"heidenhain", ".h", ControllerFamily::Heidenhain}};
    std::vector<Sample> out;
    for (const auto& kind : kinds) {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(root / kind.folder)) {
            if (entry.is_regular_file() && entry.path().extension() == kind.extension) paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            out.push_back(Sample{kind.family, path.filename().string(), text.str()});
        }
    }
    return out;
}

// Times `add_all` over fresh copies of the samples' texts (the copies left
// out of the figure).
template <class AddAll>
void time_additions(benchmark::State& state, AddAll add_all) {
    const std::vector<Sample> all = samples();
    std::size_t bytes = 0;
    for (const Sample& s : all) bytes += s.text.size();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> texts;
        texts.reserve(all.size());
        for (const Sample& s : all) texts.push_back(s.text);
        state.ResumeTiming();
        add_all(all, texts);
    }
    state.counters["files"] = static_cast<double>(all.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_AddTheSamples(benchmark::State& state) {
    time_additions(state, [](const std::vector<Sample>& all, std::vector<std::string>& texts) {
        ProgramSet sets[] = {ProgramSet(ControllerFamily::Fanuc), ProgramSet(ControllerFamily::Siemens),
                             ProgramSet(ControllerFamily::Heidenhain)};
        for (std::size_t i = 0; i < all.size(); ++i) {
            sets[static_cast<std::size_t>(all[i].family)].add(all[i].name, std::move(texts[i]));
        }
        for (ProgramSet& set : sets) benchmark::DoNotOptimize(set.arrange(std::nullopt, std::nullopt));
    });
}
BENCHMARK(BM_AddTheSamples)->Unit(benchmark::kMillisecond);

// The twenty samples as one set, each file read in its own controller: the
// scans as they are added and the decision of which files are operations,
// main program or subprogram files (target: under 10 ms).
void BM_TheSamplesAsOneSet(benchmark::State& state) {
    time_additions(state, [](const std::vector<Sample>& all, std::vector<std::string>& texts) {
        ProgramSet set(ControllerFamily::Fanuc);
        for (std::size_t i = 0; i < all.size(); ++i) set.add(all[i].name, std::move(texts[i]), all[i].family);
        benchmark::DoNotOptimize(set.arrange(std::nullopt, std::nullopt));
    });
}
BENCHMARK(BM_TheSamplesAsOneSet)->Unit(benchmark::kMillisecond);

// The reading alone (what each file is, holds and calls) over the same
// twenty files, one pass each.
void BM_ReadingOfTheSamples(benchmark::State& state) {
    const std::vector<Sample> all = samples();
    std::size_t bytes = 0;
    for (const Sample& s : all) bytes += s.text.size();
    for (auto _ : state) {
        for (const Sample& s : all) {
            benchmark::DoNotOptimize(read_program(s.text, dialect_options(s.family).syntax));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadingOfTheSamples)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

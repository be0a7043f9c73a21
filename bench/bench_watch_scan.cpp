// One scan of `tarn watch` over a folder of 10,000 program files (listing,
// file information, path order, the comparison with the previous scan). The
// shortest interval between scans is one second; a scan must stay far below
// that, under 100 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tarn/cli/watch.hpp"

namespace {

namespace fs = std::filesystem;

class ScanFolder {
public:
    explicit ScanFolder(int files) {
        std::string pattern = (fs::temp_directory_path() / "tarn-watch-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        // Ten sub-folders of 1,000 files each, a few of them not programs.
        for (int i = 0; i < files; ++i) {
            const fs::path folder = fs::path(path_) / ("lot" + std::to_string(i % 10));
            if (i < 10) fs::create_directory(folder);
            const char* ext = i % 50 == 0 ? ".doc" : ".nc";
            std::ofstream(folder / ("part" + std::to_string(i) + ext)) << "G0 X" << i << "\nM30\n";
        }
    }
    ~ScanFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void BM_WatchScan(benchmark::State& state) {
    const ScanFolder folder(static_cast<int>(state.range(0)));
    const std::vector<std::string> extensions = tarn::cli::default_extensions();
    tarn::cli::WatchState watch;
    std::size_t files = 0;
    for (auto _ : state) {
        const std::vector<tarn::cli::ScannedFile> scan = tarn::cli::scan_program_files(folder.path(), extensions);
        const tarn::cli::ScanOutcome outcome = watch.step(scan);
        files = outcome.present;
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_WatchScan)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

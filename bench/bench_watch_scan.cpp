// One scan of `tarn watch` over a folder of 10,000 program files (listing,
// file information, path order, the comparison with the previous scan). The
// shortest interval between scans is one second; a scan must stay far below
// that, under 100 ms. And the first scan of a restarted watch over 2,000
// programs of 200 blocks that all have their rows: the CSV and its seen file
// read, every program read once and hashed.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tarn/cli/watch.hpp"
#include "tarn/cli/watch_seen.hpp"
#include "tarn/config/templates.hpp"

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

void BM_WatchRestart(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string pattern = (fs::temp_directory_path() / "tarn-watch-restart-XXXXXX").string();
    const std::string root = mkdtemp(pattern.data());
    const std::string folder = root + "/in";
    const std::string csv = root + "/w.csv";
    fs::create_directory(folder);
    const tarn::Machine machine = tarn::compose_template("3axis").value();
    const std::string canonical_folder = tarn::cli::canonical_folder_path(folder);
    std::string seen;
    for (int i = 0; i < count; ++i) {
        std::string text = "G21 G90 G17\nT1 M6\nS8000 M3\n";
        for (int j = 0; j < 200; ++j) {
            text += "G1 X" + std::to_string((i * 31 + j * 17) % 200) + ".125 Y" + std::to_string((i + j * 7) % 150) +
                    ".5 F" + std::to_string(500 + (i * j) % 2500) + "\n";
        }
        text += "M30\n";
        const std::string path = folder + "/p" + std::to_string(i) + ".nc";
        std::ofstream(path) << text;
        tarn::cli::BatchRow row;
        row.program = path;
        if (tarn::cli::append_csv_row(csv, row, machine)) state.SkipWithError("CSV not written");
        seen += tarn::cli::seen_line({text.size(), tarn::cli::content_hash(text)},
                                     tarn::cli::canonical_program_path(canonical_folder, folder, path));
    }
    if (tarn::cli::append_seen_lines(tarn::cli::seen_path(csv), seen)) state.SkipWithError("seen file not written");
    const std::vector<std::string> extensions = tarn::cli::default_extensions();
    std::size_t handled = 0;
    for (auto _ : state) {
        tarn::cli::EarlierRun earlier(csv);
        tarn::cli::WatchState watch;
        const std::vector<tarn::cli::ScannedFile> scan = tarn::cli::scan_program_files(folder, extensions);
        const tarn::cli::ScanOutcome outcome = watch.step(scan, [&](const tarn::cli::ScannedFile& file) {
            return earlier.done(file, tarn::cli::canonical_program_path(canonical_folder, folder, file.path));
        });
        handled = outcome.handled;
    }
    state.counters["files"] = static_cast<double>(count);
    state.counters["handled"] = static_cast<double>(handled);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_WatchRestart)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

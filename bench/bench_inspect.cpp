// The desktop's `inspect` of one 200 MB program file that sits in the page
// cache: the file read once, decoded, its lines counted and its program end
// looked for. It must reach at least 300 MB/s. The lock is held only while
// the controller family is read, so its time is not part of the figure.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tarn/core/unicode.hpp"
#include "tarn/desktop/app_state.hpp"
#include "tarn/desktop/handler.hpp"
#include "tarn/desktop/intake.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/host/files.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/session/program_set.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 200u * 1000u * 1000u;

// A milling program of short linear moves with comments and a few non-ASCII
// characters, ending with M30.
class ProgramFile {
public:
    ProgramFile() {
        std::string pattern = (fs::temp_directory_path() / "tarn-inspect-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        path_ = folder_ + "/large.nc";
        std::string chunk;
        for (int i = 0; chunk.size() < (1u << 20); ++i) {
            chunk += "N" + std::to_string(i) + " G1 X" + std::to_string(i % 997) + ".125 Y-" +
                     std::to_string(i % 613) + ".5 Z2.0 F1200";
            chunk += i % 50 == 0 ? " (粗加工 pass)\n" : "\n";
        }
        std::ofstream out(path_, std::ios::binary);
        out << "O1234 (LARGE)\nG54 G90 T1 M6\n";
        for (std::size_t written = 0; written < kFileBytes; written += chunk.size()) out << chunk;
        out << "M30\n";
        bytes_ = static_cast<std::size_t>(fs::file_size(path_));
    }
    ~ProgramFile() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    const std::string& path() const { return path_; }
    std::size_t bytes() const { return bytes_; }

private:
    std::string folder_;
    std::string path_;
    std::size_t bytes_ = 0;
};

void BM_InspectLargeFile(benchmark::State& state) {
    static const ProgramFile file;
    tarn::desktop::AppState app;
    app.grant_read(file.path());
    const std::string args = nlohmann::json{{"paths", {file.path()}}}.dump();
    // The first call brings the file into the page cache.
    (void)tarn::desktop::invoke_handler(app, "inspect", args);
    for (auto _ : state) {
        std::optional<tarn::desktop::Reply> reply = tarn::desktop::invoke_handler(app, "inspect", args);
        const auto* files = std::get_if<tarn::desktop::JsonText>(&*reply);
        if (files == nullptr || files->text.find(R"("hasProgramEnd":true)") == std::string::npos) {
            state.SkipWithError("inspect did not describe the file");
            break;
        }
        benchmark::DoNotOptimize(files);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes()));
}
BENCHMARK(BM_InspectLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps of one inspect, each over the same file, to show where the time goes.
void BM_InspectSteps(benchmark::State& state) {
    static const ProgramFile file;
    const int step = static_cast<int>(state.range(0));
    const std::string bytes = tarn::host::read_whole_file(file.path()).value();
    const std::string text = tarn::decode_utf8_lossy(bytes);
    const tarn::SyntaxOptions syntax = tarn::dialect_options(tarn::ControllerFamily::Fanuc).syntax;
    for (auto _ : state) {
        switch (step) {
            case 0: benchmark::DoNotOptimize(tarn::host::read_whole_file(file.path())); break;
            case 1: benchmark::DoNotOptimize(tarn::decode_program_bytes(bytes)); break;
            case 2: benchmark::DoNotOptimize(tarn::program_line_count(text)); break;
            default: benchmark::DoNotOptimize(tarn::has_program_end(text, syntax)); break;
        }
    }
    state.SetLabel(step == 0 ? "read" : step == 1 ? "copy and decode" : step == 2 ? "lines" : "program end");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes()));
}
BENCHMARK(BM_InspectSteps)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

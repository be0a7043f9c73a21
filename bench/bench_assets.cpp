// Serving the embedded assets: the lookup of every stored key and the
// decompression of its bytes (target: at least 200 MB/s of decompressed
// bytes, with one allocation per asset on our side: the answer buffer).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tarn/desktop/serve.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tarn::desktop {
AssetStore embedded_assets();
}

namespace {

using namespace tarn::desktop;

void BM_LookupAndDecompressEveryAsset(benchmark::State& state) {
    const AssetStore store = embedded_assets();
    // The keys are copied out before the timing, so the loop only looks up.
    std::vector<std::string> keys;
    std::size_t bytes = 0;
    for (const AssetEntry& entry : store.entries) {
        keys.emplace_back(entry.key);
        bytes += entry.decoded_size;
    }
    std::uint64_t allocations = 0;
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
        for (const std::string& key : keys) {
            const AssetEntry* entry = store.find(key);
            tarn::Result<std::vector<std::uint8_t>> body = decompress(store, *entry);
            benchmark::DoNotOptimize(body.value().data());
        }
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++rounds;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["assets"] = static_cast<double>(keys.size());
    state.counters["decoded_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["compressed_MB"] = [&] {
        std::size_t compressed = 0;
        for (const AssetEntry& entry : store.entries) compressed += entry.size;
        return static_cast<double>(compressed) / 1e6;
    }();
    state.counters["allocs_per_asset"] =
        static_cast<double>(allocations) / static_cast<double>(rounds * keys.size());
}
BENCHMARK(BM_LookupAndDecompressEveryAsset)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

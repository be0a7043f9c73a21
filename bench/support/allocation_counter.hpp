#pragma once
// Counts heap allocations by replacing the global operator new. Include it in
// exactly one file of a benchmark program.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// GCC flags free() in a replaced operator delete as a mismatch; the replaced
// operator new allocates with malloc, so it is the matching call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace tarn::bench {
inline std::atomic<std::uint64_t> g_allocations{0};
}  // namespace tarn::bench

void* operator new(std::size_t size) {
    tarn::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

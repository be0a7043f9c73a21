#include "tarn/core/budget.hpp"

namespace tarn {

// Weak, so that a program linking a divisor of its own (the fuzz targets)
// uses that one.
[[gnu::weak]] extern const std::uint64_t run_budget_divisor = 1;

}  // namespace tarn

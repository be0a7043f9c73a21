// The fuzz targets' run budgets: a thousandth of the usual ones (see
// tarn/core/budget.hpp). Linked into every fuzz target, it replaces the
// engine's divisor of 1.
#include "tarn/core/budget.hpp"

namespace tarn {

extern const std::uint64_t run_budget_divisor = 1000;

}  // namespace tarn

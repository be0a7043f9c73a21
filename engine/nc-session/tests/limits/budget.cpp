// The run budgets of the checks in this folder: a hundredth of the usual ones
// (see tarn/core/budget.hpp), as the fuzz targets take a thousandth. Their
// programs run into a budget on purpose (a loop nothing ends, a loop past its
// pass limit, random bytes): they meet the same limits on the same paths with
// the same findings after ten thousand passes instead of a million, which
// under the sanitizers is seconds per program less. A check that needs a
// loop to run its full count stays beside the other checks of the component,
// on the usual budgets.
#include "tarn/core/budget.hpp"

namespace tarn {

extern const std::uint64_t run_budget_divisor = 100;

}  // namespace tarn

#pragma once
// Run-wide work budgets (loop passes, executed blocks, handed-out blocks,
// motion records) are written as `run_budget(n)`.
//
// A fuzzing build (FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION, set only by the
// libFuzzer build in fuzz/) divides each budget by 1000: under the sanitizers
// a run that spends a full budget takes longer than the fuzzer's limit per
// input, and a runaway program would hide every real hang. The budgets then
// run out on the same paths with the same findings, only sooner. Every other
// build uses the budgets as written.

#include <cstdint>

namespace tarn {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::uint64_t kRunBudgetDivisor = 1000;
#else
inline constexpr std::uint64_t kRunBudgetDivisor = 1;
#endif

// `budget` divided by kRunBudgetDivisor, at least 1.
inline constexpr std::uint64_t run_budget(std::uint64_t budget) {
    return budget / kRunBudgetDivisor > 0 ? budget / kRunBudgetDivisor : 1;
}

}  // namespace tarn

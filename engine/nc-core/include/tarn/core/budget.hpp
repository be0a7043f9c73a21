#pragma once
// Run-wide work budgets (loop passes, executed blocks, handed-out blocks,
// motion records) are written as `run_budget(n)`.
//
// The libFuzzer targets divide each budget by 1000: under the sanitizers a
// run that spends a full budget takes longer than the fuzzer's limit per
// input, and a runaway program would hide every real hang. The budgets then
// run out on the same paths with the same findings, only sooner. The divisor
// is chosen when a program is linked, so the fuzz targets and the tests share
// one build of the engine: nc-core defines it as 1, and fuzz/budget.cpp,
// which only the fuzz targets link, replaces that with 1000.

#include <cstdint>

namespace tarn {

extern const std::uint64_t run_budget_divisor;

// `budget` divided by run_budget_divisor, at least 1.
inline std::uint64_t run_budget(std::uint64_t budget) {
    return budget / run_budget_divisor > 0 ? budget / run_budget_divisor : 1;
}

}  // namespace tarn

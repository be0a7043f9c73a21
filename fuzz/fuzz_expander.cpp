// The macro expander over any bytes: the expansion ends within its limits,
// every block it hands out points into the text, no word value is NaN, and
// the call stack never passes its depth limit.
// The fuzzing build divides the run-wide budgets (tarn/core/budget.hpp), so
// a runaway program ends within the fuzzer's time limit.

#include "fuzz_target.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/macro/expander.hpp"
// The call stack and the step count are the working parts' to tell.
#include "../engine/nc-macro/src/expander_core.hpp"

using namespace tarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ProgramInput input = fuzz::program_input(data, size);
    const std::string_view text = input.text;
    const ExpanderLimits limits = ExpanderLimits::from_dialect(dialect_for_family(input.family));
    ExpanderCore expander(text, input.syntax, limits, Lang::En);

    std::uint64_t blocks = 0;
    while (const ExpandedBlock* block = expander.next_block()) {
        TARN_FUZZ_CHECK(++blocks <= limits.max_expanded_blocks);
        TARN_FUZZ_CHECK(fuzz::within(block->pos.start, block->pos.end, text.size()));
        for (const ExpandedWord& word : block->words) {
            TARN_FUZZ_CHECK(fuzz::within(word.start, word.end, text.size()));
            TARN_FUZZ_CHECK(word.value == word.value);
            if (word.text) TARN_FUZZ_CHECK(fuzz::within(word.text->start, word.text->end, text.size()));
        }
        for (const TextSpan& comment : block->comments) {
            TARN_FUZZ_CHECK(fuzz::within(comment.start, comment.end, text.size()));
        }
        for (const CallArguments& call : block->call_arguments) {
            TARN_FUZZ_CHECK(call.values_start <= call.values_end);
            TARN_FUZZ_CHECK(call.values_end <= block->argument_values.size());
        }
        TARN_FUZZ_CHECK(expander.call_stack().size() <= limits.max_call_depth);
    }
    TARN_FUZZ_CHECK(expander.executed_count() <= limits.max_executed_blocks + 1);
    TARN_FUZZ_CHECK(expander.next_block() == nullptr);
    const auto [findings, dprnt] = std::move(expander).finish();
    fuzz::check_findings(findings, text.size());
    (void)dprnt;
    return 0;
}

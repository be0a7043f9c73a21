// The call forms and statements that the expander carries out elsewhere:
// the Siemens named commands, the Fanuc call words, DPRNT output, the
// structured control flow and the Heidenhain label calls. Until they are
// in place, a block goes on as if it held none of them and such a statement
// is passed over.

#include "tarn/macro/expander.hpp"

namespace tarn {

std::optional<BlockOutcome> Expander::run_named_commands(const BufferedBlock& /*block*/, std::uint64_t /*index*/) {
    return std::nullopt;
}

std::optional<BlockOutcome> Expander::run_call_words(const BufferedBlock& /*block*/, std::uint64_t /*index*/) {
    return std::nullopt;
}

StatementOutcome Expander::execute_output_statement(const BufferedBlock& /*block*/, const Statement& /*statement*/,
                                                    std::uint64_t /*index*/, SourcePos /*pos*/) {
    return StatementOutcome::Continue;
}

StatementOutcome Expander::execute_control_statement(const BufferedBlock& /*block*/,
                                                     const Statement& /*statement*/, std::uint64_t /*index*/,
                                                     SourcePos /*pos*/) {
    return StatementOutcome::Continue;
}

StatementOutcome Expander::execute_call_label(const BufferedBlock& /*block*/, const Statement& /*statement*/,
                                              std::uint64_t /*index*/, SourcePos /*pos*/) {
    return StatementOutcome::Continue;
}

}  // namespace tarn

#pragma once
// Records of the macro expander that its callers see: its limits, the
// expanded block it hands to the interpreter, the files of a program given
// as several files, the DPRNT lines and the path it took. (The call stack,
// the call-site table and the loop bookkeeping: src/expander_frames.hpp.)

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/budget.hpp"
#include "tarn/core/diagnostics.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/lex/lexer.hpp"
#include "tarn/macro/value.hpp"
#include "tarn/macro/vars.hpp"
#include "tarn/parse/block.hpp"

namespace tarn {

// The expander's bounds and the input increments of macro-call arguments and
// address rounding. Passed by value.
struct ExpanderLimits {
    // Expansion path: blocks buffered at most; the next one is not read.
    std::uint64_t max_raw_blocks = 2'000'000;
    // Expansion path: blocks handed out at most.
    std::uint64_t max_expanded_blocks = run_budget(200'000'000);
    // Frames on the call stack at most.
    std::uint64_t max_call_depth = 8;
    // Least input increments of linear, rotary and feed addresses.
    double linear_increment = 0.001;
    double rotary_increment = 0.001;
    double feed_increment = 1.0;
    // Passes of one loop, and backward jumps to one target.
    std::uint32_t max_loop_iterations = static_cast<std::uint32_t>(run_budget(1'000'000));
    // Expansion path: blocks executed at most (handed out or not), so that a
    // program that never finishes still ends.
    std::uint64_t max_executed_blocks = run_budget(100'000'000);
    // Expansion path: expression nodes evaluated at most, so that a loop of
    // long expressions ends about as soon as a loop of plain blocks.
    std::uint64_t max_evaluated_nodes = run_budget(2'000'000'000);

    // The limits of the expander embedded in an interpreter: the default
    // counts, and the increments of the dialect (1.0 each without any).
    static ExpanderLimits from_dialect(const Dialect& dialect);
};

// One address word with its final value.
struct ExpandedWord {
    std::optional<double> index;     // the number between letter and "=" (R1=5)
    double value = 0.0;              // sign applied
    std::uint32_t start = 0;         // the word's span in the text
    std::uint32_t end = 0;
    std::optional<TextSpan> text;    // a T word naming a tool: the name's span
    bool has_decimal_point = false;  // written with a point; false for expressions
    bool from_expression = false;    // computed from a bracketed expression or a variable
    WordMode mode = WordMode::Programmed;
    char letter = 0;                 // upper-case ASCII
};

// One named call of a block, with the range of its argument preview in the
// block's `argument_values`.
struct CallArguments {
    std::uint32_t name_start = 0;
    std::uint32_t name_end = 0;
    std::uint32_t values_start = 0;
    std::uint32_t values_end = 0;
    std::uint32_t span_start = 0;
    std::uint32_t span_end = 0;
};

// One block as the interpreter receives it.
struct ExpandedBlock {
    std::optional<double> n;
    std::optional<double> o;
    std::vector<ExpandedWord> words;
    std::vector<TextSpan> comments;
    std::vector<CallArguments> call_arguments;
    std::vector<MacroValue> argument_values;
    // Heidenhain cycle calls only: Q200 to Q399, in that order.
    std::vector<MacroValue> cycle_parameters;
    SourcePos pos;  // call_site: the call the block ran in, 0 outside every call
    bool block_skip = false;
};
// One file of a program given as several files.
struct ProgramFile {
    std::string_view name;        // as the file map names it, possibly a path
    std::uint32_t first_line = 1;  // 1-based line in the joined text
    // Written for another controller: not run; a call of it is left out.
    bool other_controller = false;
};
// The text lines DPRNT wrote during a run.
struct DprntOutput {
    std::vector<std::string> captured_lines;
    std::uint64_t dropped_lines = 0;
    std::uint64_t line_limit = 10'000;
};

// Which way the expander takes through the program.
enum class ExpanderPath : std::uint8_t {
    Fast = 0,       // no macro statements: blocks streamed from the parser
    Expansion = 1,  // parsed whole, then executed under a program counter
};

}  // namespace tarn
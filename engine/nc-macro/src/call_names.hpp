#pragma once
// How the Siemens and Heidenhain call forms name the program they call, and
// how often they call it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/lex/lexer.hpp"
#include "tarn/macro/expander_types.hpp"
#include "tarn/parse/block.hpp"

namespace tarn {

// The subprogram an L word calls: "L" followed by every decimal digit written
// after the letter of the first L word, leading zeros kept (L0010 and L10 are
// different programs). Nothing without an L word, when its value is an
// expression or when it has no digit.
std::optional<std::string> l_word_program_name(std::span<const BlockItem> items, std::string_view text);

// The text of `span` as a subprogram name (normalised).
std::string span_program_name(TextSpan span, std::string_view text);

// A path reduced to its file name up to the first ".", normalised:
// "dir\_N_SUB_SPF.SPF" gives "SUB".
std::string file_stem_program_name(std::string_view path);

// The repetitions the first P word asks for: its value truncated and limited
// to 9999 when it is a number of at least 1; otherwise (an expression, or no
// P word) 1.
std::uint32_t repetitions_from_p(std::span<const BlockItem> items);

// The most times a call or a section repeat runs.
inline constexpr std::uint32_t kMaxCallRepeats = 9999;

// A Heidenhain program call's name: CALL PGM (the two words in capitals) or
// one word starting with "%".
bool is_program_call(std::string_view name);

}  // namespace tarn

#pragma once
// Byte-level pre-scans of a whole program text. They look at characters,
// short letter runs and the number after a letter, skip comments, and never
// tokenize, so they agree with the expander's path choice even on texts the
// lexer would reject. No state, no findings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tarn/core/syntax_options.hpp"

namespace tarn {

// True when the text needs the expansion path (macro statements, variables,
// expressions, macro or subprogram calls). Every Heidenhain text does. Texts
// without such constructs may also answer true; the cost is only buffering.
bool has_macro_statements(std::string_view text, const SyntaxOptions& options);

// True when the text holds M2 or M30 (M02, M030 ...) outside comments, or in
// Heidenhain syntax END PGM.
bool has_program_end(std::string_view text, const SyntaxOptions& options);

// Up to 4 decimal digits starting at `pos` (full-width digits too when
// `fold` is on; blanks and tabs skipped before and between them when
// `blanks` is on). Nothing when no digit follows or a fifth digit follows.
std::optional<std::uint32_t> read_code_number(std::string_view text, std::size_t pos, bool blanks, bool fold);

// True when the three characters at `pos` spell `word` (upper-case ASCII
// letters; the text's letters compare without case) and no ASCII letter or
// digit follows them. Answers the position after the word.
std::optional<std::size_t> match_word(std::string_view text, std::size_t pos, std::string_view word, bool fold);

}  // namespace tarn

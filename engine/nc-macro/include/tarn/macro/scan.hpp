#pragma once
// Byte-level pre-scans of a whole program text. They look at characters,
// short letter runs and the number after a letter, skip comments, and never
// tokenize, so they agree with the expander's path choice even on texts the
// lexer would reject. No state, no findings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/syntax_options.hpp"

namespace tarn {

// True when the text needs the expansion path (macro statements, variables,
// expressions, macro or subprogram calls). Every Heidenhain text does. Texts
// without such constructs may also answer true; the cost is only buffering.
bool has_macro_statements(std::string_view text, const SyntaxOptions& options);

// True when the text holds M2 or M30 (M02, M030 ...) outside comments, or in
// Heidenhain syntax END PGM.
bool has_program_end(std::string_view text, const SyntaxOptions& options);

// The most names called_program_names keeps for one text.
inline constexpr std::size_t kMaxCalledNames = 4096;

// The names by which a text calls other programs, each as
// program_file_call_name names a file, sorted and without repeats. Fanuc
// syntax: the program number of the P written on a block with M98, M198,
// G65 or G66 (a P given through a variable or an expression names nothing).
// Heidenhain syntax: the program after CALL PGM. Siemens syntax: every name
// that can call a program (a word of two letters or more, or beginning with
// "_", an L with digits, a quoted text reduced to its file stem), since which
// of them call shows only when the program runs. Comments are skipped. At
// most kMaxCalledNames names; one pass over the text.
std::vector<std::string> called_program_names(std::string_view text, const SyntaxOptions& options);

// The name under which a call reaches the file `file_name` of a program, as
// the expander's file index lists it: in Fanuc syntax the number of a file
// named O and digits ("O01000.nc" gives "1000"), otherwise the file's stem
// normalised ("_N_SUB_SPF.SPF" gives "SUB"). Absent when no call reaches it.
std::optional<std::string> program_file_call_name(std::string_view file_name, const SyntaxOptions& options);

// Up to 4 decimal digits starting at `pos` (full-width digits too when
// `fold` is on; blanks and tabs skipped before and between them when
// `blanks` is on). Nothing when no digit follows or a fifth digit follows.
std::optional<std::uint32_t> read_code_number(std::string_view text, std::size_t pos, bool blanks, bool fold);

// True when the three characters at `pos` spell `word` (upper-case ASCII
// letters; the text's letters compare without case) and no ASCII letter or
// digit follows them. Answers the position after the word.
std::optional<std::size_t> match_word(std::string_view text, std::size_t pos, std::string_view word, bool fold);

}  // namespace tarn

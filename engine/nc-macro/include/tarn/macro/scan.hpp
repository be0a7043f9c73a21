#pragma once
// Byte-level pre-scans of a whole program text. They look at characters,
// short letter runs and the number after a letter, skip comments, and never
// tokenize, so they agree with the expander's path choice even on texts the
// lexer would reject. No state, no findings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// The most names read_program keeps for one text.
inline constexpr std::size_t kMaxCalledNames = 4096;

// The name that stands for a call whose program the text does not name (a
// Fanuc P given through a variable): it may reach any file.
inline constexpr std::string_view kAnyProgram = "*";

// Between the names of one call ("12345|2345", "SUB1|L10"): the call runs
// the first that a file holds, else the last (M98 P12345 runs O12345 when it
// is loaded, else O2345 once; a block naming SUB1 and L10 runs SUB1 when it
// is loaded, else L10).
inline constexpr char kCallOr = '|';

// A name the Siemens dialect knows as a command, a cycle or a keyword of its
// own (TRANS, MSG, CYCLE81, ENDIF, ...): written first in a block it is that
// command, never a call of a program of the same name. `name` is compared
// without regard to case.
bool is_siemens_word(std::string_view name);

// The name under which a call reaches the file `file_name` of a program, as
// the expander's file index lists it: in Fanuc syntax the number of a file
// named O and digits, or digits alone ("O01000.nc", "1000.nc" give "1000";
// "1000" too), otherwise the file's stem
// normalised ("_N_SUB_SPF.SPF" gives "SUB"). Absent when no call reaches it.
std::optional<std::string> program_file_call_name(std::string_view file_name, const SyntaxOptions& options);

// Every name under which a call reaches a file, sorted, without repeats:
// program_file_call_name of its name, in HEIDENHAIN syntax also its whole
// name normalised (extension included: CALL PGM SLOT.H reaches SLOT.H and
// not SLOT.SPF), and, except in HEIDENHAIN syntax, the
// programs it holds (`held`, from read_program), as the expander finds
// a called program by the O word or PROC header that starts it.
std::vector<std::string> program_file_call_names(std::string_view file_name, std::span<const std::string> held,
                                                 const SyntaxOptions& options);

// Up to 4 decimal digits starting at `pos` (full-width digits too when
// `fold` is on; blanks and tabs skipped before and between them when
// `blanks` is on). Nothing when no digit follows or a fifth digit follows.
std::optional<std::uint32_t> read_code_number(std::string_view text, std::size_t pos, bool blanks, bool fold);

// True when the three characters at `pos` spell `word` (upper-case ASCII
// letters; the text's letters compare without case) and no ASCII letter or
// digit follows them. Answers the position after the word.
std::optional<std::size_t> match_word(std::string_view text, std::size_t pos, std::string_view word, bool fold);

}  // namespace tarn

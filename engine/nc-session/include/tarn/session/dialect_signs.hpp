#pragma once
// What a program's own text and file name tell of the controller it was
// written for, read from the head of the text only: a program in another
// controller's language often reads without a single error (HEIDENHAIN and
// Siemens both write comments after ';'), so errors alone cannot tell.

#include <cstddef>
#include <string_view>

#include "tarn/core/syntax_options.hpp"

namespace tarn {

// The signs are looked for in this many bytes from the start of a text.
inline constexpr std::size_t kSignBytes = 65536;

// Whether the first line that holds anything (a byte-order mark, blank lines
// and blanks skipped) is a BEGIN PGM block, with or without its block number.
bool begins_with_begin_pgm(std::string_view text);

// The family whose signature the program carries, None when it carries none:
// - Heidenhain: BEGIN PGM on its first line;
// - Siemens: a PROC header (a block number before it or not); a line no
//   Fanuc program holds: a block that starts with a word only Siemens writes
//   there (TRANS, DEF, MCALL, …) or with a call and its arguments in
//   parentheses (CYCLE81(…), MSG(…)), or whose program words (up to a '(' or
//   ';') assign to a name or an address (R1=5, AP=90, X=IC(5)), read a system
//   variable ($P_…) or hold SUPA, CIP, CT, GOTOF, GOTOB, BRISK, SOFT, …;
//   comments after ';' together with MSG(, T="…", =IC( or =AC( anywhere, or
//   a name ending in .mpf or .spf;
// - Fanuc: an O number on its first line (a '%' line before it skipped)
//   together with M98 or M99, or a name ending in .nc.
// The first that holds, in this order.
ControllerFamily signature_family(std::string_view text, std::string_view name);

// The family a file's name points to when the program does not say: that of
// its extension (family_of_extension), and Fanuc for ".nc".
ControllerFamily named_family(std::string_view name);

}  // namespace tarn

#pragma once
// What a program's own text and file name tell of the controller it was
// written for, read from its lines in one pass, as far as the answer needs,
// with the lexer's rules for comments, names and words (its tokens under
// Siemens syntax, where '(' opens no comment, so a line's program words are
// those before its first '(' or ';', as a Fanuc control reads them):
// a program in another controller's language often reads without a single
// error (HEIDENHAIN and Siemens both write comments after ';'), so errors
// alone cannot tell.

#include <cstddef>
#include <string_view>

#include "tarn/core/syntax_options.hpp"

namespace tarn {

// Whether a BEGIN PGM block (with or without its block number) stands
// before the first line that moves the tool (X, Y or Z with a value, G0 to
// G3): the lines a shop writes before it ('%', ';' comments, a setup
// sheet's) aside.
bool has_begin_pgm_header(std::string_view text);

// The family whose signature the program carries, None when it carries none:
// - Heidenhain: BEGIN PGM before the first motion (has_begin_pgm_header);
// - Siemens: a PROC header (a block number before it or not); a line no
//   Fanuc program holds: a block that starts with a word only Siemens writes
//   there (TRANS, DEF, MCALL, …) or with a call and its arguments in
//   parentheses (CYCLE81(…), MSG(…)), or whose program words (up to a '(' or
//   ';') assign to a name or an address (R1=5, AP=90, X=IC(5)), read a system
//   variable ($P_…) or hold SUPA, CIP, CT, GOTOF, GOTOB, BRISK, SOFT, …;
//   a comment after ';' with text (outside a comment in parentheses)
//   together with MSG(, T="…", =IC( or =AC( anywhere, or a name ending in
//   .mpf or .spf;
// - Fanuc: an O number on its first line (a '%' line before it skipped)
//   together with M98 or M99, or a name ending in .nc;
// - Siemens: a line that is a ';' comment with text, when no line is led by
//   a bare block number (as HEIDENHAIN numbers its blocks) nor by a comment
//   in parentheses (as Fanuc writes them).
// The first that holds, in this order. Lines end where the run ends them: at
// a line feed, and at a lone carriage return in a text whose lone carriage
// returns outnumber its line feeds (mend_cr_line_ends).
ControllerFamily signature_family(std::string_view text, std::string_view name);

// The family a file's name points to when the program does not say: that of
// its extension (family_of_extension), and Fanuc for ".nc".
ControllerFamily named_family(std::string_view name);

}  // namespace tarn

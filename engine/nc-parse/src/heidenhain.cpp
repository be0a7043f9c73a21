// Heidenhain conversational blocks: the hooks that the block loop and the
// item dispatch call under Heidenhain syntax.
//
// The conversational forms themselves (Q-parameter assignments, L and
// CALL LBL, the D and FN functions, path functions with their G words,
// TOOL CALL, CYCL DEF, LBL, BEGIN/END PGM and the other command words, and
// the program name after '%') are not read yet: such lines go through the
// ordinary item dispatch. They are added here, behind these two functions.
// Forms that read raw words from the lexer must do so only while
// `lookahead_empty()` holds.

#include "tarn/parse/parser.hpp"

namespace tarn {

bool Parser::parse_heidenhain_block_form() { return false; }

void Parser::parse_program_delimiter() { advance(); }

}  // namespace tarn

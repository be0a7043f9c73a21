#pragma once
// What a program file is and what it calls, read with the parser the run
// reads it with: whether it holds program words, the programs it holds and
// the programs it calls, each call form read as the expander reads it. One
// pass of the parser over the text; a set of files reads each file once.

#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/syntax_options.hpp"

namespace tarn {

struct ProgramReading {
    // An address letter with its number right after it (G1, X-10., O1000,
    // R1=5), at the start of a word; a macro statement (Fanuc, HEIDENHAIN);
    // a Siemens PROC header; any HEIDENHAIN form. Comments, control bytes and prose hold none.
    bool program_words = false;
    // The names it calls by, as program_file_call_names names a file, sorted
    // and without repeats; kAnyProgram for a Fanuc call whose program the
    // text does not name. At most kMaxCalledNames.
    std::vector<std::string> calls;
    // The programs it holds, under the names calls reach them by (Fanuc:
    // the number of every O word; Siemens: the name of every PROC header).
    std::vector<std::string> held;
};

// Fanuc: the program of the last P on a block with G65, G66, M98 or M198.
// Siemens: CALL, PCALL, MCALL and EXTCALL with their names or paths, every
// named command that is none of the dialect's own words, and an L with
// digits. HEIDENHAIN: CALL PGM and %name with the program's path.
ProgramReading read_program(std::string_view text, const SyntaxOptions& options);

// read_program's program_words alone, read up to the first block that holds
// one.
bool holds_program_words(std::string_view text, const SyntaxOptions& options);

}  // namespace tarn

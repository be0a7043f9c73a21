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
    // text does not name; names joined by kCallOr for a call that runs the
    // first of them a file holds. At most kMaxCalledNames.
    std::vector<std::string> calls;
    // The programs it holds, under the names calls reach them by (Fanuc:
    // the number of every O word; Siemens: the name of every PROC header).
    std::vector<std::string> held;
};

// Each block's call read as the expander reads it (call_recognition.hpp),
// with the values the text writes: Fanuc G65, G66, M98 and M198 with the
// programs of their P in lookup order; Siemens CALL (through the text
// variables the file sets), PCALL, MCALL, EXTCALL, and a subprogram named
// by a command or an L with digits; HEIDENHAIN CALL PGM and %name with the
// program's path.
ProgramReading read_program(std::string_view text, const SyntaxOptions& options);

// read_program's program_words alone, read up to the first block that holds
// one.
bool holds_program_words(std::string_view text, const SyntaxOptions& options);

}  // namespace tarn

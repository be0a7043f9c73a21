#pragma once
// Names of subprograms: how a written name, a file name and a PROC header
// become the key of the named-subprogram index.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/lex/lexer.hpp"
#include "tarn/parse/block.hpp"

namespace tarn {

// Trimmed, ASCII upper case, a leading "_N_" and a trailing "_SPF" or "_MPF"
// removed: "_N_drill_SPF", "drill" and " DRILL_MPF " all give "DRILL".
std::string normalise_subprogram_name(std::string_view name);

// The part after the last "/" or "\", up to its first ".":
// "C:\progs\O0100.nc" gives "O0100", "dir/_N_DRILL_SPF.SPF" gives "_N_DRILL_SPF".
// Every lookup of a program by its file goes through this one helper.
std::string_view file_stem(std::string_view path);

// The part after the last "/" or "\", extension included, normalised: the
// name a call written with the extension (CALL PGM SLOT.H) reaches the file
// by. The same as the normalised stem for a name without a ".".
std::string file_program_name(std::string_view path);

// The subprogram number, without leading zeros, under which a Fanuc
// program's file is called: its stem is "O" (or "o") and an optional "+",
// or nothing, then decimal digits that fit in 32 bits ("O1000.nc" and
// "1000.nc" give "1000"). Absent for any other name.
std::optional<std::string> numbered_file_key(std::string_view name);

// The part after the last "/".
std::string_view file_name(std::string_view path);

// The span of the subprogram name when the items form a PROC header (the
// first named call is PROC in any case; the next named call is the name).
std::optional<TextSpan> proc_header_name(std::span<const BlockItem> items, std::string_view text);

}  // namespace tarn

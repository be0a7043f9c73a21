#pragma once
// The commands of `tarn` and the dispatch on the first word.

#include <string>
#include <string_view>

#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn::cli {

// A command takes the whole argument list (command word first) and returns
// the process exit status.
using Command = ExitStatus (*)(Args args, Streams io);

// Runs the command named by the first word; an empty list or an unknown word
// shows the usage text (status 2).
ExitStatus run(Args args, Streams io);

// Finds the command of a first word (exact, case-sensitive), or nullptr.
Command find_command(std::string_view word);

// The usage text, every line ending with a line feed.
extern const std::string_view kUsageText;

// Writes the usage text and one extra line feed to the error stream and
// returns status 2.
ExitStatus usage_error(Streams io);

// "tarn 0.3.1" and a line feed on the output stream; status 0.
ExitStatus print_version(Args args, Streams io);

// `tarn machines`: the built-in templates and size classes; status 0.
ExitStatus list_machines(Args args, Streams io);

// `tarn machine <file>`: the summary of a machine file and the self-check
// of its joint chain; status 0 (also when the check fails), 1 for a file
// that cannot be read or is invalid, 2 without a file.
ExitStatus check_machine(Args args, Streams io);

// The text `tarn machine` prints for a machine that was read.
std::string machine_summary(const Machine& machine);

// `tarn codes`: the supported-codes listing as a console table, as
// tab-separated text (--tsv) or the matrix of the three controllers
// (--matrix); status 0, or 2 for an unknown language or controller.
ExitStatus list_codes(Args args, Streams io);

// The console table of a tab-separated codes listing: a line with the
// category name where it changes, one row per code with its level mark, the
// note indented below, and the legend.
std::string codes_console_table(std::string_view listing, Lang lang);

// "fanuc、siemens、heidenhain": what a controller or dialect option may be.
std::string family_names_joined();

// `tarn lex|parse|expand`: stage 0 lexer, 1 parser, 2 expander.
enum class DumpStage { Lex = 0, Parse = 1, Expand = 2 };
ExitStatus dump_stage(Args args, DumpStage stage, Streams io);

}  // namespace tarn::cli

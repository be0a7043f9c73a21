#pragma once
// The commands of `tarn` and the dispatch on the first word.

#include <string>
#include <string_view>

#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"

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

// `tarn lex|parse|expand`: stage 0 lexer, 1 parser, 2 expander.
enum class DumpStage { Lex = 0, Parse = 1, Expand = 2 };
ExitStatus dump_stage(Args args, DumpStage stage, Streams io);

}  // namespace tarn::cli

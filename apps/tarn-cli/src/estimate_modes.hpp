#pragma once
// What the two modes of `tarn estimate` share inside the command.

#include <span>
#include <string>

#include "tarn/cli/estimate.hpp"

namespace tarn::cli {

// The operations mode on the Session the command has built already; `paths`
// are the program paths as typed, in the order the files were added (what
// the advice to run one operation by itself names), or empty.
ExitStatus run_operations(const ProgramSet& files, std::span<const std::string> paths, Session& session, Args args,
                          Streams io);

// The text and a line feed.
inline void print_line(Sink& sink, std::string text) {
    text.push_back('\n');
    sink.write(text);
}

}  // namespace tarn::cli

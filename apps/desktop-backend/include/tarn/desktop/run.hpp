#pragma once
// The whole life of the tarn-desktop process: the argument scan, then either
// the headless report or the window.

#include <span>
#include <string>

namespace tarn::desktop {

// What the process ends with: its exit status and the text for the standard
// error stream (one line per message). Nothing is ever printed on the
// standard output.
struct Exit {
    int status = 0;
    std::string errors;
};

// Runs the program on its arguments (the program path left out). Any
// argument exactly equal to "--report" selects the headless report mode;
// otherwise the window mode, which this build does not contain: it says so
// in one line and ends with status 1.
Exit run(std::span<const std::string> args);

}  // namespace tarn::desktop

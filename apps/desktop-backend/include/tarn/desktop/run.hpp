#pragma once
// The whole life of the tarn-desktop process: the argument scan, then either
// the headless report or the window.

#include <functional>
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

// The window mode: set up the shell, open the window and run its event loop
// until the window closes. The desktop shell provides it; this library
// links no window toolkit.
using WindowMode = std::function<Exit()>;

// Runs the program on its arguments (the program path left out). Any
// argument exactly equal to "--report" selects the headless report mode;
// otherwise the window mode runs and the arguments are not used further.
Exit run(std::span<const std::string> args, const WindowMode& window_mode);

}  // namespace tarn::desktop

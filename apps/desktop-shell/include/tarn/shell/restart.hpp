#pragma once
// Starting the window over when WebKit ends the program. WebKit stops the
// whole process with a fatal GLib error when one of its web processes dies
// before it has told the program its process id (killed, or crashed, while
// it was being started). The program then starts over in the same process
// (same process id) before the abort can happen: the new start shows the
// page the window showed, with the files the user had chosen granted again
// and the page's own record of its files and settings (shell:keep_session)
// back in its session storage.

#include <optional>
#include <string>
#include <vector>

#include "tarn/shell/window.hpp"

namespace tarn::shell {

// What one start hands the next.
struct Resume {
    std::string page;
    KeptSession kept;
};

// The JSON text of a resume record, and the record it holds; nothing when
// the text is no such record.
std::string resume_text(const Resume& resume);
std::optional<Resume> parse_resume(std::string_view text);

// The resume record this start was given, read and removed; nothing on an
// ordinary start. A start over also takes the program's name
// ("tarn-desktop") again, so that it is found by that name.
std::optional<Resume> take_resume();

// From now on, a fatal GLib error in this process starts the program over
// with what the window keeps at that moment, instead of ending it. After
// kMaxUnshownRestarts starts in a row none of which showed a page, the
// error ends the program as WebKit wants: something fails at every start.
inline constexpr long long kMaxUnshownRestarts = 10;
void restart_on_fatal_errors(Window& window);
// The same without a window: the next start gets an empty record.
void start_over_on_fatal_errors();
// The window is closing: a fatal error from now on ends the program.
void stop_restarting();

}  // namespace tarn::shell

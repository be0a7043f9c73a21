#pragma once
// Building a Session from the command line: the machine of "--machine", the
// controller family of "--controller" and the report options of the cover
// options and "--hide". Shared by every command that estimates.

#include <optional>

#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"
#include "tarn/core/result.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/report/options.hpp"
#include "tarn/session/session.hpp"

namespace tarn::cli {

// A value, or the exit status to end the command with (its message is
// already written to the error stream).
template <class T>
using OrStatus = Result<T, ExitStatus>;

// The machine "--machine" names: without the option the template "3axis";
// a value ending in ".toml" or holding a "/" is a machine-file path; else a
// template id (with a size class after "+", or a legacy id); "5axis", the
// five-axis placeholder; anything else is a machine-file path. Every failure
// writes its one-line message and gives status 1; an unknown size class
// adds "；要用檔案請寫 ./{value}" when a file of that name exists.
OrStatus<Machine> resolve_machine(Args args, Streams io);

// The "--machine" value when `resolve_machine` reads it as a machine file
// (it names neither a built-in template nor the five-axis placeholder).
std::optional<std::string> machine_file_argument(Args args);

// Applies "--controller" to the Session: nothing without a value; a
// recognised controller word sets the family; any other word writes
// "不認得的控制器「{}」—— 只能是 fanuc、siemens、heidenhain" and fails with
// status 2.
OrStatus<Unit> resolve_controller(Session& session, Args args, Streams io);

// The family "--controller" names for every file; None without the option
// (or with a word `resolve_controller` refuses).
ControllerFamily controller_option_family(Args args);

// A Session with the defaults, the machine of `resolve_machine` (its
// controller word selects the family when it names one) and the family of
// "--controller" on top. Status 1 for a machine that cannot be had, 2 for an
// unknown controller.
OrStatus<Session> session_from_args(Args args, Streams io);

// The report options of "--company", "--customer", "--job", "--author",
// "--date", "--note" and "--hide": absent when none of them has a value;
// otherwise complete, cover texts as typed, every section shown but those
// "--hide" names (comma-separated, blanks around a name and empty pieces
// ignored). An unknown section writes what the sections are and gives
// status 2; nothing may run after that.
OrStatus<std::optional<ReportOptions>> parse_report_options(Args args, Streams io);

}  // namespace tarn::cli

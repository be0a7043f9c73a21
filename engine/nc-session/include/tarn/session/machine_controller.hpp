#pragma once
// The controller word of a machine file, checked where the machine is read:
// "fanuc", "siemens", "heidenhain" (or a longer word of one of them), empty
// or absent. Any other word selects nothing and is said, never taken in
// silence.

#include <optional>
#include <string>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"

namespace tarn {

struct Machine;
class Session;

inline constexpr std::string_view kUnknownMachineControllerCode = "machine.unknown-controller";

// Whether a machine file's controller word selects no controller although
// the file writes one: not empty and not a controller word.
bool unknown_machine_controller(std::string_view word);

// What a front end shows where it reads such a machine: the word as the
// file writes it, the words allowed and `used`, the controller programs are
// read in instead. None for an empty or known word.
std::optional<std::string> machine_controller_warning(std::string_view word, ControllerFamily used, Lang lang);

// The same where no program is read yet: programs are read as when the file
// names no controller.
std::optional<std::string> machine_controller_warning_unread(std::string_view word, Lang lang);

// The warning of the machine the Session holds, read in the Session's
// controller, in its language; none without a machine.
std::optional<std::string> machine_controller_warning(const Session& session);

// The same as a warning of a run read in `used`, on its first line.
std::optional<Diagnostic> machine_controller_finding(const Machine& machine, ControllerFamily used, Lang lang);

}  // namespace tarn

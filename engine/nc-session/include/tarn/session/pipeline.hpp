#pragma once
// The set-up every interpretation of a Session's program shares: the
// machine in force, the controller dialect with its syntax switches, and the
// interpreter with its expander and the file map indexed. The estimate
// pipeline and a scan (interpretation without planning) both build their
// interpreter here, so both read the program alike.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "tarn/core/lang.hpp"
#include "tarn/core/result.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/interp/interpreter.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/motion/limits.hpp"
#include "tarn/motion/planner.hpp"
#include "tarn/report/file_map_entry.hpp"

namespace tarn {

class Session;

// The look-ahead window never holds more than this many segments, whatever
// the machine file says: a longer window would make memory grow with the
// program.
inline constexpr std::size_t kMaxLookaheadWindow = 10000;

// The machine, dialect and interpreter of one run. The interpreter borrows
// the machine, the dialect and the program text, so the set-up stays where
// it was made (it is handed out behind a pointer) and the text must outlive
// it.
struct InterpreterSetup {
    Machine machine;  // a copy of the Session's machine, or the template "3axis"
    Dialect dialect;
    SyntaxOptions syntax;
    std::optional<Interpreter> interpreter;

    InterpreterSetup() = default;
    InterpreterSetup(const InterpreterSetup&) = delete;
    InterpreterSetup& operator=(const InterpreterSetup&) = delete;
};

// Builds the set-up for `text` from the Session's machine, controller,
// language and file map (or `files`, the files of this text). Fails only
// when no machine is installed and the template "3axis" cannot be built;
// the error is the text the run reports. `family`, when not None, reads
// the text in that controller in place of the Session's. `parsed`: a
// program read before, as AnalyzeOptions::parsed.
Result<std::unique_ptr<InterpreterSetup>> set_up_interpreter(const Session& session, std::string_view text,
                                                             const FileMap* files = nullptr,
                                                             ControllerFamily family = ControllerFamily::None,
                                                             std::shared_ptr<const ParsedProgram>* parsed = nullptr);

// The motion stage of one run, set up from the machine once: `limits` gets
// the cutting and rapid limits of every acceleration set and motion model,
// which segment building reads, and `planner` a window of the largest
// look-ahead (at least 1, at most kMaxLookaheadWindow). False when the
// machine has no motion model to plan with. `buffers`: those of an earlier
// run, reused.
bool set_up_planner(Planner& planner, MotionLimits& limits, const Machine& machine, PlannerBuffers buffers = {});

// Lines of a program text: line feeds plus one, minus one when the text ends
// with a line feed; 0 for an empty text.
std::uint64_t count_lines(std::string_view text);

}  // namespace tarn

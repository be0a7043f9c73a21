#pragma once
// The set-up every interpretation of a Session's program shares: the
// machine in force, the controller dialect with its syntax switches, and the
// interpreter with its expander and the file map indexed. The estimate
// pipeline and a scan (interpretation without planning) both build their
// interpreter here, so both read the program alike.

#include <cstddef>
#include <cstdint>
#include <vector>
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

// The blocks one run handed the motion stage, kept so that the same program
// can be timed again on another machine with the same interpreted part (see
// interpreted_part): its moves and events are the same, only their timing
// differs. A run with arc pieces made on demand, or with more moves than a
// probe program makes, is not kept.
struct RecordedRun {
    // What the run was read with.
    Machine machine;  // the interpreted part
    ControllerFamily controller = ControllerFamily::None;
    Lang lang = Lang::ZhHant;
    FileMap files;
    // Seen: the machine read once, nothing kept; Recording: a run is
    // copying its blocks; Kept: `blocks` hold every block of a run that
    // went to the program's end; Unkept: the run could not be kept.
    enum class State : std::uint8_t { Seen, Recording, Kept, Unkept };
    State state = State::Seen;
    // Each block's queues end where its counts say, in the three lists.
    struct Block {
        bool moved = false;
        std::uint32_t motions_end = 0;
        std::uint32_t events_end = 0;
        std::uint32_t order_end = 0;
    };
    std::vector<Block> blocks;
    std::vector<MotionRecord> motions;
    std::vector<MachineEvent> events;
    std::vector<std::uint32_t> events_in_order;

    // Forgets the blocks, with their memory.
    void drop_blocks() {
        blocks = {};
        motions = {};
        events = {};
        events_in_order = {};
    }
};

// The total seconds of a kept run on `machine`, as an estimate of its
// program gives them; nothing when the machine has no motion model.
// `buffers`: the planner's, as AnalyzeOptions::buffers.
std::optional<double> replay_total(const RecordedRun& recorded, const Machine& machine, PlannerBuffers* buffers);

// Lines of a program text: line feeds plus one, minus one when the text ends
// with a line feed; 0 for an empty text.
std::uint64_t count_lines(std::string_view text);

}  // namespace tarn

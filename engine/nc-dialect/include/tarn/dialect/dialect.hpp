#pragma once
// Controller dialects: the code tables of one controller family (G codes, M
// codes, named commands) and the switches that select family-specific rules
// in the expander and the interpreter.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/core/syntax_options.hpp"
#include "tarn/dialect/code_command.hpp"
#include "tarn/dialect/code_keys.hpp"

namespace tarn {

// One row of a G table (Command = CodeCommand) or an M table (MFunction).
// G rows are keyed by round(G value x 100), M rows by the M number.
template <class Command>
struct CodeEntry {
    std::uint32_t code = 0;
    Command command;
};
using GCodeEntry = CodeEntry<CodeCommand>;
using MCodeEntry = CodeEntry<MFunction>;

// One row of a named-command table. The name is upper case and may hold one
// blank between words ("CYCL DEF", "F AUTO").
struct NamedEntry {
    std::string_view name;
    CodeCommand command;
};

// Least input increments applied to numbers written without a decimal point.
struct InputIncrements {
    double linear = 0.001;
    double rotary = 0.001;
};

// One controller family. Immutable once built; the tables are constant data
// that outlive every Dialect viewing them.
struct Dialect {
    std::string id;  // "fanuc-30i-mill", "siemens-840dsl-mill", "heidenhain-tnc640-mill"
    std::optional<InputIncrements> input_increments;
    std::span<const GCodeEntry> g_codes;
    std::span<const MCodeEntry> m_codes;
    std::span<const NamedEntry> named;
    // Names of the control's standard cycles that have no model here (upper
    // case): a call of one leaves its machining out.
    std::span<const std::string_view> standard_cycles;

    bool starts_inch = false;               // power-on units are inch
    MotionMode start_motion = MotionMode::Rapid;
    bool starts_incremental = false;        // power-on distance mode is incremental
    // Each coordinate says whether it is incremental (IX+10): no modal
    // absolute/incremental default is assumed.
    bool distance_per_word = false;
    bool edge_per_tool = false;             // D names a cutting edge of the tool
    bool named_calls = false;               // a bare name in a block calls that subprogram
    bool centre_words_follow_mode = false;  // I, J, K follow the absolute/incremental mode
    bool t_word_changes_tool = false;       // T alone changes the tool
    bool inch_feed_tenths = false;          // inch feeds are in tenths of an inch per minute
    bool feed_auto_from_tool_call = false;  // F AUTO takes the feed of the last TOOL CALL
    bool label_calls = false;               // subprograms are called only by CALL LBL / CALL PGM
    bool motion_keeps_cycle = false;        // a motion G code keeps the modal canned cycle
    bool calls_by_name = false;             // wording of the unrecognised-command finding
    std::uint32_t default_d = 0;            // D number assumed at a tool change without D
    bool dwell_from_f = false;              // a dwell block takes its time from F
    bool dwell_from_s = false;              // a dwell block's S counts spindle revolutions
    // A block in the machine frame (G53, G153, SUPA) moves in its own motion
    // (G0 at rapid, G1, G2, G3 at its feed); otherwise it moves at rapid.
    bool machine_frame_keeps_motion = false;
};

Dialect fanuc_dialect();
Dialect siemens_dialect();
Dialect heidenhain_dialect();

// The dialect of a family: 0 Fanuc, 1 Siemens, any other value Heidenhain.
Dialect dialect_for_family(ControllerFamily family);

// The lexer's and parser's switches, chosen from a dialect id: an id starting
// with "heidenhain" gives Heidenhain syntax, one starting with "siemens"
// Siemens syntax, anything else Fanuc syntax.
SyntaxOptions syntax_options_for_id(std::string_view id);

struct DialectWithSyntax {
    Dialect dialect;
    SyntaxOptions syntax;
};

// Builds the family's dialect (0 Fanuc, 1 Siemens, any other value
// Heidenhain) together with the syntax switches of its id.
DialectWithSyntax dialect_options(ControllerFamily family);

// The file extensions (lower case, without the dot) under which programs of
// the three families are saved, in the order a folder search tries them: the
// common ones, then Siemens subprograms and Heidenhain conversational and
// ISO programs.
std::span<const std::string_view> program_file_extensions();

// The command of the first G row with this key; nothing when no row has the
// key or the first such row carries no command.
std::optional<CodeCommand> find_g_code(std::span<const GCodeEntry> table, std::uint32_t key);
std::optional<CodeCommand> find_g_code(const Dialect& dialect, std::uint32_t key);

// The function of the first M row with this number; an M code without a row
// is Auxiliary.
MFunction find_m_code(std::span<const MCodeEntry> table, std::uint32_t code);
MFunction find_m_code(const Dialect& dialect, std::uint32_t code);

// The command of the first entry whose name equals `name` with ASCII letters
// compared without case (no other folding); `name` is already normalised.
std::optional<CodeCommand> lookup_named_entry(std::span<const NamedEntry> table, std::string_view name);

// Looks up a command name as written: runs of Unicode white space count as one
// blank and letters are compared without case. When the whole name is not a
// row, its first word alone is tried ("PLANE SPATIAL" finds "PLANE"). White
// space only finds nothing. The returned command carries the row's note.
std::optional<CodeCommand> find_named_command(std::span<const NamedEntry> table, std::string_view name);
std::optional<CodeCommand> find_named_command(const Dialect& dialect, std::string_view name);

// True when `name` (letters compared without case) is one of the dialect's
// standard cycles without a model.
bool is_standard_cycle(const Dialect& dialect, std::string_view name);

}  // namespace tarn

#pragma once
// What a block calls, read once per dialect for both readers of a program:
// the expander, which runs the call with the values it has, and
// read_program, which collects the names a file calls before anything runs.
// Each says which call form a block is, which item names its callee and
// the programs it may reach in the order a run looks them up; the readers
// only differ in what they know of the values.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "names.hpp"
#include "tarn/macro/vars.hpp"
#include "tarn/parse/block.hpp"

namespace tarn {

// The parts of a parsed block a call is read from.
struct CallBlockView {
    std::span<const BlockItem> items;
    std::span<const Expr> exprs;
    std::span<const std::uint32_t> call_args;
};

// ---------------------------------------------------------------------------
// Fanuc: G65, G66, G67, M98, M99, M198

// The value of an address word as far as the reader knows it.
struct KnownValue {
    bool written = false;  // the block has the word
    std::optional<double> value;  // its value; none when only a run knows it (P#1 read before the run)
};

// What a block's words say about a call.
struct FanucCallWords {
    bool g65 = false;
    bool g66 = false;
    bool g67 = false;
    std::span<const double> m_codes;  // the values of the M words, as written
    KnownValue p;                     // the last P word
    KnownValue l;                     // the last L word
};

// How a call's host reads call words: Siemens programs return with M17 and
// know no M98; HEIDENHAIN reads M99 as a cycle call; M198 calls a file of a
// program given as several numbered files.
struct FanucCallRules {
    bool heidenhain_syntax = false;
    bool named_calls = false;
    bool numbered_files = false;
};

enum class FanucCallForm : std::uint8_t { None, Macro, ModalMacro, Subprogram, Return, FileSubprogram };

struct ProgramChoice {
    std::uint32_t program = 0;
    std::uint32_t passes = 1;
};

struct FanucCall {
    // G65, G66, else the first M word that is a call or a return; None.
    FanucCallForm form = FanucCallForm::None;
    // G67 without G65 or G66: the latest modal call ends before the M words run.
    bool cancels_modal = false;
    // The programs the call may run, in lookup order: the first that is
    // loaded runs; none loaded, the last is the one missing. Empty when P
    // names no program (or for a return).
    std::array<ProgramChoice, 2> choices{};
    std::uint8_t choice_count = 0;
    // P is written through a value only the run knows: any program.
    bool any_program = false;

    std::span<const ProgramChoice> programs() const { return std::span<const ProgramChoice>(choices).first(choice_count); }
};

FanucCall recognise_fanuc_call(const FanucCallWords& words, const FanucCallRules& rules);

// ---------------------------------------------------------------------------
// Siemens: RET, PROC, declarations, SETAL, ISOCALL, REPEAT, CALL, PCALL,
// MCALL, EXTCALL, and a subprogram named on its own or by an L word

enum class SiemensCallForm : std::uint8_t {
    ByName,       // any named command that is none of the dialect's own words, then an L with digits
    Return,       // RET
    ProcHeader,   // PROC name(...)
    Declaration,  // EXTERNAL, CALLPATH, SETINT, structure words: nothing runs
    Alarm,        // SETAL(n)
    IsoCall,      // ISOCALL, refused
    Repeat,       // REPEAT (`line` false) and REPEATB: a section of this program
    Call,         // CALL name; CALL name BLOCK a TO b (`section`); CALL BLOCK a TO b (no `target`)
    PCall,        // PCALL path name: the last item names the program
    ModalCall,    // MCALL name, MCALL with an L word; MCALL alone ends it
    ExtCall,      // EXTCALL "path"
};

struct SiemensCall {
    SiemensCallForm form = SiemensCallForm::ByName;
    const NamedCall* head = nullptr;    // the block's first named call
    const NamedCall* target = nullptr;  // the item naming the callee, when the form has one
    bool section = false;               // CALL ... BLOCK a TO b
    bool line = false;                  // REPEATB
};

SiemensCall recognise_siemens_call(const CallBlockView& block, std::string_view text);

// The name of the program CALL `target` reaches, through the text variables
// (CALL PRG with PRG="SUB1") reduced to a file stem.
std::string siemens_call_callee(const NamedCall& target, const CallBlockView& block, std::string_view text,
                                const StringVariables& texts, const TextNumbers* numbers = nullptr);

// The path EXTCALL names: its text argument, or the quoted text after it on
// its line. Nothing without one.
std::optional<std::string> siemens_extcall_path(const NamedCall& head, const CallBlockView& block, std::string_view text,
                                                const StringVariables& texts);

// A named call a block may reach a subprogram by: none of the dialect's own
// words.
bool may_name_subprogram(const NamedCall& call, std::string_view text);

// The pool indices of a named call's arguments (empty when the range is not
// usable).
std::span<const std::uint32_t> call_argument_nodes(const CallBlockView& block, const NamedCall& call);

// ---------------------------------------------------------------------------
// HEIDENHAIN: CALL PGM path and %path

// The block's program call, when it has one.
const NamedCall* heidenhain_program_call(const CallBlockView& block, std::string_view text);

// The name of the program `call` reaches, its extension kept when written
// (through QS text parameters); nothing when the path is not known.
std::optional<std::string> heidenhain_callee(const NamedCall& call, const CallBlockView& block, std::string_view text,
                                             const StringVariables& texts);

// The QS parameter written for the program's name (CALL PGM QS10), upper-
// cased as the text variables key it; nothing when a name is written.
std::optional<std::string> program_parameter(const NamedCall& call, const CallBlockView& block, std::string_view text);

}  // namespace tarn

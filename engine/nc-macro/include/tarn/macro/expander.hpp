#pragma once
// The macro expander: turns the text of one NC program into the stream of
// ExpandedBlocks the interpreter executes.
//
// A program without macro statements is streamed straight from the parser
// (the fast path). A program with them is parsed whole into a buffer first
// and then executed block by block under a program counter (the expansion
// path), so that jumps, loops and calls can move freely through it.
//
// Usage:
//     Expander expander(text, fanuc_syntax(), ExpanderLimits{}, Lang::En);
//     while (const ExpandedBlock* block = expander.next_block()) { ... }
//     auto [diagnostics, dprnt] = std::move(expander).finish();

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/macro/expander_types.hpp"

namespace tarn {

class ExpanderCore;
// A program read whole for the expansion path, which runs of the same text
// may share.
struct ParsedProgram;

class Expander {
public:
    // Parses the text whole when it holds macro statements (the expansion
    // path, with the lexer's and parser's findings taken over at once), else
    // prepares to stream it. `lang` renders every finding, the lexer's and
    // parser's included; the standalone expander uses Traditional Chinese.
    // The text must outlive the expander.
    //
    // `shared`, when given, holds a program read before (or nothing): it is
    // taken in place of reading the text when it was read from the same text
    // with the same options, limits and language, and is replaced by the
    // program read now otherwise. A run that takes it goes exactly as one
    // that reads the text.
    Expander(std::string_view text, const SyntaxOptions& options, ExpanderLimits limits = ExpanderLimits{},
             Lang lang = Lang::ZhHant, std::shared_ptr<const ParsedProgram>* shared = nullptr);
    ~Expander();

    Expander(const Expander&) = delete;
    Expander& operator=(const Expander&) = delete;
    Expander(Expander&&) noexcept;
    Expander& operator=(Expander&&) noexcept;

    // The next block for the interpreter, valid until the next call; nothing
    // once the program has ended or a limit stopped it (and for ever after).
    const ExpandedBlock* next_block();

    // The findings (the lexer's and parser's first, then the expander's) and
    // the DPRNT lines. Everything else is released.
    std::pair<DiagnosticList, DprntOutput> finish() &&;

    ExpanderPath path() const;
    // Whether a block of the program may carry a rounding or chamfer code
    // (G24, G25, or a G whose value is computed): read from the blocks of a
    // program in conversational syntax, where a rounding is a block of its
    // own; always so otherwise.
    bool may_cut_corners() const;
    // Blocks read from the text so far: all of them on the expansion path
    // (read whole up front), those handed out on the fast path.
    std::uint64_t blocks_read() const;
    // Steps of the expansion so far (every block and statement executed, a
    // loop's as often as it runs); 0 on the fast path.
    std::uint64_t blocks_executed() const;

    // The interpreter state that system variables read, refreshed by the
    // caller before each block.
    void set_snapshot(const SystemSnapshot& snapshot);
    // The same, made by `source` when a statement first reads it after
    // snapshot_changed, which the caller calls before each block.
    void set_snapshot_source(SnapshotSource source);
    void snapshot_changed();

    // Siemens: subprograms by name. Indexes PROC headers and, with a file
    // map, every file under its stem; chooses the main program among the
    // files when exactly one of them ends with M2 or M30. Bare names then
    // call subprograms.
    void index_named_subprograms(std::span<const ProgramFile> files);
    // Heidenhain: the same index and main-program choice, for CALL PGM and
    // the label calls only; bare names call nothing.
    void index_heidenhain_files(std::span<const ProgramFile> files);
    // Fanuc with a file map: every file named O followed by digits (or
    // digits alone) becomes
    // the subprogram of that number, for M198.
    void index_numbered_files(std::span<const ProgramFile> files);

    // Loops to take once, by the keys loop_at_limit gave in an earlier run
    // of the same text: the run goes on after the loop's first pass, as it
    // does at a loop that waits on the world. Before the first block.
    void cap_loops(std::span<const std::uint64_t> keys);
    // The loop of the first pass limit this run reached, or the first loop
    // it took once only after a second pass, when there is one: its passes
    // are in the run, and a second run that takes it once counts it as the
    // control runs it.
    std::optional<std::uint64_t> loop_at_limit() const;

private:
    friend ExpanderCore& core_of(Expander& expander);

    std::unique_ptr<ExpanderCore> core_;
};

// The program a subprogram call (M98) runs and how many times, read from
// the value of its P word and of its L word when the block has one. With an
// L word P is the program number and L the passes (1 when below 1). Without
// one, a P of more than four digits is the passes followed by a four-digit
// program number, as the control reads it: P31000 and P00031000 run O1000
// three times. The call runs the whole P's program once instead when that
// program is loaded (M98 P12345 with O12345); m98_call_target reads P
// without knowing what is loaded. Absent when P is no program number.
struct SubprogramCallTarget {
    std::uint32_t program = 0;
    std::uint32_t passes = 1;
};
std::optional<SubprogramCallTarget> m98_call_target(double p, std::optional<double> l);

// Runs a whole text through a standalone expander with the default limits
// and answers its findings.
DiagnosticList expand_all(std::string_view text, const SyntaxOptions& options);

}  // namespace tarn

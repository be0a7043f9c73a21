// A set of program files, as the front ends hand it over: the call graph,
// the files' reading (program words, program ends, calls, controllers), the
// order and the mode, and the run of the whole set through the interpreter.
//
// The first byte picks the controller family (its two low bits); of its six
// high bits, bit 0 asks for the set's own mode or operations, bits 1-3 shift
// the files' names. The rest is the files, cut at every form feed (at most
// eight; the last keeps the rest).
//
// The same files give the same total (and the same run outcome) however they
// arrive: padded with NUL bytes before and after, each with a byte-order
// mark, or with one of them handed over again. Every run ends; libFuzzer's
// timeout fails one that does not.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/session.hpp"

using namespace tarn;

namespace {

struct File {
    std::string name;
    std::string text;
};

struct Outcome {
    bool ok = false;
    double total = 0.0;
    bool out_of_range = false;
};

// The same figure: a run whose clock left the range of whole seconds has
// NaN for its times, and NaN is the same figure as NaN.
bool same_seconds(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same(const Outcome& a, const Outcome& b) {
    return a.ok == b.ok && a.out_of_range == b.out_of_range && same_seconds(a.total, b.total);
}

// Names a call can reach: program numbers, a subprogram name and a main
// program's, in the extension of the set's controller.
std::string name_of(std::size_t index, unsigned shift, ControllerFamily family) {
    static constexpr std::array<std::string_view, 8> stems = {"MAIN", "O1000", "1000", "O2000", "L10", "SUB", "CYC1", "2000"};
    const std::string_view extension = family == ControllerFamily::Siemens      ? ".spf"
                                       : family == ControllerFamily::Heidenhain ? ".h"
                                                                                : ".nc";
    return std::string(stems[(index + shift) % stems.size()]) + std::string(extension);
}

// Runs the files as a set: added once each (then `again` handed over a
// second time, when given), arranged in the set's own mode or as
// operations.
Outcome run(ControllerFamily family, const std::vector<File>& files, bool operations,
            std::optional<std::size_t> again = std::nullopt) {
    ProgramSet set(family);
    for (const File& file : files) set.add_once(file.name, file.text);
    if (again) {
        TARN_FUZZ_CHECK(!set.add_once(files[*again].name, files[*again].text));
        TARN_FUZZ_CHECK(set.repeated_texts() >= 1);
    }
    const ProgramSetMode mode =
        set.arrange(operations ? std::optional<ProgramSetMode>(ProgramSetMode::Operations) : std::nullopt, std::nullopt);
    Session session;
    session.set_lang(Lang::En);
    session.set_controller(family);
    const Result<ProgramSetRun> result = set.run(session, mode, std::nullopt, RunOutputs{});
    Outcome out;
    out.ok = result.ok();
    if (!out.ok) return out;
    TARN_FUZZ_CHECK(session.last_analysis().has_value());
    const Analysis& analysis = *session.last_analysis();
    out.total = analysis.total_seconds;
    out.out_of_range = analysis.time_out_of_range;
    if (!out.out_of_range) TARN_FUZZ_CHECK(std::isfinite(out.total) && out.total >= 0.0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ProgramInput input = fuzz::program_input(data, size);
    const bool operations = (input.choice & 0x1u) != 0;
    const unsigned shift = (input.choice >> 1) & 0x7u;
    std::vector<File> files;
    for (std::string_view piece : fuzz::pieces_at(input.text, '\f', 8)) {
        files.push_back(File{name_of(files.size(), shift, input.family), std::string(piece)});
    }

    const Outcome plain = run(input.family, files, operations);

    // Each file with a byte-order mark: the set drops it.
    std::vector<File> marked = files;
    for (File& file : marked) {
        if (!file.text.starts_with("\xEF\xBB\xBF")) file.text.insert(0, "\xEF\xBB\xBF");
    }
    TARN_FUZZ_CHECK(same(run(input.family, marked, operations), plain));

    // One file handed over again (the same name and text): read once.
    TARN_FUZZ_CHECK(same(run(input.family, files, operations, files.size() - 1), plain));

    // Each file padded with NUL bytes, before its first line and after its
    // last: NUL bytes are blanks to the reader of a program, so the padded
    // set times as the set without.
    std::vector<File> padded = files;
    for (File& file : padded) {
        file.text.insert(0, 2, '\0');
        file.text.push_back('\0');
    }
    TARN_FUZZ_CHECK(same(run(input.family, padded, operations), plain));
    return 0;
}

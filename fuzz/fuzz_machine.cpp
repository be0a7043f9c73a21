// The machine-file reader over any bytes: it answers a machine or an error
// with a message. A machine it accepts must be safe to run: a short program
// that moves every kind of way is estimated on it, and every figure of the
// run is a finite, non-negative number of seconds.

#include <cmath>

#include "fuzz_target.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/session/session.hpp"

using namespace tarn;

namespace {

// Rapid and cutting moves, a corner, arcs, a tool change, the spindle, a
// dwell, a drilling cycle and moves of the rotary axes.
constexpr std::string_view kProgram =
    "O1\nG90 G17 G21 G54\nT1 M6\nS3000 M3\nG0 X0 Y0 Z5\nG1 Z-1 F300\nX50 Y0 F1200\nY40\n"
    "G2 X60 Y50 R10\nG3 X50 Y60 I0 J10\nG4 P500\nG81 X10 Y10 Z-5 R2 F200\nX20\nG80\n"
    "G0 A30 B15 C45\nG1 X0 Y0 A0 B0 C0 F800\nM5\nM30\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::whole_text(data, size);
    const ConfigResult<Machine> machine = parse_machine(text);
    if (!machine) {
        TARN_FUZZ_CHECK(!machine.error().message.empty());
        TARN_FUZZ_CHECK(!machine.error().display().empty());
        return 0;
    }

    Session session;
    session.set_lang(Lang::En);
    TARN_FUZZ_CHECK(static_cast<bool>(session.set_machine(text)));
    session.set_controller(ControllerFamily::Fanuc);
    session.estimate(kProgram, std::nullopt, RunOutputs{true, false, false});
    const Analysis& analysis = *session.last_analysis();
    for (double seconds : {analysis.total_seconds, analysis.cut_seconds, analysis.rapid_seconds,
                           analysis.idle_seconds}) {
        TARN_FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0.0);
    }
    TARN_FUZZ_CHECK(!analysis.text_report.empty());
    return 0;
}

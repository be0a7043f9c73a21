// The whole estimate over any program: expander, interpreter, segments,
// planner, accumulation and the text report. The first byte picks the
// controller family (its two low bits), the built-in machine (the next four
// bits) and whether the toolpath is recorded (bit 6). Every run ends with an
// Analysis whose figures are finite, non-negative numbers of seconds.

#include <cmath>
#include <optional>
#include <vector>

#include "fuzz_target.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/session/session.hpp"

using namespace tarn;

namespace {

// The built-in machines, read once for the whole fuzzing run.
const std::vector<Machine>& machines() {
    static const std::vector<Machine> all = [] {
        std::vector<Machine> list;
        for (const Template& t : templates()) {
            ConfigResult<Machine> machine = template_machine(t.id, Lang::En);
            if (machine) list.push_back(std::move(machine).value());
        }
        return list;
    }();
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ProgramInput input = fuzz::program_input(data, size);
    const std::vector<Machine>& builtin = machines();
    TARN_FUZZ_CHECK(!builtin.empty());

    Session session;
    session.lang = Lang::En;
    session.controller = input.family;
    session.machine = builtin[(input.choice & 0x0Fu) % builtin.size()];
    RunOutputs outputs;
    outputs.trajectory = (input.choice & 0x10u) != 0;
    session.estimate(input.text, std::nullopt, outputs);

    TARN_FUZZ_CHECK(session.last_analysis.has_value());
    const Analysis& analysis = *session.last_analysis;
    for (double seconds : {analysis.total_seconds, analysis.cut_seconds, analysis.rapid_seconds,
                           analysis.idle_seconds, analysis.ideal_seconds}) {
        TARN_FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0.0);
    }
    for (double seconds : analysis.limit_seconds) TARN_FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0.0);
    TARN_FUZZ_CHECK(!analysis.text_report.empty());
    return 0;
}

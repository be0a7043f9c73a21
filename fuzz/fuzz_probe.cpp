// The semantic probe's printed output and the timing calibration over any
// text: the input's first piece (up to a NUL byte) is the probe output, the
// second a machine file (a built-in template when it does not read, the
// third byte of the input picking which), the third a calibration request.
// Reading never fails; every change names its field and makes the machine
// at least T1 and keeps its axes; the calibration answers UTF-8 text to a
// UTF-8 request.

#include "fuzz_target.hpp"
#include "tarn/calibrate/probe.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/calibrate/calibrate.hpp"

using namespace tarn;

namespace {

Machine machine_of(std::string_view text, std::uint8_t choice) {
    ConfigResult<Machine> read = parse_machine(text);
    if (read) return std::move(read).value();
    const std::span<const Template> all = templates();
    TARN_FUZZ_CHECK(!all.empty());
    ConfigResult<Machine> made = compose_template(all[choice % all.size()].id);
    TARN_FUZZ_CHECK(static_cast<bool>(made));
    return std::move(made).value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts = fuzz::pieces(data, size, 3);
    const std::string_view probe_text = parts[0];
    const std::string_view machine_text = parts.size() > 1 ? parts[1] : std::string_view();
    const std::string_view request = parts.size() > 2 ? parts[2] : std::string_view();

    const ProbeOutput probe = parse_probe_output(probe_text);
    for (const std::string& line : probe.unrecognised) {
        TARN_FUZZ_CHECK(probe_text.find(line) != std::string_view::npos);
    }
    const Machine machine = machine_of(machine_text, size > 2 ? data[2] : 0);
    const ProbeApplied applied = apply_probe(probe, machine);
    for (const ProbeChange& change : applied.changes) TARN_FUZZ_CHECK(!change.path.empty());
    if (!applied.changes.empty()) TARN_FUZZ_CHECK(applied.machine.calibration >= CalibrationLevel::T1);
    TARN_FUZZ_CHECK(applied.machine.axes.size() == machine.axes.size());

    // The page hands only UTF-8 over; the answer is UTF-8 then.
    const std::string answer = calibrate(request);
    if (fuzz::is_utf8(request)) TARN_FUZZ_CHECK(fuzz::is_utf8(answer));
    return 0;
}

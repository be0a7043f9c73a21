#pragma once
// `tarn fit-rapid|fit-cut|fit-arc --in M --out M2 --probe P --times t1,...
// [--travel mm]`: the probe file is cut into runs (with the travel of its
// #500 line unless --travel names one), read as Fanuc programs whatever
// controller the machine file names, the machine file's timing values are
// fitted to the measured times, and the result is written to `--out` only
// when the fit accepts it: a residual the readings' resolution explains (with
// a small allowance for the model), no run off by more than 3 % and more than
// its reading's rounding explains, something measured, no value at its search
// bound, rapid cascades not the file's exchanged. Values the readings cannot
// pin down are left as the file has them. A refusal names the rule that
// failed, the runs furthest off, a kept value to move and how far, the
// travel or readings that would bring the values out, and the order of the
// readings that would fit, or the likely causes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/cli/atomic_write.hpp"
#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"
#include "tarn/fit/fit.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn::cli {

ExitStatus cmd_fit_rapid(Args args, Streams io);
ExitStatus cmd_fit_cut(Args args, Streams io);
ExitStatus cmd_fit_arc(Args args, Streams io);

// The value of --times: split at every ",", each piece trimmed of Unicode
// white space and read as calibration readings are read. Empty pieces are
// dropped; the first other piece that does not read is kept, as typed, for
// the message that names it.
struct TimesRead {
    std::vector<double> seconds;
    std::vector<double> resolution;  // of each reading as typed
    std::optional<std::string> unreadable;
};
TimesRead parse_times(std::string_view text);

// The value of --travel, read as the readings are (white space trimmed, the
// engine's locale-free decimal): a positive finite number of millimetres, or
// the message that names the value ("--travel 的值「50mm」不是 mm 數", or why
// the number cannot be a clear travel).
Result<double> read_travel(std::string_view typed);

// Whether a clear travel fits the machine: the message naming the first axis
// the probe moves (X, then Y when `both_axes`) whose travel in the file is
// shorter; nothing when it fits or the file gives no travel. `source` names
// where the travel came from ("--travel", "探測檔的 #500").
std::optional<std::string> travel_beyond_machine(double travel, const Machine& machine, bool both_axes,
                                                 std::string_view source);

// The fit residual at which the result is still written, percent.
inline constexpr double kMaxWrittenResidual = 8.0;

// The last step of every fit command: writes the fitted machine text to
// `out_path` when the residual is at most 8 % ("  已寫入 {}", status 0), or
// says why not ("  ✗ 沒有寫入 …" or "無法寫入 {}", status 1). `hook` reaches
// the atomic write, for tests.
ExitStatus write_fit_result(const FitReport& report, std::string_view out_path, Streams io,
                            const host::BeforeRenameHook& hook = {});

}  // namespace tarn::cli

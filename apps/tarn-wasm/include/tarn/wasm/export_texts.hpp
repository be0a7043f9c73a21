#pragma once
// The texts the export layer reads and writes besides the Session's: the
// UTF-8 check of its inputs, the probe report, the program-set records and
// a transform's numbers. Plain functions, tested on the host.

#include <string>
#include <string_view>

#include "tarn/core/lang.hpp"
#include "tarn/core/result.hpp"
#include "tarn/kinematics/transform.hpp"
#include "tarn/session/program_set.hpp"

namespace tarn::wasm {

// The probe report of a pasted P1 output against a machine file: "OK" with
// the parameter-readout flag, the axis count and the count of parameter
// readings; "LEVEL T1" when anything changes; one "SET" line per changed
// value and one "SKIP" line per output line not understood. Or one "ERR"
// line when the machine file is broken or the output has no header. "BARE"
// says how a coordinate without a decimal point reads: "3401" and the bit,
// or "B_DELTA" and the distance a bare X1 moved. Messages are in `lang`.
std::string probe_report(std::string_view probe_text, std::string_view machine_text, Lang lang = Lang::ZhHant);

// The program set of the records (see ExportLayer::program_set_describe),
// read in the syntax of `family`, or why the records are malformed.
Result<ProgramSet> decode_program_set(std::string_view records, ControllerFamily family);

// The twelve numbers of a transform (rotation by rows, then translation),
// six decimals each, separated by single spaces.
std::string transform_text(const Transform& transform);

}  // namespace tarn::wasm

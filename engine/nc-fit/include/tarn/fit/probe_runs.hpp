#pragma once
// The probe runs of the fitters: the programs of a probe file, the travel
// written into their drivers, and the run texts in the order of the measured
// times.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/result.hpp"

namespace tarn {

// The program that begins with `name` (such as "O4101") at the start of a
// line of the probe text, up to but not including the first line feed that
// is directly followed by "%" (or to the end of the text). The name matches
// as a prefix: a line beginning with O41015 also starts O4101. Error:
// "找不到行首的 {name}".
Result<std::string> find_probe_program(std::string_view probe, std::string_view name);

// Every line that begins (after leading white space) with "#500 =" becomes
// "#500 = {travel} (CLEAR TRAVEL IN X, MM)\n", the travel in its shortest
// plain decimal form; all other lines are copied byte for byte.
std::string insert_travel(std::string_view program, double travel);

// The run texts of the P4 (10 runs), P5 (12) and P7 (6) probe files, in the
// order of the measured times: "%\n{driver}\n%\n{sub}\n%\n" for every driver
// number d, with the travel inserted into the driver and the subprogram
// d + 10 unchanged. Error: that of the first program not found.
Result<std::vector<std::string>> build_p4_runs(std::string_view probe, double travel);
Result<std::vector<std::string>> build_p5_runs(std::string_view probe, double travel);
Result<std::vector<std::string>> build_p7_runs(std::string_view probe, double travel);

inline constexpr std::size_t kRapidRunCount = 10;
inline constexpr std::size_t kCutRunCount = 12;
inline constexpr std::size_t kArcRunCount = 6;

}  // namespace tarn

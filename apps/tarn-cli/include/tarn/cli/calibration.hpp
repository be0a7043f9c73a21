#pragma once
// `tarn probe` and `tarn calibrate`: the semantic probe's output read and
// shown against a machine, and timing-probe readings turned into values of
// the user's machine file.

#include <optional>
#include <string_view>
#include <utility>

#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"

namespace tarn::cli {

// `tarn probe <file> [--machine ...]`: what the probe output says and which
// machine fields it would change. Writes no file. Status 0 after the report,
// 1 for an unreadable file, a bad machine or output without the P1 header,
// 2 without a file.
ExitStatus run_probe(Args args, Streams io);

// `tarn calibrate --in <file> --out <file> [readings]`: calibrates the
// machine file of "--in" and writes the result to "--out" (replaced whole,
// never half written) before anything is printed. Status 0 after writing,
// 1 on any failure after the options (the "--out" file then is untouched),
// 2 without "--in"/"--out", without any reading, or for a reading that is no
// number ("--p2b 的值「1:25」不是秒數", before any file is read).
ExitStatus run_calibrate(Args args, Streams io);

// The steps of `tarn calibrate` after the calibration answered: checks the
// reply, reads the new machine file back, writes it to `out_path` and prints
// the rows with their advice. Status 0 or 1.
ExitStatus handle_calibration_reply(std::string_view reply, std::string_view out_path, Streams io);

// The text before and after the first "---" plus line feed (anywhere, not
// only at the start of a line), or absent when there is none.
std::optional<std::pair<std::string_view, std::string_view>> split_at_separator_line(std::string_view text);

}  // namespace tarn::cli

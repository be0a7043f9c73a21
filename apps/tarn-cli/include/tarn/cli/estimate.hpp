#pragma once
// `tarn estimate`: one program, a main program with its subprogram files
// (joined into one text), or several operations analysed one by one and
// summed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/cli/atomic_write.hpp"
#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"
#include "tarn/session/analysis.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/session.hpp"

namespace tarn::cli {

// The words after the command word that are not options nor option values.
std::vector<std::string> positional_paths(Args args);

// The last component of a path as typed; the whole path when it has none
// ("/", "..", a path ending in ".."). Shown with U+FFFD for invalid UTF-8.
std::string program_file_name(std::string_view path);

// The CAM comparison time of "--cam": absent without a value; a value that
// is not a finite number writes one line saying it is not used and gives absent.
std::optional<double> cam_seconds_of(Args args, Streams io);

// The report files a run may write.
enum class ReportFile { Html, Workbook };

// Writes the report of `kind` from the analysis to `path`, replacing the
// whole file at once: a failed write leaves the old file as it was. A failure
// writes "無法寫入 {path}：{reason}" and gives false; success writes `notice`
// (a line ending with a line feed) to the error stream.
bool write_report_file(ReportFile kind, const Analysis& analysis, const std::string& path, std::string_view notice,
                       Streams io, const host::BeforeRenameHook& hook = host::BeforeRenameHook{});

// `tarn estimate <files...>`: 0, 1 when a file or report cannot be read or
// written, the machine cannot be had or the analysis holds an error, 2 for
// usage and argument errors.
ExitStatus estimate_command(Args args, Streams io);

// The operations mode over files already read, with its own Session from
// the options: the per-file table and sum, and the reports of the summed run
// when "--html" or "--xlsx" asks for them.
ExitStatus estimate_operations(const ProgramSet& files, Args args, Streams io);

}  // namespace tarn::cli

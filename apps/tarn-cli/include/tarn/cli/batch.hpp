#pragma once
// `tarn batch`: many program files, one machine, one row per file. The pieces
// `tarn watch` shares have their own headers: finding program files and the
// short names of the console (batch_files.hpp), the row of one file
// (batch_rows.hpp) and the CSV table (batch_csv.hpp).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarn/cli/atomic_write.hpp"
#include "tarn/cli/batch_csv.hpp"
#include "tarn/cli/batch_files.hpp"
#include "tarn/cli/batch_rows.hpp"
#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"
#include "tarn/cli/session_args.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/session/controller.hpp"

namespace tarn::cli {

// What `tarn batch` works on once its arguments are read.
struct BatchPlan {
    std::vector<std::string> roots;  // the path arguments as typed
    std::vector<std::string> files;  // sorted, no duplicates, at least one
    SkippedPaths skipped;            // passed over by the search
    std::optional<std::string> html_dir;
    std::optional<std::string> csv_path;
    std::optional<std::string> machine_file;  // "--machine" when it names a file
    // How each file's controller is read (file_controller).
    ControllerChoice controllers;
};

// The path arguments: every word after the command word that does not begin
// with "--", skipping the word after each option that takes a value and
// after a likely slip for one (`skips_next_word`).
std::vector<std::string> path_arguments(Args args);

// The folder of "--html-dir" that the HTML reports go to.
std::optional<std::string> html_dir_option(Args args);

// Creates the "--html-dir" folder and its parents. On failure writes
// "無法建立 {}：{}" and gives status 1.
std::optional<ExitStatus> create_html_dir(const std::optional<std::string>& html_dir, Streams io);

// The identities of the files that exist among the program files and the
// machine file: what no report of the command may replace.
std::vector<host::FileIdentity> input_identities(std::span<const std::string> programs,
                                                 const std::optional<std::string>& machine_file);

// Everything after the machine, the HTML folder and the Session are set up:
// one row per file with progress, the table and the CSV file.
ExitStatus batch_files(const BatchPlan& plan, Session& session, const Machine& machine, Streams io);

// The Session of a batch or a watch: default settings, the machine, the
// family of its controller word when it names one, then "--controller"
// (status 2 for a word it does not know).
OrStatus<Session> batch_session(const Machine& machine, Args args, Streams io);

// The controller "--controller" names for every file, and the machine's.
// Read after `batch_session` accepted the option.
ControllerChoice controller_choice(const Machine& machine, Args args);

// `tarn batch <folders|files...>`: status 0 also when some files cannot be
// read; 1 when no file is found, the HTML folder cannot be made, an HTML
// report was left unwritten, the CSV not written or a bound cut the run of
// some file short;
// 2 for usage errors and an unknown controller.
ExitStatus run_batch(Args args, Streams io);

}  // namespace tarn::cli

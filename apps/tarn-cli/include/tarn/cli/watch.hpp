#pragma once
// `tarn watch`: polls one folder and analyses each program file once it has
// stopped changing, appending a row per program to a CSV file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/cli/batch.hpp"
#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"
#include "tarn/cli/watch_scan.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn::cli {

// The "--interval" value in seconds: an optional "+" and decimal digits;
// 0 gives 1, more than 3600 gives 3600, absent or unreadable gives 5.
std::uint64_t parse_interval(const std::optional<std::string>& value);

// The folder argument: the first word after the command word that does not
// begin with "--" (option values are not skipped).
std::optional<std::string> watch_folder_argument(Args args);

// The console line of one analysed file (with its line feed).
std::string watch_row_line(const BatchRow& row, std::string_view folder);

// Appends the row's CSV line to the file, creating it; a new or empty file gets the
// byte-order mark and the header first. A line left unfinished by a stopped
// watch is cut off first, so two rows are never glued together; a write that
// fails part way (a full disk) cuts the file back to its length before the
// row. Returns the system's error text; the row is then not in the file.
std::optional<std::string> append_csv_row(const std::string& path, const BatchRow& row, const Machine& machine);

// How the loop waits and learns that it should end.
class WatchControl {
public:
    virtual ~WatchControl() = default;
    virtual bool stop_requested() = 0;
    // Returns after `seconds`, or earlier once a stop is requested.
    virtual void wait(std::uint64_t seconds) = 0;
};

struct WatchPlan {
    std::string folder;  // as typed
    std::vector<std::string> extensions;
    std::uint64_t interval = 5;
    std::optional<std::string> html_dir;
    std::optional<std::string> csv_path;
    std::optional<std::string> machine_file;  // "--machine" when it names a file
    // How each file's controller is read (file_controller).
    ControllerChoice controllers;
};

// Scans, analyses and waits until the control asks to stop; the row being
// written is always finished first. A row the CSV refuses is kept and
// appended at a later scan, before any newer row, without being printed again.
// A row never waits for its HTML report: a report that cannot be written is
// noted in the row and tried again at each later scan (and by the next
// watch on the same CSV) until it is written.
void watch_loop(const WatchPlan& plan, Session& session, const Machine& machine, WatchControl& control, Streams io);

// The start line "監看 {}（每 {} 秒，機台 {}）· Ctrl-C 結束".
std::string watch_start_line(const WatchPlan& plan, const Machine& machine);

// `tarn watch <folder>`: runs until SIGINT or SIGTERM, then status 0; 1 when
// the folder is not a folder or the HTML folder cannot be made; 2 for usage
// errors and an unknown controller; the machine's status when it cannot be had.
ExitStatus run_watch(Args args, Streams io);

}  // namespace tarn::cli

#pragma once
// `tarn watch`: polls one folder and analyses each program file once it has
// stopped changing, appending a row per program to a CSV file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarn/cli/batch.hpp"
#include "tarn/cli/io.hpp"
#include "tarn/cli/options.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn::cli {

// One version of a file as a scan saw it.
struct FileVersion {
    std::int64_t modified_ns = 0;  // last-write time
    std::uint64_t size = 0;

    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

struct ScannedFile {
    std::string path;
    FileVersion version;
};

// The program files of the folder (as `collect_program_files` from depth 0),
// in path order, each with its last-write time and size. A file whose
// information cannot be read is left out.
std::vector<ScannedFile> scan_program_files(const std::string& folder, std::span<const std::string> extensions,
                                            SkippedPaths* skipped = nullptr);

// What a watch's CSV file already holds from earlier runs: the program of
// every complete row (a line cut off by a stopped watch does not count) and
// the time of the file's last write, the latest any of its rows can be.
struct WrittenRows {
    std::unordered_set<std::string> programs;  // column 1, as written
    std::int64_t written_ns = 0;

    // A file counts as handled when it has a row and has not changed since
    // the CSV was last written.
    bool handled(const ScannedFile& file) const;
};

// The rows of the CSV at `path`; none when it is absent or unreadable.
WrittenRows read_written_rows(const std::string& path);

// What one scan decided.
struct ScanOutcome {
    bool first = false;             // the first scan: files noted, nothing analysed
    std::size_t present = 0;        // files in this scan
    std::vector<std::string> due;   // to analyse now, in path order
};

// The memory of the watch between scans: the previous scan and the versions
// already handled. A file is due when two scans in a row found the same
// version and that version was not handled yet; a path missing from a scan
// is forgotten, so it counts as new when it comes back. A file found by the
// first scan counts as handled only when the CSV holds its row (see
// WrittenRows), so nothing that arrived while the watch was stopped is lost.
class WatchState {
public:
    // The first scan notes the files present; those with a row in
    // `written` count as handled, the others become due once settled.
    ScanOutcome step(const std::vector<ScannedFile>& scan, const WrittenRows* written = nullptr);
    // Makes the path due again at the next scan that finds it unchanged
    // (its row could not be written).
    void forget(const std::string& path) { seen_.erase(path); }

private:
    bool started_ = false;
    std::unordered_map<std::string, FileVersion> previous_;
    std::unordered_map<std::string, FileVersion> seen_;
};

// The "--interval" value in seconds: an optional "+" and decimal digits;
// 0 gives 1, more than 3600 gives 3600, absent or unreadable gives 5.
std::uint64_t parse_interval(const std::optional<std::string>& value);

// The folder argument: the first word after the command word that does not
// begin with "--" (option values are not skipped).
std::optional<std::string> watch_folder_argument(Args args);

// The console line of one analysed file (with its line feed).
std::string watch_row_line(const BatchRow& row, std::string_view folder);

// Appends the row's CSV line to the file, creating it; a new file gets the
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
};

// Scans, analyses and waits until the control asks to stop; the row being
// written is always finished first.
void watch_loop(const WatchPlan& plan, Session& session, const Machine& machine, WatchControl& control, Streams io);

// The start line "監看 {}（每 {} 秒，機台 {}）· Ctrl-C 結束".
std::string watch_start_line(const WatchPlan& plan, const Machine& machine);

// `tarn watch <folder>`: runs until SIGINT or SIGTERM, then status 0; 1 when
// the folder is not a folder or the HTML folder cannot be made; 2 for usage
// errors and an unknown controller; the machine's status when it cannot be had.
ExitStatus run_watch(Args args, Streams io);

}  // namespace tarn::cli

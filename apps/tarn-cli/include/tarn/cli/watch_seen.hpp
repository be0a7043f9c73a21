#pragma once
// What a watch leaves beside its CSV file for its next start: "<csv>.seen",
// one line per row written, "{size},{hash},{path}" with the size and the
// 64-bit FNV-1a of the bytes the row was made from (16 lower-case hex
// digits) and the file's canonical path through `csv_field`. A row whose
// HTML report could not be written yet has the line "*{size},{hash},{path}";
// the plain line follows once the report is written. On its next
// start a watch takes a present file as done only when the CSV holds a row
// for it and its last line there names the same bytes: a file changed while
// no watch ran, whatever its time, gets a new row; a folder spelled another
// way names the same canonical paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarn/cli/batch_rows.hpp"
#include "tarn/cli/watch_scan.hpp"

namespace tarn::cli {

// The line files a watch appends to (its CSV and the seen file) share these.
// The system's text for an errno value.
std::string os_error_text(int code);
// Writes all of `bytes`; false with `error` set when the system refuses.
bool write_all(int fd, std::string_view bytes, int& error);
// The length of the file's text up to and with its last line feed; absent
// when it cannot be read.
std::optional<std::uint64_t> whole_length(int fd, std::uint64_t size);

// "<csv>.seen".
std::string seen_path(std::string_view csv_path);

// One line of the seen file, with its line feed; with `report_pending`, the
// line of a row whose HTML report is still to be written.
std::string seen_line(const ContentStamp& content, std::string_view canonical, bool report_pending = false);

// The last line of each path in a seen file, keyed by the path as written
// (quoted as `csv_field` quotes it). Lines that are not whole (a watch killed
// while writing one) or not in the form above are passed over. Absent when
// the file does not exist. `reports_pending`, when given, receives the paths
// whose last line says their report is still to be written.
std::optional<std::unordered_map<std::string, ContentStamp>> read_seen_file(
    const std::string& path, std::unordered_set<std::string>* reports_pending = nullptr);

// Appends whole lines to the seen file, creating it; an unfinished last line
// is cut off first. Returns the system's error text.
std::optional<std::string> append_seen_lines(const std::string& path, std::string_view lines);

// Whether the CSV has a seen file beside it: only a CSV that is a plain file
// does (not a device or a pipe named as the CSV).
bool keeps_seen_file(const std::string& csv_path);

// Empties the seen file of a CSV that starts anew (creating it), so no line
// speaks of rows the CSV no longer holds.
void clear_seen_file(const std::string& csv_path);

// The folder's canonical path (links and "." or ".." resolved); the folder
// made absolute when it cannot be resolved.
std::string canonical_folder_path(const std::string& folder);

// A scanned file's canonical path: the folder's canonical path and the path
// below the folder as typed. Below the folder no link is followed by the
// scan, so nothing there needs resolving.
std::string canonical_program_path(std::string_view canonical_folder, std::string_view folder,
                                   std::string_view path);

// What an earlier watch left: the rows of the CSV and the seen file.
class EarlierRun {
public:
    explicit EarlierRun(const std::string& csv_path);

    // Whether a file found by the first scan already has its row. With a
    // seen file: a row, and a last line with the file's size and hash (the
    // file is read when the size matches). An old CSV without a seen file
    // decides once by time: a row and a file not newer than the CSV; the
    // line of each such file is then kept for `seed_lines`.
    bool done(const ScannedFile& file, const std::string& canonical);

    // The files `done` accepted whose row is in but whose HTML report an
    // earlier watch had still to write, as scanned.
    const std::vector<std::string>& reports_due() const { return reports_due_; }

    // True when the CSV is a plain file with no seen file beside it: the
    // lines of the files `done` accepted are to start one.
    bool seeding() const { return csv_exists_ && !seen_; }
    const std::string& seed_lines() const { return seed_; }

private:
    bool has_row(const ScannedFile& file, const std::string& canonical) const;

    bool csv_exists_ = false;
    WrittenRows rows_;
    std::unordered_set<std::string> canonical_rows_;  // the rows' programs resolved from here
    std::optional<std::unordered_map<std::string, ContentStamp>> seen_;
    std::unordered_set<std::string> reports_pending_;  // seen lines of rows still waiting for their report
    std::vector<std::string> reports_due_;
    std::string seed_;
};

}  // namespace tarn::cli

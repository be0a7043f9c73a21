#pragma once
// The scans of `tarn watch`: what a scan saw of each file, the rows already
// in the CSV, and the memory between scans that decides when a file is due.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarn/cli/batch_files.hpp"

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
};

// The rows of the CSV at `path`; none when it is absent or unreadable.
WrittenRows read_written_rows(const std::string& path);

// What one scan decided.
struct ScanOutcome {
    bool first = false;             // the first scan: files noted, nothing analysed
    std::size_t present = 0;        // files in this scan
    std::size_t handled = 0;        // the first scan: files that count as handled already
    std::vector<std::string> due;   // to analyse now, in path order
};

// The memory of the watch between scans: the previous scan and the versions
// already handled. A file is due when two scans in a row found the same
// version and that version was not handled yet; a path missing from a scan
// is forgotten, so it counts as new when it comes back. With a CSV, a file
// found by the first scan counts as handled only when an earlier watch
// wrote the row of that very file (see EarlierRun), so nothing that arrived
// or changed while the watch was stopped is lost.
class WatchState {
public:
    // The first scan notes the files present; those `handled` accepts (all
    // of them without it) count as handled, the others become due once
    // settled. Later scans do not call it.
    ScanOutcome step(const std::vector<ScannedFile>& scan,
                     const std::function<bool(const ScannedFile&)>& handled = {});
    // Makes the path due again at the next scan that finds it unchanged
    // (its row could not be written).
    void forget(const std::string& path) { seen_.erase(path); }

private:
    bool started_ = false;
    std::unordered_map<std::string, FileVersion> previous_;
    std::unordered_map<std::string, FileVersion> seen_;
};

}  // namespace tarn::cli

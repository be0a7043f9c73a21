// `tarn watch`: polling scans of one folder; a program is analysed once two
// scans in a row found it unchanged.

#include "tarn/cli/watch.hpp"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "tarn/cli/commands.hpp"
#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/stop_signal.hpp"
#include "tarn/cli/watch_seen.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/session.hpp"

namespace tarn::cli {

namespace {

constexpr std::string_view kFailurePrefix = "分析失敗：";

std::int64_t modified_ns(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// The first field of every complete record of a CSV text, as written
// (quotes kept), the header's among them. A record ends at a line feed
// outside double quotes; an unfinished last line is no record.
std::vector<std::string_view> first_fields(std::string_view text) {
    if (text.starts_with(kCsvByteOrderMark)) text.remove_prefix(kCsvByteOrderMark.size());
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        bool quoted = false;
        std::size_t first_end = std::string_view::npos;
        std::size_t at = start;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '"') {
                quoted = !quoted;  // a doubled quote toggles twice
            } else if (!quoted && c == ',' && first_end == std::string_view::npos) {
                first_end = at;
            } else if (!quoted && c == '\n') {
                break;
            }
        }
        if (at == text.size()) break;
        if (first_end == std::string_view::npos) first_end = at;
        fields.push_back(text.substr(start, first_end - start));
        start = at + 1;
    }
    return fields;
}

// The length of the text up to and with its last line feed; an unreadable
// file is left as it is.
std::size_t complete_length(int fd, std::uint64_t size) {
    return static_cast<std::size_t>(whole_length(fd, size).value_or(size));
}

// The watch's own CSV file and its seen file inside the folder (named like a
// program, say rows.txt) would otherwise be analysed after every row
// appended to them. Only a file of the same name is looked at closer.
bool is_own_output(const std::string& path, const std::optional<std::string>& csv_path) {
    if (!csv_path) return false;
    namespace fs = std::filesystem;
    const fs::path file(path);
    for (const std::string& output : {*csv_path, seen_path(*csv_path)}) {
        const fs::path own(output);
        if (file.filename() != own.filename()) continue;
        std::error_code ec;
        if (fs::equivalent(file, own, ec) && !ec) return true;
    }
    return false;
}

}  // namespace

std::vector<ScannedFile> scan_program_files(const std::string& folder, std::span<const std::string> extensions,
                                            SkippedPaths* skipped) {
    std::vector<std::string> paths;
    collect_program_files(folder, extensions, paths, 0, skipped);
    sort_program_files(paths);
    std::vector<ScannedFile> scan;
    scan.reserve(paths.size());
    for (std::string& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        FileVersion version;
        version.modified_ns = modified_ns(info);
        version.size = static_cast<std::uint64_t>(info.st_size);
        scan.push_back(ScannedFile{std::move(path), version});
    }
    return scan;
}

WrittenRows read_written_rows(const std::string& path) {
    WrittenRows rows;
    struct stat info {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return rows;
    const Result<std::string> read = host::read_whole_file(path);
    if (!read.ok()) return rows;
    const std::string& text = *read;
    rows.written_ns = modified_ns(info);
    for (std::string_view field : first_fields(text)) rows.programs.emplace(field);
    return rows;
}

ScanOutcome WatchState::step(const std::vector<ScannedFile>& scan,
                             const std::function<bool(const ScannedFile&)>& handled) {
    ScanOutcome outcome;
    outcome.present = scan.size();
    std::unordered_map<std::string, FileVersion> current;
    current.reserve(scan.size());
    for (const ScannedFile& file : scan) current.emplace(file.path, file.version);

    if (!started_) {
        started_ = true;
        outcome.first = true;
        for (const ScannedFile& file : scan) {
            if (!handled || handled(file)) seen_.emplace(file.path, file.version);
        }
        outcome.handled = seen_.size();
        previous_ = std::move(current);
        return outcome;
    }
    for (const ScannedFile& file : scan) {
        const auto before = previous_.find(file.path);
        if (before == previous_.end() || before->second != file.version) continue;  // still changing
        const auto handled = seen_.find(file.path);
        if (handled != seen_.end() && handled->second == file.version) continue;
        outcome.due.push_back(file.path);
        seen_[file.path] = file.version;
    }
    std::erase_if(seen_, [&](const auto& entry) { return !current.contains(entry.first); });
    previous_ = std::move(current);
    return outcome;
}

std::uint64_t parse_interval(const std::optional<std::string>& value) {
    constexpr std::uint64_t kDefault = 5;
    if (!value) return kDefault;
    std::string_view digits = *value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return kDefault;
    std::uint64_t seconds = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return kDefault;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (seconds > (UINT64_MAX - digit) / 10) return kDefault;  // not a 64-bit number
        seconds = seconds * 10 + digit;
    }
    if (seconds == 0) return 1;
    return std::min<std::uint64_t>(seconds, 3600);
}

std::optional<std::string> watch_folder_argument(Args args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!args[i].starts_with("--")) return args[i];
    }
    return std::nullopt;
}

std::string watch_row_line(const BatchRow& row, std::string_view folder) {
    const std::string roots[] = {display_text(folder)};
    std::string line = terminal_name(relative_display_name(row.program, roots));
    if (row.error) {
        // An error that already says the analysis failed is not said twice.
        std::string_view error = *row.error;
        if (error.starts_with(kFailurePrefix)) error.remove_prefix(kFailurePrefix.size());
        line.append("  ").append(kFailurePrefix).append(error).append("\n");
        return line;
    }
    line.append("  ").append(format_duration(row.total_seconds, Lang::ZhHant)).append("  ");
    line.append(joined(row.notes, "、"));
    line.append("\n");
    return line;
}

std::optional<std::string> append_csv_row(const std::string& path, const BatchRow& row, const Machine& machine) {
    if (path.empty() || path.find('\0') != std::string::npos) return os_error_text(path.empty() ? ENOENT : EINVAL);
    // Created here means the file did not exist before this append: only
    // then does it get the byte-order mark and the header.
    bool created = true;
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) return os_error_text(errno);
    int error = 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0) error = errno;
    // A line left unfinished by a watch that was stopped while writing it.
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::size_t kept = error == 0 ? complete_length(fd, size) : 0;
    if (error == 0 && kept < size && ::ftruncate(fd, static_cast<off_t>(kept)) != 0) error = errno;
    std::string bytes;
    // An empty file, or one holding only a cut-short line, is as good as new.
    if (created || (error == 0 && kept == 0)) {
        bytes.append(kCsvByteOrderMark);
        bytes.append(kCsvHeader);
        clear_seen_file(path);  // a CSV that starts anew has no rows to vouch for
    }
    bytes.append(write_csv_row(row, machine));
    if (error == 0 && !write_all(fd, bytes, error)) {
        // Whole or absent: a part of the row would glue onto the next one.
        if (::ftruncate(fd, static_cast<off_t>(kept)) != 0 && created) ::unlink(path.c_str());
    }
    const bool closed = ::close(fd) == 0;
    if (error != 0) return os_error_text(error);
    if (!closed) return os_error_text(errno);
    return std::nullopt;
}

std::string watch_start_line(const WatchPlan& plan, const Machine& machine) {
    return fill("監看 {}（每 {} 秒，機台 {}）· Ctrl-C 結束\n",
                {terminal_name(plan.folder), format_uint(plan.interval), terminal_name(machine.name)});
}

namespace {

// The row's note of a report that is tried again at each scan.
constexpr std::string_view kReportRetriedNote = "HTML 寫入失敗（重試中）";

// Writes a line of the seen file; nothing without a CSV that keeps one.
void note_seen_line(const std::optional<std::string>& csv_path, std::string_view line, Streams io) {
    if (!csv_path || !keeps_seen_file(*csv_path)) return;
    const std::string path = seen_path(*csv_path);
    if (const std::optional<std::string> error = append_seen_lines(path, line)) {
        print_err(io, fill("無法附加到 {}：{}\n", {display_text(path), *error}));
    }
}

// An HTML report that failed to write (a full disk, a folder it may not
// write into). The row of its program went out without it; each later scan
// tries the report again while the file stays as it was analysed, and the
// seen file says whether the report is still owed, so that a watch started
// again writes it without a second row.
struct PendingReport {
    std::string path;  // as scanned
    std::string canonical;
    ContentStamp content;
    FileVersion version;
    HtmlReportName name;
    std::string html;
    bool row_in = false;  // the row (and its seen line) is in the CSV
};

const FileVersion* version_in(const std::vector<ScannedFile>& scan, const std::string& path) {
    for (const ScannedFile& file : scan) {
        if (file.path == path) return &file.version;
    }
    return nullptr;
}

// The console's form of the note of a report that is tried again.
std::string retried_note(std::string_view failed_note) {
    std::string note(failed_note);
    note += "（下次掃描再試）";
    return note;
}

// The row's notes with the note of its failed report replaced.
void replace_html_note(BatchRow& row, std::string_view failed_note, std::string note) {
    const auto at = std::find(row.notes.begin(), row.notes.end(), failed_note);
    if (at == row.notes.end()) {
        row.notes.push_back(std::move(note));
    } else {
        *at = std::move(note);
    }
}

}  // namespace

void watch_loop(const WatchPlan& plan, Session& session, const Machine& machine, WatchControl& control, Streams io) {
    WatchState state;
    // Paths as typed name the files; the seen file names them by the folder's
    // canonical path, whichever way the folder is typed.
    const std::string canonical_folder = canonical_folder_path(plan.folder);
    auto canonical = [&](const std::string& path) { return canonical_program_path(canonical_folder, plan.folder, path); };
    // With a CSV, what an earlier watch wrote into it says which present
    // programs are done; every other file present is analysed once settled.
    std::optional<EarlierRun> earlier;
    if (plan.csv_path) earlier.emplace(*plan.csv_path);
    SkippedPaths skipped_before;
    HtmlReportNames names({plan.folder});
    const std::string roots[] = {display_text(plan.folder)};
    // Rows the CSV did not take yet, in order: appended before any later row,
    // and never analysed or printed again.
    // Each keeps its canonical path for the seen line written once it is in.
    std::deque<std::pair<BatchRow, std::string>> unwritten;
    std::vector<PendingReport> pending;
    auto owed_report = [&](const BatchRow& row, const std::string& canonical_path) -> PendingReport* {
        for (PendingReport& p : pending) {
            if (p.canonical == canonical_path && row.content && p.content == *row.content && !p.row_in) return &p;
        }
        return nullptr;
    };
    auto append_unwritten = [&]() -> std::optional<std::string> {
        while (!unwritten.empty()) {
            const auto& [row, canonical_path] = unwritten.front();
            if (std::optional<std::string> error = append_csv_row(*plan.csv_path, row, machine)) return error;
            // Nothing was read: the next start tries the file again.
            if (row.content) {
                PendingReport* owed = owed_report(row, canonical_path);
                if (owed != nullptr) owed->row_in = true;
                note_seen_line(plan.csv_path, seen_line(*row.content, canonical_path, owed != nullptr), io);
            }
            unwritten.pop_front();
        }
        return std::nullopt;
    };
    // Tries a report again; true once it is no longer owed: written, or
    // refused because it would now replace an input (the console and the
    // seen file then say so).
    auto retry_report = [&](PendingReport& p, std::span<const host::FileIdentity> inputs) {
        const HtmlOutcome retried = write_html_report(HtmlTarget{*plan.html_dir, p.name, inputs}, p.html);
        if (retried.failure) return false;
        const std::string shown = terminal_name(relative_display_name(display_text(p.path), roots));
        std::string said = retried.written ? fill("{}：HTML 報告重試後寫入了", {shown}) : shown + "：";
        if (retried.note) said.append(retried.written ? "（" + *retried.note + "）" : *retried.note);
        // Recorded before it is said: a watch stopped between the two owes
        // nothing that the console called written. A row still waiting for
        // the CSV gets the plain line when it goes in.
        if (p.row_in) note_seen_line(plan.csv_path, seen_line(p.content, p.canonical), io);
        print_err(io, said + "\n");
        return true;
    };
    while (!control.stop_requested()) {
        if (plan.csv_path) append_unwritten();
        SkippedPaths skipped;
        std::vector<ScannedFile> scan = scan_program_files(plan.folder, plan.extensions, &skipped);
        std::erase_if(scan, [&](const ScannedFile& file) { return is_own_output(file.path, plan.csv_path); });
        std::function<bool(const ScannedFile&)> handled;
        if (earlier) handled = [&](const ScannedFile& file) { return earlier->done(file, canonical(file.path)); };
        const ScanOutcome outcome = state.step(scan, handled);
        // Said once, and again whenever what is passed over changes.
        if (skipped != skipped_before) {
            print_err(io, skipped_line(skipped));
            skipped_before = std::move(skipped);
        }
        // Reports an earlier watch still owed for rows it wrote: analysed
        // again for their report only, with no second row.
        std::vector<std::string> reports_owed;
        if (outcome.first && earlier && plan.html_dir) reports_owed = earlier->reports_due();
        // What no report may replace: every program of this scan.
        std::vector<host::FileIdentity> inputs;
        if (plan.html_dir && (!outcome.due.empty() || !pending.empty() || !reports_owed.empty())) {
            std::vector<std::string> programs;
            programs.reserve(scan.size());
            for (const ScannedFile& file : scan) programs.push_back(file.path);
            inputs = input_identities(programs, plan.machine_file);
        }
        if (outcome.first && earlier) {
            // An old CSV without a seen file: the time decided this once;
            // from now on the content does.
            if (earlier->seeding()) note_seen_line(plan.csv_path, earlier->seed_lines(), io);
            earlier.reset();
            print_err(io, fill("  目前已有 {} 支程式：{} 支已有列，其餘 {} 支穩定後分析\n",
                               {format_uint(outcome.present), format_uint(outcome.handled),
                                format_uint(outcome.present - outcome.handled)}));
        } else if (outcome.first) {
            print_err(io, fill("  目前已有 {} 支程式（不分析，那是 tarn batch 的工作）\n", {format_uint(outcome.present)}));
        }
        // Reports that failed to write, tried again; a file that changed or
        // went since gives its report up (a change brings a new row).
        std::erase_if(pending, [&](PendingReport& p) {
            const FileVersion* now = version_in(scan, p.path);
            if (now == nullptr || *now != p.version) return true;
            return retry_report(p, inputs);
        });
        // A file without a sign may call PROC files of the folder by name:
        // the files of this scan, read for them once if one does.
        std::vector<std::string> scanned;
        if (!outcome.due.empty() || !reports_owed.empty()) {
            scanned.reserve(scan.size());
            for (const ScannedFile& file : scan) scanned.push_back(file.path);
        }
        RunProcs procs(std::move(scanned), plan.controllers);
        ControllerChoice controllers = plan.controllers;
        controllers.procs = &procs;
        for (const std::string& path : reports_owed) {
            if (control.stop_requested()) return;
            const FileVersion* version = version_in(scan, path);
            if (version == nullptr) continue;
            Result<std::string> read = host::read_whole_file(path);
            if (!read.ok()) continue;
            const ContentStamp content{read->size(), content_hash(*read)};
            std::string text = decode_program_bytes(std::move(read).value());
            const ControllerFamily signs = choose_controller(session, controllers, path, text);
            const BatchRow row = guarded_row(display_text(path), [&] {
                return analyse_program_text(display_text(path), text, session, true, signs);
            });
            if (row.error && !row.out_of_range) continue;
            PendingReport p{path, canonical(path), content, *version, names.name_for(path),
                            session.last_analysis()->html_report, true};
            if (!retry_report(p, inputs)) pending.push_back(std::move(p));
        }
        if (plan.csv_path && !unwritten.empty()) append_unwritten();
        for (const std::string& path : outcome.due) {
            if (control.stop_requested()) return;
            std::optional<HtmlTarget> html;
            if (plan.html_dir) html = HtmlTarget{*plan.html_dir, names.name_for(path), inputs};
            BatchRow row = analyse_program_file(path, session, html, controllers);
            const bool report_owed = row.html_failure && html && row.content;
            if (report_owed) {
                // Said with its reason here; the row says that it is tried again.
                const std::string failed_note = html_failed_note(*row.html_failure);
                replace_html_note(row, failed_note, retried_note(failed_note));
                const FileVersion* version = version_in(scan, path);
                pending.push_back(PendingReport{path, canonical(path), *row.content,
                                                version != nullptr ? *version : FileVersion{}, html->name,
                                                session.last_analysis()->html_report, false});
            }
            print_out(io, watch_row_line(row, plan.folder));
            io.out.flush();
            if (report_owed) replace_html_note(row, retried_note(html_failed_note(*row.html_failure)),
                                               std::string(kReportRetriedNote));
            if (plan.csv_path) {
                unwritten.emplace_back(row, canonical(path));
                if (const std::optional<std::string> error = append_unwritten()) {
                    print_err(io, fill("無法附加到 {}：{}（這一列沒有寫入，下次掃描再試）\n",
                                       {display_text(*plan.csv_path), *error}));
                }
            }
        }
        if (control.stop_requested()) return;
        control.wait(plan.interval);
    }
}

ExitStatus run_watch(Args args, Streams io) {
    const std::optional<std::string> folder = watch_folder_argument(args);
    if (!folder) return usage_error(io);
    std::error_code ec;
    if (folder->find('\0') != std::string::npos || !std::filesystem::is_directory(std::filesystem::path(*folder), ec)) {
        print_err(io, fill("{} 不是資料夾\n", {display_text(*folder)}));
        return kStatusFailure;
    }
    WatchPlan plan;
    plan.folder = *folder;
    plan.extensions = extensions_from_args(args);
    plan.interval = parse_interval(option_value(args, "--interval"));
    plan.csv_path = option_value(args, "--csv");
    plan.machine_file = machine_file_argument(args);
    if (plan.csv_path && plan.machine_file) {
        const host::NamedPath machine_file[] = {host::NamedPath{"--machine", *plan.machine_file}};
        const host::NamedPath csv[] = {host::NamedPath{"--csv", *plan.csv_path}};
        if (const std::optional<ExitStatus> refused = refuse_outputs_over_inputs(machine_file, csv, io)) {
            return *refused;
        }
    }
    OrStatus<Machine> machine = resolve_machine(args, io);
    if (!machine.ok()) return machine.error();
    OrStatus<Session> session = batch_session(*machine, args, io);
    if (!session.ok()) return session.error();
    plan.controllers = controller_choice(*machine, args);
    plan.html_dir = html_dir_option(args);
    if (const std::optional<ExitStatus> failed = create_html_dir(plan.html_dir, io)) return *failed;
    print_err(io, watch_start_line(plan, *machine) + machine_start_note(*machine));
    SignalStop stop;
    watch_loop(plan, *session, *machine, stop, io);
    return kStatusOk;
}

}  // namespace tarn::cli

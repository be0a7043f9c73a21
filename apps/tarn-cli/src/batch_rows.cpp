// The row of one program file, its CSV line and the batch's console table.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include "tarn/cli/batch.hpp"
#include "tarn/cli/estimate.hpp"
#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/machine_file.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/seconds.hpp"
#include "tarn/core/text.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/core/version.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/report/left_out_note.hpp"
#include "tarn/session/machine_controller.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/session.hpp"

namespace tarn::cli {

namespace fs = std::filesystem;

namespace {

std::string error_row_text(std::string_view reason) { return fill("分析失敗：{}", {reason}); }

// "第 3 行：…" of the finding that put the run's time out of range.
std::string out_of_range_reason(const Analysis& analysis) {
    for (const Diagnostic& d : analysis.diagnostics.records) {
        if (d.code != kTimeOutOfRangeCode) continue;
        if (d.pos.line == 0) return d.message;
        return fill("第 {} 行：{}", {format_uint(d.pos.line), d.message});
    }
    return std::string(kTimeOutOfRangeCode);
}

}  // namespace

std::uint64_t content_hash(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

BatchRow guarded_row(const std::string& program, const std::function<BatchRow()>& analyse) {
    std::optional<std::string> failure;
    try {
        return analyse();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "未知的例外";
    }
    // Built after the handler has let go of the exception, so whatever the
    // failed run held is free again.
    BatchRow row;
    row.program = program;
    row.error = error_row_text(*failure);
    return row;
}

std::string html_file_name(std::string_view path) {
    const std::string name = fs::path(std::string(path)).filename().string();
    std::string_view stem = name;
    if (file_extension(name)) stem = stem.substr(0, stem.rfind('.'));
    if (stem.empty() || !is_valid_utf8(stem)) return "report.html";
    std::string out(stem);
    out.append(".html");
    return out;
}

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The part of `path` below `root` (separators after the root skipped), or
// absent when the path does not lie below it.
std::optional<std::string_view> below_root(std::string_view path, std::string_view root) {
    while (root.size() > 1 && is_separator(root.back())) root.remove_suffix(1);
    if (root.empty() || !path.starts_with(root)) return std::nullopt;
    std::string_view rest = path.substr(root.size());
    if (!is_separator(root.back())) {
        if (rest.empty() || !is_separator(rest.front())) return std::nullopt;
    }
    while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    return rest;
}

// The folders of a relative path before its last component, each followed
// by "/"; absent when a piece could lead elsewhere ("", ".", "..").
std::optional<std::string> listed_folders(std::string_view relative) {
    std::string folders;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', at);
        if (slash == std::string_view::npos) return folders;
        const std::string_view piece = relative.substr(at, slash - at);
        if (piece.empty() || piece == "." || piece == ".." || piece.find('\\') != std::string_view::npos) {
            return std::nullopt;
        }
        folders.append(piece).push_back('/');
        at = slash + 1;
    }
}

std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string mirrored_html_name(std::string_view path, std::span<const std::string> roots) {
    const std::string file = html_file_name(path);
    // A file named on the command line keeps its plain name.
    for (const std::string& root : roots) {
        if (root == path) return file;
    }
    // The root the file was found under is the longest one it lies below:
    // a shorter one would reach it through folders the walk never listed.
    std::optional<std::string_view> relative;
    for (const std::string& root : roots) {
        const std::optional<std::string_view> rest = below_root(path, root);
        if (rest && (!relative || rest->size() < relative->size())) relative = rest;
    }
    if (!relative) return file;
    const std::optional<std::string> folders = listed_folders(*relative);
    if (!folders) return file;
    return *folders + file;
}

const HtmlReportName& HtmlReportNames::name_for(const std::string& path) {
    if (const auto known = by_path_.find(path); known != by_path_.end()) return known->second;
    HtmlReportName report{mirrored_html_name(path, roots_), false};
    if (!taken_.insert(folded(report.name)).second) {
        constexpr std::string_view kSuffix = ".html";
        const std::string stem = report.name.substr(0, report.name.size() - kSuffix.size());
        for (std::uint64_t n = 2;; ++n) {
            std::string candidate = stem + "~" + format_uint(n) + std::string(kSuffix);
            if (taken_.insert(folded(candidate)).second) {
                report = HtmlReportName{std::move(candidate), true};
                break;
            }
        }
    }
    return by_path_.emplace(path, std::move(report)).first->second;
}

std::string html_failed_note(std::string_view error) { return fill("HTML 寫入失敗：{}", {error}); }

HtmlOutcome write_html_report(const HtmlTarget& target, std::string_view html) {
    const fs::path file = fs::path(target.folder) / fs::path(target.name.name);
    const std::string shown = display_text(target.name.name);
    const host::FileIdentity identity = host::file_identity(file.string());
    for (const host::FileIdentity& input : target.inputs) {
        if (identity == input) return {fill("HTML 沒有寫：會蓋掉 {}", {shown}), false, std::nullopt};
    }
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::optional<std::string> failure;
    if (ec) {
        failure = ec.message();
    } else if (Result<Unit> written = host::write_file_atomically(file.string(), html, target.before_rename);
               !written.ok()) {
        failure = std::move(written).error().text;
    }
    if (failure) return {html_failed_note(*failure), false, failure};
    if (target.name.renamed) return {fill("HTML 寫成 {}", {shown}), true, std::nullopt};
    return {std::nullopt, true, std::nullopt};
}

void RunProcs::add_procs(std::string_view text, const FileController& controller) {
    if (controller.family != ControllerFamily::Siemens && controller.written != ControllerFamily::Siemens) return;
    if (!may_hold_procs(text)) return;
    std::string store;
    const std::vector<std::string> held = siemens_procs(cr_mended(text, store), controller.family, controller.written);
    if (held.empty()) return;
    procs_.insert(procs_.end(), held.begin(), held.end());
    std::sort(procs_.begin(), procs_.end());
    procs_.erase(std::unique(procs_.begin(), procs_.end()), procs_.end());
}

void RunProcs::gather(std::string_view path) {
    gathered_ = true;
    // Each other file read once, for the whole scan, and looked at closer
    // only when it may hold a PROC program; one that cannot be read holds
    // none (its own row says why).
    for (const std::string& other : others_) {
        if (other == path) continue;
        Result<std::string> read = host::read_whole_file(other);
        if (!read.ok() || !may_hold_procs(*read)) continue;
        const std::string text = decode_program_bytes(std::move(read).value());
        add_procs(text, file_controller(choice_.named, other, text, choice_.machine));
    }
}

bool RunProcs::calls_procs(std::string_view path, std::string_view text) {
    std::string store;
    const std::vector<std::string> calls = siemens_calls(cr_mended(text, store));
    if (calls.empty()) return false;
    if (!in_turn_ && !gathered_) gather(path);
    return calls_answered_by(calls, procs_);
}

ControllerFamily RunProcs::family_of(std::string_view path, std::string_view text, const FileController& controller) {
    if (!waits_on_proc_calls(controller)) {
        if (in_turn_) add_procs(text, controller);
        return controller.family;
    }
    if (in_turn_) {
        waiting_.emplace_back(path);
        return controller.family;
    }
    return calls_procs(path, text) ? ControllerFamily::Siemens : controller.family;
}

ControllerFamily choose_controller(Session& session, const ControllerChoice& choice, std::string_view path,
                                   std::string_view text) {
    const FileController controller = file_controller(choice.named, path, text, choice.machine);
    session.set_controller(choice.procs != nullptr ? choice.procs->family_of(path, text, controller)
                                                   : controller.family);
    return controller.signs;
}

BatchRow analyse_program_text(const std::string& program, std::string& text, Session& session, bool html,
                              std::optional<ControllerFamily> signs) {
    mend_cr_line_ends(text);
    BatchRow row;
    row.program = program;
    // A file of no program words (an empty or broken transfer, a binary
    // file) is no program: it has no time, as the other routes say.
    if (!is_program_text(text, session.controller())) {
        row.error = error_row_text(not_a_program_text(program_file_name(program), Lang::ZhHant));
        return row;
    }
    // Read in the syntax of the Session's controller, as the run reads it.
    const bool ends_program = has_program_end(text, dialect_options(session.controller()).syntax);
    if (!ends_program) row.notes.emplace_back("無 M02／M30，可能是子程式檔");
    session.set_program_name(program);
    RunOutputs outputs;
    outputs.html = html;
    session.estimate(text, std::nullopt, outputs, ends_program, std::nullopt, {}, ControllerFamily::None, signs);
    const Analysis& analysis = *session.last_analysis();
    row.total_seconds = analysis.total_seconds;
    row.cut_seconds = analysis.cut_seconds;
    row.rapid_seconds = analysis.rapid_seconds;
    row.idle_seconds = analysis.idle_seconds;
    row.tool_changes = analysis.tool_changes;
    row.blocks_executed = analysis.blocks_executed;
    row.rapid_segments = analysis.rapid_segments;
    row.error_count = analysis.error_count;
    row.warning_count = analysis.warning_count;
    row.cut_short = analysis.diagnostics.cut_short();
    if (analysis.time_out_of_range) {
        // No figure of this run is a time: the row is one that could not be
        // analysed, left out of the total, with the finding as its reason.
        row.out_of_range = true;
        row.error = error_row_text(out_of_range_reason(analysis));
        row.notes.clear();
        return row;
    }
    if (row.error_count > 0) row.notes.push_back(fill("{} 個錯誤，工時不可信", {format_uint(row.error_count)}));
    if (!analysis.left_out.empty()) {
        row.left_out = true;
        row.left_out_longer = analysis.left_out.surely_longer();
        row.endless_loop = analysis.left_out.has(LeftOut::EndlessLoop);
        row.notes.push_back(left_out_places_note(analysis.left_out, Lang::ZhHant));
    }
    for (std::uint32_t letter : analysis.axes_over_travel) {
        std::string axis;
        append_utf8(axis, static_cast<char32_t>(letter));
        row.notes.push_back(fill("{} 軸裝不下", {axis}));
    }
    return row;
}

BatchRow analyse_program_file(const std::string& path, Session& session, const std::optional<HtmlTarget>& html,
                              const std::optional<ControllerChoice>& choice) {
    // The path opens the file byte for byte; rows, reports and the CSV carry
    // it as text.
    const std::string program = display_text(path);
    return guarded_row(program, [&]() {
        Result<std::string> read = host::read_whole_file(path);
        if (!read.ok()) {
            BatchRow row;
            row.program = program;
            row.error = fill("讀不到：{}", {read.error().text});
            return row;
        }
        // The stamp is of the bytes as read; the engine reads them decoded
        // as every route does.
        const ContentStamp content{read->size(), content_hash(*read)};
        std::string text = decode_program_bytes(std::move(read).value());
        std::optional<ControllerFamily> signs;
        if (choice) signs = choose_controller(session, *choice, path, text);
        BatchRow row = analyse_program_text(program, text, session, html.has_value(), signs);
        row.content = content;
        text = std::string();
        if (html && !row.error) {
            HtmlOutcome outcome = write_html_report(*html, session.last_analysis()->html_report);
            row.html_unwritten = !outcome.written;
            row.html_failure = std::move(outcome.failure);
            if (outcome.note) row.notes.push_back(std::move(*outcome.note));
        }
        return row;
    });
}

// ---- CSV -------------------------------------------------------------------

namespace {

// A spreadsheet reads a cell that starts with one of these as a formula.
bool starts_like_formula(std::string_view field) {
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

// A control character (C0, DEL or, in UTF-8, C1): kept byte for byte, but
// only inside quotes.
bool holds_control(std::string_view field) {
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        if (byte == 0xC2 && i + 1 < field.size()) {
            const auto next = static_cast<unsigned char>(field[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace

std::string csv_field(std::string_view field) {
    const bool formula = starts_like_formula(field);
    if (!formula && field.find_first_of(",\"") == std::string_view::npos && !holds_control(field)) {
        return std::string(field);
    }
    std::string out = "\"";
    // A leading apostrophe makes the spreadsheet take the cell as text.
    if (formula) out.push_back('\'');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string write_csv_row(const BatchRow& row, const Machine& machine) {
    std::string line = csv_field(row.program);
    if (row.error) {
        line.append(",,,,,,,,,,");
        line.append(csv_field(*row.error));
    } else {
        for (double seconds : {row.total_seconds, row.cut_seconds, row.rapid_seconds, row.idle_seconds}) {
            line.push_back(',');
            line.append(format_fixed(seconds, 3));
        }
        for (std::uint64_t count : {std::uint64_t{row.tool_changes}, row.blocks_executed, row.rapid_segments,
                                    row.error_count, row.warning_count}) {
            line.push_back(',');
            line.append(format_uint(count));
        }
        line.push_back(',');
        line.append(csv_field(joined(row.notes, "；")));
    }
    line.push_back(',');
    line.append(csv_field(machine.name));
    line.push_back(',');
    line.append(csv_field(calibration_label(machine.calibration, Lang::ZhHant)));
    line.push_back(',');
    line.append(csv_field(kVersion));
    line.push_back('\n');
    return line;
}

std::optional<std::string> write_batch_csv(const std::string& path, std::span<const BatchRow> rows,
                                           const Machine& machine, const host::BeforeRenameHook& hook) {
    std::string text(kCsvByteOrderMark);
    text.append(kCsvHeader);
    for (const BatchRow& row : rows) text.append(write_csv_row(row, machine));
    Result<Unit> written = host::write_file_atomically(path, text, hook);
    if (!written.ok()) return std::move(written).error().text;
    return std::nullopt;
}

// ---- Console ---------------------------------------------------------------

std::string progress_line(std::size_t index, std::size_t count) {
    if (count <= 20 || index % 20 != 0) return std::string();
    return fill("  {}/{}…\n", {format_uint(index), format_uint(count)});
}

std::string machine_start_note(const Machine& machine) {
    const std::optional<std::string> warning = machine_controller_warning_unread(machine.controller, Lang::ZhHant);
    return warning ? fill("⚠ {}\n", {display_text(*warning)}) : std::string();
}

std::string batch_start_line(const Machine& machine, std::size_t files) {
    return fill("機台 {}（{}）· {} 支程式\n",
                {machine.name, calibration_label(machine.calibration, Lang::ZhHant), format_uint(files)});
}

double batch_total(std::span<const BatchRow> rows) {
    double total = 0.0;
    for (const BatchRow& row : rows) {
        if (!row.error) total += row.total_seconds;
    }
    return total;
}

std::string batch_table(std::span<const BatchRow> rows, std::span<const std::string> roots) {
    constexpr std::size_t kMinNameWidth = 8;
    constexpr std::size_t kMaxNameWidth = 44;
    std::vector<std::string> shown_roots;
    for (const std::string& root : roots) shown_roots.push_back(display_text(root));
    // Names go through terminal_name after the root is cut off, so a root
    // holding a control character still matches the row's path.
    std::vector<std::string> names;
    names.reserve(rows.size());
    std::size_t width = kMinNameWidth;
    for (const BatchRow& row : rows) {
        names.push_back(terminal_name(relative_display_name(row.program, shown_roots)));
        width = std::max(width, display_width(names.back()));
    }
    width = std::min(width, kMaxNameWidth);
    // The time column widens to its widest entry ("10 分 00 秒" takes 11
    // columns), so no row is pushed out of line.
    std::vector<std::string> times(rows.size());
    std::size_t time_width = 10;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].error) continue;
        times[i] = format_duration(rows[i].total_seconds, Lang::ZhHant);
        time_width = std::max(time_width, display_width(times[i]));
    }

    std::string out = "\n";
    out.append(pad_to_width("程式", width));
    out.append("  ").append(align_right("工時", time_width));
    out.append("  ").append(align_right("切削比", 9));
    out.append("  ").append(align_right("刀次", 5));
    out.append("  備註\n");

    std::size_t analysed = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BatchRow& row = rows[i];
        out.append(pad_to_width(truncate_display(names[i], width), width));
        if (row.error) {
            out.append("  ").append(align_right("—", time_width));
            out.append("  ").append(align_right("—", 9));
            out.append("  ").append(align_right("—", 5));
            out.append("  ").append(*row.error).append("\n");
            continue;
        }
        ++analysed;
        const double share = row.total_seconds > 0.0 ? row.cut_seconds / row.total_seconds * 100.0 : 0.0;
        out.append("  ").append(align_right(times[i], time_width));
        out.append("  ").append(align_right(format_fixed(share, 1) + "%", 9));
        out.append("  ").append(align_right(format_uint(row.tool_changes), 5));
        out.append("  ").append(joined(row.notes, "、")).append("\n");
    }
    out.append("\n");
    const double total = batch_total(rows);
    out.append(fill("合計 {} 支、{}", {format_uint(analysed), format_duration(total, Lang::ZhHant)}));
    if (analysed < rows.size()) out.append(fill("（另有 {} 支無法分析）", {format_uint(rows.size() - analysed)}));
    out.append("\n");
    // The sum is no job's whole time while a row left machining out: said on
    // the line after it, so the sum's own line stays as it is.
    // A row whose loop did not end holds a million passes of it: the sum is
    // then no time at all, whichever way.
    const auto endless = static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const BatchRow& row) { return !row.error && row.endless_loop; }));
    const auto left_out = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const BatchRow& row) {
        return !row.error && !row.endless_loop && row.left_out && row.left_out_longer;
    }));
    const auto may_differ = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const BatchRow& row) {
        return !row.error && !row.endless_loop && row.left_out && !row.left_out_longer;
    }));
    if (endless > 0) out.append(fill("其中 {} 支有迴圈沒有結束，合計不是實際的工時\n", {format_uint(endless)}));
    if (left_out > 0) out.append(fill("其中 {} 支有加工沒有計入，合計少算了這些加工\n", {format_uint(left_out)}));
    if (may_differ > 0) out.append(fill("其中 {} 支有沒有計入的部分，實際可能不同\n", {format_uint(may_differ)}));
    if (!exact_seconds(total)) out.append(kBatchSumOutOfRange).append("\n");
    return out;
}

}  // namespace tarn::cli

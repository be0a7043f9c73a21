// The operations mode of `tarn estimate`: every operation estimated by
// itself (with the subprogram files it calls) in a table with the sum, and
// the reports of the summed run when asked for.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "estimate_modes.hpp"
#include "tarn/cli/estimate.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/session_args.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/seconds.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/report/left_out_note.hpp"
#include "tarn/session/machine_controller.hpp"

namespace tarn::cli {

namespace {

std::string table_row(std::string_view label, std::string_view value, std::string_view mark) {
    std::string row = "  ";
    row += pad_to_width(label, 28);  // display columns: "摘要.nc" and "合計" line up with ASCII names
    row += ' ';
    row += value;
    row += mark;
    row += '\n';
    return row;
}

struct OperationsTable {
    double sum = 0.0;
    bool any_errors = false;
    bool sum_out_of_range = false;
    std::size_t longest = 0;
    double longest_seconds = 0.0;
};

// The command that runs one operation by itself: the paths of the files its
// run reads (its own, then the subprogram files it calls), as typed (names
// where no path is known), each quoted where the shell needs it, so the
// command pasted gives the operation's row.
std::string alone_command(const ProgramSet& files, std::span<const std::string> paths, const ProgramSetRow& row) {
    std::string command = "tarn estimate";
    for (const std::size_t i : row.files) {
        const ProgramSetFile& file = files.files()[i];
        command += ' ';
        command += shell_word(file.given < paths.size() ? std::string_view(paths[file.given]) : std::string_view(file.name));
    }
    return command;
}

// One row per operation, then the sum, the longest operation and the error
// note, whose advice names the files the first operation with errors needs.
OperationsTable print_table(const ProgramSet& files, std::span<const std::string> paths,
                            std::span<const ProgramSetRow> rows, Streams io) {
    print_out(io, "\n逐工序\n");
    OperationsTable t;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ProgramSetRow& row = rows[i];
        // What the operation left out of its time stands beside it, before
        // the error mark that ends the row.
        std::string time = format_duration(row.seconds, Lang::ZhHant);
        if (!row.left_out.empty()) time += "  " + left_out_places_note(row.left_out, Lang::ZhHant);
        print_out(io, table_row(row.name, time, row.errors ? " ⚠" : ""));
        t.sum += row.seconds;
        t.any_errors = t.any_errors || row.errors;
        if (i == 0 || row.seconds > t.longest_seconds) {
            t.longest = i;
            t.longest_seconds = row.seconds;
        }
    }
    // Operations that are each a time can still add up past what a sum can
    // say: that is an error, and no share of it is worked out.
    t.sum_out_of_range = !exact_seconds(t.sum) && std::all_of(rows.begin(), rows.end(), [](const ProgramSetRow& row) {
                             return exact_seconds(row.seconds);
                         });
    // The sum leaves out what its operations leave out: said beside it as
    // beside each row.
    LeftOutMachining sum_left_out;
    for (const ProgramSetRow& row : rows) {
        sum_left_out.parts.insert(sum_left_out.parts.end(), row.left_out.parts.begin(), row.left_out.parts.end());
        sum_left_out.places = row.left_out.places > UINT64_MAX - sum_left_out.places ? UINT64_MAX
                                                                                        : sum_left_out.places + row.left_out.places;
    }
    std::string sum_time = format_duration(t.sum, Lang::ZhHant);
    if (!sum_left_out.empty()) sum_time += "  " + left_out_places_note(sum_left_out, Lang::ZhHant);
    print_out(io, table_row("合計", sum_time, t.sum_out_of_range ? " ⚠" : ""));
    if (t.sum_out_of_range) {
        print_out(io, "\n⚠ 各道工序的工時加起來超出算得出來的範圍（2^53 秒以上）—— 合計不是工時，請檢查各檔的暫停時間等數值。\n");
    }
    if (rows.size() > 1 && t.sum > 0.0 && exact_seconds(t.sum)) {
        const std::string share = format_fixed(t.longest_seconds / t.sum * 100.0, 0);
        print_out(io, "\n");
        print_line(io.out, fill("最長的一道是 {}（{}，佔 {}%）",
                                {rows[t.longest].name, format_duration(t.longest_seconds, Lang::ZhHant), share}));
    }
    if (t.any_errors) {
        const auto broken = std::find_if(rows.begin(), rows.end(), [](const ProgramSetRow& row) { return row.errors; });
        const std::vector<bool> called = files.called_files();
        const bool shared = std::find(called.begin(), called.end(), true) != called.end();
        print_out(io, "\n⚠ 有檔案含錯誤等級的診斷 —— 部分指令沒有被正確處理，位置見各檔的診斷。\n");
        print_line(io.out, "  逐檔詳情請個別執行：" +
                               (shared ? alone_command(files, paths, *broken) : std::string("tarn estimate <該檔案>")));
    }
    return t;
}

}  // namespace

ExitStatus run_operations(const ProgramSet& files, std::span<const std::string> paths, Session& session, Args args,
                          Streams io) {
    const std::optional<std::string> html = option_value(args, "--html");
    const std::optional<std::string> xlsx = option_value(args, "--xlsx");
    const bool reports = html || xlsx;
    // One run gives the table and the reports: each operation once, and the
    // last once more with the reports over all of them.
    const std::optional<double> cam = reports ? cam_seconds_of(args, io) : std::nullopt;
    const Result<ProgramSetRun> run =
        files.run(session, ProgramSetMode::Operations, cam, RunOutputs{false, html.has_value(), xlsx.has_value()});
    if (!run.ok()) {
        print_line(io.err, fill("內部錯誤：{}", {run.error().text}));
        return kStatusFailure;
    }
    const OperationsTable table = print_table(files, paths, run->rows, io);
    // The table shows no findings: a machine that will not do what its file
    // says is said here.
    if (const std::optional<std::string> warning = machine_controller_warning(session)) {
        print_out(io, fill("\n⚠ {}\n", {display_text(*warning)}));
    }
    const ExitStatus status = table.any_errors || table.sum_out_of_range ? kStatusFailure : kStatusOk;
    if (!reports) return status;

    const Analysis& analysis = *session.last_analysis();
    const std::string count = format_uint(run->rows.size());
    if (html && !write_report_file(ReportFile::Html, analysis, *html,
                                   fill("HTML 報告已寫入 {}（{} 道工序合計）\n", {display_text(*html), count}), io)) {
        return kStatusFailure;
    }
    if (xlsx && !write_report_file(ReportFile::Workbook, analysis, *xlsx,
                                   fill("Excel 活頁簿已寫入 {}（{} 道工序合計）\n", {display_text(*xlsx), count}),
                                   io)) {
        return kStatusFailure;
    }
    return status;
}

ExitStatus estimate_operations(const ProgramSet& files, Args args, Streams io) {
    OrStatus<Session> session = session_from_args(args, io);
    if (!session.ok()) return session.error();
    return run_operations(files, {}, *session, args, io);
}

}  // namespace tarn::cli

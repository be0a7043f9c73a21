// `tarn batch`: every program file under the given folders and files, one
// after another on one Session, into a console table and a CSV file.

#include <filesystem>
#include <system_error>

#include "tarn/cli/batch.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/session/session.hpp"

namespace tarn::cli {

namespace fs = std::filesystem;

std::vector<std::string> path_arguments(Args args) {
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word.starts_with("--")) {
            if (option_takes_value(word)) ++i;
            continue;
        }
        paths.push_back(word);
    }
    return paths;
}

std::optional<ExitStatus> create_html_dir(const std::optional<std::string>& html_dir, Streams io) {
    if (!html_dir) return std::nullopt;
    std::error_code ec;
    fs::create_directories(fs::path(*html_dir), ec);
    if (!ec) return std::nullopt;
    print_err(io, fill("無法建立 {}：{}\n", {display_text(*html_dir), ec.message()}));
    return kStatusFailure;
}

ExitStatus batch_files(const BatchPlan& plan, Session& session, const Machine& machine, Streams io) {
    std::vector<BatchRow> rows;
    rows.reserve(plan.files.size());
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        print_err(io, progress_line(i, plan.files.size()));
        rows.push_back(analyse_program_file(plan.files[i], session, plan.html_dir));
    }
    print_out(io, batch_table(rows, plan.roots));
    if (plan.csv_path) {
        if (const std::optional<std::string> error = write_batch_csv(*plan.csv_path, rows, machine)) {
            print_err(io, fill("無法寫入 {}：{}\n", {display_text(*plan.csv_path), *error}));
            return kStatusFailure;
        }
        print_err(io, fill("CSV 已寫入 {}\n", {display_text(*plan.csv_path)}));
    }
    return kStatusOk;
}

}  // namespace tarn::cli

// Runs program sets through the command handler the way the desktop page
// does, one process for every job, and writes what each reply carries:
//
//   desktop-route-outputs <jobs.json> <folder>
//
// jobs.json: [{"id", "controller", "machine": <path>, "files": [{"name", "path"}]}].
// The engine decides the mode and the order as it does for the page: one
// program (the main file first) through `estimate`, else the operations
// through `estimate_multi`. Per job the folder gets <id>.txt (text report),
// <id>.html, <id>.xlsx, <id>.summary and <id>.traj (toolpath).
// Prints the failing step and ends with status 1 on any failure.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarn/desktop/app_state.hpp"
#include "tarn/desktop/handler.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/program_set.hpp"

namespace {

using tarn::desktop::AppState;
using tarn::desktop::Rejection;
using tarn::desktop::Reply;

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool write_file(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

std::optional<Reply> call(AppState& state, const std::string& name, const nlohmann::json& args) {
    std::optional<Reply> reply = tarn::desktop::invoke_handler(state, name, args.dump());
    if (!reply) {
        std::cerr << name << ": not handled\n";
    } else if (const auto* rejected = std::get_if<Rejection>(&*reply)) {
        std::cerr << name << ": " << rejected->message << "\n";
        reply.reset();
    }
    return reply;
}

// The binary reply: u32 header length, JSON header, workbook, toolpath.
bool write_reply(const std::vector<std::uint8_t>& bytes, const std::string& stem) {
    if (bytes.size() < 4) return false;
    std::uint32_t header_len = 0;
    for (int i = 3; i >= 0; --i) header_len = (header_len << 8) | bytes[static_cast<std::size_t>(i)];
    if (bytes.size() < 4 + std::size_t{header_len}) return false;
    const nlohmann::json header =
        nlohmann::json::parse(bytes.begin() + 4, bytes.begin() + 4 + header_len, nullptr, false);
    if (header.is_discarded()) return false;
    const std::size_t xlsx_at = 4 + std::size_t{header_len};
    const std::size_t xlsx_len = header.value("xlsxLen", std::size_t{0});
    if (bytes.size() < xlsx_at + xlsx_len) return false;
    const std::string report = header.value("report", std::string());
    const std::string html = header.value("html", std::string());
    const std::string summary = header.value("summary", std::string());
    return write_file(stem + ".txt", report.data(), report.size()) &&
           write_file(stem + ".html", html.data(), html.size()) &&
           write_file(stem + ".summary", summary.data(), summary.size()) &&
           write_file(stem + ".xlsx", bytes.data() + xlsx_at, xlsx_len) &&
           write_file(stem + ".traj", bytes.data() + xlsx_at + xlsx_len, bytes.size() - xlsx_at - xlsx_len);
}

bool run_job(AppState& state, const nlohmann::json& job, const std::string& folder) {
    const std::string id = job.at("id").get<std::string>();
    std::string machine;
    if (!read_file(job.at("machine").get<std::string>(), machine)) {
        std::cerr << id << ": machine file unreadable\n";
        return false;
    }
    if (!call(state, "set_machine", {{"toml", machine}})) return false;

    const tarn::ControllerFamily family = tarn::controller_family(job.at("controller").get<std::string>());
    if (family == tarn::ControllerFamily::None) {
        std::cerr << id << ": unknown controller\n";
        return false;
    }
    tarn::ProgramSet set(family);
    for (const nlohmann::json& file : job.at("files")) {
        std::string text;
        if (!read_file(file.at("path").get<std::string>(), text)) {
            std::cerr << id << ": program unreadable\n";
            return false;
        }
        set.add(file.at("name").get<std::string>(), std::move(text));
    }
    const bool program = set.arrange(std::nullopt, std::nullopt) == tarn::ProgramSetMode::Program;

    nlohmann::json spans = nlohmann::json::array();
    nlohmann::json texts = nlohmann::json::array();
    for (const tarn::FileMapEntry& entry : set.file_map()) spans.push_back({entry.name, entry.start_line, entry.lines});
    for (const tarn::ProgramSetFile& file : set.files()) texts.push_back(*file.text);
    if (!call(state, "set_file_map", {{"files", spans}})) return false;
    const std::optional<Reply> reply =
        program ? call(state, "estimate", {{"paths", nlohmann::json::array()}, {"texts", texts}})
                : call(state, "estimate_multi", {{"files", spans}, {"paths", nlohmann::json::array()}, {"texts", texts}});
    if (!reply) return false;
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*reply);
    if (!bytes || !write_reply(*bytes, folder + "/" + id)) {
        std::cerr << id << ": reply unreadable\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: desktop-route-outputs <jobs.json> <folder>\n";
        return 2;
    }
    std::string jobs_text;
    if (!read_file(argv[1], jobs_text)) {
        std::cerr << "jobs file unreadable\n";
        return 1;
    }
    const nlohmann::json jobs = nlohmann::json::parse(jobs_text, nullptr, false);
    if (jobs.is_discarded() || !jobs.is_array()) {
        std::cerr << "jobs file is no JSON list\n";
        return 1;
    }
    AppState state;
    for (const nlohmann::json& job : jobs) {
        if (!run_job(state, job, argv[2])) return 1;
    }
    return 0;
}

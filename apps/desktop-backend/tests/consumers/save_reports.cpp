// Saves workbooks the way the desktop page does, through the command handler:
//
//   desktop-saved-reports <folder>
//
// multi.xlsx: two operations, a cover text, the limits section hidden and an
// operation snapshot, saved after the options re-rendered it.
// single.xlsx: one program with the default options.
// Prints the failing command's rejection and ends with status 1 on any failure.

#include <cstdint>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarn/desktop/app_state.hpp"
#include "tarn/desktop/handler.hpp"

namespace {

using tarn::desktop::AppState;
using tarn::desktop::Rejection;
using tarn::desktop::Reply;

const std::string kProgram = "T1 M6\nS8000 M3\nG90 G54 G0 X10 Y10\nG1 Z-2 F300\nG1 X50 F1200\nG1 Y40\nM30\n";

bool run(AppState& state, const std::string& name, const nlohmann::json& args) {
    const std::optional<Reply> reply = tarn::desktop::invoke_handler(state, name, args.dump());
    if (!reply) {
        std::cerr << name << ": not handled\n";
        return false;
    }
    if (const auto* rejected = std::get_if<Rejection>(&*reply)) {
        std::cerr << name << ": " << rejected->message << "\n";
        return false;
    }
    return true;
}

bool save(AppState& state, const std::string& path) {
    state.grant_write(path);
    return run(state, "save_report", {{"path", path}, {"kind", "xlsx"}});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: desktop-saved-reports <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    AppState state;
    const nlohmann::json files = {{"op10.nc", 1, 7}, {"op20.nc", 8, 7}};
    const bool multi =
        run(state, "set_file_map", {{"files", files}}) &&
        run(state, "estimate_multi",
            {{"files", files}, {"paths", nlohmann::json::array()}, {"texts", {kProgram, kProgram}}}) &&
        run(state, "set_report_options", {{"company", "Acme & <Co>"}, {"hide", {"limits"}}}) &&
        run(state, "set_op_pngs", {{"pngs", {"data:image/png;base64,iVBORw0KGgo=", nullptr}}}) &&
        save(state, folder + "/multi.xlsx");
    const bool single = multi && run(state, "set_report_options", nlohmann::json::object()) &&
                        run(state, "set_file_map", {{"files", {{"part.nc", 1, 7}}}}) &&
                        run(state, "estimate", {{"paths", nlohmann::json::array()}, {"texts", {kProgram}}}) &&
                        save(state, folder + "/single.xlsx");
    return single ? 0 : 1;
}

#pragma once
// What the user chose for the reports of a run: the cover texts of the HTML
// report and the sections the HTML report and the workbook show.

#include <optional>
#include <string>

namespace tarn {

struct ReportOptions {
    std::string company;
    std::string customer;
    std::string job;
    std::string author;
    std::string date;
    std::string note;
    std::optional<std::string> trajectory_png;  // data URL of a toolpath picture, when the front end has one

    bool show_per_tool = true;
    bool show_limits = true;
    bool show_scale = true;
    bool show_travel = true;
    bool show_semantic = true;
    bool show_diagnostics = true;

    friend bool operator==(const ReportOptions&, const ReportOptions&) = default;
};

}  // namespace tarn

#pragma once
// Inputs of the HTML report shared by its tests, its golden documents and its
// benchmark: the rich run of the plain-text report with cover fields, a
// several-operation run, and a hostile run whose every outside text tries to
// break the markup.

#include <string>
#include <vector>

#include "report_fixture.hpp"
#include "tarn/report/html_report.hpp"

namespace tarn::html_fixture {

// A real 1x1 PNG.
inline const std::string kPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

struct HtmlCase {
    report_fixture::ReportInputs run;
    ReportOptions options;
    Composition composition = Composition::Concatenated;
    std::vector<std::string> op_names;
    std::vector<std::string> op_pngs;
    std::vector<report_fixture::ReportInputs> ops;
};

inline std::string render(const HtmlCase& c, Lang lang, bool fragment = false) {
    std::vector<OperationView> views;
    views.reserve(c.ops.size());
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
        views.push_back(OperationView{c.op_names[i], &c.ops[i].breakdown, &c.ops[i].diagnostics,
                                      &c.ops[i].semantic_use, c.op_pngs[i], {}});
    }
    const HtmlReportInput input{.program_name = c.run.program_name,
                                .machine = c.run.machine,
                                .breakdown = c.run.breakdown,
                                .semantic_use = c.run.semantic_use,
                                .diagnostics = c.run.diagnostics,
                                .user_estimate = c.run.cam_seconds,
                                .composition = c.composition,
                                .files = c.run.file_map,
                                .file_seconds = c.run.operation_times,
                                .operations = views,
                                .options = c.options,
                                .lang = lang,
                                .fragment = fragment};
    return render_html(input);
}

// The rich run (every section, every warning) with a full cover and a
// toolpath picture.
inline HtmlCase rich() {
    HtmlCase c;
    c.run = report_fixture::rich_run();
    c.options.company = "  精密加工股份有限公司 ";
    c.options.customer = "Acme Motion";
    c.options.job = "Q-2026-0412";
    c.options.author = "林工程師";
    c.options.date = "2026-12-12";
    c.options.note = "First article.\nDeburr all edges.";
    c.options.trajectory_png = kPng;
    return c;
}

// Three summed operations, each with its own picture; the last without one.
inline HtmlCase several_operations(std::size_t count = 3) {
    HtmlCase c;
    c.run = report_fixture::rich_run();
    c.run.program_name = std::to_string(count) + " operations";
    c.composition = Composition::Summed;
    c.run.file_map.clear();
    c.run.operation_times.clear();
    std::uint32_t start = 1;
    for (std::size_t i = 0; i < count; ++i) {
        report_fixture::ReportInputs op = report_fixture::rich_run();
        const double scale = 1.0 + static_cast<double>(i) * 0.5;
        for (double& s : op.breakdown.class_seconds) s *= scale;
        const std::string name = "OP" + std::to_string(10 * (i + 1)) + ".nc";
        c.op_names.push_back(name);
        c.op_pngs.push_back(i + 1 < count ? kPng : "");
        c.run.file_map.push_back(FileMapEntry{name, start, 160});
        c.run.operation_times.push_back(op.breakdown.class_seconds[0] + op.breakdown.class_seconds[1] +
                                        op.breakdown.class_seconds[2]);
        start += 160;
        c.ops.push_back(std::move(op));
    }
    double total = 0.0;
    for (const double t : c.run.operation_times) total += t;
    c.run.breakdown.class_seconds = {total * 0.9, total * 0.07, total * 0.03};
    return c;
}

// Outside texts that hold markup characters, line breaks and invalid UTF-8.
inline HtmlCase hostile() {
    HtmlCase c;
    c.run = report_fixture::rich_run();
    c.run.program_name = "a<b>&\"c'";
    c.run.machine.name = "<script>alert(1)</script>";
    c.run.breakdown.tool_names = {"<i>"};
    c.run.file_map = {FileMapEntry{"x&y.nc", 1, 100}, FileMapEntry{"<b>sub</b>.nc", 101, 60}};
    c.run.diagnostics.records[0].message = "bad \xFF\xFE byte </li><li>\x01 end";
    c.options.customer = "O'Neil & \"Sons\"";
    c.options.note = "line one <b>\nline two & more";
    c.options.trajectory_png = "data:image/png;base64,AAAA\" onerror=\"x";
    c.composition = Composition::Summed;
    c.op_names = {"<op>&1", ""};
    c.op_pngs = {"javascript:alert(1)", kPng};
    c.ops = {report_fixture::rich_run(), report_fixture::empty_program()};
    c.ops[0].breakdown.tool_names = {"<i>"};
    return c;
}

}  // namespace tarn::html_fixture

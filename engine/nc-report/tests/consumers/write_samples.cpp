// Writes the workbooks that outside readers open in the consumer tests,
// with a JSON file of what every sheet must hold: name, column widths,
// frozen heading row, and every cell's reference, kind and value as a reader
// should see it.
//
//   xlsx-samples <folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "../report_fixture.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/report/xlsx_report.hpp"

namespace {

using namespace tarn;
using report_fixture::diagnostic;

struct Operations {
    std::vector<std::string> names;
    std::vector<Breakdown> breakdowns;
    std::vector<DiagnosticList> diagnostics;
    std::vector<SemanticUse> uses;

    void add(std::string name, double cut, double rapid, double idle) {
        names.push_back(std::move(name));
        Breakdown b;
        b.class_seconds = {cut, rapid, idle};
        ToolRow row;
        row.tool = 3;
        row.class_seconds = b.class_seconds;
        b.tool_rows.push_back(row);
        b.source_lines = 50;
        b.blocks_executed = 70;
        b.motion_segments = 90;
        b.tool_changes = 1;
        breakdowns.push_back(b);
        diagnostics.emplace_back();
        uses.emplace_back();
    }

    std::vector<OperationView> views() const {
        std::vector<OperationView> out;
        for (std::size_t i = 0; i < names.size(); ++i) {
            out.push_back(OperationView{names[i], &breakdowns[i], &diagnostics[i], &uses[i], std::nullopt, {}});
        }
        return out;
    }
};

struct Sample {
    std::string file;
    report_fixture::ReportInputs in;
    ReportOptions options;
    Operations ops;
    Lang lang = Lang::En;
};

// A run whose figures read back simply: 3729 s in all, rapid exactly 25%.
Sample known_run(std::string file, Lang lang) {
    Sample s;
    s.file = std::move(file);
    s.lang = lang;
    report_fixture::ReportInputs& in = s.in;
    in.program_name = "bracket.nc";
    in.machine = report_fixture::machine_with_xyz("VMC-850 五面", CalibrationLevel::T1);
    Breakdown& b = in.breakdown;
    b.class_seconds = {2237.5, 932.25, 559.25};
    ToolRow first;
    first.tool = 1;
    first.class_seconds = {2000.0, 500.0, 300.0};
    ToolRow second;
    second.tool = 0xFFFFFF00u;
    second.class_seconds = {237.5, 432.25, 259.25};
    b.tool_rows = {first, second};
    b.tool_names = {"平刀D10"};
    b.stamps = 1242;
    b.source_lines = 160;
    b.blocks_executed = 1480;
    b.motion_segments = 2210;
    b.tool_changes = 3;
    b.cause_seconds = {1500.0, 0.0, 100.0, 500.0, 137.5, 0.0};
    b.cause_segments = {900, 0, 40, 300, 60, 0};
    b.program_range[0] = AxisRange{-430.0, 440.0};
    b.program_range[1] = AxisRange{-120.25, 130.0};
    b.program_range[2] = AxisRange{-95.5, 50.0};
    in.semantic_use.undecimal_numbers = 42;
    in.semantic_use.decimal_point = true;
    in.semantic_use.cutter_comp = true;
    in.diagnostics.push(diagnostic(Severity::Warning, "interp.feed-missing", 12, "F 未指定，沿用 0"));
    in.diagnostics.push(diagnostic(Severity::Ignored, "interp.code-ignored", 3, "M08"));
    in.diagnostics.push(diagnostic(Severity::Error, "macro.subprogram-not-found", 120, "O1234 missing"));
    in.cam_seconds = 3600.0;
    in.file_map = {FileMapEntry{"bracket.nc", 1, 100}, FileMapEntry{"sub O1234.nc", 101, 60}};
    in.operation_times = {1500.0, 2229.0};
    s.options.company = "精密加工 Co.";
    s.options.customer = "Acme";
    s.options.job = "Q-2026-118";
    s.options.author = "林";
    s.options.date = "2026-12-12";
    s.options.note = "rush";
    s.ops.add("OP10 粗加工", 1200.0, 200.0, 100.0);
    s.ops.add("OP20 精加工", 1037.5, 732.25, 459.25);
    return s;
}

Sample many_operations() {
    Sample s = known_run("ops21.xlsx", Lang::En);
    s.in.file_map.clear();
    s.in.operation_times.clear();
    s.ops = Operations{};
    for (std::uint32_t i = 0; i < 21; ++i) {
        s.in.file_map.push_back(FileMapEntry{"op" + format_uint(i + 1) + ".nc", 1 + i * 10, 10});
        s.in.operation_times.push_back(3729.0 / 21.0);
        s.ops.add("OP" + format_uint((i + 1) * 10), 3729.0 / 21.0 - 3.0, 2.0, 1.0);
    }
    return s;
}

// Texts no reader must choke on: invalid UTF-8, non-characters, controls,
// markup characters, and tab names that are illegal, too long, equal up to
// case, or end in an apostrophe.
Sample hostile() {
    Sample s = known_run("hostile.xlsx", Lang::En);
    s.in.program_name = "<prog> & \"co\" 'x'";
    s.in.diagnostics.push(diagnostic(Severity::Warning, "lex.bad-byte", 5, "bytes \xFF\xFE\xC3( here"));
    s.in.diagnostics.push(diagnostic(Severity::Warning, "lex.odd", 6, "non-character \xEF\xBF\xBF\xEF\xBF\xBE end"));
    s.in.diagnostics.push(diagnostic(Severity::Error, "parse.ctl", 7, std::string("bell\x07 nul") + '\0' + " <&>"));
    s.in.machine.name = "M\x01\x1F<1>";
    s.options.note = "  a\tb\x0B <b>&amp;  ";
    s.ops = Operations{};
    std::string cjk40;
    for (int i = 0; i < 40; ++i) cjk40 += "工";
    for (const std::string& name : {std::string("finish'"), std::string("'lead"), std::string("a/b:c*?[x]\\"),
                                    std::string("Summary"), std::string("summary"), std::string(),
                                    cjk40, cjk40, std::string("bad\xFF name\xEF\xBF\xBF")}) {
        s.ops.add(name, 100.0, 10.0, 5.0);
    }
    return s;
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// The text as a reader sees it: what the package writes, entities undone.
std::string as_read(std::string_view text) {
    const std::string escaped = xml_escape(text);
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '&') {
            out += escaped[i];
            continue;
        }
        const std::size_t end = escaped.find(';', i);
        const std::string_view entity = std::string_view(escaped).substr(i, end - i + 1);
        out += entity == "&amp;" ? "&" : entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&quot;" ? "\"" : "'";
        i = end;
    }
    return out;
}

char kind_letter(CellKind kind) {
    switch (kind) {
        case CellKind::Number: return 'N';
        case CellKind::Percent: return 'P';
        case CellKind::Count: return 'C';
        case CellKind::Header: return 'H';
        case CellKind::Title: return 'I';
        case CellKind::Bold: return 'B';
        case CellKind::Text:
        case CellKind::Empty: break;
    }
    return 'T';
}

std::string describe(const Sample& s, const std::vector<Sheet>& sheets) {
    std::string out = "{\"file\":";
    append_json_string(out, s.file);
    out += ",\"sheets\":[";
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& sheet = sheets[k];
        if (k > 0) out += ',';
        out += "{\"name\":";
        append_json_string(out, as_read(sheet.name));
        out += ",\"freeze\":";
        out += sheet.freeze_header ? "true" : "false";
        out += ",\"rows\":" + format_uint(sheet.rows.size());
        out += ",\"widths\":[";
        for (std::size_t i = 0; i < sheet.widths.size(); ++i) {
            if (i > 0) out += ',';
            out += format_shortest(sheet.widths[i]);
        }
        out += "],\"cells\":[";
        bool first = true;
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const Cell& cell = sheet.rows[r][c];
                if (cell.kind == CellKind::Empty) continue;
                if (!first) out += ',';
                first = false;
                out += "[\"" + column_letters(c) + format_uint(r + 1) + "\",\"";
                out += kind_letter(cell.kind);
                out += "\",";
                if (cell.kind == CellKind::Number || cell.kind == CellKind::Percent || cell.kind == CellKind::Count) {
                    out += number_text(cell.number);
                } else {
                    append_json_string(out, as_read(cell.text));
                }
                out += ']';
            }
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: xlsx-samples <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::vector<Sample> samples;
    samples.push_back(known_run("zh-Hant.xlsx", Lang::ZhHant));
    samples.push_back(known_run("en.xlsx", Lang::En));
    samples.push_back(known_run("ja.xlsx", Lang::Ja));
    samples.push_back(many_operations());
    samples.push_back(hostile());
    std::string manifest = "[";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        const std::vector<OperationView> views = s.ops.views();
        const auto& in = s.in;
        std::vector<Sheet> sheets = workbook_sheets(in.program_name, in.machine, in.breakdown, in.semantic_use,
                                                    in.diagnostics, in.cam_seconds, in.file_map,
                                                    in.operation_times, views, s.options, s.lang);
        if (i > 0) manifest += ",\n";
        manifest += describe(s, sheets);
        const std::vector<std::uint8_t> bytes =
            render_xlsx(in.program_name, in.machine, in.breakdown, in.semantic_use, in.diagnostics, in.cam_seconds,
                        in.file_map, in.operation_times, views, s.options, s.lang);
        std::ofstream file(folder + "/" + s.file, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::cerr << "cannot write " << folder << "/" << s.file << "\n";
            return 1;
        }
    }
    manifest += "]\n";
    std::ofstream file(folder + "/expected.json", std::ios::binary);
    file << manifest;
    return file ? 0 : 1;
}

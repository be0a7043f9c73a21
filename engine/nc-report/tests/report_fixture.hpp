#pragma once
// Inputs of the plain-text report shared by its tests and its benchmark: an
// empty program on a default machine, and a rich run that reaches every
// section and warning.

#include <cstdint>
#include <string>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/file_map_entry.hpp"

namespace tarn::report_fixture {

struct ReportInputs {
    std::string program_name;
    Machine machine;
    Breakdown breakdown;
    SemanticUse semantic_use;
    DiagnosticList diagnostics;
    std::optional<double> cam_seconds;
    FileMap file_map;
    std::vector<double> operation_times;
};

inline Axis linear_axis(char letter, double travel_min, double travel_max) {
    Axis axis;
    axis.letter = static_cast<std::uint8_t>(letter);
    axis.travel_min = travel_min;
    axis.travel_max = travel_max;
    return axis;
}

inline Machine machine_with_xyz(std::string name, CalibrationLevel level) {
    Machine m;
    m.id = "3axis";
    m.name = std::move(name);
    m.calibration = level;
    m.axes = {linear_axis('X', -425, 425), linear_axis('Y', -250, 250), linear_axis('Z', -500, 0)};
    return m;
}

inline Diagnostic diagnostic(Severity severity, std::string_view code, std::uint32_t line, std::string message,
                             std::uint32_t count = 1, std::vector<std::uint32_t> also = {}) {
    Diagnostic d;
    d.severity = severity;
    d.code = code;
    d.pos.line = line;
    d.message = std::move(message);
    d.count = count;
    d.also = std::move(also);
    return d;
}

// An empty program on a machine with controller-family defaults.
inline ReportInputs empty_program() {
    ReportInputs in;
    in.program_name = "empty.nc";
    in.machine = machine_with_xyz("三軸立式加工中心", CalibrationLevel::T0);
    in.breakdown.tool_rows.push_back(ToolRow{});
    return in;
}

// A small cutting run: 100 s of cutting, 10 s of rapid and 2 s idle on a
// probed machine, without file map, operations or cover.
inline ReportInputs small_run() {
    ReportInputs in = empty_program();
    in.machine.calibration = CalibrationLevel::T2;
    in.breakdown.class_seconds = {100.0, 10.0, 2.0};
    in.breakdown.motion_segments = 10;
    in.breakdown.source_lines = 10;
    return in;
}

// Two tools, limits with advice, travel with one axis too short and one
// absolute violation, every disclosure, 25 warnings + 3 dropped, an error, an
// ignored finding repeated 5 times, and a two-file map.
inline ReportInputs rich_run() {
    ReportInputs in;
    in.program_name = "bracket-op10";
    in.machine = machine_with_xyz("VMC-850 五面", CalibrationLevel::T1);
    in.machine.axes.push_back(Axis{});
    in.machine.axes.back().letter = 'B';
    in.machine.axes.back().kind = AxisKind::Rotary;
    in.machine.axes.back().travel_min = -120;
    in.machine.axes.back().travel_max = 120;
    in.machine.non_cutting.tool_change = 6.5;

    Breakdown& b = in.breakdown;
    ToolRow first;
    first.tool = 1;
    first.class_seconds = {5.25, 1.5, 3.0};
    first.stamps = 40;
    ToolRow second;
    second.tool = 0xFFFFFF00u;  // named tool 0
    second.class_seconds = {600.0, 30.2, 9.0};
    second.stamps = 1200;
    b.tool_rows = {first, second};
    b.tool_names = {"平刀D10"};
    b.class_seconds = {605.25, 31.7, 14.0};
    b.stamps = 1242;
    b.source_lines = 160;
    b.blocks_executed = 1480;
    b.motion_segments = 2210;
    b.cause_seconds = {400.0, 3.0, 0.0, 150.0, 52.25, 0.0};
    b.cause_segments = {1500, 12, 0, 610, 88, 0};
    b.tool_changes = 3;
    b.program_range[0] = AxisRange{-430.0, 440.0};   // 870 mm on an 850 mm axis
    b.program_range[1] = AxisRange{-120.25, 130.0};
    b.program_range[2] = AxisRange{-95.5, 50.0};
    b.program_range[3] = AxisRange{-30.0, 45.0};
    b.machine_range[0] = AxisRange{-420.0, 424.9999995};  // within the tolerance
    b.machine_range[1] = AxisRange{-120.25, 130.0};
    b.machine_range[2] = AxisRange{-512.3, -10.0};  // below the lower limit
    b.machine_range[3] = AxisRange{-30.0, 45.0};
    b.absolute_checked = true;
    b.g43_without_length_table = true;
    b.offsets_without_length = true;  // the G43 text wins
    b.rotary_pivot_assumed = true;

    SemanticUse& s = in.semantic_use;
    s.undecimal_numbers = 42;
    s.decimal_point = s.power_on_modal = s.rotary_rollover = s.tool_length_type = true;
    s.css_axis = s.canned_cycle = s.dwell_per_revolution = s.cutter_comp = true;

    DiagnosticList& d = in.diagnostics;
    d.limit = 27;
    d.push(diagnostic(Severity::Error, "macro.subprogram-not-found", 120, "O1234 不在載入的檔案裡", 2));
    d.push(diagnostic(Severity::Ignored, "interp.code-ignored", 3, "M08 coolant", 5, {9}));
    for (std::uint32_t i = 1; i <= 28; ++i) {
        d.push(diagnostic(Severity::Warning, "interp.feed-missing", 10 + i, "feed " + std::to_string(i)));
    }
    in.cam_seconds = 600.0;
    in.file_map = {FileMapEntry{"bracket-op10.nc", 1, 100}, FileMapEntry{"子程式 O1234.nc", 101, 60}};
    in.operation_times = {250.5, 400.45};
    return in;
}

}  // namespace tarn::report_fixture

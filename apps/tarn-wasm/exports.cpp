// The exports of tarn_wasm.wasm: each hands its 32-bit arguments to the one
// ExportLayer of the module instance. Addresses are offsets into the
// module's memory, which is also what a pointer is here, so address 0 is the
// null pointer the layer refuses.

#include <cstdint>

#include "tarn/wasm/export_layer.hpp"

namespace {

// The instance's state: one Session (made on first use) and one result
// buffer, for as long as the instance lives.
tarn::wasm::ExportLayer layer;

std::uint8_t* at(std::uint32_t address) { return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address)); }

std::uint32_t address_of(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace

#define TARN_EXPORT(name) extern "C" __attribute__((export_name(#name)))

TARN_EXPORT(tarn_alloc) std::uint32_t tarn_alloc(std::uint32_t length) { return address_of(layer.alloc(length)); }
TARN_EXPORT(tarn_free) void tarn_free(std::uint32_t address, std::uint32_t length) { layer.free(at(address), length); }
TARN_EXPORT(tarn_result_ptr) std::uint32_t tarn_result_ptr() { return address_of(layer.result_ptr()); }
TARN_EXPORT(tarn_version_len) std::uint32_t tarn_version_len() { return layer.version_len(); }
TARN_EXPORT(tarn_set_language) void tarn_set_language(std::uint32_t address, std::uint32_t length) {
    layer.set_language(at(address), length);
}
TARN_EXPORT(tarn_templates_len) std::uint32_t tarn_templates_len() { return layer.templates_len(); }
TARN_EXPORT(tarn_classes_len) std::uint32_t tarn_classes_len() { return layer.classes_len(); }
TARN_EXPORT(tarn_controllers_len) std::uint32_t tarn_controllers_len() { return layer.controllers_len(); }
TARN_EXPORT(tarn_controller_len) std::uint32_t tarn_controller_len() { return layer.controller_len(); }
TARN_EXPORT(tarn_set_controller) std::uint32_t tarn_set_controller(std::uint32_t address, std::uint32_t length) {
    return layer.set_controller(at(address), length);
}
TARN_EXPORT(tarn_set_template) std::uint32_t tarn_set_template(std::uint32_t address, std::uint32_t length) {
    return layer.set_template(at(address), length);
}
TARN_EXPORT(tarn_template_toml) std::uint32_t tarn_template_toml(std::uint32_t address, std::uint32_t length) {
    return layer.template_toml(at(address), length);
}
TARN_EXPORT(tarn_check_machine) std::uint32_t tarn_check_machine(std::uint32_t address, std::uint32_t length) {
    return layer.check_machine(at(address), length);
}
TARN_EXPORT(tarn_set_machine) std::uint32_t tarn_set_machine(std::uint32_t address, std::uint32_t length) {
    return layer.set_machine(at(address), length);
}
TARN_EXPORT(tarn_clear_machine) void tarn_clear_machine() { layer.clear_machine(); }
TARN_EXPORT(tarn_has_machine) std::uint32_t tarn_has_machine() { return layer.has_machine(); }
TARN_EXPORT(tarn_set_file_map) std::uint32_t tarn_set_file_map(std::uint32_t address, std::uint32_t length) {
    return layer.set_file_map(at(address), length);
}
TARN_EXPORT(tarn_estimate) std::uint32_t tarn_estimate(std::uint32_t address, std::uint32_t length, double cam_seconds) {
    return layer.estimate(at(address), length, cam_seconds);
}
TARN_EXPORT(tarn_program_set_describe)
std::uint32_t tarn_program_set_describe(std::uint32_t address, std::uint32_t length, std::uint32_t mode,
                                        std::uint32_t main, std::uint32_t repeated) {
    return layer.program_set_describe(at(address), length, mode, main, repeated);
}
TARN_EXPORT(tarn_program_set_map) std::uint32_t tarn_program_set_map(std::uint32_t address, std::uint32_t length) {
    return layer.program_set_map(at(address), length);
}
TARN_EXPORT(tarn_program_set_run)
std::uint32_t tarn_program_set_run(std::uint32_t address, std::uint32_t length, std::uint32_t mode, std::uint32_t main,
                                   double cam_seconds) {
    return layer.program_set_run(at(address), length, mode, main, cam_seconds);
}
TARN_EXPORT(tarn_program_set_scan)
std::uint32_t tarn_program_set_scan(std::uint32_t address, std::uint32_t length, std::uint32_t mode,
                                    std::uint32_t main) {
    return layer.program_set_scan(at(address), length, mode, main);
}
TARN_EXPORT(tarn_program_set_rows_len) std::uint32_t tarn_program_set_rows_len() { return layer.program_set_rows_len(); }
TARN_EXPORT(tarn_text_report_len) std::uint32_t tarn_text_report_len() { return layer.text_report_len(); }
TARN_EXPORT(tarn_scan) std::uint32_t tarn_scan(std::uint32_t address, std::uint32_t length) {
    return layer.scan(at(address), length);
}
TARN_EXPORT(tarn_summary_len) std::uint32_t tarn_summary_len() { return layer.summary_len(); }
TARN_EXPORT(tarn_limits_len) std::uint32_t tarn_limits_len() { return layer.limits_len(); }
TARN_EXPORT(tarn_requirements_len) std::uint32_t tarn_requirements_len() { return layer.requirements_len(); }
TARN_EXPORT(tarn_semantics_len) std::uint32_t tarn_semantics_len() { return layer.semantics_len(); }
TARN_EXPORT(tarn_travel_len) std::uint32_t tarn_travel_len() { return layer.travel_len(); }
TARN_EXPORT(tarn_machine_warning_len) std::uint32_t tarn_machine_warning_len() { return layer.machine_warning_len(); }
TARN_EXPORT(tarn_html_len) std::uint32_t tarn_html_len() { return layer.html_len(); }
TARN_EXPORT(tarn_xlsx_len) std::uint32_t tarn_xlsx_len() { return layer.xlsx_len(); }
TARN_EXPORT(tarn_diagnosis_len) std::uint32_t tarn_diagnosis_len() { return layer.diagnosis_len(); }
TARN_EXPORT(tarn_diagnostic_lines_len) std::uint32_t tarn_diagnostic_lines_len() { return layer.diagnostic_lines_len(); }
TARN_EXPORT(tarn_calibration_len) std::uint32_t tarn_calibration_len() { return layer.calibration_len(); }
TARN_EXPORT(tarn_trajectory_ptr) std::uint32_t tarn_trajectory_ptr() { return address_of(layer.trajectory_ptr()); }
TARN_EXPORT(tarn_trajectory_len) std::uint32_t tarn_trajectory_len() { return layer.trajectory_len(); }
TARN_EXPORT(tarn_trajectory_stride) std::uint32_t tarn_trajectory_stride() { return layer.trajectory_stride(); }
TARN_EXPORT(tarn_work_transform) std::uint32_t tarn_work_transform(std::uint32_t sample) {
    return layer.work_transform(sample);
}
TARN_EXPORT(tarn_apply_probe)
std::uint32_t tarn_apply_probe(std::uint32_t probe, std::uint32_t probe_length, std::uint32_t machine,
                               std::uint32_t machine_length) {
    return layer.apply_probe(at(probe), probe_length, at(machine), machine_length);
}
TARN_EXPORT(tarn_calibrate) std::uint32_t tarn_calibrate(std::uint32_t address, std::uint32_t length) {
    return layer.calibrate(at(address), length);
}

/*
 * Turns the text a probe program printed on a control into readings, then writes those readings
 * into a copy of a machine description. Parsing goes line by line: each line is trimmed, split
 * into fields and dispatched on its first field, and a line that fits no known row is kept as
 * unrecognised instead of stopping the parse. Applying looks the parameters up by number and
 * leaves a machine value alone when its reading is absent. Each value written is recorded with its
 * path, old value, new value and source parameter, and that list also decides whether the
 * calibration level rises.
 */
#include "tarn/calibrate/probe.hpp"

#include <cmath>
#include <limits>
#include <span>

#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"
#include "text_lines.hpp"

namespace tarn {

namespace {

using Fields = std::span<const std::string_view>;

// The value of a list of fields: a lone sign joins the field after it.
std::optional<double> value_of(Fields fields) {
    if (fields.empty()) return std::nullopt;
    if (fields[0] == "+" || fields[0] == "-") {
        // A sign with nothing after it is no number, and this check also keeps fields[1] below in
        // range. With "-" and "0.5" the result is -0.5.
        if (fields.size() < 2) return std::nullopt;
        const std::optional<double> v = read_probe_decimal(fields[1]);
        if (!v) return std::nullopt;
        // A second sign ("- -5") is no number either.
        if (!fields[1].empty() && (fields[1][0] == '+' || fields[1][0] == '-')) return std::nullopt;
        return fields[0] == "-" ? -*v : *v;
    }
    return read_probe_decimal(fields[0]);
}

// "P_<param>" or "P_<param>_<bit>" with a value.
bool read_param_row(std::string_view name, Fields values, ProbeOutput& out) {
    // The reading is filled locally and appended only once every part has parsed, so a rejected
    // row leaves the output untouched.
    ParamReading reading;
    const std::size_t underscore = name.find('_');
    const std::optional<std::uint32_t> param = read_probe_integer(name.substr(0, underscore));
    if (!param) return false;
    reading.param = *param;
    // "3401_6" splits into parameter 3401 and bit 6. Without an underscore the whole name is the
    // parameter and bit stays unset, which first_param relies on. A trailing underscore leaves an
    // empty bit text, and the row is rejected.
    if (underscore != std::string_view::npos) {
        const std::optional<std::uint32_t> bit = read_probe_integer(name.substr(underscore + 1));
        if (!bit) return false;
        reading.bit = *bit;
    }
    const std::optional<double> value = value_of(values);
    if (!value) return false;
    reading.value = *value;
    out.params.push_back(reading);
    return true;
}

// "A_<param> axis flag value": unreadable axes (flag not 1) are dropped.
bool read_axis_row(std::string_view name, Fields values, ProbeOutput& out) {
    const std::optional<std::uint32_t> param = read_probe_integer(name);
    if (!param || values.size() < 2) return false;
    const std::optional<std::uint32_t> axis = read_probe_integer(values[0]);
    const std::optional<std::uint32_t> flag = read_probe_integer(values[1]);
    if (!axis || !flag) return false;
    // The size check above makes this subspan valid, though it may be empty. The value must be
    // readable even when the flag is not 1, otherwise the row counts as unrecognised and not as
    // dropped.
    const std::optional<double> value = value_of(values.subspan(2));
    if (!value) return false;
    if (*flag == 1) out.axis_params.push_back(AxisReading{*param, *axis, *value});
    return true;
}

// Reads one non-empty trimmed line; false when it is no known row.
bool read_row(std::span<const std::string_view> fields, ProbeOutput& out) {
    // Needs at least one field; the caller checks for that first.
    const std::string_view tag = fields[0];
    const Fields values = fields.subspan(1);
    constexpr std::string_view kHeader = "TARN_P1_V";
    if (tag.size() >= kHeader.size() && tag.starts_with(kHeader)) {
        // A header whose version is unreadable still counts as recognised and gives version 0.
        out.version = read_probe_integer(tag.substr(kHeader.size())).value_or(0);
        return true;
    }
    if (tag == "AXES") {
        out.axes = values.empty() ? 0 : read_probe_integer(values[0]).value_or(0);
        return true;
    }
    if (tag == "MODAL") {
        // A later MODAL row replaces an earlier one, while parameter rows accumulate. Fields that
        // are not numbers are skipped, so positions in the list can differ from positions on the
        // line.
        out.modal.clear();
        for (std::string_view field : values) {
            if (const std::optional<double> v = read_probe_decimal(field)) out.modal.push_back(*v);
        }
        return true;
    }
    if (tag == "PRM_NO" || tag == "PRM_YES") {
        out.prm = tag == "PRM_YES";
        return true;
    }
    // Accepted without storing anything, which keeps the row out of the unrecognised list.
    if (tag == "SETTING") return true;
    if (tag == "B_DELTA") {
        out.bare_x1_delta = value_of(values);
        return true;
    }
    if (tag.starts_with("P_")) return read_param_row(tag.substr(2), values, out);
    if (tag.starts_with("A_")) return read_axis_row(tag.substr(2), values, out);
    return false;
}

// Takes the first whole-parameter reading, so with duplicates the earliest row wins; readings of
// single bits are passed over. The pointer refers into probe.params and lasts only as long as that
// vector is unchanged.
const ParamReading* first_param(const ProbeOutput& probe, std::uint32_t param) {
    for (const ParamReading& r : probe.params) {
        if (r.param == param && !r.bit) return &r;
    }
    return nullptr;
}

const AxisReading* first_axis_reading(const ProbeOutput& probe, std::uint32_t param, std::uint32_t axis) {
    for (const AxisReading& r : probe.axis_params) {
        if (r.param == param && r.axis == axis) return &r;
    }
    return nullptr;
}

// The smallest finite value above zero among the readings of a parameter,
// whatever their axis.
std::optional<double> smallest_positive(const ProbeOutput& probe, std::uint32_t param) {
    std::optional<double> best;
    for (const AxisReading& r : probe.axis_params) {
        if (r.param != param || !std::isfinite(r.value) || !(r.value > 0.0)) continue;
        if (!best || r.value < *best) best = r.value;
    }
    return best;
}

// Section "axes", index 0 and key "jerk" give "axes.0.jerk". The index counts from zero, unlike
// the axis numbers in the probe rows.
std::string indexed_path(std::string_view section, std::size_t index, std::string_view key) {
    std::string path(section);
    path += '.';
    path += format_uint(index);
    path += '.';
    path += key;
    return path;
}

// Couples each write to its change record, so no field set through it goes unlisted. It holds a
// reference to the list, which must outlive it. A write is recorded even when the new value equals
// the old one.
class ChangeWriter {
public:
    explicit ChangeWriter(std::vector<ProbeChange>& changes) : changes_(changes) {}
    void set(double& field, double value, std::string path, std::uint32_t param) {
        // The record must be made before the assignment, because it copies the old value out of
        // the field.
        changes_.push_back(ProbeChange{std::move(path), field, value, param});
        field = value;
    }

private:
    std::vector<ProbeChange>& changes_;
};

void apply_axes(const ProbeOutput& probe, Machine& m, ChangeWriter& w) {
    const ParamReading* bell = first_param(probe, 1772);
    for (std::size_t i = 0; i < m.axes.size(); ++i) {
        Axis& axis = m.axes[i];
        // Probe rows number axes from 1, the machine's list from 0.
        const auto n = static_cast<std::uint32_t>(i + 1);
        if (const AxisReading* r = first_axis_reading(probe, 1660, n)) {
            w.set(axis.cut_accel, r->value, indexed_path("axes", i, "cut_accel"), 1660);
        }
        if (const AxisReading* r = first_axis_reading(probe, 1671, n)) {
            w.set(axis.rapid_accel, r->value, indexed_path("axes", i, "rapid_accel"), 1671);
        }
        // 1772 is the time (ms) over which the acceleration is built up.
        if (bell != nullptr && bell->value > 0.0) {
            // Uses cut_accel after the 1660 reading above may have replaced it, so that step must
            // stay first. With cut_accel 2000 and a time of 50 ms, jerk becomes 2000 / 0.05 =
            // 40000. The check for a time above zero prevents a division by zero.
            w.set(axis.jerk, axis.cut_accel / (bell->value / 1000.0), indexed_path("axes", i, "jerk"), 1772);
        }
    }
}

void apply_motion_models(const ProbeOutput& probe, Machine& m, ChangeWriter& w) {
    // The readings are per axis but a model holds a single value, so the smallest positive one is
    // used for every model: 0, 400 and 300 give 300.
    if (const std::optional<double> clamp = smallest_positive(probe, 1735)) {
        for (std::size_t i = 0; i < m.motion_models.size(); ++i) {
            w.set(m.motion_models[i].arc_accel_clamp, *clamp, indexed_path("motion_models", i, "arc_accel_clamp"),
                  1735);
        }
    }
    if (const ParamReading* r = first_param(probe, 1732)) {
        for (std::size_t i = 0; i < m.motion_models.size(); ++i) {
            w.set(m.motion_models[i].arc_min_feedrate, r->value,
                  indexed_path("motion_models", i, "arc_min_feedrate"), 1732);
        }
    }
    // An exact-stop model (corner delta 0) stops at every corner and keeps it.
    if (const std::optional<double> corner = smallest_positive(probe, 1783)) {
        for (std::size_t i = 0; i < m.motion_models.size(); ++i) {
            MotionModel& model = m.motion_models[i];
            if (!(model.corner_axis_velocity_delta > 0.0)) continue;
            w.set(model.corner_axis_velocity_delta, *corner,
                  indexed_path("motion_models", i, "corner_axis_velocity_delta"), 1783);
        }
    }
}

void apply_canned(const ProbeOutput& probe, Machine& m, ChangeWriter& w) {
    if (const ParamReading* r = first_param(probe, 5115)) {
        w.set(m.canned.peck_clearance, r->value, "canned.peck_clearance", 5115);
    }
    if (const ParamReading* r = first_param(probe, 5114)) {
        w.set(m.canned.high_speed_retract, r->value, "canned.high_speed_retract", 5114);
    }
}

// Rotary axis centres: the first work-side rotary joint turns about P, the
// second about P + Q. Only real differences are listed.
void apply_pivots(const ProbeOutput& probe, Machine& m, std::vector<ProbeChange>& changes) {
    if (!m.kinematics) return;
    const ParamReading* p[3] = {first_param(probe, 19700), first_param(probe, 19701), first_param(probe, 19702)};
    // A pivot needs all three coordinates; with one missing, no joint is changed.
    if (p[0] == nullptr || p[1] == nullptr || p[2] == nullptr) return;
    const ParamReading* q[3] = {first_param(probe, 19703), first_param(probe, 19704), first_param(probe, 19705)};
    const bool have_q = q[0] != nullptr && q[1] != nullptr && q[2] != nullptr;
    static constexpr std::string_view kKeys[3] = {"pivot_x", "pivot_y", "pivot_z"};

    int work_rotaries = 0;
    // The path uses j, the place in the whole joint list, while work_rotaries counts only matching
    // joints and ends the loop after two.
    for (std::size_t j = 0; j < m.kinematics->joints.size() && work_rotaries < 2; ++j) {
        Joint& joint = m.kinematics->joints[j];
        RotaryJoint* rotary = std::get_if<RotaryJoint>(&joint.motion);
        if (rotary == nullptr || joint.chain != JointChain::Work) continue;
        for (int c = 0; c < 3; ++c) {
            double value = p[c]->value;
            // Only the second rotary gets the offset, and only if all three Q parts were read;
            // otherwise it uses P alone. With P x = 10 and Q x = 0.5, the first pivot_x is 10 and
            // the second 10.5.
            if (work_rotaries == 1 && have_q) value += q[c]->value;
            if (rotary->pivot[c] != value) {
                changes.push_back(ProbeChange{indexed_path("joint", j, kKeys[c]), rotary->pivot[c], value,
                                              static_cast<std::uint32_t>(19700 + c)});
            }
            rotary->pivot[c] = value;
        }
        ++work_rotaries;
    }
}

}  // namespace

std::optional<double> read_probe_decimal(std::string_view text) { return parse_decimal_or_special(text); }

// Accepts plain digits with one optional leading plus; a minus, a decimal point or an empty text
// gives no value.
std::optional<std::uint32_t> read_probe_integer(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after every digit keeps the 64-bit accumulator from overflowing however long
        // the text is. "4294967295" passes, "4294967296" fails at its last digit.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

ProbeOutput parse_probe_output(std::string_view text) {
    ProbeOutput out;
    // A byte-order mark (editors on the control's PC write one) is no part
    // of the header line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    calibrate_detail::LineCursor cursor(text);
    std::string_view line;
    while (cursor.next(line)) {
        const std::string_view trimmed = trim_white_space(calibrate_detail::strip_line_end(line));
        // The tape marks that open and close every program print as a line
        // of their own; they carry nothing.
        if (trimmed.empty() || trimmed == "%") continue;
        const std::vector<std::string_view> fields = split_white_space(trimmed);
        if (fields.empty() || !read_row(fields, out)) out.unrecognised.emplace_back(trimmed);
    }
    return out;
}

ProbeApplied apply_probe(const ProbeOutput& probe, const Machine& machine) {
    // Works on a copy, so the caller's machine stays as it was.
    ProbeApplied result{machine, {}};
    ChangeWriter writer(result.changes);
    apply_axes(probe, result.machine, writer);
    apply_motion_models(probe, result.machine, writer);
    apply_canned(probe, result.machine, writer);
    apply_pivots(probe, result.machine, result.changes);
    // Parameters read from the control make a template a parameter file (T1);
    // a file whose values were measured (T2, T3) keeps its higher level.
    if (!result.changes.empty() && result.machine.calibration == CalibrationLevel::T0) {
        result.machine.calibration = CalibrationLevel::T1;
    }
    return result;
}

}  // namespace tarn

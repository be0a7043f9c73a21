/*
 * Turns the text of a machine file into a Machine, or into the first error met, and renders such
 * errors for display. parse_machine parses the TOML, refuses unknown top-level keys, then runs the
 * section readers in a fixed order, because later ones need the axes that read_axes has stored.
 * Each section reader checks its key names, then its values against the shared ranges, and returns
 * early through the TARN_CONFIG macros. Optional sections fall back to defaults, while identity,
 * axes and motion models are required. check_value_range applies the same ranges to numbers that
 * did not come from a file.
 */
#include "tarn/config/machine_file.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "config_text.hpp"
#include "schema.hpp"
#include "tarn/config/toml.hpp"
#include "tarn/core/numbers.hpp"

namespace tarn {

using config_detail::cat;
using config_detail::config_error;
using config_detail::optional_number;
using config_detail::quoted;
namespace tx = config_text;

namespace {

// A syntax error of the text, with its line, in every language.
ConfigError syntax_error(const TomlError& error) {
    // The general lead-in has to be the first part, as the parser's parts follow it in the
    // rendered sentence.
    std::vector<MessagePart> parts{config_detail::message_part(tx::kTomlSyntax)};
    for (MessagePart& part : error.display_parts()) parts.push_back(std::move(part));
    // The path is empty because a syntax error belongs to no key; display then prints the text
    // alone.
    return config_error("", std::move(parts));
}

}  // namespace

// An error built without parts has nothing to translate, so its stored message is returned
// whatever the language. With parts, the text is rendered anew on each call and the stored Chinese
// message is not used.
std::string ConfigError::message_in(Lang lang) const {
    if (parts.empty()) return message;
    return render_parts(lang, parts);
}

// Puts the path in front, with an ASCII colon and space for English and a full-width colon
// otherwise. A schema of 2 reads "schema: unsupported file version 2 (this engine reads 1)".
std::string ConfigError::display(Lang lang) const {
    std::string text = message_in(lang);
    if (path.empty()) return text;
    return cat({path, lang == Lang::En ? ": " : "：", text});
}

namespace {

// Has to list each top-level name that some reader looks up, including those used by
// read_kinematics and read_setup_tables, since parse_machine rejects the rest before any reader
// runs. The array size is explicit: a name added without raising it does not compile, and a size
// too large would leave empty names in the list.
constexpr std::array<std::string_view, 18> kTopLevelKeys = {
    "schema",      "id",         "name",         "calibration",     "controller",
    "axes",        "dynamics",   "motion_models", "non_cutting",    "canned",
    "kinematics",  "joint",      "work_offset",  "reference_point", "tool_length",
    "tool_offset", "measured",   "rapid_in_position_time",
};

constexpr std::array<std::string_view, 10> kAxisKeys = {
    "name",        "kind",      "travel_min", "travel_max", "rapid_velocity",
    "cut_velocity_max", "rapid_accel", "cut_accel", "jerk", "corner_velocity_delta",
};

// Apart from set and axis, these are the values a further set may override. Each also appears in
// kAxisKeys, where it gives the axis's own value.
constexpr std::array<std::string_view, 7> kDynamicsKeys = {
    "set", "axis", "rapid_velocity", "cut_velocity_max", "rapid_accel", "cut_accel", "jerk",
};

constexpr std::array<std::string_view, 10> kMotionModelKeys = {
    "name",            "placement",        "cascade",               "lookahead_blocks", "corner_axis_velocity_delta",
    "arc_accel_clamp", "arc_min_feedrate", "block_processing_time", "in_position_check", "in_position_time",
};

constexpr std::array<std::string_view, 4> kNonCuttingKeys = {
    "tool_change", "spindle_accel_rpm_per_s", "spindle_orient", "program_overhead",
};

constexpr std::array<std::string_view, 3> kCannedKeys = {
    "peck_clearance", "high_speed_retract", "tap_return_feed_factor",
};

constexpr std::array<std::string_view, 1> kMeasuredKeys = {"key"};

// The one accepted version, compared for equality: both older and newer numbers are refused. It
// also fills {supported} in the error text.
constexpr std::int64_t kSchemaVersion = 1;

// Each kind of value and the range a real machine stays well within (every
// shipped machine by a factor of 15 or more).
using Shape = ValueRange::Shape;
constexpr ValueRange kVelocity{1.0, 1e6, Shape::Closed, "mm/min"};
constexpr ValueRange kCornerStep{0.0, 1e6, Shape::Closed, "mm/min"};
// Same upper limit as kCornerStep, but 0 is excluded here. An axis that wants no value of its own
// leaves the key out instead of writing 0.
constexpr ValueRange kCornerDelta{0.0, 1e6, Shape::AboveZero, "mm/min"};
constexpr ValueRange kAccel{1.0, 1e6, Shape::Closed, "mm/s²"};
// Zero is a permitted value beside the range from 1 to 1e9, so 0 and 1 are accepted and 0.5 is
// not.
constexpr ValueRange kJerk{1.0, 1e9, Shape::OrZero, "mm/s³"};
// Shared by block_processing_time, in_position_time and rapid_in_position_time, so changing a
// limit here moves all three.
constexpr ValueRange kSettling{0.0, 1.0, Shape::Closed, {}, true};
constexpr ValueRange kEvent{0.0, 3600.0, Shape::Closed, {}, true};
constexpr ValueRange kOverhead{0.0, 86400.0, Shape::Closed, {}, true};
constexpr ValueRange kSpindleAccel{1.0, 1e6, Shape::OrZero, "rpm/s"};
constexpr ValueRange kCannedLength{0.0, 1000.0, Shape::Closed, "mm"};
constexpr ValueRange kFeedFactor{0.01, 100.0, Shape::Closed};

// The getter of one kind, in the shape optional_number takes.
struct InRange {
    // A reference, not a copy, so the range must outlive the getter. The constants above do, as
    // they last for the whole program. The object exists because optional_number calls its getter
    // with three arguments, while required_in_range needs the range as a fourth.
    const ValueRange& range;
    ConfigResult<double> operator()(const TomlTable& table, std::string_view key, std::string_view path) const {
        return required_in_range(table, key, path, range);
    }
};

// Compares ranges directly instead of calling isalpha, so the answer does not depend on the locale
// and bytes above 127 are simply not letters.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Changes a to z only and returns other characters as they are. For x the sum is 120 - 97 + 65 =
// 88, which is X.
std::uint8_t upper_letter(char c) {
    return static_cast<std::uint8_t>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

// Builds one axis from entry i of [[axes]]; i serves only to name the entry in error paths.
// Nothing here looks at other axes, so repeated letters are left to check_unique_letters.
ConfigResult<Axis> read_axis(const TomlTable& table, std::size_t i) {
    const auto path = [i](std::string_view key) { return array_key_path("axes", i, key); };
    // Key names are checked before any value is read, so a misspelt "knid" is reported as unknown
    // rather than as a missing "kind".
    TARN_CONFIG_CHECK(check_known_keys(table, cat({"axes[", format_uint(i), "]"}), kAxisKeys));

    Axis axis;
    TARN_CONFIG_TRY(name, required_string(table, "name", path("name")));
    // The size is in bytes, so a letter outside ASCII, two or more bytes in UTF-8, fails on its
    // length. The length test comes first because name[0] is meaningful only once there is a
    // character.
    if (name.size() != 1 || !is_ascii_letter(name[0])) {
        return config_error(path("name"), tx::kAxisName);
    }
    // Stored as a capital, so "x" and "X" in the file are the same axis from here on.
    axis.letter = upper_letter(name[0]);

    TARN_CONFIG_TRY(kind, required_string(table, "kind", path("kind")));
    if (kind == "linear") {
        axis.kind = AxisKind::Linear;
    } else if (kind == "rotary") {
        axis.kind = AxisKind::Rotary;
    } else {
        return config_error(path("kind"), tx::kAxisKind, {{"kind", quoted(kind)}});
    }

    TARN_CONFIG_TRY(travel_min, required_number(table, "travel_min", path("travel_min")));
    TARN_CONFIG_TRY(travel_max, required_number(table, "travel_max", path("travel_max")));
    // Written so that NaN fails too; infinite limits stay allowed.
    if (!(travel_min < travel_max)) {
        // Equal limits end up here too: -500 and 0 pass, 0 and 0 do not. The error is placed on
        // travel_max, with both numbers in the text.
        return config_error(path("travel_max"), tx::kTravelOrder,
                            {{"min", format_shortest_short(travel_min)}, {"max", format_shortest_short(travel_max)}});
    }
    axis.travel_min = travel_min;
    axis.travel_max = travel_max;

    TARN_CONFIG_TRY(rapid_velocity, required_in_range(table, "rapid_velocity", path("rapid_velocity"), kVelocity));
    TARN_CONFIG_TRY(cut_velocity_max, required_in_range(table, "cut_velocity_max", path("cut_velocity_max"), kVelocity));
    TARN_CONFIG_TRY(rapid_accel, required_in_range(table, "rapid_accel", path("rapid_accel"), kAccel));
    TARN_CONFIG_TRY(cut_accel, required_in_range(table, "cut_accel", path("cut_accel"), kAccel));
    TARN_CONFIG_TRY(jerk, required_in_range(table, "jerk", path("jerk"), kJerk));
    axis.rapid_velocity = rapid_velocity;
    axis.cut_velocity_max = cut_velocity_max;
    axis.rapid_accel = rapid_accel;
    axis.cut_accel = cut_accel;
    axis.jerk = jerk;

    // No numeric fallback is used here. Without the key the member stays as Axis initialises it,
    // so "not given" does not get mixed up with a number from the file.
    if (table.find("corner_velocity_delta") != nullptr) {
        TARN_CONFIG_TRY(delta, required_in_range(table, "corner_velocity_delta", path("corner_velocity_delta"), kCornerDelta));
        axis.corner_velocity_delta = delta;
    }
    return axis;
}

// Adds the further acceleration sets to axes that are already read, modifying them in place. A
// file without [[dynamics]] is fine and leaves the axes untouched. The vector must not grow during
// the loop, because `axis` and `slot` point into it.
ConfigResult<Unit> read_dynamics(const TomlTable& root, std::vector<Axis>& axes) {
    const TomlValue* entry = root.find("dynamics");
    if (entry == nullptr) return Unit{};
    const std::vector<TomlTable>* tables = entry->as_table_array();
    if (tables == nullptr) return config_error("dynamics", tx::kNotTableArray, {{"name", "dynamics"}});

    for (std::size_t i = 0; i < tables->size(); ++i) {
        const TomlTable& table = (*tables)[i];
        const auto path = [i](std::string_view key) { return array_key_path("dynamics", i, key); };
        TARN_CONFIG_CHECK(check_known_keys(table, cat({"dynamics[", format_uint(i), "]"}), kDynamicsKeys));

        TARN_CONFIG_TRY(set, required_integer(table, "set", path("set")));
        // Must come before the subtraction below: a set of 1 or less would turn into a huge index
        // once cast to an unsigned type.
        if (set < 2 || set > kLastDynamicsSet) {
            return config_error(path("set"), tx::kDynamicsSet,
                                {{"last", format_uint(kLastDynamicsSet)}, {"set", format_int(set)}});
        }

        TARN_CONFIG_TRY(axis_text, required_string(table, "axis", path("axis")));
        Axis* axis = nullptr;
        if (axis_text.size() == 1) {
            for (Axis& candidate : axes) {
                // An exact comparison with the stored capital, so the axis is named "X" here even
                // when [[axes]] spelled it "x".
                if (candidate.letter == static_cast<std::uint8_t>(axis_text[0])) {
                    axis = &candidate;
                    break;
                }
            }
        }
        if (axis == nullptr) {
            return config_error(path("axis"), tx::kDynamicsAxis, {{"axis", quoted(axis_text)}});
        }
        // Set 1 is the axis's own values and has no slot, hence the shift by two: set 2 goes to
        // index 0 and set 8 to index 6.
        std::optional<DynamicsSet>& slot = axis->dynamics[static_cast<std::size_t>(set - 2)];
        // A filled slot means that an earlier entry gave the same set for the same axis. Without
        // this test the later entry would overwrite it unnoticed.
        if (slot) {
            return config_error(path("set"), tx::kDynamicsTwice, {{"axis", quoted(axis_text)}, {"set", format_int(set)}});
        }

        // Starts from the axis's own values, so a set needs to list only what differs. If the axis
        // has rapid_accel 3000 and the entry gives only cut_accel = 1500, the set keeps 3000 and
        // takes 1500.
        DynamicsSet values = axis->own_dynamics();
        TARN_CONFIG_TRY(jerk, optional_number(table, "jerk", path("jerk"), values.jerk, InRange{kJerk}));
        TARN_CONFIG_TRY(rapid_velocity, optional_number(table, "rapid_velocity", path("rapid_velocity"),
                                                 values.rapid_velocity, InRange{kVelocity}));
        TARN_CONFIG_TRY(cut_velocity_max, optional_number(table, "cut_velocity_max", path("cut_velocity_max"),
                                                   values.cut_velocity_max, InRange{kVelocity}));
        TARN_CONFIG_TRY(rapid_accel,
                 optional_number(table, "rapid_accel", path("rapid_accel"), values.rapid_accel, InRange{kAccel}));
        TARN_CONFIG_TRY(cut_accel, optional_number(table, "cut_accel", path("cut_accel"), values.cut_accel, InRange{kAccel}));
        values.jerk = jerk;
        values.rapid_velocity = rapid_velocity;
        values.cut_velocity_max = cut_velocity_max;
        values.rapid_accel = rapid_accel;
        values.cut_accel = cut_accel;
        // Filled only after all five values have passed, since the slot being occupied is what
        // marks a set as given.
        slot = values;
    }
    return Unit{};
}

ConfigResult<MotionModel> read_motion_model(const TomlTable& table, std::size_t i) {
    const auto path = [i](std::string_view key) { return array_key_path("motion_models", i, key); };
    TARN_CONFIG_CHECK(check_known_keys(table, cat({"motion_models[", format_uint(i), "]"}), kMotionModelKeys));

    MotionModel model;
    TARN_CONFIG_TRY(cascade, required_integer(table, "cascade", path("cascade")));
    // Checked on the full integer before narrowing to eight bits; otherwise 257 would be cut down
    // to 1 and accepted.
    if (cascade < 1 || cascade > 3) {
        return config_error(path("cascade"), tx::kCascade, {{"value", format_int(cascade)}});
    }
    model.cascade = static_cast<std::uint8_t>(cascade);

    TARN_CONFIG_TRY(lookahead, required_integer(table, "lookahead_blocks", path("lookahead_blocks")));
    if (lookahead < 1) return config_error(path("lookahead_blocks"), tx::kLookahead);
    // The test above makes the count at least 1, so the cast to unsigned cannot wrap a negative
    // number into an enormous look-ahead.
    model.lookahead_blocks = static_cast<std::uint64_t>(lookahead);

    TARN_CONFIG_TRY(corner, required_in_range(table, "corner_axis_velocity_delta", path("corner_axis_velocity_delta"), kCornerStep));
    TARN_CONFIG_TRY(clamp, required_in_range(table, "arc_accel_clamp", path("arc_accel_clamp"), kAccel));
    TARN_CONFIG_TRY(min_feed, required_in_range(table, "arc_min_feedrate", path("arc_min_feedrate"), kCornerStep));
    TARN_CONFIG_TRY(block_time, required_in_range(table, "block_processing_time", path("block_processing_time"), kSettling));
    TARN_CONFIG_TRY(check, required_bool(table, "in_position_check", path("in_position_check")));
    TARN_CONFIG_TRY(in_position_time, required_in_range(table, "in_position_time", path("in_position_time"), kSettling));
    model.corner_axis_velocity_delta = corner;
    model.arc_accel_clamp = clamp;
    model.arc_min_feedrate = min_feed;
    model.block_processing_time = block_time;
    model.in_position_check = check;
    model.in_position_time = in_position_time;
    return model;
}

// Returns the defaults of NonCutting when the section is absent. When it is present, each missing
// key falls back to the value `out` already holds, so the defaults are not repeated here.
ConfigResult<NonCutting> read_non_cutting(const TomlTable& root) {
    NonCutting out;
    const TomlValue* entry = root.find("non_cutting");
    if (entry == nullptr) return out;
    const TomlTable* table = entry->as_table();
    if (table == nullptr) return config_error("non_cutting", tx::kNotTable);
    // A removed key gets its own explanation rather than the unknown-key one.
    if (table->find("coolant") != nullptr) {
        // Has to be tested before check_known_keys, which would otherwise reject coolant first
        // with the general text.
        return config_error("non_cutting.coolant", tx::kCoolantRemoved);
    }
    TARN_CONFIG_CHECK(check_known_keys(*table, "non_cutting", kNonCuttingKeys));
    TARN_CONFIG_TRY(tool_change, optional_number(*table, "tool_change", "non_cutting.tool_change", out.tool_change, InRange{kEvent}));
    TARN_CONFIG_TRY(spindle_accel, optional_number(*table, "spindle_accel_rpm_per_s", "non_cutting.spindle_accel_rpm_per_s",
                                            out.spindle_accel_rpm_per_s, InRange{kSpindleAccel}));
    TARN_CONFIG_TRY(spindle_orient, optional_number(*table, "spindle_orient", "non_cutting.spindle_orient",
                                             out.spindle_orient, InRange{kEvent}));
    TARN_CONFIG_TRY(overhead, optional_number(*table, "program_overhead", "non_cutting.program_overhead",
                                       out.program_overhead, InRange{kOverhead}));
    out.tool_change = tool_change;
    out.spindle_accel_rpm_per_s = spindle_accel;
    out.spindle_orient = spindle_orient;
    out.program_overhead = overhead;
    return out;
}

ConfigResult<CannedSettings> read_canned(const TomlTable& root) {
    CannedSettings out;
    const TomlValue* entry = root.find("canned");
    if (entry == nullptr) return out;
    const TomlTable* table = entry->as_table();
    if (table == nullptr) return config_error("canned", tx::kNotTable);
    // All keys of this section are optional, so this check is what catches a misspelt one; the
    // getters would just find the key absent and use the default.
    TARN_CONFIG_CHECK(check_known_keys(*table, "canned", kCannedKeys));
    TARN_CONFIG_TRY(peck, optional_number(*table, "peck_clearance", "canned.peck_clearance", out.peck_clearance, InRange{kCannedLength}));
    TARN_CONFIG_TRY(retract, optional_number(*table, "high_speed_retract", "canned.high_speed_retract",
                                      out.high_speed_retract, InRange{kCannedLength}));
    TARN_CONFIG_TRY(factor, optional_number(*table, "tap_return_feed_factor", "canned.tap_return_feed_factor",
                                     out.tap_return_feed_factor, InRange{kFeedFactor}));
    out.peck_clearance = peck;
    out.high_speed_retract = retract;
    out.tap_return_feed_factor = factor;
    return out;
}

// Collects the `key` strings of [[measured]] in file order. An absent section gives an empty list.
// The strings are not compared with actual settings or with each other here.
ConfigResult<std::vector<std::string>> read_measured(const TomlTable& root) {
    std::vector<std::string> out;
    const TomlValue* entry = root.find("measured");
    if (entry == nullptr) return out;
    const std::vector<TomlTable>* tables = entry->as_table_array();
    if (tables == nullptr) return config_error("measured", tx::kNotArray, {{"name", "measured"}});
    out.reserve(tables->size());
    for (std::size_t i = 0; i < tables->size(); ++i) {
        const TomlTable& table = (*tables)[i];
        TARN_CONFIG_CHECK(check_known_keys(table, cat({"measured[", format_uint(i), "]"}), kMeasuredKeys));
        TARN_CONFIG_TRY(key, required_string(table, "key", array_key_path("measured", i, "key")));
        // `key` is a reference into the result object made by the macro, so the move takes the
        // string out of it without copying.
        out.push_back(std::move(key));
    }
    return out;
}

ConfigResult<CalibrationLevel> read_calibration(const TomlTable& root) {
    TARN_CONFIG_TRY(text, required_string(root, "calibration", "calibration"));
    static constexpr std::array<std::string_view, 4> kLevels = {"T0", "T1", "T2", "T3"};
    for (std::size_t i = 0; i < kLevels.size(); ++i) {
        // The position in kLevels is cast straight to the enumeration, so "T2" becomes the value
        // 2. CalibrationLevel must therefore number its levels 0 to 3 in this order. The match is
        // exact, and "t2" is refused.
        if (text == kLevels[i]) return static_cast<CalibrationLevel>(i);
    }
    return config_error("calibration", tx::kCalibration, {{"value", quoted(text)}});
}

// The format version, the machine's id and name, and its calibration level.
ConfigResult<Unit> read_identity(const TomlTable& root, Machine& machine) {
    TARN_CONFIG_TRY(schema, required_integer(root, "schema", "schema"));
    // Compared before id, name and calibration are read, so a wrong version is reported ahead of
    // trouble in those fields.
    if (schema != kSchemaVersion) {
        return config_error("schema", tx::kSchema,
                            {{"schema", format_int(schema)}, {"supported", format_int(kSchemaVersion)}});
    }
    TARN_CONFIG_TRY(id, required_string(root, "id", "id"));
    TARN_CONFIG_TRY(name, required_string(root, "name", "name"));
    TARN_CONFIG_TRY(calibration, read_calibration(root));
    // The machine is filled only once all fields have been read, so a failure in any of them
    // leaves it untouched.
    machine.id = std::move(id);
    machine.name = std::move(name);
    machine.calibration = calibration;
    return Unit{};
}

// The declared controller, optional; a section of that name counts as absent.
ConfigResult<Unit> read_controller(const TomlTable& root, Machine& machine) {
    if (const TomlValue* controller = root.find("controller")) {
        if (const TomlScalar* scalar = controller->as_scalar()) {
            const std::string* word = scalar->as_string();
            if (word == nullptr) return config_error("controller", tx::kMustBeString);
            // Stored in lower case, so "ABC" and "abc" give the same word and later comparisons
            // need only one spelling. No list of known controllers is consulted.
            machine.controller = config_detail::ascii_lower(*word);
        }
    }
    return Unit{};
}

// The axes, at least one.
ConfigResult<Unit> read_axes(const TomlTable& root, Machine& machine) {
    // Three failures are told apart: the key is absent, it is something other than [[axes]]
    // tables, or the array is empty. Past these tests there is at least one axis, on which the
    // later steps can rely.
    const TomlValue* axes_entry = root.find("axes");
    if (axes_entry == nullptr) return config_error("axes", tx::kNoAxes);
    const std::vector<TomlTable>* axis_tables = axes_entry->as_table_array();
    if (axis_tables == nullptr) return config_error("axes", tx::kNotTableArray, {{"name", "axes"}});
    if (axis_tables->empty()) return config_error("axes", tx::kEmptyAxes);
    machine.axes.reserve(axis_tables->size());
    for (std::size_t i = 0; i < axis_tables->size(); ++i) {
        TARN_CONFIG_TRY(axis, read_axis((*axis_tables)[i], i));
        machine.axes.push_back(axis);
    }
    return Unit{};
}

// No axis letter twice. With 52 possible letters a repeat shows up within
// the first 53 axes, so this stays cheap for any file.
ConfigResult<Unit> check_unique_letters(const TomlTable&, Machine& machine) {
    const std::vector<Axis>& axes = machine.axes;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        for (std::size_t j = i + 1; j < axes.size(); ++j) {
            // read_axis has stored capitals, so "x" and "X" collide here. The error's path names
            // the later axis and its text the earlier one.
            if (axes[j].letter == axes[i].letter) {
                const char letter[1] = {static_cast<char>(axes[i].letter)};
                return config_error(array_key_path("axes", j, "name"), tx::kAxisTwice,
                                    {{"letter", std::string_view(letter, 1)}, {"index", format_uint(i)}});
            }
        }
    }
    return Unit{};
}

// The acceleration sets 2 to 8 of the axes.
ConfigResult<Unit> read_axis_dynamics(const TomlTable& root, Machine& machine) {
    return read_dynamics(root, machine.axes);
}

// The motion models, at least one.
ConfigResult<Unit> read_motion_models(const TomlTable& root, Machine& machine) {
    const TomlValue* models_entry = root.find("motion_models");
    if (models_entry == nullptr) {
        return config_error("motion_models", tx::kNoModels);
    }
    const std::vector<TomlTable>* model_tables = models_entry->as_table_array();
    if (model_tables == nullptr) return config_error("motion_models", tx::kNotArray, {{"name", "motion_models"}});
    if (model_tables->empty()) return config_error("motion_models", tx::kEmptyModels);
    machine.motion_models.reserve(model_tables->size());
    for (std::size_t i = 0; i < model_tables->size(); ++i) {
        TARN_CONFIG_TRY(model, read_motion_model((*model_tables)[i], i));
        // Appended in file order, which must be kept because index 0 is the default mode.
        machine.motion_models.push_back(model);
    }
    return Unit{};
}

// The kind of each key with a range, for values computed outside the reader.
struct KeyRange {
    std::string_view key;
    const ValueRange* range;
};
// Pairs bare key names with the very constants the readers use, so both ways of checking share
// their limits. A new key with a range has to be entered here as well, or check_value_range will
// let any value of it through.
constexpr KeyRange kKeyRanges[] = {
    {"rapid_velocity", &kVelocity},
    {"cut_velocity_max", &kVelocity},
    {"corner_velocity_delta", &kCornerDelta},
    {"corner_axis_velocity_delta", &kCornerStep},
    {"arc_min_feedrate", &kCornerStep},
    {"rapid_accel", &kAccel},
    {"cut_accel", &kAccel},
    {"arc_accel_clamp", &kAccel},
    {"jerk", &kJerk},
    {"block_processing_time", &kSettling},
    {"in_position_time", &kSettling},
    {"rapid_in_position_time", &kSettling},
    {"tool_change", &kEvent},
    {"spindle_orient", &kEvent},
    {"program_overhead", &kOverhead},
    {"spindle_accel_rpm_per_s", &kSpindleAccel},
    {"peck_clearance", &kCannedLength},
    {"high_speed_retract", &kCannedLength},
    {"tap_return_feed_factor", &kFeedFactor},
};

}  // namespace

// Looks the range up by the bare key; the path serves only to place the error. A key that is not
// in the table, such as travel_min, has no range here and passes with any value.
ConfigResult<Unit> check_value_range(std::string_view path, std::string_view key, double value) {
    for (const KeyRange& entry : kKeyRanges) {
        if (entry.key != key) continue;
        if (in_range(value, *entry.range)) return Unit{};
        return range_error(path, 0, *entry.range, value);
    }
    return Unit{};
}

ConfigResult<Machine> parse_machine(std::string_view text) {
    // The document owns the parsed tables and `root` only refers to them, so it has to stay alive
    // until the last reader is done.
    auto document = parse_toml(text);
    if (!document) return syntax_error(document.error());
    const TomlTable& root = document.value();
    // No unknown top-level keys or sections.
    TARN_CONFIG_CHECK(check_known_keys(root, "", kTopLevelKeys));

    Machine machine;
    using Step = ConfigResult<Unit> (*)(const TomlTable&, Machine&);
    // The order matters: read_axis_dynamics writes into the axes that read_axes created. Sharing
    // one signature lets the steps stand in a list, which is why check_unique_letters takes a
    // table it does not use. The first failing step ends the parse, so a caller gets one error at
    // a time.
    for (const Step step : {read_identity, read_controller, read_axes, read_axis_dynamics, check_unique_letters,
                            read_motion_models}) {
        TARN_CONFIG_CHECK(step(root, machine));
    }

    TARN_CONFIG_TRY(non_cutting, read_non_cutting(root));
    TARN_CONFIG_TRY(canned, read_canned(root));
    machine.non_cutting = non_cutting;
    machine.canned = canned;
    // Runs after the steps above because it, like read_setup_tables, is given the finished axes,
    // whose letters are known by now to be unique.
    TARN_CONFIG_TRY(kinematics, read_kinematics(root, machine.axes));
    TARN_CONFIG_TRY(setup, read_setup_tables(root, machine.axes));
    machine.kinematics = std::move(kinematics);
    machine.setup = std::move(setup);
    TARN_CONFIG_TRY(measured, read_measured(root));
    machine.measured = std::move(measured);
    // The settling time at the end of every rapid move.
    TARN_CONFIG_TRY(settle, optional_number(root, "rapid_in_position_time", "rapid_in_position_time", 0.0, InRange{kSettling}));
    // Without the key this is 0.0. It is a top-level key, so in TOML it has to stand before the
    // first section header; further down it would belong to that section.
    machine.rapid_in_position_time = settle;
    return machine;
}

}  // namespace tarn

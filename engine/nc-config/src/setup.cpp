// The kinematic chain ([kinematics], [[joint]]) and the setup tables
// ([[work_offset]], [[reference_point]], [[tool_length]], [[tool_offset]]).

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "config_text.hpp"
#include "schema.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"

namespace tarn {

using config_detail::cat;
using config_detail::config_error;
using config_detail::quoted;
namespace tx = config_text;

namespace {

// Used both as the known-key list and as the read order for the spindle vector, so the entries
// must stay in x, y, z order.
constexpr std::array<std::string_view, 3> kKinematicsKeys = {"spindle_dir_x", "spindle_dir_y", "spindle_dir_z"};
// Holds the keys of all the joint kinds together. A key that is known but does not fit the kind,
// such as a pivot on a linear joint, passes the known-key check and is refused later in
// read_joint.
constexpr std::array<std::string_view, 9> kJointKeys = {
    "chain", "kind", "axis", "dir_x", "dir_y", "dir_z", "pivot_x", "pivot_y", "pivot_z",
};
constexpr std::array<std::string_view, 7> kWorkOffsetKeys = {"code", "x", "y", "z", "a", "b", "c"};
constexpr std::array<std::string_view, 7> kReferencePointKeys = {"index", "x", "y", "z", "a", "b", "c"};
constexpr std::array<std::string_view, 2> kToolLengthKeys = {"h", "length"};
constexpr std::array<std::string_view, 3> kToolOffsetKeys = {"tool", "d", "length"};

// Below this a direction has no usable orientation.
constexpr double kZeroLength = 1e-12;

// Both limits fit in 16 bits, which the casts to std::uint16_t in the tool readers rely on.
// Raising either above 65535 would make those casts drop high bits.
constexpr std::int64_t kMaxH = 400;
constexpr std::int64_t kMaxD = 32000;

// The position counts from zero, so the third [[joint]] table is reported as "joint[2]".
std::string table_prefix(std::string_view array, std::size_t position) {
    return cat({array, "[", format_uint(position), "]"});
}

// A number that must be finite (directions, offsets, lengths).
ConfigResult<double> finite_number(const TomlTable& table, std::string_view key, std::string_view path) {
    // TOML can spell inf and nan as floats, and required_number lets them through, so they have to
    // be stopped here before they reach any arithmetic.
    auto value = required_number(table, key, path);
    if (!value) return value;
    if (!std::isfinite(*value)) return config_error(path, tx::kFinite, {{"value", format_shortest_short(*value)}});
    return value;
}

// Euclidean length of a finite vector, without overflow for huge components.
double vector_length(const Vec3& v) {
    // The plain formula serves ordinary vectors. Only when squaring overflows does the scaled form
    // run: for (3e200, 4e200, 0) the squares are infinite, scale is 4e200, the scaled parts are
    // 0.75 and 1, their root is 1.25, and the result is 5e200. An infinite sum needs a huge
    // component, so scale cannot be zero here.
    const double plain = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (std::isfinite(plain)) return plain;
    const double scale = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
    const double x = v[0] / scale;
    const double y = v[1] / scale;
    const double z = v[2] / scale;
    return scale * std::sqrt(x * x + y * y + z * z);
}

// The caller must have refused a length below kZeroLength first, since there is no test for a zero
// divisor here.
Vec3 divided(const Vec3& v, double length) { return Vec3{v[0] / length, v[1] / length, v[2] / length}; }

// Three finite components read from `keys`, each at path prefix.key.
ConfigResult<Vec3> read_vector(const TomlTable& table, std::string_view prefix,
                               const std::array<std::string_view, 3>& keys) {
    Vec3 v{};
    for (std::size_t k = 0; k < 3; ++k) {
        TARN_CONFIG_TRY(component, finite_number(table, keys[k], cat({prefix, ".", keys[k]})));
        v[k] = component;
    }
    return v;
}

// The first of `keys` present in the table, if any.
std::optional<std::string_view> first_present(const TomlTable& table, std::initializer_list<std::string_view> keys) {
    // The order of the list decides which key an error names when several are present. This asks
    // only whether the key exists, whatever its value, so a section under that name counts as
    // present, unlike in the typed getters.
    for (std::string_view key : keys) {
        if (table.find(key) != nullptr) return key;
    }
    return std::nullopt;
}

// The `name` of an [[axes]] table as written in the file, if it is a string.
const std::string* written_axis_name(const TomlTable& axis_table) {
    const TomlValue* value = axis_table.find("name");
    const TomlScalar* scalar = value != nullptr ? value->as_scalar() : nullptr;
    return scalar != nullptr ? scalar->as_string() : nullptr;
}

// Reads one [[joint]] table in a fixed order: known keys, chain, direction, kind, then whatever
// the kind needs. With several mistakes in a table, this order settles which one is reported.
// `root` is needed only to look up the axis name.
ConfigResult<Joint> read_joint(const TomlTable& table, std::size_t i, const TomlTable& root) {
    const std::string prefix = table_prefix("joint", i);
    const auto path = [&prefix](std::string_view key) { return cat({prefix, ".", key}); };
    TARN_CONFIG_CHECK(check_known_keys(table, prefix, kJointKeys));

    Joint joint;
    TARN_CONFIG_TRY(chain, required_string(table, "chain", path("chain")));
    if (chain == "tool") {
        joint.chain = JointChain::Tool;
    } else if (chain == "work") {
        joint.chain = JointChain::Work;
    } else {
        return config_error(path("chain"), tx::kChain, {{"value", quoted(chain)}});
    }

    // Read before the kind is known because all three kinds need the same three keys. A zero
    // vector passes at this point, and each kind decides below whether it allows one.
    TARN_CONFIG_TRY(vector, read_vector(table, prefix, {"dir_x", "dir_y", "dir_z"}));

    TARN_CONFIG_TRY(kind, required_string(table, "kind", path("kind")));
    // An offset joint keeps the vector as written, not normalized, because its length is part of
    // the value: (0, 0, 150) must stay 150 long. For the same reason a zero vector is accepted. An
    // axis or pivot key is an error, not silently ignored.
    if (kind == "offset") {
        if (const auto extra = first_present(table, {"axis", "pivot_x", "pivot_y", "pivot_z"})) {
            return config_error(path(*extra), tx::kOffsetHasAxis);
        }
        joint.motion = OffsetJoint{vector};
        return joint;
    }
    // Refusing other kinds here means that whatever gets past the linear branch below must be
    // rotary. A new kind has to be added to this test and given its own branch.
    if (kind != "linear" && kind != "rotary") {
        return config_error(path("kind"), tx::kJointKind, {{"kind", quoted(kind)}});
    }

    TARN_CONFIG_TRY(axis, resolve_joint_axis(table, prefix, root));
    const double length = vector_length(vector);
    if (kind == "linear") {
        // The negated comparison would also refuse a NaN length, which a plain `length <
        // kZeroLength` would let through. The check must come before the division that makes the
        // unit vector.
        if (!(length >= kZeroLength)) return config_error(path("dir_x"), tx::kLinearZero);
        if (const auto extra = first_present(table, {"pivot_x", "pivot_y", "pivot_z"})) {
            return config_error(path(*extra), tx::kLinearPivot);
        }
        // The direction is stored with unit length, so (0, 0, 2) and (0, 0, 1) describe the same
        // joint.
        joint.motion = LinearJoint{axis, divided(vector, length)};
        return joint;
    }

    if (!(length >= kZeroLength)) return config_error(path("dir_x"), tx::kRotaryZero);
    RotaryJoint rotary{axis, divided(vector, length), Vec3{0.0, 0.0, 0.0}};
    static constexpr std::array<std::string_view, 3> kPivotKeys = {"pivot_x", "pivot_y", "pivot_z"};
    for (std::size_t k = 0; k < 3; ++k) {
        // Each pivot coordinate is optional and stays 0.0 when absent, so a table with only
        // pivot_z = 50 gives (0, 0, 50). A coordinate that is present must still be a finite
        // number.
        if (table.find(kPivotKeys[k]) == nullptr) continue;
        TARN_CONFIG_TRY(coordinate, finite_number(table, kPivotKeys[k], path(kPivotKeys[k])));
        rotary.pivot[k] = coordinate;
    }
    joint.motion = rotary;
    return joint;
}

}  // namespace

// Returns the position of the matching table within [[axes]], counted from zero. The raw document
// is searched, so the match is case-sensitive: "x" does not find an axis written as "X".
ConfigResult<std::size_t> resolve_joint_axis(const TomlTable& joint, std::string_view joint_path, const TomlTable& root) {
    const std::string path = cat({joint_path, ".axis"});
    TARN_CONFIG_TRY(axis_text, required_string(joint, "axis", path));

    const TomlValue* axes_entry = root.find("axes");
    const std::vector<TomlTable>* tables = axes_entry != nullptr ? axes_entry->as_table_array() : nullptr;
    // A missing `axes` entry and one that is not an array of tables give the same error, reported
    // at the joint's own axis key.
    if (tables == nullptr) return config_error(path, tx::kNoAxesTable);

    for (std::size_t i = 0; i < tables->size(); ++i) {
        const std::string* name = written_axis_name((*tables)[i]);
        // An axis table without a string name is skipped but still counted, so the returned index
        // remains its place in the file. If two tables share a name, the first wins.
        if (name != nullptr && *name == axis_text) return i;
    }
    const std::string names = joined(*tables, "、", [](const auto& table) {
        const std::string* name = written_axis_name(table);
        return name != nullptr ? std::string_view(*name) : std::string_view();
    });
    return config_error(path, tx::kNoSuchAxis, {{"axis", quoted(axis_text)}, {"names", names}});
}

// Success has two forms: an empty optional when the file describes no chain, and a filled one
// otherwise. A [kinematics] section without joints is an error, while joints without [kinematics]
// are accepted and get the default spindle direction.
ConfigResult<std::optional<Kinematics>> read_kinematics(const TomlTable& root, const std::vector<Axis>& axes) {
    (void)axes;  // joints name axes as written in the file, which only the document keeps
    const TomlValue* kinematics_entry = root.find("kinematics");
    const TomlValue* joint_entry = root.find("joint");
    if (kinematics_entry == nullptr && joint_entry == nullptr) return std::optional<Kinematics>{};
    if (joint_entry == nullptr) {
        return config_error("kinematics", tx::kEmptyChainWithKinematics);
    }
    // The type is tested before emptiness, as the pointer is null when `joint` was written as
    // something other than an array of tables.
    const std::vector<TomlTable>* joint_tables = joint_entry->as_table_array();
    if (joint_tables == nullptr) return config_error("joint", tx::kNotTableArray, {{"name", "joint"}});
    if (joint_tables->empty()) return config_error("joint", tx::kEmptyChain);

    Kinematics kinematics;
    if (kinematics_entry != nullptr) {
        const TomlTable* table = kinematics_entry->as_table();
        if (table == nullptr) return config_error("kinematics", tx::kNotTable);
        TARN_CONFIG_CHECK(check_known_keys(*table, "kinematics", kKinematicsKeys));
        TARN_CONFIG_TRY(dir, read_vector(*table, "kinematics", kKinematicsKeys));
        const double length = vector_length(dir);
        // A zero direction is reported at the section, not at one key, since all three components
        // together are at fault.
        if (!(length >= kZeroLength)) return config_error("kinematics", tx::kSpindleZero);
        kinematics.spindle_dir = divided(dir, length);
    } else {
        // The default points along negative Z and already has unit length, matching the normalized
        // direction stored by the other branch.
        kinematics.spindle_dir = Vec3{0.0, 0.0, -1.0};
    }

    kinematics.joints.reserve(joint_tables->size());
    // Joints are appended in file order, and the loop index also goes into the error paths. The
    // first bad joint ends the read, and the partly built chain is dropped.
    for (std::size_t i = 0; i < joint_tables->size(); ++i) {
        TARN_CONFIG_TRY(joint, read_joint((*joint_tables)[i], i, root));
        kinematics.joints.push_back(joint);
    }
    return std::optional<Kinematics>{std::move(kinematics)};
}

ConfigResult<AxisValues> read_axis_values(const TomlTable& table, std::string_view section, std::size_t position,
                                          const std::vector<Axis>& axes) {
    // kLetters and kKeys are parallel: position k holds the same axis in upper and lower case. Any
    // change to one must be made to the other at the same position.
    static constexpr std::string_view kLetters = "XYZABC";
    static constexpr std::array<std::string_view, 6> kKeys = {"x", "y", "z", "a", "b", "c"};
    // Results are placed by axis position in `axes`, not by letter order. On a machine with axes
    // X, Z, C, the key z lands in values[1] and c in values[2]. A key left out leaves its slot as
    // initialised here.
    AxisValues values{};
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
        if (table.find(kKeys[k]) == nullptr) continue;
        const std::string path = array_key_path(section, position, kKeys[k]);
        // The number is checked before the axis is looked up, so a non-finite value is reported
        // even when the machine has no such axis.
        TARN_CONFIG_TRY(value, finite_number(table, kKeys[k], path));
        std::optional<std::size_t> index;
        for (std::size_t a = 0; a < axes.size(); ++a) {
            if (axes[a].letter == static_cast<std::uint8_t>(kLetters[k])) {
                index = a;
                break;
            }
        }
        // A coordinate for an axis the machine lacks is an error, so a mistyped letter does not
        // vanish unnoticed.
        if (!index) return config_error(path, tx::kNoSuchLetter, {{"axis", kLetters.substr(k, 1)}});
        // A seventh or later axis has no place in the six values.
        if (*index < values.size()) values[*index] = value;
    }
    return values;
}

namespace {

// Has three outcomes: null with `bad` false when the section is absent, null with `bad` true when
// it is not an array of tables, and the tables otherwise. Callers must test `bad` before the
// pointer, or a malformed section would pass for an absent one. The pointer refers into `root`,
// which must outlive its use.
const std::vector<TomlTable>* setup_array(const TomlTable& root, std::string_view name, bool& bad) {
    bad = false;
    const TomlValue* entry = root.find(name);
    if (entry == nullptr) return nullptr;
    const std::vector<TomlTable>* tables = entry->as_table_array();
    bad = tables == nullptr;
    return tables;
}

ConfigError not_array(std::string_view name) { return config_error(name, tx::kNotArray, {{"name", name}}); }

ConfigResult<Unit> read_work_offsets(const TomlTable& root, const std::vector<Axis>& axes, SetupTables& setup) {
    bool bad = false;
    const std::vector<TomlTable>* tables = setup_array(root, "work_offset", bad);
    if (bad) return not_array("work_offset");
    if (tables == nullptr) return Unit{};
    for (std::size_t i = 0; i < tables->size(); ++i) {
        const TomlTable& table = (*tables)[i];
        const std::string prefix = table_prefix("work_offset", i);
        const std::string code_path = cat({prefix, ".code"});
        TARN_CONFIG_CHECK(check_known_keys(table, prefix, kWorkOffsetKeys));
        TARN_CONFIG_TRY(code_text, required_string(table, "code", code_path));
        // Folding to upper case lets "g54" stand for "G54". The duplicate check below works on the
        // resulting slot, so the two spellings also count as the same offset.
        const std::string code = ascii_upper(code_text);
        static constexpr std::array<std::string_view, kWorkOffsetSlots> kCodes = {"G54", "G55", "G56",
                                                                                   "G57", "G58", "G59"};
        // The array size serves as the "not found" mark, as no valid slot can equal it. "G56"
        // gives slot 2, and "G60" leaves the mark in place and is refused.
        std::size_t slot = kCodes.size();
        for (std::size_t s = 0; s < kCodes.size(); ++s) {
            if (code == kCodes[s]) slot = s;
        }
        if (slot == kCodes.size()) {
            return config_error(code_path, tx::kWorkOffsetCode, {{"code", quoted(code)}});
        }
        // A filled slot means an earlier table used the same code. It is refused because otherwise
        // the later table would silently replace the first.
        if (setup.work_offsets[slot]) {
            return config_error(code_path, tx::kWorkOffsetTwice, {{"code", code}});
        }
        TARN_CONFIG_TRY(values, read_axis_values(table, "work_offset", i, axes));
        setup.work_offsets[slot] = values;
    }
    return Unit{};
}

ConfigResult<Unit> read_reference_points(const TomlTable& root, const std::vector<Axis>& axes, SetupTables& setup) {
    bool bad = false;
    const std::vector<TomlTable>* tables = setup_array(root, "reference_point", bad);
    if (bad) return not_array("reference_point");
    if (tables == nullptr) return Unit{};
    for (std::size_t i = 0; i < tables->size(); ++i) {
        const TomlTable& table = (*tables)[i];
        const std::string prefix = table_prefix("reference_point", i);
        const std::string index_path = cat({prefix, ".index"});
        TARN_CONFIG_CHECK(check_known_keys(table, prefix, kReferencePointKeys));
        TARN_CONFIG_TRY(index, required_integer(table, "index", index_path));
        // The range check must precede the subtraction and cast: index 0 would become -1 and then
        // a huge unsigned slot. Index 1 maps to slot 0, and kReferencePointSlots maps to the last
        // slot.
        if (index < 1 || index > static_cast<std::int64_t>(kReferencePointSlots)) {
            return config_error(index_path, tx::kReferenceIndex, {{"index", format_int(index)}});
        }
        const auto slot = static_cast<std::size_t>(index - 1);
        if (setup.reference_points[slot]) {
            return config_error(index_path, tx::kReferenceTwice, {{"index", format_int(index)}});
        }
        TARN_CONFIG_TRY(values, read_axis_values(table, "reference_point", i, axes));
        setup.reference_points[slot] = values;
    }
    return Unit{};
}

ConfigResult<Unit> read_tool_lengths(const TomlTable& root, SetupTables& setup) {
    bool bad = false;
    const std::vector<TomlTable>* tables = setup_array(root, "tool_length", bad);
    if (bad) return not_array("tool_length");
    if (tables == nullptr) return Unit{};
    // The extra bit lets h index the set directly, from 1 to 400, with bit 0 unused. The range
    // check has to come before test() and set(), which throw std::out_of_range for a position
    // beyond the set.
    std::bitset<kMaxH + 1> seen;
    for (std::size_t i = 0; i < tables->size(); ++i) {
        const TomlTable& table = (*tables)[i];
        const std::string prefix = table_prefix("tool_length", i);
        const std::string h_path = cat({prefix, ".h"});
        TARN_CONFIG_CHECK(check_known_keys(table, prefix, kToolLengthKeys));
        TARN_CONFIG_TRY(h, required_integer(table, "h", h_path));
        if (h < 1 || h > kMaxH) {
            return config_error(h_path, tx::kHRange, {{"h", format_int(h)}});
        }
        if (seen.test(static_cast<std::size_t>(h))) return config_error(h_path, tx::kHTwice, {{"h", format_int(h)}});
        seen.set(static_cast<std::size_t>(h));
        TARN_CONFIG_TRY(length, finite_number(table, "length", cat({prefix, ".length"})));
        setup.tool_lengths.push_back(ToolLength{static_cast<std::uint16_t>(h), length});
    }
    // The list ends up in ascending h whatever the order in the file. Duplicates were refused
    // above, so no two entries compare equal and an unstable sort is enough.
    std::sort(setup.tool_lengths.begin(), setup.tool_lengths.end(),
              [](const ToolLength& a, const ToolLength& b) { return a.h < b.h; });
    return Unit{};
}

// The TOML type decides what the reference means: tool = 12 is a number, tool = "12" is a name. An
// empty name falls through to the integer test, fails there too, and gets the general
// tool-reference error.
ConfigResult<ToolRef> read_tool_ref(const TomlTable& table, std::string_view path) {
    const TomlValue* value = table.find("tool");
    const TomlScalar* scalar = value != nullptr ? value->as_scalar() : nullptr;
    if (scalar == nullptr) return config_error(path, tx::kFieldMissing);
    if (const std::string* name = scalar->as_string(); name != nullptr && !name->empty()) return ToolRef::named(*name);
    // 4294967295 is the largest std::uint32_t, so the cast below keeps the value exactly. Zero and
    // negative numbers are refused.
    if (const std::int64_t* number = scalar->as_integer(); number != nullptr && *number >= 1 && *number <= 4294967295) {
        return ToolRef::number(static_cast<std::uint32_t>(*number));
    }
    return config_error(path, tx::kToolRef);
}

ConfigResult<Unit> read_tool_offsets(const TomlTable& root, SetupTables& setup) {
    bool bad = false;
    const std::vector<TomlTable>* tables = setup_array(root, "tool_offset", bad);
    if (bad) return not_array("tool_offset");
    if (tables == nullptr) return Unit{};
    // (tool, d) pairs seen so far; numbers and names are kept apart by their
    // first byte, so tool 12 and the tool named "12" never collide.
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < tables->size(); ++i) {
        const TomlTable& table = (*tables)[i];
        const std::string prefix = table_prefix("tool_offset", i);
        const std::string d_path = cat({prefix, ".d"});
        TARN_CONFIG_CHECK(check_known_keys(table, prefix, kToolOffsetKeys));
        TARN_CONFIG_TRY(tool, read_tool_ref(table, cat({prefix, ".tool"})));
        TARN_CONFIG_TRY(d, required_integer(table, "d", d_path));
        if (d < 1 || d > kMaxD) return config_error(d_path, tx::kDRange, {{"d", format_int(d)}});
        // Tool 12 with d 3 gives "N12", a NUL, then "3"; the tool named "12" gives "S12", a NUL,
        // then "3". The same tool may therefore appear many times as long as d differs.
        std::string pair_key = tool.is_number() ? cat({"N", format_uint(tool.get_number())}) : cat({"S", tool.get_name()});
        // The D number follows the last NUL, so no name can forge a pair.
        pair_key += '\0';
        pair_key += format_int(d);
        // insert() reports through `second` whether the pair was new, so one call both tests and
        // records it.
        if (!seen.insert(std::move(pair_key)).second) {
            return config_error(d_path, tx::kToolOffsetTwice, {{"tool", tool.display()}, {"d", format_int(d)}});
        }
        TARN_CONFIG_TRY(length, finite_number(table, "length", cat({prefix, ".length"})));
        // `tool` is moved from here, so the pair key and the duplicate message, which both read
        // it, must come earlier. Unlike the tool lengths, these entries stay in file order.
        setup.tool_offsets.push_back(ToolOffset{std::move(tool), static_cast<std::uint16_t>(d), length});
    }
    return Unit{};
}

}  // namespace

// Sections are read in a fixed order, so with faults in several of them the first in this order is
// reported. The readers fill `setup` piece by piece and may leave it half filled on failure; it is
// local, so the caller sees either all the tables or only the error. A file with none of these
// sections yields a SetupTables to which nothing was added.
ConfigResult<SetupTables> read_setup_tables(const TomlTable& root, const std::vector<Axis>& axes) {
    SetupTables setup;
    TARN_CONFIG_CHECK(read_work_offsets(root, axes, setup));
    TARN_CONFIG_CHECK(read_reference_points(root, axes, setup));
    TARN_CONFIG_CHECK(read_tool_lengths(root, setup));
    TARN_CONFIG_CHECK(read_tool_offsets(root, setup));
    return setup;
}

}  // namespace tarn

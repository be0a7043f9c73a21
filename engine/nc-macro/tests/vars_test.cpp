#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/macro/vars.hpp"

namespace tarn {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

SystemSnapshot snapshot_with_axes(std::uint32_t axes) {
    SystemSnapshot s;
    s.group_values[1] = std::nullopt;  // group 1 not set yet
    s.group_values[2] = 17.0;          // G17
    s.group_values[8] = 43.4;
    for (std::size_t i = 0; i < SystemSnapshot::kAxes; ++i) {
        s.position[i] = 1.0 + static_cast<double>(i);
        s.machine_position[i] = 101.0 + static_cast<double>(i);
        s.work_position[i] = 1.0 + static_cast<double>(i);
    }
    s.axis_count = axes;
    return s;
}

struct ReadCase {
    double number;
    bool snapshot;
    std::uint32_t axes;
    std::optional<double> value;  // nothing: null
    std::string_view code;        // empty: no finding
};

TEST(VariableStore, ReadTable) {
    const ReadCase cases[] = {
        {0, false, 0, std::nullopt, ""},
        {0.0000005, false, 0, std::nullopt, ""},
        {-0.0000005, false, 0, std::nullopt, ""},
        {2.0000005, false, 0, 7.0, ""},
        {1.9999995, false, 0, 7.0, ""},
        {2.01, false, 0, std::nullopt, "macro.bad-variable-index"},
        {-0.3, false, 0, std::nullopt, "macro.bad-variable-index"},
        {-0.5000001, false, 0, std::nullopt, "macro.bad-variable-index"},
        {-1, false, 0, std::nullopt, "macro.bad-variable-index"},
        {4294967296.0, false, 0, std::nullopt, "macro.bad-variable-index"},
        {1e300, false, 0, std::nullopt, "macro.bad-variable-index"},
        {kNaN, false, 0, std::nullopt, "macro.bad-variable-index"},
        {kInf, false, 0, std::nullopt, "macro.bad-variable-index"},
        {-kInf, false, 0, std::nullopt, "macro.bad-variable-index"},
        {1, false, 0, std::nullopt, ""},
        {33, false, 0, 33.0, ""},
        {34, false, 0, std::nullopt, "macro.unsupported-system-var"},
        {99, true, 3, std::nullopt, "macro.unsupported-system-var"},
        {150, false, 0, std::nullopt, ""},
        {199, false, 0, 199.0, ""},
        {200, false, 0, std::nullopt, "macro.unsupported-system-var"},
        {700, false, 0, std::nullopt, ""},
        {999, false, 0, 999.0, ""},
        {1000, true, 3, std::nullopt, "macro.unsupported-system-var"},
        {3001, true, 3, std::nullopt, "macro.unsupported-system-var"},
        {4294967295.0, true, 3, std::nullopt, "macro.unsupported-system-var"},
        // Without a snapshot every system number is unsupported.
        {4001, false, 0, std::nullopt, "macro.unsupported-system-var"},
        {5001, false, 0, std::nullopt, "macro.unsupported-system-var"},
        // Modal groups.
        {4002, true, 3, 17.0, ""},
        {4208, true, 3, 43.4, ""},
        {4001, true, 3, std::nullopt, "macro.modal-group-unknown"},
        {4230, true, 3, std::nullopt, "macro.modal-group-unknown"},
        {4000, true, 3, std::nullopt, "macro.unsupported-system-var"},
        {4031, true, 3, std::nullopt, "macro.unsupported-system-var"},
        // Positions by axis index.
        {5003, true, 3, 3.0, ""},
        {5004, true, 3, std::nullopt, "macro.position-axis-out-of-range"},
        {5005, true, 5, 5.0, ""},
        {5006, true, 5, std::nullopt, "macro.position-axis-out-of-range"},
        {5021, true, 3, 101.0, ""},
        {5024, true, 3, std::nullopt, "macro.position-axis-out-of-range"},
        {5041, true, 3, 1.0, ""},
        {5060, true, 6, std::nullopt, "macro.position-axis-out-of-range"},
        {5061, true, 6, std::nullopt, "macro.unsupported-system-var"},
        {5001, true, 9, 1.0, ""},  // a count above 6 is read as 6
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "#" << c.number << " snapshot " << c.snapshot << " axes " << c.axes);
        VariableStore store;
        DiagnosticList list;
        const SourcePos pos{10, 20, 3, 0};
        store.write_variable(2, MacroValue::of(7), pos, list);
        store.write_variable(33, MacroValue::of(33), pos, list);
        store.write_variable(199, MacroValue::of(199), pos, list);
        store.write_variable(999, MacroValue::of(999), pos, list);
        ASSERT_TRUE(list.empty());
        const SystemSnapshot snapshot = snapshot_with_axes(c.axes);
        const SystemSnapshot* s = c.snapshot ? &snapshot : nullptr;

        const MacroValue v = store.read_variable(c.number, pos, list, s);
        if (c.value) {
            ASSERT_TRUE(v.has_number());
            EXPECT_EQ(v.number, *c.value);
        } else {
            EXPECT_TRUE(v.is_null());
        }
        if (c.code.empty()) {
            EXPECT_TRUE(list.empty());
        } else {
            ASSERT_EQ(list.records.size(), 1u);
            EXPECT_EQ(list.records[0].code, c.code);
            EXPECT_EQ(list.records[0].count, 1u);
            EXPECT_EQ(list.records[0].pos.line, 3u);
            EXPECT_EQ(list.records[0].pos.start, 10u);
        }
        // Warnings come once per number; invalid numbers are reported each time.
        const std::size_t before = list.records.size();
        store.read_variable(c.number, pos, list, s);
        const bool repeats = c.code == "macro.bad-variable-index";
        EXPECT_EQ(list.records.size(), before + (repeats ? 1 : 0));
    }
}

TEST(VariableStore, SystemNumberWarningsPastTheListLimitAreOnlyCounted) {
    VariableStore store;
    DiagnosticList list;
    const SourcePos pos{0, 0, 1, 0};
    for (std::uint32_t n = 0; n < 1500; ++n) store.read_variable(100000.0 + n, pos, list, nullptr);
    store.read_variable(100000.0, pos, list, nullptr);  // warned already: nothing more
    EXPECT_EQ(list.records.size(), DiagnosticList::kDefaultLimit);
    EXPECT_EQ(list.dropped, 500u);
    // The finding puts the time in doubt: past the limit each number is
    // still counted once among the places of the note.
    EXPECT_EQ(store.warned_numbers.size(), 1500u);
    EXPECT_EQ(list.dropped_left_out[static_cast<std::size_t>(tarn::LeftOut::Form)], 500u);
    EXPECT_TRUE(std::is_sorted(store.warned_numbers.begin(), store.warned_numbers.end()));
}

// The number rule as written: finite, not below -0.5, nearest integer (half
// away from zero) at most 4294967295 and within 1e-6.
std::optional<std::uint32_t> reference_variable_number(double number) {
    if (!std::isfinite(number) || number < -0.5) return std::nullopt;
    const double r = std::round(number);
    if (r > 4294967295.0 || std::fabs(number - r) > 1e-6) return std::nullopt;
    return r <= 0.0 ? 0u : static_cast<std::uint32_t>(r);
}

TEST(VariableStore, VariableNumberMatchesTheRule) {
    std::vector<double> numbers = {-0.5, -0.4999999, -0.5000001, -0.000001, -0.0000011, 0.5, 1.5, 2.4999995,
                                   2.5000005, 4294967295.0, 4294967295.000001, 4294967294.9999995,
                                   4294967295.4999, 4294967295.5, 4294967296.0, 1e300, -1e300, kNaN, kInf, -kInf,
                                   -0.0, 5e-324, 33.0000009, 32.9999991};
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double base = static_cast<double>(state >> 40) - 100.0;  // a spread of integers
        const double offset = (static_cast<double>((state >> 8) & 0xFFFF) - 32768.0) * 1e-10;
        numbers.push_back(base + offset);
        numbers.push_back(base + offset * 1e4);
    }
    for (const double n : numbers) {
        if (variable_number(n) != reference_variable_number(n)) ADD_FAILURE() << std::hexfloat << n;
    }
}

TEST(VariableStore, MessagesNameTheNumber) {
    VariableStore store;
    DiagnosticList list(Lang::En);
    const SystemSnapshot snapshot = snapshot_with_axes(3);
    store.read_variable(2.01, {}, list, nullptr);
    store.read_variable(4294967296.0, {}, list, nullptr);
    store.read_variable(-3, {}, list, nullptr);
    store.read_variable(4201, {}, list, &snapshot);
    store.read_variable(5004, {}, list, &snapshot);
    store.read_variable(3001, {}, list, &snapshot);
    store.write_variable(0, MacroValue::of(1), {}, list);
    ASSERT_EQ(list.records.size(), 7u);
    EXPECT_EQ(list.records[0].message, "Variable number 2.01 is not a valid non-negative integer");
    EXPECT_EQ(list.records[1].message, "Variable number 4294967296 is not a valid non-negative integer");
    EXPECT_EQ(list.records[2].message, "Variable number -3 is not a valid non-negative integer");
    EXPECT_EQ(list.records[3].message,
              "System variable #4201 (G-code group 1) has no value — either that group is not modelled yet, or the "
              "program has not set it. Treated as null");
    EXPECT_EQ(list.records[4].message,
              "System variable #5004 refers to an axis this machine does not have; treated as null");
    EXPECT_EQ(list.records[5].message,
              "System variable #3001 is not implemented; treated as null. If the program's behaviour depends on it, "
              "the result cannot be trusted");
    EXPECT_EQ(list.records[6].message, "#0 is the read-only null variable and cannot be assigned");
    EXPECT_EQ(list.records[6].severity, Severity::Error);
    EXPECT_EQ(list.records[5].severity, Severity::Warning);

    DiagnosticList zh;
    store.read_variable(1.5, {}, zh, nullptr);
    ASSERT_EQ(zh.records.size(), 1u);
    EXPECT_EQ(zh.records[0].message, "變數編號 1.5 不是有效的非負整數");
    DiagnosticList ja(Lang::Ja);
    store.read_variable(4230, {}, ja, &snapshot);
    ASSERT_EQ(ja.records.size(), 1u);
    EXPECT_EQ(ja.records[0].message,
              "システム変数 #4230（G コードグループ 30）に値がありません —— "
              "そのグループがまだモデル化されていないか、プログラムがまだ設定していません。空値として扱います");
}

TEST(VariableStore, Writes) {
    VariableStore store;
    DiagnosticList list;
    store.write_variable(0, MacroValue::of(1), {}, list);
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.records[0].code, "macro.write-to-null-var");
    EXPECT_TRUE(store.read_variable(0, {}, list, nullptr).is_null());

    // Unsupported numbers warn once, whether read or written first.
    store.write_variable(3000, MacroValue::of(1), {}, list);
    store.write_variable(3000, MacroValue::of(1), {}, list);
    store.read_variable(3000, {}, list, nullptr);
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(list.records[1].code, "macro.unsupported-system-var");

    store.write_variable(2.01, MacroValue::of(1), {}, list);
    ASSERT_EQ(list.records.size(), 3u);
    EXPECT_EQ(list.records[2].code, "macro.bad-variable-index");
    EXPECT_TRUE(store.read_variable(2, {}, list, nullptr).is_null());

    // Writing null empties a slot; a write never stores a non-finite number.
    store.write_variable(5, MacroValue::of(1.5), {}, list);
    EXPECT_EQ(store.read_variable(5, {}, list, nullptr), MacroValue::of(1.5));
    store.write_variable(5, MacroValue::null(), {}, list);
    EXPECT_TRUE(store.read_variable(5, {}, list, nullptr).is_null());
    store.write_variable(500, MacroValue{MacroValue::kNumber, kInf}, {}, list);
    EXPECT_TRUE(store.retained[0].is_null());
    EXPECT_EQ(list.records.size(), 3u);

    // A change is counted once whether the number is written whole or
    // within 1e-6 of it; storing the value a slot holds changes nothing.
    const std::uint64_t changes = store.changes;
    store.write_variable(7.0000005, MacroValue::of(2), {}, list);
    store.write_variable(7, MacroValue::of(2), {}, list);
    store.write_variable(6.9999995, MacroValue::of(2), {}, list);
    EXPECT_EQ(store.changes, changes + 1);
    store.write_variable(107, MacroValue{MacroValue::kNumber, kInf}, {}, list);
    store.write_variable(107, MacroValue::null(), {}, list);
    EXPECT_EQ(store.changes, changes + 1);
    store.write_variable(106.9999995, MacroValue::of(3), {}, list);
    EXPECT_EQ(store.read_variable(107, {}, list, nullptr), MacroValue::of(3));
    EXPECT_EQ(store.changes, changes + 2);
    EXPECT_EQ(list.records.size(), 3u);
}

TEST(VariableStore, LocalFramesComeAndGo) {
    VariableStore store;
    DiagnosticList list;
    store.write_variable(1, MacroValue::of(1), {}, list);

    std::array<MacroValue, kLocalSlots> args{};
    std::array<double, kLocalSlots> factors = LocalFrame::filled_factors();
    args[23] = MacroValue::of(0.01);  // #24
    factors[23] = 0.001;
    store.push_local_frame(args, factors);
    ASSERT_EQ(store.frames.size(), 2u);
    EXPECT_TRUE(store.read_variable(1, {}, list, nullptr).is_null());
    EXPECT_EQ(store.read_variable(24, {}, list, nullptr), MacroValue::of(0.01));
    EXPECT_EQ(store.current_frame()->adp_factors[23], 0.001);
    store.write_variable(2, MacroValue::of(2), {}, list);
    store.write_variable(150, MacroValue::of(2), {}, list);

    EXPECT_TRUE(store.pop_local_frame());
    EXPECT_EQ(store.read_variable(1, {}, list, nullptr), MacroValue::of(1));
    EXPECT_TRUE(store.read_variable(2, {}, list, nullptr).is_null());
    EXPECT_TRUE(store.read_variable(24, {}, list, nullptr).is_null());
    EXPECT_EQ(store.read_variable(150, {}, list, nullptr), MacroValue::of(2));

    // The main program's frame stays.
    EXPECT_FALSE(store.pop_local_frame());
    ASSERT_EQ(store.frames.size(), 1u);
    EXPECT_EQ(store.read_variable(1, {}, list, nullptr), MacroValue::of(1));
    EXPECT_TRUE(list.empty());

    // A store without any frame reads null and drops local writes.
    store.frames.clear();
    store.write_variable(1, MacroValue::of(3), {}, list);
    EXPECT_TRUE(store.read_variable(1, {}, list, nullptr).is_null());
    EXPECT_FALSE(store.pop_local_frame());
    EXPECT_TRUE(list.empty());
}

TEST(VariableStore, NamedKeysFoldCase) {
    VariableStore store;
    EXPECT_FALSE(store.lookup_named("abc"));
    store.define_named("abc", MacroValue::of(1));
    ASSERT_TRUE(store.lookup_named("ABC"));
    EXPECT_EQ(*store.lookup_named("Abc"), MacroValue::of(1));
    EXPECT_EQ(store.named.begin()->first, "ABC");
    store.define_named("ABC", MacroValue::null());
    ASSERT_TRUE(store.lookup_named("abc"));
    EXPECT_TRUE(store.lookup_named("abc")->is_null());  // found, holding null
    EXPECT_EQ(store.named.size(), 1u);

    // Only ASCII letters fold; other bytes compare as they are.
    store.define_named("q_é1", MacroValue::of(2));
    EXPECT_TRUE(store.lookup_named("Q_é1"));
    EXPECT_FALSE(store.lookup_named("Q_É1"));

    const std::string long_name(100, 'x');
    store.define_named(long_name, MacroValue::of(3));
    EXPECT_EQ(*store.lookup_named(std::string(100, 'X')), MacroValue::of(3));

    EXPECT_TRUE(store.remove_named("Abc"));
    EXPECT_FALSE(store.lookup_named("ABC"));
    EXPECT_FALSE(store.remove_named("abc"));
    EXPECT_TRUE(store.remove_named(std::string(100, 'X')));
}

}  // namespace
}  // namespace tarn

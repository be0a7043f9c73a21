#pragma once
// The macro variables of one expansion run: local frames (#1-#33), common
// (#100-#199), retained (#500-#999) and named variables, and the snapshot of
// interpreter state that the system variables read.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/macro/value.hpp"

namespace tarn {

inline constexpr std::size_t kLocalSlots = 33;
inline constexpr std::size_t kCommonCount = 100;    // #100-#199
inline constexpr std::size_t kRetainedCount = 500;  // #500-#999

// One level of local variables.
struct LocalFrame {
    std::array<MacroValue, kLocalSlots> values{};  // #1-#33
    // The input increment a macro-call argument written without a decimal
    // point was multiplied by when it was bound; ADP divides by it.
    std::array<double, kLocalSlots> adp_factors = filled_factors();

    static constexpr std::array<double, kLocalSlots> filled_factors() {
        std::array<double, kLocalSlots> factors{};
        for (double& f : factors) f = 1.0;
        return factors;
    }
};

// Interpreter state that system variables read; refreshed before each block.
struct SystemSnapshot {
    static constexpr std::size_t kGroups = 35;
    static constexpr std::size_t kAxes = 6;

    // G-code number last put in force per Fanuc group 0-34 (17 for G17).
    std::array<std::optional<double>, kGroups> group_values{};
    std::array<double, kAxes> position{};          // program coordinates
    std::array<double, kAxes> machine_position{};  // position plus the active origin
    std::array<double, kAxes> work_position{};     // equal to position
    std::uint32_t axis_count = 0;                  // at most 6
};

// Where a snapshot comes from when it is first read: make(context).
struct SnapshotSource {
    const void* context = nullptr;
    SystemSnapshot (*make)(const void* context) = nullptr;
};

// The snapshot a read of a system number sees: one at hand, or one asked of
// `get(owner)` only when such a number is read (most macro statements read
// none, and making one copies the whole modal state).
class SnapshotRef {
public:
    // Not explicit: a pointer stands for a ready snapshot (or none).
    SnapshotRef(const SystemSnapshot* ready = nullptr) : ready_(ready) {}
    SnapshotRef(const void* owner, const SystemSnapshot* (*get)(const void* owner)) : owner_(owner), get_(get) {}
    // None: every system number is unsupported.
    const SystemSnapshot* get() const { return get_ != nullptr ? get_(owner_) : ready_; }

private:
    const SystemSnapshot* ready_ = nullptr;
    const void* owner_ = nullptr;
    const SystemSnapshot* (*get_)(const void* owner) = nullptr;
};

// Text variables of the expander: upper-cased name -> text.
using StringVariables = std::map<std::string, std::string, std::less<>>;

// Folds ASCII a-z to A-Z, other bytes unchanged (the key form of names).
std::string fold_name(std::string_view name);

// Converts a macro variable number to the integer it names: finite, not below
// -0.5, within 1e-6 of its nearest integer (rounded half away from zero) and
// at most 4294967295. A number within 1e-6 below zero gives 0.
std::optional<std::uint32_t> variable_number(double number);

class VariableStore {
public:
    // One frame (the main program's locals), everything null, nothing warned.
    VariableStore();

    std::vector<LocalFrame> frames;  // the last one is the current level
    std::array<MacroValue, kCommonCount> common{};
    std::array<MacroValue, kRetainedCount> retained{};
    std::vector<std::uint32_t> warned_numbers;  // system numbers already reported
    std::map<std::string, MacroValue, std::less<>> named;  // keys folded to upper case
    std::set<std::string, std::less<>> read_inputs;        // machine inputs already reported, folded
    std::set<std::string, std::less<>> written_outputs;    // machine outputs already reported, folded
    // Names whose value the control fills in and this run cannot know
    // (parameters the control presets, FN 18 reads), folded; a value the
    // program assigns takes a name out.
    std::set<std::string, std::less<>> unknown_names;
    // Stores that changed a value, counted: a loop pass that leaves it as
    // it was changed no variable.
    std::uint64_t changes = 0;

    // #number. Faults go into `diagnostics` at `position` and read null.
    MacroValue read_variable(double number, SourcePos position, DiagnosticList& diagnostics,
                             SnapshotRef system) {
        if (const MacroValue* slot = plain_slot(number)) return *slot;
        return read_any(number, position, diagnostics, system);
    }
    // #number = value. Faults go into `diagnostics`; nothing is stored then.
    void write_variable(double number, MacroValue value, SourcePos position, DiagnosticList& diagnostics) {
        if (MacroValue* slot = plain_slot(number)) {
            store(*slot, value);
            return;
        }
        write_any(number, value, position, diagnostics);
    }

    // A new current level (a macro call).
    void push_local_frame(const std::array<MacroValue, kLocalSlots>& values,
                          const std::array<double, kLocalSlots>& adp_factors);
    // Drops the current level unless it is the first one; true when dropped.
    bool pop_local_frame();
    LocalFrame* current_frame() { return frames.empty() ? nullptr : &frames.back(); }
    const LocalFrame* current_frame() const { return frames.empty() ? nullptr : &frames.back(); }

    // Named variables; names compare with ASCII letters folded to upper case.
    // A found entry may hold null.
    std::optional<MacroValue> lookup_named(std::string_view name) const;
    void define_named(std::string_view name, MacroValue value);
    // Removes the name; true when it was there.
    bool remove_named(std::string_view name);
    // Marks `name` as a value the control holds and this run cannot know,
    // defined as 0 when it has none; no change of the program's own.
    void define_unknown(std::string_view name);
    // True when the value of `name` is one the control holds.
    bool is_unknown(std::string_view name) const;

    // True the first time the machine input `key` (a folded system name
    // with its index) is read in this store.
    bool first_input_read(std::string_view key);
    // True the first time the machine output `key` is set in this store.
    bool first_output_write(std::string_view key);

private:
    // The slot of a local, common or retained variable named by a whole
    // number, the usual read and write of a loop, found without a call;
    // null for every other number (read_any and write_any take those).
    MacroValue* plain_slot(double number) {
        if (!(number >= 1.0 && number < 1000.0)) return nullptr;
        const auto n = static_cast<std::uint32_t>(number);
        if (static_cast<double>(n) != number) return nullptr;
        if (n <= kLocalSlots) return frames.empty() ? nullptr : &frames.back().values[n - 1];
        if (n >= 100 && n < 100 + kCommonCount) return &common[n - 100];
        if (n >= 500) return &retained[n - 500];
        return nullptr;
    }
    // A value into its slot, a change counted; a non-finite number never
    // enters the store.
    void store(MacroValue& slot, MacroValue value) {
        if (value.has_number() && !std::isfinite(value.number)) value = MacroValue::null();
        if (!(slot == value)) ++changes;
        slot = value;
    }
    MacroValue read_any(double number, SourcePos position, DiagnosticList& diagnostics, SnapshotRef system);
    void write_any(double number, MacroValue value, SourcePos position, DiagnosticList& diagnostics);
    // True the first time `n` is reported in this store.
    bool first_warning(std::uint32_t n);
    void warn_system_number(const MessageDef& def, std::uint32_t n, std::uint32_t group, SourcePos position,
                            DiagnosticList& diagnostics);
};

}  // namespace tarn

#include "tarn/macro/vars.hpp"

#include <algorithm>
#include <cmath>

#include "tarn/core/numbers.hpp"
#include "messages.hpp"

namespace tarn {

namespace {

char fold_byte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Short names are folded into a buffer on the stack so that lookups of the
// usual names (Q12, R1, COUNTER) do not allocate.
class FoldedName {
public:
    explicit FoldedName(std::string_view name) {
        if (name.size() <= sizeof(buffer_)) {
            for (std::size_t i = 0; i < name.size(); ++i) buffer_[i] = fold_byte(name[i]);
            view_ = std::string_view(buffer_, name.size());
        } else {
            long_ = fold_name(name);
            view_ = long_;
        }
    }
    std::string_view view() const { return view_; }

private:
    char buffer_[64];
    std::string long_;
    std::string_view view_;
};

}  // namespace

std::string fold_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = fold_byte(c);
    return out;
}

std::optional<std::uint32_t> variable_number(double number) {
    // From 4294967295.5 on the nearest integer (half away from zero) is too
    // large; the comparisons also refuse NaN and the infinities.
    if (!(number >= -0.5) || !(number < 4294967295.5)) return std::nullopt;
    // Rounded half away from zero, as std::round does, through an exact
    // integer conversion (|number| < 2^33), which is much cheaper here.
    const auto truncated = static_cast<std::int64_t>(number);
    const double fraction = number - static_cast<double>(truncated);
    std::int64_t r = truncated;
    if (fraction >= 0.5) {
        ++r;
    } else if (fraction <= -0.5) {
        --r;
    }
    if (std::fabs(number - static_cast<double>(r)) > 1e-6) return std::nullopt;
    return r <= 0 ? 0u : static_cast<std::uint32_t>(r);
}

// The finding of a read of a number the store does not serve: the machine's
// interface inputs (#1000 to #1035) decide what the program runs next.
static const MessageDef& unsupported_read(std::uint32_t n) {
    return n >= 1000 && n <= 1035 ? kMacroMachineInputUnread : kMacroUnsupportedSystemVar;
}

VariableStore::VariableStore() { frames.emplace_back(); }

bool VariableStore::first_input_read(std::string_view key) {
    if (read_inputs.find(key) != read_inputs.end()) return false;
    read_inputs.emplace(key);
    return true;
}

bool VariableStore::first_output_write(std::string_view key) {
    if (written_outputs.find(key) != written_outputs.end()) return false;
    written_outputs.emplace(key);
    return true;
}

bool VariableStore::first_warning(std::uint32_t n) {
    // Kept sorted: a binary search per read, however many numbers were warned.
    const auto at = std::lower_bound(warned_numbers.begin(), warned_numbers.end(), n);
    if (at != warned_numbers.end() && *at == n) return false;
    warned_numbers.insert(at, n);
    return true;
}

void VariableStore::warn_system_number(const MessageDef& def, std::uint32_t n, std::uint32_t group,
                                       SourcePos position, DiagnosticList& diagnostics) {
    if (std::binary_search(warned_numbers.begin(), warned_numbers.end(), n)) return;
    if (diagnostics.records.size() >= diagnostics.limit) {
        // The list is full: the finding is only counted, and the warned
        // numbers stop growing with it (at most one per stored record),
        // except for the few that leave machining out: each of those is
        // counted once.
        if (def.left_out != LeftOut::None) first_warning(n);
        diagnostics.report(def, position);
        return;
    }
    first_warning(n);
    const std::string n_text = format_uint(n);
    const std::string group_text = format_uint(group);
    diagnostics.report(def, position, {{"n", n_text}, {"group", group_text}});
}

MacroValue VariableStore::read_any(double number, SourcePos position, DiagnosticList& diagnostics,
                                   SnapshotRef system) {
    const std::optional<std::uint32_t> converted = variable_number(number);
    if (!converted) {
        const std::string text = format_shortest(number);
        diagnostics.report(kMacroBadVariableIndex, position, {{"number", text}});
        return MacroValue::null();
    }
    const std::uint32_t n = *converted;
    if (n == 0) return MacroValue::null();
    if (n <= kLocalSlots) {
        const LocalFrame* frame = current_frame();
        return frame ? frame->values[n - 1] : MacroValue::null();
    }
    if (n >= 100 && n < 100 + kCommonCount) return common[n - 100];
    if (n >= 500 && n < 500 + kRetainedCount) return retained[n - 500];

    // Only the modal groups and the positions come from the snapshot: a
    // read of any other number asks for none.
    const bool from_snapshot = (n >= 4001 && n <= 4030) || (n >= 4201 && n <= 4230) || (n >= 5001 && n <= 5060);
    const SystemSnapshot* snapshot = from_snapshot ? system.get() : nullptr;
    if (snapshot == nullptr) {
        warn_system_number(unsupported_read(n), n, 0, position, diagnostics);
        return MacroValue::null();
    }
    if ((n >= 4001 && n <= 4030) || (n >= 4201 && n <= 4230)) {
        const std::uint32_t group = n >= 4201 ? n - 4200 : n - 4000;
        const std::optional<double>& value = snapshot->group_values[group];
        if (value && std::isfinite(*value)) return MacroValue::of(*value);
        warn_system_number(kMacroModalGroupUnknown, n, group, position, diagnostics);
        return MacroValue::null();
    }
    if (n >= 5001 && n <= 5060) {
        const std::uint32_t offset = n - 5001;
        const std::uint32_t k = offset % 20;
        const std::array<double, SystemSnapshot::kAxes>& axes = offset < 20   ? snapshot->position
                                                                 : offset < 40 ? snapshot->machine_position
                                                                               : snapshot->work_position;
        const std::uint32_t count = std::min<std::uint32_t>(snapshot->axis_count, SystemSnapshot::kAxes);
        if (k < count) return std::isfinite(axes[k]) ? MacroValue::of(axes[k]) : MacroValue::null();
        warn_system_number(kMacroPositionAxisOutOfRange, n, 0, position, diagnostics);
        return MacroValue::null();
    }
    warn_system_number(unsupported_read(n), n, 0, position, diagnostics);
    return MacroValue::null();
}

void VariableStore::write_any(double number, MacroValue value, SourcePos position,
                              DiagnosticList& diagnostics) {
    const std::optional<std::uint32_t> converted = variable_number(number);
    if (!converted) {
        const std::string text = format_shortest(number);
        diagnostics.report(kMacroBadVariableIndex, position, {{"number", text}});
        return;
    }
    // A non-finite number never enters the store.
    if (value.has_number() && !std::isfinite(value.number)) value = MacroValue::null();
    const std::uint32_t n = *converted;
    if (n == 0) {
        diagnostics.report(kMacroWriteToNullVar, position);
        return;
    }
    MacroValue* slot = nullptr;
    if (n <= kLocalSlots) {
        if (LocalFrame* frame = current_frame()) slot = &frame->values[n - 1];
    } else if (n >= 100 && n < 100 + kCommonCount) {
        slot = &common[n - 100];
    } else if (n >= 500 && n < 500 + kRetainedCount) {
        slot = &retained[n - 500];
    }
    if (slot != nullptr) {
        store(*slot, value);
        return;
    }
    if (n <= kLocalSlots) return;
    warn_system_number(kMacroUnsupportedSystemVar, n, 0, position, diagnostics);
}

void VariableStore::push_local_frame(const std::array<MacroValue, kLocalSlots>& values,
                                     const std::array<double, kLocalSlots>& adp_factors) {
    LocalFrame& frame = frames.emplace_back();
    frame.values = values;
    frame.adp_factors = adp_factors;
    for (MacroValue& v : frame.values) {
        if (v.has_number() && !std::isfinite(v.number)) v = MacroValue::null();
    }
}

bool VariableStore::pop_local_frame() {
    if (frames.size() <= 1) return false;
    frames.pop_back();
    return true;
}

std::optional<MacroValue> VariableStore::lookup_named(std::string_view name) const {
    const FoldedName key(name);
    const auto it = named.find(key.view());
    if (it == named.end()) return std::nullopt;
    return it->second;
}

void VariableStore::define_named(std::string_view name, MacroValue value) {
    if (value.has_number() && !std::isfinite(value.number)) value = MacroValue::null();
    const FoldedName key(name);
    if (!unknown_names.empty()) {
        const auto unknown = unknown_names.find(key.view());
        if (unknown != unknown_names.end()) unknown_names.erase(unknown);
    }
    const auto it = named.find(key.view());
    if (it != named.end()) {
        if (!(it->second == value)) ++changes;
        it->second = value;
    } else {
        ++changes;
        named.emplace(std::string(key.view()), value);
    }
}

void VariableStore::define_unknown(std::string_view name) {
    const FoldedName key(name);
    if (named.find(key.view()) == named.end()) named.emplace(std::string(key.view()), MacroValue::of(0.0));
    unknown_names.emplace(key.view());
}

bool VariableStore::is_unknown(std::string_view name) const {
    if (unknown_names.empty()) return false;
    const FoldedName key(name);
    return unknown_names.find(key.view()) != unknown_names.end();
}

bool VariableStore::remove_named(std::string_view name) {
    const FoldedName key(name);
    const auto it = named.find(key.view());
    if (it == named.end()) return false;
    named.erase(it);
    ++changes;
    return true;
}

}  // namespace tarn

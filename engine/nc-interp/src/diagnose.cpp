// One finding per kind and run: the first report becomes a Diagnostic, every
// repeat raises its count and adds its line.

#include <algorithm>
#include <cmath>

#include "kinds.hpp"
#include "tarn/core/numbers.hpp"
#include "interpreter_core.hpp"
#include "messages.hpp"

namespace tarn {

namespace {
constexpr std::size_t kMaxFurtherLines = 20;
}

std::string localized_text(Lang lang, const LocalizedText& text) { return render_message(lang, text, {}); }

std::uint32_t name_hash(std::string_view name) {
    kind::NameHasher hasher;
    hasher.add(name);
    return hasher.value();
}

std::string full_travel_bound(std::span<const Axis> axes, Lang lang) {
    double bound = 0.0;
    const std::size_t count = std::min(axes.size(), kAxisValueCount);
    for (std::size_t i = 0; i < count; ++i) {
        const Axis& axis = axes[i];
        const double travel = axis.travel_max - axis.travel_min;
        if (!(std::isfinite(travel) && travel > 0.0)) continue;
        if (!(std::isfinite(axis.rapid_velocity) && axis.rapid_velocity > 0.0)) continue;
        bound = std::max(bound, travel / axis.rapid_velocity * 60.0);
    }
    if (bound > 0.0) {
        const std::string seconds = format_fixed(bound, 1);
        return render_message(lang, kBoundFullTravel, {{"sec", seconds}});
    }
    return localized_text(lang, kBoundOneRapid);
}

bool InterpreterCore::count_repeat(std::uint32_t kind, Severity severity, SourcePos pos, bool stops_run) {
    if (const auto found = diag_index_.find(kind); found != diag_index_.end()) {
        Diagnostic& record = diagnostics_.records[found->second];
        if (record.count < 4294967295u) ++record.count;
        if (pos.line != record.pos.line && record.also.size() < kMaxFurtherLines &&
            std::find(record.also.begin(), record.also.end(), pos.line) == record.also.end()) {
            record.also.push_back(pos.line);
        }
        return true;
    }
    if (!diagnostics_.has_room(stops_run)) {
        // The list is full: a new kind is only counted as dropped, and the
        // index stops growing with it.
        Diagnostic dropped;
        dropped.severity = severity;
        diagnostics_.push(std::move(dropped));
        return true;
    }
    return false;
}

void InterpreterCore::diagnose(std::uint32_t kind, Severity severity, std::string_view code, std::string message,
                           SourcePos pos, bool stops_run) {
    if (count_repeat(kind, severity, pos, stops_run)) return;
    diag_index_.emplace(kind, diagnostics_.records.size());
    Diagnostic diagnostic;
    diagnostic.message = std::move(message);
    diagnostic.code = code;
    diagnostic.pos = pos;
    diagnostic.count = 1;
    diagnostic.severity = severity;
    diagnostic.stops_run = stops_run;
    diagnostics_.push(std::move(diagnostic));
}

void InterpreterCore::report(std::uint32_t kind, const MessageDef& def, SourcePos pos,
                         std::initializer_list<MessageArg> args) {
    // A repeat only needs its count raised: the text is rendered for a new record only.
    if (count_repeat(kind, def.severity, pos, def.stops_run)) return;
    diagnose(kind, def.severity, def.code, render_message(lang_, def.text, args), pos, def.stops_run);
}

void InterpreterCore::set_feed_profile(FeedProfileKind profile, SourcePos pos) {
    st_.feed_profile = profile;
    if (profile == FeedProfileKind::Cubic) report(kind::kFcubAsLinear, kInterpFcubAsLinear, pos);
}

}  // namespace tarn

// Heidenhain TNC 640 milling: code tables and switches.

#include "tarn/core/dialect.hpp"

namespace tarn {

Dialect heidenhain_dialect() {
    Dialect d;
    d.id = "heidenhain-tnc640-mill";
    d.centre_words_follow_mode = true;
    d.t_word_changes_tool = true;
    d.inch_feed_tenths = true;
    d.feed_auto_from_tool_call = true;
    d.label_calls = true;
    d.motion_keeps_cycle = true;
    d.default_d = 0;
    d.dwell_from_f = true;
    return d;
}

}  // namespace tarn

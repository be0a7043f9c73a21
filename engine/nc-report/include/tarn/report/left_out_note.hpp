#pragma once
// The notes that stand beside a total whose run left machining out, in the
// reports' languages: the whole note of an estimate line and the short one
// of a table row. Both are empty when nothing was left out.

#include <string>

#include "tarn/core/lang.hpp"
#include "tarn/core/left_out.hpp"

namespace tarn {

// "沒有計入：循環 251、252、253 的加工（3 處），實際會更久".
std::string left_out_note(const LeftOutMachining& left_out, Lang lang);

// "3 處加工沒有計入", or "3 處沒有計入，實際可能不同" when all it leaves out
// may run otherwise.
std::string left_out_places_note(const LeftOutMachining& left_out, Lang lang);

// What follows a total on its own line: the separator and the note
// ("預估總工時 0 分 12 秒 —— 沒有計入：…"); empty when nothing was left out.
std::string left_out_suffix(const LeftOutMachining& left_out, Lang lang);

}  // namespace tarn

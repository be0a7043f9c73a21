#pragma once
// The sentences a set says of itself: which file a name held by several
// files reaches, and how one sentence follows another in each language.

#include <string>
#include <string_view>

#include "tarn/core/lang.hpp"
#include "tarn/session/program_set.hpp"

namespace tarn {

// The finding code of a name that reaches several files of a set.
inline constexpr std::string_view kSharedNameCode = "macro.program-in-several-files";

// Which file of a set a name held by several of them reaches, in `lang`.
std::string shared_name_note(const ProgramSet& set, const ProgramSet::SharedName& shared, Lang lang);

// Appends one sentence to another: English puts a blank between them,
// Chinese and Japanese follow their full stop without one.
void append_sentence(std::string& text, std::string_view sentence, Lang lang);

}  // namespace tarn

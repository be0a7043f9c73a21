#pragma once
// A scan: the program interpreted to its end exactly as an estimate
// interprets it (same machine, dialect, syntax switches and file-map
// subprograms), but with no motion planned and no time computed. It answers
// what the program refers to before any estimate has run.

#include <string_view>

#include "tarn/session/requirements.hpp"

namespace tarn {

class Session;

// The Requirements of `text` with the Session's machine in force,
// controller family, language and file map. The findings of the pass are
// dropped. When no machine can be built (the template "3axis" failing) the
// record is empty.
Requirements scan_requirements(const Session& session, std::string_view text);

}  // namespace tarn

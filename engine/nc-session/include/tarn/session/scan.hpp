#pragma once
// A scan: the program interpreted to its end exactly as an estimate
// interprets it (same machine, dialect, syntax switches and file-map
// subprograms), but with no motion planned and no time computed. It answers
// what the program refers to before any estimate has run.

#include <span>
#include <string_view>
#include <vector>

#include "tarn/core/syntax_options.hpp"
#include "tarn/report/file_map_entry.hpp"
#include "tarn/session/requirements.hpp"

namespace tarn {

class Session;

// The Requirements of `text` with the Session's machine in force,
// controller family, language and file map. The findings of the pass are
// dropped. When no machine can be built (the template "3axis" failing) the
// record is empty.
Requirements scan_requirements(const Session& session, std::string_view text);
// The same with `files` in place of the Session's file map for the
// subprograms that calls reach.
Requirements scan_requirements(const Session& session, std::string_view text, const FileMap& files);
// The same read in the controller `family` (None: the Session's).
Requirements scan_requirements(const Session& session, std::string_view text, const FileMap& files,
                               ControllerFamily family);

// What several operations refer to, before any estimate: each text scanned
// as `Session::analyze_ops` runs it (with the subprogram files after it, or
// alone with its own entry of `files` when there are none) and the records merged in
// order as that run merges them (merge_requirements), so that a scan and an
// estimate of the same operations agree. No text: an empty record.
// `families`, when given, names the controller each text is read in, as
// in `Session::analyze_ops`.
Requirements scan_operations(const Session& session, std::span<const std::string_view> texts,
                             std::span<const std::string_view> subprograms, const FileMap& files,
                             std::span<const ControllerFamily> families = {},
                             std::span<const std::vector<bool>> reached = {});

}  // namespace tarn

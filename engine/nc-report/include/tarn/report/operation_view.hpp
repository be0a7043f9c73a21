#pragma once
// One operation of a several-operation run as the report writers see it: a
// read-only view of what the session keeps for the operation.

#include <optional>
#include <span>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/report/breakdown.hpp"
#include "tarn/report/file_map_entry.hpp"

namespace tarn {

// The pointed-to records belong to the caller and outlive the rendering;
// none of the pointers is null.
struct OperationView {
    std::string_view name;  // empty when the operation has no name
    const Breakdown* breakdown = nullptr;
    const DiagnosticList* diagnostics = nullptr;
    const SemanticUse* semantic_use = nullptr;
    std::optional<std::string_view> png;  // 3-D snapshot as a PNG data URL, when a front end set one
    // The files of the operation's own run, when it ran with subprogram
    // files after its text; its findings' lines are in their numbering.
    std::span<const FileMapEntry> files;
};

}  // namespace tarn

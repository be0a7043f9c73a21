#pragma once
// One operation of a several-operation run as the report writers see it: a
// read-only view of what the session keeps for the operation.

#include <optional>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/interp/semantic_use.hpp"
#include "tarn/report/breakdown.hpp"

namespace tarn {

// The pointed-to records belong to the caller and outlive the rendering;
// none of the pointers is null.
struct OperationView {
    std::string_view name;  // empty when the operation has no name
    const Breakdown* breakdown = nullptr;
    const DiagnosticList* diagnostics = nullptr;
    const SemanticUse* semantic_use = nullptr;
    std::optional<std::string_view> png;  // 3-D snapshot as a PNG data URL, when a front end set one
};

}  // namespace tarn

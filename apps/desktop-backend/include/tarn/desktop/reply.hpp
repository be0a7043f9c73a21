#pragma once
// The one binary answer of the estimate commands: a u32 little-endian header
// length, a compact JSON header (keys in ascending byte order), the XLSX
// workbook ("xlsxLen" bytes) and the recorded toolpath up to the end. The
// workbook and the toolpath never pass through JSON: they are copied once
// into the reply, which is allocated at its final size.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarn/session/session.hpp"

namespace tarn::desktop {

// What a several-operation run adds to its reply: one row per operation
// (name, seconds), the total, and the operations' toolpaths joined.
struct MultiOpExtras {
    std::vector<std::pair<std::string, double>> rows;
    double total = 0.0;
    std::vector<std::uint8_t> trajectory;
};

// The JSON header alone, as `pack` writes it. With `extras` it carries "rows"
// and "total" (null for a value that is not finite). A header that cannot be
// written becomes {"report": "..."} with the writer's message.
std::string reply_header(const Session& session, const MultiOpExtras* extras);

// The whole reply of the Session's last run. Reads the Session only; the
// machine in force and the language now name the travel and semantics.
std::vector<std::uint8_t> pack(const Session& session, std::optional<MultiOpExtras> extras = std::nullopt);

}  // namespace tarn::desktop

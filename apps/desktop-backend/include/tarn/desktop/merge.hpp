#pragma once
// The toolpaths of a several-operation run joined into one stream in the
// line space of the joined program, so the 3-D view, the source panel and
// file hiding treat several operations as one program.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tarn/session/session.hpp"

namespace tarn::desktop {

// The first line of each operation in the joined numbering, minus one: 0 for
// the first, then the line counts of the texts before it added up (an empty
// text counts one line, as the page's file map counts an empty file).
// Saturates at 4294967295.
std::vector<std::uint32_t> operation_line_offsets(std::span<const std::string> texts);

// The operations' toolpaths joined, in order. Operation 0's samples come
// first; every later operation with at least one whole sample is preceded by
// a separator, a copy of its first sample as a non-motion sample (kind 2)
// with zero seconds and distance, so the view never draws a line from one
// operation's last point to the next one's first. Every non-zero line is
// raised by the operation's offset (saturating at 4294967295); nothing else
// of a sample changes. Bytes past an operation's last whole sample are
// dropped. Operations without an offset are left out.
//
// When operation 0 has no samples, operation 1 still gets its separator.
std::vector<std::uint8_t> merge_operation_toolpaths(std::span<const Operation> operations,
                                                    std::span<const std::uint32_t> offsets);

}  // namespace tarn::desktop

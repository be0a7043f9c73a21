#pragma once
// The findings of a run whose program looks written for another controller
// than the one it was read for, and of a HEIDENHAIN file without its
// BEGIN PGM line.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/report/file_map_entry.hpp"

namespace tarn {

// The code of the finding that the program looks written for another
// controller: "dialect.looks-" and the key of the family it most likely is
// ("fanuc", "siemens", "heidenhain"), or "dialect.foreign" when nothing
// points to one. Front ends offer the other controllers with that one first.
inline constexpr std::string_view kForeignCode = "dialect.foreign";
inline constexpr std::string_view kLooksFanucCode = "dialect.looks-fanuc";
inline constexpr std::string_view kLooksSiemensCode = "dialect.looks-siemens";
inline constexpr std::string_view kLooksHeidenhainCode = "dialect.looks-heidenhain";
inline constexpr std::string_view kNoBeginPgmCode = "interp.no-begin-pgm";

// The name of a controller as findings show it.
std::string_view controller_display_name(ControllerFamily family);

// One run's program as the check sees it.
struct DialectCheck {
    ControllerFamily family = ControllerFamily::Fanuc;  // the controller it was read for
    std::string_view text;
    std::string_view name;                // of the text's first file; may be empty
    std::span<const FileMapEntry> files;  // the files of the text; empty: the text is one file
    std::uint64_t blocks = 0;             // blocks the run executed
    // signature_family of the text under `name`, when read already.
    std::optional<ControllerFamily> signs;
    // Per file of `files`, signature_family of its own text, when read already.
    std::span<const std::optional<ControllerFamily>> file_signs;
    Lang lang = Lang::ZhHant;
};

// Adds to `findings`, the run's own (lines counted in the text): under
// HEIDENHAIN one warning per file whose first line is not BEGIN PGM, at that
// line; then, for a text of several files some but not all of which look
// written for another controller (judged each by its own text and the
// errors on its own lines, as below), one warning naming each such file at
// its first line; otherwise one warning at line 1 when the program looks written for
// another controller: it carries another family's signature
// (signature_family), or carries none of the family it was read for and
// either (under HEIDENHAIN) lacks BEGIN PGM, or has errors on lines as many
// as more than half the blocks it ran (two lines at least), or has at least ten lexing and parsing errors that make at least
// half of its errors.
void check_dialect(DiagnosticList& findings, const DialectCheck& check);

}  // namespace tarn

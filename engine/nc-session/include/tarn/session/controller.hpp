#pragma once
// Controller words of machine files and command lines, and the family each
// one selects.

#include <span>
#include <string>
#include <string_view>

#include "tarn/core/syntax_options.hpp"

namespace tarn {

// Exact, case-sensitive match of the whole word against the known controller
// words ("fanuc", "siemens-840dsl", "tnc640", ...). Any other word, the empty
// one included, gives ControllerFamily::None.
ControllerFamily controller_family(std::string_view word);

// The family a file name's extension names: ".h" Heidenhain, ".mpf" and
// ".spf" Siemens, ASCII letters in any case; None for any other (".nc"
// included: programs of every family are saved under it).
ControllerFamily family_of_extension(std::string_view path);

// The family programs are read in. `named` is the family the command line or
// the machine file's controller word names (None when neither does) and
// wins. Otherwise the program files' extensions decide when every file has
// one that names a family and they all name the same: ".h" Heidenhain,
// ".mpf" and ".spf" Siemens, ASCII letters in any case; files without an
// extension go with the others. Any other case, ".i"
// (Heidenhain's ISO programs are G-code) alone included, reads as Fanuc.
ControllerFamily program_family(ControllerFamily named, std::span<const std::string> paths);

// The controller a file is read in, and what the file tells of it by
// itself. Decided once per file, by file_controller, on every route.
struct FileController {
    ControllerFamily family = ControllerFamily::None;   // the one it is read in
    ControllerFamily written = ControllerFamily::None;  // its text's signs, else its extension; None when neither
    ControllerFamily signs = ControllerFamily::None;    // its text's signs alone (signature_family)
    bool fallback = false;  // `family` is the caller's or Fanuc: neither the user nor the file named one
};

// The one decision of a file's controller: `named` (a controller the user
// named for every file) when given; else the one its own text signs
// (signature_family, its lines read as the run reads them); else that of a
// telling extension (family_of_extension); else `fallback` (its caller's,
// the machine's); else Fanuc.
FileController file_controller(ControllerFamily named, std::string_view path, std::string_view text,
                               ControllerFamily fallback);
inline ControllerFamily file_family(ControllerFamily named, std::string_view path, std::string_view text,
                                    ControllerFamily fallback) {
    return file_controller(named, path, text, fallback).family;
}

// The short family names in family order, as shown in messages that list what
// a controller or dialect option may be: "fanuc", "siemens", "heidenhain".
inline constexpr std::string_view kFamilyNames[] = {"fanuc", "siemens", "heidenhain"};

// The short name of a family. A Session only ever holds one of the three
// families; any other value reads as Heidenhain, as the dialect chooser does.
std::string_view family_key(ControllerFamily family);

// "不認得的控制器「{key}」—— 只能是 fanuc、siemens、heidenhain"
std::string unknown_controller_text(std::string_view key);

}  // namespace tarn

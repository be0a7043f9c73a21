#pragma once
// Jobs whose controller only their own text tells, each as the files of one
// set under the extensions that name their controller: an 840D program whose
// comments are ';' lines, a HEIDENHAIN program with a shop's header lines
// before BEGIN PGM, an 840D program whose first sign is past the first 64 KB,
// and a main program that calls PROC files by name. Under a generic
// extension (.nc, .txt) every route reads each as under its own.

#include <string>
#include <string_view>
#include <vector>

#include "tarn/test/program_sets.hpp"

namespace tarn::test {

struct SignForm {
    std::string label;
    std::vector<Piece> files;  // the main program first
};

inline std::vector<SignForm> sign_forms() {
    std::string late = "G17 G90 G54\nT1 D1 M6\nS3000 M3 F2000\nG0 X0 Y0 Z5\nG1 Z-2\n";
    while (late.size() < 70000) late += "G1 X10 Y10\nG1 X0 Y0\n";
    late += "R1=30\nG0 Z=R1\nM30\n";
    return {
        {"semicolon comment lines",
         {{"SSC.MPF",
           "; 840D job\n; roughing\nG17 G90 G54\nT1 D1 M6\nS3000 M3\nG0 X0 Y0 Z5\nG1 Z-2 F200\nX100 F500\nY50\n"
           "G0 Z50\nM30\n",
           ""}}},
        {"header before BEGIN PGM",
         {{"HSC.H",
           "%\n; header\n; SETUP: VISE\n0 BEGIN PGM HSC MM\n1 TOOL CALL 1 Z S3000\n2 L Z+5 R0 FMAX M3\n"
           "3 L X+0 Y+0 FMAX\n4 L Z-2 F200\n5 L X+100 F500\n6 L Z+50 FMAX\n7 END PGM HSC MM\n",
           ""}}},
        {"first sign past 64 KB", {{"SFA.MPF", late, ""}}},
        {"main calling PROC files",
         {{"MAIN.MPF", "G17 G90 G54\nT1 D1 M6\nS3000 M3\nG0 X0 Y0 Z5\nPOCKET1\nDRILLS\nG0 Z50\nM30\n", ""},
          {"POCKET1.SPF", "PROC POCKET1\nG1 Z-2 F200\nG1 X100 F500\nG1 Y50\nG0 Z5\nRET\n", "POCKET1"},
          {"DRILLS.SPF", "PROC DRILLS\nG0 X10 Y10\nG1 Z-5 F100\nG0 Z5\nRET\n", "DRILLS"}}},
    };
}

// The files of a form with `extension` in place of their own: the main
// program's alone, or every file's.
inline std::vector<Piece> under_extension(std::vector<Piece> files, std::string_view extension, bool every) {
    for (std::size_t i = 0; i < files.size() && (every || i == 0); ++i) {
        std::string& name = files[i].name;
        name = name.substr(0, name.rfind('.')) + std::string(extension);
    }
    return files;
}

}  // namespace tarn::test

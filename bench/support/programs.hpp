#pragma once
// Generated programs shared by the benchmarks.

#include <cmath>
#include <cstdint>
#include <string>

#include "tarn/core/numbers.hpp"

namespace tarn::bench {

inline constexpr double kPi = 3.14159265358979323846;

// N1 G1 X49.999 Y0.157 ..., `moves` chords of a 50 mm circle (2000 per turn),
// one feed, M30 at the end.
inline std::string circle_program(std::size_t moves) {
    std::string text;
    text.reserve(moves * 28 + 64);
    text += "G90 G21 G17 G94\nG0 X50. Y0. Z0.\nG1 F3000.\n";
    for (std::size_t i = 1; i <= moves; ++i) {
        const double angle = 2.0 * kPi * static_cast<double>(i % 2000) / 2000.0;
        text += 'N';
        text += tarn::format_uint(i);
        text += " G1 X";
        text += tarn::format_fixed(50.0 * std::cos(angle), 3);
        text += " Y";
        text += tarn::format_fixed(50.0 * std::sin(angle), 3);
        text += '\n';
    }
    text += "M30\n";
    return text;
}

// A milling program of the usual shape: numbered blocks, mostly short linear
// and arc moves, with feeds, comments and the odd tool change.
inline std::string generate_program(std::size_t lines) {
    std::string text;
    text.reserve(lines * 27);
    std::uint32_t seed = 2463534242u;
    const auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const auto word = [&](char letter) {
        text += ' ';
        text += letter;
        const std::int64_t v = static_cast<std::int64_t>(next() % 400000) - 200000;
        text += tarn::format_fixed(static_cast<double>(v) / 1000.0, 3);
    };
    text += "%\nO1000 (BENCH)\n";
    for (std::size_t i = 1; i <= lines; ++i) {
        text += 'N';
        text += tarn::format_uint(i);
        const std::uint32_t pick = next() % 100;
        if (pick < 60) {
            word('X');
            word('Y');
        } else if (pick < 80) {
            text += " G01";
            word('Z');
            text += " F1200.";
        } else if (pick < 92) {
            text += " G02";
            word('X');
            word('Y');
            word('R');
        } else if (pick < 97) {
            text += " (FINISH PASS)";
        } else {
            text += " T1 M06 S8000 M03";
        }
        text += '\n';
    }
    text += "M30\n%\n";
    return text;
}

}  // namespace tarn::bench

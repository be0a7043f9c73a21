#pragma once
// Test support: a program's text from its lines.

#include <string>
#include <vector>

namespace tarn::test {

// The lines, each ended by a line feed.
inline std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace tarn::test

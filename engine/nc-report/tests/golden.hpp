#pragma once
// Comparing a rendered report with a stored golden file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// Compares the report with a stored file line by line, naming the first line
// that differs. TARN_UPDATE_GOLDEN=1 rewrites the files instead.
inline void expect_golden(const std::string& actual, const std::string& name) {
    const std::string path = std::string(TARN_REPORT_GOLDEN_DIR) + "/" + name;
    if (std::getenv("TARN_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "missing golden file " << path;
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string expected = buffer.str();
    const auto want = split_lines(expected);
    const auto got = split_lines(actual);
    for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
        ASSERT_EQ(got[i], want[i]) << name << ": first difference on line " << i + 1;
    }
    ASSERT_EQ(got.size(), want.size()) << name << ": line count differs";
    EXPECT_EQ(actual, expected) << name << ": line endings differ";
}

inline bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

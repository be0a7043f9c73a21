#pragma once
// The files of the source tree (shipped probes, samples, machine files) for
// the components' tests, read from the tree's root: TARN_SOURCE_DIR, which
// CTest sets, else the working folder.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tarn {

// The text of `path` below the source tree's root; empty when it cannot be read.
inline std::string source_file(std::string_view path) {
    const char* root = std::getenv("TARN_SOURCE_DIR");
    std::ifstream in(std::string(root != nullptr ? root : ".") + "/" + std::string(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tarn

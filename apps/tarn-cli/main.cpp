// tarn: the command-line front end of the estimating engine.

#include <cstdio>
#include <string>
#include <string_view>

#include "tarn/core/version.hpp"

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    if (first == "--version" || first == "-V") {
        std::string line = "tarn ";
        line += tarn::kVersion;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        return 0;
    }
    static const char usage[] = "用法：tarn --version\n\n";
    std::fwrite(usage, 1, sizeof usage - 1, stderr);
    return 2;
}

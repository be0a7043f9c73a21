// tarn-desktop: the entry point hands the arguments to run and does nothing
// else. It never sets the process locale.

#include <cstdio>
#include <string>
#include <vector>

#include "tarn/desktop/run.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const tarn::desktop::Exit exit = tarn::desktop::run(args);
    if (!exit.errors.empty()) {
        std::fwrite(exit.errors.data(), 1, exit.errors.size(), stderr);
        std::fflush(stderr);
    }
    return exit.status;
}

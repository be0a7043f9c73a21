// tarn: the command-line front end of the estimating engine.

#include <cstdio>
#include <string>
#include <vector>

#include "tarn/cli/commands.hpp"

int main(int argc, char** argv) {
    // Arguments stay byte strings: they open files as given and are shown with
    // U+FFFD only where a name is printed. No locale is set.
    std::vector<std::string> args;
    args.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    tarn::cli::FileSink out(stdout);
    tarn::cli::FileSink err(stderr);
    const tarn::cli::ExitStatus status = tarn::cli::run(args, tarn::cli::Streams{out, err});
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

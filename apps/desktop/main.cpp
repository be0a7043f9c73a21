// tarn-desktop: the entry point hands the arguments to run and does nothing
// else. It never sets the process locale (the shell keeps GTK from doing so).

#include <cstdio>
#include <string>
#include <vector>

#include "tarn/desktop/app_context.hpp"
#include "tarn/desktop/run.hpp"
#include "tarn/shell/shell.hpp"

namespace tarn::desktop {
AssetStore embedded_assets();

// The context of the window: the embedded store with its icon and policy.
Result<AppContext> build_app_context() { return make_app_context(embedded_assets()); }
}  // namespace tarn::desktop

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const tarn::desktop::Exit exit =
        tarn::desktop::run(args, [] { return tarn::shell::run_window_mode(tarn::desktop::build_app_context); });
    if (!exit.errors.empty()) {
        std::fwrite(exit.errors.data(), 1, exit.errors.size(), stderr);
        std::fflush(stderr);
    }
    return exit.status;
}

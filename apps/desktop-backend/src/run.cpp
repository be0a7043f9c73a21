#include "tarn/desktop/run.hpp"

#include <algorithm>

#include "tarn/desktop/headless.hpp"

namespace tarn::desktop {

Exit run(std::span<const std::string> args, const WindowMode& window_mode) {
    if (std::find(args.begin(), args.end(), "--report") != args.end()) return run_headless(args);
    return window_mode();
}

}  // namespace tarn::desktop

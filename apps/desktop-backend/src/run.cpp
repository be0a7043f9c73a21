#include "tarn/desktop/run.hpp"

#include <algorithm>

#include "tarn/desktop/headless.hpp"

namespace tarn::desktop {

namespace {

constexpr std::string_view kNoWindow =
    "tarn-desktop：這個版本不含視窗介面；只能用 --report 產生文字報告\n";

}  // namespace

Exit run(std::span<const std::string> args) {
    if (std::find(args.begin(), args.end(), "--report") != args.end()) return run_headless(args);
    return Exit{1, std::string(kNoWindow)};
}

}  // namespace tarn::desktop

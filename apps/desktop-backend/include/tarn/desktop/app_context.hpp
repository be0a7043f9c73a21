#pragma once
// The application context: everything the shell needs to open the window,
// made once per process from the embedded asset store and read-only after.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tarn/core/result.hpp"
#include "tarn/desktop/assets.hpp"

namespace tarn::desktop {

struct AppIdentity {
    std::string_view identifier = "com.tarnwick.desktop";
    std::string_view product_name = "Tarnwick";
    std::string_view version = "0.3.1";
    std::string_view description = "Tarnwick Windows 桌面版";
    std::string_view package_name = "tarn-desktop";
};

struct WindowConfig {
    std::string_view label = "main";
    std::string_view start_page = "tarn://localhost/index.html";
    std::string_view title = "Tarnwick";
    int width = 1440;
    int height = 900;
    int min_width = 960;
    int min_height = 600;
    bool resizable = true;
    bool decorated = true;
    bool file_drop = true;
};

// What the pages may ask of the shell beyond the back end's commands: the
// open and save dialogs and the drag-and-drop events. Nothing else is built.
struct Permissions {
    bool open_dialog = true;
    bool save_dialog = true;
    bool drop_events = true;
};

struct AppContext {
    AppIdentity identity;
    WindowConfig window;
    std::span<const std::uint8_t> icon;  // 16 x 16 RGBA, 1,024 bytes
    Permissions permissions;
    AssetStore store;
};

inline constexpr std::size_t kIconBytes = 16 * 16 * 4;

// The context over a store; fails when the store lacks "/index.html", its
// keys are not sorted, or the icon is not 1,024 bytes.
Result<AppContext> make_app_context(const AssetStore& store);

// Runs `build` on a thread with an 8 MiB stack and waits for it.
struct ContextThreadFailure {};
std::variant<Result<AppContext>, ContextThreadFailure> build_on_context_thread(
    const std::function<Result<AppContext>()>& build);

}  // namespace tarn::desktop

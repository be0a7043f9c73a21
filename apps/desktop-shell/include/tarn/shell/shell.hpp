#pragma once
// The desktop shell on Linux: one GTK 3 window holding one WebKitGTK web
// view, which shows the embedded assets under the app origin and reaches the
// back end through the command transport. This header shows no toolkit type;
// tarn/shell/window.hpp has the window itself.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarn/core/result.hpp"
#include "tarn/desktop/app_context.hpp"
#include "tarn/desktop/run.hpp"
#include "tarn/desktop/transport.hpp"

namespace tarn::shell {

// The native open and save dialogs. They answer later, from the event loop:
// an open dialog with the chosen paths (none when cancelled), a save dialog
// with the chosen path (nothing when cancelled).
class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    virtual void open(const desktop::OpenDialogRequest& request,
                      std::function<void(std::vector<std::string>)> done) = 0;
    virtual void save(const desktop::SaveDialogRequest& request,
                      std::function<void(std::optional<std::string>)> done) = 0;
};

// The window mode of tarn-desktop: AppState, the context built on its 8 MiB
// thread, the toolkit, the window "main" and its event loop until the window
// closes.
desktop::Exit run_window_mode(const std::function<Result<desktop::AppContext>()>& build_app_context);

}  // namespace tarn::shell

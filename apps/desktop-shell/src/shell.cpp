#include "tarn/shell/shell.hpp"

#include "tarn/desktop/app_state.hpp"
#include "tarn/shell/restart.hpp"
#include "tarn/shell/window.hpp"

namespace tarn::shell {

desktop::Exit run_window_mode(const std::function<Result<desktop::AppContext>()>& build_app_context) {
    // Managed state first: the command handler works on it from the first
    // command on. Nothing of it is ever saved.
    desktop::AppState state;

    auto built = desktop::build_on_context_thread(build_app_context);
    if (std::holds_alternative<desktop::ContextThreadFailure>(built))
        return {101, "unable to create thread with 8MiB stack\n"};
    Result<desktop::AppContext>& context = std::get<Result<desktop::AppContext>>(built);
    if (!context.ok()) return {101, "tarn-desktop：產生的應用程式內容在建立時失敗：" + context.error().text + "\n"};

    Result<Unit> toolkit = start_toolkit();
    if (!toolkit.ok()) return {1, "tarn-desktop：桌面殼層無法啟動：" + toolkit.error().text + "\n"};

    // A start after WebKit ended the one before it takes over its page, the
    // files the user had chosen and the page's record of them.
    WindowOptions options;
    if (std::optional<Resume> resume = take_resume()) {
        for (const std::string& path : resume->kept.paths) state.grant_read(path);
        options.resumed = true;
        options.start_page = std::move(resume->page);
        options.kept = std::move(resume->kept);
    }
    auto window = std::make_unique<Window>(context.value(), state, std::move(options));
    restart_on_fatal_errors(*window);
    run_until_closed(std::move(window), stop_restarting);
    return {0, ""};
}

}  // namespace tarn::shell

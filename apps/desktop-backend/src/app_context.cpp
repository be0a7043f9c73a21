/*
 * Checks an embedded asset store, copies it into an AppContext, and can run such a build on a
 * thread with its own stack size. The caller blocks until that thread ends. A thread that cannot
 * be started yields ContextThreadFailure, apart from an error the build itself returns.
 */
#include "tarn/desktop/app_context.hpp"

#include <pthread.h>

#include <optional>

namespace tarn::desktop {

Result<AppContext> make_app_context(const AssetStore& store) {
    if (store.find("/index.html") == nullptr) return make_error("內嵌檔案裡沒有 /index.html");
    // The comparison is strict, so two equal neighbouring keys are refused as well as a descending
    // pair. A store with one entry skips the loop.
    for (std::size_t i = 1; i < store.entries.size(); ++i) {
        if (!(store.entries[i - 1].key < store.entries[i].key)) return make_error("內嵌檔案的索引沒有排序");
    }
    if (store.icon.size() != kIconBytes) return make_error("視窗圖示不是 16 x 16 的 RGBA 影像");
    AppContext context;
    context.icon = store.icon;
    context.store = store;
    return context;
}

namespace {

struct ThreadJob {
    const std::function<Result<AppContext>()>* build;
    std::optional<Result<AppContext>> result;
};

void* context_thread(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    job->result.emplace((*job->build)());
    return nullptr;
}

}  // namespace

std::variant<Result<AppContext>, ContextThreadFailure> build_on_context_thread(
    const std::function<Result<AppContext>()>& build) {
    constexpr std::size_t kStack = 8 * 1024 * 1024;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return ContextThreadFailure{};
    ThreadJob job{&build, std::nullopt};
    pthread_t thread;
    const bool started =
        pthread_attr_setstacksize(&attr, kStack) == 0 && pthread_create(&thread, &attr, context_thread, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return ContextThreadFailure{};
    // The thread writes through a pointer into this frame, so job may be neither read nor left
    // behind before the join.
    pthread_join(thread, nullptr);
    if (!job.result) return Result<AppContext>(make_error("應用程式內容沒有建立"));
    return std::move(*job.result);
}

}  // namespace tarn::desktop

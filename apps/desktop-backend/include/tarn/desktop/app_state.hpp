#pragma once
// AppState: the desktop's one Session behind one mutex, kept for the life of
// the process, together with the paths the user chose in this window.
//
// Every command that touches the Session takes it through lock_state and
// holds the guard as long as its work needs the Session. When a fault
// unwinds out of a command while its guard is held, the Session may be half
// changed, so the lock is marked broken for good: every later lock_state
// answers kBrokenLockText and the process keeps running.

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tarn/core/result.hpp"
#include "tarn/session/session.hpp"

namespace tarn::desktop {

inline constexpr std::string_view kBrokenLockText = "上一次分析異常結束，請重新啟動程式。";

class StateGuard;

class AppState {
public:
    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Paths that the shell's open dialog or a drop onto the window produced:
    // the file commands may read them. Kept in memory only. Granting never
    // waits for a command that holds the Session.
    void grant_read(std::string path);
    // Paths that the shell's save dialog produced: a report may be written there.
    void grant_write(std::string path);
    // The readable paths among `paths`, in their order.
    std::vector<std::string> readable_among(const std::vector<std::string>& paths) const;

private:
    friend class StateGuard;
    friend Result<StateGuard> lock_state(AppState& state);

    std::mutex mutex_;
    bool broken_ = false;
    Session session_;
    // The granted paths have a lock of their own, held only for one look-up
    // or one insertion.
    mutable std::mutex grants_mutex_;
    std::unordered_set<std::string> readable_;
    std::unordered_set<std::string> writable_;
};

// Holds the AppState lock. Released when it goes out of scope on every path;
// when that happens because an exception is unwinding through the command,
// the lock is marked broken first.
class StateGuard {
public:
    StateGuard(StateGuard&& other) noexcept;
    StateGuard& operator=(StateGuard&&) = delete;
    StateGuard(const StateGuard&) = delete;
    ~StateGuard();

    Session& session() { return state_->session_; }
    const Session& session() const { return state_->session_; }

    // Whether the user chose the path in this window, for reading or writing.
    // Exact byte comparison: another spelling of the same file is not granted.
    bool may_read(std::string_view path) const;
    bool may_write(std::string_view path) const;

private:
    friend Result<StateGuard> lock_state(AppState& state);
    StateGuard(AppState& state, std::unique_lock<std::mutex> lock);

    AppState* state_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_at_start_;
};

// Waits for the lock; fails with kBrokenLockText (releasing it again) once it
// has been marked broken.
Result<StateGuard> lock_state(AppState& state);

// "這個路徑不是經由選檔視窗或拖放取得的：{path}"
std::string not_granted_text(std::string_view path);

}  // namespace tarn::desktop

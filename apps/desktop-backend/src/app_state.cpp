/*
 * Keeps the sets of paths granted for reading and writing, and hands out exclusive use of the
 * state as a StateGuard. Grants have a mutex of their own, so adding one does not wait for a
 * command that holds the state lock. A guard's checks take the grants mutex while holding the
 * state lock; nothing here takes the two in the reverse order.
 */
#include "tarn/desktop/app_state.hpp"

#include <exception>
#include <utility>

namespace tarn::desktop {

void AppState::grant_read(std::string path) {
    const std::lock_guard<std::mutex> hold(grants_mutex_);
    readable_.insert(std::move(path));
}

void AppState::grant_write(std::string path) {
    const std::lock_guard<std::mutex> hold(grants_mutex_);
    writable_.insert(std::move(path));
}

// The result keeps the order and the repeats of the input; paths match only as identical strings.
std::vector<std::string> AppState::readable_among(const std::vector<std::string>& paths) const {
    const std::lock_guard<std::mutex> hold(grants_mutex_);
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        if (readable_.contains(path)) out.push_back(path);
    }
    return out;
}

// The count is stored because a guard may be made while another exception is already unwinding:
// starting at 1, only a count of 2 marks the state broken.
StateGuard::StateGuard(AppState& state, std::unique_lock<std::mutex> lock)
    : state_(&state), lock_(std::move(lock)), unwinding_at_start_(std::uncaught_exceptions()) {}

StateGuard::StateGuard(StateGuard&& other) noexcept
    : state_(other.state_), lock_(std::move(other.lock_)), unwinding_at_start_(other.unwinding_at_start_) {}

// The body runs before lock_ is destroyed, so broken_ is written with the mutex still held. A
// moved-from guard owns no lock and marks nothing.
StateGuard::~StateGuard() {
    // More exceptions in flight than when the guard was made: the command is
    // being unwound with the Session possibly half changed.
    if (lock_.owns_lock() && std::uncaught_exceptions() > unwinding_at_start_) state_->broken_ = true;
}

bool StateGuard::may_read(std::string_view path) const {
    const std::lock_guard<std::mutex> hold(state_->grants_mutex_);
    return state_->readable_.count(std::string(path)) != 0;
}

bool StateGuard::may_write(std::string_view path) const {
    const std::lock_guard<std::mutex> hold(state_->grants_mutex_);
    return state_->writable_.count(std::string(path)) != 0;
}

Result<StateGuard> lock_state(AppState& state) {
    std::unique_lock<std::mutex> lock(state.mutex_);
    if (state.broken_) return make_error(std::string(kBrokenLockText));
    return StateGuard(state, std::move(lock));
}

std::string not_granted_text(std::string_view path) {
    std::string text = "這個路徑不是經由選檔視窗或拖放取得的：";
    text.append(path);
    return text;
}

}  // namespace tarn::desktop

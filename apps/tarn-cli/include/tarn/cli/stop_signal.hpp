#pragma once
// A clean stop on SIGINT and SIGTERM for the long-running commands: the
// signal only raises a flag and wakes the wait, the command ends at its next
// safe point.

#include <cstdint>

#include "tarn/cli/watch.hpp"

namespace tarn::cli {

// Installs the handlers for as long as it lives (one at a time); the previous
// handlers come back when it is destroyed.
class SignalStop final : public WatchControl {
public:
    SignalStop();
    ~SignalStop() override;
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    bool stop_requested() override;
    void wait(std::uint64_t seconds) override;
};

}  // namespace tarn::cli

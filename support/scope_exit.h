#pragma once

#include "support/thread.h"

#include <utility>

namespace ostra {

/// Runs an action when the scope ends, by whatever road.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_{std::move(action)} {}
    ~ScopeExit() {
        const NoCancel no_cancel;
        action_();
    }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    Action action_;
};

} // namespace ostra

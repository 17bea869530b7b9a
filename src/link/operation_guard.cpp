/*
 * Keeps one busy flag. `begin` sets it or refuses with a null `Scope`, and the `Scope`'s
 * destructor calls `end`, which clears the flag and runs the latest deferred close once.
 */
#include "link/operation_guard.h"

#include <utility>

namespace qdeck {

OperationGuard::Scope::~Scope()
{
    if (guard_)
        guard_->end();
}

OperationGuard::Scope OperationGuard::begin()
{
    if (busy_) {
        if (on_refused)
            on_refused();
        return Scope(nullptr);
    }
    busy_ = true;
    return Scope(this);
}

void OperationGuard::end()
{
    busy_ = false;
    if (auto close = std::exchange(deferred_, nullptr))
        close();
}

bool OperationGuard::close_or_defer(std::function<void()> close)
{
    if (!busy_) {
        close();
        return true;
    }
    deferred_ = std::move(close);
    return false;
}

} // namespace qdeck

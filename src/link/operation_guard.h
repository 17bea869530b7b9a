#pragma once
// One device operation or dialog exchange at a time. A nested start is
// refused (and the operator told, when a teller is set); a close asked for
// meanwhile is held and run once, after the operation that held it has ended.

#include <functional>

namespace qdeck {

class OperationGuard {
public:
    class Scope {
    public:
        ~Scope();
        Scope(Scope&& other) noexcept : guard_(other.guard_) { other.guard_ = nullptr; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;
        // False when another operation was running: this one must not start.
        explicit operator bool() const { return guard_ != nullptr; }

    private:
        friend class OperationGuard;
        explicit Scope(OperationGuard* g) : guard_(g) {}
        OperationGuard* guard_;
    };

    Scope begin();
    bool busy() const { return busy_; }

    // Runs `close` now when idle; otherwise keeps it (the latest one) for the end
    // of the running operation and returns false.
    bool close_or_defer(std::function<void()> close);
    bool close_deferred() const { return bool(deferred_); }

    // Tells the operator that a start was refused.
    std::function<void()> on_refused;

private:
    void end();

    bool busy_ = false;
    std::function<void()> deferred_;
};

} // namespace qdeck

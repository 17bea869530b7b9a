#pragma once
// Runs a handler of the window so that nothing it throws reaches the event loop.

#include <cstdio>
#include <exception>

namespace qdeck {

template <class F>
void guarded_call(const char* what, F&& f) noexcept
{
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quordeck: %s: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "quordeck: %s failed\n", what);
    }
}

} // namespace qdeck

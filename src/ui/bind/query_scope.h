#pragma once
// Sets the window's query flag for a scope and puts the previous value back,
// so that the change handlers stay quiet while a fill writes widgets.

#include "ui/qdeck_state.h"

namespace binding {

class QueryScope {
public:
    explicit QueryScope(qdeck::WindowState& state) : state_(state), previous_(state.query_in_progress)
    {
        state_.query_in_progress = true;
    }
    ~QueryScope() { state_.query_in_progress = previous_; }
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

private:
    qdeck::WindowState& state_;
    bool previous_;
};

} // namespace binding

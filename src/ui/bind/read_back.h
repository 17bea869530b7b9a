#pragma once
// The one read-back protocol of every page: keep a copy while the record is
// unmarked, write the widgets, validate, compare, mark.

#include "ui/qdeck_state.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace binding {

enum class Mark {
    page_edit,     // a record that is uploaded: the changed indicator shows
    comm_settings, // the main record, never uploaded: no indicator
};

// `part`: the bytes of the record that the page covers. `write` copies the
// widgets into the record and validates it. Returns whether the record is
// marked changed afterwards.
bool read_back(qdeck::WindowState& state, std::span<uint8_t> part, bool& modified,
               const std::function<void()>& write, Mark mark = Mark::page_edit);

// The same over a whole record.
template <class T>
bool read_back_record(qdeck::WindowState& state, T& record, bool& modified, const std::function<void()>& write,
                      Mark mark = Mark::page_edit)
{
    return read_back(state, {reinterpret_cast<uint8_t*>(&record), sizeof record}, modified, write, mark);
}

// A change handler's guard: runs `handle` unless the page edits are blocked
// (start-up, site switch, query).
inline void on_edit(const qdeck::WindowState& state, const std::function<void()>& handle)
{
    if (!state.edits_blocked())
        handle();
}

} // namespace binding

/*
 * Reads one page's widgets back into the record bytes and marks the record changed when the bytes
 * differ. The copy is taken only while unmarked, and an already marked record stays marked and
 * re-marks the window.
 */
#include "ui/bind/read_back.h"

namespace binding {

bool read_back(qdeck::WindowState& state, std::span<uint8_t> part, bool& modified,
               const std::function<void()>& write, Mark mark)
{
    const bool was_modified = modified;
    std::vector<uint8_t> before;
    if (!was_modified)
        before.assign(part.begin(), part.end());
    write();
    if (!was_modified && std::memcmp(before.data(), part.data(), part.size()) != 0)
        modified = true;
    if (!modified)
        return false;
    state.config_changed = true;
    if (mark == Mark::page_edit)
        state.show_changed_indicator(true);
    return true;
}

} // namespace binding

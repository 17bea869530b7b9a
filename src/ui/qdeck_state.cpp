/*
 * Stores each shared value first, then tells the window through its listener when one is set.
 */
#include "ui/qdeck_state.h"

namespace qdeck {

void WindowState::show_changed_indicator(bool shown)
{
    indicator_shown_ = shown;
    if (on_indicator)
        on_indicator(shown);
}

void WindowState::set_status_text(int panel, const std::string& text)
{
    // Any panel other than 0 goes to panel 1, so both the stored text and the listener's index
    // stay within the two panels.
    const int i = panel == 0 ? 0 : 1;
    status_[i] = text;
    if (on_status)
        on_status(i, text);
}

} // namespace qdeck

#pragma once
// What the device link needs of the main window, and nothing more: the debug
// terminal, the status bar, the page control and the medium buttons, the wait
// dialog, message boxes and the window's own state. Tests implement it with a
// recorder, so the whole link runs without a window.

#include <string>

namespace qdeck {

class LinkWindow {
public:
    virtual ~LinkWindow() = default;

    // The debug terminal: "Display Transmit" and "Display Receive", a new line,
    // text joined onto the last line, and the wait dialog's "Enable Terminal"
    // copied onto the terminal page's box.
    virtual bool display_transmit() const = 0;
    virtual bool display_receive() const = 0;
    virtual void terminal_line(const std::string& text) = 0;
    virtual void terminal_append(const std::string& text) = 0;
    virtual void sync_terminal_enable() = 0;

    // Panel 0 of the status bar.
    virtual void set_status(const std::string& text) = 0;

    // The page control, and the medium selection and connect buttons.
    virtual bool pages_enabled() const = 0;
    virtual void set_pages_enabled(bool enabled) = 0;
    virtual void set_link_buttons_enabled(bool enabled) = 0;

    // The wait dialog: shown with a wait text and its CANCEL button; hidden with
    // its text back to the default and CANCEL hidden.
    virtual bool wait_dialog_showing() const = 0;
    virtual void show_wait(const std::string& text) = 0;
    virtual void hide_wait() = 0;

    // A message box with an OK button; an empty title means the program's own.
    virtual void message(const std::string& title, const std::string& text) = 0;

    // The window is loading its first site: connect failures stay silent.
    virtual bool starting_up() const = 0;
    // The device information record was replaced by a different one; the window
    // marks the configuration changed and redraws what shows it.
    virtual void device_info_changed() = 0;
};

} // namespace qdeck

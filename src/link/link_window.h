#pragma once
// What the device link itself needs of the main window, and nothing more: the
// debug terminal, the status bar, the medium buttons, the start-up state, the
// device information changed and the password. Tests implement it with a
// recorder, so the whole link runs without a window.

#include "link/config_page.h"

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

    // The medium selection and connect buttons.
    virtual void set_link_buttons_enabled(bool enabled) = 0;

    // The window is loading its first site: connect failures stay silent.
    virtual bool starting_up() const = 0;
    // The device information record was replaced by a different one; the window
    // marks the configuration changed and redraws what shows it.
    virtual void device_info_changed() = 0;
    // A device information record was read, the same as the site's or not kept
    // in its file (older firmware): the window shows it all the same.
    virtual void show_device_info() {}

    // edit_comm_password: what a logon sends.
    virtual std::string comm_password() const = 0;

    // False when the address field a TCP connect would use shows something that
    // is no address; the window has then told the operator which field it is.
    virtual bool connect_address_valid() { return true; }
};

} // namespace qdeck

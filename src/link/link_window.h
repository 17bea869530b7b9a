#pragma once
// What the device link needs of the main window, and nothing more: the debug
// terminal, the status bar, the page control and the medium buttons, the wait
// dialog, message boxes and the window's own state. Tests implement it with a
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

    // ---- configuration upload and download ----

    // The wait dialog's upload panel: its text, the progress bar (maximum,
    // position 1), the ABORT button, and the "Enable Terminal" box in debug
    // mode only; the panel and the dialog are shown. Hiding puts the text back
    // to its default and hides the panel, ABORT, the box and the dialog.
    virtual void show_transfer_panel(const std::string& text, int maximum) = 0;
    virtual void hide_transfer_panel() = 0;
    // The progress bar's position; the window repaints the terminal when its
    // "Enable Terminal" box is checked.
    virtual void set_transfer_progress(int position) = 0;
    // The ABORT button's flag: 1 once the operator pressed it (or a failed
    // block set it), 0 to go on. Read before every block.
    virtual int abort_flag() const = 0;
    virtual void set_abort_flag(int value) = 0;

    // The debug page becomes current when it is shown in the tabs; the
    // terminal is cleared.
    virtual void show_debug_page() = 0;
    virtual void clear_terminal() = 0;

    // A question with OK and Cancel; true for OK.
    virtual bool ask_ok_cancel(const std::string& title, const std::string& text) = 0;
    // edit_comm_password.
    virtual std::string comm_password() const = 0;

    // panel_config_changed, the indicator of changes not yet uploaded.
    virtual bool config_changed_shown() const = 0;
    virtual void show_config_changed(bool shown) = 0;
    // qdeck.config_changed := true (a record now differs from the site file).
    virtual void mark_config_changed() = 0;
    // qdeck.query_in_progress: the list pages refuse edits while it is set.
    virtual void set_query_in_progress(bool running) = 0;

    // Refills one page (or group of pages) from the working records.
    virtual void refresh_page(ConfigPage page) = 0;
    // The network page's fields back into the network-board record.
    virtual void read_back_network_page() = 0;
    // Writes every changed record into the site file.
    virtual void save_changed_config() = 0;
};

} // namespace qdeck

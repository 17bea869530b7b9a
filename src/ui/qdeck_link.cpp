// The main window's side of the device link: the debug terminal, the status
// bar, the link buttons and the wait dialog's CANCEL.
#include "ui/qdeck.h"

#include "ui/pages/debug_page.h"
#include "ui/pages/main_page.h"

#include <QCheckBox>

void TQuorDeckWnd::wire_link()
{
    wire_operation_view();
    link_ = std::make_unique<qdeck::DeviceLink>(*this, *op_view_);
    disconnect_link = [this] { link_->click_disconnect(); };
    link_shutdown.close_serial = [this] { link_->close_com232(); };
    link_shutdown.close_tcp = [this] { link_->close_com_tcp(10); };
    link_shutdown.end_ftp = [this] { link_->close_com_ftp(10); };
    transfer_ = std::make_unique<qdeck::ConfigTransfer>(*link_, *op_view_, *this);
    upload_config = [this] { transfer_->click_program_config(); };
    clock_ = std::make_unique<qdeck::DeviceClockButtons>(*link_, *op_view_);
}

// ---- LinkWindow ----

bool TQuorDeckWnd::display_transmit() const { return page<qdeck::DebugPage>().display_transmit(); }
bool TQuorDeckWnd::display_receive() const { return page<qdeck::DebugPage>().display_receive(); }
void TQuorDeckWnd::terminal_line(const std::string& text) { page<qdeck::DebugPage>().terminal_line(text); }
void TQuorDeckWnd::terminal_append(const std::string& text) { page<qdeck::DebugPage>().terminal_append(text); }

void TQuorDeckWnd::sync_terminal_enable()
{
    page<qdeck::DebugPage>().show_terminal_enabled(wndQDECKmsg->cbTerm->isChecked());
}

void TQuorDeckWnd::set_status(const std::string& text) { state_.set_status_text(0, text); }

void TQuorDeckWnd::set_link_buttons_enabled(bool enabled)
{
    page<qdeck::MainPage>().set_link_buttons_enabled(enabled);
}

bool TQuorDeckWnd::starting_up() const { return state_.starting_up; }

void TQuorDeckWnd::device_info_changed()
{
    state_.config_changed = true;
    // Only what shows the device: a full refill would empty a password typed
    // but not remembered, in the middle of the operation that connected.
    show_device_info();
}

void TQuorDeckWnd::show_device_info() { page<qdeck::MainPage>().show_board_info(false); }

// ---- the wait dialog's CANCEL ----

bool TQuorDeckWnd::modem_link() const { return link_->state.modem_link; }
void TQuorDeckWnd::click_disconnect() { link_->click_disconnect(); }
void TQuorDeckWnd::set_user_cancel() { link_->cancel_wait(); }
void TQuorDeckWnd::clear_connect_tag() { link_->dialling = 0; }

// The main window's side of the device link: the debug terminal, the status
// bar, the link buttons and the wait dialog's CANCEL.
#include "ui/qdeck.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

QCheckBox* check_box(QWidget* parent, const char* name, const char* text, bool checked)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

} // namespace

void TQuorDeckWnd::build_terminal_controls(QTabWidget* debug_tabs)
{
    auto* page = new QWidget(debug_tabs);
    page->setObjectName(QStringLiteral("tab_terminal"));
    auto* layout = new QVBoxLayout(page);
    mmoRXtx = new QPlainTextEdit(page);
    mmoRXtx->setObjectName(QStringLiteral("mmoRXtx"));
    mmoRXtx->setReadOnly(true);
    mmoRXtx->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoRXtx->setMaximumBlockCount(qdeck::kTerminalLines);
    layout->addWidget(mmoRXtx, 1);
    auto* switches = new QHBoxLayout;
    cbENterm = check_box(page, "cbENterm", "Display Terminal", false);
    cbTXdsp = check_box(page, "cbTXdsp", "Display Transmit", true);
    cbRXdsp = check_box(page, "cbRXdsp", "Display Receive", true);
    for (QCheckBox* box : {cbENterm, cbTXdsp, cbRXdsp})
        switches->addWidget(box);
    switches->addStretch(1);
    layout->addLayout(switches);
    debug_tabs->addTab(page, QStringLiteral("Terminal"));
}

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
}

// ---- LinkWindow ----

bool TQuorDeckWnd::display_transmit() const { return cbTXdsp->isChecked(); }
bool TQuorDeckWnd::display_receive() const { return cbRXdsp->isChecked(); }

void TQuorDeckWnd::terminal_line(const std::string& text) { mmoRXtx->appendPlainText(latin1(text)); }

void TQuorDeckWnd::terminal_append(const std::string& text)
{
    QTextCursor end(mmoRXtx->document());
    end.movePosition(QTextCursor::End);
    end.insertText(latin1(text));
}

void TQuorDeckWnd::sync_terminal_enable()
{
    if (cbENterm->isChecked() != wndQDECKmsg->cbTerm->isChecked())
        cbENterm->setChecked(wndQDECKmsg->cbTerm->isChecked());
}

void TQuorDeckWnd::set_status(const std::string& text) { state_.set_status_text(0, text); }

void TQuorDeckWnd::set_link_buttons_enabled(bool enabled)
{
    btn_select_comm_dev->setEnabled(enabled);
    btn_connect->setEnabled(enabled);
}

bool TQuorDeckWnd::starting_up() const { return state_.starting_up; }

void TQuorDeckWnd::device_info_changed()
{
    state_.config_changed = true;
    // Only what shows the device: a full refill would empty a password typed
    // but not remembered, in the middle of the operation that connected.
    show_board_info(false);
}

// ---- the wait dialog's CANCEL ----

bool TQuorDeckWnd::modem_link() const { return link_->state.modem_link; }
void TQuorDeckWnd::click_disconnect() { link_->click_disconnect(); }
void TQuorDeckWnd::set_user_cancel() { link_->cancel_wait(); }
void TQuorDeckWnd::clear_connect_tag() { link_->dialling = 0; }

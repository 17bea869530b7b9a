// The main window's side of the configuration upload and download: the wait
// dialog's upload panel and its ABORT, the questions, the changed indicator,
// the page refills and the save of changed records.
#include "ui/qdeck.h"

#include "platform/prompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>


namespace {

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

} // namespace

void TQuorDeckWnd::show_transfer_panel(const std::string& text, int maximum)
{
    using QdeckDialog::Part;
    wndQDECKmsg->lblULoad->setText(latin1(text));
    wndQDECKmsg->barUload->setMaximum(maximum);
    wndQDECKmsg->barUload->setValue(1);
    wndQDECKmsg->set_shown(Part::abort_button, true);
    wndQDECKmsg->set_shown(Part::terminal_box, cbDebug->isChecked());
    wndQDECKmsg->set_shown(Part::upload_panel, true);
    wndQDECKmsg->show_dialog();
}

void TQuorDeckWnd::hide_transfer_panel()
{
    using QdeckDialog::Part;
    wndQDECKmsg->lblULoad->setText(QString::fromLatin1(qdeck::transfer_text::kWaitDefault));
    for (Part part : {Part::upload_panel, Part::abort_button, Part::terminal_box})
        wndQDECKmsg->set_shown(part, false);
    wndQDECKmsg->hide_dialog();
}

void TQuorDeckWnd::set_transfer_progress(int position)
{
    wndQDECKmsg->barUload->setValue(position);
    if (wndQDECKmsg->cbTerm->isChecked())
        mmoRXtx->repaint();
}

int TQuorDeckWnd::abort_flag() const { return wndQDECKmsg->btnFAbort_tag; }
void TQuorDeckWnd::set_abort_flag(int value) { wndQDECKmsg->btnFAbort_tag = value; }

void TQuorDeckWnd::show_debug_page()
{
    if (pgcMain->isTabVisible(pgcMain->indexOf(tab_debug)))
        pgcMain->setCurrentWidget(tab_debug);
}

void TQuorDeckWnd::clear_terminal() { mmoRXtx->clear(); }

bool TQuorDeckWnd::ask_ok_cancel(const std::string& title, const std::string& text)
{
    return platform::ask_ok_cancel(title, text);
}

std::string TQuorDeckWnd::comm_password() const
{
    const QByteArray text = edit_comm_password->text().toLatin1();
    return std::string(text.constData(), size_t(text.size()));
}

bool TQuorDeckWnd::config_changed_shown() const { return state_.changed_indicator_shown(); }
void TQuorDeckWnd::show_config_changed(bool shown) { state_.show_changed_indicator(shown); }
void TQuorDeckWnd::mark_config_changed() { state_.config_changed = true; }
void TQuorDeckWnd::set_query_in_progress(bool running) { state_.query_in_progress = running; }

void TQuorDeckWnd::refresh_page(qdeck::ConfigPage page) { pages_.fill(page); }

void TQuorDeckWnd::read_back_network_page() { pages_.read_back(qdeck::ConfigPage::nic_network); }

void TQuorDeckWnd::save_changed_config() { qdeck::save_changed_config(*host_); }

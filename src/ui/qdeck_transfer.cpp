// The main window's side of the configuration upload and download: the wait
// dialog's upload panel and its ABORT, the questions, the changed indicator,
// the page refills and the save of changed records.
#include "ui/qdeck.h"

#include "platform/prompts.h"
#include "ui/pages/debug_page.h"
#include "ui/pages/main_page.h"
#include "ui/pages/page_widgets.h"
#include "ui/pages/utilities_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>

namespace {

using binding::latin1;

// The registered pages each group of downloaded records refills.
struct PageGroup {
    qdeck::ConfigPage page;
    const char* names[3];
};

constexpr PageGroup kPageGroups[] = {
    {qdeck::ConfigPage::system, {"system"}},
    {qdeck::ConfigPage::audio, {"audio", "audio levels", "radios"}},
    {qdeck::ConfigPage::devices, {"GPIO", "SCG", "COM ports"}},
    {qdeck::ConfigPage::events, {"events"}},
    {qdeck::ConfigPage::counties, {"counties"}},
    {qdeck::ConfigPage::users, {"users"}},
    {qdeck::ConfigPage::nic_comm, {"network-board communications"}},
    {qdeck::ConfigPage::nic_network, {"network settings"}},
    {qdeck::ConfigPage::sntp, {"SNTP"}},
    {qdeck::ConfigPage::digital_audio, {"digital audio"}},
    {qdeck::ConfigPage::video_overlay, {"video overlay display", "video overlay colours", "video overlay devices"}},
    {qdeck::ConfigPage::servers, {"DVS-168 servers"}},
    {qdeck::ConfigPage::scte18, {"SCTE-18 recipients"}},
    {qdeck::ConfigPage::snmp, {"SNMP grid", "SNMP"}},
    {qdeck::ConfigPage::ip_switches, {"IP switch devices"}},
};

} // namespace

void TQuorDeckWnd::show_transfer_panel(const std::string& text, int maximum)
{
    using QdeckDialog::Part;
    wndQDECKmsg->lblULoad->setText(latin1(text));
    wndQDECKmsg->barUload->setMaximum(maximum);
    wndQDECKmsg->barUload->setValue(1);
    wndQDECKmsg->set_shown(Part::abort_button, true);
    wndQDECKmsg->set_shown(Part::terminal_box, page<qdeck::UtilitiesPage>().debug_mode());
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
        page<qdeck::DebugPage>().repaint_terminal();
}

int TQuorDeckWnd::abort_flag() const { return wndQDECKmsg->btnFAbort_tag; }
void TQuorDeckWnd::set_abort_flag(int value) { wndQDECKmsg->btnFAbort_tag = value; }

void TQuorDeckWnd::show_debug_page()
{
    auto& debug = page<qdeck::DebugPage>();
    if (pgcMain->isTabVisible(pgcMain->indexOf(&debug)))
        pgcMain->setCurrentWidget(&debug);
}

void TQuorDeckWnd::clear_terminal() { page<qdeck::DebugPage>().clear_terminal(); }

bool TQuorDeckWnd::ask_ok_cancel(const std::string& title, const std::string& text)
{
    return platform::ask_ok_cancel(title, text);
}

std::string TQuorDeckWnd::comm_password() const { return page<qdeck::MainPage>().comm_password(); }

bool TQuorDeckWnd::config_changed_shown() const { return state_.changed_indicator_shown(); }
void TQuorDeckWnd::show_config_changed(bool shown) { state_.show_changed_indicator(shown); }
void TQuorDeckWnd::mark_config_changed() { state_.config_changed = true; }
void TQuorDeckWnd::set_query_in_progress(bool running) { state_.query_in_progress = running; }

void TQuorDeckWnd::refresh_page(qdeck::ConfigPage page)
{
    for (const PageGroup& group : kPageGroups) {
        if (group.page != page)
            continue;
        for (const char* name : group.names)
            if (name)
                if (const binding::PageEntry* entry = registry_.find(name); entry && entry->fill)
                    entry->fill();
    }
}

void TQuorDeckWnd::read_back_network_page() { registry_.read_back("network settings"); }

void TQuorDeckWnd::save_changed_config() { qdeck::save_changed_config(*host_); }

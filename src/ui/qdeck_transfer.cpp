// The main window as the configuration host of the upload and download: the
// changed indicator, the query flag, the page refills and the save of changed
// records; and the password a logon sends.
#include "ui/qdeck.h"

#include "ui/pages/main_page.h"

namespace {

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

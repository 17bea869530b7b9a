// The main window as the configuration host of the upload and download: the
// changed indicator, the query flag, the page refills and the save of changed
// records; the password a logon sends and the address fields it may send.
#include "ui/qdeck.h"

#include "ui/address_fields.h"
#include "ui/pages/main_page.h"

std::string TQuorDeckWnd::comm_password() const { return page<qdeck::MainPage>().comm_password(); }

bool TQuorDeckWnd::config_changed_shown() const { return state_.changed_indicator_shown(); }
void TQuorDeckWnd::show_config_changed(bool shown) { state_.show_changed_indicator(shown); }
void TQuorDeckWnd::mark_config_changed() { state_.config_changed = true; }
void TQuorDeckWnd::set_query_in_progress(bool running) { state_.query_in_progress = running; }

void TQuorDeckWnd::refresh_page(qdeck::ConfigPage page) { registry_.fill(page); }

void TQuorDeckWnd::read_back_network_page() { registry_.read_back(qdeck::ConfigPage::nic_network); }

void TQuorDeckWnd::save_changed_config() { qdeck::save_changed_config(*host_); }

bool TQuorDeckWnd::connect_address_valid() { return qdeck::addresses_sendable(*this, qdeck::kConnectAddressFields); }

bool TQuorDeckWnd::addresses_valid(qdeck::AddressUse use)
{
    if (!qdeck::addresses_sendable(*this, qdeck::kNetworkAddressFields))
        return false;
    return use != qdeck::AddressUse::configuration || qdeck::addresses_sendable(*this, qdeck::kSntpAddressFields);
}

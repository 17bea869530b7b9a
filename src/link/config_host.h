#pragma once
// What the configuration transfer needs of the program that holds the site:
// the changed indicator, the query flag, the refill of a page group and the
// save of changed records.

#include "link/config_page.h"

namespace qdeck {

// The uploads whose address fields are checked before anything is sent.
enum class AddressUse { ip_settings, configuration };

class ConfigHost {
public:
    virtual ~ConfigHost() = default;

    // panel_config_changed, the indicator of changes not yet uploaded.
    virtual bool config_changed_shown() const = 0;
    virtual void show_config_changed(bool shown) = 0;
    // A record now differs from the site file.
    virtual void mark_config_changed() = 0;
    // The list pages refuse edits while a query runs.
    virtual void set_query_in_progress(bool running) = 0;
    // Refills one group of pages from the working records, through the same
    // prompt-refusing fill as start-up.
    virtual void refresh_page(ConfigPage page) = 0;
    // The network page's fields back into the network-board record.
    virtual void read_back_network_page() = 0;
    // Writes every changed record into the site file.
    virtual void save_changed_config() = 0;
    // False when a field that the upload would send shows something that is no
    // address; the host has then told the operator which field it is.
    virtual bool addresses_valid(AddressUse use)
    {
        (void)use;
        return true;
    }
};

} // namespace qdeck

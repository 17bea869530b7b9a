// The SNMP trap destinations of the Management tab: a list of the list-page
// controller over the SNMP record, edited through the IP-device entry dialog.
#include "ui/pages/management_page.h"

#include "config/working_config.h"
#include "link/config_page.h"
#include "ui/bind/page_registry.h"
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "ui/pages/ip_device_list_support.h"
#include "ui/pages/ip_device_list_texts.h"

#include <memory>
#include <utility>

namespace qdeck {

namespace {

// Each call returns the working config's current SNMP record, so the list callbacks never hold a
// stale copy.
tSnmpConfig& snmp() { return config::working_config().snmp.rec; }

// A slot counts as used only when both its address and its port are non-zero; an address with port
// 0 shows as an empty slot.
bool destination_used(const tSnmpDestination& d) { return d.address != 0 && d.port != 0; }
std::string destination_address(const tSnmpDestination& d) { return ipdev_texts::address_text(d.address); }
std::string destination_port(const tSnmpDestination& d) { return std::to_string(d.port); }

constexpr char kCheckText[] = "  The SNMP Server Could Not be Added\n  Verify that a valid IP Address is configured.\n  "
                              "Duplicate IP Addresses are Not Allowed.";
constexpr char kStoreText[] = "An Error Occurred While Configuring the SNMP Server";

} // namespace

// A QObject child of the page whose only job is to own the list controller, so the destructor can
// delete it at a chosen moment.
struct ManagementPage::SnmpDestinations : QObject {
    using QObject::QObject;
    std::unique_ptr<binding::ListPage<tSnmpDestination>> list;
};

void ManagementPage::build_snmp_destinations(QWidget& area)
{
    destinations_ = new SnmpDestinations(this);
    Twnd_ipdev_cfg_gui& dialog = ctx_.ipdev_dialog;
    // The widget names given here must match the .names entries below, which the list controller
    // uses to find its grid and buttons.
    add_list_widgets(area, "grid_snmp",
                     {{"btn_add_snmp", "Add"}, {"btn_change_snmp", "Edit"}, {"btn_delete_snmp", "Delete"}});
    destinations_->list = std::make_unique<binding::ListPage<tSnmpDestination>>(
        area, list_context(ctx_),
        binding::ListDefinition<tSnmpDestination>{
            .names = {"grid_snmp", "btn_add_snmp", "btn_change_snmp", "btn_delete_snmp"},
            .entries = snmp().destinations,
            .limit = snmp_config::kDestinations,
            .used = destination_used,
            .columns = {{"IP Address", 120, destination_address},
                        {"Port", 60, destination_port},
                        {"Enabled Traps", 260, ipdev_texts::snmp_traps}},
            .messages = {{{}, "A maximum of 8 servers are supported"},
                         {},
                         {{}, kCheckText},
                         {{}, kCheckText},
                         {{}, kStoreText},
                         {{}, kStoreText}},
            .modified = &config::working_config().snmp.modified,
            .fresh = [] { return snmp_config::destination_template(); },
            .store = [](const tSnmpDestination& d,
                        int slot) { return snmp_config::store_destination(snmp(), d, slot); },
            .remove =
                [](int slot) {
                    // The slot's address and port are read before the delete, and both are passed
                    // along with the slot number.
                    const tSnmpDestination& d = snmp().destinations[slot];
                    snmp_config::delete_destination(snmp(), d.address, d.port, slot);
                },
            .validate = [](tSnmpDestination& d, int) { snmp_config::validate_destination(d); },
            .validate_record = [] { snmp_config::validate(snmp()); },
        },
        binding::ListEditor<tSnmpDestination>{
            .dialog = &dialog,
            .show =
                [&dialog](const tSnmpDestination& d, int slot) {
                    // A negative slot means a new entry, which decides which title the entry
                    // dialog shows.
                    dialog.show_snmp_entry(d, slot < 0 ? "Add a SNMP Server" : "SNMP Server Settings");
                },
            .check = [&dialog](int slot) { return dialog.check_snmp_entry(slot, snmp()); },
            .take = [&dialog] { return dialog.store_snmp_entry(); },
            .hide = [&dialog] { dialog.hide_panels(); },
        });
    binding::ListPageBase* list = destinations_->list.get();
    // The registry keeps a raw pointer to the list, which stays valid for as long as destinations_
    // owns it.
    ctx_.registry.add({ConfigPage::snmp, "SNMP destinations", [list] { list->refill(); }, {}, {}});
}

// The destructor body runs before QObject's base destructor deletes the page's child widgets.
// Deleting the holder here therefore destroys the list controller while its grid still exists, and
// exchange leaves the member null.
ManagementPage::~ManagementPage() { delete std::exchange(destinations_, nullptr); }

} // namespace qdeck

// The device lists of the IP Devices tab: overlay devices, servers, SCTE-18
// recipients and IP switches, each a list of the list-page controller over
// its record, edited through the IP-device entry dialog, and the test of a
// listed device through the network board.
#include "ui/pages/ip_devices_page.h"

#include "config/list_rules.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "link/config_page.h"
#include "link/operation_view.h"
#include "ops/ip_device_tests.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "ui/guarded_call.h"
#include "ui/pages/ip_device_list_support.h"
#include "ui/pages/ip_device_list_texts.h"

#include <QComboBox>
#include <QBoxLayout>
#include <QPushButton>

#include <cstring>
#include <utility>

namespace qdeck {

namespace {

using binding::ListMessages;
using platform::MessageRequest;
namespace texts = ipdev_texts;

// Accessors into the working configuration; the callbacks below go through them on every call
// rather than keeping references to the records.
config::WorkingConfig& work() { return config::working_config(); }
tLumenConfig& overlays() { return work().lumen.rec; }
tDvs168List& servers() { return work().dvs168.rec; }
tScte18List& recipients() { return work().scte18.rec; }
tIpDevList& switches() { return work().ipdevs.rec; }

// Messages -------------------------------------------------------------------

MessageRequest titled(const char* title, const char* text) { return {title, text}; }
// A message without a title.
MessageRequest plain(const char* text) { return {{}, text}; }

// Built once on first use. The six messages are the limit message, an empty entry, the messages
// for a rejected add and a rejected edit, and those for an add or edit that failed otherwise.
const ListMessages& overlay_messages()
{
    static const ListMessages m{
        titled("Maximum Number of Lumenpane Devices Reached", "A Maximum of 8 Lumenpane Devices is Supported."),
        {},
        titled("Error Adding a Lumenpane Overlay Device",
               "  The Lumenpane Overlay Device Could Not be Added.\n\n  Verify that a valid IP Address & TCP Port are "
               "configured.  \n\n  Also make sure that at least one location is enabled.  \n\n  Duplicate IP Addresses "
               "are Not Allowed."),
        titled("Error Modifying a Lumenpane Overlay Device",
               "  The Lumenpane Overlay Device Could Not be Added.\n\n  Verify that a valid IP Address & TCP Port are "
               "configured.  \n\n  Also make sure that at least one location is enabled.  \n\n  Duplicate IP Addresses "
               "are Not Allowed."),
        titled("Error Adding a Lumenpane Overlay Device", "An Unknown Error Occurred While Adding the Lumenpane Device."),
        titled("Error Modifying a Lumenpane Overlay Device",
               "An Unknown Error Occurred While Modifying the Lumenpane Device."),
    };
    return m;
}

// Shared by the add and the edit message of a rejected server entry.
constexpr char kServerCheckText[] =
    "  The DNCS/Evertz/Middleware Device Could Not be Added.\n\n  Verify that a valid IP Address & TCP Port are "
    "configured.  \n\n  A valid FTP username and password must also be entered.  \n\n  Also make sure that at least "
    "one location is enabled.  \n\n  Note - Duplicate IP Addresses are Not Allowed.";

const ListMessages& server_messages()
{
    static const ListMessages m{
        titled("Maximum Number of Devices Reached", "A maximum of 16 devices are supported."),
        {},
        titled("Error Adding DNCS/Evertz/Middleware Device", kServerCheckText),
        titled("Error Modifying DNCS/Evertz/Middleware Device", kServerCheckText),
        titled("Error Adding DNCS/Evertz/Middleware Device", "An Unknown Error Occurred While Adding the Device."),
        titled("Error Modifying DNCS/Evertz/Middleware Device", "An Unknown Error Occurred While Modifying the Device."),
    };
    return m;
}

constexpr char kScte18CheckText[] =
    "  The SCTE-18 Recipient Could Not be Added.\n\n  Verify that a valid IP Address & TCP Port are configured.  \n\n  "
    "Also make sure that at least one location is enabled.  \n\n  Duplicates (IP Address and Port) are Not Allowed.";

const ListMessages& scte18_messages()
{
    static const ListMessages m{
        titled("Maximum Number of Recipients Reached", "A Maximum of 64 SCTE-18 Recipients are Supported."),
        {},
        titled("Error Adding a SCTE-18 Recipient", kScte18CheckText),
        titled("Error Modifying a SCTE-18 Recipient", kScte18CheckText),
        titled("Error Adding a SCTE-18 Recipient", "An Unknown Error Occurred While Adding the Recipient."),
        titled("Error Modifying a SCTE-18 Recipient", "An Unknown Error Occurred While Modifying the Recipient."),
    };
    return m;
}

constexpr char kSwitchCheckText[] =
    "  The IP Switch Could Not be Added\n  Verify that a valid IP Address is entered and at least one\n  location is "
    "enabled. Duplicate IP Addresses are Not Allowed.";

// The switch messages carry no titles.
const ListMessages& switch_messages()
{
    static const ListMessages m{
        plain("A maximum of 50 IP Switch devices are supported"),
        {},
        plain(kSwitchCheckText),
        plain(kSwitchCheckText),
        plain("An Error Occurred while Configuring the IP Switch"),
        plain("An Error Occurred while Configuring the IP Switch"),
    };
    return m;
}

// The per-kind limit of the servers: the kind a server counts as, its message.
struct ServerKind {
    uint32_t bit; // 0: the DNCS/Evertz devices
    // Counts the listed servers of this kind.
    int (*count)(const tDvs168List&);
    const char* title;
    const char* text;
};
// Searched in order, splicers first, then middleware, then the zero-bit catch-all, so a server
// carrying both flags counts as a splicer and one carrying neither counts in the last kind.
constexpr ServerKind kServerKinds[] = {
    {dvs168_config::kFlagDcmSplicer, dvs168_config::count_dcm_splicers, "Maximum Number of DCM Splicers Reached",
     "A maximum of 8 DCM Splicers are supported.\nNo more DCM Splicers can be configured."},
    {dvs168_config::kFlagMiddleware, dvs168_config::count_middleware_servers,
     "Maximum Number of Middleware Servers Reached",
     "A maximum of 8 Middleware Servers are supported.\nNo more Middleware Servers can be configured."},
    {0, dvs168_config::count_eac_servers, "Maximum Number of DNCS/Evertz Devices Reached",
     "A maximum of 8 DNCS/Evertz Devices are supported.\nNo more DNCS/Evertz Devices can be configured."},
};
// The top three flag bits, masked in may_edit and may_store to tell whether an edit changed a
// server's kind.
constexpr uint32_t kServerKindBits = 0xE0000000;

// With this table the loop always returns at the catch-all, whose bit is 0, so the final return is
// not reached.
const ServerKind& server_kind(uint32_t flags)
{
    for (const ServerKind& k : kServerKinds)
        if (k.bit == 0 || (flags & k.bit))
            return k;
    return kServerKinds[2];
}

// Columns ----------------------------------------------------------------------

template <class E>
std::string name_of(const E& e)
{
    // Shared by the four entry types; each needs a member of this name, as address_of and port_of
    // need theirs.
    return record_text::peek(e.name);
}
template <class E>
std::string address_of(const E& e)
{
    return texts::address_text(e.address);
}
template <class E>
std::string port_of(const E& e)
{
    return std::to_string(e.port);
}

std::string overlay_stream_port(const tLumenDevice& d) { return std::to_string(d.stream_port); }
// Overlay, server and SCTE-18 entries feed the same location_count and locations to two columns:
// the codes give county names in one and user names in the other.
std::string overlay_locations(const tLumenDevice& d) { return texts::locations(d.location_count, d.locations); }
std::string overlay_users(const tLumenDevice& d) { return texts::user_accounts(d.location_count, d.locations); }
std::string server_locations(const tDvs168Entry& e) { return texts::locations(e.location_count, e.locations); }
std::string server_users(const tDvs168Entry& e) { return texts::user_accounts(e.location_count, e.locations); }
std::string scte18_group(const tScte18Entry& e) { return std::to_string(e.group); }
std::string scte18_details(const tScte18Entry& e) { return std::to_string(e.details_source_id); }
std::string scte18_audio(const tScte18Entry& e) { return std::to_string(e.audio_source_id); }
std::string scte18_major(const tScte18Entry& e) { return std::to_string(e.details_major); }
std::string scte18_minor(const tScte18Entry& e) { return std::to_string(e.details_minor); }
std::string scte18_locations(const tScte18Entry& e) { return texts::locations(e.location_count, e.locations); }
std::string scte18_users(const tScte18Entry& e) { return texts::user_accounts(e.location_count, e.locations); }
std::string switch_locations(const tIpDevEntry& e)
{
    // The switch entry's codes are passed as a byte pointer at their offset, which codes_of copies
    // with memcpy, so no aligned read of the field is made.
    return texts::locations(e.code_count, reinterpret_cast<const uint8_t*>(&e) + offsetof(tIpDevEntry, codes));
}
std::string switch_users(const tIpDevEntry& e)
{
    return texts::user_accounts(e.code_count, reinterpret_cast<const uint8_t*>(&e) + offsetof(tIpDevEntry, codes));
}

// Overlays and servers count a slot as used by address validity alone; SCTE-18 recipients also
// need a nonzero port, and switches need only a nonzero address and port.
bool overlay_used(const tLumenDevice& d) { return list_rules::valid_address(d.address); }
bool server_used(const tDvs168Entry& e) { return list_rules::valid_address(e.address); }
bool scte18_used(const tScte18Entry& e) { return list_rules::valid_address(e.address) && e.port != 0; }
bool switch_used(const tIpDevEntry& e) { return e.address != 0 && e.port != 0; }

// Shown over the page while a recipient is being deleted.
constexpr char kScte18DeleteWait[] = "Please Wait A Moment\nUpdating the Configuration";
// The switch test's two choices; the click compares the current text with the first one to decide
// on or off.
const char* const kSwitchTests[] = {"Outputs ON", "Outputs OFF"};

} // namespace

// Holds the four list controllers and the state that the SCTE-18 group buttons set for the editor
// callbacks. It is a QObject child of the page and is also deleted in the page's destructor.
struct IpDevicesPage::DeviceLists : QObject {
    using QObject::QObject;
    std::unique_ptr<binding::ListPage<tLumenDevice>> overlay;
    std::unique_ptr<binding::ListPage<tDvs168Entry>> servers;
    std::unique_ptr<binding::ListPage<tScte18Entry>> scte18;
    std::unique_ptr<binding::ListPage<tIpDevEntry>> switches;
    uint32_t server_kind_before = 0; // the kind bits of the server being edited
    // How the SCTE-18 editor opens next: its title and group mode, and whether it checks.
    std::string scte18_title;
    // Nonzero only while Edit Group runs; it is the group handed to show_scte18_entry.
    int scte18_group = 0;
    // False only while Edit Group runs, so the group editor's result is taken without the dialog's
    // entry check.
    bool scte18_check = true;
};

// The order matters: the grids and buttons are created first, because the controllers are given
// their names and on_click finds buttons by name; the four controllers follow, then the group and
// test buttons, and last the registry sections.
void IpDevicesPage::build_device_lists()
{
    // Created with the page as parent before any callback is made; l refers to it for the lambdas,
    // which capture it by reference.
    lists_ = new DeviceLists(this);
    DeviceLists& l = *lists_;
    // The dialog and the context are references that the callbacks capture, so both must outlive
    // the page's lists.
    Twnd_ipdev_cfg_gui& dialog = ctx_.ipdev_dialog;
    const PageContext& ctx = ctx_;

    add_list_widgets(*overlay_, "list_lumen_devices",
                     {{"btn_add_lumenpane", "Add"}, {"btn_change_lumenpane", "Edit"},
                      {"btn_delete_lumenpane", "Delete"}, {"btn_test_lumenpane", "Test"}});
    add_list_widgets(*servers_, "list_dvs168",
                     {{"btn_add_dvs168", "Add"}, {"btn_change_dvs168", "Edit"}, {"btn_delete_dvs168", "Delete"},
                      {"btn_test_eac", "Test"}});
    add_list_widgets(*scte18_, "list_scte18",
                     {{"btn_add_scte18", "Add"}, {"btn_change_scte18", "Edit"}, {"btn_add_scte18_group", "Add to Group"},
                      {"btn_change_scte18_group", "Edit Group"}, {"btn_delete_scte18", "Delete"},
                      {"btn_test_scte18", "Test"}});
    // Only the switch page's button row is kept, so the test-type combo can be inserted into it.
    QBoxLayout* switch_buttons = add_list_widgets(*switches_, "list_ipgpo",
                     {{"btn_add_ipgpo", "Add"}, {"btn_change_ipgpo", "Edit"}, {"btn_delete_ipgpo", "Delete"},
                      {"btn_test_ipgpo", "Test"}});
    auto* test_type = binding::make<QComboBox>(switches_, "combo_ipgpo_test_type");
    for (const char* t : kSwitchTests)
        test_type->addItem(QString::fromLatin1(t));
    // Index 4 falls after the four buttons and before the stretch.
    switch_buttons->insertWidget(4, test_type); // beside Test

    // Overlay devices.
    l.overlay = std::make_unique<binding::ListPage<tLumenDevice>>(
        *overlay_, list_context(ctx),
        binding::ListDefinition<tLumenDevice>{
            .names = {"list_lumen_devices", "btn_add_lumenpane", "btn_change_lumenpane", "btn_delete_lumenpane"},
            .entries = std::span(overlays().devices, lumen_config::kDevices),
            .limit = lumen_config::kDevices,
            .used = overlay_used,
            .columns = {{"Friendly Name", 120, name_of<tLumenDevice>},
                        {"IP Address", 100, address_of<tLumenDevice>},
                        {"TCP Port", 60, port_of<tLumenDevice>},
                        {"Resolution", 70, texts::overlay_resolution},
                        {"Stream Port", 75, overlay_stream_port},
                        {"Input Triggers", 95, texts::overlay_inputs},
                        {"Images", 110, texts::overlay_images},
                        {"Locations", 160, overlay_locations},
                        {"User Accounts", 120, overlay_users}},
            .messages = overlay_messages(),
            .modified = &work().lumen.modified,
            .fresh = [] { return lumen_config::block_template(); },
            .store = [](const tLumenDevice& d, int slot) { return lumen_config::store_device(overlays(), d, slot); },
            .remove =
                [](int slot) { lumen_config::delete_device(overlays(), overlays().devices[slot].address, slot); },
            .validate = [](tLumenDevice& d, int) { lumen_config::validate_device(d); },
            .validate_record = [] { lumen_config::validate(overlays()); },
        },
        binding::ListEditor<tLumenDevice>{
            .dialog = &dialog,
            .show =
                [this, &dialog](const tLumenDevice& d, int slot) {
                    // A negative slot means a new entry and picks the add title. The county and
                    // user choices are read from their pages' widgets each time the editor opens,
                    // so the dialog offers the current items.
                    dialog.show_overlay_entry(d, county_items(*this),
                                              slot < 0 ? "Add a Lumenpane Overlay Device"
                                                       : "Modify a Lumenpane Overlay Device",
                                              user_items(*this));
                },
            .check = [&dialog](int slot) { return dialog.check_overlay_entry(slot, overlays()); },
            .take = [&dialog] { return dialog.store_overlay_entry(); },
            .hide = [&dialog] { dialog.hide_panels(); },
        });

    // Servers.
    l.servers = std::make_unique<binding::ListPage<tDvs168Entry>>(
        *servers_, list_context(ctx),
        binding::ListDefinition<tDvs168Entry>{
            .names = {"list_dvs168", "btn_add_dvs168", "btn_change_dvs168", "btn_delete_dvs168"},
            .entries = servers().entries,
            .limit = dvs168_config::kSlots,
            .used = server_used,
            .columns = {{"Friendly Name", 120, name_of<tDvs168Entry>},
                        {"Protocol Type", 170, texts::server_protocol},
                        {"IP Address", 100, address_of<tDvs168Entry>},
                        {"TCP Port", 60, port_of<tDvs168Entry>},
                        {"Locations", 180, server_locations},
                        {"User Accounts", 120, server_users}},
            .messages = server_messages(),
            .modified = &work().dvs168.modified,
            .fresh = [] { return dvs168_config::empty_entry(); },
            .store = [](const tDvs168Entry& e, int slot) { return dvs168_config::put_entry(servers(), e, slot); },
            .remove =
                [](int slot) {
                    // The delete is given the slot together with the entry's address and port,
                    // read from that slot just before the call.
                    const tDvs168Entry& e = servers().entries[slot];
                    dvs168_config::delete_entry(servers(), e.address, e.port, slot);
                },
            .validate = [](tDvs168Entry& e, int) { dvs168_config::validate_entry(e); },
            .validate_record = [] { dvs168_config::validate(servers()); },
            .may_edit =
                [&l](int slot) {
                    // Records the kind bits of the entry about to be edited, or 0 for a new one,
                    // for may_store to compare; the edit itself is never refused here.
                    l.server_kind_before = slot >= 0 ? servers().entries[slot].flags & kServerKindBits : 0;
                    return true;
                },
            .may_store =
                [&l](const tDvs168Entry& e, int slot) {
                    // An edit that keeps the server's kind skips the limit, since the entry is
                    // already counted in that kind.
                    if (slot >= 0 && (e.flags & kServerKindBits) == l.server_kind_before)
                        return true;
                    const ServerKind& kind = server_kind(e.flags);
                    // Otherwise the new kind's count must leave room for one more: a count of
                    // kMaxPerKind - 1 passes, while a count equal to kMaxPerKind refuses the store
                    // and shows that kind's title and text.
                    if (kind.count(servers()) <= dvs168_config::kMaxPerKind - 1)
                        return true;
                    platform::prompts().message_box({kind.title, kind.text});
                    return false;
                },
        },
        binding::ListEditor<tDvs168Entry>{
            .dialog = &dialog,
            .show = [this, &dialog](const tDvs168Entry& e,
                                    int) { dialog.show_dvs168_entry(e, county_items(*this), user_items(*this)); },
            .check = [&dialog](int slot) { return dialog.check_dvs168_entry(slot, servers()); },
            .take = [&dialog] { return dialog.store_dvs168_entry(); },
            .hide = [&dialog] { dialog.hide_panels(); },
        });

    // SCTE-18 recipients.
    l.scte18 = std::make_unique<binding::ListPage<tScte18Entry>>(
        *scte18_, list_context(ctx),
        binding::ListDefinition<tScte18Entry>{
            .names = {"list_scte18", "btn_add_scte18", "btn_change_scte18", "btn_delete_scte18"},
            .entries = recipients().entries,
            .limit = scte18_config::kEntries,
            .used = scte18_used,
            .columns = {{"Friendly Name", 110, name_of<tScte18Entry>},
                        {"Group", 45, scte18_group},
                        {"Transport", 130, texts::scte18_transport},
                        {"IP Address", 100, address_of<tScte18Entry>},
                        {"Port", 50, port_of<tScte18Entry>},
                        {"PID", 45, texts::scte18_pid},
                        {"Details Source", 100, scte18_details},
                        {"Audio Source", 95, scte18_audio},
                        {"Major Channel", 100, scte18_major},
                        {"Minor Channel", 100, scte18_minor},
                        {"Options", 220, texts::scte18_options},
                        {"Locations", 160, scte18_locations},
                        {"User Accounts", 120, scte18_users}},
            .messages = scte18_messages(),
            .modified = &work().scte18.modified,
            .fresh =
                [] {
                    // A new recipient starts zeroed and then takes the configured defaults.
                    tScte18Entry e{};
                    scte18_config::set_entry_defaults(e);
                    return e;
                },
            .store = [](const tScte18Entry& e, int slot) { return scte18_config::store_entry(recipients(), e, slot); },
            .remove =
                [&ctx](int slot) {
                    // The wait message brackets the delete and is hidden once the call returns.
                    ctx.view.show_wait(kScte18DeleteWait);
                    const tScte18Entry& e = recipients().entries[slot];
                    scte18_config::delete_entry(recipients(), e.address, e.port, slot);
                    ctx.view.hide_wait();
                },
            .validate = [](tScte18Entry& e, int) { scte18_config::validate_entry(e); },
            .validate_record = [] { scte18_config::validate(recipients()); },
        },
        binding::ListEditor<tScte18Entry>{
            .dialog = &dialog,
            .show =
                [this, &dialog, &l](const tScte18Entry& e, int slot) {
                    // A title set by a group button takes precedence; otherwise a negative slot
                    // picks the add title.
                    const std::string title = !l.scte18_title.empty() ? l.scte18_title
                                              : slot < 0             ? "Add a SCTE-18 Recipient"
                                                                     : "Modify a SCTE-18 Recipient";
                    dialog.show_scte18_entry(e, county_items(*this), title, l.scte18_group, user_items(*this));
                },
            .check = [&dialog, &l](int slot) { return !l.scte18_check || dialog.check_scte18_entry(slot, recipients()); },
            .take = [&dialog] { return dialog.store_scte18_entry(); },
            .hide = [&dialog] { dialog.hide_panels(); },
        });

    // IP switches.
    l.switches = std::make_unique<binding::ListPage<tIpDevEntry>>(
        *switches_, list_context(ctx),
        binding::ListDefinition<tIpDevEntry>{
            .names = {"list_ipgpo", "btn_add_ipgpo", "btn_change_ipgpo", "btn_delete_ipgpo"},
            .entries = switches().entries,
            .limit = ipdev_config::kEntries,
            .used = switch_used,
            .columns = {{"Device Name", 140, name_of<tIpDevEntry>},
                        {"IP Address", 100, address_of<tIpDevEntry>},
                        {"Port", 60, port_of<tIpDevEntry>},
                        {"Locations", 200, switch_locations},
                        {"User Accounts", 140, switch_users}},
            .messages = switch_messages(),
            .modified = &work().ipdevs.modified,
            .fresh =
                [] {
                    // A new switch starts zeroed apart from a code count of 1.
                    tIpDevEntry e{};
                    e.code_count = 1;
                    return e;
                },
            .store = [](const tIpDevEntry& e, int slot) { return ipdev_config::put_entry(switches(), e, slot); },
            .remove =
                [](int slot) { ipdev_config::delete_entry(switches(), switches().entries[slot].address, slot); },
            .validate = [](tIpDevEntry& e, int) { ipdev_config::validate_entry(e); },
            .validate_record = [] { ipdev_config::validate(switches()); },
        },
        binding::ListEditor<tIpDevEntry>{
            .dialog = &dialog,
            .show = [this, &dialog](const tIpDevEntry& e,
                                    int) { dialog.show_ipswitch_entry(e, county_items(*this), user_items(*this)); },
            .check = [&dialog](int slot) { return dialog.check_ipswitch_entry(slot, switches()); },
            .take = [&dialog] { return dialog.store_ipswitch_entry(); },
            .hide = [&dialog] { dialog.hide_panels(); },
        });

    // Add to Group: a copy of the selected recipient's settings (or the
    // defaults) without address, name or locations, on port 5050.
    const auto add_to_group = [this, &l] {
        // Counts the used slots directly and stops with the list's limit message once every
        // SCTE-18 slot is taken.
        int used = 0;
        for (const tScte18Entry& e : recipients().entries)
            used += scte18_used(e);
        if (used >= scte18_config::kEntries) {
            platform::prompts().message_box(scte18_messages().limit);
            return;
        }
        // With a selection the copy starts from that recipient, group included; with none it
        // starts from the defaults.
        const int slot = l.scte18->selected_slot();
        tScte18Entry working{};
        if (slot >= 0)
            working = recipients().entries[slot];
        else
            scte18_config::set_entry_defaults(working);
        // The address, port, name and locations are reset, and every location slot is filled with
        // list_rules::kNoLocation.
        working.address = 0;
        working.port = 5050;
        working.location_count = 0;
        std::fill(std::begin(working.locations), std::end(working.locations), list_rules::kNoLocation);
        record_text::set(working.name, "");
        // Pages are disabled for the editor run and enabled again afterwards. The title override
        // lasts only for this run and is cleared before the store.
        ctx_.view.set_pages_enabled(false);
        l.scte18_title = "Add a Recipient to a SCTE-18 Group";
        // Slot -1 runs the editor as an add, and a taken result is put at -1 in the same way.
        auto taken = l.scte18->run_editor(working, -1);
        l.scte18_title.clear();
        if (taken)
            l.scte18->put(*taken, -1);
        ctx_.view.set_pages_enabled(true);
    };
    // Edit Group: the selected recipient's settings, unchecked, to every
    // recipient of its group; a recipient of no group is edited alone.
    const auto edit_group = [this, &l] {
        // Nothing happens without a selection.
        const int slot = l.scte18->selected_slot();
        if (slot < 0)
            return;
        const int group = recipients().entries[slot].group;
        // Groups are 1 to 31; any other value, 0 included, falls back to the ordinary edit of the
        // single entry.
        if (group < 1 || group > 31) {
            l.scte18->edit();
            return;
        }
        // The title, group and check overrides hold for the single run_editor call and are reset
        // right after it, whatever it returns.
        ctx_.view.set_pages_enabled(false);
        l.scte18_title = "Modify a SCTE-18 Group";
        l.scte18_group = group;
        l.scte18_check = false;
        auto taken = l.scte18->run_editor(recipients().entries[slot], slot);
        l.scte18_title.clear();
        l.scte18_group = 0;
        l.scte18_check = true;
        if (taken) {
            // The result is validated here because the dialog check was skipped. The record is
            // snapshotted first, so the list is marked changed only when apply_to_group altered
            // its bytes; a result below 1 shows the edit-failure message, and the grid is refilled
            // either way.
            scte18_config::validate_entry(*taken);
            const tScte18List before = recipients();
            if (scte18_config::apply_to_group(recipients(), *taken, group) < 1)
                platform::prompts().message_box(scte18_messages().store_failed_edit);
            else if (std::memcmp(&before, &recipients(), sizeof before) != 0)
                l.scte18->mark_changed();
            l.scte18->refill();
        }
        ctx_.view.set_pages_enabled(true);
    };
    // Connects a named button's click to the action through guarded_call, with the button's name
    // as its label.
    const auto on_click = [this](const char* name, std::function<void()> action) {
        connect(findChild<QPushButton*>(QString::fromLatin1(name)), &QPushButton::clicked, this,
                [name, action = std::move(action)] { guarded_call(name, action); });
    };
    on_click("btn_add_scte18_group", add_to_group);
    on_click("btn_change_scte18_group", edit_group);

    // The tests of a listed device.
    const auto test = [this](ops::TestedList list, std::function<std::optional<std::vector<uint8_t>>(int slot)> build,
                             binding::ListPageBase& grid) {
        // The request is built inside the callback handed to run_device_test, from the selection
        // at that moment; with no selection the callback yields nullopt.
        ops::run_device_test(ctx_.link, ctx_.view, list, [&] {
            const int slot = grid.selected_slot();
            return slot < 0 ? std::nullopt : build(slot);
        });
    };
    // Returns a copy of the working county table each time it is called.
    const auto counties = [] { return work().counties.rec; };
    on_click("btn_test_lumenpane", [test, counties, &l] {
        test(ops::TestedList::overlay,
             [&](int slot) { return std::optional(ops::overlay_test_request(overlays().devices[slot], counties())); },
             *l.overlay);
    });
    on_click("btn_test_eac", [test, counties, &l] {
        test(ops::TestedList::servers,
             [&](int slot) { return std::optional(ops::server_test_request(servers().entries[slot], counties())); },
             *l.servers);
    });
    on_click("btn_test_scte18", [test, counties, &l] {
        test(ops::TestedList::scte18,
             [&](int slot) { return std::optional(ops::scte18_test_request(recipients().entries[slot], counties())); },
             *l.scte18);
    });
    // The on or off choice is read at the click; the switch test request takes no county table.
    on_click("btn_test_ipgpo", [test, &l, test_type] {
        const bool on = test_type->currentText() == QLatin1String(kSwitchTests[0]);
        test(ops::TestedList::ip_switch,
             [&](int slot) { return std::optional(ops::ip_switch_test_request(switches().entries[slot], on)); },
             *l.switches);
    });

    // The fills, by group.
    const auto section = [&](ConfigPage group, const char* title, binding::ListPageBase* list) {
        // Each list section has only a fill, which refills the grid; its read-back and row
        // bindings are left empty.
        ctx.registry.add({group, title, [list] { list->refill(); }, {}, {}});
    };
    section(ConfigPage::video_overlay, "overlay devices", l.overlay.get());
    section(ConfigPage::servers, "servers", l.servers.get());
    section(ConfigPage::scte18, "SCTE-18 recipients", l.scte18.get());
    section(ConfigPage::ip_switches, "IP switches", l.switches.get());
}

// lists_ is reset before the delete. Deleting a QObject child also takes it out of the page's
// children, so the page does not delete it a second time.
IpDevicesPage::~IpDevicesPage() { delete std::exchange(lists_, nullptr); }

} // namespace qdeck

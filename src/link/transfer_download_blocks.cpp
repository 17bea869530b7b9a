// The download table: every block the program reads from the device, in order,
// with the gates that choose between the current and the older forms.
#include "link/transfer_blocks.h"

#include "util/byte_order.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace transfer {

namespace {

using Pass = DownloadPass;
using P = DownloadPager;
using Page = qdeck::ConfigPage;
using Span = std::span<const uint8_t>;

// Each legacy list length is the `most` of an entries pager, so the legacy rows ask at most
// indexes 0 to 61 for events, 0 to 63 for counties and 0 to 23 for users.
constexpr int kLegacyEvents = 62;
constexpr int kLegacyCounties = 64;
constexpr int kLegacyUsers = 24;
// These are the inclusive bounds county_legacy accepts for a decoded code: 1000 and 99999 pass,
// while 999 or 100000 end the list.
constexpr uint32_t kFirstCountyCode = 1000, kLastCountyCode = 99999;
// The milliseconds scte18_finish waits after it resets each entry beyond the device's count.
constexpr int kScte18ClearPauseMs = 10;
// Each pair is (first entry, entry count) and becomes one user_page_request; the two pages cover
// entries 0 to 31 without a gap.
constexpr std::array<std::pair<int, int>, 2> kUserPages{{{0, 16}, {16, 16}}};
// The four pages cover entries 0 to 49 without a gap, since 13 + 13 + 13 + 11 = 50 and each page
// starts where the one before ended.
constexpr std::array<std::pair<int, int>, 4> kIpSwitchPages{{{0, 13}, {13, 13}, {26, 13}, {39, 11}}};

// Builds the request for one legacy entry by writing the index from p.first with put_be16 into a
// two-byte payload; the legacy counts stay far below 65536, so the cast loses nothing.
Bytes index_request(Pass& p)
{
    Bytes b(2, 0);
    bytes::put_be16(b, 0, uint16_t(p.first));
    return b;
}

// ---- main board, current firmware ----

bool system_current(Pass& p, Span r) { return system_config::from_device(p.copy.system.rec, r); }
// Each current main-board decode hands the whole reply to its record's from_device and writes
// straight into the copy; the copy reaches the working records only when the row succeeds.
bool audio_current(Pass& p, Span r) { return audio_config::from_device(p.copy.audio.rec, r); }
bool device_current(Pass& p, Span r) { return device_config::from_device(p.copy.device.rec, r); }
bool events_current(Pass& p, Span r) { return eas_config::from_device(p.copy.events.rec, r); }
bool counties_current(Pass& p, Span r) { return county_config::from_device(p.copy.counties.rec, r); }

// Builds the payload of a current user page: the first entry at offset 0 and the entry count at
// offset 2, each 16 bits, so kUserPages gives (0, 16) and then (16, 16).
Bytes user_page_request(Pass& p)
{
    Bytes b(4, 0);
    bytes::put_be16(b, 0, uint16_t(p.first));
    bytes::put_be16(b, 2, uint16_t(p.count));
    return b;
}
// The page decode gets the same first and count that went into the request, so it knows which
// table entries the reply fills.
bool users_current(Pass& p, Span r) { return user_config::from_device_page(p.first, p.count, p.copy.users.rec, r); }

// ---- main board, legacy firmware ----

bool system_legacy(Pass& p, Span a, Span b) { return system_config::from_device_legacy(p.copy.system.rec, a, b); }
// Pair decoders receive both replies at once, because the pager asks command and then
// second_command and decodes only when both came.
bool audio_legacy(Pass& p, Span a, Span b) { return audio_config::from_device_legacy(p.copy.audio.rec, a, b); }

// The legacy device pair fills only the scg and telco parts, so GPIO and COM are set to defaults
// first; without this they would keep the values copied from the working records.
void device_legacy_prepare(Pass& p)
{
    device_config::gpio_set_defaults(p.copy.device.rec.gpio);
    device_config::com_set_defaults(p.copy.device.rec.com);
}
// The && stops at the first failing part: a bad scg reply leaves telco undecoded and fails the
// row.
bool device_legacy(Pass& p, Span scg, Span telco)
{
    return device_config::scg_from_device(p.copy.device.rec, scg) &&
           device_config::telco_from_device(p.copy.device.rec, telco);
}

// p.first is the entry index the pager asked, and the decode writes only that event.
bool event_legacy(Pass& p, Span r) { return eas_config::event_from_device(p.first, r, p.copy.events.rec); }

// The whole county table is cleared first, so every index after the list's end stays empty.
void counties_legacy_prepare(Pass& p) { county_config::clear(p.copy.counties.rec); }
// An entry whose code is not a county or state ends the list and is not kept.
bool county_legacy(Pass& p, Span r)
{
    // The code is read even when the decode failed. Either case clears that index and returns
    // false; with needs_one this ends the list, and the row fails only when index 0 is the one
    // that failed.
    auto& table = p.copy.counties.rec;
    const bool read = county_config::from_device_page(p.first, r, table);
    const uint32_t code = table.entries[p.first].fips;
    if (read && code >= kFirstCountyCode && code <= kLastCountyCode)
        return true;
    county_config::clear(table, p.first);
    return false;
}

// User defaults are set first, and the legacy rows fill only the entries after the first, so entry
// 0 keeps its default.
void users_legacy_prepare(Pass& p) { user_config::set_defaults(p.copy.users.rec); }
// Telephone user k becomes the entry after the administrator; one that does
// not decode to a usable account ends the list and is not kept.
bool user_legacy(Pass& p, Span r)
{
    // Index k lands in entry k + 1, so index 0 fills entry 1 and index 23 fills entry 24. A failed
    // decode or an id outside kFirstId..kLastId resets that entry to a value-initialised
    // tUserEntry; with always_succeeds this ends the list, but the row still succeeds.
    auto& table = p.copy.users.rec;
    const bool read = user_config::entry_from_legacy(p.first, table, r);
    tUserEntry& e = table.entries[p.first + 1];
    if (read && e.id >= user_config::kFirstId && e.id <= user_config::kLastId)
        return true;
    e = tUserEntry{};
    return false;
}
// Validation runs once on the copy, after the last entry and before the commit.
void users_legacy_finish(Pass& p) { user_config::validate(p.copy.users.rec); }

// ---- network board ----

// The older form resets what it cannot read: the board's lists and settings.
void older_network_prepare(Pass& p)
{
    // These six records are exactly the bits of kNetworkRecords, so the older row commits all of
    // them while network_older decodes only the nic record; the other five are committed as
    // defaults.
    nic_config::set_defaults(p.copy.nic.rec);
    dvs168_config::set_defaults(p.copy.dvs168.rec);
    lumen_config::set_defaults(p.copy.lumen.rec);
    scte18_config::set_defaults(p.copy.scte18.rec);
    snmp_config::set_defaults(p.copy.snmp.rec);
    ipdev_config::set_defaults(p.copy.ipdevs.rec);
}
// The older network request carries a four-byte zero payload.
Bytes zero_word(Pass&) { return Bytes(4, 0); }
bool network_older(Pass& p, Span r) { return nic_config::from_device_legacy(p.copy.nic.rec, r); }

// Each current network decode fills one part of the nic record, and every one of these rows
// commits rec_nic.
bool network_current(Pass& p, Span r) { return nic_config::network_from_device(p.copy.nic.rec.network, r); }
bool comm_current(Pass& p, Span r)
{
    // The tail is reset only after a successful decode; a failed reply returns before it.
    if (!nic_config::comm_from_device(p.copy.nic.rec.comm, r))
        return false;
    nic_config::reset_comm_tail(p.copy.nic.rec.comm);
    return true;
}
bool sntp_current(Pass& p, Span r)
{
    // The decode also receives the time zone held in the copy's system record.
    return nic_config::sntp_from_device(p.copy.nic.rec.sntp, r, p.copy.system.rec.time_zone);
}
bool wav_current(Pass& p, Span r) { return nic_config::wav_from_device(p.copy.nic.rec.wav, r); }

// The overlay slots go back to defaults before paging, and each request names the page's first
// entry and count.
void overlay_prepare(Pass& p) { lumen_config::set_defaults(p.copy.lumen.rec); }
Bytes overlay_request(Pass& p) { return lumen_config::request(p.first, p.count); }
bool overlay_page(Pass& p, Span r)
{
    if (!lumen_config::from_device(p.first, p.count, r, p.copy.lumen.rec))
        return false;
    // The first page sets reported, which the counted pager uses to decide how many pages of 4
    // follow: a count of 10 gives pages starting at 0, 4 and 8.
    if (p.first == 0)
        p.reported = int(p.copy.lumen.rec.count); // already cut to the slots that exist
    return true;
}
// Slots beyond the device's count are empty devices.
void overlay_finish(Pass& p)
{
    // Slots from the device's count up to kDevices - 1 take the block template, and then the whole
    // record is validated; a count of kDevices replaces none.
    auto& rec = p.copy.lumen.rec;
    for (int i = int(rec.count); i < lumen_config::kDevices; ++i)
        rec.devices[i] = lumen_config::block_template();
    lumen_config::validate(rec);
}

// The EAC servers start the list; the splicers and middleware servers follow
// them in the same copy, from the slot the last decoded server left.
void servers_reset(Pass& p)
{
    // Only the EAC row prepares: it resets the servers and the slot cursor, while the DCM and
    // middleware rows have no prepare and carry on from server_slot in the same copy.
    dvs168_config::set_defaults(p.copy.dvs168.rec);
    p.server_slot = 0;
    p.list_full = false;
}
// Returns the free server slots, never negative: with server_slot 3 it is kSlots - 3, and once
// server_slot reaches kSlots it is 0. Only the DCM row uses it, to shrink its pages.
int servers_room(const Pass& p) { return std::max(dvs168_config::kSlots - p.server_slot, 0); }
Bytes eac_request(Pass& p) { return dvs168_config::eac_servers_request(p.first, p.count); }
bool eac_page(Pass& p, Span r)
{
    // The decode returns the device's total for the kind, or a negative value on failure. The
    // first page's total becomes reported, and list_full is recomputed from server_slot after the
    // decode.
    const int total = dvs168_config::eac_servers_from_device(p.first, p.count, r, p.copy.dvs168.rec, p.server_slot);
    if (total < 0)
        return false;
    if (p.first == 0)
        p.reported = total;
    p.list_full = p.server_slot >= dvs168_config::kSlots;
    return true;
}
Bytes dcm_request(Pass& p) { return dvs168_config::dcm_splicers_request(p.first, p.count); }
bool dcm_page(Pass& p, Span r)
{
    // Works like the EAC page, but it also validates the server record after every page.
    const int total = dvs168_config::dcm_splicers_from_device(p.first, p.server_slot, p.count, p.copy.dvs168.rec, r);
    if (total < 0)
        return false;
    if (p.first == 0)
        p.reported = total;
    dvs168_config::validate(p.copy.dvs168.rec);
    p.list_full = p.server_slot >= dvs168_config::kSlots;
    return true;
}
Bytes middleware_request(Pass&) { return dvs168_config::middleware_servers_request(); }
// Middleware is one request with no paging, and any non-negative result counts as success. This
// row does not set list_goes_on, so the server list ends with it.
bool middleware_page(Pass& p, Span r)
{
    return dvs168_config::middleware_servers_from_device(p.server_slot, r, p.copy.dvs168.rec) >= 0;
}
// All three server rows share this, so the record is validated after each of them.
void servers_finish(Pass& p) { dvs168_config::validate(p.copy.dvs168.rec); }

void scte18_prepare(Pass& p) { scte18_config::set_defaults(p.copy.scte18.rec); }
Bytes scte18_request(Pass& p) { return scte18_config::request(p.first, p.count); }
bool scte18_page(Pass& p, Span r)
{
    if (!scte18_config::from_device(p.first, p.count, r, p.copy.scte18.rec))
        return false;
    // The first page's decoded count becomes reported and drives the counted pager in pages of 2.
    if (p.first == 0)
        p.reported = int(p.copy.scte18.rec.count); // already cut to the 64 entries
    return true;
}
// The entries beyond the device's count are cleared, one by one.
void scte18_finish(Pass& p)
{
    auto& rec = p.copy.scte18.rec;
    // The loop starts at reported, or at 0 when no page set it. For example, reported 60 resets
    // entries 60 to kEntries - 1, steps the bar at 61, 63 and each later odd index, and pauses 10
    // ms after every entry; an empty step or pause is skipped.
    for (int i = std::max(p.reported, 0); i < scte18_config::kEntries; ++i) {
        scte18_config::set_entry_defaults(rec.entries[i]);
        if (i % 2 == 1 && p.step)
            p.step();
        if (p.pause)
            p.pause(kScte18ClearPauseMs);
    }
    scte18_config::validate(rec);
}

bool snmp_current(Pass& p, Span r)
{
    if (!snmp_config::from_device(p.copy.snmp.rec, r))
        return false;
    // Validation runs only on an SNMP record that decoded.
    snmp_config::validate(p.copy.snmp.rec);
    return true;
}

// The list is reset before the four fixed pages are read.
void ip_switch_prepare(Pass& p) { ipdev_config::set_defaults(p.copy.ipdevs.rec); }
Bytes ip_switch_request(Pass& p) { return ipdev_config::page_request(p.first, p.count); }
bool ip_switch_page(Pass& p, Span r)
{
    return ipdev_config::from_device_page(p.first, p.count, r, p.copy.ipdevs.rec);
}
// Devices deleted from a shorter list on the device do not come back.
void ip_switch_finish(Pass& p)
{
    // fresh is a defaulted list that serves only as the source of default entries. Entries from
    // the device's count up to kEntries - 1 take those defaults: a count of 20 resets entries 20
    // onward, and a count of kEntries or more resets none.
    auto& list = p.copy.ipdevs.rec;
    auto fresh = std::make_unique<tIpDevList>();
    ipdev_config::set_defaults(*fresh);
    const uint32_t listed = list.count; // a copy: the record is packed
    for (int i = int(std::min<uint32_t>(listed, ipdev_config::kEntries)); i < ipdev_config::kEntries; ++i)
        list.entries[i] = fresh->entries[i];
    ipdev_config::validate(list);
}

void older_lists_prepare(Pass& p)
{
    // The reset_only row uses this: nothing is requested, and the defaults set here are what the
    // row commits for SNMP and IP switches.
    snmp_config::set_defaults(p.copy.snmp.rec);
    ipdev_config::set_defaults(p.copy.ipdevs.rec);
}

// ---- pages each block refills ----

constexpr Page kSystemPages[] = {Page::system};
constexpr Page kAudioPages[] = {Page::audio};
constexpr Page kDevicePages[] = {Page::devices};
constexpr Page kEventPages[] = {Page::events};
constexpr Page kCountyPages[] = {Page::counties};
constexpr Page kUserPagesShown[] = {Page::users};
// The older network row refills the page of every record it commits.
constexpr Page kOlderNetworkPages[] = {Page::nic_comm,      Page::nic_network, Page::sntp,        Page::digital_audio,
                                       Page::video_overlay, Page::servers,     Page::scte18,      Page::snmp,
                                       Page::ip_switches};
constexpr Page kNetworkPages[] = {Page::nic_comm, Page::nic_network};
constexpr Page kCommPages[] = {Page::nic_comm};
constexpr Page kSntpPages[] = {Page::sntp};
constexpr Page kWavPages[] = {Page::digital_audio};
constexpr Page kOverlayPages[] = {Page::video_overlay};
constexpr Page kServerPages[] = {Page::servers};
constexpr Page kScte18Pages[] = {Page::scte18};
constexpr Page kSnmpPages[] = {Page::snmp};
constexpr Page kIpSwitchPagesShown[] = {Page::ip_switches};
constexpr Page kOlderListPages[] = {Page::snmp, Page::ip_switches};

using G = Gate;
using A = Argument;
using Pr = DownloadProgress;
// Marks the legacy rows whose frame kind follows the link's protocol.
constexpr int kLinkProtocol = -1;
// These are the six records the older network row commits; its prepare resets the same six.
constexpr uint32_t kNetworkRecords = rec_nic | rec_servers | rec_lumen | rec_scte18 | rec_snmp | rec_ipdevs;

// Rows run in this order, and the gates choose between current and legacy rows that share routine
// names and texts. Fields follow DownloadBlock's member order, and list_goes_on and room keep
// their defaults unless given; only the EAC and DCM rows give them. The three server rows must
// stay adjacent, because list_goes_on carries the copy into the next row.
const DownloadBlock kBlocks[] = {
    // Main board, current firmware.
    {"query_system_cfg", G::current_main, 0x5000d, 0, 0, A::session, rec_system, false, nullptr, nullptr,
     system_current, nullptr, nullptr, {}, true, true, Pr::once, kSystemPages,
     "Error Retrieving Encoder/Decoder System Configuration", "Get System Configuration Failed"},
    {"query_audio_cfg", G::current_main, 0x5000c, 0, 0, A::session, rec_audio, false, nullptr, nullptr,
     audio_current, nullptr, nullptr, {}, true, true, Pr::once, kAudioPages,
     "Error Retrieving Encoder/Decoder Audio Configuration", "Get Audio Configuration Failed"},
    {"query_device_cfg", G::current_main, 0x5000e, 0, 0, A::session, rec_device, false, nullptr, nullptr,
     device_current, nullptr, nullptr, {}, true, true, Pr::once, kDevicePages,
     "Error Retrieving Encoder/Decoder Device Configuration", "Get Device Configuration Failed"},
    {"query_event_cfg", G::current_main, 0x5000f, 0, 0, A::session, rec_events, false, nullptr, nullptr,
     events_current, nullptr, nullptr, {}, true, true, Pr::once, kEventPages,
     "Error Retrieving Encoder/Decoder EAS Event Configuration", "Get EAS Event Configuration Failed"},
    {"query_county_cfg", G::current_main, 0x50010, 0, 0, A::session, rec_counties, false, nullptr, nullptr,
     counties_current, nullptr, nullptr, {}, true, true, Pr::once, kCountyPages,
     "Error Retrieving Encoder/Decoder County Configuration", "Get County Configuration Failed"},
    {"query_user_cfg", G::current_main, 0x50011, 0, 1, A::session, rec_users, false, nullptr, user_page_request,
     users_current, nullptr, nullptr, {P::fixed_pages, 0, 0, P::first_failure_fails, kUserPages}, true, true,
     Pr::once, kUserPagesShown, "Error Retrieving Encoder/Decoder User Account Configuration",
     "Get User Account Configuration Failed"},

    // Main board, legacy firmware: older commands in the link's protocol, no session.
    {"query_system_cfg", G::legacy_main, 0x5000b, 0x5000a, kLinkProtocol, A::none, rec_system, false, nullptr,
     nullptr, nullptr, system_legacy, nullptr, {P::pair}, true, true, Pr::once, kSystemPages,
     "Error Retrieving Encoder/Decoder System Configuration", "Get System Configuration Failed"},
    {"query_audio_cfg", G::legacy_main, 0x5000c, 0x5000d, kLinkProtocol, A::none, rec_audio, false, nullptr,
     nullptr, nullptr, audio_legacy, nullptr, {P::pair}, true, true, Pr::once, kAudioPages,
     "Error Retrieving Encoder/Decoder Audio Configuration", "Get Audio Configuration Failed"},
    {"query_device_cfg", G::legacy_main, 0x5000f, 0x50011, kLinkProtocol, A::none, rec_device, false,
     device_legacy_prepare, nullptr, nullptr, device_legacy, nullptr, {P::pair}, true, true, Pr::once,
     kDevicePages, "Error Retrieving Encoder/Decoder Device Configuration", "Get Device Configuration Failed"},
    {"query_event_cfg", G::legacy_main, 0x50008, 0, kLinkProtocol, A::none, rec_events, false, nullptr,
     index_request, event_legacy, nullptr, nullptr, {P::entries, 0, kLegacyEvents, P::first_failure_fails}, true,
     true, Pr::once, kEventPages, "Error Retrieving Encoder/Decoder EAS Event Configuration",
     "Get EAS Event Configuration Failed"},
    {"query_county_cfg", G::legacy_main, 0x50009, 0, kLinkProtocol, A::none, rec_counties, false,
     counties_legacy_prepare, index_request, county_legacy, nullptr, nullptr,
     {P::entries, 0, kLegacyCounties, P::needs_one}, true, true, Pr::once, kCountyPages,
     "Error Retrieving Encoder/Decoder County Configuration", "Get County Configuration Failed"},
    {"query_user_cfg", G::legacy_main, 0x50013, 0, kLinkProtocol, A::none, rec_users, false, users_legacy_prepare,
     index_request, user_legacy, nullptr, users_legacy_finish, {P::entries, 0, kLegacyUsers, P::always_succeeds},
     true, true, Pr::once, kUserPagesShown, "Error Retrieving Encoder/Decoder User Account Configuration",
     "Get User Account Configuration Failed"},

    // Network board.
    {"query_nic_cfg", G::older_network, 0xe0004, 0, 0, A::none, kNetworkRecords, false, older_network_prepare,
     zero_word, network_older, nullptr, nullptr, {}, true, true, Pr::once, kOlderNetworkPages,
     "Error Retrieving QuorLAN Network Configuration", "Get Network Configuration Failed"},
    {"query_nic_cfg", G::current_network, 0xe0008, 0, 0, A::session, rec_nic, false, nullptr, nullptr,
     network_current, nullptr, nullptr, {}, true, true, Pr::once, kNetworkPages,
     "Error Retrieving QuorLAN Network Configuration", "Get Network Configuration Failed"},
    {"query_nic_comm_cfg", G::current_network, 0xe0009, 0, 0, A::session, rec_nic, false, nullptr, nullptr,
     comm_current, nullptr, nullptr, {}, true, true, Pr::once, kCommPages,
     "Error Retrieving QuorLAN Communications Configuration", "Get Communications Configuration Failed"},
    {"query_ntp_cfg", G::current_network, 0xe000a, 0, 0, A::session, rec_nic, false, nullptr, nullptr, sntp_current,
     nullptr, nullptr, {}, true, true, Pr::once, kSntpPages, "Error Retrieving SNTP Configuration",
     "Get SNTP Configuration Failed"},
    {"query_wav_cfg", G::current_network, 0xe0007, 0, 0, A::session, rec_nic, false, nullptr, nullptr, wav_current,
     nullptr, nullptr, {}, true, true, Pr::once, kWavPages, "Error Retrieving Digital Audio Configuration",
     "Get Digital Audio Configuration Failed"},
    {"query_lumenpane_cfg", G::current_network, 0xe000b, 0, 0, A::none, rec_lumen, false, overlay_prepare,
     overlay_request, overlay_page, nullptr, overlay_finish, {P::counted, 4, lumen_config::kDevices}, true, true,
     Pr::once, kOverlayPages, "Error Retrieving Lumenpane Configuration", "Get Lumenpane Configuration Failed"},
    // The server list: three rows, one list.
    {"query_eac_cfg", G::current_network, 0xe0002, 0, 1, A::eac_session, rec_servers, false, servers_reset,
     eac_request, eac_page, nullptr, servers_finish, {P::counted, 4, dvs168_config::kMaxPerKind}, true, false,
     Pr::per_slot, kServerPages, "Error Retrieving EAC/Evertz Server Configuration",
     "Get EAC/Evertz Server Configuration Failed", true},
    {"query_dcm_cfg", G::current_network, 0xe0010, 0, 1, A::session, rec_servers, true, nullptr, dcm_request,
     dcm_page, nullptr, servers_finish, {P::counted, 4, dvs168_config::kMaxPerKind}, false, false, Pr::per_slot,
     kServerPages, "Error Retrieving DCM Splicer Configuration", "Get DCM Splicer Configuration Failed", true,
     servers_room},
    {"query_middleware_cfg", G::current_network, 0xe000f, 0, 0, A::session, rec_servers, true, nullptr,
     middleware_request, middleware_page, nullptr, servers_finish, {}, false, false, Pr::once, kServerPages,
     "Error Retrieving Middleware Server Configuration", "Get Middleware Server Configuration Failed"},
    {"query_scte18_cfg", G::current_network, 0xe000d, 0, 0, A::session, rec_scte18, false, scte18_prepare,
     scte18_request, scte18_page, nullptr, scte18_finish, {P::counted, 2, scte18_config::kEntries}, true, true,
     Pr::once, kScte18Pages, "Error Retrieving SCTE-18 Configuration", "Get SCTE-18 Configuration Failed"},
    {"query_snmp_cfg", G::network_lists, 0xe0004, 0, 0, A::session, rec_snmp, false, nullptr, nullptr,
     snmp_current, nullptr, nullptr, {}, true, true, Pr::once, kSnmpPages, "Error Retrieving SNMP Configuration",
     "Get SNMP Configuration Failed"},
    {"query_ipgpo_cfg", G::network_lists, 0xe0003, 0, 0, A::session, rec_ipdevs, false, ip_switch_prepare,
     ip_switch_request, ip_switch_page, nullptr, ip_switch_finish,
     {P::fixed_pages, 0, 0, P::first_failure_fails, kIpSwitchPages}, true, false, Pr::per_page,
     kIpSwitchPagesShown, "Error Retrieving IP Switch Configuration", "Get IP Switch Configuration Failed"},
    {"reset_older_lists", G::older_network_lists, 0, 0, 0, A::none, rec_snmp | rec_ipdevs, false,
     older_lists_prepare, nullptr, nullptr, nullptr, nullptr, {P::reset_only}, false, false, Pr::once,
     kOlderListPages, "", ""},
};

} // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const DownloadBlock> download_blocks() { return kBlocks; }

// Each named record is copied whole, and records not named keep their values in `to`; 0 copies
// nothing. rec_servers copies the dvs168 record.
void copy_records(uint32_t records, const config::WorkingConfig& from, config::WorkingConfig& to)
{
    if (records & rec_system)
        to.system.rec = from.system.rec;
    if (records & rec_audio)
        to.audio.rec = from.audio.rec;
    if (records & rec_device)
        to.device.rec = from.device.rec;
    if (records & rec_events)
        to.events.rec = from.events.rec;
    if (records & rec_counties)
        to.counties.rec = from.counties.rec;
    if (records & rec_users)
        to.users.rec = from.users.rec;
    if (records & rec_nic)
        to.nic.rec = from.nic.rec;
    if (records & rec_lumen)
        to.lumen.rec = from.lumen.rec;
    if (records & rec_servers)
        to.dvs168.rec = from.dvs168.rec;
    if (records & rec_scte18)
        to.scte18.rec = from.scte18.rec;
    if (records & rec_snmp)
        to.snmp.rec = from.snmp.rec;
    if (records & rec_ipdevs)
        to.ipdevs.rec = from.ipdevs.rec;
}

void mark_records(uint32_t records, config::WorkingConfig& cfg)
{
    // Flags are only set, never cleared, and bits with no entry here are ignored; for example,
    // rec_snmp | rec_ipdevs turns exactly two flags true.
    const std::pair<uint32_t, bool*> flags[] = {
        {rec_system, &cfg.system.modified}, {rec_audio, &cfg.audio.modified},   {rec_device, &cfg.device.modified},
        {rec_events, &cfg.events.modified}, {rec_counties, &cfg.counties.modified}, {rec_users, &cfg.users.modified},
        {rec_nic, &cfg.nic.modified},       {rec_lumen, &cfg.lumen.modified},   {rec_servers, &cfg.dvs168.modified},
        {rec_scte18, &cfg.scte18.modified}, {rec_snmp, &cfg.snmp.modified},     {rec_ipdevs, &cfg.ipdevs.modified},
    };
    for (const auto& [bit, flag] : flags)
        if (records & bit)
            *flag = true;
}

} // namespace transfer

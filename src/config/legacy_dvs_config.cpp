/*
 * Converts the DVS part of an older configuration database into the current server, Scte-18, SNMP
 * and IP switch lists, and into the network SNTP block. load_legacy reads QLANMAIN, then DVS DEVS
 * only when that came back, then MESSGDVS only when the devices did. convert resets the four lists
 * to defaults before giving up on any short section. Recipient rows, the SNMP block and the switch
 * block each pick device rows by a 64-bit mask, and a device's location codes come from its county
 * and user masks over the code arrays passed in.
 */
#include "config/legacy_dvs_config.h"

#include "util/byte_order.h"
#include "config/legacy_config_db.h"
#include "config/list_rules.h"
#include "config/record_text.h"
#include "config/scte18_descriptor_slot.h"
#include "config/working_config.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace legacy_dvs_config {

namespace {

using Row = std::span<const uint8_t>;

// "DVS DEVS": one row per device.
constexpr size_t kDeviceRowSize = 256;
// The number of device rows in the section; bits of a device mask at or past this count are never
// looked at.
constexpr size_t kDeviceRows = kDevicesSize / kDeviceRowSize;
constexpr size_t kDeviceAddressAt = 0;
constexpr size_t kDeviceUserMaskAt = 16;
// Only the low 24 bits of the user mask select user codes.
constexpr uint32_t kUserMaskBits = 0xFFFFFF;
constexpr size_t kDeviceCountyMaskAt = 24;

// "MESSGDVS": one row per message recipient.
constexpr size_t kRecipientRowSize = 1024;
constexpr size_t kRecipientRows = kRecipientsSize / kRecipientRowSize;
constexpr size_t kKindAt = 0;
constexpr size_t kPortAt = 4;
constexpr size_t kPidAt = 8;
constexpr size_t kPacketSizeAt = 10;
constexpr size_t kDetailsSourceAt = 12;
constexpr size_t kAudioSourceAt = 14;
constexpr size_t kDetailsMajorAt = 16;
constexpr size_t kDetailsMinorAt = 18;
constexpr size_t kOptionsAt = 20;
// Exception items of 8 bytes each start here: an in-band word, then two 16-bit values.
constexpr size_t kExceptionsAt = 32;
constexpr size_t kExceptionItemSize = 8;
constexpr size_t kVendorTagAt = 604;
constexpr uint8_t kVendorTagReversed[] = {'X', 'V', 'C'}; // the maker's tag as the older program stored it
constexpr size_t kVendorZeroAt = 607;
constexpr size_t kVendorMarkAt = 608;
constexpr uint8_t kVendorMark = 0xE1;
constexpr size_t kVendorPidAt = 612;
constexpr size_t kVendorUdpPortAt = 614;
constexpr size_t kVendorGigePortAt = 616;
constexpr size_t kVendorProgramAt = 618;
constexpr size_t kVendorIgmp2At = 620;
constexpr size_t kVendorIgmp3At = 624;
constexpr size_t kDeviceMaskAt = 668;
constexpr size_t kFtpUserAt = 772;
constexpr size_t kFtpPasswordAt = 804;
// A zero byte here marks the recipient row as unused.
constexpr size_t kInUseAt = 992;
constexpr size_t kNameAt = 996;

// Recipient option bits.
constexpr uint32_t kOptionRepeat = 0x01;
constexpr uint32_t kOptionCrawlText = 0x02;
constexpr uint32_t kOptionUseEasDuration = 0x04;
constexpr uint32_t kOptionStartTime = 0x08;
constexpr uint32_t kOptionSendTwice = 0x10;
constexpr uint32_t kOptionDiscontinuity = 0x20;
constexpr uint32_t kOptionAudioDuration = 0x40;
// The repeat rate given to a recipient whose repeat option is set, unless its transport is 1.
constexpr uint8_t kLegacyRepeatRate = 10;

// Older "QLANMAIN" blocks.
constexpr size_t kSntpAt = 48;
constexpr size_t kSnmpAt = 80;
constexpr size_t kSnmpEnabledAt = 0, kSnmpPermissionsAt = 8, kSnmpMaskAt = 12;
constexpr size_t kSwitchAt = 128;
constexpr size_t kSwitchPortAt = 4, kSwitchMaskAt = 16;
// Used for every switch when the older switch port is 0 or above 65535.
constexpr uint32_t kDefaultSwitchPort = 9100;
// The SNMP trap port given to every converted destination.
constexpr uint16_t kTrapPort = 162;

// Location code ranges of the older lists.
constexpr uint32_t kFirstCountyCode = 1000, kLastCountyCode = 999999;
constexpr uint32_t kFirstUserCode = 500, kLastUserCode = 999;

// Scte-18 vendor descriptor fields beside those the slot helpers name.
constexpr size_t kSlotIgmp2 = 4, kSlotIgmp3 = 8;

// Two u32 words that form one 64-bit mask, low word first.
uint64_t mask64(Row row, size_t at)
{
    // For example, the words 0x00000001 then 0x00000002 give 0x0000000200000001.
    return uint64_t(bytes::get_le32(row, at)) | uint64_t(bytes::get_le32(row, at + 4)) << 32;
}

// The codes a device serves: the county codes its county mask selects, then
// the user codes its user mask selects; none gives the one code 0.
struct Locations {
    std::array<uint32_t, list_rules::kLocationSlots> codes{};
    size_t count = 0;
};

// County codes come before user codes, each taken lowest bit first, and adding stops silently once
// the slots are full. For example, county bits 0 and 2 over codes 1001 and 500 keep only 1001;
// user bit 0 over code 600 then adds 600, giving {1001, 600} with count 2.
Locations device_locations(Row device, std::span<const uint32_t, kCountyCodes> county_codes,
                           std::span<const uint32_t, kUserCodes> user_codes)
{
    Locations l;
    const auto add = [&](uint32_t code) {
        if (l.count < l.codes.size())
            l.codes[l.count++] = code;
    };
    const uint64_t counties = mask64(device, kDeviceCountyMaskAt);
    for (size_t i = 0; i < kCountyCodes; ++i)
        if ((counties >> i & 1) && county_codes[i] >= kFirstCountyCode && county_codes[i] <= kLastCountyCode)
            add(county_codes[i]);
    const uint32_t users = bytes::get_le32(device, kDeviceUserMaskAt) & kUserMaskBits;
    for (size_t k = 0; k < 24 && k < kUserCodes; ++k)
        if ((users >> k & 1) && user_codes[k] >= kFirstUserCode && user_codes[k] <= kLastUserCode)
            add(user_codes[k]);
    // Every entry built from a device therefore has a location count of at least 1.
    if (l.count == 0) {
        l.codes[0] = 0;
        l.count = 1;
    }
    return l;
}

// Calls `take` with each device row the mask selects, lowest bit first, that has an address.
template <class Take>
void for_each_device(uint64_t mask, std::span<const uint8_t> devices, Take take)
{
    // The walk ends as soon as the shifted mask is zero or the rows run out. Rows the section is
    // too short for, and rows with address 0, are passed over.
    for (size_t bit = 0; mask != 0 && bit < kDeviceRows; ++bit, mask >>= 1) {
        if (!(mask & 1) || !bytes::fits(devices.size(), bit * kDeviceRowSize, kDeviceRowSize))
            continue;
        const Row device = devices.subspan(bit * kDeviceRowSize, kDeviceRowSize);
        if (bytes::get_le32(device, kDeviceAddressAt) != 0)
            take(device);
    }
}

// A length-prefixed text at a fixed place in a row, never read past the row's end.
std::string row_text(Row row, size_t at, size_t field)
{
    // A field running past the row is cut at the row's end.
    if (at >= row.size())
        return {};
    return record_text::peek(row.subspan(at, std::min(field, row.size() - at)));
}

template <size_t N>
void set_codes(uint32_t (&codes)[N], const Locations& l)
{
    // Copies at most N codes; places past l.count keep what the entry already held.
    for (size_t i = 0; i < l.count && i < N; ++i)
        codes[i] = l.codes[i];
}

std::string recipient_name(Row row) { return row_text(row, kNameAt, 32); }

// Appends at list.count without checking capacity; convert_recipient checks that the list has room
// before calling.
void add_eac_server(tDvs168List& list, Row row, Row device, const Locations& l)
{
    tDvs168Entry e = dvs168_config::empty_entry();
    if (bytes::get_le32(row, kOptionsAt) & kOptionUseEasDuration)
        e.flags |= dvs168_config::kFlagUseEasDuration;
    e.address = bytes::get_le32(device, kDeviceAddressAt);
    // field12 takes the device address here, whereas a middleware server gets 1.
    e.field12 = e.address;
    e.port = bytes::get_le32(row, kPortAt);
    set_codes(e.locations, l);
    e.location_count = uint32_t(l.count);
    record_text::set(e.ftp_user, row_text(row, kFtpUserAt, sizeof e.ftp_user));
    record_text::set(e.ftp_password, row_text(row, kFtpPasswordAt, sizeof e.ftp_password));
    record_text::set(e.name, recipient_name(row));
    list.entries[list.count++] = e;
}

void add_middleware_server(tDvs168List& list, Row row, Row device, const Locations& l)
{
    tDvs168Entry e = dvs168_config::empty_entry();
    // The flags are assigned, not combined, so the use-EAS-duration option is not carried over for
    // middleware.
    e.flags = dvs168_config::kFlagMiddleware;
    e.address = bytes::get_le32(device, kDeviceAddressAt);
    e.port = bytes::get_le32(row, kPortAt);
    e.field12 = 1; // message token
    set_codes(e.locations, l);
    e.location_count = uint32_t(l.count);
    record_text::set(e.name, recipient_name(row));
    list.entries[list.count++] = e;
}

void add_exceptions(tScte18Entry& e, Row row)
{
    // At most the 48 item slots of the row, whatever follows them.
    uint16_t taken = 0;
    // Items of any other shape are skipped without ending the scan, so taken counts only the kept
    // items; an all-zero item ends the scan.
    for (size_t i = 0; i < size_t(scte18_config::kExceptions); ++i) {
        const size_t at = kExceptionsAt + i * kExceptionItemSize;
        const uint32_t in_band = bytes::get_le32(row, at);
        const uint16_t first = bytes::get_le16(row, at + 4);
        const uint16_t second = bytes::get_le16(row, at + 6);
        if (in_band == 0 && first == 0 && second == 0)
            break;
        // Out-of-band items keep only the first value, with the second set to 0.
        if (in_band == 0 && first != 0)
            e.exceptions[taken++] = {scte18_config::kExceptionOutOfBand, first, 0};
        else if (in_band == 1 && (first != 0 || second != 0))
            e.exceptions[taken++] = {scte18_config::kExceptionInBand, first, second};
    }
    e.exception_count = taken;
}

void add_vendor_descriptor(tScte18Entry& e, Row row)
{
    using namespace scte18_config::slot_fields;
    // Only a row long enough to hold bytes 604 to 627, with the stored tag, a zero at 607 and the
    // mark at 608, gets a vendor descriptor. Otherwise the descriptors stay as set_entry_defaults
    // left them.
    if (!bytes::fits(row.size(), kVendorTagAt, kVendorIgmp3At + 4 - kVendorTagAt) ||
        std::memcmp(row.data() + kVendorTagAt, kVendorTagReversed, sizeof kVendorTagReversed) != 0 ||
        row[kVendorZeroAt] != 0 || row[kVendorMarkAt] != kVendorMark)
        return;
    tScte18Descriptor& s = e.descriptors[0];
    // The first descriptor slot is cleared and refilled, and the descriptor count is then taken
    // from validate_descriptors over all the slots.
    scte18_config::clear_vendor_descriptor(s, 0);
    put32(s, kSlotIgmp2, bytes::get_le32(row, kVendorIgmp2At));
    put32(s, kSlotIgmp3, bytes::get_le32(row, kVendorIgmp3At));
    put16(s, kVendorPid, bytes::get_le16(row, kVendorPidAt));
    put16(s, kVendorUdpPort, bytes::get_le16(row, kVendorUdpPortAt));
    put16(s, kVendorGigePort, bytes::get_le16(row, kVendorGigePortAt));
    put16(s, kVendorProgram, bytes::get_le16(row, kVendorProgramAt));
    e.descriptor_count = uint16_t(scte18_config::validate_descriptors(e.descriptors));
    scte18_config::flag_vendor_descriptor(e);
}

// Older kind 1 gives transport 0, kind 2 gives 2, and any other kind (here 3 or 4) gives 1.
uint8_t scte18_transport(uint32_t kind) { return kind == 1 ? 0 : kind == 2 ? 2 : 1; }

void add_scte18_recipient(tScte18List& list, Row row, size_t row_number, Row device, const Locations& l)
{
    // Takes the next place directly; the caller has already checked that the list is not full.
    tScte18Entry& e = list.entries[list.count++];
    scte18_config::set_entry_defaults(e);
    const uint32_t options = bytes::get_le32(row, kOptionsAt);
    e.address = bytes::get_le32(device, kDeviceAddressAt);
    e.port = uint16_t(bytes::get_le32(row, kPortAt));
    e.pid = bytes::get_le16(row, kPidAt);
    e.packet_size = bytes::get_le16(row, kPacketSizeAt);
    e.details_source_id = bytes::get_le16(row, kDetailsSourceAt);
    e.audio_source_id = bytes::get_le16(row, kAudioSourceAt);
    e.details_major = bytes::get_le16(row, kDetailsMajorAt);
    e.details_minor = bytes::get_le16(row, kDetailsMinorAt);
    e.transport = scte18_transport(bytes::get_le32(row, kKindAt));
    if ((options & kOptionRepeat) && e.transport != 1)
        e.repeat_rate = kLegacyRepeatRate;
    e.discontinuity = (options & kOptionDiscontinuity) ? 1 : 0;
    e.send_twice = (options & kOptionSendTwice) ? 1 : 0;
    // The start-time and crawl-text options are stored inverted, as exclusions: a clear option bit
    // sets the exclude flag.
    e.exclude_start_time = (options & kOptionStartTime) ? 0 : 1;
    e.exclude_crawl_text = (options & kOptionCrawlText) ? 0 : 1;
    e.audio_duration = (options & kOptionAudioDuration) ? 1 : 0;
    // The recipient's row number becomes its group, so all entries made from one row share a
    // group.
    e.group = uint8_t(row_number);
    set_codes(e.locations, l);
    e.location_count = uint8_t(l.count);
    add_exceptions(e, row);
    add_vendor_descriptor(e, row);
    record_text::set(e.name, recipient_name(row));
}

void convert_recipient(const Records& r, Row row, size_t row_number, std::span<const uint8_t> devices,
                       std::span<const uint32_t, kCountyCodes> county_codes,
                       std::span<const uint32_t, kUserCodes> user_codes)
{
    const uint64_t mask = mask64(row, kDeviceMaskAt);
    // A row is skipped when it is unused, has port 0 or selects no devices.
    if (row[kInUseAt] == 0 || bytes::get_le32(row, kPortAt) < 1 || mask == 0)
        return;
    const uint32_t kind = bytes::get_le32(row, kKindAt);
    // One row yields one entry per selected device, each with that device's address and locations.
    // Kinds 0 and 8 become EAC servers, 5 becomes a middleware server and 1 to 4 become Scte-18
    // recipients. Any other kind, and any device met after its list is full, is dropped.
    for_each_device(mask, devices, [&](Row device) {
        const Locations l = device_locations(device, county_codes, user_codes);
        const bool servers_full = r.servers.count >= uint32_t(dvs168_config::kSlots);
        if ((kind == 0 || kind == 8) && !servers_full)
            add_eac_server(r.servers, row, device, l);
        else if (kind == 5 && !servers_full)
            add_middleware_server(r.servers, row, device, l);
        else if (kind >= 1 && kind <= 4 && r.scte18.count < uint32_t(scte18_config::kEntries))
            add_scte18_recipient(r.scte18, row, row_number, device, l);
    });
}

void convert_snmp(tSnmpConfig& snmp, Row qlanmain, std::span<const uint8_t> devices)
{
    const Row block = qlanmain.subspan(kSnmpAt);
    // A zero enabled word leaves the defaults in place, and they are still validated below.
    if (bytes::get_le32(block, kSnmpEnabledAt) != 0) {
        snmp.enabled = 1;
        // One raw word supplies both the permissions and each destination's kinds, through
        // separate masks.
        const uint32_t raw = bytes::get_le32(block, kSnmpPermissionsAt);
        snmp.permissions = uint16_t(raw & snmp_config::kPermissionsMask);
        size_t n = 0;
        for_each_device(mask64(block, kSnmpMaskAt), devices, [&](Row device) {
            // Devices beyond the destination slots are dropped.
            if (n >= size_t(snmp_config::kDestinations))
                return;
            tSnmpDestination d = snmp_config::destination_template();
            d.kinds = uint16_t(raw & snmp_config::kKindsMask);
            d.address = bytes::get_le32(device, kDeviceAddressAt);
            d.port = kTrapPort;
            snmp.destinations[n++] = d;
        });
    }
    snmp_config::validate(snmp);
}

void convert_switches(tIpDevList& list, Row qlanmain, std::span<const uint8_t> devices,
                      std::span<const uint32_t, kCountyCodes> county_codes,
                      std::span<const uint32_t, kUserCodes> user_codes)
{
    const Row block = qlanmain.subspan(kSwitchAt);
    uint32_t port = bytes::get_le32(block, kSwitchPortAt);
    if (port == 0 || port > 65535)
        port = kDefaultSwitchPort;
    size_t n = 0;
    for_each_device(mask64(block, kSwitchMaskAt), devices, [&](Row device) {
        if (n >= size_t(ipdev_config::kEntries))
            return;
        tIpDevEntry e{};
        e.address = bytes::get_le32(device, kDeviceAddressAt);
        e.port = port;
        // Switches are named 1, 2, 3 and so on in mask order, and they fill the list from place 0
        // with no gaps.
        record_text::set(e.name, "IP Switch " + std::to_string(n + 1));
        const Locations l = device_locations(device, county_codes, user_codes);
        set_codes(e.codes, l);
        e.code_count = uint32_t(l.count);
        list.entries[n++] = e;
    });
    // validate also sets the list's count and enabled flag from the entries placed.
    ipdev_config::validate(list);
}

} // namespace

void convert(const Records& r, std::span<const uint32_t, kCountyCodes> county_codes,
             std::span<const uint32_t, kUserCodes> user_codes, const Sections& s)
{
    dvs168_config::set_defaults(r.servers);
    scte18_config::set_defaults(r.scte18);
    snmp_config::set_defaults(r.snmp);
    ipdev_config::set_defaults(r.ipdevs);
    // If any section is short, the four lists keep their defaults and the network record is left
    // as it was.
    if (s.qlanmain.size() < kQlanMainSize || s.devices.size() < kDevicesSize || s.recipients.size() < kRecipientsSize)
        return;
    // The SNTP block is copied as raw bytes from offset 48, then validated against the system time
    // zone.
    bytes::copy_in(bytes::of(r.nic.sntp), 0, s.qlanmain, kSntpAt, sizeof r.nic.sntp);
    nic_config::validate(r.nic, r.time_zone);

    // Rows are converted in order, so earlier rows fill the lists first.
    for (size_t i = 0; i < kRecipientRows; ++i)
        convert_recipient(r, s.recipients.subspan(i * kRecipientRowSize, kRecipientRowSize), i, s.devices,
                          county_codes, user_codes);
    dvs168_config::validate(r.servers);
    scte18_config::validate(r.scte18);

    convert_snmp(r.snmp, s.qlanmain, s.devices);
    convert_switches(r.ipdevs, s.qlanmain, s.devices, county_codes, user_codes);
}

void load_legacy(std::span<const uint32_t, kCountyCodes> county_codes, std::span<const uint32_t, kUserCodes> user_codes,
                 qcall_config_file::tConfigFileContext& ctx)
{
    using qcall_config_file::legacy_section_bytes;
    auto& w = config::working_config();
    const auto qlanmain = legacy_section_bytes("QLANMAIN", kQlanMainSize, ctx);
    // Each section is read only when the one before it was. A missing QLANMAIN therefore leaves
    // all three empty, and convert falls back to the defaults.
    const auto devices = qlanmain.empty() ? std::vector<uint8_t>{} : legacy_section_bytes("DVS DEVS", kDevicesSize, ctx);
    const auto recipients =
        devices.empty() ? std::vector<uint8_t>{} : legacy_section_bytes("MESSGDVS", kRecipientsSize, ctx);
    convert({w.dvs168.rec, w.scte18.rec, w.snmp.rec, w.ipdevs.rec, w.nic.rec, w.system.rec.time_zone}, county_codes,
            user_codes, {qlanmain, devices, recipients});
}

} // namespace legacy_dvs_config

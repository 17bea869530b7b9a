// The upload table: every block the program sends to the device, in order.
#include "link/transfer_blocks.h"

#include <array>
#include <utility>

namespace transfer {

namespace {

using Pass = UploadPass;
using P = UploadPager;

// Each pair gives a first entry and a count for users_payload. The two pages cover entries 0–15
// and 16–31, which together are all kUserEntries.
constexpr std::array<std::pair<int, int>, 2> kUserPages{{{0, 16}, {16, 16}}};
// users_prepare returns this value, and it equals the sum of kUserPages' counts (16 + 16 = 32).
constexpr int kUserEntries = 32;
// These are the page sizes of the counted network blocks. In kNetwork each one is paired with its
// config's bound on entries.
constexpr int kOverlayPage = 4, kServerPage = 4, kScte18Page = 2, kIpSwitchPage = 13;

// This is the prepare step for blocks with nothing to check or list, and it returns a count of 0.
int nothing(Pass&) { return 0; }

// ---- main board ----

Bytes system_payload(Pass& p, int, int) { return system_config::to_device(p.cfg.system.rec); }
// The keep flags come from the pass, not from the record, so the same record can serialize
// differently between passes.
Bytes audio_payload(Pass& p, int, int)
{
    return audio_config::to_device(p.cfg.audio.rec, p.keep_audio, p.keep_receivers);
}
Bytes device_payload(Pass& p, int, int) { return device_config::to_device(p.cfg.device.rec); }
Bytes events_payload(Pass& p, int, int) { return eas_config::to_device(p.cfg.events.rec); }
Bytes counties_payload(Pass& p, int, int) { return county_config::to_device(p.cfg.counties.rec); }
// The count is fixed instead of read from the record, so the full 32-entry user table is always
// what gets paged.
int users_prepare(Pass&) { return kUserEntries; }
Bytes users_payload(Pass& p, int first, int count)
{
    return user_config::to_device_page(first, count, p.cfg.users.rec);
}

// ---- network board ----

Bytes comm_payload(Pass& p, int, int)
{
    // This changes the working record itself before serializing, so the reset tail stays in p.cfg
    // after the upload.
    nic_config::reset_comm_tail(p.cfg.nic.rec.comm);
    return nic_config::comm_to_device(p.cfg.nic.rec.comm);
}
Bytes network_payload(Pass& p, int, int) { return nic_config::network_to_device(p.cfg.nic.rec.network); }
Bytes sntp_payload(Pass& p, int, int)
{
    // The network board's SNTP block also carries the main board's system time zone, so both
    // records must be loaded.
    return nic_config::sntp_to_device(p.cfg.nic.rec.sntp, p.cfg.system.rec.time_zone);
}
Bytes wav_payload(Pass& p, int, int) { return nic_config::wav_to_device(p.cfg.nic.rec.wav); }
Bytes ip_address_payload(Pass& p, int, int) { return nic_config::ip_address_to_device(p.cfg.nic.rec.network); }

int overlay_prepare(Pass& p)
{
    // The record is validated before its count is read, so the count that is returned is the one
    // left after validation.
    lumen_config::validate(p.cfg.lumen.rec);
    return int(p.cfg.lumen.rec.count);
}
Bytes overlay_payload(Pass& p, int first, int count) { return lumen_config::to_device(first, count, p.cfg.lumen.rec); }

int eac_prepare(Pass& p)
{
    dvs168_config::validate(p.cfg.dvs168.rec);
    // eac_prepare, dcm_prepare and middleware_prepare all overwrite the shared p.list. Each
    // block's payloads therefore hold only while they are built before the next block's prepare
    // runs.
    p.list = dvs168_config::list_eac_servers(p.cfg.dvs168.rec);
    return int(p.list.size());
}
Bytes eac_payload(Pass& p, int first, int count)
{
    return dvs168_config::eac_servers_to_device(first, count, p.list, p.cfg.dvs168.rec);
}

int dcm_prepare(Pass& p)
{
    dvs168_config::validate(p.cfg.dvs168.rec);
    p.list = dvs168_config::list_dcm_splicers(p.cfg.dvs168.rec);
    return int(p.list.size());
}
Bytes dcm_payload(Pass& p, int first, int count)
{
    return dvs168_config::dcm_splicers_to_device(first, count, p.list, p.cfg.dvs168.rec);
}

int middleware_prepare(Pass& p)
{
    dvs168_config::validate(p.cfg.dvs168.rec);
    p.list = dvs168_config::list_middleware_servers(p.cfg.dvs168.rec);
    return int(p.list.size());
}
// This ignores first and count and sends the whole middleware list in one block; its entry has no
// pager.
Bytes middleware_payload(Pass& p, int, int)
{
    return dvs168_config::middleware_servers_to_device(p.list, p.cfg.dvs168.rec);
}

int scte18_prepare(Pass& p)
{
    scte18_config::validate(p.cfg.scte18.rec);
    return int(p.cfg.scte18.rec.count);
}
Bytes scte18_payload(Pass& p, int first, int count)
{
    return scte18_config::to_device(first, count, p.cfg.scte18.rec);
}

int snmp_prepare(Pass& p)
{
    // The SNMP record is validated, but the 0 it returns leaves the block unpaged, like the blocks
    // that use nothing.
    snmp_config::validate(p.cfg.snmp.rec);
    return 0;
}
Bytes snmp_payload(Pass& p, int, int) { return snmp_config::to_device(p.cfg.snmp.rec); }

int ip_switch_prepare(Pass& p)
{
    ipdev_config::validate(p.cfg.ipdevs.rec);
    return int(p.cfg.ipdevs.rec.count);
}
Bytes ip_switch_payload(Pass& p, int first, int count)
{
    return ipdev_config::to_device_page(first, count, p.cfg.ipdevs.rec);
}

// The save command carries no data, only its command word.
Bytes empty_payload(Pass&, int, int) { return {}; }

// Blocks are sent in array order. Each entry's last two texts are the message and title the
// operator sees when that block fails.
const UploadBlock kMainBoard[] = {
    {"program_system_cfg", 0x4000a, 0, 1, false, nothing, system_payload, {}, true, true, false, 0,
     "An Error Occurred while Configuring the System", "System Configuration Failed"},
    {"program_audio_cfg", 0x40009, 0, 1, false, nothing, audio_payload, {}, true, true, false, 0,
     "An Error Occurred while Configuring the Audio", "Audio Configuration Failed"},
    {"program_device_cfg", 0x4000b, 0, 1, false, nothing, device_payload, {}, true, true, false, 0,
     "An Error Occurred while Configuring Devices", "Device Configuration Failed"},
    {"program_event_cfg", 0x4000c, 0, 1, false, nothing, events_payload, {}, true, true, false, 0,
     "An Error Occurred while Programming the Events", "Event Configuration Error"},
    {"program_county_cfg", 0x4000d, 0, 1, false, nothing, counties_payload, {}, true, true, false, 0,
     "An Error Occurred while Programming the Counties", "County Configuration Error"},
    {"program_user_cfg", 0x4000f, 1, 1, false, users_prepare, users_payload, {P::fixed_pages, 0, 0, kUserPages},
     true, true, false, 0, "An Error Occurred while Programming the User Accounts",
     "User Accounts Configuration Error"},
};

// The same layout as kMainBoard. lumenpane, eac and dcm are the only entries with 5 where the
// others have 0, and middleware is the only one with its flags set false, false, true.
const UploadBlock kNetwork[] = {
    {"program_nic_comm_cfg", 0xd000d, 0, 0, true, nothing, comm_payload, {}, true, true, false, 0,
     "An Error Occurred while Configuring QuorLAN Communications", "QuorLAN Communications Configuration Failed"},
    {"program_nic_cfg", 0xd0009, 0, 0, true, nothing, network_payload, {}, true, true, false, 0,
     "An Error Occurred while Configuring the Network Settings", "Network Configuration Failed"},
    {"program_ntp_cfg", 0xd0008, 0, 0, true, nothing, sntp_payload, {}, true, true, false, 0,
     "An Error Occurred while Configuring SNTP", "SNTP Configuration Failed"},
    {"program_wav_cfg", 0xd0006, 0, 0, true, nothing, wav_payload, {}, true, true, false, 0,
     "An Error Occurred while Configuring the Digital Audio Settings", "Digital Audio Configuration Failed"},
    {"program_lumenpane_cfg", 0xd000c, 1, 0, true, overlay_prepare, overlay_payload,
     {P::counted, kOverlayPage, lumen_config::kDevices}, true, true, false, 5,
     "An Error Occurred while Configuring Lumenpane Devices", "Lumenpane Configuration Failed"},
    {"program_eac_cfg", 0xd0004, 1, 0, true, eac_prepare, eac_payload,
     {P::counted, kServerPage, dvs168_config::kMaxPerKind}, true, false, false, 5,
     "An Error Occurred while Configuring EAC/Evertz Servers", "EAC/Evertz Server Configuration Failed"},
    {"program_dcm_cfg", 0xd0005, 1, 0, true, dcm_prepare, dcm_payload,
     {P::counted, kServerPage, dvs168_config::kMaxPerKind}, true, false, false, 5,
     "An Error Occurred while Configuring DCM Splicers", "DCM Splicer Configuration Failed"},
    {"program_middleware_cfg", 0xd0003, 0, 0, true, middleware_prepare, middleware_payload, {}, false, false, true,
     0, "An Error Occurred while Configuring Middleware Servers", "Middleware Server Configuration Failed"},
    {"program_scte18_cfg", 0xd000f, 0, 0, true, scte18_prepare, scte18_payload,
     {P::counted, kScte18Page, scte18_config::kEntries}, true, true, false, 0,
     "An Error Occurred while Configuring SCTE-18 Devices", "SCTE-18 Configuration Failed"},
    {"program_snmp_cfg", 0xd0007, 0, 0, true, snmp_prepare, snmp_payload, {}, true, true, false, 0,
     "An Error Occurred while Configuring SNMP", "SNMP Configuration Failed"},
    {"program_ipgpo_cfg", 0xd000b, 0, 0, true, ip_switch_prepare, ip_switch_payload,
     {P::counted, kIpSwitchPage, ipdev_config::kEntries}, true, true, false, 0,
     "An Error Occurred while Configuring IP Switch Devices", "IP Switch Configuration Failed"},
};

// This block is kept out of kNetwork and reached only through save_nic_files_block. Its one extra
// trailing field sets it apart from every table entry.
const UploadBlock kSaveNicFiles{"save_nic_files", 0xd000e, 0, 0, true, nothing, empty_payload, {}, true, true,
                                false, 0, "An Error Occurred while Saving QuorLAN Files to FLASH",
                                "QuorLAN File Save Error", true};

// This block is also kept outside kNetwork. It is built from the same network record as
// network_payload.
const UploadBlock kIpAddress{"program_ip_address", 0xd0002, 0, 0, true, nothing, ip_address_payload, {}, false,
                             false, false, 0, "An Error Occurred while Configuring the IP Address",
                             "Set IP Address Failed"};

} // namespace

// The spans and references point at these file-scope constants, so they stay valid for the whole
// run.
std::span<const UploadBlock> main_board_upload() { return kMainBoard; }
std::span<const UploadBlock> network_upload() { return kNetwork; }
const UploadBlock& save_nic_files_block() { return kSaveNicFiles; }
const UploadBlock& ip_address_block() { return kIpAddress; }

} // namespace transfer

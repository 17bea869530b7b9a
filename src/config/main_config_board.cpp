// Device information and the version record of older firmware.
#include "util/byte_order.h"
#include "config/main_config.h"
#include "config/record_family.h"
#include "config/working_record_unit.h"

#include <algorithm>
#include <cstring>

namespace main_config {

namespace {

// Inclusive identifier bounds used by both validate_board_info and validate_version; values
// outside them become 0.
constexpr uint32_t kFirstIdentifier = 144392400, kLastIdentifier = 1577941200;
// Version 6.00 in the major × 65536 + minor form.
constexpr uint32_t kFirmwareSix = 0x60000;
// Keeps bits 0 to 2, 4 to 7 and 15, clearing bit 3 and bits 8 to 14.
constexpr uint16_t kVersionFlagMask = 0x80F7;
constexpr uint16_t kFlagFullEndec = 0x0001;
constexpr uint16_t kFlagNetworkBoard = 0x8000;

// 0 unless lo <= v <= hi.
uint32_t within(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi ? v : 0; }

// The device's u32 fields (big-endian) by offset.
constexpr size_t kBeWords[] = {offsetof(tBoardInfo, boot_version), offsetof(tBoardInfo, dsp_version),
                               offsetof(tBoardInfo, main_version), offsetof(tBoardInfo, fips_version),
                               offsetof(tBoardInfo, identifier),   offsetof(tBoardInfo, options),
                               offsetof(tBoardInfo, clock),        offsetof(tBoardInfo, nic_version),
                               offsetof(tBoardInfo, nic_port)};
// Bytes copied as they stand: model type .. time zone, address and reserved, hardware address.
struct Run {
    size_t at, size;
};
// Runs cover model_type through time_zone (4 bytes), nic_address plus reserved (12) and mac (6);
// with nine big-endian words (36) and model_code (2) every one of the 60 bytes is filled.
constexpr Run kRawRuns[] = {{offsetof(tBoardInfo, model_type), 4}, {offsetof(tBoardInfo, nic_address), 12},
                            {offsetof(tBoardInfo, mac), 6}};

// Example: 0x0605 (6.05) becomes 0x00060005.
uint32_t version_word(uint16_t major_minor) { return uint32_t(major_minor >> 8) << 16 | (major_minor & 0xFF); }

} // namespace

void validate_board_info(tBoardInfo& rec)
{
    rec.boot_version = within(rec.boot_version, 0x20000, 0x40000);
    rec.dsp_version = within(rec.dsp_version, 0x10003, 0x20000);
    // Example: the lower bound 0x6005D reads as 6.93, since 0x5D is 93.
    rec.main_version = within(rec.main_version, 0x6005D, 0x90000);
    rec.fips_version = within(rec.fips_version, 0x6005D, 0x90000);
    rec.identifier = within(rec.identifier, kFirstIdentifier, kLastIdentifier);
    // Out-of-range model types become 4, and flag keeps only the value 1.
    if (rec.model_type > 5)
        rec.model_type = 4;
    if (rec.flag != 1)
        rec.flag = 0;
    if (rec.expansion > 3)
        rec.expansion = 0;
    // Network-board version is kept only for expansion 2 or 3 and is zeroed otherwise.
    const bool network_board = rec.expansion == 2 || rec.expansion == 3;
    rec.nic_version = network_board ? within(rec.nic_version, 0x10014, 0x40000) : 0;
    rec.nic_port = within(rec.nic_port, 1, 65535);
    // Hardware address is kept only when its first three bytes match kMakerMacPrefix; otherwise
    // all six bytes are zeroed.
    if (!std::equal(kMakerMacPrefix.begin(), kMakerMacPrefix.end(), rec.mac))
        std::fill(std::begin(rec.mac), std::end(rec.mac), uint8_t(0));
    // Model codes other than the three known ones become 0.
    if (rec.model_code != kModelMain && rec.model_code != kModelOrigin && rec.model_code != kModelIp)
        rec.model_code = 0;
}

void load_board_info(tBoardInfo& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx)
{
    // Unlike the main record's loader, changed is cleared whatever the section version; an
    // unreadable section leaves an all-zero record.
    changed = false;
    tBoardInfo fresh{};
    const uint32_t version = record_family::read_record(ctx, kBoardInfoSection, bytes::of(fresh));
    if (version == kBoardInfoSection.version) {
        rec = fresh;
        validate_board_info(rec);
    } else {
        qcall_config_file::mark_unread(ctx, version);
        rec = tBoardInfo{};
    }
}

qcall_config_file::WriteResult save_board_info(tBoardInfo& rec, bool& changed,
                                               const qcall_config_file::tConfigFileContext& ctx,
                                               const std::string& file_name, bool update)
{
    // save_record runs validate_board_info as part of the save.
    return record_family::save_record(rec, changed, ctx, file_name, update, kBoardInfoSection, validate_board_info);
}

void board_info_from_device(std::span<const uint8_t> reply, tBoardInfo& rec)
{
    // Cleared first, so a short reply leaves every field zero.
    rec = tBoardInfo{};
    if (reply.size() < sizeof(tBoardInfo))
        return;
    const auto out = bytes::of(rec);
    for (size_t at : kBeWords)
        bytes::put_le32(out, at, bytes::get_be32(reply, at));
    // Read as a 16-bit big-endian value, which puts the first character in the high byte.
    rec.model_code = bytes::get_be16(reply, offsetof(tBoardInfo, model_code));
    for (const Run& r : kRawRuns)
        bytes::copy_in(out, r.at, reply, r.at, r.size);
}

// Example: an index equal to or above kDeviceTimeZones gives -1.
int device_time_zone(const tBoardInfo& rec) { return rec.time_zone < kDeviceTimeZones ? rec.time_zone : -1; }

void version_from_device(std::span<const uint8_t> reply, tVersionInfo& rec)
{
    rec = tVersionInfo{};
    if (reply.size() < sizeof(tVersionInfo))
        return;
    // Fields are read big-endian at offsets 0, 2, 4, 6 and 8, then checked by validate_version.
    rec.firmware = bytes::get_be16(reply, 0);
    rec.reserved = bytes::get_be16(reply, 2);
    rec.dsp = bytes::get_be16(reply, 4);
    rec.flags = bytes::get_be16(reply, 6);
    rec.identifier = bytes::get_be32(reply, 8);
    validate_version(rec);
}

void validate_version(tVersionInfo& rec)
{
    // Only 6.00 .. 6.95 report this way.
    if (rec.firmware >> 8 != 6 || (rec.firmware & 0xFF) >= 0x60) {
        rec = tVersionInfo{};
        return;
    }
    rec.identifier = within(rec.identifier, kFirstIdentifier, kLastIdentifier);
    rec.flags &= kVersionFlagMask;
}

void board_info_from_version(const tVersionInfo& version, tBoardInfo& info)
{
    info = tBoardInfo{};
    info.main_version = version_word(version.firmware);
    // Below 6.00, boot and FIPS versions stay 0; from 6.00 on they get fixed values.
    if (info.main_version >= kFirmwareSix) {
        info.boot_version = 0x20014;
        info.fips_version = 0x6000F;
    }
    info.dsp_version = version_word(version.dsp);
    info.identifier = version.identifier;
    // Full encoder/decoder bit gives model type 4, otherwise 5; the network-board bit sets
    // expansion 2.
    info.model_type = (version.flags & kFlagFullEndec) ? 4 : 5;
    if (version.flags & kFlagNetworkBoard)
        info.expansion = 2;
}

namespace {
// Serves as the unit's default function: device information defaults to all zeros.
void clear_board_info(tBoardInfo& rec) { rec = tBoardInfo{}; }
} // namespace

const RecordUnit& board_info_record_unit()
{
    static const RecordUnit unit =
        working_record_unit<tBoardInfo, &config::WorkingConfig::board_info, clear_board_info,
                            load_board_info, save_board_info>("device information", kBoardInfoSection);
    return unit;
}

} // namespace main_config

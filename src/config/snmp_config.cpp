/*
 * Keeps the SNMP record's eight trap-destination slots consistent and converts the record to and
 * from the device's byte layout. Edits go through store_destination and delete_destination, which
 * place or blank slots with the default template and then recount; delete also compacts, so used
 * slots close up at the front. to_device validates the caller's record in place, then sends a
 * compacted, revalidated copy as big-endian fields in 12-byte blocks from offset 24. from_device
 * builds a fresh record from a reply whose blocks start at 16, and replaces the caller's record
 * only when the reply is long enough. record_unit ties defaults, load and save to the shared
 * working copy.
 */
#include "config/snmp_config.h"

#include "util/byte_order.h"
#include "config/record_family.h"
#include "config/working_config.h"

#include <algorithm>

namespace snmp_config {

namespace {

// An index outside 0..7 means "no slot given" to store_destination and delete_destination.
bool is_slot(int slot) { return slot >= 0 && slot < kDestinations; }

bool is_used(const tSnmpDestination& d) { return snmp_config::is_used(d.address, d.port); }

// Counts only slots with both a nonzero address and a nonzero port, so a template slot (address 0,
// port 162) is not counted.
void recount_with_port(tSnmpConfig& rec)
{
    rec.count = uint32_t(std::count_if(std::begin(rec.destinations), std::end(rec.destinations),
                                       [](const tSnmpDestination& d) { return d.address != 0 && d.port != 0; }));
}

} // namespace

tSnmpDestination destination_template()
{
    tSnmpDestination d{};
    // Every free slot carries these kinds and port 162, so a free slot is told apart by its
    // address 0, not by a zero port.
    d.kinds = 0x2700;
    d.port = 162;
    return d;
}

bool is_used(uint32_t address, uint16_t port) { return address != 0 && address != 0xFFFFFFFF && port != 0; }

void set_defaults(tSnmpConfig& rec)
{
    rec = tSnmpConfig{};
    for (tSnmpDestination& d : rec.destinations)
        d = destination_template();
}

void validate_destination(tSnmpDestination& dest)
{
    // An unused destination is reset wholesale to the template, so stray kinds or a stray port in
    // a free slot do not survive.
    if (!is_used(dest))
        dest = destination_template();
    // Keeps only bits 8..14, e.g. 0xFFFF becomes 0x7F00.
    dest.kinds &= kKindsMask;
    // The reserved half-word travels in the low half of the trap-kinds word.
    dest.reserved2 = 0;
    dest.reserved10 = 0;
}

void validate(tSnmpConfig& rec)
{
    rec.permissions &= kPermissionsMask;
    for (tSnmpDestination& d : rec.destinations)
        validate_destination(d);
    // After the loop, unused slots all hold address 0, so counting nonzero addresses counts
    // exactly the used destinations.
    rec.count = uint32_t(std::count_if(std::begin(rec.destinations), std::end(rec.destinations),
                                       [](const tSnmpDestination& d) { return d.address != 0; }));
}

// Returns the first slot other than skip with the same address and port, or -1. An unused pair
// returns -1 at once, so free template slots are never reported as duplicates; skip -1 checks
// every slot.
int find_duplicate_destination(uint32_t address, uint16_t port, const tSnmpConfig& rec, int skip)
{
    if (!is_used(address, port))
        return -1;
    for (int i = 0; i < kDestinations; ++i)
        if (i != skip && rec.destinations[i].address == address && rec.destinations[i].port == port)
            return i;
    return -1;
}

int store_destination(tSnmpConfig& rec, const tSnmpDestination& dest, int slot)
{
    if (!is_used(dest))
        return -1;
    // With no valid slot given, a slot already holding the same address and port is overwritten;
    // otherwise the first slot with address 0 is taken. Example: slots 0..2 used and none matching
    // gives slot 3. A full table gives -1.
    if (!is_slot(slot)) {
        slot = find_duplicate_destination(dest.address, dest.port, rec, -1);
        for (int i = 0; slot < 0 && i < kDestinations; ++i)
            if (rec.destinations[i].address == 0)
                slot = i;
        if (slot < 0)
            return -1;
    }
    // A valid slot passed by the caller is overwritten without any duplicate check.
    rec.destinations[slot] = dest;
    recount_with_port(rec);
    return slot;
}

// Moves used destinations to the front in their order and refills the rest with the template, e.g.
// used slots 1 and 4 end up at 0 and 1. It works in place because next never runs ahead of the
// element being read.
void compact(tSnmpConfig& rec)
{
    int next = 0;
    for (const tSnmpDestination& d : rec.destinations)
        if (is_used(d))
            rec.destinations[next++] = d;
    for (; next < kDestinations; ++next)
        rec.destinations[next] = destination_template();
}

int delete_destination(tSnmpConfig& rec, uint32_t address, uint16_t port, int slot)
{
    int result = -1;
    if (address == 0xFFFFFFFF) {
        for (tSnmpDestination& d : rec.destinations)
            d = destination_template();
        result = 0;
    } else if (is_slot(slot)) {
        rec.destinations[slot] = destination_template();
        result = slot;
    } else if (address != 0) {
        for (int i = 0; i < kDestinations; ++i) {
            if (rec.destinations[i].address == address && rec.destinations[i].port == port) {
                rec.destinations[i] = destination_template();
                result = i;
            }
        }
    } else {
        return -1;
    }
    compact(rec);
    recount_with_port(rec);
    return result;
}

std::vector<uint8_t> to_device(tSnmpConfig& rec)
{
    validate(rec);
    // The caller's record is left uncompacted; only the copy sent is packed, so blocks and count
    // agree. With used slots 2 and 5, the device gets them as blocks 0 and 1 with a count of 2.
    tSnmpConfig packed = rec;
    compact(packed);
    validate(packed);
    std::vector<uint8_t> out(kPayloadSize, 0);
    out[3] = uint8_t(kReplySize);
    out[11] = uint8_t(packed.enabled);
    bytes::put_be32(out, 16, packed.permissions);
    bytes::put_be32(out, 20, packed.count);
    for (int i = 0; i < kDestinations; ++i) {
        const tSnmpDestination& d = packed.destinations[i];
        const size_t at = 24 + 12 * size_t(i);
        bytes::put_be32(out, at, uint32_t(d.kinds) << 16 | d.reserved2);
        // The address bytes are copied in their in-memory order, unswapped, while kinds and port
        // are written big-endian.
        bytes::copy_in(out, at + 4, bytes::of(d), offsetof(tSnmpDestination, address), 4);
        bytes::put_be16(out, at + 8, d.port);
    }
    return out;
}

bool from_device(tSnmpConfig& rec, std::span<const uint8_t> reply)
{
    if (reply.size() < kReplySize)
        return false;
    tSnmpConfig fresh;
    set_defaults(fresh);
    fresh.enabled = reply[3];
    fresh.reserved4 = bytes::get_be32(reply, 4);
    // Permissions arrive as a 32-bit word cut to its low 16 bits; validate then masks them with
    // 0xF3. Slots beyond the reply's count keep the template.
    fresh.permissions = uint16_t(bytes::get_be32(reply, 8));
    // Never more destinations than the record holds, whatever the count says.
    const uint32_t count = std::min<uint32_t>(bytes::get_be32(reply, 12), kDestinations);
    for (uint32_t i = 0; i < count; ++i) {
        tSnmpDestination& d = fresh.destinations[i];
        const size_t at = 16 + 12 * size_t(i);
        d.kinds = bytes::get_be16(reply, at);
        bytes::copy_in(bytes::of(d), offsetof(tSnmpDestination, address), reply, at + 4, 4);
        d.port = bytes::get_be16(reply, at + 8);
    }
    validate(fresh);
    rec = fresh;
    return true;
}

const RecordUnit& record_unit()
{
    static const RecordUnit unit{
        "SNMP", &kSection, [] { set_defaults(config::working_config().snmp.rec); },
        [](const qcall_config_file::tConfigFileContext& ctx) {
            auto& w = config::working_config().snmp;
            record_family::load_record(w.rec, w.modified, ctx, kSection, set_defaults, validate);
            // Whatever the section held, the record now stands for this file.
            w.modified = false;
        },
        [](const qcall_config_file::tConfigFileContext& ctx, const std::string& file, bool update) {
            auto& w = config::working_config().snmp;
            return record_family::save_record(w.rec, w.modified, ctx, file, update, kSection, validate);
        },
        true};
    return unit;
}

} // namespace snmp_config

// Configuration blocks: every block is kept as the raw bytes it came in, and
// queries are answered from what is held. Paged list blocks are kept as one
// image addressed by the byte offset in their page header.

#include "support/simdevice/device_model.h"

namespace simdevice {
namespace {

using Access = CommandRow::Access;

struct BlockPair {
    uint32_t set;
    uint32_t query;
    bool paged;
    Access access;
};

// Set command and the query that reads the same block back.
constexpr BlockPair block_pairs[] = {
    {0x4000a, 0x5000d, false, Access::session}, // system
    {0x40009, 0x5000c, false, Access::session}, // audio
    {0x4000b, 0x5000e, false, Access::session}, // devices
    {0x4000c, 0x5000f, false, Access::session}, // events
    {0x4000d, 0x50010, false, Access::session}, // counties
    {0xd000d, 0xe0009, false, Access::open},    // network-board communications
    {0xd0009, 0xe0008, false, Access::open},    // network settings
    {0xd0008, 0xe000a, false, Access::open},    // SNTP
    {0xd0006, 0xe0007, false, Access::open},    // digital audio
    {0xd0007, 0xe0004, false, Access::open},    // SNMP
    {0xd000c, 0xe000b, true, Access::open},     // video overlay devices
    {0xd0004, 0xe0002, true, Access::open},     // EAC servers
    {0xd0005, 0xe0010, true, Access::open},     // DCM splicers
    {0xd0003, 0xe000f, true, Access::open},     // middleware servers
    {0xd000f, 0xe000d, true, Access::open},     // SCTE-18 recipients
    {0xd000b, 0xe0003, true, Access::open},     // IP switch devices
};

constexpr size_t page_header = 8;

Reply store_page(DeviceState& s, const Request& r)
{
    if (r.payload.size() < page_header)
        return Reply::error(-2);
    const uint32_t length = get_be(r.payload, 2, 2), offset = get_be(r.payload, 6, 2);
    if (r.payload.size() < page_header + length)
        return Reply::error(-2);
    Bytes& image = s.blocks[r.command];
    if (image.size() < offset + length)
        image.resize(offset + length, 0);
    std::copy(r.payload.begin() + page_header, r.payload.begin() + page_header + length, image.begin() + offset);
    return Reply::ok();
}

Reply read_page(const DeviceState& s, uint32_t set, const Request& r)
{
    if (r.payload.size() < page_header)
        return Reply::error(-2);
    const uint32_t length = get_be(r.payload, 2, 2), offset = get_be(r.payload, 6, 2);
    const auto it = s.blocks.find(set);
    if (it == s.blocks.end())
        return Reply::error(-1);
    Bytes page(length, 0);
    for (uint32_t i = 0; i < length && offset + i < it->second.size(); ++i)
        page[i] = it->second[offset + i];
    return Reply::ok(page);
}

} // namespace

Reply store_unlisted_block(DeviceState& s, const Request& r)
{
    s.blocks[r.command] = r.payload;
    return Reply::ok();
}

void add_store_rows(DeviceModel& m)
{
    for (const BlockPair& b : block_pairs) {
        const uint32_t set = b.set;
        if (b.paged) {
            m.add(CommandRow{set, b.access, Mode::application, store_page});
            m.add(CommandRow{b.query, b.access, Mode::application,
                             [set](DeviceState& s, const Request& r) { return read_page(s, set, r); }});
        } else {
            m.add(CommandRow{set, b.access, Mode::application, store_unlisted_block});
            m.add(CommandRow{b.query, b.access, Mode::application, [set](DeviceState& s, const Request&) {
                                 const auto it = s.blocks.find(set);
                                 return it == s.blocks.end() ? Reply::error(-1) : Reply::ok(it->second);
                             }});
        }
    }
}

} // namespace simdevice

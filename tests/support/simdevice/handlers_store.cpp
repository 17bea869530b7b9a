// Configuration blocks: each is kept in the layout its query answers with, so
// a freshly started device answers every query at full length from its
// defaults. Parts of the network board arrive behind an 8-byte header and are
// read back alone; list blocks are one image addressed by page offset.

#include "support/simdevice/device_blocks.h"
#include "support/simdevice/device_model.h"

namespace simdevice {
namespace {

using Access = CommandRow::Access;
using Form = BlockLayout::Form;

constexpr size_t page_header = 8;
constexpr size_t max_payload = 8192;
constexpr uint8_t keep_part = 255;

Bytes& image(DeviceState& s, const BlockLayout& b)
{
    Bytes& m = s.blocks[b.set];
    m.resize(b.size, 0); // a test may have left a block short
    return m;
}

Reply store_whole(DeviceState& s, const BlockLayout& b, const Request& r)
{
    if (r.payload.size() < b.size)
        return Reply::error(-2);
    std::copy(r.payload.begin(), r.payload.begin() + std::ptrdiff_t(b.size), image(s, b).begin());
    return Reply::ok();
}

// 255 in the first byte of either half leaves that half (audio or receivers) as it is.
Reply store_audio(DeviceState& s, const BlockLayout& b, const Request& r)
{
    if (r.payload.size() < b.size)
        return Reply::error(-2);
    Bytes& m = image(s, b);
    const size_t half = b.size / 2;
    for (size_t from : {size_t(0), half})
        if (r.payload[from] != keep_part)
            std::copy(r.payload.begin() + std::ptrdiff_t(from), r.payload.begin() + std::ptrdiff_t(from + half),
                      m.begin() + std::ptrdiff_t(from));
    return Reply::ok();
}

Reply store_part(DeviceState& s, const BlockLayout& b, const Request& r)
{
    if (r.payload.size() < page_header + b.size || get_be(r.payload, 0, 4) != b.size || get_be(r.payload, 4, 4) != 0)
        return Reply::error(-2);
    const auto from = r.payload.begin() + std::ptrdiff_t(page_header);
    std::copy(from, from + std::ptrdiff_t(b.size), image(s, b).begin());
    return Reply::ok();
}

Reply store_page(DeviceState& s, const BlockLayout& b, const Request& r)
{
    if (r.payload.size() < page_header)
        return Reply::error(-2);
    const size_t length = get_be(r.payload, 2, 2), offset = get_be(r.payload, 6, 2);
    if (r.payload.size() < page_header + length || offset + length > b.size)
        return Reply::error(-2);
    const auto from = r.payload.begin() + std::ptrdiff_t(page_header);
    std::copy(from, from + std::ptrdiff_t(length), image(s, b).begin() + std::ptrdiff_t(offset));
    return Reply::ok();
}

Reply read_page(DeviceState& s, const BlockLayout& b, const Request& r)
{
    if (r.payload.size() < page_header)
        return Reply::error(-2);
    const size_t length = get_be(r.payload, 2, 2), offset = get_be(r.payload, 6, 2);
    if (length > max_payload)
        return Reply::error(-2);
    const Bytes& m = image(s, b);
    Bytes page(length, 0);
    for (size_t i = 0; i < length && offset + i < m.size(); ++i)
        page[i] = m[offset + i];
    return Reply::ok(page);
}

Reply store_block(DeviceState& s, const BlockLayout& b, const Request& r)
{
    switch (b.form) {
    case Form::whole: return b.set == 0x40009 ? store_audio(s, b, r) : store_whole(s, b, r);
    case Form::part: return store_part(s, b, r);
    case Form::paged: return store_page(s, b, r);
    case Form::users: break; // rows of their own
    }
    return Reply::error(-1);
}

// The IP-address command: the network part's address, mask and gateway, no header.
Reply set_ip_address(DeviceState& s, const Request& r)
{
    constexpr size_t fields = 12;
    if (r.payload.size() < fields)
        return Reply::error(-2);
    Bytes& m = image(s, *block_by_set(0xd0009));
    std::copy(r.payload.begin(), r.payload.begin() + fields, m.begin());
    return Reply::ok();
}

} // namespace

Reply read_block(DeviceState& s, uint32_t set_command, const Request& r)
{
    const BlockLayout* b = block_by_set(set_command);
    if (!b)
        return Reply::error(-1);
    return b->form == Form::paged ? read_page(s, *b, r) : Reply::ok(image(s, *b));
}

Reply store_unlisted_block(DeviceState& s, const Request& r)
{
    s.blocks[r.command] = r.payload;
    return Reply::ok();
}

void add_store_rows(DeviceModel& m)
{
    for (const BlockLayout& b : block_layouts()) {
        if (b.form == Form::users)
            continue;
        const Access access = b.needs_session ? Access::session : Access::open;
        m.add(CommandRow{b.set, access, Mode::application,
                         [&b](DeviceState& s, const Request& r) { return store_block(s, b, r); }});
        m.add(CommandRow{b.query, access, Mode::application,
                         [set = b.set](DeviceState& s, const Request& r) { return read_block(s, set, r); }});
    }
    m.add(CommandRow{0xd0002, Access::open, Mode::application, set_ip_address});
}

} // namespace simdevice

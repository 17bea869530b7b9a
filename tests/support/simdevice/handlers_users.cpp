// The user accounts: one image of a 4-byte head and 32 slots of 128 bytes,
// set and read by pages (first index, count). Logons are checked against it;
// a fresh device, and user defaults, hold the administrator alone.

#include "support/simdevice/device_blocks.h"
#include "support/simdevice/device_model.h"

namespace simdevice {
namespace {

using Access = CommandRow::Access;

constexpr uint32_t set_users = 0x4000f, query_users = 0x50011, user_defaults = 0x40002;
constexpr uint32_t user_defaults_value = 25;
// The password starts 18 bytes into a slot and takes at most 31 bytes.
constexpr size_t password_at = 18, password_size = 31;

Bytes& user_image(DeviceState& s)
{
    Bytes& image = s.blocks[set_users];
    // Resizing to the head plus every slot makes any slot offset valid; a short image is
    // zero-padded and a longer one is cut.
    image.resize(user_head_size + user_slots * user_slot_size, 0);
    return image;
}

// A slot whose 2-byte id lies from 500 to 999 holds an account; any other id marks the slot free.
bool usable_id(uint32_t id) { return id >= 500 && id <= 999; }

size_t slot_at(size_t index) { return user_head_size + index * user_slot_size; }

bool page_range(const Request& r, size_t& first, size_t& count)
{
    first = get_be(r.payload, 0, 2);
    count = get_be(r.payload, 2, 2);
    // The page must lie inside the slots and hold at least one slot, so first 30 with count 2
    // passes, while count 3 or count 0 fails.
    return r.payload.size() >= 4 && first < user_slots && count >= 1 && first + count <= user_slots;
}

Reply store_users(DeviceState& s, const Request& r)
{
    size_t first = 0, count = 0;
    const bool ranged = page_range(r, first, count);
    // Bytes 0–3 carry the page range. For example, first 0 with count 2 needs 8 + 256 bytes, and
    // first 5 with count 1 needs 4 + 128.
    const size_t from = first == 0 ? 8 : 4; // the first page carries the table's head
    if (!ranged || r.payload.size() < from + count * user_slot_size)
        return Reply::error(-2);
    Bytes& image = user_image(s);
    if (first == 0)
        std::copy(r.payload.begin() + 4, r.payload.begin() + 8, image.begin()); // 00, count, PIN and name lengths
    const auto data = r.payload.begin() + std::ptrdiff_t(from);
    std::copy(data, data + std::ptrdiff_t(count * user_slot_size), image.begin() + std::ptrdiff_t(slot_at(first)));
    return Reply::ok();
}

} // namespace

Reply read_user_page(DeviceState& s, const Request& r)
{
    size_t first = 0, count = 0;
    if (!page_range(r, first, count))
        return Reply::error(-2);
    const Bytes& image = user_image(s);
    Bytes page;
    // Only a page that starts at slot 0 is preceded by the head, so its reply has 4 extra bytes.
    if (first == 0)
        page.assign(image.begin(), image.begin() + user_head_size);
    const auto from = image.begin() + std::ptrdiff_t(slot_at(first));
    page.insert(page.end(), from, from + std::ptrdiff_t(count * user_slot_size));
    return Reply::ok(page);
}

namespace {

// Every account goes; the administrator comes back with its default password.
Reply reset_users(DeviceState& s, const Request& r)
{
    // The first 4 bytes must equal 25, and then the whole image is replaced by the default users
    // block.
    if (r.payload.size() < 4 || get_be(r.payload, 0, 4) != user_defaults_value)
        return Reply::error(-2);
    s.blocks[set_users] = default_blocks().at(set_users);
    return Reply::ok();
}

} // namespace

std::vector<std::string> logon_passwords(const DeviceState& s)
{
    std::vector<std::string> out;
    const auto it = s.blocks.find(set_users);
    // With no users block stored the list is empty, so every logon fails with -6.
    if (it == s.blocks.end())
        return out;
    const Bytes& image = it->second;
    // Reading stops at the first slot that does not fit wholly in the image.
    for (size_t i = 0; i < user_slots && image.size() >= slot_at(i + 1); ++i) {
        const size_t at = slot_at(i);
        if (!usable_id(get_be(image, at, 2)))
            continue;
        std::string password;
        // A password ends at the first byte outside printable ASCII (32–126) or after 31 bytes. A
        // usable slot with an empty password still adds an empty string, which logon skips.
        for (size_t k = 0; k < password_size; ++k) {
            const uint8_t c = image[at + password_at + k];
            if (c < 32 || c > 126)
                break;
            password += char(c);
        }
        out.push_back(password);
    }
    return out;
}

bool add_user(DeviceState& s, uint16_t id, const std::string& password)
{
    Bytes& image = user_image(s);
    // The first slot without a usable id is cleared and takes the id and the password cut to 31
    // bytes; the result is false when every slot is in use.
    for (size_t i = 0; i < user_slots; ++i) {
        const size_t at = slot_at(i);
        if (usable_id(get_be(image, at, 2)))
            continue;
        std::fill(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + user_slot_size), 0);
        put_be(image, at, 2, id);
        const size_t n = std::min(password.size(), password_size);
        std::copy(password.begin(), password.begin() + std::ptrdiff_t(n), image.begin() + std::ptrdiff_t(at + password_at));
        // Head byte 1 is the account count and wraps past 255 as a uint8_t.
        image[1] = uint8_t(image[1] + 1);
        return true;
    }
    return false;
}

void add_user_rows(DeviceModel& m)
{
    // Both setting and reading user pages need a session.
    m.add(CommandRow{set_users, Access::session, Mode::application, store_users});
    m.add(CommandRow{query_users, Access::session, Mode::application, read_user_page});
    // Over the serial line the program asks for user defaults without a logon.
    m.add(CommandRow{user_defaults, Access::local, Mode::application, reset_users});
}

} // namespace simdevice

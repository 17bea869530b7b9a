// The user accounts block: pages of 128-byte slots addressed by first index
// and count. The device keeps one image (a 4-byte head, then 32 slots); once a
// table was uploaded, logons are checked against it instead of the built-in
// users.

#include "support/simdevice/device_model.h"

namespace simdevice {
namespace {

using Access = CommandRow::Access;

constexpr uint32_t set_users = 0x4000f, query_users = 0x50011;
constexpr size_t slot_size = 128, slots = 32, head_size = 4;
constexpr size_t password_at = 18, password_size = 31;

Bytes& user_image(DeviceState& s)
{
    Bytes& image = s.blocks[set_users];
    if (image.size() < head_size + slots * slot_size)
        image.resize(head_size + slots * slot_size, 0);
    return image;
}

Reply store_users(DeviceState& s, const Request& r)
{
    const size_t first = get_be(r.payload, 0, 2), count = get_be(r.payload, 2, 2);
    const size_t head = first == 0 ? 4 : 0;
    if (r.payload.size() < 4 || first >= slots || count < 1 || first + count > slots ||
        r.payload.size() < 4 + head + count * slot_size)
        return Reply::error(-2);
    Bytes& image = user_image(s);
    if (first == 0)
        std::copy(r.payload.begin() + 4, r.payload.begin() + 8, image.begin()); // 00, count, PIN and name lengths
    const auto from = r.payload.begin() + std::ptrdiff_t(4 + head);
    std::copy(from, from + std::ptrdiff_t(count * slot_size), image.begin() + std::ptrdiff_t(head_size + first * slot_size));
    return Reply::ok();
}

Reply read_users(DeviceState& s, const Request& r)
{
    const size_t first = get_be(r.payload, 0, 2), count = get_be(r.payload, 2, 2);
    if (r.payload.size() < 4 || first >= slots || count < 1 || first + count > slots)
        return Reply::error(-2);
    if (!s.blocks.count(set_users))
        return Reply::error(-1);
    const Bytes& image = user_image(s);
    Bytes page;
    if (first == 0)
        page.assign(image.begin(), image.begin() + head_size);
    const auto from = image.begin() + std::ptrdiff_t(head_size + first * slot_size);
    page.insert(page.end(), from, from + std::ptrdiff_t(count * slot_size));
    return Reply::ok(page);
}

} // namespace

std::vector<std::string> logon_passwords(const DeviceState& s)
{
    std::vector<std::string> out;
    const auto it = s.blocks.find(set_users);
    if (it == s.blocks.end()) {
        for (const auto& u : s.users)
            out.push_back(u.password);
        return out;
    }
    const Bytes& image = it->second;
    for (size_t i = 0; i < slots; ++i) {
        const size_t at = head_size + i * slot_size;
        if (image.size() < at + slot_size)
            break;
        const uint32_t id = get_be(image, at, 2);
        if (id < 500 || id > 999)
            continue;
        std::string password;
        for (size_t k = 0; k < password_size && image[at + password_at + k] >= 32 && image[at + password_at + k] <= 126; ++k)
            password += char(image[at + password_at + k]);
        out.push_back(password);
    }
    return out;
}

void add_user_rows(DeviceModel& m)
{
    m.add(CommandRow{set_users, Access::session, Mode::application, store_users});
    m.add(CommandRow{query_users, Access::session, Mode::application, read_users});
}

} // namespace simdevice

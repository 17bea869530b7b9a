/*
 * Exercises `user_config`: the 32-entry user table with its default administrator in slot 0,
 * per-entry and table validation, id allocation, paging to and from the device's 128-byte slot
 * layout, lookup, editing, older-firmware imports and the scrambled site-file form. The helpers
 * build entries in memory, where texts are length-prefixed and numbers little-endian. They also
 * build slots in the device form, with big-endian numbers and bare texts at fixed offsets, so
 * tests can compare exact bytes. Several paths validate: `table_with`, page 0 sent to the device
 * and each device reply all keep only entries that pass `validate_entry` and zero the rest.
 */
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/user_config.h"
#include "config/working_config.h"
#include "platform/clock.h"
#include "record_bytes.h"
#include "support/temp_data_folder.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace recordtest;

namespace {

// Interfaces 3, permissions 16 and options 7 are values that validation keeps unchanged, so a test
// sees only the changes it makes itself.
tUserEntry make_user(uint16_t id, std::string_view pin, std::string_view password, std::string_view name)
{
    tUserEntry e{};
    e.id = id;
    e.interfaces = 3;
    e.permissions = 16;
    e.options = 7;
    record_text::set(e.pin, pin);
    record_text::set(e.password, password);
    record_text::set(e.name, name);
    return e;
}

// Slot 0 keeps the default user from `set_defaults`. The given users fill slots 1, 2, ... in
// order, and `validate` then clears any that fail and sets the count.
tUserTable table_with(std::initializer_list<tUserEntry> users)
{
    tUserTable t{};
    user_config::set_defaults(t);
    int i = 1;
    for (const tUserEntry& u : users)
        t.entries[i++] = u;
    user_config::validate(t);
    return t;
}

// Copies raw characters with no length byte or terminator, as the device slot holds them; the
// in-memory form puts a length byte first (see DefaultUser).
void put_text(Bytes& b, size_t at, std::string_view s) { std::copy(s.begin(), s.end(), b.begin() + long(at)); }

// Most significant byte first, the device byte order.
void put_be16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

void put_be32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A user slot of the device block, written out from the layout.
Bytes slot(uint16_t id, uint16_t interfaces, uint16_t permissions, uint16_t options, std::string_view pin,
           std::string_view password, std::string_view name, uint32_t location)
{
    Bytes b(128, 0);
    put_be16(b, 0, id);
    put_be16(b, 2, interfaces);
    put_be16(b, 4, permissions);
    put_be16(b, 6, options);
    // Device texts sit bare at fixed offsets: the PIN from 8, the password from 18 and the name
    // from 50. Bytes past each text stay zero.
    put_text(b, 8, pin);
    put_text(b, 18, password);
    put_text(b, 50, name);
    put_be32(b, 82, location);
    // Marker bytes at the first and last position of the device-data area; they match
    // `device_data[0]` and `device_data[15]` of an entry.
    b[98] = 0xD1;
    b[113] = 0xD2;
    return b;
}

// Lets an expected payload be written as a head followed by slots.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(UserConfig, DefaultUser)
{
    tUserTable t{};
    user_config::set_defaults(t);
    EXPECT_EQ(first_bytes(t, 4), (Bytes{1, 0, 4, 4}));
    Bytes e0(128, 0);
    put_be16(e0, 0, 0xF401); // 500, little-endian as stored
    // The default user has interfaces 31, permissions 255 and options 31. Each text field starts
    // with its length byte, e.g. 4 before the four PIN digits.
    e0[2] = 31;
    e0[4] = 255;
    e0[6] = 31;
    e0[8] = 4;
    put_text(e0, 9, "9371");
    e0[18] = 13;
    put_text(e0, 19, "Quartermaster");
    e0[50] = 13;
    put_text(e0, 51, "Quartermaster");
    EXPECT_EQ(bytes_of(t.entries[0]), e0);
    // All 31 other slots are entirely zero.
    for (int i = 1; i < 32; ++i)
        EXPECT_EQ(bytes_of(t.entries[i]), Bytes(128, 0));
}

TEST(UserConfig, EntryValidation)
{
    struct Case {
        const char* what;
        tUserEntry in;
        bool usable;
        const char* pin;
        const char* password;
        const char* name;
    };
    // A text is cut at the first character its field does not allow, and what remains must have at
    // least four characters. So "12a4" (two digits left), "ab" of the password, "Tom" and "Bob"
    // fail. A PIN keeps at most eight digits, and an id outside 500 to 999 makes the entry
    // unusable.
    const Case cases[] = {
        {"id 499", make_user(499, "1234", "pass", "name"), false, "", "", ""},
        {"id 500", make_user(500, "1234", "pass", "name"), true, "1234", "pass", "name"},
        {"id 999", make_user(999, "1234", "pass", "name"), true, "1234", "pass", "name"},
        {"id 1000", make_user(1000, "1234", "pass", "name"), false, "", "", ""},
        {"PIN 12a4", make_user(600, "12a4", "pass", "name"), false, "", "", ""},
        {"PIN cut", make_user(600, "1234x9", "pass", "name"), true, "1234", "pass", "name"},
        {"PIN of 9 digits", make_user(600, "123456789", "pass", "name"), true, "12345678", "pass", "name"},
        {"password with slash", make_user(600, "1234", "abcd/ef", "name"), true, "1234", "abcd", "name"},
        {"password short", make_user(600, "1234", "ab\"cd", "name"), false, "", "", ""},
        {"name quote", make_user(600, "1234", "pass", "Tom's"), false, "", "", ""},
        {"name backquote", make_user(600, "1234", "pass", "Anna`s"), true, "1234", "pass", "Anna"},
        {"name control", make_user(600, "1234", "pass", "Bert\x7F"), true, "1234", "pass", "Bert"},
        {"name of 3", make_user(600, "1234", "pass", "Bob"), false, "", "", ""},
    };
    for (const Case& c : cases) {
        tUserEntry e = c.in;
        EXPECT_EQ(user_config::validate_entry(e), c.usable) << c.what;
        EXPECT_EQ(record_text::peek(e.pin), c.pin) << c.what;
        EXPECT_EQ(record_text::peek(e.password), c.password) << c.what;
        EXPECT_EQ(record_text::peek(e.name), c.name) << c.what;
        if (!c.usable) {
            // An unusable entry is wiped whole, not only the faulty field.
            EXPECT_EQ(bytes_of(e), Bytes(128, 0)) << c.what;
        }
    }

    struct Field {
        const char* what;
        uint16_t tUserEntry::*field;
        uint16_t in, out;
    };
    // Over-limit values come back reduced: interfaces 0xFFFF to 31 and permissions 0x1FF to 0xFF.
    // Options 32 become 15, not 32 masked to 0.
    const Field fields[] = {{"interfaces", &tUserEntry::interfaces, 0xFFFF, 31},
                            {"permissions", &tUserEntry::permissions, 0x1FF, 0xFF},
                            {"options 31", &tUserEntry::options, 31, 31},
                            {"options 32", &tUserEntry::options, 32, 15}};
    for (const Field& f : fields) {
        tUserEntry e = make_user(600, "1234", "pass", "name");
        // The pointer to member lets one loop set each field in turn.
        e.*f.field = f.in;
        ASSERT_TRUE(user_config::validate_entry(e));
        EXPECT_EQ(val(e.*f.field), f.out) << f.what;
    }

    tUserEntry e = make_user(600, "1234", "pass", "name");
    // Location codes outside 1000 to 99999 are dropped and the valid ones move to the front. 999
    // goes, 1000 and 99999 land in positions 0 and 1, 100000 goes, and zeros remain.
    const uint32_t codes[4] = {999, 1000, 99999, 100000};
    std::memcpy(e.locations, codes, sizeof codes);
    ASSERT_TRUE(user_config::validate_entry(e));
    EXPECT_EQ(val(e.locations[0]), 1000u);
    EXPECT_EQ(val(e.locations[1]), 99999u);
    EXPECT_EQ(val(e.locations[2]), 0u);
    EXPECT_EQ(val(e.locations[3]), 0u);
}

TEST(UserConfig, TableValidation)
{
    struct Case {
        uint8_t pin_in, pin_out, text_in, text_out;
    };
    // PIN length must lie in 4..8 and text length in 4..31; anything outside, below or above,
    // becomes 4, e.g. 3 to 4, 9 to 4 and 32 to 4.
    const Case cases[] = {{3, 4, 3, 4}, {4, 4, 4, 4}, {8, 8, 31, 31}, {9, 4, 32, 4}};
    for (const Case& c : cases) {
        tUserTable t = table_with({});
        t.pin_length = c.pin_in;
        t.text_length = c.text_in;
        user_config::validate(t);
        EXPECT_EQ(t.pin_length, c.pin_out);
        EXPECT_EQ(t.text_length, c.text_out);
    }

    // The table starts all zero. `validate` installs the default user in the empty slot 0, counts
    // entry 3 and clears entry 5, whose PIN is cut to "55", so the count is 2.
    tUserTable t{};
    t.entries[3] = make_user(700, "5555", "pass", "name");
    t.entries[5] = make_user(701, "55x5", "pass", "name");
    user_config::validate(t);
    EXPECT_EQ(val(t.entries[0].id), 500); // the empty entry 0 became the default user
    EXPECT_EQ(record_text::peek(t.entries[0].name), "Quartermaster");
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(val(t.entries[5].id), 0);
}

TEST(UserConfig, NextFreeId)
{
    // Ids go one past the highest in use. After 999 the search wraps to 501, skipping the default
    // user's 500, and passes over ids already taken, so 999 together with 501 gives 502.
    tUserTable t = table_with({});
    EXPECT_EQ(user_config::next_free_id(t), 501);
    t = table_with({make_user(999, "1111", "pass", "name")});
    EXPECT_EQ(user_config::next_free_id(t), 501); // 999 + 1 wraps to 501
    t = table_with({make_user(999, "1111", "pass", "name"), make_user(501, "2222", "pas2", "nam2")});
    EXPECT_EQ(user_config::next_free_id(t), 502);
    t = table_with({make_user(700, "1111", "pass", "name")});
    EXPECT_EQ(user_config::next_free_id(t), 701);
    // An id beyond the range (a table not yet validated) wraps like 999 does.
    for (uint16_t stray : {uint16_t(1000), uint16_t(1200), uint16_t(65535)}) {
        t = table_with({});
        t.entries[3].id = stray;
        EXPECT_EQ(user_config::next_free_id(t), 501) << stray;
    }
}

TEST(UserConfig, FirstPageToDevice)
{
    // Entry 3 has id 0 and entry 4 follows it; the expected payload shows entry 4 moved up to slot
    // 2 and entry 3 left out.
    tUserTable t = table_with({make_user(600, "1234", "secret", "Alice")});
    t.entries[1].locations[0] = 51059;
    t.entries[1].device_data[0] = 0xD1;
    t.entries[1].device_data[15] = 0xD2;
    t.entries[0].device_data[0] = 0xD1;
    t.entries[0].device_data[15] = 0xD2;
    t.entries[3] = make_user(0, "1234", "pass", "skip"); // no id: skipped
    t.entries[4] = make_user(601, "4321", "other", "Brian");
    t.entries[4].device_data[0] = 0xD1;
    t.entries[4].device_data[15] = 0xD2;
    // 6 lies within 4..8, so the validation on page 0 keeps it and it appears in the head.
    t.pin_length = 6;
    const Bytes payload = user_config::to_device_page(0, 5, t);
    // The page 0 head holds the first index and the slot count as 16-bit big-endian, then the
    // count of 3 after validation, PIN length 6 and text length 4. The five slots hold the three
    // users, padded with two zero slots.
    const Bytes expected = Bytes{0, 0, 0, 5, 0, 3, 6, 4} +
        slot(500, 31, 255, 31, "9371", "Quartermaster", "Quartermaster", 0) +
        slot(600, 3, 16, 7, "1234", "secret", "Alice", 51059) + slot(601, 3, 16, 7, "4321", "other", "Brian", 0) +
        Bytes(2 * 128, 0);
    EXPECT_EQ(payload, expected);
}

TEST(UserConfig, LaterPagesAndRange)
{
    tUserTable t = table_with({});
    t.entries[20] = make_user(620, "1234", "pass", "name");
    // Only page 0 validates the table, so the count of 77 survives and a later page sends no table
    // head.
    t.count = 77; // no validation on later pages
    const Bytes page = user_config::to_device_page(16, 16, t);
    ASSERT_EQ(page.size(), 4u + 16 * 128);
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 4), (Bytes{0, 16, 0, 16}));
    // Entries 16 to 19 are empty, yet the first slot holds entry 20 (id 620 = 0x026C), so empty
    // entries are skipped and the page is filled from later ones.
    EXPECT_EQ(page[4 + 1], 0x6C); // 620 big-endian in the first slot
    EXPECT_EQ(page[4], 0x02);
    EXPECT_EQ(t.count, 77);

    // The slot count is clipped at the table end. A count of 32, a count of 0, first index 32 or a
    // negative index each give an empty payload.
    EXPECT_EQ(user_config::to_device_page(30, 5, t).size(), 4u + 2 * 128); // n = 32 - 30
    EXPECT_TRUE(user_config::to_device_page(0, 32, t).empty());
    EXPECT_TRUE(user_config::to_device_page(0, 0, t).empty());
    EXPECT_TRUE(user_config::to_device_page(32, 1, t).empty());
    EXPECT_TRUE(user_config::to_device_page(-1, 1, t).empty());
}

TEST(UserConfig, PagesFromDevice)
{
    // The page 0 reply head is the count as 16-bit big-endian, then PIN length and text length.
    // Slot 650 carries over-limit values that validation reduces just as it does in memory.
    Bytes reply = Bytes{0, 2, 5, 9} + slot(500, 31, 255, 31, "9371", "Quartermaster", "Admin", 0) +
        slot(650, 0xFF, 0x1FF, 40, "7788x9", "pw-okay\x01xyz", "Carol Ann", 8001);
    tUserTable t = table_with({make_user(700, "1111", "pass", "old")});
    ASSERT_TRUE(user_config::from_device_page(0, 2, t, reply));
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.pin_length, 5);
    EXPECT_EQ(t.text_length, 9);
    const tUserEntry& e = t.entries[1];
    EXPECT_EQ(val(e.id), 650);
    EXPECT_EQ(val(e.interfaces), 31);
    EXPECT_EQ(val(e.permissions), 0xFF);
    EXPECT_EQ(val(e.options), 15);
    EXPECT_EQ(record_text::peek(e.pin), "7788");
    EXPECT_EQ(record_text::peek(e.name), "Carol Ann");
    EXPECT_EQ(val(e.locations[0]), 8001u);
    EXPECT_EQ(e.device_data[0], 0xD1);
    EXPECT_EQ(e.device_data[15], 0xD2);
    // "pw" is too short a password: the slot arrives as an empty entry.
    reply = Bytes{0, 2, 5, 9} + slot(500, 31, 255, 31, "9371", "Quartermaster", "Admin", 0) +
        slot(650, 1, 1, 1, "7788", "pw\x01xyz", "Carol", 0);
    ASSERT_TRUE(user_config::from_device_page(0, 2, t, reply));
    EXPECT_EQ(bytes_of(t.entries[1]), Bytes(128, 0));

    // A later page carries no table head; a short reply changes nothing.
    const Bytes later = slot(900, 1, 1, 1, "4444", "word", "Dave", 0);
    // Later pages carry bare slots; page 31 with one slot writes `entries[31]`.
    ASSERT_TRUE(user_config::from_device_page(31, 1, t, later));
    EXPECT_EQ(val(t.entries[31].id), 900);
    const tUserTable before = t;
    // A reply one byte short of 4 + 2 * 128 fails, and page 30 with two slots needs 256 bytes, so
    // 255 fail. Neither call changes the table, as the byte comparison shows.
    EXPECT_FALSE(user_config::from_device_page(0, 2, t, Bytes(reply.begin(), reply.end() - 1)));
    EXPECT_FALSE(user_config::from_device_page(30, 2, t, Bytes(255, 0)));
    EXPECT_EQ(bytes_of(t), bytes_of(before));
}

TEST(UserConfig, FindAndDuplicates)
{
    const tUserTable t =
        table_with({make_user(600, "1234", "alpha", "Alice"), make_user(601, "5678", "bravo", "Brian")});
    // `find_user` returns the slot index or -1. Id 602 is unknown, but the name finds entry 2, and
    // a PIN or a password alone also finds its entry.
    EXPECT_EQ(user_config::find_user(601, "", "", t, ""), 2);
    EXPECT_EQ(user_config::find_user(602, "Brian", "", t, ""), 2);
    EXPECT_EQ(user_config::find_user(0, "", "1234", t, ""), 1);
    EXPECT_EQ(user_config::find_user(0, "", "", t, "bravo"), 2);
    EXPECT_EQ(user_config::find_user(0, "Bri", "", t, ""), -1); // texts under 4 characters are not looked for
    EXPECT_EQ(user_config::find_user(0, "Nobody", "0000", t, "none"), -1);

    // The fourth argument is a slot to ignore. Password "bravo" clashes with entry 2 unless slot 2
    // is the one ignored, and id 600 clashes with entry 1.
    EXPECT_EQ(user_config::find_duplicate(0, "Newby", "9999", -1, t, "bravo"), 2);
    EXPECT_EQ(user_config::find_duplicate(0, "Newby", "9999", 2, t, "bravo"), -1);
    EXPECT_EQ(user_config::find_duplicate(600, "Newby", "9999", -1, t, "fresh"), 1);
    EXPECT_EQ(user_config::find_duplicate(0, "Newby", "9999", -1, t, "fresh"), -1);
    // The too-long PIN gives -1 even though password "alpha" matches entry 1, so the check stops
    // before any search.
    EXPECT_EQ(user_config::find_duplicate(0, "Newby", "123456789", -1, t, "alpha"), -1); // PIN too long
    EXPECT_EQ(user_config::find_duplicate(450, "Alice", "9999", -1, t, "fresh"), -1);    // id out of range
}

TEST(UserConfig, PutDeleteAndCompact)
{
    tUserTable t = table_with({make_user(600, "1234", "alpha", "Alice")});
    // Index -1 adds the user in the first free slot with the next free id, here 601, and raises
    // the count.
    EXPECT_EQ(user_config::put_user(make_user(0, "2222", "bravo", "Brian"), t, -1), 2);
    EXPECT_EQ(val(t.entries[2].id), 601);
    EXPECT_EQ(t.count, 3);
    // Changing an entry keeps its id.
    EXPECT_EQ(user_config::put_user(make_user(0, "3333", "bravo", "Brian B"), t, 2), 2);
    EXPECT_EQ(val(t.entries[2].id), 601);
    EXPECT_EQ(record_text::peek(t.entries[2].name), "Brian B");
    // A two-digit PIN fails validation, so nothing is added.
    EXPECT_EQ(user_config::put_user(make_user(0, "12", "bravo", "Brian"), t, -1), -1);

    const tUserTable before = t;
    user_config::delete_user(-1, 777, "0000", t, "nope");
    EXPECT_EQ(bytes_of(t), bytes_of(before)); // nothing found, nothing changed

    // Deleting by id 600 removes entry 1 and compacts, so id 601 moves to slot 1 and slot 2 is
    // zeroed.
    user_config::delete_user(-1, 600, "", t, "");
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(val(t.entries[1].id), 601); // compacted
    EXPECT_EQ(bytes_of(t.entries[2]), Bytes(128, 0));

    tUserTable gaps = table_with({});
    gaps.entries[5] = make_user(605, "5555", "pass", "five");
    gaps.entries[9] = make_user(609, "9999", "pass", "nine");
    // `compact` closes gaps in order, moving 605 to slot 1 and 609 to slot 2, and zeroes the
    // vacated slots.
    user_config::compact(gaps);
    EXPECT_EQ(val(gaps.entries[1].id), 605);
    EXPECT_EQ(val(gaps.entries[2].id), 609);
    EXPECT_EQ(bytes_of(gaps.entries[5]), Bytes(128, 0));
}

TEST(UserConfig, UserListText)
{
    const tUserTable t =
        table_with({make_user(600, "1234", "alpha", "Alice"), make_user(601, "5678", "bravo", "Brian")});
    const uint32_t none[] = {0};
    const uint32_t some[] = {601, 5, 600, 700};
    // A count of 0, or a first id of 0, gives "All Users". Otherwise the names of the first count
    // ids that are found are joined with ", ", and the unknown ids 5 and 700 are left out.
    EXPECT_EQ(user_config::user_list_text(0, some, t), "All Users");
    EXPECT_EQ(user_config::user_list_text(1, none, t), "All Users");
    EXPECT_EQ(user_config::user_list_text(4, some, t), "Brian, Alice");
    EXPECT_EQ(user_config::user_list_text(1, some, t), "Brian");
}

TEST(UserConfig, OlderFirmwareUserGoesBehindTheAdministrator)
{
    // The older-firmware record is 72 bytes: PIN text at 0, location big-endian at 8 and name at
    // 40, cut at byte 0x01.
    Bytes record(72, 0);
    put_text(record, 0, "4821");
    put_be32(record, 8, 51059);
    put_text(record, 40, "Night Shift\x01");
    tUserTable t = table_with({});
    // Record index 0 goes to slot 1, behind the administrator kept in slot 0, and takes the next
    // free id. The password is a copy of the PIN, and interfaces, permissions and options get
    // fixed values 12, 224 and 15.
    ASSERT_TRUE(user_config::entry_from_legacy(0, t, record));
    EXPECT_EQ(val(t.entries[0].id), 500);
    const tUserEntry& e = t.entries[1];
    EXPECT_EQ(val(e.id), 501);
    EXPECT_EQ(record_text::peek(e.pin), "4821");
    EXPECT_EQ(record_text::peek(e.password), "4821");
    EXPECT_EQ(record_text::peek(e.name), "Night Shift");
    EXPECT_EQ(val(e.interfaces), 12);
    EXPECT_EQ(val(e.permissions), 224);
    EXPECT_EQ(val(e.options), 15);
    EXPECT_EQ(val(e.locations[0]), 51059u);

    // Index 23 fills slot 24 and takes 502, the next id after 501.
    ASSERT_TRUE(user_config::entry_from_legacy(23, t, record));
    EXPECT_EQ(val(t.entries[24].id), 502);
    // A letter in the PIN makes the import fail and leaves the target slot (2 for index 1) zero;
    // index 24 fails as well.
    record[2] = 'x';
    EXPECT_FALSE(user_config::entry_from_legacy(1, t, record));
    EXPECT_EQ(bytes_of(t.entries[2]), Bytes(128, 0));
    EXPECT_FALSE(user_config::entry_from_legacy(24, t, record));
}

TEST(UserConfig, OlderDatabaseUsers)
{
    // 24 records of 72 bytes, little-endian here: code at 0, number at 4, location at 8, name
    // length at 40 and name text from 41.
    Bytes telusers(24 * 72, 0);
    const auto add = [&](int k, uint32_t code, uint32_t number, std::string_view name, uint32_t location) {
        Bytes& b = telusers;
        const size_t at = size_t(k) * 72;
        for (int i = 0; i < 4; ++i) {
            b[at + size_t(i)] = uint8_t(code >> (8 * i));
            b[at + 4 + size_t(i)] = uint8_t(number >> (8 * i));
            b[at + 8 + size_t(i)] = uint8_t(location >> (8 * i));
        }
        b[at + 40] = uint8_t(name.size());
        put_text(b, at + 41, name);
    };
    // The PIN is the code shifted right by three bits, so the low bits 5 are ignored and 1234
    // remains. The number picks the table slot, e.g. number 6 lands in `entries[6]`.
    add(0, 1234 << 3 | 5, 1, "Operator", 48001);
    add(2, 77 << 3, 3, "Eve", 0);          // passes the import test, then cleared: 3-letter name
    add(3, 4321 << 3, 25, "Skipped", 0);   // number out of range
    add(4, 4321 << 3, 5, "X", 0);          // name too short
    add(5, 123456 << 3, 6, "Wrap Around", 0);

    tUserTable t{};
    std::array<uint32_t, 32> ids{};
    // Filled with 9 so the test sees what `load_legacy` writes: each record's element gets the new
    // id, or 0 when the record is dropped.
    ids.fill(9);
    user_config::load_legacy(t, ids, telusers);
    EXPECT_EQ(val(t.entries[0].id), 500);
    EXPECT_EQ(val(t.entries[1].id), 501);
    EXPECT_EQ(record_text::peek(t.entries[1].pin), "1234");
    EXPECT_EQ(record_text::peek(t.entries[1].name), "Operator");
    EXPECT_EQ(val(t.entries[1].locations[0]), 48001u);
    EXPECT_EQ(bytes_of(t.entries[3]), Bytes(128, 0));
    EXPECT_EQ(record_text::peek(t.entries[6].pin), "3456"); // the low four digits
    EXPECT_EQ(ids[0], 501u);
    EXPECT_EQ(ids[2], 0u); // dropped: its id went to the next user
    EXPECT_EQ(ids[3], 0u);
    EXPECT_EQ(ids[5], 502u);
    EXPECT_EQ(t.count, 3);

    // Empty data leaves only the default user and sets `ids[0]` to 0.
    user_config::load_legacy(t, ids, {});
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(ids[0], 0u);
}

// Members are built in declaration order, so `clock` exists before `scoped` installs it and `dir`
// exists before `path` asks it for a file name. `SetUp` resets the configuration so each test
// starts from the initial content.
class UserSiteFile : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir;
    platform::FakeClock clock{40000};
    platform::ScopedClock scoped{clock};
    std::string path = dir.file("u.cfg");
    void SetUp() override { config::reset_working_config(); }
};

TEST_F(UserSiteFile, EntriesAreStoredScrambledAndComeBackCompacted)
{
    auto& w = config::working_config().users;
    w.rec.entries[4] = make_user(604, "8642", "Hidden-Word", "Operator Four");
    user_config::validate(w.rec);
    w.modified = true;

    // Saving compacts the table in memory but leaves its texts plain. Only the file bytes are
    // scrambled, so no plain text appears in the file, not even the default user's.
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_TRUE(w.modified); // left to the users page
    EXPECT_EQ(val(w.rec.entries[1].id), 604); // compacted before the save
    EXPECT_EQ(record_text::peek(w.rec.entries[1].password), "Hidden-Word"); // still plain
    const tUserTable plain = w.rec;
    const Bytes first = read_file(path);
    const auto has = [](const Bytes& b, std::string_view s) {
        return std::search(b.begin(), b.end(), s.begin(), s.end()) != b.end();
    };
    EXPECT_FALSE(has(first, "Hidden-Word"));
    EXPECT_FALSE(has(first, "Operator Four"));
    EXPECT_FALSE(has(first, "Quartermaster"));
    EXPECT_FALSE(has(first, "8642"));

    // Advancing the fake clock by 3 changes the saved bytes, so the scrambling depends on the
    // clock reading.
    clock.advance(3);
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_NE(read_file(path), first);

    // The load leaves `modified` as it was set before it, and the loaded table equals the
    // compacted plain copy byte for byte.
    config::reset_working_config();
    w.modified = true;
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_TRUE(w.modified);
    EXPECT_EQ(bytes_of(w.rec), bytes_of(plain));
}

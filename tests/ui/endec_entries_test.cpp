// The entry dialog's rules without widgets: the state list, adding counties,
// the event store and the user check and store.

#include "config/endec_log.h"
#include "config/record_text.h"
#include "ui/dialogs/endec_entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace endec_entries;

namespace {

// Searches eas_fips::states() by exact name. It throws instead of returning, so a test that names
// a missing state fails at once rather than holding a dangling reference.
const eas_fips::tFipsState& state_named(std::string_view name)
{
    for (const eas_fips::tFipsState& s : eas_fips::states())
        if (s.name == name)
            return s;
    throw std::runtime_error("no state");
}

// Builds a zero-initialised county entry with every part set. The state number is the code divided
// by 1000; for example, 4013 gives state 4 and 4000 gives state 4 for the whole-state entry.
tCountyEntry county(uint32_t code)
{
    tCountyEntry e{};
    e.fips = code;
    e.state = uint16_t(code / 1000);
    e.parts = county_config::kAllParts;
    return e;
}

// `n` Alabama counties (none of them Arizona's).
tCountyTable alabama_table(int n)
{
    // Fills entries 0..n-1 from county rows 1..n and leaves the rest zero. Row 0 is skipped, and
    // nothing stops n from exceeding the table size.
    tCountyTable t{};
    const auto rows = eas_fips::counties();
    for (int i = 0; i < n; ++i)
        t.entries[i] = county(rows[size_t(1 + i)].fips);
    return t;
}

// Counts the entries that valid_fips accepts, adding each bool as 0 or 1. This is the used count
// that add_counties expects as its third argument.
int used(const tCountyTable& t)
{
    int n = 0;
    for (const tCountyEntry& e : t.entries)
        n += county_config::valid_fips(e.fips);
    return n;
}

// Matches on the exact code. Asking for 0 would match every empty slot, so the tests ask only for
// real codes.
bool holds(const tCountyTable& t, uint32_t code)
{
    for (const tCountyEntry& e : t.entries)
        if (e.fips == code)
            return true;
    return false;
}

} // namespace

TEST(EndecStates, TheStateListAndAStatesCountiesComeFromTheBuiltInTable)
{
    const std::vector<std::string> names = state_names();
    // 75 entries in the state list, with Alabama first.
    ASSERT_EQ(names.size(), 75u);
    EXPECT_EQ(names.front(), "Alabama");

    const StateChoice arizona = select_state("Arizona");
    const eas_fips::tFipsState& az = state_named("Arizona");
    EXPECT_EQ(arizona.first_row, az.first_row);
    // Every county row after the "All of" row, none of them a whole state or code 0.
    const auto rows = eas_fips::counties();
    size_t expected = 0;
    // Counts the rows that follow Arizona's first row while the state number stays Arizona's. That
    // count is what select_state should list, without the first row itself.
    for (size_t r = size_t(az.first_row) + 1; r < rows.size() && rows[r].state == az.number; ++r)
        ++expected;
    ASSERT_EQ(arizona.items.size(), expected);
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(arizona.items.front(), county_item(rows[size_t(az.first_row) + 1]));
    // An item shows the state abbreviation and the zero-padded five-digit code, so Arizona's codes
    // start "(04".
    EXPECT_NE(arizona.items.front().find(", AZ (04"), std::string::npos) << arizona.items.front();
    // item_code parses the code back out of the text, and no listed code may end in 000, the
    // whole-state form.
    for (const std::string& item : arizona.items)
        EXPECT_NE(item_code(item) % 1000, 0u) << item;
    EXPECT_TRUE(arizona.long_name.empty());

    // An empty or unknown name yields first_row -1.
    EXPECT_EQ(select_state("").first_row, -1);
    EXPECT_EQ(select_state("Atlantis").first_row, -1);
    // The last state's rows end the table.
    const StateChoice last = select_state(names.back());
    ASSERT_EQ(last.items.size(), 1u);
    EXPECT_EQ(state_named(names.back()).first_row, rows.size() - 1);
}

TEST(EndecStates, ASingleAreaStateIsOneItemWithItsDescription)
{
    // The lake's single item is the row's name with its code appended.
    const StateChoice lake = select_state("Lake Superior");
    ASSERT_EQ(lake.items.size(), 1u);
    EXPECT_EQ(lake.items[0], std::string(eas_fips::counties()[size_t(lake.first_row)].name) + " (91000)");
    EXPECT_TRUE(lake.long_name.empty()) << "lakes have no description";

    // The marine area's name doubles as the state name to select. Its item is the name plus " ("
    // cut to 42 characters, then "57000)". A long name therefore loses its tail before the code.
    const std::string pacific(endec_log::marine_area_name(57000));
    const StateChoice sea = select_state(pacific);
    ASSERT_EQ(sea.items.size(), 1u);
    EXPECT_EQ(sea.items[0],
              (std::string(eas_fips::counties()[size_t(sea.first_row)].name) + " (").substr(0, 42) + "57000)");
    EXPECT_EQ(item_code(sea.items[0]), 57000u);
    EXPECT_EQ(sea.long_name, pacific);
    // single_area_state takes a state number: 98 is single-area, 78 is not.
    EXPECT_TRUE(single_area_state(98));
    EXPECT_FALSE(single_area_state(78));
}

TEST(EndecAddCounty, TheWholeStateEntryAndTheLimitOf64)
{
    const StateChoice az = select_state("Arizona");
    const std::vector<std::string> two(az.items.begin(), az.items.begin() + 2);
    const std::vector<std::string> five(az.items.begin(), az.items.begin() + 5);
    // present is how many Alabama entries come first; state_present puts 4000 (all of Arizona)
    // right after them. The other fields are the expected result, limit_shown, handled and final
    // used count.
    struct Case {
        const char* what;
        int present;
        bool state_present;
        std::vector<std::string> selected;
        int result;
        bool limit;
        size_t handled;
        int used_after;
    };
    // Traces: with 63 used and 4000 missing, adding it fills slot 64 and leaves no room for a
    // county, so the call is refused. 62 plus 4000 is 63 used, so one of two fits. 60 plus 4000 is
    // 61, so three of five fit. With no county chosen, 4000 is added alone, 10 to 11. If 4000 is
    // already there and nothing is chosen, the call is refused without the limit message.
    const Case cases[] = {
        {"63 entries, state missing: refused", 63, false, two, -1, true, 0, 63},
        {"62 entries, state present: one more", 62, true, two, 1, true, 1, 64},
        {"60 entries, state present, five chosen: three", 60, true, five, 1, true, 3, 64},
        {"no county chosen: the state alone", 10, false, {}, 1, false, 0, 11},
        {"nothing new: refused quietly", 10, true, {}, -1, false, 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tCountyTable t = alabama_table(c.present);
        if (c.state_present)
            t.entries[c.present] = county(4000);
        const tCountyTable before = t;
        const AddOutcome out = add_counties(t, az.first_row, used(t), c.selected);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.limit_shown, c.limit);
        EXPECT_EQ(out.handled, c.handled);
        EXPECT_EQ(used(t), c.used_after);
        if (c.result < 0) {
            // A refused call must leave the table bit-for-bit unchanged.
            EXPECT_EQ(std::memcmp(&before, &t, sizeof t), 0);
        }
        // The whole-state entry exists afterwards exactly when it was there before or the call
        // succeeded.
        EXPECT_EQ(holds(t, 4000), c.state_present || c.result > 0);
    }
}

TEST(EndecAddCounty, ListedCountiesAndSingleAreaStates)
{
    const StateChoice az = select_state("Arizona");
    // Three Alabama entries, then 4000, then Arizona's first item already listed.
    tCountyTable t = alabama_table(3);
    t.entries[3] = county(4000);
    t.entries[4] = county(item_code(az.items[0]));
    const std::vector<std::string> chosen{az.items[0], az.items[1]};
    // Both items count as handled, but only item 1 is stored, in slot 5, the first free one,
    // giving 6 used.
    AddOutcome out = add_counties(t, az.first_row, used(t), chosen);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.handled, 2u) << "an item already listed is taken off the selection too";
    EXPECT_EQ(used(t), 6);
    int copies = 0;
    for (const tCountyEntry& e : t.entries)
        copies += e.fips == item_code(az.items[0]);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(t.entries[5].state, 4);
    EXPECT_EQ(t.entries[5].parts, county_config::kAllParts);

    // A lake: no whole-state entry on its own, yet the missing code reports acceptance.
    const StateChoice lake = select_state("Lake Superior");
    tCountyTable l = alabama_table(2);
    // For a lake, an empty selection adds nothing yet still returns 1.
    out = add_counties(l, lake.first_row, used(l), {});
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(used(l), 2);
    out = add_counties(l, lake.first_row, used(l), lake.items);
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(holds(l, 91000));
    // A first_row of -1 is refused.
    EXPECT_EQ(add_counties(l, -1, used(l), lake.items).result, -1);
}

TEST(EndecEvents, TheStoreTakesACustomCodeOfThreeLettersOrDigits)
{
    struct Case {
        bool shown, ticked;
        const char* typed;
        uint8_t custom;
        const char* code;
    };
    // The entry starts with custom set and code "EVT". A typed code replaces it, uppercased, only
    // when the field is shown, ticked and holds exactly three letters or digits. Otherwise custom
    // is cleared and "EVT" stays.
    const Case cases[] = {
        {true, true, "ABC", 1, "ABC"},  {true, true, "ab1", 1, "AB1"}, {true, true, "AB", 0, "EVT"},
        {true, true, "ab-", 0, "EVT"},  {true, false, "ABC", 0, "EVT"}, {false, true, "ABC", 0, "EVT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        tEventEntry e{};
        record_text::set(e.code, "EVT");
        e.custom = 1;
        EventForm f;
        f.enabled = true;
        f.priority = 7;
        f.alert_type = 2;
        f.display_mode = 1;
        f.custom_shown = c.shown;
        f.custom_ticked = c.ticked;
        f.custom_code = c.typed;
        store_event(f, e);
        EXPECT_EQ(e.custom, c.custom);
        EXPECT_EQ(record_text::peek(e.code), c.code);
        // mode 3 and option 9 are checked in every case, though this loop sets neither on the
        // entry or the form.
        EXPECT_EQ(e.mode, 3);
        EXPECT_EQ(e.option, 9);
        EXPECT_EQ(e.priority, 7);
        EXPECT_EQ(e.alert_type, 2);
        EXPECT_EQ(e.display_mode, 1);
    }
}

namespace {

tUserEntry user(uint16_t id, const char* name, const char* pin, const char* password)
{
    tUserEntry e{};
    e.id = id;
    record_text::set(e.name, name);
    record_text::set(e.pin, pin);
    record_text::set(e.password, password);
    return e;
}

// Both confirmations match the typed values, and only the second of the three county slots is
// filled.
UserForm form(const char* name, const char* pin, const char* password)
{
    UserForm f;
    f.name = name;
    f.pin = f.pin_confirm = pin;
    f.password = f.password_confirm = password;
    f.counties = {"", "Maricopa, AZ (04013)", ""};
    return f;
}

} // namespace

TEST(EndecUsers, TheCheckRefusesWhatTheDeviceCannotTakeOrAlreadyHas)
{
    tUserTable table{};
    // The entry at index 0 with id 500 is the one the other tests treat as the administrator.
    table.entries[0] = user(500, "Quartermaster", "9371", "Quartermaster");
    table.entries[1] = user(501, "Dispatch", "2468", "radio-room");
    struct Case {
        const char* what;
        UserForm f;
        int edited;
        bool valid;
    };
    UserForm pin_mismatch = form("Night Shift", "5555", "owls-only");
    pin_mismatch.pin_confirm = "5556";
    UserForm password_mismatch = form("Night Shift", "5555", "owls-only");
    password_mismatch.password_confirm = "owls-onlY";
    UserForm no_county = form("Night Shift", "5555", "owls-only");
    no_county.counties = {"", "", ""};
    // The fourth argument is the index being edited, or -1 for a new user. The edited entry is
    // left out of the duplicate checks, so Dispatch saved as itself passes while a new Dispatch
    // does not. The PIN must be digits only, the name longer than three letters, and at least one
    // county chosen.
    const Case cases[] = {
        {"a good user", form("Night Shift", "5555", "owls-only"), -1, true},
        {"short name", form("Bob", "5555", "owls-only"), -1, false},
        {"PIN confirmation differs", pin_mismatch, -1, false},
        {"password confirmation differs", password_mismatch, -1, false},
        {"a letter inside the PIN", form("Night Shift", "12a4", "owls-only"), -1, false},
        {"a letter after the PIN", form("Night Shift", "1234x", "owls-only"), -1, false},
        {"no county", no_county, -1, false},
        {"duplicate name", form("Dispatch", "5555", "owls-only"), -1, false},
        {"duplicate PIN", form("Night Shift", "2468", "owls-only"), -1, false},
        {"duplicate password", form("Night Shift", "5555", "radio-room"), -1, false},
        {"a user edited to itself", form("Dispatch", "2468", "radio-room"), 1, true},
    };
    // 31 is passed unchanged in every case.
    for (const Case& c : cases)
        EXPECT_EQ(user_entry_valid(c.f, table, 31, c.edited), c.valid) << c.what;
}

TEST(EndecUsers, AChangeOverwritesOnlyWhatTheEditorShows)
{
    tUserEntry stored = user(612, "Dispatch", "2468", "radio-room");
    stored.options = 9;
    stored.permissions = 16;
    stored.interfaces = 3;
    stored.locations[0] = 4013;
    stored.locations[1] = 1001;
    stored.locations[3] = 4015;
    std::memset(stored.device_data, 0x5A, sizeof stored.device_data);
    stored.key = 0x12345678;

    tUserEntry changed = stored;
    UserForm f = form("Dispatcher", "1357", "radio-room-2");
    // Empty county slots are closed up. {Autauga, empty, Maricopa} becomes locations 1001, 4013,
    // 0, while locations[3] keeps 4015 because the form has only three slots.
    f.counties = {"Autauga, AL (01001)", "", "Maricopa, AZ (04013)"};
    store_user(f, false, changed);
    EXPECT_EQ(record_text::peek(changed.name), "Dispatcher");
    EXPECT_EQ(record_text::peek(changed.pin), "1357");
    EXPECT_EQ(record_text::peek(changed.password), "radio-room-2");
    EXPECT_EQ(uint32_t{changed.locations[0]}, 1001u);
    EXPECT_EQ(uint32_t{changed.locations[1]}, 4013u);
    EXPECT_EQ(uint32_t{changed.locations[2]}, 0u);
    EXPECT_EQ(uint32_t{changed.locations[3]}, 4015u);
    EXPECT_EQ(changed.id, 612);
    EXPECT_EQ(changed.options, 9);
    EXPECT_EQ(changed.permissions, 16);
    EXPECT_EQ(std::memcmp(changed.device_data, stored.device_data, sizeof stored.device_data), 0);
    EXPECT_EQ(uint32_t{changed.key}, 0x12345678u);

    // The administrator keeps the default user's name, rights and interfaces.
    tUserEntry admin = stored;
    // With the administrator flag set, the name, permissions and interfaces come from
    // default_user. The PIN still comes from the form and the id is kept.
    store_user(form("Somebody Else", "4321", "new-admin"), true, admin);
    tUserEntry defaults;
    user_config::default_user(defaults);
    EXPECT_EQ(record_text::peek(admin.name), record_text::peek(defaults.name));
    EXPECT_EQ(admin.permissions, defaults.permissions);
    EXPECT_EQ(admin.interfaces, defaults.interfaces);
    EXPECT_EQ(record_text::peek(admin.pin), "4321");
    EXPECT_EQ(admin.id, 612);
}

/*
 * Holds the entry dialog's rules that need no widget: county items written as "name[, code]
 * (12345)", the state and county choices built from the FIPS tables, county additions kept within
 * the table's limit, and the event and user forms copied into their records. item_code is the link
 * between text and numbers. Items made by county_item and select_state are parsed back into codes
 * by add_counties, store_user and the user editor's county lookup, so the five digits before an
 * item's last character must stay a zero-padded code.
 */
#include "ui/dialogs/endec_entries.h"

#include "config/endec_log.h"
#include "config/record_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace endec_entries {

namespace {

// single_area_state checks membership in this list. A member state gets one item from select_state
// and no whole-state entry from add_counties.
constexpr int kSingleAreaStates[] = {0, 57, 58, 59, 61, 65, 73, 75, 77, 91, 92, 93, 94, 96, 97, 98};
// The cut comes before the digits are appended, so a long name never pushes the code out of the
// place item_code reads.
constexpr size_t kSingleAreaItem = 42; // name and " (" are cut to this
// Only states numbered below this get a long_name from endec_log::marine_area_name.
constexpr int kMarineBelow = 90;       // the lakes have no description
constexpr int kLastEntry = county_config::kEntries - 1;
// An empty or shorter box text counts as no county in user_entry_valid and store_user.
constexpr size_t kCountyItemMin = 7; // "x (12345)": a box that holds an item

// The code is zero-padded to at least five digits, so 1234 gives "01234". The 16-byte buffer holds
// any unsigned value.
std::string five_digits(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "%05u", unsigned(code));
    return text;
}

bool in_table(const tCountyTable& table, uint32_t code)
{
    return std::any_of(std::begin(table.entries), std::end(table.entries),
                       [code](const tCountyEntry& e) { return e.fips == code; });
}

tCountyEntry new_entry(uint32_t code, int state)
{
    tCountyEntry e{};
    e.fips = code;
    e.state = uint16_t(state);
    e.parts = county_config::kAllParts;
    return e;
}

// check returns how many leading characters it accepts. The text passes only when that count is
// its whole length and the length is at least kMinText.
bool whole(std::string_view text, size_t (*check)(std::string_view))
{
    return text.size() >= user_config::kMinText && check(text) == text.size();
}

} // namespace

bool single_area_state(int number)
{
    return std::find(std::begin(kSingleAreaStates), std::end(kSingleAreaStates), number) !=
        std::end(kSingleAreaStates);
}

std::vector<std::string> state_names()
{
    std::vector<std::string> out;
    for (const eas_fips::tFipsState& s : eas_fips::states())
        out.emplace_back(s.name);
    return out;
}

// Only the five characters before the last one are read, and the last one is not checked. For
// "Lake, XY (12345)" (16 characters), substr(10, 5) gives "12345". A text under 6 characters, or
// any non-digit among the five, gives 0.
uint32_t item_code(std::string_view item)
{
    if (item.size() < 6)
        return 0;
    const std::string_view digits = item.substr(item.size() - 6, 5);
    uint32_t code = 0;
    for (const char c : digits) {
        if (!std::isdigit(uint8_t(c)))
            return 0;
        code = code * 10 + uint32_t(c - '0');
    }
    return code;
}

// The state code and its ", " are left out when the row has none. five_digits keeps the code
// readable by item_code.
std::string county_item(const eas_fips::tFipsCounty& row)
{
    std::string text(row.name);
    if (!row.code.empty())
        text.append(", ").append(row.code);
    return text + " (" + five_digits(row.fips) + ")";
}

// Entries with an invalid code are skipped. So are codes whose find_county row has a different
// fips, meaning the FIPS table does not know them. Sorting the texts puts the list in name order.
std::vector<std::string> county_list(const tCountyTable& table)
{
    std::vector<std::string> out;
    for (const tCountyEntry& e : table.entries) {
        if (!county_config::valid_fips(e.fips))
            continue;
        const eas_fips::tFipsCounty row = county_config::find_county({}, e.fips, -1);
        if (row.fips == e.fips)
            out.push_back(county_item(row));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An empty or unknown name, or a first_row outside the county rows, returns the default choice
// with first_row -1 and no items.
StateChoice select_state(std::string_view state_name)
{
    StateChoice choice;
    if (state_name.empty())
        return choice;
    const auto states = eas_fips::states();
    const auto state = std::find_if(states.begin(), states.end(),
                                    [&](const eas_fips::tFipsState& s) { return s.name == state_name; });
    const auto rows = eas_fips::counties();
    if (state == states.end() || state->first_row >= rows.size())
        return choice;
    choice.first_row = state->first_row;
    choice.number = state->number;
    const eas_fips::tFipsCounty& first = rows[state->first_row];
    if (single_area_state(state->number)) {
        if (!county_config::valid_fips(first.fips))
            return choice;
        // The name plus " (" is cut to 42 characters first. A 45-character name therefore keeps 42
        // name characters and loses " (", but still ends in "12345)".
        choice.items.push_back((std::string(first.name) + " (").substr(0, kSingleAreaItem) + five_digits(first.fips) +
                               ")");
        // The area's own code is the state number times 1000.
        if (state->number < kMarineBelow)
            choice.long_name = std::string(endec_log::marine_area_name(uint32_t(state->number) * 1000));
        return choice;
    }
    // The row after the state's own "All of" row starts its counties.
    for (size_t r = size_t(state->first_row) + 1;
         r < rows.size() && rows[r].state == state->number && rows[r].fips % 1000 != 0; ++r)
        choice.items.push_back(county_item(rows[r]));
    return choice;
}

// Returns result -1 and handled 0 when first_row is outside the rows. A state number of 12 gives
// the whole-state code 12000.
AddOutcome add_counties(tCountyTable& table, int first_row, int count, std::span<const std::string> selected)
{
    AddOutcome out;
    const auto rows = eas_fips::counties();
    if (first_row < 0 || size_t(first_row) >= rows.size())
        return out;
    count = std::max(count, 0);
    const int number = int(rows[size_t(first_row)].state);
    const uint32_t state_code = uint32_t(number) * 1000;
    const bool state_missing = county_config::valid_fips(state_code) && !in_table(table, state_code);
    // With the whole-state entry missing, there must be room for it and at least one item.
    // Otherwise nothing is added and only the limit message is due.
    if (state_missing && count > kLastEntry - 1) {
        out.limit_shown = true;
        return out;
    }
    bool changed = state_missing;
    if (state_missing && !single_area_state(number) &&
        county_config::add_county(new_entry(state_code, number), table) >= 0)
        ++count;
    // The limit is checked before each item, so a count equal to kLastEntry still takes one more
    // item. handled counts the items taken, including those skipped as invalid or already in the
    // table.
    for (const std::string& item : selected) {
        if (count > kLastEntry) {
            out.limit_shown = true;
            break;
        }
        ++out.handled;
        const uint32_t code = item_code(item);
        if (!county_config::valid_fips(code) || in_table(table, code))
            continue;
        const eas_fips::tFipsCounty row = county_config::find_county({}, code, -1);
        // When the FIPS table does not know the code, the state comes from its leading digits:
        // 12345 gives 12.
        const int state = int(row.fips == code ? row.state : code / 1000);
        if (county_config::add_county(new_entry(code, state), table) >= 0) {
            ++count;
            changed = true;
        }
    }
    out.result = changed ? 1 : -1;
    return out;
}

// Priority, alert type and display mode are clamped, so a priority of 20 is stored as 15.
std::string store_event(const EventForm& form, tEventEntry& entry)
{
    entry.mode = form.enabled ? 3 : 0;
    entry.priority = uint8_t(std::clamp(form.priority, 0, 15));
    entry.alert_type = uint8_t(std::clamp(form.alert_type, 0, 3));
    entry.display_mode = uint8_t(std::clamp(form.display_mode, 0, 1));
    entry.option = 9;
    // Only exactly three letters or digits are accepted, and they are upper-cased, so "ab1" is
    // stored as "AB1". In the else branch the stored code is left as it was, with custom set to 0.
    const bool code_ok = form.custom_code.size() == 3 &&
        std::all_of(form.custom_code.begin(), form.custom_code.end(), [](char c) { return std::isalnum(uint8_t(c)); });
    if (form.custom_shown && form.custom_ticked && code_ok) {
        std::string code = form.custom_code;
        for (char& c : code)
            c = char(std::toupper(uint8_t(c)));
        entry.custom = 1;
        record_text::set(entry.code, code);
    } else {
        entry.custom = 0;
    }
    return form.text_shown ? form.text : std::string();
}

// The checks run in order: minimum lengths, matching confirmations, allowed characters, then at
// least one county box holding an item.
bool user_entry_valid(const UserForm& form, const tUserTable& table, int last, int edited)
{
    if (form.name.size() < user_config::kMinText || form.password.size() < user_config::kMinText ||
        form.pin.size() < user_config::kMinText)
        return false;
    if (form.password != form.password_confirm || form.pin != form.pin_confirm)
        return false;
    if (!whole(form.pin, user_config::check_pin) || !whole(form.password, user_config::check_text) ||
        !whole(form.name, user_config::check_text))
        return false;
    if (std::none_of(form.counties.begin(), form.counties.end(),
                     [](const std::string& c) { return c.size() >= kCountyItemMin; }))
        return false;
    // Entries 0 up to last (capped at the table size) are compared, with the edited slot skipped.
    // For edited 2 and last 4, entries 0, 1, 3 and 4 are checked. Any of them sharing the name,
    // PIN or password rejects the form. A last of -1 checks none.
    for (int i = 0; i <= std::min(last, user_config::kEntries - 1); ++i) {
        if (i == edited)
            continue;
        const tUserEntry& e = table.entries[i];
        if (record_text::peek(e.name) == form.name || record_text::peek(e.pin) == form.pin ||
            record_text::peek(e.password) == form.password)
            return false;
    }
    return true;
}

void store_user(const UserForm& form, bool administrator, tUserEntry& entry)
{
    if (administrator) {
        tUserEntry defaults;
        user_config::default_user(defaults);
        // The whole name array is copied from the defaults, not set from text.
        std::copy(std::begin(defaults.name), std::end(defaults.name), std::begin(entry.name));
        entry.permissions = defaults.permissions;
        entry.interfaces = defaults.interfaces;
    } else {
        record_text::set(entry.name, form.name);
    }
    record_text::set(entry.pin, form.pin);
    record_text::set(entry.password, form.password);
    constexpr size_t kBoxes = 3;
    // Every slot is cleared first. Valid box codes then fill the lowest free slots in box order,
    // so a code only in box 3 lands in slot 0. With three boxes and three slots, every valid code
    // finds a slot.
    for (size_t slot = 0; slot < kBoxes; ++slot)
        entry.locations[slot] = 0;
    for (const std::string& text : form.counties) {
        if (text.size() < kCountyItemMin)
            continue;
        const uint32_t code = item_code(text);
        if (!county_config::valid_fips(code))
            continue;
        for (size_t slot = 0; slot < kBoxes; ++slot)
            if (entry.locations[slot] < 1000) {
                entry.locations[slot] = code;
                break;
            }
    }
}

} // namespace endec_entries

#pragma once
// The rules of the encoder/decoder entry dialog that need no widget: the
// single-area states, the state and county lists, adding
// counties, the event store and the user check and store.

#include "config/county_config.h"
#include "config/eas_config.h"
#include "config/user_config.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace endec_entries {

inline constexpr char kMaxCounties[] = "A maximum of 64 counties is supported.";

// ---- FIPS lists ----

// Marine and lake areas (a marine area's description: endec_log::marine_area_name): no separate counties, no whole-state entry of their own.
bool single_area_state(int number);

// The names of the FIPS state rows in table order.
std::vector<std::string> state_names();
// The code in the five characters before an item's last character (its
// closing bracket); 0 when they are no number.
uint32_t item_code(std::string_view item);
// "<name>[, <state code>] (<5-digit code>)" of a FIPS county row.
std::string county_item(const eas_fips::tFipsCounty& row);
// The table's counties as items, sorted: the Counties page's list.
std::vector<std::string> county_list(const tCountyTable& table);

struct StateChoice {
    int first_row = -1; // the state's first county row; -1 when no state has that name
    int number = 0;
    std::vector<std::string> items;
    std::string long_name; // a marine area's description
};
StateChoice select_state(std::string_view state_name);

struct AddOutcome {
    int result = -1;         // 1 when the table changed
    bool limit_shown = false; // the 64-counties message was due
    size_t handled = 0;      // selected items taken (and deselected), in order
};
// Adds the state's whole-state entry when missing, then the selected items,
// to at most 64 entries. `count`: the counties the table holds.
AddOutcome add_counties(tCountyTable& table, int first_row, int count, std::span<const std::string> selected);

// ---- events ----

struct EventForm {
    bool enabled = false;
    int priority = 0;
    int alert_type = 0;
    int display_mode = 0;
    bool text_shown = false; // the custom text memo (always hidden)
    std::string text;
    bool custom_shown = false;
    bool custom_ticked = false;
    std::string custom_code;
};
// Returns the text to keep (only when the memo shows).
std::string store_event(const EventForm& form, tEventEntry& entry);

// ---- users ----

struct UserForm {
    std::string name, pin, pin_confirm, password, password_confirm;
    std::array<std::string, 3> counties; // the county boxes' texts
};
bool user_entry_valid(const UserForm& form, const tUserTable& table, int last, int edited);
// Over `entry` (the stored one, or a new one): the administrator takes the
// default user's name, rights and interfaces, everyone else the name typed;
// then the PIN, password and the county boxes into location slots 0 to 2.
void store_user(const UserForm& form, bool administrator, tUserEntry& entry);

} // namespace endec_entries

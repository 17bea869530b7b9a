// Finding, adding, deleting and listing users.
#include "config/record_text.h"
#include "config/user_config.h"

namespace user_config {

namespace {

// Ids run from 500 to 999 inclusive.
bool valid_id(uint32_t id) { return id >= kFirstId && id <= kLastId; }

// Returns the first entry whose text equals `wanted` exactly. A text shorter than 4 characters
// matches nothing, so the empty views that callers pass never hit empty slots.
template <size_t N>
int find_text(const tUserTable& table, std::string_view wanted, uint8_t (tUserEntry::*field)[N])
{
    if (wanted.size() < kMinText)
        return -1;
    for (int i = 0; i < kEntries; ++i)
        if (record_text::peek(table.entries[i].*field) == wanted)
            return i;
    return -1;
}

// An id of 0 would match cleared slots, which is why callers check valid_id first.
int find_id(const tUserTable& table, uint32_t id)
{
    for (int i = 0; i < kEntries; ++i)
        if (table.entries[i].id == id)
            return i;
    return -1;
}

// The length must lie in 4..highest, both ends included.
bool length_within(std::string_view text, size_t highest) { return text.size() >= kMinText && text.size() <= highest; }

} // namespace

// A valid id that is found wins. Otherwise the first match is taken in this order: name, then PIN,
// then password. All three searches run before any result is checked.
int find_user(uint32_t id, std::string_view name, std::string_view pin, const tUserTable& table,
              std::string_view password)
{
    if (valid_id(id))
        if (const int i = find_id(table, id); i >= 0)
            return i;
    for (const int i : {find_text(table, name, &tUserEntry::name), find_text(table, pin, &tUserEntry::pin),
                        find_text(table, password, &tUserEntry::password)})
        if (i >= 0)
            return i;
    return -1;
}

// If any text has a bad length, or the id is nonzero and out of range, no duplicate is reported.
// An id of 0 skips the id comparison, and `skip` leaves out the entry being edited. The first
// entry sharing the id, name, PIN or password is returned.
int find_duplicate(uint32_t id, std::string_view name, std::string_view pin, int skip, const tUserTable& table,
                   std::string_view password)
{
    if (!length_within(name, kTextChecked) || !length_within(pin, kPinChecked) ||
        !length_within(password, kTextChecked) || (id != 0 && !valid_id(id)))
        return -1;
    for (int i = 0; i < kEntries; ++i) {
        if (i == skip)
            continue;
        const tUserEntry& e = table.entries[i];
        if ((id != 0 && e.id == id) || record_text::peek(e.name) == name || record_text::peek(e.pin) == pin ||
            record_text::peek(e.password) == password)
            return i;
    }
    return -1;
}

int put_user(tUserEntry entry, tUserTable& table, int index)
{
    const bool at_index = index >= 0 && index < kEntries;
    entry.id = at_index ? table.entries[index].id : next_free_id(table);
    if (!validate_entry(entry))
        return -1;
    if (!at_index) {
        index = find_user(entry.id, {}, record_text::peek(entry.pin), table, record_text::peek(entry.password));
        for (int i = 0; index < 0 && i < kEntries; ++i)
            if (!valid_id(table.entries[i].id))
                index = i;
        if (index < 0)
            return -1;
    }
    table.entries[index] = entry;
    validate(table);
    return index;
}

// The name is not used to find the user. Compacting afterwards moves later users up, which changes
// their indices.
void delete_user(int index, uint32_t id, std::string_view pin, tUserTable& table, std::string_view password)
{
    if (index < 0 || index >= kEntries)
        index = find_user(id, {}, pin, table, password);
    if (index < 0)
        return;
    table.entries[index] = tUserEntry{};
    validate(table);
    compact(table);
}

// Usable entries keep their order: entries at 0, 2 and 5 become 0, 1 and 2, and slots 3..31 are
// cleared.
void compact(tUserTable& table)
{
    int to = 0;
    for (int from = 0; from < kEntries; ++from) {
        if (!entry_usable(table.entries[from]))
            continue;
        if (to != from)
            table.entries[to] = table.entries[from];
        ++to;
    }
    for (; to < kEntries; ++to)
        table.entries[to] = tUserEntry{};
}

// A negative count counts as 0. Ids that are out of range or not in the table are skipped, so the
// result can be empty. Example: ids {501, 777}, where only 501 exists with the name "Ann", give
// "Ann".
std::string user_list_text(int count, std::span<const uint32_t> ids, const tUserTable& table)
{
    const size_t n = std::min(ids.size(), size_t(std::max(count, 0)));
    if (n == 0 || (n == 1 && ids[0] == 0))
        return kAllUsers;
    std::string text;
    for (size_t k = 0; k < n; ++k) {
        if (!valid_id(ids[k]))
            continue;
        const int i = find_id(table, ids[k]);
        if (i < 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += record_text::peek(table.entries[i].name);
    }
    return text;
}

} // namespace user_config

/*
 * Keeps the user table: accounts with an id, interface and permission masks, options, a PIN,
 * password, name and location codes, plus table-wide PIN and text length settings. validate trims
 * each entry's texts to their valid prefix, zeroes entries that end up unusable, keeps entry 0 by
 * restoring the default user, and recounts. On disk the entries are scrambled, each under its own
 * key: save stamps a key from the program clock into a copy, while load unscrambles with the
 * stored keys and then zeroes them. The record unit calls compact around both load and save.
 */
#include "config/user_config.h"

#include "util/byte_order.h"
#include "config/list_rules.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "util/simple_crypto.h"
#include "config/working_config.h"
#include "platform/clock.h"

#include <algorithm>

namespace user_config {

namespace {

constexpr uint16_t kInterfaceMask = 31;
constexpr uint16_t kPermissionMask = 0xFF;
constexpr uint16_t kMaxOptions = 31, kDefaultOptions = 15;
constexpr uint8_t kMinPinLength = 4, kMaxPinLength = 8;
constexpr uint8_t kMinTextLength = 4, kMaxTextLength = 31;
constexpr char kDefaultPin[] = "9371";
constexpr char kDefaultText[] = "Quartermaster";

bool valid_fips(uint32_t code) { return code >= 1000 && code <= 99999; }

bool is_text_char(char c)
{
    const auto u = uint8_t(c);
    // Printable ASCII except the five quoting and slash characters, so "ab/c" has a valid prefix
    // of 2.
    return u >= 32 && u <= 126 && c != '"' && c != '\'' && c != '`' && c != '\\' && c != '/';
}

// Cuts a length-prefixed field to its first `valid` characters; false when fewer than the minimum remain.
bool keep_valid_prefix(std::span<uint8_t> field, size_t (*check)(std::string_view))
{
    // The field is only ever shortened, never padded. When the valid prefix is below kMinText the
    // field is left as it is, and the caller then clears the whole entry.
    const std::string text = record_text::get(field);
    const size_t valid = check(text);
    if (valid < kMinText)
        return false;
    if (valid < text.size())
        record_text::set(field, std::string_view(text).substr(0, valid));
    return true;
}

void scramble_entries(tUserTable& table)
{
    for (tUserEntry& e : table.entries)
        simple_crypto::scramble_buffer(uint16_t(e.key), int(kScrambledSize), reinterpret_cast<uint8_t*>(&e));
}

} // namespace

void default_user(tUserEntry& entry)
{
    entry = tUserEntry{};
    entry.id = kFirstId;
    entry.interfaces = kInterfaceMask;
    entry.permissions = kPermissionMask;
    // The default user gets the first id, every interface and permission bit, and options 31.
    entry.options = kMaxOptions;
    record_text::set(entry.pin, kDefaultPin);
    record_text::set(entry.password, kDefaultText);
    record_text::set(entry.name, kDefaultText);
}

void set_defaults(tUserTable& table)
{
    table = tUserTable{};
    // A fresh table holds only entry 0, the default user, with count 1 and both length settings at
    // their minimum of 4.
    table.count = 1;
    table.pin_length = kMinPinLength;
    table.text_length = kMinTextLength;
    default_user(table.entries[0]);
}

size_t check_pin(std::string_view text)
{
    // Only the first kPinChecked characters are examined, so a longer all-digit PIN is cut to that
    // many. Returns the number of leading digits, e.g. "12a4" gives 2.
    const size_t n = std::min(text.size(), kPinChecked);
    size_t i = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i;
}

size_t check_text(std::string_view text)
{
    const size_t n = std::min(text.size(), kTextChecked);
    size_t i = 0;
    while (i < n && is_text_char(text[i]))
        ++i;
    return i;
}

bool validate_entry(tUserEntry& entry)
{
    // The && chain stops at the first failing check, and any failure zeroes the whole entry and
    // returns false.
    const bool usable = entry.id >= kFirstId && entry.id <= kLastId && keep_valid_prefix(entry.pin, check_pin) &&
        keep_valid_prefix(entry.password, check_text) && keep_valid_prefix(entry.name, check_text);
    if (!usable) {
        entry = tUserEntry{};
        return false;
    }
    entry.interfaces &= kInterfaceMask;
    entry.permissions &= kPermissionMask;
    // Options above 31 become 15, not 31.
    if (entry.options > kMaxOptions)
        entry.options = kDefaultOptions;
    // Invalid codes are dropped and the valid ones close up, so no gap (0) stands before a code.
    list_rules::pack_codes(list_rules::location_bytes<offsetof(tUserEntry, locations)>(entry, kUserLocations), 0,
                           valid_fips);
    return true;
}

void validate(tUserTable& table)
{
    if (table.pin_length < kMinPinLength || table.pin_length > kMaxPinLength)
        table.pin_length = kMinPinLength;
    if (table.text_length < kMinTextLength || table.text_length > kMaxTextLength)
        table.text_length = kMinTextLength;
    // Entry 0 is never left empty, so count starts at 1 and adds one for each other entry that
    // survives validation.
    if (!validate_entry(table.entries[0]))
        default_user(table.entries[0]);
    int count = 1;
    for (int i = 1; i < kEntries; ++i)
        count += validate_entry(table.entries[i]) ? 1 : 0;
    table.count = uint8_t(count);
}

bool entry_usable(const tUserEntry& entry)
{
    // Checks the same id range and minimum lengths as validate_entry without changing anything,
    // but measures whole texts rather than valid prefixes.
    return entry.id >= kFirstId && entry.id <= kLastId && record_text::peek(entry.pin).size() >= kMinText &&
        record_text::peek(entry.password).size() >= kMinText && record_text::peek(entry.name).size() >= kMinText;
}

uint16_t next_free_id(const tUserTable& table)
{
    const auto taken = [&](uint16_t id) {
        return std::any_of(std::begin(table.entries), std::end(table.entries),
                           [id](const tUserEntry& e) { return e.id == id; });
    };
    // The search starts after the highest id in the table and wraps past kLastId to kFirstId + 1.
    // The loop always advances at least once, so kFirstId itself is never returned.
    int id = kFirstId;
    for (const tUserEntry& e : table.entries)
        id = std::max<int>(id, e.id);
    // At most 32 ids are taken, so a free one comes within 33 steps. Counting
    // in int keeps a stray id near 65535 from wrapping round to 0.
    for (int step = 0; step <= kEntries; ++step) {
        ++id;
        if (id > kLastId)
            id = kFirstId + 1;
        if (!taken(uint16_t(id)))
            break;
    }
    return uint16_t(id);
}

void load_from_site_file(tUserTable& table, const qcall_config_file::tConfigFileContext& ctx)
{
    tUserTable fresh{};
    const uint32_t version = record_family::read_record(ctx, kSection, bytes::of(fresh));
    // Any other version, older ones included, marks the section unread and loads defaults; nothing
    // here upgrades an older table.
    if (version == kSection.version) {
        scramble_entries(fresh); // undoes the scrambling: the operation is its own inverse
        for (tUserEntry& e : fresh.entries)
            e.key = 0; // a site-file detail, not part of the account
        table = fresh;
        validate(table);
    } else {
        qcall_config_file::mark_unread(ctx, version);
        set_defaults(table);
    }
}

qcall_config_file::WriteResult save_to_site_file(tUserTable& table, const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update)
{
    // The caller's table is validated in place. The keys are milliseconds from the program clock,
    // cut to 16 bits when scrambling.
    validate(table);
    // Only the stored copy is scrambled, each entry under a key of its own.
    tUserTable stored = table;
    for (tUserEntry& e : stored.entries)
        e.key = platform::program_clock().now_ms();
    scramble_entries(stored);
    return record_family::write_record(ctx, file_name, update, kSection, bytes::of(stored));
}

const RecordUnit& record_unit()
{
    // The whole-file load and save keep the used entries at the front.
    static const RecordUnit unit{
        "users", &kSection,
        [] { set_defaults(config::working_config().users.rec); },
        [](const qcall_config_file::tConfigFileContext& ctx) {
            auto& table = config::working_config().users.rec;
            load_from_site_file(table, ctx);
            compact(table);
        },
        [](const qcall_config_file::tConfigFileContext& ctx, const std::string& file, bool update) {
            auto& table = config::working_config().users.rec;
            compact(table);
            return save_to_site_file(table, ctx, file, update);
        },
        true};
    return unit;
}

} // namespace user_config

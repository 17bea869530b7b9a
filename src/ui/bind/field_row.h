#pragma once
// One row of a page's binding table: a widget (by object name), its label, the
// record field it shows and how. The row states the widget's range, length
// and items once; the widget is built from it and checked against it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace binding {

// A field of a record: where it lies and how wide it is.
struct Field {
    size_t offset;
    size_t size; // 1, 2 or 4 for numbers; the whole length-prefixed area for a text
    bool is_signed;
};

#define QD_FIELD(Record, member)                                                                                    \
    ::binding::Field                                                                                                \
    {                                                                                                               \
        offsetof(Record, member), sizeof(Record::member),                                                          \
            std::is_signed_v<std::remove_all_extents_t<decltype(Record::member)>>                                   \
    }

enum class Kind {
    spin,        // QSpinBox: stored = shown x scale
    combo_index, // QComboBox over texts: stored = item + offset
    combo_table, // QComboBox over items with values, optional bands and a fallback item
    combo_text,  // QComboBox over texts, the chosen text stored as a length-prefixed text
    check,       // QCheckBox over the bits of a mask
    check_list,  // QListWidget with check states: item i stands for bit i, or for an item's value
    text,        // QLineEdit: device-bound length-prefixed text (characters 32..126)
    ipv4,        // QLineEdit: a dotted IPv4 address of the value as stored
    slider,      // QSlider: stored = sign x position + offset
    colour,      // ColourBox: the colour in the upper three bytes, 0xFF in the low byte
};

// When a check box or a check-list item shows ticked.
enum class Match {
    all, // every bit of its value is set
    any, // some bit of its value is set
};

// What a combo does with a stored value that none of its items or bands names.
enum class Fallback {
    none,    // no item is current; the value stays until an item is chosen
    written, // the fallback item is current and its value is written back
    shown,   // the fallback item is current; the value stays until an item is chosen
};

// An item of a combo or check list and the value it stands for.
struct Item {
    const char* text;
    int64_t value;
};

// Stored values low..high show as `item` (and stay as they are until the
// operator chooses an item).
struct Band {
    int item;
    int64_t low;
    int64_t high;
};

struct Row {
    const char* widget;
    const char* label; // the form's label; a check box's own text
    Field field;
    Kind kind;
    int64_t min = 0; // spin: shown range; slider: positions
    int64_t max = 0;
    int64_t step = 1;   // spin
    int64_t scale = 1;  // spin
    int64_t offset = 0; // combo_index, slider
    int sign = 1;       // slider: 1 or -1
    uint32_t mask = 0;  // check
    Match match = Match::all;
    std::span<const char* const> texts = {}; // combo_index, combo_text, check_list over bits
    std::span<const Item> items = {};        // combo_table, check_list over values
    std::span<const Band> bands = {};        // combo_table
    int fallback_item = -1;                  // combo_table, combo_text
    Fallback fallback = Fallback::none;
    int max_length = 0; // text: 0 is the field's capacity
    // The read-back writes the field whole from its widgets, as the record's
    // page rules word it: the field is cleared before the rows over it write,
    // and a value the widget could not show does not stay.
    bool rewrites = false;
};

// Row builders, so that a table reads as a list of names, labels and fields.

constexpr Row spin(const char* w, const char* label, Field f, int64_t min, int64_t max, int64_t step = 1)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::spin, .min = min, .max = max, .step = step};
}
// A whole-number box over a field that stores shown x scale (hours as seconds, say).
constexpr Row scaled_spin(const char* w, const char* label, Field f, int64_t min, int64_t max, int64_t scale)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::spin, .min = min, .max = max, .scale = scale};
}
constexpr Row combo_index(const char* w, const char* label, Field f, std::span<const char* const> texts,
                          int64_t offset = 0)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::combo_index, .offset = offset, .texts = texts};
}
constexpr Row combo_table(const char* w, const char* label, Field f, std::span<const Item> items,
                          int fallback_item = -1, Fallback fallback = Fallback::none,
                          std::span<const Band> bands = {})
{
    return {.widget = w,
            .label = label,
            .field = f,
            .kind = Kind::combo_table,
            .items = items,
            .bands = bands,
            .fallback_item = fallback_item,
            .fallback = fallback};
}
constexpr Row combo_text(const char* w, const char* label, Field f, std::span<const char* const> texts,
                         int fallback_item = -1, Fallback fallback = Fallback::none)
{
    return {.widget = w,
            .label = label,
            .field = f,
            .kind = Kind::combo_text,
            .texts = texts,
            .fallback_item = fallback_item,
            .fallback = fallback};
}
constexpr Row check(const char* w, const char* label, Field f, uint32_t mask, Match match = Match::all)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::check, .mask = mask, .match = match};
}
// Item i stands for bit i.
constexpr Row check_list(const char* w, const char* label, Field f, std::span<const char* const> texts)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::check_list, .texts = texts};
}
// Each ticked item ORs its value into the field.
constexpr Row check_list(const char* w, const char* label, Field f, std::span<const Item> items, Match match)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::check_list, .match = match, .items = items};
}
constexpr Row text(const char* w, const char* label, Field f, int max_length = 0)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::text, .max_length = max_length};
}
constexpr Row ipv4(const char* w, const char* label, Field f)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::ipv4};
}
// stored = position + offset
constexpr Row slider(const char* w, const char* label, Field f, int64_t min, int64_t max, int64_t offset = 0)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::slider, .min = min, .max = max, .offset = offset};
}
// stored = -position
constexpr Row slider_negated(const char* w, const char* label, Field f, int64_t min, int64_t max)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::slider, .min = min, .max = max, .sign = -1};
}
constexpr Row colour(const char* w, const char* label, Field f)
{
    return {.widget = w, .label = label, .field = f, .kind = Kind::colour};
}

// A row whose field the read-back writes whole (see Row::rewrites).
constexpr Row rewritten(Row row)
{
    row.rewrites = true;
    return row;
}
// Every row of a table that the read-back writes whole.
template <size_t N>
constexpr std::array<Row, N> all_rewritten(std::array<Row, N> rows)
{
    for (Row& row : rows)
        row.rewrites = true;
    return rows;
}

// Numbers as the record stores them (little-endian, sign by the field).
int64_t get_number(std::span<const uint8_t> record, const Field& f);
void put_number(std::span<uint8_t> record, const Field& f, int64_t value);

} // namespace binding

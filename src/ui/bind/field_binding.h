#pragma once
// Widget-to-field bindings of the pages: one row per plain pair of a widget
// (found by its object name) and a record field, walked by one fill and one
// read-back. Rules beyond a conversion live in small named functions beside
// each page's table, never in the walk.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

class QWidget;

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

enum class Convert {
    integer,     // QSpinBox: the value itself
    scaled,      // QDoubleSpinBox: the value divided by `scale`
    combo_index, // QComboBox: item = value - offset
    combo_table, // QComboBox: item i stands for table[i]
    bits,        // checkable button: the bits of `mask` all set or all clear
    text,        // QLineEdit: length-prefixed text, Latin-1, length from the field
    ipv4,        // QLineEdit: dotted address of an IPv4 value as stored
    slider,      // QAbstractSlider: the value itself
    colour,      // any widget: its "colourValue" property holds the 24-bit colour of the word's upper bytes
};

struct Row {
    const char* widget;
    Field field;
    Convert convert;
    int64_t min = 0;    // integer, scaled, slider: the stored range
    int64_t max = 0;
    int64_t offset = 0; // combo_index
    int64_t scale = 1;  // scaled
    uint32_t mask = 0;  // bits
    std::span<const int64_t> table = {}; // combo_table
};

// Row builders, so a table reads as a list of names and fields.
constexpr Row integer(const char* w, Field f, int64_t min, int64_t max) { return {w, f, Convert::integer, min, max}; }
constexpr Row scaled(const char* w, Field f, int64_t min, int64_t max, int64_t scale)
{
    return {w, f, Convert::scaled, min, max, 0, scale};
}
constexpr Row combo_index(const char* w, Field f, int64_t offset = 0)
{
    return {w, f, Convert::combo_index, 0, 0, offset};
}
constexpr Row combo_table(const char* w, Field f, std::span<const int64_t> table)
{
    return {w, f, Convert::combo_table, 0, 0, 0, 1, 0, table};
}
constexpr Row bits(const char* w, Field f, uint32_t mask) { return {w, f, Convert::bits, 0, 0, 0, 1, mask}; }
constexpr Row text(const char* w, Field f) { return {w, f, Convert::text}; }
constexpr Row ipv4(const char* w, Field f) { return {w, f, Convert::ipv4}; }
constexpr Row slider(const char* w, Field f, int64_t min, int64_t max) { return {w, f, Convert::slider, min, max}; }
constexpr Row colour(const char* w, Field f) { return {w, f, Convert::colour}; }

// Numbers as the record stores them (little-endian, sign by the field).
int64_t get_number(std::span<const uint8_t> record, const Field& f);
void put_number(std::span<uint8_t> record, const Field& f, int64_t value);

// Copies every row's field into its widget, with signals blocked. A widget that
// cannot show its stored value (between a combo's items, outside a range) is
// marked so that the read-back leaves that field alone until the operator
// changes the widget.
void fill(QWidget& page, std::span<const Row> rows, std::span<const uint8_t> record);
// Copies every row's widget into its field, except the marked ones that the
// operator has not changed since the fill.
void read_back(const QWidget& page, std::span<const Row> rows, std::span<uint8_t> record);

// What is wrong with a table against its page and record: a widget missing or
// of the wrong kind, a field outside the record, a range or length that does
// not match the widget or does not fit the field. Empty when all is well.
std::vector<std::string> check_rows(const QWidget& page, std::span<const Row> rows, size_t record_size);

// The colour a colour widget shows (0xBBGGRR) and how it is painted.
void set_colour_value(QWidget& w, uint32_t rgb);
uint32_t colour_value(const QWidget& w);

} // namespace binding

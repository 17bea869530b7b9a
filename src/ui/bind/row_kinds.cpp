/*
 * Gives every row kind its widget operations: the widget class it expects, a builder, a type test,
 * a show that copies record bytes into the widget, a write that copies them back, a state
 * snapshot, a consistency check and a change hook. `ops` looks up `kOps` by the kind's enum value,
 * so the table follows the order of Kind. Show returns true only when a fallback it displayed
 * should be written back. Write's commit flag says whether per-widget marks may be updated.
 * `show_invalid` keeps a red-text mark on a widget as a dynamic property.
 */
#include "ui/bind/row_kinds.h"

#include "config/record_text.h"
#include "ui/bind/colour_box.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/widget_helpers.h"
#include "util/quor_utils_text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QVariantList>

#include <algorithm>
#include <optional>

namespace binding::detail {

namespace {

// A dynamic property holding whether the widget is marked invalid; `show_invalid` compares against
// it so that it can skip repeat calls.
constexpr char kInvalid[] = "qdInvalid";
// Per item of a check list: the state a fill gave an item that could not show
// its bits exactly, or -1.
constexpr char kItemMarks[] = "qdItemMarks";

// Four groups of three digits plus three dots: 4*3+3 = 15.
constexpr int kAddressLength = 15;

// Signed two-byte field: -(1<<15) = -32768; any unsigned field: 0.
int64_t field_min(const Field& f) { return f.is_signed ? -(int64_t(1) << (8 * f.size - 1)) : 0; }

// Signed one-byte field: 127; unsigned two-byte field: 65535.
int64_t field_max(const Field& f)
{
    return f.is_signed ? (int64_t(1) << (8 * f.size - 1)) - 1 : (int64_t(1) << (8 * f.size)) - 1;
}

std::string range_text(int64_t a, int64_t b) { return std::to_string(a) + ".." + std::to_string(b); }

// Checks only the two ends of the range; empty means it fits, and callers return the first
// non-empty problem they find.
std::string fit_problem(const Field& f, int64_t low, int64_t high)
{
    if (!fits(f, low) || !fits(f, high))
        return "range " + range_text(low, high) + " does not fit the field";
    return {};
}

// The caller must keep offset+size within the record; subspan does not clamp.
std::span<uint8_t> bytes_of(std::span<uint8_t> record, const Field& f) { return record.subspan(f.offset, f.size); }
std::span<const uint8_t> bytes_of(std::span<const uint8_t> record, const Field& f)
{
    return record.subspan(f.offset, f.size);
}

// One byte of the field is not given to characters: a 16-byte field takes at most 15.
size_t capacity(const Field& f) { return f.size - 1; }

// qobject_cast gives null for the wrong class. The show and write functions use the result
// unchecked, so they rely on the widget having passed the kind's `is` test.
template <class W>
W* as(QWidget& w)
{
    return qobject_cast<W*>(&w);
}
template <class W>
const W* as(const QWidget& w)
{
    return qobject_cast<const W*>(&w);
}
template <class W>
bool is(const QWidget& w)
{
    return as<W>(w) != nullptr;
}

// Rounds toward minus infinity, so a value between steps shows the step below it.
int64_t floor_div(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

// Clamped in 64 bits before the int cast, so a stored value beyond int range does not wrap into
// some unrelated in-range value.
void set_clamped(QSpinBox& s, int64_t v) { s.setValue(int(std::clamp<int64_t>(v, s.minimum(), s.maximum()))); }
void set_clamped(QAbstractSlider& s, int64_t v) { s.setValue(int(std::clamp<int64_t>(v, s.minimum(), s.maximum()))); }

// ---- spin ----

QWidget* build_spin(const Row& row, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setRange(int(row.min), int(row.max));
    s->setSingleStep(int(row.step));
    return s;
}

// Scale 10: a stored 25 shows 2 and a stored -25 shows -3.
bool show_spin(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    set_clamped(*as<QSpinBox>(w), floor_div(get_number(record, row.field), row.scale));
    return false;
}

// A shown 2 writes 20, so a stored 25 becomes 20 once written back.
void write_spin(QWidget& w, const Row& row, std::span<uint8_t> record, bool)
{
    put_number(record, row.field, int64_t(as<QSpinBox>(w)->value()) * row.scale);
}

// A scale of at least 1 also keeps show_spin from dividing by zero. Rows 0..30 with scale 10 need
// a field that holds 0..300.
std::string spin_problem(const QWidget& w, const Row& row)
{
    const auto* s = as<QSpinBox>(w);
    if (s->minimum() != row.min || s->maximum() != row.max)
        return "widget range " + range_text(s->minimum(), s->maximum()) + ", row " + range_text(row.min, row.max);
    if (s->singleStep() != row.step)
        return "widget step " + std::to_string(s->singleStep()) + ", row " + std::to_string(row.step);
    if (row.scale < 1)
        return "scale below 1";
    return fit_problem(row.field, row.min * row.scale, row.max * row.scale);
}

// ---- combos ----

int item_count(const Row& row) { return int(row.kind == Kind::combo_table ? row.items.size() : row.texts.size()); }

// combo_table always reads `items`; check_list reads `items` when it has any and `texts`
// otherwise; every other kind reads `texts`.
const char* item_text(const Row& row, int i)
{
    return row.kind == Kind::combo_table || (row.kind == Kind::check_list && !row.items.empty())
        ? row.items[size_t(i)].text
        : row.texts[size_t(i)];
}

QWidget* build_combo(const Row& row, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    for (int i = 0; i < item_count(row); ++i)
        c->addItem(QString::fromLatin1(item_text(row, i)));
    return c;
}

// Puts the fallback item up when there is one; true when it is to be written back.
bool show_fallback(QComboBox& c, const Row& row)
{
    // With no fallback the combo shows no item (-1); only Fallback::written asks the caller to
    // store the fallback's value.
    c.setCurrentIndex(row.fallback == Fallback::none ? -1 : row.fallback_item);
    return row.fallback == Fallback::written;
}

// Offset 1: a stored 3 shows item 2, while a stored 0 or anything past the last item shows none.
bool show_combo_index(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    auto* c = as<QComboBox>(w);
    const int64_t i = get_number(record, row.field) - row.offset;
    c->setCurrentIndex(i >= 0 && i < c->count() ? int(i) : -1);
    return false;
}

// With no item shown the field keeps its bytes.
void write_combo_index(QWidget& w, const Row& row, std::span<uint8_t> record, bool)
{
    if (const int i = as<QComboBox>(w)->currentIndex(); i >= 0)
        put_number(record, row.field, i + row.offset);
}

// An exact item value wins first, then the first band holding the value, then the fallback. With
// items 10 and 20 and a band 11..19 for item 0, a stored 15 shows item 0.
bool show_combo_table(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    auto* c = as<QComboBox>(w);
    const int64_t v = get_number(record, row.field);
    for (size_t i = 0; i < row.items.size(); ++i)
        if (row.items[i].value == v) {
            c->setCurrentIndex(int(i));
            return false;
        }
    for (const Band& b : row.bands)
        if (v >= b.low && v <= b.high) {
            c->setCurrentIndex(b.item);
            return false;
        }
    return show_fallback(*c, row);
}

void write_combo_table(QWidget& w, const Row& row, std::span<uint8_t> record, bool)
{
    if (const int i = as<QComboBox>(w)->currentIndex(); i >= 0 && size_t(i) < row.items.size())
        put_number(record, row.field, row.items[size_t(i)].value);
}

// The stored text must equal an item text exactly, case included; anything else takes the
// fallback.
bool show_combo_text(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    auto* c = as<QComboBox>(w);
    const std::string stored = record_text::peek(bytes_of(record, row.field));
    for (size_t i = 0; i < row.texts.size(); ++i)
        if (stored == row.texts[i]) {
            c->setCurrentIndex(int(i));
            return false;
        }
    return show_fallback(*c, row);
}

void write_combo_text(QWidget& w, const Row& row, std::span<uint8_t> record, bool)
{
    if (const int i = as<QComboBox>(w)->currentIndex(); i >= 0 && size_t(i) < row.texts.size())
        record_text::set(bytes_of(record, row.field), row.texts[size_t(i)]);
}

// The current index is the snapshot; -1 when nothing is shown.
QVariant combo_state(const QWidget& w) { return as<QComboBox>(w)->currentIndex(); }

// The widget's items must match the row's in count, text and order, since index i maps to item i.
std::string items_problem(const QComboBox& c, const Row& row)
{
    if (c.count() != item_count(row))
        return std::to_string(c.count()) + " items for " + std::to_string(item_count(row)) + " in the row";
    for (int i = 0; i < c.count(); ++i)
        if (c.itemText(i) != QString::fromLatin1(item_text(row, i)))
            return "item " + std::to_string(i) + " is \"" + to_latin1(c.itemText(i)) + "\", row \"" +
                item_text(row, i) + "\"";
    return {};
}

std::string fallback_problem(const Row& row)
{
    if (row.fallback != Fallback::none && (row.fallback_item < 0 || row.fallback_item >= item_count(row)))
        return "fallback item " + std::to_string(row.fallback_item) + " is not an item";
    return {};
}

// Four texts at offset 1 store 1..4, and the field must hold both ends.
std::string combo_index_problem(const QWidget& w, const Row& row)
{
    if (std::string p = items_problem(*as<QComboBox>(w), row); !p.empty())
        return p;
    if (row.texts.empty())
        return "no items";
    return fit_problem(row.field, row.offset, row.offset + int64_t(row.texts.size()) - 1);
}

std::string combo_table_problem(const QWidget& w, const Row& row)
{
    if (std::string p = items_problem(*as<QComboBox>(w), row); !p.empty())
        return p;
    for (const Item& item : row.items)
        if (!fits(row.field, item.value))
            return "value " + std::to_string(item.value) + " does not fit the field";
    for (const Band& b : row.bands)
        if (b.item < 0 || b.item >= item_count(row) || b.low > b.high)
            return "band " + range_text(b.low, b.high) + " of no item";
    return fallback_problem(row);
}

// Every text must fit the field's capacity, since write_combo_text stores it as is.
std::string combo_text_problem(const QWidget& w, const Row& row)
{
    if (std::string p = items_problem(*as<QComboBox>(w), row); !p.empty())
        return p;
    for (const char* t : row.texts)
        if (std::char_traits<char>::length(t) > capacity(row.field))
            return std::string("item \"") + t + "\" is longer than the field";
    return fallback_problem(row);
}

// Choosing an item is a change even when it is the item shown.
void connect_combo(QWidget& w, std::function<void()> handler)
{
    // The widget is the context and is captured by reference, so the connection ends with it;
    // forget_unshown runs before the handler.
    QObject::connect(as<QComboBox>(w), &QComboBox::activated, &w, [&w, h = std::move(handler)] {
        forget_unshown(w);
        h();
    });
}

// ---- check box ----

bool ticked(uint64_t stored, uint64_t value, Match match)
{
    // Value 0x06 with 0x02 stored: Match::all gives false, and the other match gives true.
    const uint64_t bits = stored & value;
    return match == Match::all ? bits == value : bits != 0;
}

QWidget* build_check(const Row& row, QWidget* parent)
{
    return new QCheckBox(QString::fromLatin1(row.label ? row.label : ""), parent);
}

// Any checkable button passes, not only QCheckBox.
bool is_check(const QWidget& w) { return is<QAbstractButton>(w) && as<QAbstractButton>(w)->isCheckable(); }

bool show_check(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    as<QAbstractButton>(w)->setChecked(ticked(uint64_t(get_number(record, row.field)), row.mask, row.match));
    return false;
}

void write_check(QWidget& w, const Row& row, std::span<uint8_t> record, bool)
{
    // Only the mask's bits change. Old 0x13 with mask 0x06 becomes 0x17 when ticked and 0x11 when
    // unticked.
    const uint64_t old = uint64_t(get_number(record, row.field));
    put_number(record, row.field, int64_t(as<QAbstractButton>(w)->isChecked() ? old | row.mask : old & ~uint64_t(row.mask)));
}

QVariant check_state(const QWidget& w) { return as<QAbstractButton>(w)->isChecked(); }

std::string check_problem(const QWidget&, const Row& row)
{
    // Zero masks fail; bits above the field are tested only for fields under 4 bytes, e.g. mask
    // 0x100 on one byte.
    if (row.mask == 0 || (row.field.size < 4 && row.mask >> (8 * row.field.size)) != 0)
        return "mask does not fit the field";
    return {};
}

void connect_check(QWidget& w, std::function<void()> handler)
{
    // clicked follows user clicks, not setChecked, so show_check does not run the handler.
    QObject::connect(as<QAbstractButton>(w), &QAbstractButton::clicked, &w, [h = std::move(handler)] { h(); });
}

// ---- check list ----

int list_count(const Row& row) { return int(row.items.empty() ? row.texts.size() : row.items.size()); }
// Without items, item i is bit i (item 3 is 0x08); with items it is the item's value, which may
// hold several bits.
uint64_t list_value(const Row& row, int i)
{
    return row.items.empty() ? uint64_t(1) << i : uint64_t(row.items[size_t(i)].value);
}

QWidget* build_check_list(const Row& row, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    for (int i = 0; i < list_count(row); ++i) {
        auto* item = new QListWidgetItem(QString::fromLatin1(item_text(row, i)), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// The item marks get -1 where the item's bits are all set or all clear, else the state shown. With
// value 0x0C and 0x04 stored, any-match shows a tick and records 1; all-match shows no tick and
// records 0.
bool show_check_list(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    auto* list = as<QListWidget>(w);
    const uint64_t stored = uint64_t(get_number(record, row.field));
    QVariantList marks;
    // Bounded by both counts, so a widget with extra or missing items is not overrun.
    for (int i = 0; i < list->count() && i < list_count(row); ++i) {
        const uint64_t value = list_value(row, i);
        const bool on = ticked(stored, value, row.match);
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        const uint64_t bits = stored & value;
        marks.append(bits == 0 || bits == value ? -1 : int(on));
    }
    list->setProperty(kItemMarks, marks);
    return false;
}

// An item still as a fill left it, over bits it could not show, keeps them.
void write_check_list(QWidget& w, const Row& row, std::span<uint8_t> record, bool commit)
{
    auto* list = as<QListWidget>(w);
    // Read fresh each write; a list that show_check_list never filled has no marks, and every item
    // is then written.
    QVariantList marks = list->property(kItemMarks).toList();
    uint64_t stored = uint64_t(get_number(record, row.field));
    for (int i = 0; i < list->count() && i < list_count(row); ++i) {
        const bool on = list->item(i)->checkState() == Qt::Checked;
        // An item whose state still equals its mark leaves its bits as stored: 0x04 of 0x0C stays
        // 0x04 while the tick stands.
        if (i < marks.size() && marks[i].toInt() == int(on))
            continue;
        const uint64_t value = list_value(row, i);
        // Once changed, an item sets or clears all of its value's bits, so unticking clears the
        // whole 0x0C.
        stored = on ? stored | value : stored & ~value;
        // Only a committing write spends the marks; a non-committing write leaves them for later
        // writes.
        if (commit && i < marks.size())
            marks[i] = -1;
    }
    put_number(record, row.field, int64_t(stored));
    if (commit)
        list->setProperty(kItemMarks, marks);
}

// Without items each item is one bit, so a one-byte field takes at most 8; item values must be
// positive and within the field's bits.
std::string check_list_problem(const QWidget& w, const Row& row)
{
    const auto* list = as<QListWidget>(w);
    if (list->count() != list_count(row))
        return std::to_string(list->count()) + " items for " + std::to_string(list_count(row)) + " in the row";
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() != QString::fromLatin1(item_text(row, i)))
            return "item " + std::to_string(i) + " is \"" + to_latin1(list->item(i)->text()) + "\"";
        if (!(list->item(i)->flags() & Qt::ItemIsUserCheckable))
            return "item " + std::to_string(i) + " cannot be ticked";
    }
    const int bits = int(8 * row.field.size);
    if (row.items.empty() && list_count(row) > bits)
        return std::to_string(list_count(row)) + " items for a field of " + std::to_string(bits) + " bits";
    for (const Item& item : row.items)
        if (item.value <= 0 || (bits < 64 && uint64_t(item.value) >> bits) != 0)
            return "value " + std::to_string(item.value) + " does not fit the field";
    return {};
}

void connect_check_list(QWidget& w, std::function<void()> handler)
{
    // itemChanged also fires when show_check_list sets the check states, so the handler runs
    // during fills too.
    QObject::connect(as<QListWidget>(w), &QListWidget::itemChanged, &w, [h = std::move(handler)] { h(); });
}

// ---- texts and addresses ----

QWidget* build_text(const Row& row, QWidget* parent)
{
    // The validator admits only characters from space to tilde.
    auto* e = new QLineEdit(parent);
    e->setMaxLength(row.max_length ? row.max_length : int(capacity(row.field)));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[ -~]*")), e));
    return e;
}

bool show_text(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    as<QLineEdit>(w)->setText(latin1(record_text::peek(bytes_of(record, row.field))));
    return false;
}

void write_text(QWidget& w, const Row& row, std::span<uint8_t> record, bool)
{
    // Goes through to_latin1; whether it trims to the field is left to record_text::set.
    record_text::set(bytes_of(record, row.field), to_latin1(as<QLineEdit>(w)->text()));
}

QVariant line_state(const QWidget& w) { return as<QLineEdit>(w)->text(); }

// Fields under 2 bytes leave no character room; the row's length must fit the capacity and match
// the widget.
std::string text_problem(const QWidget& w, const Row& row)
{
    if (row.field.size < 2)
        return "not a text field";
    const int length = row.max_length ? row.max_length : int(capacity(row.field));
    if (size_t(length) > capacity(row.field))
        return "length " + std::to_string(length) + " for a field of capacity " + std::to_string(capacity(row.field));
    const auto* e = as<QLineEdit>(w);
    if (e->maxLength() != length)
        return "widget length " + std::to_string(e->maxLength()) + ", row " + std::to_string(length);
    if (!e->validator())
        return "no validator for the device's characters";
    return {};
}

void connect_line(QWidget& w, std::function<void()> handler)
{
    // textEdited fires for typing, not for setText, so fills do not run the handler.
    QObject::connect(as<QLineEdit>(w), &QLineEdit::textEdited, &w, [h = std::move(handler)] { h(); });
}

// Four numbers 0..255 of one to three digits, separated by dots.
std::optional<uint32_t> parse_ipv4(const std::string& text)
{
    uint32_t address = 0;
    size_t at = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet && (at >= text.size() || text[at++] != '.'))
            return std::nullopt;
        uint32_t value = 0;
        size_t digits = 0;
        // Stops after three digits, so "1.2.3.1234" reads 123 and then fails the end test; a
        // leading zero is accepted, and "01" reads as 1.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3; ++at, ++digits)
            value = value * 10 + uint32_t(text[at] - '0');
        if (digits == 0 || value > 255)
            return std::nullopt;
        address |= value << (8 * octet);
    }
    // Trailing text such as "1.2.3.4." is rejected.
    if (at != text.size())
        return std::nullopt;
    return address;
}

QWidget* build_ipv4(const Row&, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setMaxLength(kAddressLength);
    // Up to four groups of up to three digits: a host name cannot be typed,
    // since the record holds the address itself.
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(?:[0-9]{1,3}\\.){0,3}[0-9]{0,3}")), e));
    // Wide enough for the longest address, whatever room the form leaves.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 4 * e->fontMetrics().averageCharWidth());
    return e;
}

bool show_ipv4(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    as<QLineEdit>(w)->setText(latin1(QuorUtils::ip_to_text(uint32_t(get_number(record, row.field)))));
    // The text just came from the record, so any earlier invalid mark is cleared.
    show_invalid(w, false);
    return false;
}

// An empty edit stores 0; a text that is no address leaves the field.
void write_ipv4(QWidget& w, const Row& row, std::span<uint8_t> record, bool commit)
{
    // Only a committing write marks the edit invalid. "10.0.0" has three groups, so it leaves the
    // field unchanged and, on commit, turns red.
    const std::string text = to_latin1(as<QLineEdit>(w)->text());
    const std::optional<uint32_t> address = text.empty() ? 0u : parse_ipv4(text);
    if (commit)
        show_invalid(w, !address);
    if (address)
        put_number(record, row.field, *address);
}

// Address and colour rows store 32-bit words.
std::string word_problem(const QWidget&, const Row& row)
{
    if (row.field.size != 4)
        return "not a 32-bit field";
    return {};
}

// ---- slider ----

QWidget* build_slider(const Row& row, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(int(row.min), int(row.max));
    return s;
}

bool show_slider(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    // Offset 100 and sign -1: a stored 90 shows 10.
    set_clamped(*as<QAbstractSlider>(w), (get_number(record, row.field) - row.offset) * row.sign);
    return false;
}

void write_slider(QWidget& w, const Row& row, std::span<uint8_t> record, bool)
{
    // The inverse of show when sign is ±1: 10 gives -10+100 = 90.
    put_number(record, row.field, row.sign * int64_t(as<QAbstractSlider>(w)->value()) + row.offset);
}

QVariant slider_state(const QWidget& w) { return as<QAbstractSlider>(w)->value(); }

// Rows 0..20 with sign -1 and offset 100 store 80..100, which the field must hold.
std::string slider_problem(const QWidget& w, const Row& row)
{
    const auto* s = as<QAbstractSlider>(w);
    if (s->minimum() != row.min || s->maximum() != row.max)
        return "widget range " + range_text(s->minimum(), s->maximum()) + ", row " + range_text(row.min, row.max);
    if (row.sign != 1 && row.sign != -1)
        return "sign is neither 1 nor -1";
    const int64_t a = row.sign * row.min + row.offset, b = row.sign * row.max + row.offset;
    return fit_problem(row.field, std::min(a, b), std::max(a, b));
}

void connect_slider(QWidget& w, std::function<void()> handler)
{
    // valueChanged also fires on setValue, so fills run the handler too; the same holds for
    // connect_spin.
    QObject::connect(as<QAbstractSlider>(w), &QAbstractSlider::valueChanged, &w, [h = std::move(handler)] { h(); });
}

void connect_spin(QWidget& w, std::function<void()> handler)
{
    QObject::connect(as<QSpinBox>(w), &QSpinBox::valueChanged, &w, [h = std::move(handler)] { h(); });
}

QVariant spin_state(const QWidget& w) { return as<QSpinBox>(w)->value(); }

// ---- colour ----

constexpr uint32_t kColourLowByte = 0xFF;

QWidget* build_colour(const Row&, QWidget* parent) { return new ColourBox(parent); }

bool show_colour(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    // The low byte is dropped: a stored 0x112233FF shows colour 0x112233.
    as<ColourBox>(w)->set_colour(uint32_t(get_number(record, row.field)) >> 8);
    return false;
}

void write_colour(QWidget& w, const Row& row, std::span<uint8_t> record, bool)
{
    // 0x112233 is stored as 0x112233FF; bits above 24 fall off in the 32-bit shift.
    put_number(record, row.field, int64_t(uint32_t(as<ColourBox>(w)->colour()) << 8 | kColourLowByte));
}

QVariant colour_state(const QWidget& w) { return as<ColourBox>(w)->colour(); }

// A check list gives an empty state.
QVariant no_state(const QWidget&) { return {}; }

// One entry per Kind, in the enum's order; the static_assert below checks only the count.
const KindOps kOps[] = {
    // spin
    {"QSpinBox", build_spin, is<QSpinBox>, show_spin, write_spin, spin_state, spin_problem, connect_spin},
    // combo_index
    {"QComboBox", build_combo, is<QComboBox>, show_combo_index, write_combo_index, combo_state, combo_index_problem,
     connect_combo},
    // combo_table
    {"QComboBox", build_combo, is<QComboBox>, show_combo_table, write_combo_table, combo_state, combo_table_problem,
     connect_combo},
    // combo_text
    {"QComboBox", build_combo, is<QComboBox>, show_combo_text, write_combo_text, combo_state, combo_text_problem,
     connect_combo},
    // check
    {"checkable QAbstractButton", build_check, is_check, show_check, write_check, check_state, check_problem,
     connect_check},
    // check_list
    {"QListWidget", build_check_list, is<QListWidget>, show_check_list, write_check_list, no_state, check_list_problem,
     connect_check_list},
    // text
    {"QLineEdit", build_text, is<QLineEdit>, show_text, write_text, line_state, text_problem, connect_line},
    // ipv4
    {"QLineEdit", build_ipv4, is<QLineEdit>, show_ipv4, write_ipv4, line_state, word_problem, connect_line},
    // slider
    {"QAbstractSlider", build_slider, is<QAbstractSlider>, show_slider, write_slider, slider_state, slider_problem,
     connect_slider},
    // colour
    {"ColourBox", build_colour, is<ColourBox>, show_colour, write_colour, colour_state, word_problem, connect_combo},
};
static_assert(std::size(kOps) == size_t(Kind::colour) + 1);

} // namespace

// There is no range check; the kind must be a declared enumerator.
const KindOps& ops(Kind kind) { return kOps[size_t(kind)]; }

// An unsigned one-byte field takes 0..255, so 256 does not fit.
bool fits(const Field& f, int64_t v) { return v >= field_min(f) && v <= field_max(f); }

} // namespace binding::detail

namespace binding {

void show_invalid(QWidget& w, bool invalid)
{
    // A call with the state already set does nothing, so repeated writes do not reset the palette.
    if (w.property(detail::kInvalid).toBool() == invalid)
        return;
    w.setProperty(detail::kInvalid, invalid);
    if (!invalid) {
        // Clearing installs a default-constructed QPalette rather than any palette the widget had
        // before.
        w.setPalette(QPalette());
        return;
    }
    QPalette palette = w.palette();
    palette.setColor(QPalette::Text, Qt::red);
    w.setPalette(palette);
}

bool shows_invalid(const QWidget& w) { return w.property(detail::kInvalid).toBool(); }

} // namespace binding

#include "ui/bind/field_binding.h"

#include "config/record_text.h"
#include "util/quor_utils_text.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace binding {

namespace {

// Set by a fill on a widget that could not show its field: the widget's state
// right after that fill. The read-back skips the row while the state is unchanged.
constexpr char kUnshown[] = "qdUnshownState";
constexpr char kColourValue[] = "colourValue";

bool field_inside(const Field& f, size_t record_size) { return f.offset + f.size <= record_size; }

bool is_number_width(size_t size) { return size == 1 || size == 2 || size == 4; }

int64_t field_min(const Field& f)
{
    if (!f.is_signed)
        return 0;
    return -(int64_t(1) << (8 * f.size - 1));
}

int64_t field_max(const Field& f)
{
    if (f.is_signed)
        return (int64_t(1) << (8 * f.size - 1)) - 1;
    return (int64_t(1) << (8 * f.size)) - 1;
}

bool fits(const Field& f, int64_t v) { return v >= field_min(f) && v <= field_max(f); }

template <class W>
W* widget_of(const QWidget& page, const Row& row)
{
    return page.findChild<W*>(QString::fromLatin1(row.widget));
}

QWidget* any_widget(const QWidget& page, const Row& row) { return widget_of<QWidget>(page, row); }

// The widget's state as the operator changes it; a null variant for kinds that
// can show every stored value.
QVariant state_of(const QWidget& page, const Row& row)
{
    switch (row.convert) {
    case Convert::integer:
        if (auto* w = widget_of<QSpinBox>(page, row))
            return w->value();
        break;
    case Convert::scaled:
        if (auto* w = widget_of<QDoubleSpinBox>(page, row))
            return w->value();
        break;
    case Convert::combo_index:
    case Convert::combo_table:
        if (auto* w = widget_of<QComboBox>(page, row))
            return w->currentIndex();
        break;
    case Convert::slider:
        if (auto* w = widget_of<QAbstractSlider>(page, row))
            return w->value();
        break;
    default:
        break;
    }
    return {};
}

int table_index(const Row& row, int64_t v)
{
    for (size_t i = 0; i < row.table.size(); ++i)
        if (row.table[i] == v)
            return int(i);
    return -1;
}

// Shows the field; false when the widget cannot show it.
bool show_row(QWidget& page, const Row& row, std::span<const uint8_t> record)
{
    const Field& f = row.field;
    switch (row.convert) {
    case Convert::integer: {
        auto* w = widget_of<QSpinBox>(page, row);
        const int64_t v = get_number(record, f);
        w->setValue(int(std::clamp<int64_t>(v, w->minimum(), w->maximum())));
        return v >= w->minimum() && v <= w->maximum() && v >= row.min && v <= row.max;
    }
    case Convert::scaled: {
        auto* w = widget_of<QDoubleSpinBox>(page, row);
        const int64_t v = get_number(record, f);
        w->setValue(double(v) / double(row.scale));
        return v >= row.min && v <= row.max;
    }
    case Convert::combo_index: {
        auto* w = widget_of<QComboBox>(page, row);
        const int64_t i = get_number(record, f) - row.offset;
        const bool shown = i >= 0 && i < w->count();
        w->setCurrentIndex(shown ? int(i) : -1);
        return shown;
    }
    case Convert::combo_table: {
        auto* w = widget_of<QComboBox>(page, row);
        const int i = table_index(row, get_number(record, f));
        w->setCurrentIndex(i);
        return i >= 0;
    }
    case Convert::bits: {
        auto* w = widget_of<QAbstractButton>(page, row);
        w->setChecked((uint64_t(get_number(record, f)) & row.mask) == row.mask);
        return true;
    }
    case Convert::text: {
        auto* w = widget_of<QLineEdit>(page, row);
        w->setText(QString::fromLatin1(record_text::peek(record.subspan(f.offset, f.size))));
        return true;
    }
    case Convert::ipv4: {
        auto* w = widget_of<QLineEdit>(page, row);
        w->setText(QString::fromStdString(QuorUtils::ip_to_text(uint32_t(get_number(record, f)))));
        return true;
    }
    case Convert::slider: {
        auto* w = widget_of<QAbstractSlider>(page, row);
        const int64_t v = get_number(record, f);
        w->setValue(int(std::clamp<int64_t>(v, w->minimum(), w->maximum())));
        return v >= w->minimum() && v <= w->maximum();
    }
    case Convert::colour: {
        QWidget* w = any_widget(page, row);
        set_colour_value(*w, uint32_t(get_number(record, f)) >> 8);
        return true;
    }
    }
    return true;
}

void store_row(const QWidget& page, const Row& row, std::span<uint8_t> record)
{
    const Field& f = row.field;
    switch (row.convert) {
    case Convert::integer:
        put_number(record, f, widget_of<QSpinBox>(page, row)->value());
        break;
    case Convert::scaled:
        put_number(record, f, std::llround(widget_of<QDoubleSpinBox>(page, row)->value() * double(row.scale)));
        break;
    case Convert::combo_index: {
        const int i = widget_of<QComboBox>(page, row)->currentIndex();
        if (i >= 0)
            put_number(record, f, i + row.offset);
        break;
    }
    case Convert::combo_table: {
        const int i = widget_of<QComboBox>(page, row)->currentIndex();
        if (i >= 0 && size_t(i) < row.table.size())
            put_number(record, f, row.table[size_t(i)]);
        break;
    }
    case Convert::bits: {
        const uint64_t old = uint64_t(get_number(record, f));
        const bool on = widget_of<QAbstractButton>(page, row)->isChecked();
        put_number(record, f, int64_t(on ? old | row.mask : old & ~uint64_t(row.mask)));
        break;
    }
    case Convert::text:
        record_text::set(record.subspan(f.offset, f.size),
                         widget_of<QLineEdit>(page, row)->text().toLatin1().toStdString());
        break;
    case Convert::ipv4:
        put_number(record, f,
                   QuorUtils::ip_from_text(widget_of<QLineEdit>(page, row)->text().toLatin1().toStdString()));
        break;
    case Convert::slider:
        put_number(record, f, widget_of<QAbstractSlider>(page, row)->value());
        break;
    case Convert::colour: {
        const uint32_t low = uint32_t(get_number(record, f)) & 0xFF;
        put_number(record, f, int64_t((colour_value(*any_widget(page, row)) & 0xFFFFFF) << 8 | low));
        break;
    }
    }
}

bool kind_matches(const QWidget& page, const Row& row)
{
    switch (row.convert) {
    case Convert::integer:
        return widget_of<QSpinBox>(page, row) != nullptr;
    case Convert::scaled:
        return widget_of<QDoubleSpinBox>(page, row) != nullptr;
    case Convert::combo_index:
    case Convert::combo_table:
        return widget_of<QComboBox>(page, row) != nullptr;
    case Convert::bits:
        return widget_of<QAbstractButton>(page, row) && widget_of<QAbstractButton>(page, row)->isCheckable();
    case Convert::text:
    case Convert::ipv4:
        return widget_of<QLineEdit>(page, row) != nullptr;
    case Convert::slider:
        return widget_of<QAbstractSlider>(page, row) != nullptr;
    case Convert::colour:
        return any_widget(page, row) != nullptr;
    }
    return false;
}

// Range and length problems of one row whose widget exists with the right kind.
std::string range_problem(const QWidget& page, const Row& row)
{
    const Field& f = row.field;
    const auto range_text = [](int64_t a, int64_t b) {
        return std::to_string(a) + ".." + std::to_string(b);
    };
    switch (row.convert) {
    case Convert::integer: {
        auto* w = widget_of<QSpinBox>(page, row);
        if (w->minimum() != row.min || w->maximum() != row.max)
            return "widget range " + range_text(w->minimum(), w->maximum()) + ", row " + range_text(row.min, row.max);
        if (!fits(f, row.min) || !fits(f, row.max))
            return "range " + range_text(row.min, row.max) + " does not fit the field";
        return {};
    }
    case Convert::slider: {
        auto* w = widget_of<QAbstractSlider>(page, row);
        if (w->minimum() != row.min || w->maximum() != row.max)
            return "widget range " + range_text(w->minimum(), w->maximum()) + ", row " + range_text(row.min, row.max);
        if (!fits(f, row.min) || !fits(f, row.max))
            return "range " + range_text(row.min, row.max) + " does not fit the field";
        return {};
    }
    case Convert::scaled: {
        auto* w = widget_of<QDoubleSpinBox>(page, row);
        if (row.scale < 1 || std::llround(w->minimum() * double(row.scale)) != row.min ||
            std::llround(w->maximum() * double(row.scale)) != row.max)
            return "scaled widget range does not match " + range_text(row.min, row.max);
        if (!fits(f, row.min) || !fits(f, row.max))
            return "range " + range_text(row.min, row.max) + " does not fit the field";
        return {};
    }
    case Convert::combo_index: {
        auto* w = widget_of<QComboBox>(page, row);
        if (w->count() < 1 || !fits(f, row.offset) || !fits(f, row.offset + w->count() - 1))
            return "items do not fit the field";
        return {};
    }
    case Convert::combo_table: {
        auto* w = widget_of<QComboBox>(page, row);
        if (size_t(w->count()) != row.table.size())
            return std::to_string(w->count()) + " items for " + std::to_string(row.table.size()) + " values";
        for (int64_t v : row.table)
            if (!fits(f, v))
                return "value " + std::to_string(v) + " does not fit the field";
        return {};
    }
    case Convert::bits:
        if (row.mask == 0 || (f.size < 4 && row.mask >> (8 * f.size)) != 0)
            return "mask does not fit the field";
        return {};
    case Convert::text: {
        auto* w = widget_of<QLineEdit>(page, row);
        if (f.size < 2 || size_t(w->maxLength()) != f.size - 1)
            return "length " + std::to_string(w->maxLength()) + " for a field of capacity " +
                std::to_string(f.size - 1);
        return {};
    }
    case Convert::ipv4:
    case Convert::colour:
        if (f.size != 4)
            return "not a 32-bit field";
        return {};
    }
    return {};
}

} // namespace

int64_t get_number(std::span<const uint8_t> record, const Field& f)
{
    uint64_t u = 0;
    for (size_t i = 0; i < f.size && i < 8; ++i)
        u |= uint64_t(record[f.offset + i]) << (8 * i);
    if (f.is_signed && f.size < 8 && (u >> (8 * f.size - 1) & 1))
        u |= ~uint64_t(0) << (8 * f.size);
    return int64_t(u);
}

void put_number(std::span<uint8_t> record, const Field& f, int64_t value)
{
    const uint64_t u = uint64_t(value);
    for (size_t i = 0; i < f.size && i < 8; ++i)
        record[f.offset + i] = uint8_t(u >> (8 * i));
}

void fill(QWidget& page, std::span<const Row> rows, std::span<const uint8_t> record)
{
    for (const Row& row : rows) {
        QWidget* w = any_widget(page, row);
        if (!w || !kind_matches(page, row) || !field_inside(row.field, record.size()))
            continue; // the self-check names it
        const QSignalBlocker quiet(w);
        const bool shown = show_row(page, row, record);
        w->setProperty(kUnshown, shown ? QVariant() : state_of(page, row));
    }
}

void read_back(const QWidget& page, std::span<const Row> rows, std::span<uint8_t> record)
{
    for (const Row& row : rows) {
        QWidget* w = any_widget(page, row);
        if (!w || !kind_matches(page, row) || !field_inside(row.field, record.size()))
            continue;
        const QVariant unshown = w->property(kUnshown);
        if (unshown.isValid()) {
            if (unshown == state_of(page, row))
                continue; // still as filled: the stored value stays
            w->setProperty(kUnshown, QVariant());
        }
        store_row(page, row, record);
    }
}

std::vector<std::string> check_rows(const QWidget& page, std::span<const Row> rows, size_t record_size)
{
    std::vector<std::string> problems;
    for (const Row& row : rows) {
        const std::string name = row.widget;
        if (!any_widget(page, row)) {
            problems.push_back(name + ": no such widget");
            continue;
        }
        if (!kind_matches(page, row)) {
            problems.push_back(name + ": widget of the wrong kind");
            continue;
        }
        const bool text_like = row.convert == Convert::text;
        if (!field_inside(row.field, record_size) || (!text_like && !is_number_width(row.field.size))) {
            problems.push_back(name + ": field outside the record or of no number width");
            continue;
        }
        if (std::string p = range_problem(page, row); !p.empty())
            problems.push_back(name + ": " + p);
    }
    return problems;
}

void set_colour_value(QWidget& w, uint32_t rgb)
{
    rgb &= 0xFFFFFF;
    w.setProperty(kColourValue, rgb);
    // Stored red-first: red in the low byte.
    w.setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);")
                        .arg(rgb & 0xFF)
                        .arg(rgb >> 8 & 0xFF)
                        .arg(rgb >> 16 & 0xFF));
}

uint32_t colour_value(const QWidget& w) { return w.property(kColourValue).toUInt() & 0xFFFFFF; }

} // namespace binding

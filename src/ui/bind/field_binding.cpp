#include "ui/bind/field_binding.h"

#include "ui/bind/row_kinds.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>

namespace binding {

namespace {

// Set by a fill on a widget that could not show its field: the widget's state
// right after that fill. The store leaves the field while the state is unchanged.
constexpr char kUnshown[] = "qdUnshownState";

bool field_inside(const Field& f, size_t record_size) { return f.offset + f.size <= record_size; }

bool is_text_field(Kind kind) { return kind == Kind::text || kind == Kind::combo_text; }

bool is_number_width(size_t size) { return size == 1 || size == 2 || size == 4; }

QWidget* widget_of(const QWidget& page, const Row& row) { return page.findChild<QWidget*>(QString::fromLatin1(row.widget)); }

// The row's widget when it exists with the row's kind over a field inside the record.
QWidget* bound_widget(const QWidget& page, const Row& row, size_t record_size)
{
    QWidget* w = widget_of(page, row);
    if (!w || !detail::ops(row.kind).matches(*w) || !field_inside(row.field, record_size))
        return nullptr; // the check names it
    return w;
}

// Whether writing the widget back right now would give the stored bytes.
bool writes_back_unchanged(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    const auto stored = record.subspan(row.field.offset, row.field.size);
    std::vector<uint8_t> trial(stored.begin(), stored.end());
    Row local = row;
    local.field.offset = 0;
    detail::ops(row.kind).write(w, local, trial, false);
    return std::equal(trial.begin(), trial.end(), stored.begin());
}

// Shows one row's field; marks a widget that could not show it.
void fill_row(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    const QSignalBlocker quiet(&w);
    const detail::KindOps& kind = detail::ops(row.kind);
    const bool written_anyway = kind.show(w, row, record);
    const bool shown = row.rewrites || written_anyway || writes_back_unchanged(w, row, record);
    w.setProperty(kUnshown, shown ? QVariant() : kind.state(w));
}

} // namespace

void fill(QWidget& page, std::span<const Row> rows, std::span<const uint8_t> record)
{
    for (const Row& row : rows)
        if (QWidget* w = bound_widget(page, row, record.size()))
            fill_row(*w, row, record);
}

void store(const QWidget& page, std::span<const Row> rows, std::span<uint8_t> record)
{
    // Fields written whole start empty, so rows that share one build it together.
    for (const Row& row : rows)
        if (row.rewrites && bound_widget(page, row, record.size()))
            std::fill_n(record.begin() + long(row.field.offset), row.field.size, uint8_t(0));
    for (const Row& row : rows) {
        QWidget* w = bound_widget(page, row, record.size());
        if (!w)
            continue;
        const detail::KindOps& kind = detail::ops(row.kind);
        if (const QVariant unshown = w->property(kUnshown); unshown.isValid()) {
            if (unshown == kind.state(*w))
                continue; // still as filled: the stored value stays
            w->setProperty(kUnshown, QVariant());
        }
        kind.write(*w, row, record, true);
    }
}

void show_stored_row(QWidget& w, const Row& row, std::span<const uint8_t> record)
{
    if (!field_inside(row.field, record.size()) || !detail::ops(row.kind).matches(w) || shows_invalid(w))
        return;
    if (const QVariant unshown = w.property(kUnshown); unshown.isValid() && unshown == detail::ops(row.kind).state(w))
        return; // kept as stored on purpose
    if (!writes_back_unchanged(w, row, record))
        fill_row(w, row, record);
}

void show_stored(QWidget& page, std::span<const Row> rows, std::span<const uint8_t> record)
{
    for (const Row& row : rows) {
        QWidget* w = bound_widget(page, row, record.size());
        if (w && !(qobject_cast<QLineEdit*>(w) && w->hasFocus())) // the edit typed in: when it is left
            show_stored_row(*w, row, record);
    }
}

void forget_unshown(QWidget& w) { w.setProperty(kUnshown, QVariant()); }

std::vector<std::string> check_rows(const QWidget& page, std::span<const Row> rows, size_t record_size)
{
    std::vector<std::string> problems;
    for (const Row& row : rows) {
        const std::string name = row.widget;
        const detail::KindOps& kind = detail::ops(row.kind);
        const QWidget* w = widget_of(page, row);
        if (!w) {
            problems.push_back(name + ": no such widget");
            continue;
        }
        if (!kind.matches(*w)) {
            problems.push_back(name + ": widget of the wrong kind (" + w->metaObject()->className() + ", row wants " +
                               kind.widget_class + ")");
            continue;
        }
        if (!field_inside(row.field, record_size)) {
            problems.push_back(name + ": field outside the record");
            continue;
        }
        if (!is_text_field(row.kind) && !is_number_width(row.field.size)) {
            problems.push_back(name + ": field of no number width");
            continue;
        }
        if (row.rewrites && (row.kind == Kind::check_list || row.kind == Kind::ipv4)) {
            problems.push_back(name + ": a check list or an address is never written whole");
            continue;
        }
        if (std::string p = kind.problem(*w, row); !p.empty())
            problems.push_back(name + ": " + p);
    }
    return problems;
}

} // namespace binding

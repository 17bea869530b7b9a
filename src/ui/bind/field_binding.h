#pragma once
// The walk of a page's binding table: one fill copies each row's field into
// its widget, one store copies each widget back into its field, and one check
// compares the table with the page's widgets and the record. Rules beyond a
// conversion live in small named functions beside each page's table.
//
// A value that its widget cannot show (between steps, outside the range,
// between items or bands, a partial mask, a text longer than the edit) stays
// as stored until the operator changes that widget, unless the row says the
// read-back writes its field whole (Row::rewrites).

#include "ui/bind/field_row.h"

#include <span>
#include <string>
#include <vector>

class QWidget;

namespace binding {

// Copies every row's field into its widget, with the widget's signals blocked.
void fill(QWidget& page, std::span<const Row> rows, std::span<const uint8_t> record);
// Copies every row's widget into its field, except a value that the widget
// could not show and the operator has not changed since, and an address edit
// whose text is no address (shown as invalid; an empty edit stores 0).
void store(const QWidget& page, std::span<const Row> rows, std::span<uint8_t> record);
// After a read-back: each widget whose value the record's validation changed
// shows what is stored. A value kept as stored, an address edit showing an
// invalid address and the edit the operator is typing in are left alone.
void show_stored(QWidget& page, std::span<const Row> rows, std::span<const uint8_t> record);
// The same for one row's widget, also while it has the focus.
void show_stored_row(QWidget& w, const Row& row, std::span<const uint8_t> record);

// What is wrong with a table against its page and record: a widget missing or
// of the wrong kind, a field outside the record, a range, step, length or item
// list that differs from the row or does not fit the field. Empty when sound.
std::vector<std::string> check_rows(const QWidget& page, std::span<const Row> rows, size_t record_size);

// The operator chose the widget's value (an item, even the one shown): the
// next store writes it, though a fill could not show the stored value.
void forget_unshown(QWidget& w);

// An address edit whose text is no address.
void show_invalid(QWidget& w, bool invalid);
bool shows_invalid(const QWidget& w);

} // namespace binding

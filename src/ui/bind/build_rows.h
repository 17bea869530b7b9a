#pragma once
// Widgets built from binding rows: the row's object name, range, step, items,
// length and validator are set from the row, so each is written once. Hand
// layout around the built widgets (group boxes, columns) is ordinary Qt code.

#include "ui/bind/field_row.h"

#include <functional>
#include <span>

class QFormLayout;
class QWidget;

namespace binding {

// The row's widget, a child of `parent`.
QWidget* build(const Row& row, QWidget* parent);

// Every row's widget, a child of `parent`, in a form in table order: each
// widget beside its label, a check box on a line of its own with the label as
// its text. The form is not yet installed on any widget.
QFormLayout* build_form(std::span<const Row> rows, QWidget* parent);

// Connects each row's widget (found under `page`) to `handler` through its
// user-action signal: clicked (check boxes), activated (combos), textEdited
// (edits), itemChanged (check lists), valueChanged (spin boxes, sliders).
// Fills block those signals; a rule that sets a spin box or slider from a
// handler does so under a QSignalBlocker. Nothing `handler` throws leaves it.
void connect_rows(QWidget& page, std::span<const Row> rows, std::function<void(QWidget& sender)> handler);

} // namespace binding

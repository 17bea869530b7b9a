#pragma once
// What each kind of row does with its widget: build it, recognise it, show a
// field in it, write it back, name what the operator changes, find what does
// not match the row, and connect its user-action signal. The walks of
// field_binding.cpp and build_rows.cpp go through this table only.

#include "ui/bind/field_row.h"

#include <QVariant>

#include <functional>
#include <span>
#include <string>

class QWidget;

namespace binding::detail {

struct KindOps {
    const char* widget_class; // named in the check's messages
    QWidget* (*build)(const Row& row, QWidget* parent);
    bool (*matches)(const QWidget& w);
    // Shows the field. True when the item shown is to be written back even
    // though it does not stand for the stored value (a written fallback).
    bool (*show)(QWidget& w, const Row& row, std::span<const uint8_t> record);
    // Writes the widget into the field; `commit` is false for the fill's trial.
    void (*write)(QWidget& w, const Row& row, std::span<uint8_t> record, bool commit);
    // What the operator changes; a null variant where the kind keeps its own marks.
    QVariant (*state)(const QWidget& w);
    // The widget against the row, and the row against its field; empty when sound.
    std::string (*problem)(const QWidget& w, const Row& row);
    void (*connect)(QWidget& w, std::function<void()> handler);
};

const KindOps& ops(Kind kind);

// Whether the field can hold the value.
bool fits(const Field& f, int64_t v);

} // namespace binding::detail

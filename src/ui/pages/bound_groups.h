#pragma once
// Group boxes of bound rows: a page lays its table out in titled groups, each
// a form of the rows it names, in the order it names them.

#include "ui/bind/field_row.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>

class QFormLayout;
class QGroupBox;
class QPushButton;

namespace qdeck {

// A group box titled `title` holding a form of the named rows of `rows`.
QGroupBox* bound_group(QWidget* parent, const char* object_name, const QString& title,
                       std::span<const binding::Row> rows, std::initializer_list<const char*> names);

// The form inside a group that bound_group built, for extra lines.
QFormLayout* form_of(QGroupBox* group);

// A button on a last line of the group's form, at its own width on the left.
QPushButton* group_button(QGroupBox* group, const char* object_name, const QString& caption);

// A widget of a page by its name; a missing one is a fault of the page's build.
template <class W>
W* child(const QWidget& page, const char* name)
{
    if (auto* w = page.findChild<W*>(QString::fromLatin1(name)))
        return w;
    throw std::logic_error(std::string("no widget ") + name);
}

template <class T>
std::span<uint8_t> record_bytes(T& rec)
{
    return {reinterpret_cast<uint8_t*>(&rec), sizeof rec};
}

} // namespace qdeck

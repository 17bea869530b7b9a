/*
 * Builds form-layout group boxes from binding rows. bound_group builds only the named rows, in the
 * order of the names, and throws logic_error on a name missing from the rows. form_of and
 * group_button expect the group's layout to be the QFormLayout that bound_group set.
 */
#include "ui/pages/bound_groups.h"

#include "ui/bind/build_rows.h"
#include "ui/bind/widget_helpers.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

#include <cstring>

namespace qdeck {

QGroupBox* bound_group(QWidget* parent, const char* object_name, const QString& title,
                       std::span<const binding::Row> rows, std::initializer_list<const char*> names)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QString::fromLatin1(object_name));
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    for (const char* name : names) {
        const binding::Row* found = nullptr;
        for (const binding::Row& row : rows)
            if (std::strcmp(row.widget, name) == 0)
                found = &row;
        if (!found)
            throw std::logic_error(std::string("no row ") + name);
        QWidget* w = binding::build(*found, group);
        // Check rows carry their own caption, so they take the whole form row with no label.
        if (found->kind == binding::Kind::check)
            form->addRow(w);
        else
            form->addRow(QString::fromLatin1(found->label), w);
    }
    return group;
}

// Null when the group's layout is not a QFormLayout.
QFormLayout* form_of(QGroupBox* group) { return qobject_cast<QFormLayout*>(group->layout()); }

QPushButton* group_button(QGroupBox* group, const char* object_name, const QString& caption)
{
    auto* button = binding::make<QPushButton>(group, object_name, caption);
    auto* line = new QHBoxLayout;
    line->addWidget(button);
    // The stretch keeps the button at its size hint on the left.
    line->addStretch(1);
    form_of(group)->addRow(line);
    return button;
}

} // namespace qdeck

/*
 * Fills a drop-down list with each choice's value and detail, stores the bare value as the item's
 * data, and reads that value back from the selection.
 */
#include "ui/dialogs/choice_list.h"

#include <QComboBox>

void fill_choices(QComboBox& box, const std::vector<platform::ChoiceItem>& items, const std::string& current)
{
    box.clear();
    int selected = 0;
    for (const platform::ChoiceItem& item : items) {
        const QString value = QString::fromStdString(item.value);
        const QString shown = item.detail.empty() ? value : value + "    " + QString::fromStdString(item.detail);
        // With duplicate values the last match is selected; with no match the first entry stays
        // selected.
        if (item.value == current)
            selected = box.count();
        box.addItem(shown, value);
    }
    // An empty list gets index -1, which chosen_value turns into "".
    box.setCurrentIndex(items.empty() ? -1 : selected);
}

std::string chosen_value(const QComboBox& box)
{
    return box.currentIndex() < 0 ? std::string() : box.currentData().toString().toStdString();
}

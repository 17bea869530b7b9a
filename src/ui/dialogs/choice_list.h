#pragma once
// A selection dialog's drop-down list: each entry shows its value with its
// detail beside it, and keeps the bare value as its data.

#include "platform/prompts.h"

#include <string>
#include <vector>

class QComboBox;

// Fills `box` and selects the entry whose value is `current`, else the first.
void fill_choices(QComboBox& box, const std::vector<platform::ChoiceItem>& items, const std::string& current);
// The selected entry's value; "" when the list is empty.
std::string chosen_value(const QComboBox& box);

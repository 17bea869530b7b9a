#pragma once
// The serial port selection: shown when a port must open without a COM number.

#include "platform/prompts.h"

#include <QDialog>
#include <cstdint>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

class TComSelectForm : public QDialog {
public:
    explicit TComSelectForm(const platform::ComSelectRequest& request, QWidget* parent = nullptr);

    // The chosen entry ("COM5"), "" when the list is empty.
    std::string SelectedValue() const;
    uint16_t SelectedComNum() const;

    QLabel* Label1;
    QLabel* Label2;
    QFrame* Bevel1;
    QComboBox* PortsComboBox;
    QPushButton* OkBtn;
    QPushButton* AbortBtn;
};

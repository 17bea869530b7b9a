#pragma once
// The device selection: a modem line of the telephony layer or a serial port
// used directly ("Direct to COM<n>").

#include "platform/prompts.h"
#include "platform/selection_values.h"

#include <QDialog>
#include <cstdint>
#include <string>

class QComboBox;
class QPushButton;

class TDeviceSelectionForm : public QDialog {
public:
    explicit TDeviceSelectionForm(const platform::DeviceSelectRequest& request, QWidget* parent = nullptr);

    void dsfOkBitBtnClick();
    void dsfCancelBitBtnClick();

    // Set by OK: the chosen entry and what it means.
    int SelectionKind = platform::kSelectTapiLine;
    uint16_t ComNumber = 0;
    std::string DeviceName;

    QComboBox* dsfComboBox;
    QPushButton* dsfOkBitBtn;
    QPushButton* dsfCancelBitBtn;
};

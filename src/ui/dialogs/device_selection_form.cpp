/*
 * Builds the device selection dialog: a drop-down filled from the request's devices with the
 * current device selected, and OK and Cancel buttons. OK parses the chosen value into DeviceName,
 * SelectionKind and ComNumber, which the caller reads after the dialog is accepted. DeviceName
 * starts as the request's current device and keeps that value after a cancel.
 */
#include "ui/dialogs/device_selection_form.h"

#include "ui/dialogs/choice_list.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TDeviceSelectionForm::TDeviceSelectionForm(const platform::DeviceSelectRequest& request, QWidget* parent)
    : QDialog(parent), DeviceName(request.current)
{
    setWindowTitle("Device Selection");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dsfComboBox = new QComboBox(this);
    dsfComboBox->setObjectName("dsfComboBox");
    // AdjustToContents lets the list widen to its longest entry, value and detail included.
    dsfComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fill_choices(*dsfComboBox, request.devices, request.current);
    dsfOkBitBtn = new QPushButton("OK", this);
    dsfOkBitBtn->setObjectName("dsfOkBitBtn");
    dsfOkBitBtn->setDefault(true);
    dsfCancelBitBtn = new QPushButton("Cancel", this);
    dsfCancelBitBtn->setObjectName("dsfCancelBitBtn");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(dsfOkBitBtn);
    buttons->addWidget(dsfCancelBitBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dsfComboBox);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(dsfOkBitBtn, &QPushButton::clicked, this, [this] { dsfOkBitBtnClick(); });
    connect(dsfCancelBitBtn, &QPushButton::clicked, this, [this] { dsfCancelBitBtnClick(); });
}

void TDeviceSelectionForm::dsfOkBitBtnClick()
{
    const std::string value = chosen_value(*dsfComboBox);
    // OK with nothing to choose is a cancel.
    if (value.empty()) {
        reject();
        return;
    }
    // The fields are set only here, so after a reject SelectionKind and ComNumber keep their
    // earlier values.
    const platform::DeviceChoice choice = platform::parse_device_choice(value);
    DeviceName = choice.device_name;
    SelectionKind = choice.kind;
    ComNumber = choice.com_number;
    accept();
}

// Cancel rejects without touching the fields.
void TDeviceSelectionForm::dsfCancelBitBtnClick() { reject(); }

/*
 * Builds the serial port dialog: two labels, a sunken divider, the port list filled from the
 * request, and OK and Cancel buttons. The caller reads SelectedValue or SelectedComNum after the
 * dialog is accepted. The COM number comes from the chosen text through platform::com_number_of.
 */
#include "ui/dialogs/com_select_form.h"

#include "platform/selection_values.h"
#include "ui/dialogs/choice_list.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TComSelectForm::TComSelectForm(const platform::ComSelectRequest& request, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Select Port");
    // The fixed-size hint, together with the SetFixedSize constraint below, keeps the operator
    // from resizing the dialog.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    Label1 = new QLabel("The configured serial port is not valid.", this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel("Please choose another port.", this);
    Label2->setObjectName("Label2");
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    PortsComboBox = new QComboBox(this);
    PortsComboBox->setObjectName("PortsComboBox");
    // No current value is passed, so no entry matches and the first port is selected.
    fill_choices(*PortsComboBox, request.ports, {});
    OkBtn = new QPushButton("OK", this);
    OkBtn->setObjectName("OkBtn");
    // As the default button, OK is pressed by Enter.
    OkBtn->setDefault(true);
    AbortBtn = new QPushButton("Cancel", this);
    AbortBtn->setObjectName("AbortBtn");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(AbortBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Bevel1);
    layout->addWidget(PortsComboBox);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog's size follow the layout's size hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // OK with nothing to choose is a cancel.
    connect(OkBtn, &QPushButton::clicked, this, [this] { SelectedValue().empty() ? reject() : accept(); });
    // Cancel rejects the dialog without any check.
    connect(AbortBtn, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TComSelectForm::SelectedValue() const { return chosen_value(*PortsComboBox); }

uint16_t TComSelectForm::SelectedComNum() const { return platform::com_number_of(SelectedValue()); }

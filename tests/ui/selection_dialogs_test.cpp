// The port and device selection dialogs as widgets: names, captions, what each
// entry shows and what the dialog returns.

#include "support/qt_app.h"
#include "ui/dialogs/com_select_form.h"
#include "ui/dialogs/device_selection_form.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(ComSelectForm, ShowsPathsBesideTheNumbersAndReturnsTheNumber)
{
    testsupport::qt_app();
    // Each entry is a port name paired with its device path. The list shows both, and the form
    // returns the number from the name.
    TComSelectForm form({{{"COM1", "/dev/ttyS0"}, {"COM12", "/dev/ttyUSB3"}}});
    EXPECT_EQ(form.windowTitle(), "Select Port");
    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text(), "The configured serial port is not valid.");
    EXPECT_EQ(form.findChild<QLabel*>("Label2")->text(), "Please choose another port.");
    ASSERT_NE(form.findChild<QFrame*>("Bevel1"), nullptr);
    auto* ok = form.findChild<QPushButton*>("OkBtn");
    auto* abort = form.findChild<QPushButton*>("AbortBtn");
    auto* box = form.findChild<QComboBox*>("PortsComboBox");
    ASSERT_TRUE(ok && abort && box);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(abort->text(), "Cancel");
    ASSERT_EQ(box->count(), 2);
    EXPECT_TRUE(box->itemText(1).contains("COM12"));
    EXPECT_TRUE(box->itemText(1).contains("/dev/ttyUSB3"));
    // The first entry, "COM1", is selected by default, so its number 1 is returned before any
    // change.
    EXPECT_EQ(form.SelectedComNum(), 1) << "the first entry is selected";
    box->setCurrentIndex(1);
    EXPECT_EQ(form.SelectedValue(), "COM12");
    // The number is taken from the whole name after COM: "COM12" gives 12, not 1.
    EXPECT_EQ(form.SelectedComNum(), 12);
    ok->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(ComSelectForm, OkOnAnEmptyListIsACancel)
{
    testsupport::qt_app();
    // With no entries, OK ends the dialog as rejected and the selected number is 0.
    TComSelectForm form({});
    form.findChild<QPushButton*>("OkBtn")->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.SelectedComNum(), 0);
}

TEST(DeviceSelectionForm, ModemLinesAndPortsAndWhatOkMakesOfThem)
{
    testsupport::qt_app();
    // Each entry is a display name with a path, and the modem line's path is empty. The second
    // member is the current device, which selects entry 1 when the form opens.
    const platform::DeviceSelectRequest request{
        {{"Modem on /dev/ttyUSB0", ""}, {"Direct to COM12", "/dev/ttyUSB3"}, {"Direct to COM1", "/dev/ttyS0"}},
        "Direct to COM12"};
    struct Case {
        int index; // -1: keep the preselected entry
        int kind;
        uint16_t com;
        const char* name;
    };
    // Index -1 keeps entry 1. A modem line gives the TAPI kind with com 0, and a direct entry
    // gives the COM number taken from its name.
    const Case cases[] = {
        {-1, platform::kSelectDirectCom, 12, "Direct to COM12"},
        {0, platform::kSelectTapiLine, 0, "Modem on /dev/ttyUSB0"},
        {2, platform::kSelectDirectCom, 1, "Direct to COM1"},
    };
    for (const Case& c : cases) {
        TDeviceSelectionForm form(request);
        EXPECT_EQ(form.windowTitle(), "Device Selection");
        auto* box = form.findChild<QComboBox*>("dsfComboBox");
        auto* ok = form.findChild<QPushButton*>("dsfOkBitBtn");
        ASSERT_TRUE(box && ok && form.findChild<QPushButton*>("dsfCancelBitBtn"));
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(box->currentIndex(), 1) << "the current device is preselected";
        EXPECT_TRUE(box->itemText(1).contains("/dev/ttyUSB3"));
        // The index is changed before OK, so the result reflects the combo box at the moment of
        // the click.
        if (c.index >= 0)
            box->setCurrentIndex(c.index);
        ok->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.SelectionKind, c.kind) << c.name;
        EXPECT_EQ(form.ComNumber, c.com) << c.name;
        EXPECT_EQ(form.DeviceName, c.name);
    }
}

TEST(DeviceSelectionForm, CancelAndOkOnAnEmptyListReturnNothing)
{
    testsupport::qt_app();
    // OK on an empty list is rejected even though a current device name is given. Cancel is
    // rejected on a list that has an entry.
    TDeviceSelectionForm empty({{}, "Modem on /dev/ttyUSB0"});
    empty.findChild<QPushButton*>("dsfOkBitBtn")->click();
    EXPECT_EQ(empty.result(), QDialog::Rejected);

    TDeviceSelectionForm form({{{"Modem on /dev/ttyUSB0", ""}}, ""});
    auto* cancel = form.findChild<QPushButton*>("dsfCancelBitBtn");
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

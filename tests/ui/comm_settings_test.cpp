// The main page's communication settings: fill, read-back into the main
// record, and the choice of medium through the port-type panel and the
// device selection.

#include "ui_fixture.h"

#include "config/main_config.h"
#include "link/comm_medium.h"
#include "support/fake_prompts.h"
#include "support/pty_pair.h"
#include "ui/bind/field_binding.h"
#include "util/quor_utils_text.h"
#include "ui/qdeck.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QValidator>

#include <cstring>

using namespace uitest;
using QdeckDialog::Part;

namespace {

class CommSettings : public WindowTest {
protected:
    static auto& main() { return config::working_config().main; }
    // Answers the port-type panel once it shows: 0 serial or modem, 1 Ethernet, -1 closes it.
    void answer_port_type(int choice)
    {
        QTimer::singleShot(0, [this, choice] {
            auto& d = w->wait_dialog();
            EXPECT_TRUE(d.shown(Part::port_type_panel));
            EXPECT_FALSE(w->pgcMain->isEnabled());
            if (choice < 0) {
                d.close(); // the window frame's close
                return;
            }
            d.set_radComSel_index(choice);
            d.btnComSel->click();
        });
    }
    void choose(const std::string& medium)
    {
        answer_port_type(medium == qdeck::kEthernetMedium ? 1 : 0);
        main_widget<QPushButton>("btn_select_comm_dev").click();
    }
    QLineEdit& edit(const char* name) const { return main_widget<QLineEdit>(name); }
};

TEST_F(CommSettings, ReadBackMarksTheMainRecordButNotTheUploadIndicator)
{
    main().modified = false;
    w->state().config_changed = false;
    edit("edit_comm_ip").setText("10.1.2.3");
    edit("edit_comm_tel_num").setText("5551234");
    main_widget<QSpinBox>("spin_comm_tcp_port").setValue(4000);
    main_page().store_comm_settings();
    EXPECT_TRUE(main().modified);
    EXPECT_TRUE(w->state().config_changed);
    EXPECT_FALSE(w->state().changed_indicator_shown());
    const uint16_t port = main().rec.tcp_port;
    EXPECT_EQ(port, 4000);
    EXPECT_EQ(record_text::peek(main().rec.phone_number), "5551234");
    EXPECT_EQ(w->link().settings.ip_text, "10.1.2.3");
    EXPECT_EQ(w->link().settings.tcp_port, 4000);

    // Nothing changes while a query runs.
    main().modified = false;
    w->state().query_in_progress = true;
    main_widget<QSpinBox>("spin_comm_tcp_port").setValue(4001);
    main_page().store_comm_settings();
    EXPECT_FALSE(main().modified);
    w->state().query_in_progress = false;
}

// The link goes where the record says: an address the record refused, or a
// port it would store otherwise, is never what the page shows as valid.
TEST_F(CommSettings, WhatTheAddressAndPortShowIsWhatIsStoredAndUsed)
{
    auto& ip = edit("edit_comm_ip");
    auto& port = main_widget<QSpinBox>("spin_comm_tcp_port");
    int at = 0;
    for (const char* typed : {"localhost", "10.0.0.1.5", "1234", "10..1"}) {
        QString text = typed;
        EXPECT_EQ(ip.validator()->validate(text, at), QValidator::Invalid) << typed;
    }
    ip.setText("10.1.2.3");
    port.setValue(4000);
    main_page().store_comm_settings();

    // A host name put there by other means than typing is refused and shown so.
    ip.setText("localhost");
    main_page().store_comm_settings();
    EXPECT_EQ(QuorUtils::ip_to_text(main().rec.ip_address), "10.1.2.3");
    EXPECT_TRUE(binding::shows_invalid(ip));
    EXPECT_EQ(w->link().settings.ip_text, "10.1.2.3");
    ip.setText("10.1.2");
    main_page().store_comm_settings();
    EXPECT_EQ(w->link().settings.ip_text, "10.1.2.3");

    port.setValue(0);
    EXPECT_EQ(port.value(), 1);
    EXPECT_EQ(main().rec.tcp_port, 1);
    EXPECT_EQ(w->link().settings.tcp_port, 1);
}

TEST_F(CommSettings, ForgettingThePasswordClearsAllOfIt)
{
    auto& remember = main_widget<QCheckBox>("cb_remember_password");
    remember.setChecked(true);
    edit("edit_comm_password").setText("secret-password-long");
    main_page().store_comm_settings();
    EXPECT_EQ(record_text::peek(main().rec.password), "secret-password-long");
    const uint16_t flags = main().rec.flags;
    EXPECT_EQ(flags & 1, 1);

    remember.click(); // unticked by the operator
    uint8_t password[sizeof main().rec.password];
    std::memcpy(password, main().rec.password, sizeof password);
    EXPECT_TRUE(std::all_of(std::begin(password), std::end(password), [](uint8_t b) { return b == 0; }));
    const uint16_t cleared = main().rec.flags;
    EXPECT_EQ(cleared & 1, 0);

    // A refill shows no password for a site that does not remember it.
    main_page().show_comm_settings();
    EXPECT_TRUE(edit("edit_comm_password").text().isEmpty());
    EXPECT_FALSE(remember.isChecked());
}

// A password the site does not remember lives only in its edit: leaving the
// edit keeps it there, and it is the one the logon uses.
TEST_F(CommSettings, APasswordNotRememberedStaysInItsEditForTheLogon)
{
    ASSERT_FALSE(main_widget<QCheckBox>("cb_remember_password").isChecked());
    QLineEdit& password = edit("edit_comm_password");
    password.setText("Quartermaster");
    emit password.editingFinished(); // the operator leaves the edit
    EXPECT_EQ(password.text(), "Quartermaster");
    EXPECT_EQ(w->comm_password(), "Quartermaster");
    EXPECT_TRUE(record_text::peek(main().rec.password).empty()) << "not remembered: not stored";
}

TEST_F(CommSettings, TheChosenMediumDrivesTheLinkAndTheRecord)
{
    testsupport::PtyPair line;
    fs::create_directories(home.file("ports"));
    fs::create_symlink(line.slave_path(), home.file("ports/COM5"));
    testsupport::FakePrompts prompts;
    auto& link = w->link();

    main().modified = false;
    w->state().config_changed = false;
    choose(qdeck::kEthernetMedium);
    EXPECT_EQ(edit("edit_comm_device").text(), qdeck::kEthernetMedium);
    EXPECT_TRUE(link.state.tcp_link);
    EXPECT_EQ(record_text::peek(main().rec.comm_device), qdeck::kEthernetMedium);
    EXPECT_TRUE(main().modified);
    EXPECT_TRUE(w->state().config_changed);
    EXPECT_FALSE(w->state().changed_indicator_shown());
    EXPECT_FALSE(w->wait_dialog().showing());
    EXPECT_TRUE(w->pgcMain->isEnabled());

    prompts.expect_device_selection("Direct to COM5");
    choose("serial");
    EXPECT_EQ(edit("edit_comm_device").text(), "Direct to COM5");
    EXPECT_FALSE(link.state.tcp_link);
    EXPECT_FALSE(link.state.modem_link);
    EXPECT_EQ(link.com232.ComNumber(), 5);
    const uint16_t com = main().rec.com_port;
    EXPECT_EQ(com, 5);
    EXPECT_EQ(record_text::peek(main().rec.comm_device), "Direct to COM5");
}

// An address still being typed is no address: the stored one stays, and the
// edit shows that it is invalid; an emptied edit stores no address.
TEST_F(CommSettings, AnIncompleteAddressKeepsTheStoredOne)
{
    auto& ip = edit("edit_comm_ip");
    const auto stored = [] {
        const uint32_t address = main().rec.ip_address;
        return QuorUtils::ip_to_text(address);
    };
    ip.setText("10.1.2.3");
    main_page().store_comm_settings();
    ASSERT_EQ(stored(), "10.1.2.3");
    ip.setText("192.168.1");
    main_page().store_comm_settings();
    EXPECT_EQ(stored(), "10.1.2.3");
    EXPECT_TRUE(binding::shows_invalid(ip));
    ip.clear();
    main_page().store_comm_settings();
    EXPECT_EQ(stored(), "0.0.0.0");
    EXPECT_FALSE(binding::shows_invalid(ip));
}

// A cancelled device choice or a closed panel leaves the medium shown, and the
// link flags follow it.
TEST_F(CommSettings, ARefusedChoiceKeepsTheMediumShown)
{
    testsupport::FakePrompts prompts;
    auto& link = w->link();
    choose(qdeck::kEthernetMedium);
    ASSERT_TRUE(link.state.tcp_link);
    main().modified = false;

    prompts.expect_device_selection("");
    choose("serial");
    EXPECT_EQ(edit("edit_comm_device").text(), qdeck::kEthernetMedium);
    EXPECT_TRUE(link.state.tcp_link);
    EXPECT_FALSE(main().modified);

    prompts.expect_device_selection("Direct to COM31"); // not offered: refused
    choose("serial");
    EXPECT_TRUE(link.state.tcp_link);

    answer_port_type(-1); // the panel closed: not accepted, and no device selection
    main_widget<QPushButton>("btn_select_comm_dev").click();
    EXPECT_EQ(edit("edit_comm_device").text(), qdeck::kEthernetMedium);
    EXPECT_TRUE(link.state.tcp_link);
    EXPECT_FALSE(w->wait_dialog().showing());
    EXPECT_EQ(prompts.pending(), 0u);
}

TEST_F(CommSettings, TheStoredMediumIsTheLinksAfterASiteSwitch)
{
    record_text::set(main().rec.comm_device, "Direct to COM7");
    w->init_main_display(false);
    EXPECT_EQ(edit("edit_comm_device").text(), "Direct to COM7");
    EXPECT_EQ(w->link().com232.ComNumber(), 7);
    EXPECT_FALSE(w->link().state.tcp_link);
}

} // namespace

// An address edit that shows no address (red): the uploads and the connect that
// would use it refuse, naming the field and its page; nothing reaches the
// device and the changed indicator stays.

#include "device_window_fixture.h"

#include "support/fake_prompts.h"
#include "support/simdevice/sim_device.h"
#include "ui/address_fields.h"
#include "ui/bind/field_binding.h"
#include "ui/qdeck.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace uitest;
using platform::PromptAnswer;

namespace {

class AddressRefusal : public UploadReadyWindowTest {
protected:
    // Types over the edit as the operator does.
    void type(const char* page, const char* field, const char* text)
    {
        auto& edit = page_widget<QLineEdit>(*w, page, field);
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromLatin1(text));
    }
};

TEST_F(AddressRefusal, EachUseRefusesWhileItsFieldIsInvalid)
{
    struct Case {
        const char* name;
        const char* field_page;
        const char* field;
        const char* button_page;
        const char* button;
        const char* names; // what the box says
    };
    const Case cases[] = {
        {"connect", "tab_main", "edit_comm_ip", "tab_main", "btn_connect", "\"IP Address\" field on the Main page"},
        {"upload by its connect", "tab_main", "edit_comm_ip", "tab_main", "btn_program_config",
         "\"IP Address\" field on the Main page"},
        {"IP settings", "tab_network", "edit_endec_gateway", "tab_network", "btnBurnIP",
         "\"Gateway\" field on the Interfaces page"},
        {"upload of the network", "tab_network", "edit_endec_ip_mask", "tab_main", "btn_program_config",
         "\"Subnet Mask\" field on the Interfaces page"},
        {"upload of SNTP", "tab_network", "edit_ntp_ip2", "tab_main", "btn_program_config",
         "\"Secondary NTP Server\" field on the Interfaces page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& edit = page_widget<QLineEdit>(*w, c.field_page, c.field);
        const QString sound = edit.text();
        type(c.field_page, c.field, "10.1.2");
        ASSERT_TRUE(binding::shows_invalid(edit));
        device.model().clear_requests();
        const int connections = device.tcp_connections();
        {
            testsupport::FakePrompts prompts;
            prompts.expect_message(PromptAnswer::ok, std::string(qdeck::kInvalidAddressTitle), c.names);
            page_widget<QPushButton>(*w, c.button_page, c.button).click();
        }
        EXPECT_TRUE(device.model().requests().empty());
        EXPECT_EQ(device.tcp_connections(), connections) << "nothing was connected";
        EXPECT_FALSE(w->link().state.connected);
        EXPECT_TRUE(w->state().changed_indicator_shown());
        EXPECT_TRUE(w->pgcMain->isEnabled());
        type(c.field_page, c.field, sound.toLatin1().constData());
        EXPECT_FALSE(binding::shows_invalid(edit));
    }
    // Corrected, the connect goes out again.
    testsupport::FakePrompts prompts;
    page_widget<QPushButton>(*w, "tab_main", "btn_connect").click();
    EXPECT_TRUE(w->link().state.connected);
}

// A field that an action does not send does not stop it: the IP settings leave SNTP alone.
TEST_F(AddressRefusal, AFieldTheUploadDoesNotSendDoesNotStopIt)
{
    type("tab_network", "edit_endec_ip", "10.1.1.5");
    type("tab_network", "edit_endec_ip_mask", "255.255.255.0");
    type("tab_network", "edit_ntp_ip1", "10.1");
    device.model().clear_requests();
    testsupport::FakePrompts prompts;
    page_widget<QPushButton>(*w, "tab_network", "btnBurnIP").click();
    EXPECT_FALSE(device.model().requests().empty());
}

} // namespace

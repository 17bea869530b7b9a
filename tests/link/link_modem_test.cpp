// The modem medium: a call through the fake Hayes modem to the simulated
// device's serial line; busy, cancel, hang-up and the number check.
#include "link_fixture.h"

#include "ports/pk_tutil.h"
#include "support/fake_modem.h"

#include <chrono>
#include <fstream>

namespace linktest {
namespace {

using testsupport::FakeModem;

// Made first and gone last: the telephony layer is unloaded after the link's device.
struct ModemParts {
    ModemParts() { PkTUtil::UnloadTapi(); }
    ~ModemParts() { PkTUtil::UnloadTapi(); }
    FakeModem modem;
};

class ModemLinkTest : public ModemParts, public LinkTest {
public:
    ModemLinkTest()
    {
        std::ofstream(home.file("modems")) << modem.device_path() << "\n";
        // The layer reads the modem list when it loads: at the first dial, now.
        PkTUtil::UnloadTapi();
        link.state.modem_link = true;
        link.settings.phone = "5551234";
        window.receive = true;
    }
    ~ModemLinkTest() override { link.click_disconnect(); }

    void answer(FakeModem::Answer a)
    {
        FakeModem::Script s;
        s.answer = a;
        modem.on_number("5551234", {s});
    }
    bool heard(const std::string& text) const
    {
        for (const auto& l : window.lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ModemLinkTest, CallConnectsPingsAndReadsTheDevice)
{
    FakeModem::Script s;
    s.remote = device.open_serial();
    modem.on_number("5551234", {s});
    link.ConnectClick();
    ASSERT_TRUE(link.state.connected);
    EXPECT_EQ(link.mdm.Tag, 1);
    EXPECT_TRUE(link.state.board_checked);
    EXPECT_EQ(window.status(), "MODEM Connected at 33600 BAUD");
    EXPECT_TRUE(heard("MODEM Connected at 33600"));
    EXPECT_EQ(window.waits, std::vector<std::string>{"... Wait a Moment ...\nMODEM Dialing ... 5551234"});
    EXPECT_FALSE(window.dialog);
    const uint32_t main_version = config::working_config().board_info.rec.main_version;
    EXPECT_EQ(main_version, 0x60061u);

    // A transaction over the call stamps the idle close, as over TCP.
    link.idle_stamp = 0;
    EXPECT_EQ(link.transact(ping(), 0, 0, 2000), Bytes{coms::ACK});
    EXPECT_NE(link.idle_stamp, 0u);

    // A second connect while the call is up does nothing.
    window.waits.clear();
    link.ConnectClick();
    EXPECT_TRUE(window.waits.empty());

    link.click_disconnect();
    EXPECT_TRUE(platform::wait_until([&] { return !link.com232.Open() && link.mdm.Tag == 0; }, 5000));
    EXPECT_FALSE(link.state.connected);
    EXPECT_FALSE(link.state.board_checked);
    EXPECT_EQ(link.mdm.Tag, 0);
    EXPECT_TRUE(modem.wait_for([&] { return !modem.carrier(); }));
}

TEST_F(ModemLinkTest, BusyLineEndsTheDialWaitAtOnce)
{
    answer(FakeModem::Answer::busy);
    const auto start = std::chrono::steady_clock::now();
    link.ConnectClick();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_FALSE(link.state.connected);
    EXPECT_EQ(link.state.last_result, coms::kConnectFailed);
    EXPECT_EQ(window.status(), "MODEM Error, Not Connected");
    EXPECT_TRUE(heard("Call disconnected (Line was Busy)"));

    EXPECT_FALSE(window.dialog);
    EXPECT_TRUE(window.pages);
    EXPECT_NE(coms::error_text(link.state.last_result, link.state).find("MODEM Port"), std::string::npos);
}

TEST_F(ModemLinkTest, CancelWhileDiallingHangsUp)
{
    answer(FakeModem::Answer::never);
    window.dialog = false;
    std::chrono::steady_clock::time_point cancelled{};
    when([&] { return !modem.dialled().empty(); },
         [&] {
             cancelled = std::chrono::steady_clock::now();
             link.cancel_wait();
         });
    link.ConnectClick();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(5000));
    EXPECT_FALSE(link.state.connected);
    EXPECT_EQ(modem.commands().back(), "ATH");
    EXPECT_FALSE(link.mdm.CallActive());
}

TEST_F(ModemLinkTest, ShortTelephoneNumberIsRefused)
{
    link.settings.phone = "555123";
    expect_boxes({""});
    link.ConnectClick();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].second, "No valid phone number configured");
    EXPECT_TRUE(modem.dialled().empty());
}

// The far end hangs up during an exchange: the call is gone, and so is the link.
TEST_F(ModemLinkTest, RemoteHangUpClearsTheLink)
{
    FakeModem::Script s;
    s.remote = device.open_serial();
    modem.on_number("5551234", {s});
    link.ConnectClick();
    ASSERT_TRUE(link.state.connected);
    modem.hang_up_remote();
    EXPECT_TRUE(platform::wait_until([&] { return !link.state.connected; }, 5000));
    EXPECT_FALSE(link.state.board_checked);
    // Inside an operation a dropped call is not redialled for each block.
    const auto op = link.guard.begin();
    modem.wait_for([&] { return !modem.carrier(); });
    const size_t dials = modem.dialled().size();
    EXPECT_TRUE(link.transact(ping(), 1, 0, 2000).empty());
    EXPECT_EQ(modem.dialled().size(), dials);
}

// The call's port is lost (a modem pulled out), then the call ends: the link
// is gone, and the next connect dials again instead of doing nothing.
TEST_F(ModemLinkTest, ALostPortEndsTheLinkAndTheNextConnectDials)
{
    FakeModem::Script s;
    s.remote = device.open_serial();
    modem.on_number("5551234", {s, s});
    link.ConnectClick();
    ASSERT_TRUE(link.state.connected);
    link.close_com232();
    EXPECT_EQ(link.mdm.Tag, 0);
    EXPECT_FALSE(link.state.connected);
    modem.hang_up_remote();
    ASSERT_TRUE(platform::wait_until([&] { return !link.mdm.CallActive(); }, 5000));
    const size_t dials = modem.dialled().size();
    link.ConnectClick();
    EXPECT_GT(modem.dialled().size(), dials);
}

} // namespace
} // namespace linktest

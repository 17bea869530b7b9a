// The medium a stored text names, and the link flags it selects.

#include "link_fixture.h"

#include "link/comm_medium.h"

namespace linktest {
namespace {

using qdeck::MediumKind;

// Ethernet texts select TCP and modem device names select the modem; the port number is read from
// the two characters after "COM", so "COM123" gives 12, while 40, 0, a missing number or a
// non-digit fall back to port 1.
TEST(CommMedium, TextsSelectTheirMedium)
{
    struct Case {
        const char* text;
        MediumKind kind;
        int com;
        const char* device;
    };
    const Case cases[] = {
        {"Ethernet TCP Port", MediumKind::tcp, 1, ""},
        {"Our Ethernet", MediumKind::tcp, 1, ""},
        {"Direct to COM7", MediumKind::serial, 7, ""},
        {"Direct to COM32", MediumKind::serial, 32, ""},
        {"Direct to COM40", MediumKind::serial, 1, ""},
        {"Direct to COM0", MediumKind::serial, 1, ""},
        {"Direct to COM", MediumKind::serial, 1, ""},
        {"Direct to COMx5", MediumKind::serial, 1, ""},
        {"Direct to COM123", MediumKind::serial, 12, ""}, // two characters name the port
        {"USR 56K Faxmodem", MediumKind::modem, 1, "USR 56K Faxmodem"},
        {"", MediumKind::none, 1, ""},
    };
    for (const auto& c : cases) {
        const qdeck::MediumChoice m = qdeck::parse_medium(c.text);
        EXPECT_EQ(m.kind, c.kind) << c.text;
        EXPECT_EQ(m.com_number, c.com) << c.text;
        EXPECT_EQ(m.device, c.device) << c.text;
    }
}

// One link serves all cases, so each case also proves that apply_medium clears the flags an
// earlier medium set; TAPI mode is on only for the modem.
TEST(CommMedium, EachMediumSetsOnlyItsOwnFlags)
{
    testsupport::qt_app();
    testsupport::FakePrompts prompts;
    RecordingWindow window;
    qdeck::DeviceLink link(window, window);
    struct Case {
        const char* text;
        bool tcp, modem;
        uint16_t com;
        PkPort::TTapiMode mode;
        const char* device;
    };
    const Case cases[] = {
        {"USR 56K Faxmodem", false, true, 1, PkPort::tmOn, "USR 56K Faxmodem"},
        {"Direct to COM9", false, false, 9, PkPort::tmOff, ""},
        {"Ethernet TCP Port", true, false, 1, PkPort::tmOff, ""},
        {"", false, false, 1, PkPort::tmOff, ""},
    };
    for (const auto& c : cases) {
        // Cleared before each case so the check below proves apply_medium sets it.
        link.state.binary_protocol = false;
        qdeck::apply_medium(link, qdeck::parse_medium(c.text));
        EXPECT_EQ(link.state.tcp_link, c.tcp) << c.text;
        EXPECT_EQ(link.state.modem_link, c.modem) << c.text;
        EXPECT_TRUE(link.state.binary_protocol) << c.text;
        EXPECT_EQ(link.com232.ComNumber(), c.com) << c.text;
        EXPECT_EQ(link.com232.TapiMode(), c.mode) << c.text;
        EXPECT_EQ(link.mdm.SelectedDevice(), c.device) << c.text;
    }
}

} // namespace
} // namespace linktest

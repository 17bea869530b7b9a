// What the port and device selections list and what a choice does to the
// serial port, answered through the scripted prompts.

#include "modem_bench.h"
#include "platform/com_path.h"
#include "ports/pk_except.h"
#include "support/fake_prompts.h"

#include <filesystem>
#include <gtest/gtest.h>

using platform::ChoiceItem;
using porttest::Events;
using porttest::ModemBench;
using testsupport::FakePrompts;
namespace fs = std::filesystem;

namespace {

// The kernel's tty list as the test wants it (restored afterwards).
struct TtyClass {
    // Creates the folder and points ComPath at it as the tty class folder; the destructor points
    // it back at an empty path.
    explicit TtyClass(const std::string& folder) : folder(folder)
    {
        fs::create_directories(folder);
        ComPath::SetTtyClassFolder(folder);
    }
    ~TtyClass() { ComPath::SetTtyClassFolder(""); }
    // Adds one tty entry with the given type number; in the first port test ttyS0 with type 4 is
    // offered as COM1 and ttyS1 with type 0 is left out.
    void uart(const char* name, int type)
    {
        fs::create_directories(folder + "/" + name);
        std::ofstream(folder + "/" + name + "/type") << type << "\n";
    }
    std::string folder;
};

// Keeps only each offered choice's value and detail, so a listing compares against a plain vector
// of pairs.
std::vector<std::pair<std::string, std::string>> listed(const std::vector<ChoiceItem>& items)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const ChoiceItem& i : items)
        out.emplace_back(i.value, i.detail);
    return out;
}

using Listing = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST(PortSelection, ListsThePresentPortsWithTheirPathsAndOpensTheChosenOne)
{
    ModemBench b;
    TtyClass ttys(b.home.file("sys"));
    ttys.uart("ttyS0", 4);
    ttys.uart("ttyS1", 0);
    testsupport::PtyPair line;
    fs::create_directories(b.home.file("ports"));
    // COM5 is offered through the data folder's link, with the link's target as its detail, next
    // to the tty entry.
    fs::create_symlink(line.slave_path(), b.home.file("ports/COM5"));
    FakePrompts prompts;
    prompts.expect_com_selection("COM5");

    // Prompting is on only here, so SetOpen asks the scripted prompt, which answers COM5, and
    // opens that port.
    b.port.SetPromptForPort(true);
    b.port.SetOpen(true);
    EXPECT_TRUE(b.port.Open());
    EXPECT_EQ(b.port.ComNumber(), 5);
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(listed(prompts.calls()[0].com.ports),
              (Listing{{"COM1", "/dev/ttyS0"}, {"COM5", line.slave_path()}}));
    b.port.SetOpen(false);
}

TEST(PortSelection, AnEmptyListOrACancelLeavesThePortWithoutANumber)
{
    ModemBench b;
    TtyClass ttys(b.home.file("sys"));
    FakePrompts prompts;
    // The first answer is empty and the second names a port that is not offered; each leaves the
    // port without a number, so SetOpen throws both times.
    prompts.expect_com_selection("").expect_com_selection("COM7"); // not offered: no choice
    b.port.SetPromptForPort(true);
    EXPECT_THROW(b.port.SetOpen(true), PkExcept::ENoPortSelected);
    EXPECT_THROW(b.port.SetOpen(true), PkExcept::ENoPortSelected);
    ASSERT_EQ(prompts.calls().size(), 2u);
    // No tty entry was made, so the first prompt had nothing to offer.
    EXPECT_TRUE(prompts.calls()[0].com.ports.empty());
    EXPECT_EQ(b.port.ComNumber(), 0);
}

TEST(DeviceSelection, ListsModemLinesThenPortsAndSetsThePortsMode)
{
    ModemBench b;
    TtyClass ttys(b.home.file("sys"));
    ttys.uart("ttyS2", 4);
    // Two modem lines; the second carries a field after a bar, which the listing leaves out,
    // showing only its path.
    std::ofstream(b.home.file("modems")) << b.modem.device_path() << "\n/dev/ttyQ9|ATX3\n";
    const std::string modem = "Modem on " + b.modem.device_path();
    auto& device = b.make_device();
    FakePrompts prompts;
    prompts.expect_device_selection(modem)
        .expect_device_selection("Direct to COM3")
        .expect_device_selection("")
        .expect_device_selection("Direct to COM9"); // not offered

    // Trace: the first answer picks the fake modem (result 1, TAPI mode on); the second picks COM3
    // from ttyS2 (result 1, mode off, number 3) while SelectedDevice keeps the modem; the empty
    // answer and the unoffered name each return 2 and change nothing.
    EXPECT_EQ(device.SelectDevice(), 1);
    EXPECT_EQ(device.SelectedDevice(), modem);
    EXPECT_EQ(b.port.TapiMode(), PkPort::tmOn);
    EXPECT_EQ(device.SelectDevice(), 1);
    EXPECT_EQ(b.port.TapiMode(), PkPort::tmOff);
    EXPECT_EQ(b.port.ComNumber(), 3);
    EXPECT_EQ(device.SelectedDevice(), modem) << "the modem stays remembered";
    EXPECT_EQ(device.SelectDevice(), 2);
    EXPECT_EQ(device.SelectDevice(), 2);
    EXPECT_EQ(b.port.TapiMode(), PkPort::tmOff);
    EXPECT_EQ(b.port.ComNumber(), 3);

    ASSERT_EQ(prompts.calls().size(), 4u);
    EXPECT_EQ(listed(prompts.calls()[0].device.devices),
              (Listing{{modem, ""}, {"Modem on /dev/ttyQ9", ""}, {"Direct to COM3", "/dev/ttyS2"}}));
    // Each prompt gets the last choice as current, even the direct port, although SelectedDevice
    // kept the modem.
    EXPECT_EQ(prompts.calls()[0].device.current, "");
    EXPECT_EQ(prompts.calls()[1].device.current, modem);
    EXPECT_EQ(prompts.calls()[2].device.current, "Direct to COM3");
}

TEST(DeviceSelection, WithoutModemsOnlyPortsAreListed)
{
    ModemBench b;
    TtyClass ttys(b.home.file("sys"));
    ttys.uart("ttyS0", 4);
    auto& device = b.make_device();
    // With ShowPorts set and no modems file, the listing holds the one direct port; the empty
    // answer returns 2.
    device.ShowPorts = true;
    FakePrompts prompts;
    prompts.expect_device_selection("");
    EXPECT_EQ(device.SelectDevice(), 2);
    EXPECT_EQ(listed(prompts.calls()[0].device.devices), (Listing{{"Direct to COM1", "/dev/ttyS0"}}));
}

TEST(DeviceSelection, DiallingWithSeveralLinesAndNoneChosenAsksForAModemLine)
{
    ModemBench b;
    TtyClass ttys(b.home.file("sys"));
    ttys.uart("ttyS0", 4);
    std::ofstream(b.home.file("modems")) << b.modem.device_path() << "\n/dev/ttyQ9\n";
    const std::string modem = "Modem on " + b.modem.device_path();
    // The fake modem answers this number with a default-built script; the second dial connects
    // with it.
    b.modem.on_number("5550100", {testsupport::FakeModem::Script{}});
    auto& device = b.make_device();
    FakePrompts prompts;
    // Two modem lines and none chosen make Dial prompt: the empty answer fails the dial with
    // -13930, and the modem named in the second prompt is dialled and connects.
    prompts.expect_device_selection("").expect_device_selection(modem);

    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(1)) << b.story();
    EXPECT_EQ(b.events, (Events{"fail"}));
    EXPECT_EQ(device.FailureCode(), -13930);
    EXPECT_EQ(device.FailureCodeMsg(device.FailureCode()), "No TAPI device selected");
    EXPECT_EQ(listed(prompts.calls()[0].device.devices), (Listing{{modem, ""}, {"Modem on /dev/ttyQ9", ""}}))
        << "modem lines only";

    b.events.clear();
    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(2)) << b.story();
    EXPECT_EQ(b.events, (Events{"port open", "connect"}));
    EXPECT_EQ(device.SelectedDevice(), modem);
    // Ends the connected call before the bench's destructor releases the device.
    device.CancelCall();
}

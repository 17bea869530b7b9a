// The modem device over the AT telephony layer and the fake Hayes modem: calls
// that connect and carry the simulated device's link, every refusal, cancels,
// hang-ups from either end, redials and the numbers refused before dialling.

#include "modem_bench.h"
#include "platform/telephony_at.h"
#include "ports/pk_except.h"
#include "support/fake_prompts.h"
#include "support/simdevice/sim_device.h"
#include "support/simdevice/sim_peer.h"
#include "util/quor_utils_file.h"

#include <QSettings>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <stdexcept>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace platform::tapi;
using porttest::Events;
using porttest::ModemBench;
using testsupport::FakeModem;

namespace {

// Builds a dial script that sets only the remote the fake modem links to and leaves the answer at
// the Script default; the tests use it for calls that connect, and the first test passes the
// simulated device's serial endpoint so the call carries that device's link.
FakeModem::Script connect_to(const std::string& remote = {})
{
    FakeModem::Script s;
    s.remote = remote;
    return s;
}

// Builds a dial script that sets only how the fake modem answers the number, for refusals and for
// calls that never answer.
FakeModem::Script answer(FakeModem::Answer a)
{
    FakeModem::Script s;
    s.answer = a;
    return s;
}

// Lets posted events that should not come have their chance.
void settle() { platform::pause_with_events(150); }

} // namespace

TEST(ModemDevice, DialsConnectsAndCarriesTheDeviceLinkUntilCancelled)
{
    ModemBench b;
    simdevice::SimDevice sim;
    // The script is registered under the bare digits while Dial is given "(555) 123-4"; the
    // dialled list checked below shows the punctuation is stripped before dialling, so "(555)
    // 123-4" becomes "5551234".
    b.modem.on_number("5551234", {connect_to(sim.open_serial())});
    b.list_modem();
    auto& device = b.make_device();
    // Both values are captured inside the connect handler, so they show the device's state at the
    // moment of connect rather than after it.
    int rate_at_connect = -1;
    bool port_open_at_connect = false;
    device.OnTapiConnect = [&](auto& d) {
        b.events.push_back("connect");
        rate_at_connect = d.BPSRate();
        port_open_at_connect = b.port.Open();
    };
    std::string received;
    b.port.SetOnTriggerAvail([&](PkPort::TPkCustomComPort& p, uint16_t) {
        while (p.CharReady())
            received += p.GetChar();
    });
    // With no call yet the rate is 0, and after the cancel below it returns to 0.
    EXPECT_EQ(device.BPSRate(), 0);

    device.Dial("(555) 123-4");
    // Two events are awaited: the port opening and then the connect.
    ASSERT_TRUE(b.wait_events(2)) << b.story();
    EXPECT_EQ(b.events, (Events{"port open", "connect"}));
    EXPECT_EQ(rate_at_connect, 33600);
    EXPECT_TRUE(port_open_at_connect);
    EXPECT_EQ(b.port.TapiMode(), PkPort::tmOn);
    EXPECT_EQ(device.SelectedDevice(), "Modem on " + b.modem.device_path());
    EXPECT_EQ(b.port.Dispatcher()->DeviceName, device.SelectedDevice());
    EXPECT_EQ(b.modem.dialled(), (std::vector<std::string>{"5551234"}));
    // Only one initialisation string precedes the dial because the modem accepted the first; the
    // dial uses the ATDT form followed by the cleaned digits.
    const std::vector<std::string> sent = b.modem.commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], kInitStrings[0]);
    EXPECT_EQ(sent[1], "ATDT5551234");

    // The serial port now carries the link to the device.
    b.port.PutString(simdevice::ascii_request("PING"));
    // Waits up to 5000 ms while events are processed, so the trigger handler can collect the
    // simulated device's reply.
    ASSERT_TRUE(platform::wait_until([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(received, "\x06");

    // Cancelling a connected call adds only "port close"; the equality check after settle() shows
    // no "fail" is reported.
    device.CancelCall();
    ASSERT_TRUE(b.wait_events(3)) << b.story();
    settle();
    EXPECT_EQ(b.events, (Events{"port open", "connect", "port close"})) << "a connected call is no failure";
    EXPECT_FALSE(b.port.Open());
    // After the close the port no longer holds the handle it was handed.
    EXPECT_EQ(b.port.HandedOverHandle, -1);
    EXPECT_FALSE(b.modem.carrier());
    // At least one DTR drop and no escape sequence means dropping DTR alone ended the connection.
    EXPECT_GE(b.modem.dtr_drops(), 1);
    EXPECT_EQ(b.modem.escapes(), 0) << "the DTR drop was enough";
    EXPECT_EQ(device.BPSRate(), 0);
}

TEST(ModemDevice, EachRefusalFailsWithItsCodeAndText)
{
    enum class Setup { answer, dial_time_out, silent_modem, device_held };
    struct Row {
        const char* name;
        Setup setup;
        FakeModem::Answer answer;
        int32_t code;
        const char* text;
    };
    // Each row gives the setup, the answer the fake modem gives to the number, and the failure
    // code and text the device must report.
    const Row rows[] = {
        {"busy", Setup::answer, FakeModem::Answer::busy, 0x20, "Call disconnected (Line was Busy)"},
        {"no carrier", Setup::answer, FakeModem::Answer::no_carrier, 0x800, "Call disconnected (Reason Unavailable)"},
        {"no dial tone", Setup::answer, FakeModem::Answer::no_dialtone, 0x1000, "Call disconnected (No Dialtone)"},
        {"no answer", Setup::answer, FakeModem::Answer::no_answer, 0x40, "Call disconnected (No Answer by Remote)"},
        {"error", Setup::answer, FakeModem::Answer::error, 0x80, "Call disconnected (Invalid Destination Address)"},
        {"dial time-out", Setup::dial_time_out, FakeModem::Answer::never, 0x40,
         "Call disconnected (No Answer by Remote)"},
        {"silent modem", Setup::silent_modem, FakeModem::Answer::connect, LINEERR_DIALFAILED, "Dial failed"},
        {"device held by another program", Setup::device_held, FakeModem::Answer::connect, LINEERR_INUSE,
         "Device busy: another program (such as the desktop's modem manager) holds the modem"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh bench for every row, so no modem state, lock or event carries over between rows.
        ModemBench b;
        b.modem.on_number("5550100", {answer(row.answer)});
        b.list_modem();
        auto& device = b.make_device();
        int held = -1;
        switch (row.setup) {
        case Setup::answer:
            break;
        // Nothing is needed before dialling here; the clock jump is made after Dial returns.
        case Setup::dial_time_out:
            break;
        case Setup::silent_modem:
            // A muted modem takes bytes but never replies. jump_when advances the test clock by
            // the reply time-out once the modem has received any byte, so the wait for a reply
            // expires without real waiting.
            b.modem.set_mute(true);
            b.jump_when([&] { return b.modem.bytes_received() > 0; }, AtModemTelephony::kReplyTimeoutMs);
            break;
        case Setup::device_held:
            // Another descriptor takes an exclusive, non-blocking flock on the modem device before
            // dialling, so the device's own attempt finds the modem held and reports
            // LINEERR_INUSE.
            held = ::open(b.modem.device_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
            break;
        }
        device.Dial("555-0100");
        // The modem has the number once Dial returns; its answer is due no more.
        if (row.setup == Setup::dial_time_out)
            b.clock.jump(AtModemTelephony::kDialTimeoutMs);
        // Whatever the refusal, exactly one "fail" event comes; the port stays closed, the modem
        // has no carrier and no call is active.
        ASSERT_TRUE(b.wait_events(1)) << b.story();
        settle();
        EXPECT_EQ(b.events, (Events{"fail"}));
        EXPECT_EQ(device.FailureCode(), row.code);
        EXPECT_EQ(device.FailureCodeMsg(device.FailureCode()), row.text);
        EXPECT_FALSE(b.port.Open());
        EXPECT_FALSE(b.modem.carrier());
        EXPECT_FALSE(device.CallActive());
        // Releases the lock taken for the held-device row.
        if (held >= 0)
            ::close(held);
    }
}

TEST(ModemDevice, CancelWhileDiallingEndsTheDiallingAsAFailure)
{
    ModemBench b;
    // The modem never answers, so the call remains in the dialling stage when it is cancelled.
    b.modem.on_number("5550100", {answer(FakeModem::Answer::never)});
    b.list_modem();
    auto& device = b.make_device();
    device.Dial("5550100");
    // Waits until the modem has recorded the number, so the cancel meets the dialling and not the
    // initialisation.
    ASSERT_TRUE(b.modem.wait_for([&] { return b.modem.dialled().size() == 1; }));
    device.CancelCall();
    ASSERT_TRUE(b.wait_events(1)) << b.story();
    settle();
    EXPECT_EQ(b.events, (Events{"fail"}));
    // The cancel ends the dialling by sending ATH to the modem.
    EXPECT_EQ(b.modem.commands().back(), "ATH");
    EXPECT_FALSE(device.CallActive());
    // A modem that took nothing more would otherwise hold the close of its line.
    EXPECT_GE(b.modem.output_discards(), 1);
    // A second cancel finds no call, so the event count stays at one.
    device.CancelCall(); // nothing left to end: no second report
    settle();
    EXPECT_EQ(b.events.size(), 1u);
}

TEST(ModemDevice, ModemThatAnswersAsTheDiallingIsCancelledIsHungUp)
{
    ModemBench b;
    b.modem.on_number("5550100", {connect_to()});
    // The extra initialisation string makes the modem ignore DTR, so the hang-up has to go through
    // the escape sequence.
    b.list_modem("\tAT&D0"); // DTR ignored: only the escape sequence ends a connection
    auto& device = b.make_device();
    device.Dial("5550100");
    // The modem connects while the program is not looking; the cancel meets its CONNECT.
    ASSERT_TRUE(b.modem.wait_for([&] { return b.modem.online(); }));
    device.CancelCall();
    // Allows up to 20000 ms for the single "fail" event.
    ASSERT_TRUE(b.wait_events(1, 20000)) << b.story();
    settle();
    EXPECT_EQ(b.events, (Events{"fail"}));
    EXPECT_FALSE(b.modem.carrier()) << b.story();
    // Exactly one escape sequence was needed to take the connected modem offline.
    EXPECT_EQ(b.modem.escapes(), 1);
    EXPECT_FALSE(b.port.Open());
}

TEST(ModemDevice, RemoteHangUpClosesThePortWithoutAFailure)
{
    ModemBench b;
    b.modem.on_number("5550100", {connect_to()});
    b.list_modem();
    auto& device = b.make_device();
    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(2)) << b.story();
    // The far end hangs up; the device closes the port and reports no "fail".
    b.modem.hang_up_remote();
    ASSERT_TRUE(b.wait_events(3)) << b.story();
    settle();
    EXPECT_EQ(b.events, (Events{"port open", "connect", "port close"}));
    EXPECT_FALSE(b.port.Open());
    // The failure code still records the normal disconnect mode, even though no failure event was
    // raised.
    EXPECT_EQ(device.FailureCode(), int32_t(LINEDISCONNECTMODE_NORMAL));
}

TEST(ModemDevice, ModemThatIgnoresDtrIsHungUpByTheEscapeSequence)
{
    ModemBench b;
    b.modem.on_number("5550100", {connect_to()});
    b.list_modem("\tAT&D0"); // the line's own initialisation: DTR ignored
    auto& device = b.make_device();
    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(2)) << b.story();
    device.CancelCall();
    ASSERT_TRUE(b.wait_events(3)) << b.story();
    EXPECT_EQ(b.events, (Events{"port open", "connect", "port close"}));
    EXPECT_EQ(b.modem.escapes(), 1);
    // After the escape sequence the last command is ATH, and the carrier is gone.
    EXPECT_EQ(b.modem.commands().back(), "ATH");
    EXPECT_FALSE(b.modem.carrier());
    const std::vector<std::string> sent = b.modem.commands();
    // The line's own initialisation string is sent second, right after the first standard string
    // and before the dial.
    EXPECT_EQ(sent[1], "AT&D0");
}

TEST(ModemDevice, RefusedInitialisationFallsBackToTheNextString)
{
    ModemBench b;
    // Refusing X4 and X3 makes the first two initialisation strings fail, as the sent list shows:
    // three strings, then the dial.
    b.modem.refuse("X4");
    b.modem.refuse("X3");
    b.modem.on_number("5550100", {connect_to()});
    b.list_modem();
    auto& device = b.make_device();
    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(2)) << b.story();
    const std::vector<std::string> sent = b.modem.commands();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], kInitStrings[0]);
    EXPECT_EQ(sent[1], kInitStrings[1]);
    EXPECT_EQ(sent[2], kInitStrings[2]);
    EXPECT_EQ(sent[3], "ATDT5550100");

    // A modem that refuses every one cannot dial.
    ModemBench all;
    // Refusing ATE0 refuses every initialisation string; five commands reach the modem, none of
    // them a dial, and the call fails with LINEERR_DIALFAILED.
    all.modem.refuse("ATE0");
    all.list_modem();
    all.make_device().Dial("5550100");
    ASSERT_TRUE(all.wait_events(1)) << all.story();
    EXPECT_EQ(all.events, (Events{"fail"}));
    EXPECT_EQ(all.device->FailureCode(), LINEERR_DIALFAILED);
    EXPECT_EQ(all.modem.commands().size(), 5u);
    EXPECT_TRUE(all.modem.dialled().empty());
}

TEST(ModemDevice, RedialsAfterABusyLineWithoutWaitingWhenTheWaitIsZero)
{
    ModemBench b;
    // The scripts are used in order for each dial of the number: busy first, then a connect.
    b.modem.on_number("5550100", {answer(FakeModem::Answer::busy), connect_to()});
    b.list_modem();
    auto& device = b.make_device();
    // Two attempts with no wait: the busy first attempt is followed at once by a second that
    // connects, and Attempt() reports 2.
    device.MaxAttempts = 2;
    device.RetryWait = 0;
    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(2, 5000)) << b.story();
    EXPECT_EQ(b.events, (Events{"port open", "connect"}));
    EXPECT_EQ(b.modem.dialled().size(), 2u);
    EXPECT_EQ(device.Attempt(), 2);
    device.CancelCall();
    ASSERT_TRUE(b.wait_events(3)) << b.story();
}

TEST(ModemDevice, GivesUpAfterTheLastAttemptCountingDownBetween)
{
    ModemBench b;
    b.modem.on_number("5550100", {answer(FakeModem::Answer::busy), connect_to()});
    // This number has only a busy answer, yet it is dialled twice, so both attempts meet busy.
    b.modem.on_number("5550199", {answer(FakeModem::Answer::busy)});
    b.list_modem();
    auto& device = b.make_device();
    device.MaxAttempts = 2;
    // Only the smDevice status texts are collected; with RetryWait 2 exactly one countdown text,
    // for 1 second, is expected between the two attempts.
    device.RetryWait = 2;
    std::vector<std::string> waits;
    device.OnTapiStatus = [&](auto&, bool, bool, int32_t, int32_t message, int32_t p1, int32_t p2, int32_t) {
        if (message == PkTapi::smDevice)
            waits.push_back(PkTapi::TapiStatusText(message, uint32_t(p1), uint32_t(p2)));
    };
    device.Dial("5550199");
    // A second Dial during the wait to redial throws ETapiBusy, because the line still counts as
    // in use.
    EXPECT_THROW(device.Dial("5550199"), PkExcept::ETapiBusy) << "waiting to redial is no idle line";
    ASSERT_TRUE(b.wait_events(1)) << b.story();
    settle();
    EXPECT_EQ(b.events, (Events{"fail"}));
    EXPECT_EQ(b.modem.dialled().size(), 2u);
    EXPECT_EQ(waits, (std::vector<std::string>{"Waiting for retry in 1 seconds"}));
    EXPECT_EQ(device.FailureCode(), 0x20);

    // Each call starts with a clean failure code.
    b.events.clear();
    // With one attempt, the first dial meets busy and fails with the busy code; the next dial
    // connects and the code is back to 0, so each Dial clears the previous failure.
    device.MaxAttempts = 1;
    device.Dial("5550100"); // busy first
    ASSERT_TRUE(b.wait_events(1)) << b.story();
    EXPECT_EQ(device.FailureCode(), 0x20);
    b.events.clear();
    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(2)) << b.story();
    EXPECT_EQ(b.events, (Events{"port open", "connect"}));
    EXPECT_EQ(device.FailureCode(), 0);
}

TEST(ModemDevice, AStatusOrLogHandlerThatThrowsLeavesTheCallToEnd)
{
    ModemBench b;
    b.modem.on_number("5550100", {answer(FakeModem::Answer::busy), connect_to()});
    b.list_modem();
    auto& device = b.make_device();
    // Both handlers throw on every call; the dial must still fail with the busy code, leave no
    // active call, and let the next dial connect and be cancelled normally.
    device.OnTapiStatus = [](auto&, bool, bool, int32_t, int32_t, int32_t, int32_t, int32_t) {
        throw std::runtime_error("status display gone");
    };
    device.OnTapiLog = [](auto&, PkTapi::TTapiLogCode) { throw std::runtime_error("log full"); };
    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(1)) << b.story();
    EXPECT_EQ(b.events, (Events{"fail"}));
    EXPECT_EQ(device.FailureCode(), 0x20);
    EXPECT_FALSE(device.CallActive());
    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(3)) << b.story();
    EXPECT_EQ(b.events, (Events{"fail", "port open", "connect"}));
    device.CancelCall();
    ASSERT_TRUE(b.wait_events(4)) << b.story();
    EXPECT_EQ(b.events.back(), "port close");
}

TEST(ModemDevice, NumbersThatCouldCommandTheModemAreRefusedBeforeAnythingIsSent)
{
    ModemBench b;
    b.list_modem();
    auto& device = b.make_device();
    // Each number carries a carriage return, line feed, semicolon, escape sequence or AT prefix;
    // each is refused with LINEERR_DIALFAILED before a byte is sent, as the zero byte count after
    // settle() shows.
    for (const char* number : {"555\r1234", "555;1234", "+++", "5551234+++ATH", "555\n1234", "ATD5551234"}) {
        SCOPED_TRACE(number);
        b.events.clear();
        device.Dial(number);
        ASSERT_TRUE(b.wait_events(1)) << b.story();
        EXPECT_EQ(b.events, (Events{"fail"}));
        EXPECT_EQ(device.FailureCode(), LINEERR_DIALFAILED);
        EXPECT_EQ(device.FailureCodeMsg(device.FailureCode()), "Dial failed");
    }
    settle();
    EXPECT_EQ(b.modem.bytes_received(), 0u);

    // Without a failure handler the refusal is raised.
    device.OnTapiFail = nullptr;
    EXPECT_THROW(device.Dial("555;1234"), PkExcept::ETapiCallUnavail);
}

TEST(ModemDevice, WithoutModemsTheFailureComesAtDialAndNoDialogIsShown)
{
    ModemBench b; // no modems file
    // The fake prompts are in place to show that neither making the device nor dialling asks the
    // user anything.
    testsupport::FakePrompts prompts; // nothing may be asked
    auto& device = b.make_device();
    EXPECT_TRUE(device.DeviceList().empty());
    device.Dial("5551234");
    ASSERT_TRUE(b.wait_events(1)) << b.story();
    EXPECT_EQ(b.events, (Events{"fail"}));
    // With no modem listed, the failure is kLoadFailed, reported at Dial and not when the device
    // is made.
    EXPECT_EQ(device.FailureCode(), kLoadFailed);
    EXPECT_EQ(device.FailureCodeMsg(device.FailureCode()), "Failed to find/load TAPI.DLL");

    device.OnTapiFail = nullptr;
    EXPECT_THROW(device.Dial("5551234"), PkExcept::ETapiLoadFail);
}

TEST(ModemDevice, DialChecksThePortFirst)
{
    ModemBench b;
    b.list_modem();
    auto& device = b.make_device();
    // With TAPI mode off, Dial throws ETapiNotSet; with the port removed, it throws
    // EPortNotAssigned. Neither case raises an event.
    b.port.SetTapiMode(PkPort::tmOff);
    EXPECT_THROW(device.Dial("5551234"), PkExcept::ETapiNotSet);
    b.port.SetTapiMode(PkPort::tmAuto);
    device.SetComPort(nullptr);
    EXPECT_THROW(device.Dial("5551234"), PkExcept::EPortNotAssigned);
    EXPECT_TRUE(b.events.empty());
}

TEST(ModemDevice, TextsOfFailureCodes)
{
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {1, "Call disconnected (Normal Hangup by Remote)"},
        {4, "Call disconnected (Remote Rejected Call)"},
        {0, "Call disconnected (Reason Unspecified)"},
        {int32_t(0x80000008), "Dial failed"},
        {LINEERR_OPERATIONFAILED, "Operation failed"},
        {LINEERR_REINIT, "Reinit failed"},
        {-13930, "No TAPI device selected"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PkTapi::FailureCodeText(c.code), c.text) << c.code;
    // A line error maps to a library code, while kLoadFailed passes through LibraryCode unchanged.
    EXPECT_EQ(PkTapi::LibraryCode(LINEERR_REINIT), -13882);
    EXPECT_EQ(PkTapi::LibraryCode(kLoadFailed), kLoadFailed);
}

TEST(ModemDevice, DestroyingTheDeviceHangsUpItsCall)
{
    ModemBench b;
    b.modem.on_number("5550100", {connect_to()});
    b.list_modem();
    b.make_device().Dial("5550100");
    ASSERT_TRUE(b.wait_events(2)) << b.story();
    // Destroying the device while connected closes the port at once; the carrier drop is awaited,
    // and no event follows, since the device is gone.
    b.device.reset();
    EXPECT_FALSE(b.port.Open());
    EXPECT_TRUE(b.modem.wait_for([&] { return !b.modem.carrier(); }));
    settle();
    EXPECT_EQ(b.events, (Events{"port open", "connect"})) << "a device that has gone reports nothing";
}

TEST(ModemDevice, KeepsItsHandleInTheDataFolderAndWritesTheCallHistoryThere)
{
    ModemBench b;
    b.list_modem();
    auto& device = b.make_device();
    // The key is "TAPI/$" followed by the process id as eight upper-case hex digits; for example,
    // pid 1234 gives "TAPI/$000004D2". It is present while the device exists and removed once it
    // is destroyed.
    const QString key = QString::asprintf("TAPI/$%08X", unsigned(::getpid()));
    {
        QSettings settings(QString::fromStdString(b.home.file("pkit_tapi.ini")), QSettings::IniFormat);
        EXPECT_TRUE(settings.contains(key));
    }
    PkTapi::TPkTapiLog history;
    history.TapiDevice = &device;
    device.TapiLog = &history;
    // The semicolon makes this number a refused dial, so the history records a failed call.
    device.Dial("555;0100");
    ASSERT_TRUE(b.wait_events(1)) << b.story();
    // The history is detached before the device is destroyed; the expected lines include a final "
    // dial failed" after the blank line that follows "call finished".
    device.TapiLog = nullptr;
    b.device.reset();
    QSettings settings(QString::fromStdString(b.home.file("pkit_tapi.ini")), QSettings::IniFormat);
    EXPECT_FALSE(settings.contains(key));

    std::ifstream in(b.home.file("PKITTAPI.HIS"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.empty() ? line : line.substr(line.find(" : ") + 3));
    EXPECT_EQ(lines, (std::vector<std::string>{"call started", "  dialing 555;0100", "  dial failed", "  dropped",
                                               "call finished", "", "  dial failed"}));
}

// A line of the call history that does not reach its file is raised to the
// caller, and the device's own call goes on.
TEST(ModemDevice, ACallHistoryLineThatCannotBeWrittenIsRaised)
{
    ModemBench b;
    b.list_modem();
    auto& device = b.make_device();
    PkTapi::TPkTapiLog history;
    history.TapiDevice = &device;
    struct Case {
        const char* what;
        std::function<void()> make;             // set up before the line is written
        std::optional<QuorUtils::FileOp> fails; // the file operation that fails
    };
    const std::string file = b.home.file("PKITTAPI.HIS");
    // The three cases are: a directory in the way with no injected fault, a write that fails with
    // ENOSPC, and an fsync that fails with ENOSPC.
    const Case cases[] = {
        {"a folder at its name", [&] { std::filesystem::create_directory(file); }, std::nullopt},
        {"a full disk", [] {}, QuorUtils::FileOp::write},
        {"a failed flush", [] {}, QuorUtils::FileOp::fsync},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, such as the directory, before this case is set up.
        std::filesystem::remove_all(file);
        c.make();
        // The fault hook returns ENOSPC only for the operation that matches the case; with nullopt
        // no operation matches, so only the directory causes the failure.
        QuorUtils::ScopedFileFaults faults([&](QuorUtils::FileOp op) { return op == c.fails ? ENOSPC : 0; });
        EXPECT_THROW(history.UpdateLog(PkTapi::ltapiCallStart), PkExcept::EInOutError);
    }
    std::filesystem::remove_all(file);
    // With nothing in the way and no faults, the same write succeeds and creates the history file.
    history.UpdateLog(PkTapi::ltapiCallStart);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));

    // Through the device, the failure is reported and the call still runs to its end.
    std::filesystem::remove_all(file);
    // With a directory blocking the file, a dial through the device still ends with its single
    // "fail" event and no active call.
    std::filesystem::create_directory(file);
    device.TapiLog = &history;
    device.Dial("5550100");
    ASSERT_TRUE(b.wait_events(1)) << b.story();
    device.TapiLog = nullptr;
    EXPECT_FALSE(device.CallActive());
}

TEST(ModemDevice, LoadedTakesTheOwnersPortAndMakesItAModemPort)
{
    ModemBench b;
    QObject owner;
    auto* port = new PkPort::TPkComPort(&owner);
    auto* device = new PkTapi::TPkTapiDevice(&owner);
    EXPECT_EQ(port->TapiMode(), PkPort::tmAuto);
    // Loaded finds the port that shares the device's owner, takes it as its port and switches the
    // port from automatic to on.
    device->Loaded();
    EXPECT_EQ(device->ComPort(), port);
    EXPECT_EQ(port->TapiMode(), PkPort::tmOn);
    // Deleting the port clears the device's reference to it.
    delete port;
    EXPECT_EQ(device->ComPort(), nullptr) << "a port that has gone is forgotten";
}

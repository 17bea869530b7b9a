/*
 * Drives the serial port component on COM5 against the fixture's pseudo-terminal, where the test
 * plays the device on the master side. The tests cover raw line settings, byte transparency, long
 * streams both ways, hang-ups and output held by XOff, open and close cycles including closes and
 * reopens from inside handlers, locks, error classes, flow and RS-485 settings, triggers, tracing
 * and logging, loading, and lines handed over by a modem call. Waits turn the event loop through
 * receive, settles or platform::wait_until, so handlers and triggers are delivered while the test
 * waits.
 */
#include "platform/clock.h"
#include "platform/com_path.h"
#include "ports/pk_except.h"
#include "serial_port_fixture.h"

#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace PkPort;
using porttest::SerialPortTest;

TEST_F(SerialPortTest, OpensRawWithTheLineSettingsAndChangesThemWhileOpen)
{
    int opened = 0;
    port.OnPortOpen = [&](TPkCustomComPort&) { ++opened; };
    port.SetOpen(true);
    // Opening an open port again does not reopen it: OnPortOpen counts one.
    port.SetOpen(true);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(port.PortState(), psOpen);
    // The slave's termios show the port opened raw: no canonical input, echo, signals, output
    // processing, CR/NL mapping or XON, with 8 data bits at 9600.
    termios t = pty.slave_settings();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IXON), 0u);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    // Baud and stop bits changed while open reach the terminal at once, as the second read of the
    // settings shows.
    port.SetBaud(19200);
    port.SetStopBits(2);
    port.SetParity(pEven); // a pseudo-terminal ignores parity; the call is tolerated
    t = pty.slave_settings();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
}

TEST_F(SerialPortTest, EveryByteValueRoundTripsUnchanged)
{
    port.SetOpen(true);
    const std::string bytes = all_byte_values();
    // All 256 byte values go each way, so a byte mapped, dropped or taken as a control character
    // shows as a mismatch.
    ASSERT_TRUE(pty.write(bytes));
    ASSERT_TRUE(receive(256));
    EXPECT_EQ(received, bytes);
    port.PutString(bytes);
    const auto echoed = pty.read(256);
    EXPECT_EQ(std::string(echoed.begin(), echoed.end()), bytes);
}

TEST_F(SerialPortTest, ALongStreamArrivesCompleteAndInOrder)
{
    port.SetOpen(true);
    std::string stream;
    // The step of 7 plus a drift every 251 bytes makes a dropped or repeated block break the order
    // check.
    for (int i = 0; i < 200000; ++i)
        stream += char((i * 7 + i / 251) & 0xFF);
    // The device writes on its own thread with a 10 s limit while this thread turns the loop for
    // up to 20 s.
    std::thread device([&] { EXPECT_TRUE(pty.write(stream, 10000)); });
    EXPECT_TRUE(platform::wait_until([&] { return received.size() >= stream.size(); }, 20000));
    device.join();
    EXPECT_EQ(received.size(), stream.size());
    // EXPECT_TRUE on == reports only the outcome, not two 200000-byte strings.
    EXPECT_TRUE(received == stream);

    // and the other way, in pieces that fit the output buffer; an output
    // buffer trigger tells when there is room again
    std::string sent;
    // The master side is drained on its own thread while this one writes, so the pseudo-terminal
    // does not fill and stall the port's output.
    std::thread reader([&] {
        auto got = pty.read(stream.size(), 20000);
        sent.assign(got.begin(), got.end());
    });
    bool room = false;
    port.SetOnTriggerOutbuffFree([&](TPkCustomComPort&) { room = true; });
    // One output-buffer-free status trigger is added and re-armed each time the ring is full.
    const int32_t trigger = port.Dispatcher()->AddStatusTrigger(PkUser::stOutBuffFree);
    size_t at = 0;
    while (at < stream.size()) {
        // Each write takes no more than OutBuffFree reports, so PutString never gets more than
        // fits.
        const size_t n = std::min<size_t>(port.OutBuffFree(), stream.size() - at);
        if (n == 0) {
            room = false;
            // room is cleared before re-arming with 1024 so that an earlier firing does not count.
            port.Dispatcher()->SetStatusTrigger(trigger, 1024, true);
            // With no room within 5 s the loop stops and the final comparison fails.
            if (!platform::wait_until([&] { return room; }, 5000))
                break;
            continue;
        }
        port.PutString(stream.substr(at, n));
        at += n;
    }
    reader.join();
    EXPECT_TRUE(sent == stream);
}

TEST_F(SerialPortTest, HangUpMarksTheDeviceLostAndKeepsTheBuffersUntilClose)
{
    uint16_t line_error = 0;
    // This handler reads nothing, so the three bytes stay in the input buffer across the hang-up.
    port.SetOnTriggerAvail([&](TPkCustomComPort&, uint16_t) { ++avail_events; }); // leaves the bytes unread
    port.SetOnTriggerLineError([&](TPkCustomComPort&, uint16_t error, bool) { line_error = error; });
    port.SetOpen(true);
    const int32_t trigger = port.Dispatcher()->AddStatusTrigger(PkUser::stLine);
    // The line status trigger is armed with every bit, so the hang-up's error reaches
    // OnTriggerLineError.
    port.Dispatcher()->SetStatusTrigger(trigger, 0xFFFF, true);
    ASSERT_TRUE(pty.write("abc"));
    ASSERT_TRUE(platform::wait_until([&] { return port.Dispatcher()->InBuffUsed() == 3; }, 5000));
    // Closing the master is the hang-up the slave side sees.
    pty.close_master();
    ASSERT_TRUE(platform::wait_until([&] { return line_error != 0; }, 5000));
    EXPECT_EQ(line_error, 10);
    EXPECT_TRUE(port.Dispatcher()->DeviceLost());
    // The handler already took the error; where no trigger takes it, as after the unplug with full
    // output, LineError still answers 10.
    EXPECT_EQ(port.LineError(), 0); // reported once
    // Writes throw once the device is lost, yet the input already buffered stays readable until
    // close.
    EXPECT_THROW(port.PutString("x"), PkExcept::EPutBlockFail);
    ASSERT_TRUE(port.CharReady());
    EXPECT_EQ(port.GetChar(), 'a');
    port.SetOpen(false);
    EXPECT_EQ(port.PortState(), psClosed);
}

// The device holds the line with XOff: the port's writer keeps what it took.
TEST_F(SerialPortTest, OutputHeldByTheDeviceCountsUntilSentAndItsDrainWakesTheWaiter)
{
    // Software flow on transmit lets the device's XOff hold the port's output, which hold_output
    // plays.
    port.SetSWFlowOptions(swfTransmit);
    port.SetOpen(true);
    ASSERT_TRUE(pty.hold_output(true));
    std::string block;
    for (int i = 0; i < 4096; ++i)
        block += char('a' + i % 26);
    port.PutString(block);
    // After 200 ms the writer has the whole block, so all 4096 bytes count as used though none
    // reached the line.
    platform::pause_with_events(200); // the writer has taken it and waits
    EXPECT_EQ(port.OutBuffUsed(), 4096);
    EXPECT_EQ(port.OutBuffFree(), 0);

    std::vector<uint8_t> arrived;
    // The device lets the line go after 300 ms and reads the whole block.
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.hold_output(false);
        arrived = pty.read(block.size(), 5000);
    });
    // Timed from here, the empty ring must come well inside the 10 s wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::wait_until([&] { return port.OutBuffUsed() == 0; }, 10000));
    const auto waited = std::chrono::steady_clock::now() - start;
    device.join();
    EXPECT_LT(waited, std::chrono::seconds(3)); // woken by the drain, not by its time-out
    EXPECT_EQ(std::string(arrived.begin(), arrived.end()), block);
}

// No trigger watches the line: the loss alone wakes a GUI thread that waits for it.
TEST_F(SerialPortTest, AnUnplugWakesAWaiterThatWatchesOnlyTheLoss)
{
    port.SetOpen(true);
    // The pause lets the port's threads settle on the line before the master closes.
    platform::pause_with_events(100);
    const auto start = std::chrono::steady_clock::now();
    pty.close_master();
    EXPECT_TRUE(platform::wait_until([&] { return port.Dispatcher()->DeviceLost(); }, 10000));
    // Well under the 10 s limit, so the loss itself woke the waiting loop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    port.SetOpen(false);
    EXPECT_EQ(port.PortState(), psClosed);
}

TEST_F(SerialPortTest, AfterAnUnplugWithFullOutputFlushesSucceedAndWritesFail)
{
    port.SetSWFlowOptions(swfTransmit);
    port.SetOpen(true);
    ASSERT_TRUE(pty.hold_output(true));
    // The held 4096-byte block goes to the writer; any room left is then filled, so the ring is
    // full at the unplug.
    port.PutString(std::string(4096, 'w'));
    platform::pause_with_events(200);
    if (const uint16_t room = port.OutBuffFree())
        port.PutString(std::string(room, 'v')); // the ring fills behind the held block
    ASSERT_EQ(port.OutBuffFree(), 0);
    pty.close_master();
    ASSERT_TRUE(settles([&] { return port.Dispatcher()->DeviceLost(); }));
    EXPECT_THROW(port.PutString("x"), PkExcept::EPutBlockFail);
    // Both flushes succeed on the lost device and empty the ring; writes still fail afterwards.
    EXPECT_NO_THROW(port.FlushOutBuffer());
    EXPECT_NO_THROW(port.FlushInBuffer());
    EXPECT_EQ(port.OutBuffUsed(), 0);
    EXPECT_THROW(port.PutString("x"), PkExcept::EPutBlockFail);
    // No trigger took the line error, so it is still there to read.
    EXPECT_EQ(port.LineError(), 10);
    port.SetOpen(false);
    EXPECT_EQ(port.PortState(), psClosed);
}

TEST_F(SerialPortTest, OpenAndCloseCycles)
{
    int closes = 0;
    port.OnPortClose = [&](TPkCustomComPort&) { ++closes; };
    // Twenty cycles each open, receive a distinct word, clear it and close; the dispatcher exists
    // only while the port is open.
    for (int i = 0; i < 20; ++i) {
        port.SetOpen(true);
        ASSERT_TRUE(port.Open());
        const std::string word = "cycle" + std::to_string(i);
        ASSERT_TRUE(pty.write(word));
        ASSERT_TRUE(receive(word.size()));
        EXPECT_EQ(received, word);
        received.clear();
        port.SetOpen(false);
        EXPECT_FALSE(port.Open());
        EXPECT_EQ(port.Dispatcher(), nullptr);
    }
    EXPECT_EQ(closes, 20);
}

TEST_F(SerialPortTest, CloseFromInsideAHandlerFinishesAfterItReturns)
{
    int closes = 0;
    bool returned_at_once = false;
    port.OnPortClose = [&](TPkCustomComPort&) { ++closes; };
    port.SetOnTriggerAvail([&](TPkCustomComPort& p, uint16_t) {
        while (p.CharReady())
            received += p.GetChar();
        // Closing inside the handler only begins the close: the state is psClosing and Open()
        // still answers true until the handler returns.
        p.SetOpen(false);
        returned_at_once = p.PortState() == psClosing && p.Open();
    });
    port.SetOpen(true);
    ASSERT_TRUE(pty.write("bye"));
    ASSERT_TRUE(platform::wait_until([&] { return port.PortState() == psClosed; }, 5000));
    EXPECT_TRUE(returned_at_once);
    // OnPortClose ran once, after the handler returned.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(received, "bye");
    EXPECT_FALSE(port.Open());
    // the port opens again afterwards
    port.SetOnTriggerAvail([&](TPkCustomComPort& p, uint16_t) {
        while (p.CharReady())
            received += p.GetChar();
    });
    port.SetOpen(true);
    ASSERT_TRUE(pty.write("again"));
    EXPECT_TRUE(receive(8));
}

TEST_F(SerialPortTest, OpenWhileClosingReopensWhenTheCloseCompletes)
{
    // Close and open in one handler: the open is kept until the close completes, so OnPortOpen
    // counts 2 and the port ends open.
    port.SetOnTriggerAvail([&](TPkCustomComPort& p, uint16_t) {
        p.SetOpen(false);
        p.SetOpen(true); // still closing: remembered
    });
    int opens = 0;
    port.OnPortOpen = [&](TPkCustomComPort&) { ++opens; };
    port.SetOpen(true);
    ASSERT_TRUE(pty.write("x"));
    ASSERT_TRUE(platform::wait_until([&] { return opens == 2; }, 5000));
    EXPECT_EQ(port.PortState(), psOpen);
    EXPECT_TRUE(port.Open());
}

TEST_F(SerialPortTest, APortLockedElsewhereIsRefusedAsBusy)
{
    // A second descriptor takes an exclusive flock on the slave, as another program holding the
    // port would.
    const int other = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    try {
        // The refusal is EAlreadyOpen with code -2008 and leaves the port closed with no
        // dispatcher.
        port.SetOpen(true);
        FAIL() << "opened a locked port";
    } catch (const PkExcept::EAlreadyOpen& e) {
        EXPECT_EQ(e.ErrorCode, -2008);
    }
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.PortState(), psClosed);
    EXPECT_EQ(port.Dispatcher(), nullptr);
    ::close(other);
    // Closing the other descriptor drops its lock, so the port now opens.
    port.SetOpen(true);
    EXPECT_TRUE(port.Open());
}

TEST_F(SerialPortTest, OpenFailuresRaiseTheirClasses)
{
    port.SetComNumber(6); // links to nothing: falls back to /dev/ttyS5 or a dangling link
    // COM6's link points at a missing file, so the open fails with EBadId.
    std::filesystem::create_symlink(home.file("nothing-here"), home.file("ports/COM6"));
    EXPECT_THROW(port.SetOpen(true), PkExcept::EBadId);
    // a file that is no terminal is no port either
    std::ofstream(home.file("plain")) << "text";
    // COM8 links to a regular file, which is no terminal: also EBadId.
    std::filesystem::create_symlink(home.file("plain"), home.file("ports/COM8"));
    port.SetComNumber(8);
    EXPECT_THROW(port.SetOpen(true), PkExcept::EBadId);
    // With number 0 the class is ENoPortSelected.
    port.SetComNumber(0);
    EXPECT_THROW(port.SetOpen(true), PkExcept::ENoPortSelected);
    EXPECT_FALSE(port.Open());
}

TEST_F(SerialPortTest, ClosedPortAnswersNeutralValues)
{
    // Closed, the port answers an empty 4096-byte output ring, no line error and no break; GetChar
    // throws.
    EXPECT_EQ(port.OutBuffUsed(), 0);
    EXPECT_EQ(port.OutBuffFree(), 4096);
    EXPECT_EQ(port.LineError(), 0);
    EXPECT_FALSE(port.LineBreak());
    EXPECT_THROW(port.GetChar(), PkExcept::ECommNotOpen);
    port.SetAutoOpen(true);
    EXPECT_FALSE(port.CharReady()); // opens the port on first use
    EXPECT_TRUE(port.Open());
    port.SetOpen(false);
    // Closing a closed port again leaves it psClosed without error.
    port.SetOpen(false);
    EXPECT_EQ(port.PortState(), psClosed);
}

TEST_F(SerialPortTest, FlowAndRs485Settings)
{
    // RTS flow set before open gives the thresholds 3686 and 409.
    port.SetHWFlowOptions(hwfUseRTS);
    EXPECT_EQ(port.BufferFull(), 3686);
    EXPECT_EQ(port.BufferResume(), 409);
    port.SetOpen(true);
    // RTS flow shows on the terminal as CRTSCTS.
    EXPECT_TRUE(pty.slave_settings().c_cflag & CRTSCTS);
    port.SetHWFlowOptions(hwfUseRTS | hwfRequireCTS | hwfRequireDSR);
    // RS-485 mode leaves only hwfRequireDSR, drops RTS and clears CRTSCTS.
    port.SetRS485Mode(true);
    EXPECT_EQ(port.HWFlowOptions(), hwfRequireDSR);
    EXPECT_FALSE(port.RTS());
    EXPECT_FALSE(pty.slave_settings().c_cflag & CRTSCTS);
    // Software flow both ways sets IXON and IXOFF.
    port.SetSWFlowOptions(swfBoth);
    EXPECT_TRUE(pty.slave_settings().c_iflag & IXON);
    EXPECT_TRUE(pty.slave_settings().c_iflag & IXOFF);
}

TEST_F(SerialPortTest, TriggersSurviveAComNumberChange)
{
    port.SetOpen(true);
    // A timer trigger is added on COM5; a handle above zero was handed out.
    const uint16_t h = port.AddTimerTrigger();
    ASSERT_GT(h, 0);
    std::filesystem::create_symlink(pty.slave_path(), home.file("ports/COM7"));
    // COM7 links to the same slave; the port moves there, stays open and keeps the trigger.
    port.SetComNumber(7);
    EXPECT_TRUE(port.Open());
    EXPECT_NO_THROW(port.SetTimerTrigger(h, 1, true));
    // h + 8 was never handed out and throws EBadTriggerHandle.
    EXPECT_THROW(port.SetTimerTrigger(uint16_t(h + 8), 1, true), PkExcept::EBadTriggerHandle);
}

TEST_F(SerialPortTest, TimerTriggerReachesTheGuiThread)
{
    uint16_t fired = 0;
    port.SetOnTriggerTimer([&](TPkCustomComPort&, uint16_t handle) { fired = handle; });
    port.SetOpen(true);
    const uint16_t h = port.AddTimerTrigger();
    // The handler records the handle that fired, which must be h.
    port.SetTimerTrigger(h, 1, true);
    EXPECT_TRUE(platform::wait_until([&] { return fired != 0; }, 5000));
    EXPECT_EQ(fired, h);
}

TEST_F(SerialPortTest, TraceIsWrittenToTheDataFolderWhenThePortCloses)
{
    port.SetTracing(tlDump);
    // Setting tlDump here leaves Tracing at tlOff; tlOn then starts the trace.
    EXPECT_EQ(port.Tracing(), tlOff);
    port.SetTracing(tlOn);
    port.SetOpen(true);
    port.PutString("hi");
    ASSERT_TRUE(pty.write("yo"));
    ASSERT_TRUE(receive(2));
    // Closing writes PKIT.TRC to the data folder and turns tracing off; each direction appears
    // with its bytes.
    port.SetOpen(false);
    EXPECT_EQ(port.Tracing(), tlOff);
    std::ifstream in(home.file("PKIT.TRC"));
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "Transmit: hi\n\nReceive: yo\n");
}

TEST_F(SerialPortTest, AHandlerSetAfterBytesArrivedHearsOfThemAtOnce)
{
    // No avail handler while "early" arrives, so the five bytes stay buffered unannounced.
    port.SetOnTriggerAvail(nullptr);
    port.SetOpen(true);
    ASSERT_TRUE(pty.write("early"));
    ASSERT_TRUE(settles([&] { return port.Dispatcher()->InBuffUsed() == 5; }));
    uint16_t announced = 0;
    // Setting a handler announces the bytes already there at once, with their count, 5.
    port.SetOnTriggerAvail([&](TPkCustomComPort& p, uint16_t count) {
        announced = count;
        while (p.CharReady())
            received += p.GetChar();
    });
    EXPECT_TRUE(receive(5));
    EXPECT_EQ(announced, 5);
    EXPECT_EQ(received, "early");
}

TEST(ComPath, FixedTableBehindTheLinks)
{
    testsupport::TempDataFolder home;
    struct Case {
        int com;
        const char* path;
    } cases[] = {{1, "/dev/ttyS0"}, {8, "/dev/ttyS7"}, {9, "/dev/ttyUSB0"}, {24, "/dev/ttyUSB15"},
                 {25, "/dev/ttyACM0"}, {32, "/dev/ttyACM7"}, {0, ""}, {33, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ComPath::DevicePathForCom(c.com), c.path) << c.com;
}

TEST_F(SerialPortTest, OpenDuringLoadingWaitsForLoaded)
{
    // While loading, SetOpen only records the wish; Loaded carries out the open.
    port.SetLoading(true);
    port.SetOpen(true);
    EXPECT_EQ(port.PortState(), psClosed);
    port.Loaded();
    EXPECT_EQ(port.PortState(), psOpen);
    EXPECT_TRUE(port.Open());

    TPkComPort copy;
    // Assign copies settings such as number and baud but not the open state.
    copy.Assign(port);
    EXPECT_EQ(copy.ComNumber(), kCom);
    EXPECT_EQ(copy.Baud(), 9600);
    EXPECT_FALSE(copy.Open());
}

TEST_F(SerialPortTest, LoadingReturnsFailuresInsteadOfRaising)
{
    // Number 0 would throw on open, but Loaded holds the failure back and leaves the port closed.
    port.SetComNumber(0);
    port.SetLoading(true);
    port.SetOpen(true);
    EXPECT_NO_THROW(port.Loaded());
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.PortState(), psClosed);
}

namespace {
// CPU time of all the process's threads, in milliseconds.
double process_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}
} // namespace

TEST_F(SerialPortTest, AFullDispatchBufferWaitsWithoutSpinning)
{
    // The handler reads nothing, so the dispatch buffer fills to kDispatchBufferSize with part of
    // the 10000 bytes.
    port.SetOnTriggerAvail([&](TPkCustomComPort&, uint16_t) { ++avail_events; }); // reads nothing
    port.SetOpen(true);
    std::string stream;
    for (int i = 0; i < 10000; ++i)
        stream += char(i % 251);
    ASSERT_TRUE(pty.write(stream));
    ASSERT_TRUE(platform::wait_until(
        [&] { return port.Dispatcher()->InBuffUsed() == PkUser::kDispatchBufferSize; }, 5000));
    // the rest waits in the input queue; nobody may burn the processor meanwhile
    const double before = process_cpu_ms();
    platform::pause_with_events(300);
    // Under 150 ms of CPU over a 300 ms pause, counted across every thread, shows no thread polls
    // the full buffer.
    EXPECT_LT(process_cpu_ms() - before, 150.0);
    // once the application reads, the rest follows in order
    port.SetOnTriggerAvail([&](TPkCustomComPort& p, uint16_t) {
        while (p.CharReady())
            received += p.GetChar();
    });
    // Reading here empties the dispatch buffer by hand; the new handler then takes the rest in
    // order.
    while (port.CharReady())
        received += port.GetChar();
    ASSERT_TRUE(receive(stream.size()));
    EXPECT_TRUE(received == stream);
}

TEST_F(SerialPortTest, CloseFromInsideALateHandlerCompletesAfterItReturns)
{
    bool inside = false;
    port.SetOnTriggerAvail([&](TPkCustomComPort& p, uint16_t) {
        inside = true;
        while (p.CharReady())
            received += p.GetChar();
        p.SetOpen(false);
        // the worker threads end while this handler still runs
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The state stays psClosing while the handler that began the close still runs.
        EXPECT_EQ(p.PortState(), psClosing);
        inside = false;
    });
    port.SetOpen(true);
    // NotifyLimitMs is lowered to 20, below the 200 ms that this thread then sleeps.
    port.Dispatcher()->NotifyLimitMs = 20;
    ASSERT_TRUE(pty.write("late"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the GUI thread is busy: the event goes late
    ASSERT_TRUE(platform::wait_until([&] { return port.PortState() == psClosed; }, 5000));
    // The close completed only after the handler had returned.
    EXPECT_FALSE(inside);
    EXPECT_EQ(received, "late");
    EXPECT_FALSE(port.Open());
}

TEST_F(SerialPortTest, AppendingTheDispatchLogKeepsItRunning)
{
    // Logging runs from before open; AppendLog writes what was logged so far to first.log and
    // logging goes on.
    port.SetLogging(tlOn);
    port.SetOpen(true);
    port.PutString("ping");
    port.AppendLog("first.log", true, tlOn);
    EXPECT_EQ(port.Logging(), tlOn);
    EXPECT_EQ(port.LogName(), "PKIT.LOG"); // the property keeps its own name
    port.PutString("pong");
    port.SetOpen(false); // a running log is written to LogName at close
    std::ifstream first(home.file("first.log")), last(home.file("PKIT.LOG"));
    std::string a((std::istreambuf_iterator<char>(first)), {}), b((std::istreambuf_iterator<char>(last)), {});
    // first.log holds the ping entry; PKIT.LOG holds only what followed, pong, with a device line
    // naming the COM5 link.
    EXPECT_NE(a.find("WriteCom      00000004  ping"), std::string::npos);
    EXPECT_EQ(b.find("ping"), std::string::npos);
    EXPECT_NE(b.find("WriteCom      00000004  pong"), std::string::npos);
    EXPECT_NE(b.find("Device: " + home.file("ports/COM5")), std::string::npos);
}

TEST_F(SerialPortTest, BytesWaitingAtOpenAreAnnounced)
{
    ASSERT_TRUE(pty.write("early")); // queued in the line before the port opens
    port.SetOpen(true);
    // Bytes queued before open are announced like later ones.
    EXPECT_TRUE(receive(5));
    EXPECT_EQ(received, "early");
}

TEST_F(SerialPortTest, AModemCallHandsOverItsLine)
{
    // TAPI mode needs a handed-over descriptor; without one the open throws ENotOpenedByTapi.
    port.SetTapiMode(tmOn);
    EXPECT_THROW(port.SetOpen(true), PkExcept::ENotOpenedByTapi);
    const int fd = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY); // blocking: the port makes it not
    ASSERT_GE(fd, 0);
    termios t{};
    tcgetattr(fd, &t);
    // The line is set to 2400 beforehand; the port takes that baud in place of its own 9600.
    cfsetospeed(&t, B2400);
    cfsetispeed(&t, B2400);
    tcsetattr(fd, TCSANOW, &t);
    port.HandedOverHandle = fd;
    port.SetOpen(true);
    EXPECT_EQ(port.Baud(), 2400); // taken from the line
    ASSERT_TRUE(pty.write("CONNECT"));
    EXPECT_TRUE(receive(7));
    port.SetOpen(false);
    ::close(fd); // the caller's own descriptor stays the caller's
}

TEST_F(SerialPortTest, AHandedOverLineInCookedModeCarriesEveryByteUnchanged)
{
    const int fd = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // as a terminal is left by default: line editing, echo, signals, newline mapping
    // (its flow control is the line's own setting, carried over; here off)
    termios t{};
    tcgetattr(fd, &t);
    // Cooked settings on the handed-over line; the unchanged round trip shows the port switches it
    // raw.
    t.c_iflag = ICRNL | BRKINT;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    port.SetTapiMode(tmOn);
    port.HandedOverHandle = fd;
    port.SetOpen(true);
    const std::string bytes = all_byte_values();
    ASSERT_TRUE(pty.write(bytes));
    EXPECT_TRUE(receive(256));
    EXPECT_EQ(received, bytes);
    port.PutString(bytes);
    const auto sent = pty.read_until_quiet(200); // nothing echoed, nothing rewritten
    EXPECT_EQ(std::string(sent.begin(), sent.end()), bytes);
    port.SetOpen(false);
    ::close(fd);
}

TEST_F(SerialPortTest, AHandedOverNumberIsForgottenAtCloseAndNeverReusedForAnotherFile)
{
    const int fd = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    port.SetTapiMode(tmOn);
    port.HandedOverHandle = fd;
    port.SetOpen(true);
    ASSERT_TRUE(pty.write("CONNECT"));
    ASSERT_TRUE(receive(7));
    port.SetOpen(false);
    // Closing forgets the handed-over number: -1.
    EXPECT_EQ(port.HandedOverHandle, -1);
    // the caller gets its descriptor back open and as it was: blocking
    const int flags = fcntl(fd, F_GETFL);
    ASSERT_NE(flags, -1);
    EXPECT_EQ(flags & O_NONBLOCK, 0);

    // the call ends; the number goes to another file
    ::close(fd);
    const std::string other_path = home.file("other-file");
    std::ofstream(other_path) << "unrelated";
    const int other = ::open(other_path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // If open did not reuse the number, dup2 puts the other file on it, so the stale number now
    // names a regular file.
    if (other != fd) {
        ASSERT_EQ(::dup2(other, fd), fd);
        ::close(other);
    }
    // With the number forgotten, a reopen in TAPI mode throws and leaves the file on that number
    // open, blocking and unchanged.
    EXPECT_THROW(port.SetOpen(true), PkExcept::ENotOpenedByTapi);
    EXPECT_FALSE(port.Open());
    EXPECT_NE(fcntl(fd, F_GETFD), -1); // untouched, still open
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
    std::ifstream in(other_path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "unrelated");
}

TEST_F(SerialPortTest, AComNumberChangedInsideAHandlerReopensOnTheNewPort)
{
    std::filesystem::create_symlink(pty.slave_path(), home.file("ports/COM7"));
    int opens = 0;
    port.OnPortOpen = [&](TPkCustomComPort&) { ++opens; };
    port.SetOnTriggerAvail([&](TPkCustomComPort& p, uint16_t) {
        while (p.CharReady())
            received += p.GetChar();
        // Only the first call moves the port to COM7; changing the number inside a handler closes
        // the port and opens it on COM7, so opens reaches 2.
        if (p.ComNumber() == kCom)
            p.SetComNumber(7);
    });
    port.SetOpen(true);
    // A timer trigger added on COM5 must still be valid after the move.
    const uint16_t h = port.AddTimerTrigger();
    ASSERT_TRUE(pty.write("move"));
    ASSERT_TRUE(platform::wait_until([&] { return opens == 2; }, 5000));
    EXPECT_EQ(port.PortState(), psOpen);
    EXPECT_EQ(port.ComNumber(), 7);
    EXPECT_NO_THROW(port.SetTimerTrigger(h, 1, true)); // the triggers came along
    ASSERT_TRUE(pty.write("d"));
    // "move" plus "d" make the 5 bytes awaited.
    EXPECT_TRUE(receive(5));
    EXPECT_EQ(received, "moved");
}

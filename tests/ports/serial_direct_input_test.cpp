// Direct input: while an exchange on the GUI thread waits for a reply, the
// port's input is read and announced on that thread itself; no other thread
// stands between the line and the handler. Output with nothing before it goes
// to the line from the caller's thread.
#include "serial_port_fixture.h"

#include "platform/gui_call.h"
#include "ports/lns_posix.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <functional>
#include <thread>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace porttest {
namespace {

class DirectInputTest : public SerialPortTest {
protected:
    DirectInputTest()
    {
        port.SetOnTriggerAvail([this](PkPort::TPkCustomComPort& p, uint16_t) {
            ++avail_events;
            on_gui_thread = on_gui_thread && QThread::currentThread() == QCoreApplication::instance()->thread();
            (p.Dispatcher()->StepRunsHere() ? steps_here : steps_elsewhere) += 1;
            ++depth;
            max_depth = std::max(max_depth, depth);
            if (nested_look)
                p.ProcessCommunications(); // a handler that turns the port itself
            while (p.CharReady())
                received += p.GetChar();
            --depth;
            if (close_inside)
                p.SetOpen(false);
        });
    }

    // Sends `text` in `pieces` writes, each once the one before has been handled.
    bool deliver(const std::string& text, size_t pieces)
    {
        const size_t size = (text.size() + pieces - 1) / pieces;
        for (size_t at = 0; at < text.size(); at += size) {
            pty.write(text.substr(at, size));
            if (!receive(std::min(text.size(), at + size)))
                return false;
        }
        return true;
    }

    // Writes `text` while this thread is busy elsewhere (no turn of the loop)
    // until the reader has taken it off the line (at most 5 s).
    void leave_to_reader(const std::string& text)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the reader has stepped back from the line
        pty.write(text);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (port.Dispatcher()->InQueueHeadBytes() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // After "busy", left to the reader: the next reply is taken at once, not at
    // the reader's next look.
    void expect_next_reply_taken_at_once()
    {
        const auto sent = std::chrono::steady_clock::now();
        pty.write("more");
        ASSERT_TRUE(receive(8));
        EXPECT_LT(std::chrono::steady_clock::now() - sent,
                  std::chrono::milliseconds(LnsPosix::TPkPosixDispatcher::kLookBehindWaiterMs / 2));
        EXPECT_EQ(received, "busymore");
    }

    bool on_gui_thread = true;
    int steps_here = 0, steps_elsewhere = 0, depth = 0, max_depth = 0;
    bool nested_look = false, close_inside = false;
};

TEST_F(DirectInputTest, RepliesAreAnnouncedOnTheWaitingThreadItself)
{
    struct Case {
        bool direct;
        int here, elsewhere; // events from a step on the GUI thread, events handed over to it
    };
    for (const Case c : {Case{false, 0, 5}, Case{true, 5, 0}}) {
        SCOPED_TRACE(c.direct);
        received.clear();
        avail_events = steps_here = steps_elsewhere = 0;
        port.SetOpen(true);
        {
            std::optional<PkPort::DirectInputScope> direct;
            if (c.direct)
                direct.emplace(port);
            ASSERT_TRUE(deliver("ABCDEFGHIJ", 5));
        }
        EXPECT_EQ(received, "ABCDEFGHIJ");
        EXPECT_TRUE(on_gui_thread);
        EXPECT_EQ(steps_here, c.here);
        EXPECT_EQ(steps_elsewhere, c.elsewhere);
        port.SetOpen(false);
    }
}

TEST_F(DirectInputTest, KeptAcrossAReopen)
{
    port.SetOpen(true);
    PkPort::DirectInputScope direct(port);
    port.SetOpen(false);
    port.SetOpen(true);
    ASSERT_TRUE(deliver("reopened", 2));
    EXPECT_EQ(received, "reopened");
    EXPECT_EQ(steps_elsewhere, 0);
}

TEST_F(DirectInputTest, AHandlerThatTurnsThePortIsNotEnteredAgain)
{
    nested_look = true;
    port.SetOpen(true);
    PkPort::DirectInputScope direct(port);
    ASSERT_TRUE(deliver("0123456789", 10));
    EXPECT_EQ(received, "0123456789");
    EXPECT_EQ(max_depth, 1);
}

TEST_F(DirectInputTest, ClosingFromInsideAHandlerCompletes)
{
    close_inside = true;
    port.SetOpen(true);
    {
        PkPort::DirectInputScope direct(port);
        pty.write("x");
        ASSERT_TRUE(receive(1));
        EXPECT_TRUE(platform::wait_until([&] { return port.PortState() == PkPort::psClosed; }, 5000));
    }
    EXPECT_FALSE(port.Open());
    // And it opens again, with the bytes that come then announced.
    close_inside = false;
    port.SetOpen(true);
    pty.write("y");
    ASSERT_TRUE(receive(2));
    EXPECT_EQ(received, "xy");
}

// The reader keeps off the line while the waiting thread takes the input
// itself, but what a waiter busy elsewhere leaves is still taken off the line
// (a driver's buffer that fills loses bytes), and announced once it turns its loop.
TEST_F(DirectInputTest, InputABusyWaiterLeavesIsTakenOffTheLine)
{
    port.SetOpen(true);
    PkPort::DirectInputScope direct(port);
    leave_to_reader("busy");
    EXPECT_EQ(port.Dispatcher()->InQueueHeadBytes(), 4u);
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(receive(4));
    EXPECT_EQ(received, "busy");
    EXPECT_TRUE(on_gui_thread);
}

// A reader that keeps the line after a read until the waiting thread has been refused it.
class HeldReader final : public LnsPosix::TPkPosixDispatcher {
public:
    using TPkPosixDispatcher::TPkPosixDispatcher;
    std::function<void()> while_held; // on the reader's thread

protected:
    void ReaderHoldsLine() override
    {
        if (while_held)
            while_held();
    }
};

TEST_F(DirectInputTest, AWaiterRefusedTheLineWhileTheReaderReadsWatchesItAgain)
{
    // Shared with the reader's thread, which may outlive this body until the port closes.
    struct Seen {
        std::atomic<int> handled{0};
        std::atomic<bool> armed{true};
    };
    const auto seen = std::make_shared<Seen>();
    port.SetOnTriggerAvail([this, seen](PkPort::TPkCustomComPort& p, uint16_t) {
        while (p.CharReady())
            received += p.GetChar();
        ++seen->handled;
    });
    port.DispatcherFactory = [seen](PkPort::TPkCustomComPort& p) {
        auto d = std::make_unique<HeldReader>(&p);
        d->while_held = [seen] {
            if (!seen->armed.exchange(false))
                return;
            // The waiting thread takes the step while this read still holds the line.
            for (int i = 0; i < 300 && seen->handled.load() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        return d;
    };
    port.SetOpen(true);
    PkPort::DirectInputScope direct(port);
    leave_to_reader("busy");
    ASSERT_TRUE(receive(4));

    expect_next_reply_taken_at_once();
}

// A reader and a waiting thread parked at the points where the reader lets go
// of the line and the waiter, refused it a moment before, tells the reader so.
class Interleaved final : public LnsPosix::TPkPosixDispatcher {
public:
    using TPkPosixDispatcher::TPkPosixDispatcher;
    struct Points {
        std::atomic<bool> armed{true}, refused{false}, let_go{false};
    };
    std::shared_ptr<Points> points = std::make_shared<Points>();

protected:
    void ReaderHoldsLine() override
    {
        if (points->armed)
            await(points->refused);
    }
    void ReaderLeftLine() override
    {
        if (points->refused)
            points->let_go = true;
    }
    void HereRefused() override
    {
        if (!points->armed.exchange(false))
            return;
        points->refused = true;
        await(points->let_go);
    }

private:
    static void await(const std::atomic<bool>& flag)
    {
        for (int i = 0; i < 5000 && !flag; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// The reader lets go of the line and looks whether a waiter was refused it
// before the waiter says so: the waiter still watches the line after, and the
// next reply is taken at once.
TEST_F(DirectInputTest, AWaiterRefusedJustAsTheReaderLetsGoStillWatchesTheLine)
{
    std::shared_ptr<Interleaved::Points> points;
    port.DispatcherFactory = [&points](PkPort::TPkCustomComPort& p) {
        auto d = std::make_unique<Interleaved>(&p);
        points = d->points;
        return d;
    };
    port.SetOpen(true);
    PkPort::DirectInputScope direct(port);
    leave_to_reader("busy");
    ASSERT_TRUE(receive(4));
    ASSERT_TRUE(points->let_go);

    expect_next_reply_taken_at_once();
}

// Calls posted to a thread's call sinks, as they arrive there.
class PostedCalls : public QObject {
public:
    PostedCalls() { QCoreApplication::instance()->installEventFilter(this); }
    ~PostedCalls() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent*) override
    {
        if (dynamic_cast<platform::CallSink*>(watched))
            ++count;
        return false;
    }
};

// A request with no output trigger armed, and the handler of a step that the
// waiting thread runs itself taking the reply's bytes (which frees room and
// wakes the dispatcher), post nothing back to that thread: the wake is the
// step's own next round.
TEST_F(DirectInputTest, ARequestAndItsReplyPostNothingBackToTheWaitingThread)
{
    // However late this thread turns its loop, the reply is left to it.
    class PatientReader final : public LnsPosix::TPkPosixDispatcher {
    public:
        explicit PatientReader(void* owner) : TPkPosixDispatcher(owner) { look_behind_ms_ = 600'000; }
    };
    port.DispatcherFactory = [](PkPort::TPkCustomComPort& p) { return std::make_unique<PatientReader>(&p); };
    port.SetOpen(true);
    PkPort::DirectInputScope direct(port);
    ASSERT_TRUE(deliver("A", 1)); // what the attach itself posted has run
    QCoreApplication::processEvents();
    PostedCalls calls;
    port.PutString("request");
    QCoreApplication::processEvents();
    ASSERT_TRUE(deliver("BCDEF", 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, "ABCDEF");
    EXPECT_EQ(steps_elsewhere, 0);
    EXPECT_EQ(calls.count, 0);
}

long thread_wakeups()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

// The threads of this process now.
std::set<std::string> threads_now()
{
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(task.path().filename().string());
    return ids;
}

// The times the threads started since `earlier` went to sleep: the port's own,
// not a sanitizer's or the runtime's helpers, which wake on their own schedule.
long wakeups_of_threads_since(const std::set<std::string>& earlier)
{
    long sum = 0;
    for (const std::string& id : threads_now()) {
        if (earlier.count(id))
            continue;
        std::ifstream in("/proc/self/task/" + id + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                sum += std::stol(line.substr(line.find(':') + 1));
    }
    return sum;
}

// A reply whose bytes come at the line's pace, as a UART hands them on, is
// gathered: the waiting thread wakes for a few pieces of it, not for each byte.
TEST_F(DirectInputTest, BytesComingAtTheLinesPaceWakeTheWaitingThreadForPiecesNotBytes)
{
    constexpr size_t kReply = 200;
    constexpr auto kCharTime = std::chrono::nanoseconds(10 * 1'000'000'000LL / 38400);
    port.SetBaud(38400);
    port.SetOpen(true);
    PkPort::DirectInputScope direct(port);
    ASSERT_TRUE(deliver("A", 1));
    port.SetTriggerLength(kReply);
    const long before = thread_wakeups();
    std::thread device([this, kCharTime] {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < kReply; ++i) {
            std::this_thread::sleep_until(start + (i + 1) * kCharTime);
            pty.write("x");
        }
    });
    const bool whole = receive(1 + kReply);
    const long woke = thread_wakeups() - before;
    device.join();
    ASSERT_TRUE(whole);
    EXPECT_LT(woke, long(kReply / 4));
}

// With nothing on the line and nothing due, no thread of the port wakes, also
// while the waiting thread watches the line itself (a reader that looks behind
// it now and then woke each time).
TEST_F(DirectInputTest, ASilentLineWakesNoThreadOfThePort)
{
    // ThreadSanitizer starts its own helper with the first new thread: let that
    // be one of the test's, so the helper counts as there before the port.
    std::thread([] {}).join();
    const std::set<std::string> before_open = threads_now();
    port.SetOpen(true);
    PkPort::DirectInputScope direct(port);
    ASSERT_TRUE(deliver("A", 1));
    constexpr uint32_t kLookMs = LnsPosix::TPkPosixDispatcher::kLookBehindWaiterMs;
    platform::pause_with_events(kLookMs + 500); // the reader's one look after the reply has passed
    const long before = wakeups_of_threads_since(before_open);
    platform::pause_with_events(kLookMs * 3 / 2);
    EXPECT_EQ(wakeups_of_threads_since(before_open) - before, 0);
}

double process_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// A line that hangs up stays readable for ever: the waiting thread leaves it to
// the reader, which reports the loss, instead of looking at it again and again.
TEST_F(DirectInputTest, AHangUpIsReportedAndNotWatchedForEver)
{
    uint16_t line_error = 0;
    port.SetOnTriggerLineError([&](PkPort::TPkCustomComPort&, uint16_t error, bool) { line_error = error; });
    port.SetOpen(true);
    PkPort::DirectInputScope direct(port);
    const int32_t trigger = port.Dispatcher()->AddStatusTrigger(PkUser::stLine);
    port.Dispatcher()->SetStatusTrigger(trigger, 0xFFFF, true);
    ASSERT_TRUE(deliver("abc", 1));
    pty.close_master();
    ASSERT_TRUE(platform::wait_until([&] { return line_error != 0; }, 5000));
    EXPECT_EQ(line_error, 10);
    // Once the loss is reported, a thread spinning on the line would take about
    // all of the time that follows; counted from there, the reporting itself
    // (slow under a sanitizer on a loaded machine) is not.
    constexpr uint32_t kQuietMs = 1000;
    const double before = process_cpu_ms();
    platform::pause_with_events(kQuietMs);
    EXPECT_LT(process_cpu_ms() - before, kQuietMs / 2.0);
    EXPECT_EQ(received, "abc");
}

TEST_F(DirectInputTest, OutputWithNothingBeforeItIsOnTheLineWhenTheWriteReturns)
{
    port.SetOpen(true);
    for (const std::string& text : std::vector<std::string>{"a", "a request of some length", std::string(300, 'z')}) {
        port.PutString(text);
        EXPECT_EQ(port.OutBuffUsed(), 0) << text.size();
        const std::vector<uint8_t> there = pty.read(text.size(), 0); // no waiting: it is there
        EXPECT_EQ(std::string(there.begin(), there.end()), text);
    }
}

} // namespace
} // namespace porttest

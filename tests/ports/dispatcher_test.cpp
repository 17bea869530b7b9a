/*
 * Tests the receive dispatcher through the in-memory FakeDispatcher: each test feeds bytes, turns
 * the dispatcher with Run or ProcessInput, and checks the notifications handlers record, what
 * stays unread in the ring, and the results of trigger, status, line, flow and trace calls. The
 * DispatcherTest fixture opens the port and sets a trigger length of 1 before every test. It
 * collects every notification into events, and AddReader attaches a handler that reads a fixed
 * number of bytes per available event. Available events carry the byte count in wparam, and every
 * lparam carries PortIndex in its upper 16 bits.
 */
#include "fake_device.h"
#include "platform/clock.h"
#include "ports/pk_except.h"

#include <gtest/gtest.h>

using namespace PkUser;
using porttest::FakeDispatcher;

namespace {

// One recorded notification; the defaulted equality lets whole event sequences be compared with
// EXPECT_EQ.
struct Event {
    uint32_t msg, wparam;
    int32_t lparam;
    bool operator==(const Event&) const = default;
};

// A port with the default length trigger and a recording handler that reads
// up to `take` bytes of each bytes-available event.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test relies on an open port, so a failed open stops the test here.
        ASSERT_EQ(port.Open(), 0);
        port.SetTriggerLength(1);
    }
    int AddReader(std::string& got, size_t take)
    {
        // Every message is recorded, but bytes are read only for available events; reading stops
        // after take bytes or when CharReady says the ring is empty, so take 0 records without
        // consuming anything.
        return port.RegisterEventTriggerHandler([this, &got, take](uint32_t msg, uint32_t wp, int32_t lp) {
            events.push_back({msg, wp, lp});
            if (msg != TriggerAvailMessage)
                return;
            for (size_t i = 0; i < take && port.CharReady(); ++i) {
                uint8_t c;
                // An assertion failing here returns from the lambda only, not from the test.
                ASSERT_EQ(port.GetChar(c), 0);
                got += char(c);
            }
        });
    }
    FakeDispatcher port;
    std::vector<Event> events;
};

// Drains the ring with GetChar until it returns nonzero and returns the bytes in arrival order.
std::string unread(FakeDispatcher& p)
{
    std::string s;
    uint8_t c;
    while (p.GetChar(c) == 0)
        s += char(c);
    return s;
}

} // namespace

// Five fed bytes make one event announcing 5; the reader takes them all, so nothing stays in the
// ring.
TEST_F(DispatcherTest, EachArrivalAnnouncesEveryUnreadByte)
{
    std::string got;
    AddReader(got, 1000);
    port.Feed("hello");
    port.Run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].msg, TriggerAvailMessage);
    EXPECT_EQ(events[0].wparam, 5u);
    EXPECT_EQ(events[0].lparam >> 16, port.PortIndex());
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(port.InBuffUsed(), 0u);
}

// The reader takes two of five bytes, leaving "llo" (3) unread; the next arrival announces 3 + 2 =
// 5, and two more reads make "hell".
TEST_F(DispatcherTest, PartialReadStopsTheStepAndTheNextArrivalAnnouncesTheTotal)
{
    std::string got;
    AddReader(got, 2);
    port.Feed("hello");
    port.Run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(got, "he");
    EXPECT_EQ(port.InBuffUsed(), 3u);
    port.Feed("xy");
    port.Run();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].wparam, 5u); // "llo" + "xy"
    EXPECT_EQ(got, "hell");
}

// Both handlers read from the same start, "ab" and "abcd", and the ring then advances by the
// larger read, 4, leaving "ef".
TEST_F(DispatcherTest, TwoHandlersPeekTheSameBytesAndTheLargerReadIsTaken)
{
    std::string a, b;
    AddReader(a, 2);
    AddReader(b, 4);
    port.Feed("abcdef");
    port.Run();
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(b, "abcd");
    EXPECT_EQ(unread(port), "ef");
}

// With no handler, DeliverEvents reports false and the three bytes stay; after a reader registers,
// one more byte announces 3 + 1 = 4.
TEST_F(DispatcherTest, NothingRegisteredCostsNothingButTriggersStillAdvance)
{
    port.Feed("abc");
    port.Run();
    EXPECT_FALSE(port.DeliverEvents());
    EXPECT_EQ(port.InBuffUsed(), 3u);
    std::string got;
    AddReader(got, 1000);
    port.Feed("d");
    port.Run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].wparam, 4u);
}

// Bytes that arrived before anyone asked for them are announced at the next
// step, without waiting for more input.
TEST(DispatcherAsking, BytesThatCameFirstAreAnnouncedOnceSomeoneAsks)
{
    // Three ways of starting to listen after "ab OK\r" (6 bytes) already sits unread; each case
    // runs on a fresh port and expects exactly one event from the next step.
    enum Ask { AHandlerRegisters, AnotherComponentEventIsSet, ADataTriggerIsAdded };
    struct Case {
        const char* name;
        Ask ask;
        uint32_t msg, data;
    } cases[] = {
        {"AHandlerRegisters", AHandlerRegisters, TriggerAvailMessage, 6},
        {"AnotherComponentEventIsSet", AnotherComponentEventIsSet, TriggerAvailMessage, 6},
        {"ADataTriggerIsAdded", ADataTriggerIsAdded, TriggerDataMessage, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDispatcher port;
        ASSERT_EQ(port.Open(), 0);
        port.SetTriggerLength(1);
        std::vector<Event> events;
        auto listen = [&] {
            port.RegisterEventTriggerHandler([&](uint32_t m, uint32_t w, int32_t l) { events.push_back({m, w, l}); });
        };
        // In these two cases a handler already exists, so the first Run announces the bytes, but
        // nobody reads them.
        if (c.ask != AHandlerRegisters)
            listen(); // announced as they come, and left unread
        port.Feed("ab OK\r");
        port.Run();
        // Only the event raised by the step after the ask is compared.
        events.clear();
        // For available events wparam is the unread count, 6; for the data trigger it becomes the
        // trigger's handle.
        uint32_t wparam = c.data;
        switch (c.ask) {
        case AHandlerRegisters: listen(); break;
        case AnotherComponentEventIsSet: port.UpdateHandlerFlags(1); break;
        // The true flag lets "ok" match the received "OK", and the expected low half of lparam is
        // 2, the pattern's length.
        case ADataTriggerIsAdded: wparam = uint32_t(port.AddDataTrigger("ok", true)); break;
        }
        port.ProcessInput(); // the event thread's next step, with no new input
        // The expected lparam puts PortIndex in the upper 16 bits and the case's count in the
        // lower ones.
        const int32_t lparam = int32_t(uint32_t(port.PortIndex()) << 16) + int32_t(c.data);
        EXPECT_EQ(events, (std::vector<Event>{{c.msg, wparam, lparam}}));
    }
}

TEST_F(DispatcherTest, DataTriggerFiresAfterTheBytesBeforeIt)
{
    std::string got;
    AddReader(got, 0);
    // A positive value is a valid handle, and it becomes the data event's wparam below.
    const int32_t h = port.AddDataTrigger("ok\r", true);
    ASSERT_GT(h, 0);
    port.Feed("xxOK");
    port.Run();
    port.Feed("\rzz");
    port.Run();
    // first arrival: 4 bytes, no match; second: the bytes before the match, the
    // match, then everything unread
    std::vector<Event> want = {
        {TriggerAvailMessage, 4, int32_t(uint32_t(port.PortIndex()) << 16) + 4},
        {TriggerAvailMessage, 2, int32_t(uint32_t(port.PortIndex()) << 16) + 2},
        {TriggerDataMessage, uint32_t(h), int32_t(uint32_t(port.PortIndex()) << 16) + 3},
        {TriggerAvailMessage, 7, int32_t(uint32_t(port.PortIndex()) << 16) + 7},
    };
    // The reader takes nothing, so the last event counts all 7 unread bytes: "xxOK" (4) plus
    // "\rzz" (3); the data event's low half, 3, is the length of "ok\r".
    EXPECT_EQ(events, want);
}

// "aab" starts at offset 1 of "aaab", after a partial match of "aa" at offset 0 fails on the third
// 'a'; the data event must still be raised.
TEST_F(DispatcherTest, OverlappingDataTriggerStartsAreFound)
{
    std::string got;
    AddReader(got, 1000);
    const int32_t h = port.AddDataTrigger("aab", false);
    port.Feed("aaab");
    port.Run();
    ASSERT_FALSE(events.empty());
    bool data = false;
    for (const Event& e : events)
        data |= e.msg == TriggerDataMessage && e.wparam == uint32_t(h);
    EXPECT_TRUE(data);
}

// A burst exactly as large as the ring is announced whole; the four bytes fed afterwards enter the
// ring only after GetBlock has emptied it.
TEST_F(DispatcherTest, ABurstOfExactlyTheBufferSizeIsAnnounced)
{
    std::string got;
    AddReader(got, 0); // reads nothing: the ring fills
    port.Feed(std::vector<uint8_t>(kDispatchBufferSize, 'x'));
    port.Run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].wparam, kDispatchBufferSize);
    // more input waits in the queue while the ring is full
    port.Feed("more");
    port.Run();
    EXPECT_EQ(port.InBuffUsed(), kDispatchBufferSize);
    std::vector<uint8_t> block(kDispatchBufferSize);
    EXPECT_EQ(port.GetBlock(block.data(), kDispatchBufferSize), int32_t(kDispatchBufferSize));
    port.Run();
    EXPECT_EQ(unread(port), "more");
}

// GetBlock asks for 4 of 3 stored bytes and fails without taking any; PeekChar counts from 1, so
// index 3 is 'c' and index 4 is past the end.
TEST_F(DispatcherTest, GetBlockTakesAllOrNothing)
{
    port.Feed("abc");
    port.Run();
    uint8_t buf[8];
    EXPECT_EQ(port.GetBlock(buf, 4), PkExcept::ecBufferIsEmpty);
    EXPECT_EQ(port.InBuffUsed(), 3u);
    uint8_t c;
    EXPECT_EQ(port.PeekChar(c, 3), 0);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(port.PeekChar(c, 4), PkExcept::ecBufferIsEmpty);
}

// The clock starts 256 below 2^32, so the 550 advanced ticks cross the wrap; a 10-unit trigger
// fires at exactly 550 advanced, not at 549, and only once.
TEST_F(DispatcherTest, TimerTriggerFiresOnTheInjectedClock)
{
    platform::FakeClock clock(0xFFFFFF00u);
    platform::ScopedClock use(clock);
    std::string got;
    AddReader(got, 0);
    const int32_t h = port.AddTimerTrigger();
    ASSERT_EQ(port.SetTimerTrigger(h, 10, true), 0);
    port.Run();
    EXPECT_TRUE(events.empty());
    clock.advance(549);
    port.Run();
    EXPECT_TRUE(events.empty());
    clock.advance(1);
    port.Run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event{TriggerTimerMessage, uint32_t(h), int32_t(uint32_t(port.PortIndex()) << 16)}));
    port.Run();
    EXPECT_EQ(events.size(), 1u); // fired once
    // h + 8 was never issued, so the handle is rejected.
    EXPECT_EQ(port.SetTimerTrigger(h + 8, 1, true), PkExcept::ecBadTriggerHandle);
}

// Handles go up in steps of 8: calls 1 through 4094 give 8 through 32752, and the next call gives
// 32760 (8 × 4095); after that, numbering restarts at the lowest handle no trigger holds.
TEST_F(DispatcherTest, TriggerHandlesAreReusedAfterTheCounterRunsOut)
{
    for (int i = 1; i < 4095; ++i)
        ASSERT_EQ(port.GetTriggerHandle(), 8 * i);
    const int32_t t1 = port.AddTimerTrigger(); // 32760
    EXPECT_EQ(t1, 32760);
    EXPECT_EQ(port.AddTimerTrigger(), 8); // the 4096th request
    EXPECT_EQ(port.AddTimerTrigger(), 16);
    EXPECT_EQ(port.RemoveTrigger(8), 0);
    EXPECT_EQ(port.AddTimerTrigger(), 8);
    // 12345 names no live trigger, so removal fails with ecBadTriggerHandle.
    EXPECT_EQ(port.RemoveTrigger(12345), PkExcept::ecBadTriggerHandle);
}

// The 0xFFFF mask arms the line-status trigger for every error bit. Losing the device wakes the
// I/O threads once, raises one status event, and reports the line error 10 a single time. Writes
// then fail, because the fake's WriteCom returns 0 while the device is lost.
TEST_F(DispatcherTest, LostDeviceIsReportedOnceAndWritesFail)
{
    std::string got;
    AddReader(got, 0);
    const int32_t h = port.AddStatusTrigger(stLine);
    ASSERT_EQ(port.SetStatusTrigger(h, 0xFFFF, true), 0);
    port.LoseDevice();
    EXPECT_TRUE(port.DeviceLost());
    EXPECT_EQ(port.io_thread_wakes, 1); // the other I/O threads are told to end
    port.Run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].msg, TriggerStatusMessage);
    EXPECT_EQ(events[0].wparam & 7, uint32_t(stLine));
    EXPECT_EQ(port.GetLineError(), 10);
    EXPECT_EQ(port.GetLineError(), 0);
    const uint8_t b = 1;
    EXPECT_EQ(port.PutBlock(&b, 1), PkExcept::ecPutBlockFail);
}

// The fake hands out its pending errors once: the break is reported once by GetLineBreak, and
// GetLineError reports 3 and then 0.
TEST_F(DispatcherTest, LineErrorsReportInOrderAndBreakSeparately)
{
    port.pending_errors = leParity | leBreak; // asked for by the report itself
    EXPECT_TRUE(port.GetLineBreak());
    EXPECT_FALSE(port.GetLineBreak());
    EXPECT_EQ(port.GetLineError(), 3);
    EXPECT_EQ(port.GetLineError(), 0);
}

// Every step runs between a reply and the request after it: it asks the line
// for its output queue or its error counts only for an armed trigger that
// looks at them, and such a trigger still fires.
TEST_F(DispatcherTest, StepsAskTheLineOnlyForWhatAnArmedTriggerLooksAt)
{
    // With only a reader armed, a step asks the line neither for its output queue nor for its
    // errors.
    std::string got;
    AddReader(got, 16);
    port.queue_asks = port.error_asks = 0; // the open asked
    port.Feed("ab");
    port.Run();
    EXPECT_EQ(got, "ab");
    EXPECT_EQ(port.queue_asks, 0);
    EXPECT_EQ(port.error_asks, 0);

    struct Case {
        StatusKind kind;
        uint32_t value;
        int queue_asks, error_asks; // at least
    };
    // Each case arms one status trigger against an output queue of 5 and a pending parity error;
    // the ask counts are minimums, because a step may ask more than once.
    for (const Case c : {Case{stOutBuffFree, 100, 1, 0}, Case{stOutBuffUsed, 10, 1, 0}, Case{stLine, leParity, 0, 1}}) {
        SCOPED_TRACE(int(c.kind));
        port.queue_asks = port.error_asks = 0;
        events.clear();
        port.out_used = 5;
        port.pending_errors = leParity;
        const int32_t h = port.AddStatusTrigger(c.kind);
        ASSERT_EQ(port.SetStatusTrigger(h, c.value, true), 0);
        port.Feed("c");
        port.Run();
        EXPECT_GE(port.queue_asks, c.queue_asks);
        EXPECT_GE(port.error_asks, c.error_asks);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].msg, TriggerStatusMessage);
        EXPECT_EQ(events[0].wparam & 7, uint32_t(c.kind));
        ASSERT_EQ(port.RemoveTrigger(h), 0);
        port.GetLineError(); // the parity error is taken
    }
}

// The first handler deregisters the second during the same pass; the second never runs, then or on
// the next arrival.
TEST_F(DispatcherTest, RemovingAHandlerInsideANotificationTakesEffectAfterIt)
{
    int first = 0, second = 0;
    int id2 = 0;
    port.RegisterEventTriggerHandler([&](uint32_t, uint32_t, int32_t) {
        ++first;
        port.DeregisterEventTriggerHandler(id2);
    });
    id2 = port.RegisterEventTriggerHandler([&](uint32_t, uint32_t, int32_t) { ++second; });
    port.Feed("a");
    port.Run();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0); // marked deleted before its turn
    port.Feed("b");
    port.Run();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

// ShutdownPort called from a handler only marks the close as pending; OnThreadsGone fires once
// after the handler returns, and CompleteDeferredClose then reaches CloseCom exactly once.
TEST_F(DispatcherTest, CloseFromInsideAHandlerIsCompletedWhenItReturns)
{
    int completions = 0;
    port.OnThreadsGone = [&] { ++completions; };
    port.RegisterEventTriggerHandler([&](uint32_t, uint32_t, int32_t) {
        port.ShutdownPort();
        EXPECT_TRUE(port.ClosePending());
        EXPECT_EQ(completions, 0);
    });
    port.Feed("abc");
    port.Run();
    EXPECT_EQ(completions, 1);
    port.CompleteDeferredClose();
    EXPECT_EQ(port.closes, 1);
}

// The first SetLine changes nothing, so no state is written. The call with 19200 writes once, and
// the values 5, 9 and 3 in it change nothing, so ByteSize keeps its 8. Then 2, 7 and 2 set Parity
// to 2 and StopBits to TwoStopBits.
TEST_F(DispatcherTest, SetLineWritesOnlyChangesAndKeepsSentinels)
{
    const int writes = port.line_writes;
    EXPECT_EQ(port.SetLine(0, 5, 9, 3), 0);
    EXPECT_EQ(port.line_writes, writes);
    EXPECT_EQ(port.SetLine(19200, 5, 9, 3), 0);
    EXPECT_EQ(port.line_writes, writes + 1);
    EXPECT_EQ(port.line.BaudRate, 19200u);
    EXPECT_EQ(port.line.ByteSize, 8);
    EXPECT_EQ(port.SetLine(0, 2, 7, 2), 0);
    EXPECT_EQ(port.line.Parity, 2);
    EXPECT_EQ(port.line.StopBits, LineState::TwoStopBits);
}

// Limits of 100 and 5000 are refused, while 3686 and 409 with options 2 | 8 are accepted. Under
// this flow control SetRTS returns 1, GetFlowOptions maps the options back to 10 (2 | 8), and
// XoffLim is stored as 4096 − 3686 = 410.
TEST_F(DispatcherTest, FlowOptionsCheckTheirLimitsAndMapBack)
{
    EXPECT_EQ(port.SetHWFlowOptions(100, 200, 2), PkExcept::ecBadArgument);
    EXPECT_EQ(port.SetHWFlowOptions(5000, 200, 2), PkExcept::ecBadArgument);
    EXPECT_EQ(port.SetHWFlowOptions(3686, 409, 2 | 8), 0);
    EXPECT_EQ(port.SetRTS(false), 1); // under flow control
    uint32_t hw, sw;
    uint8_t xon, xoff;
    port.GetFlowOptions(hw, sw, xon, xoff);
    EXPECT_EQ(hw, 10u);
    EXPECT_EQ(sw, 0u);
    EXPECT_EQ(port.line.XoffLim, 4096 - 3686);
}

// Transmitted bytes are traced as 'T' and received ones as 'R': A, B, then c make three entries,
// and a trace size of 4000001 is refused.
TEST_F(DispatcherTest, TraceRecordsBothDirections)
{
    ASSERT_EQ(port.InitTracing(100), 0);
    const uint8_t out[] = {'A', 'B'};
    port.PutBlock(out, 2);
    port.Feed("c");
    port.Run();
    uint8_t c;
    port.GetChar(c);
    const auto entries = port.TraceEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], std::make_pair('T', uint8_t('A')));
    EXPECT_EQ(entries[2], std::make_pair('R', uint8_t('c')));
    EXPECT_EQ(port.InitTracing(4000001), PkExcept::ecBadArgument);
}

/*
 * FakeDispatcher overrides the dispatcher's device calls with in-memory versions: writes go to
 * sent, escapes, line states and closes are recorded, and the line reports pending_errors,
 * out_used and modem_lines as the tests set them. Feed and FeedEvent queue data and event words on
 * in_queue_, and Run performs the event thread's loop over that queue. The counters show how often
 * the dispatcher asked the line for its output queue or its errors.
 */
#pragma once
// A dispatcher over an in-memory device: no threads, no descriptor. Tests feed
// received bytes and event words and turn the dispatcher's crank themselves.

#include "ports/pk_user.h"

#include <string>
#include <vector>

namespace porttest {

class FakeDispatcher final : public PkUser::TPkBaseDispatcher {
public:
    FakeDispatcher() = default;
    ~FakeDispatcher() override = default;

    int32_t EscapeComFunction(int32_t func) override
    {
        escapes.push_back(func);
        return 0;
    }
    int32_t FlushCom(int32_t queue) override
    {
        // Only queue 1 clears the queued input; any other value is accepted and ignored.
        if (queue == 1)
            in_queue_.Clear();
        return 0;
    }
    int32_t GetComError(PkUser::ComStatus&) override
    {
        // Counts each ask and reports the pending errors once, clearing them so the next ask
        // reports 0.
        ++error_asks;
        const int32_t e = pending_errors;
        pending_errors = 0;
        return e;
    }
    int32_t GetComState(PkUser::LineState& state) override
    {
        state = line;
        return 0;
    }
    int32_t SetComState(const PkUser::LineState& state) override
    {
        line = state;
        ++line_writes;
        return 0;
    }
    int32_t WriteCom(const uint8_t* buffer, uint32_t size) override
    {
        // While the device is lost, writes report 0 bytes sent, which PutBlock turns into
        // ecPutBlockFail.
        if (DeviceLost())
            return 0;
        sent.insert(sent.end(), buffer, buffer + size);
        return int32_t(size);
    }
    bool SetupCom(uint32_t, uint32_t) override { return true; }
    void StartDispatcher() override {}
    void StopDispatcher() override {}
    uint32_t OutBufUsed() override
    {
        ++queue_asks;
        return out_used;
    }
    int32_t OpenCom(const std::string&, uint32_t, uint32_t) override { return 7; }
    int32_t CloseCom() override
    {
        ++closes;
        return 0;
    }
    uint8_t ReadModemLines() override { return modem_lines; }

    void Feed(const std::string& text) { Feed(std::vector<uint8_t>(text.begin(), text.end())); }
    void Feed(const std::vector<uint8_t>& bytes)
    {
        // Each Feed queues one buffer, and each buffer takes one dispatch step in Run.
        auto b = std::make_unique<LnsQueue::TDataBuffer>(uint32_t(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), b->Data.begin());
        b->BytesUsed = uint32_t(bytes.size());
        in_queue_.Push(std::move(b));
    }
    void FeedEvent(uint32_t word) { in_queue_.Push(std::make_unique<LnsQueue::TStatusBuffer>(word)); }
    // One dispatch step per queued buffer, then the timers: what the event thread does.
    void Run(int max_steps = 64)
    {
        // Stops at max_steps, when the queue is empty, or once a close is pending; the final
        // ProcessTimers runs the timers even when nothing was queued.
        for (int i = 0; i < max_steps && !in_queue_.Empty() && !ClosePending(); ++i) {
            ProcessInput();
            ProcessTimers();
        }
        ProcessTimers();
    }
    void LoseDevice() { MarkDeviceLost(5); }
    void WakeIoThreads() override { ++io_thread_wakes; }
    void Kill() { KillThreads(); }
    int Open() { return InitPort("fake", 9600, 3, 4096, 4096, 0, 8, 1); }

    PkUser::LineState line;
    std::vector<int32_t> escapes;
    std::vector<uint8_t> sent;
    int line_writes = 0;
    int closes = 0;
    int io_thread_wakes = 0;
    int32_t pending_errors = 0;
    uint32_t out_used = 0;
    int error_asks = 0, queue_asks = 0; // the line asked for its errors and its output queue
    uint8_t modem_lines = 0;
};

} // namespace porttest

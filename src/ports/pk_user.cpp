// Opening and closing, the worker-thread bookkeeping and the data path of the dispatcher.
#include "ports/pk_user.h"

#include "ports/pk_except.h"

#include <QtDebug>
#include <algorithm>
#include <cstring>

namespace PkUser {

namespace PortList {
void Enter(TPkBaseDispatcher* d, int32_t& index, uint32_t& generation);
void Leave(int32_t index);
} // namespace PortList

using namespace PkExcept;

TPkBaseDispatcher::TPkBaseDispatcher(void* owner) : owner_(owner)
{
    PortList::Enter(this, port_index_, generation_);
    in_queue_.SetOnPush([this] { Wake(); });
}

TPkBaseDispatcher::~TPkBaseDispatcher()
{
    KillThreads();
    JoinEventThread();
    PortList::Leave(port_index_);
}

// The start both kinds of port share: fresh state, the device, its buffers and
// an empty dispatch buffer. 0, or the failure code with the device shut again.
int32_t TPkBaseDispatcher::OpenDevice(const std::string& name, uint32_t in_size, uint32_t out_size)
{
    notifying_ = false;
    handlers_deleted_ = false;
    close_pending_ = false;
    kill_ = false;
    device_lost_ = false;
    done_ = false;
    const int32_t handle = OpenCom(name, in_size, out_size);
    if (handle < 0)
        return handle;
    DeviceHandle = handle;
    if (int32_t r = SetupBuffers(in_size, out_size); r < 0) {
        ShutdownPort();
        return r;
    }
    std::lock_guard d(dispatch_lock_);
    dbuf_.assign(kDispatchBufferSize, 0);
    head_ = tail_ = check_pos_ = last_avail_pos_ = 0;
    peek_mode_ = false;
    peek_count_ = peek_max_ = 0;
    return 0;
}

int32_t TPkBaseDispatcher::InitPort(const std::string& name, uint32_t baud, uint32_t options, uint32_t in_size,
                                    uint32_t out_size, uint8_t parity, uint8_t data_bits, uint8_t stop_bits)
{
    if (int32_t r = OpenDevice(name, in_size, out_size); r < 0)
        return r;
    {
        std::lock_guard o(output_lock_);
        out_ring_.assign(out_size, 0);
        out_head_ = out_tail_ = 0;
        out_full_ = false;
    }
    in_size_ = in_size;
    out_size_ = out_size;
    line_errors_ = 0;
    output_sent_pending_ = false;
    rs485_ = false;
    {
        std::lock_guard l(data_lock_);
        GetComState(line_);
        dtr_flow_ = (options & 16) != 0;
        dtr_state_ = dtr_flow_ || (options & 1) != 0;
        rts_flow_ = (options & 32) != 0;
        rts_state_ = rts_flow_ || (options & 2) != 0;
    }
    ClearTriggers();
    ResetStatusHits();
    {
        std::lock_guard l(data_lock_);
        modem_status_ = ReadModemLines() & 0xF0;
        last_baud_ = 115200;
    }
    if (int32_t r = SetLine(baud, parity, data_bits, stop_bits); r < 0) {
        ShutdownPort();
        return r;
    }
    RefreshStatus();
    {
        std::lock_guard l(data_lock_);
        trace_.Abort();
        log_.Abort();
        log_.SetTimeBase(PkMisc::MilliTime());
    }
    StartDispatcher();
    return 0;
}

int32_t TPkBaseDispatcher::InitSocketPort(uint32_t in_size, uint32_t out_size)
{
    if (int32_t r = OpenDevice(std::string(), in_size, out_size); r < 0)
        return r;
    in_size_ = in_size;
    out_size_ = out_size;
    line_errors_ = 0;
    ClearTriggers();
    ResetStatusHits();
    {
        std::lock_guard l(data_lock_);
        log_.SetTimeBase(PkMisc::MilliTime());
    }
    StartDispatcher();
    return 0;
}

int32_t TPkBaseDispatcher::SetupBuffers(uint32_t in_size, uint32_t out_size)
{
    return SetupCom(in_size, out_size) ? 0 : (last_system_error_ ? -last_system_error_ : ecBadArgument);
}

void TPkBaseDispatcher::ShutdownPort()
{
    if (done_)
        return;
    if (DeviceHandle >= 0) {
        FlushOutBuffer();
        FlushInBuffer();
    }
    if (InsideHandler()) {
        {
            std::lock_guard l(data_lock_);
            close_pending_ = true;
            if (thread_count_ == 0)
                completion_waiting_ = true;
        }
        KillThreads();
        return;
    }
    KillThreads();
    CloseCom();
    DonePort();
}

void TPkBaseDispatcher::CompleteDeferredClose()
{
    if (done_)
        return;
    CloseCom();
    DonePort();
}

void TPkBaseDispatcher::DonePort()
{
    if (threads_active_)
        StopDispatcher();
    std::scoped_lock l(dispatch_lock_, data_lock_, output_lock_);
    out_ring_.clear();
    out_ring_.shrink_to_fit();
    out_head_ = out_tail_ = 0;
    out_full_ = false;
    dbuf_.clear();
    dbuf_.shrink_to_fit();
    head_ = tail_ = check_pos_ = last_avail_pos_ = 0;
    done_ = true;
}

// ---- worker threads ----

void TPkBaseDispatcher::ThreadStarted()
{
    ++thread_count_;
    AddDispatchEntry(4, 9, 0);
}

void TPkBaseDispatcher::ThreadGone(int32_t result)
{
    AddDispatchEntry(4, 10, uint32_t(result));
    if (result == ecDeviceWrite || result == ecDeviceRead)
        MarkDeviceLost(last_system_error_);
    std::lock_guard l(data_lock_);
    if (--thread_count_ == 0) {
        threads_active_ = false;
        if (close_pending_) {
            if (handler_depth_ > 0)
                completion_waiting_ = true;
            else if (OnThreadsGone)
                OnThreadsGone();
        }
    }
}

void TPkBaseDispatcher::MarkDeviceLost(int32_t system_error)
{
    if (system_error)
        last_system_error_ = system_error;
    // Lost before the line error says so: a handler told of the line error
    // finds writes refused.
    device_lost_ = true;
    {
        std::lock_guard l(data_lock_);
        line_errors_ = kDeviceLost;
    }
    AddDispatchEntry(3, 10, uint32_t(system_error));
    WakeIoThreads(); // the other I/O threads end too; the buffers stay until close
    Wake();
    // No trigger may watch the line: a GUI thread waiting on the output or the line looks again now.
    NotifyOutputDrained();
}

void TPkBaseDispatcher::NotifyOutputDrained()
{
    std::lock_guard t(ticket_mutex_);
    try {
        if (OnOutputDrained && !kill_)
            OnOutputDrained();
    } catch (...) {
        // Called from threads on their way out too: nothing may leave them.
        qWarning("waking the GUI thread failed: %s", DescribeCurrentException().c_str());
    }
}

void TPkBaseDispatcher::StartEventThread()
{
    threads_active_ = true;
    ThreadStarted(); // counted before it runs, so an early death of another thread cannot end the count
    event_thread_ = std::thread([this] { EventThreadLoop(); });
}

void TPkBaseDispatcher::KillThreads()
{
    {
        std::lock_guard t(ticket_mutex_);
        kill_ = true;
        if (current_ticket_)
            current_ticket_->abandon();
    }
    WakeIoThreads();
    Wake();
}

void TPkBaseDispatcher::JoinEventThread()
{
    if (event_thread_.joinable() && event_thread_.get_id() != std::this_thread::get_id())
        event_thread_.join();
}

void TPkBaseDispatcher::Wake()
{
    if (!WakeInputWaiter())
        WakeEventThread();
    WorkDue();
}

void TPkBaseDispatcher::WakeEventThread()
{
    {
        std::lock_guard l(wake_mutex_);
        wake_pending_ = true;
    }
    wake_cv_.notify_all();
}

bool TPkBaseDispatcher::WakeInputWaiter()
{
    // A kill is the event thread's to see.
    std::lock_guard w(waiter_mutex_);
    if (!input_waiter_ || kill_)
        return false;
    if (StepRunsHere())
        step_again_ = true;
    else
        input_waiter_();
    return true;
}

void TPkBaseDispatcher::SetInputWaiter(std::function<void()> due)
{
    const bool cleared = !due;
    {
        std::lock_guard w(waiter_mutex_);
        input_waiter_ = std::move(due);
        input_waited_ = !cleared;
    }
    WakeReader();
    // What came meanwhile and was not taken is the event thread's again.
    if (cleared)
        WakeEventThread();
}

bool TPkBaseDispatcher::RunDispatchStep()
{
    if (StepRunsHere() || kill_ || close_pending_)
        return false;
    std::unique_lock s(step_mutex_, std::try_to_lock);
    if (!s.owns_lock())
        return false;
    DispatchStep();
    return true;
}

void TPkBaseDispatcher::DispatchStep()
{
    struct Owner {
        std::atomic<std::thread::id>& owner;
        explicit Owner(std::atomic<std::thread::id>& o) : owner(o) { owner = std::this_thread::get_id(); }
        ~Owner() { owner = std::thread::id(); }
    };
    // As the event thread does: the queue is emptied into the buffer while there
    // is room, but a turn moves no more than a buffer's worth: a flood must not
    // hold the waiting thread's loop.
    constexpr int kMostRounds = 64;
    int round = 0;
    bool more = false;
    {
        const Owner owner(step_owner_);
        const uint64_t first = StoredCount();
        const auto room = [&] {
            return round < kMostRounds && StoredCount() - first < kDispatchBufferSize && !kill_ && !close_pending_;
        };
        do {
            step_again_ = false;
            do {
                ProcessInput();
                ++round;
            } while (room() && InputReady());
            ProcessTimers();
        } while (step_again_ && room());
        more = step_again_ || (!room() && InputReady());
        step_again_ = false;
    }
    if (more)
        Wake(); // the rest follows, from outside the step
}

uint64_t TPkBaseDispatcher::StoredCount()
{
    std::lock_guard d(dispatch_lock_);
    return head_;
}

bool TPkBaseDispatcher::NeedsTimerWake()
{
    std::lock_guard l(data_lock_);
    for (const auto& t : timer_triggers_)
        if (t.Active)
            return true;
    return OutputTriggerArmed();
}

bool TPkBaseDispatcher::OutputTriggerArmed()
{
    std::lock_guard l(data_lock_);
    for (const auto& s : status_triggers_)
        if (s.Armed && (s.Kind == stOutBuffFree || s.Kind == stOutBuffUsed || s.Kind == stOutSent))
            return true;
    return false;
}

bool TPkBaseDispatcher::InputReady()
{
    std::lock_guard d(dispatch_lock_);
    return !in_queue_.Empty() && !dbuf_.empty() && head_ - tail_ < kDispatchBufferSize;
}

void TPkBaseDispatcher::WaitForWork()
{
    // Input that a waiting thread takes itself is not this thread's to wait for.
    const bool input_ready = !input_waited_ && InputReady();
    const bool timed = NeedsTimerWake();
    std::unique_lock l(wake_mutex_);
    auto ready = [&] { return wake_pending_ || kill_ || close_pending_; };
    if (!input_ready && !ready()) {
        if (timed)
            wake_cv_.wait_for(l, std::chrono::milliseconds(kEventThreadTimerWakeMs), ready);
        else
            wake_cv_.wait(l, ready);
    }
    wake_pending_ = false;
}

void TPkBaseDispatcher::EventThreadLoop()
{
    while (!kill_ && !close_pending_) {
        WaitForWork();
        if (kill_ || close_pending_)
            break;
        try {
            {
                std::lock_guard s(step_mutex_);
                if (kill_ || close_pending_)
                    break;
                if (!input_waited_)
                    ProcessInput();
                ProcessTimers();
            }
            // A waiting thread that found the step taken meanwhile is told again.
            if (input_waited_ && InputReady())
                WakeInputWaiter();
        } catch (...) {
            // Nothing may leave a thread; a failing step ends the port's dispatching.
            AddDispatchEntry(3, 10, 0);
            break;
        }
    }
    ThreadGone(0);
}

// ---- data ----

// The dispatcher whose notification handler runs on this thread: its reads
// inside the handler look ahead instead of taking bytes.
thread_local const TPkBaseDispatcher* tls_peek_owner = nullptr;

bool TPkBaseDispatcher::PeekActive() const
{
    return peek_mode_ && tls_peek_owner == this;
}

uint32_t TPkBaseDispatcher::InBuffUsed()
{
    std::lock_guard d(dispatch_lock_);
    uint64_t used = head_ - tail_;
    if (PeekActive())
        used -= std::min(used, peek_count_);
    return uint32_t(used);
}

bool TPkBaseDispatcher::CharReady()
{
    std::lock_guard d(dispatch_lock_);
    return PeekActive() ? tail_ + peek_count_ < head_ : head_ > tail_;
}

int32_t TPkBaseDispatcher::PeekChar(uint8_t& c, uint32_t offset)
{
    std::lock_guard d(dispatch_lock_);
    if (offset == 0 || head_ - tail_ < offset || dbuf_.empty())
        return ecBufferIsEmpty;
    c = dbuf_[(tail_ + offset - 1) % kDispatchBufferSize];
    return 0;
}

void TPkBaseDispatcher::Consume(uint64_t count)
{
    count = std::min(count, head_ - tail_);
    tail_ += count;
    if (count)
        Wake();
}

int32_t TPkBaseDispatcher::GetChar(uint8_t& c)
{
    const int32_t r = GetBlock(&c, 1);
    return r < 0 ? r : 0;
}

int32_t TPkBaseDispatcher::PeekBlock(uint8_t* block, uint32_t len)
{
    std::lock_guard d(dispatch_lock_);
    const uint64_t skip = PeekActive() ? peek_count_ : 0;
    if (dbuf_.empty() || head_ - tail_ < skip + len)
        return ecBufferIsEmpty;
    for (uint32_t i = 0; i < len; ++i)
        block[i] = dbuf_[(tail_ + skip + i) % kDispatchBufferSize];
    return int32_t(len);
}

int32_t TPkBaseDispatcher::GetBlock(uint8_t* block, uint32_t len)
{
    std::lock_guard d(dispatch_lock_);
    const int32_t r = PeekBlock(block, len);
    if (r < 0)
        return r;
    if (PeekActive())
        peek_count_ += len;
    else
        Consume(len);
    AddTraceBytes('R', block, len);
    return int32_t(len);
}

int32_t TPkBaseDispatcher::PutBlock(const uint8_t* block, uint32_t len)
{
    if (len == 0)
        return 0;
    if (DeviceLost()) {
        // Whatever still fills the buffer will never leave: the write fails as such.
        RefreshStatus();
        return ecPutBlockFail;
    }
    bool written;
    {
        std::lock_guard o(output_lock_);
        if (len > out_size_ - std::min(out_size_, OutBufUsed()))
            return ecOutputBufferTooSmall;
        written = WriteCom(block, len) >= 1;
    }
    if (!written) {
        RefreshStatus(); // the data lock is never taken under the output lock
        return ecPutBlockFail;
    }
    output_sent_pending_ = true;
    AddDispatchEntry(1, 2, len, block, len);
    AddTraceBytes('T', block, len);
    // What a write can make due is an output trigger; with none armed, a step
    // after every request would only turn the waiting thread's loop for nothing.
    if (OutputTriggerArmed())
        Wake();
    else
        WorkDue();
    return 0;
}

uint32_t TPkBaseDispatcher::OutBuffUsed()
{
    RefreshStatus();
    return OutBufUsed();
}

uint32_t TPkBaseDispatcher::OutBuffFree() { return out_size_ - std::min(out_size_, OutBuffUsed()); }

int32_t TPkBaseDispatcher::FlushInBuffer()
{
    const int32_t r = FlushCom(1);
    {
        std::lock_guard d(dispatch_lock_);
        if (PeekActive()) {
            peek_max_ = head_ - tail_;
        } else {
            Consume(head_ - tail_);
            peek_count_ = 0;
        }
        std::lock_guard l(data_lock_);
        for (auto& t : data_triggers_)
            t.Reset();
    }
    return r;
}

int32_t TPkBaseDispatcher::FlushOutBuffer() { return FlushCom(0); }

uint32_t TPkBaseDispatcher::BytesAwaited()
{
    uint32_t wanted;
    {
        std::lock_guard l(data_lock_);
        if (!deliver_events_ || len_trigger_ <= 1 || !data_triggers_.empty())
            return 0;
        wanted = len_trigger_;
    }
    uint64_t have = in_queue_.BytesQueued();
    {
        std::lock_guard d(dispatch_lock_);
        have += head_ - tail_;
    }
    return have >= wanted ? 0 : uint32_t(wanted - have);
}

int32_t TPkBaseDispatcher::ReadCom(uint8_t* buffer, uint32_t size)
{
    return int32_t(in_queue_.ReadData(buffer, size));
}

uint32_t TPkBaseDispatcher::InQueueHeadBytes() { return in_queue_.HeadDataBytes(); }

bool TPkBaseDispatcher::FillDispatchBuffer()
{
    std::lock_guard d(dispatch_lock_);
    if (dbuf_.empty())
        return false;
    if (head_ - tail_ >= kDispatchBufferSize) {
        AddDispatchEntry(1, 8, 0, reinterpret_cast<const uint8_t*>("Dispatch buffer full."), 21);
        return true;
    }
    uint32_t n = InQueueHeadBytes();
    {
        std::lock_guard l(data_lock_); // the status block is the data lock's
        status_.InQue = n;
    }
    if (n == 0)
        return false;
    n = std::min<uint32_t>(n, uint32_t(kDispatchBufferSize - (head_ - tail_)));
    const uint32_t at = uint32_t(head_ % kDispatchBufferSize);
    const uint32_t first = std::min(n, kDispatchBufferSize - at);
    int32_t got = ReadCom(&dbuf_[at], first);
    if (got < 0)
        got = 0;
    AddDispatchEntry(1, 1, uint32_t(got), &dbuf_[at], uint32_t(got));
    head_ += uint32_t(got);
    if (uint32_t(got) == first && n > first) {
        int32_t more = ReadCom(&dbuf_[0], n - first);
        if (more < 0)
            more = 0;
        AddDispatchEntry(1, 1, uint32_t(more), &dbuf_[0], uint32_t(more));
        head_ += uint32_t(more);
    }
    return true;
}

} // namespace PkUser

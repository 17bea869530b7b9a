#include "ports/lns_posix.h"

#include "ports/pk_except.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>

namespace LnsPosix {

using namespace PkUser;
using namespace PkExcept;
namespace tty = platform::tty;

namespace {
constexpr int32_t ecBaudRate = -2002;

int poll_retry(pollfd* fds, nfds_t n, int timeout_ms)
{
    int r;
    while ((r = ::poll(fds, n, timeout_ms)) < 0 && errno == EINTR) {
    }
    return r;
}
} // namespace

TPkPosixDispatcher::TPkPosixDispatcher(void* owner) : TPkBaseDispatcher(owner) {}

TPkPosixDispatcher::~TPkPosixDispatcher()
{
    if (!PortDone()) {
        CloseCom();
        DonePort();
    }
}

int32_t TPkPosixDispatcher::OpenCom(const std::string& name, uint32_t, uint32_t)
{
    int err = 0;
    fd_ = tty::open_port(name, err);
    if (fd_ < 0) {
        last_system_error_ = err;
        return PortCodeFromErrno(err);
    }
    std::lock_guard l(data_lock_);
    bool supported;
    tty::error_counts(fd_, last_counts_, supported);
    return fd_;
}

int32_t TPkTapiDispatcher::OpenCom(const std::string&, uint32_t, uint32_t)
{
    if (handed_fd_ < 0) {
        last_system_error_ = 2007;
        return ecNotOpen;
    }
    int err = 0;
    fd_ = tty::adopt_port(handed_fd_, err, adopted_flags_);
    if (fd_ < 0) {
        adopted_flags_ = -1;
        last_system_error_ = err;
        return PortCodeFromErrno(err);
    }
    return fd_;
}

bool TPkPosixDispatcher::SetupCom(uint32_t, uint32_t)
{
    if (fd_ < 0)
        return false;
    // What the device cannot tell (a pseudo-terminal has no modem lines or error
    // counters) is not asked again with every reply.
    unsigned lines = 0;
    tty::ErrorCounts counts;
    bool supported = false;
    has_modem_lines_ = tty::modem_lines(fd_, lines, supported) != 0 || supported;
    has_error_counts_ = tty::error_counts(fd_, counts, supported) != 0 || supported;
    return true;
}

int32_t TPkPosixDispatcher::EscapeComFunction(int32_t func)
{
    if (fd_ < 0)
        return -1;
    switch (func) {
    case SETDTR:
    case CLRDTR:
        return tty::set_modem_line(fd_, true, func == SETDTR) == 0 ? 0 : -1;
    case SETRTS:
    case CLRRTS:
        return tty::set_modem_line(fd_, false, func == SETRTS) == 0 ? 0 : -1;
    default:
        return -1;
    }
}

int32_t TPkPosixDispatcher::FlushCom(int32_t queue)
{
    if (fd_ < 0)
        return -1;
    // Only a writer in the middle of a block has anything to drop and acknowledge.
    bool writer_busy = false;
    if (queue == 1) {
        in_queue_.Clear();
    } else {
        std::lock_guard o(output_lock_);
        out_head_ = out_tail_ = 0;
        out_full_ = false;
        writer_busy = writer_held_ > 0;
    }
    // A lost device has nothing left to discard, and callers flush before every
    // exchange: their recovery must not fail here.
    if (DeviceLost())
        return 0;
    const int err = tty::flush(fd_, queue == 1 ? tty::Queue::input : tty::Queue::output);
    if (queue != 1 && writer_busy && writer_running_) {
        std::unique_lock f(flush_mutex_);
        const uint64_t wanted = ++flush_requested_;
        output_flush_.signal();
        flush_acked_.wait_for(f, std::chrono::milliseconds(kFlushAckMs),
                              [&] { return flush_done_ >= wanted || !writer_running_; });
    }
    if (err == 0 || DeviceLost())
        return 0;
    last_system_error_ = err;
    return PortCodeFromErrno(err);
}

int32_t TPkPosixDispatcher::GetComError(ComStatus&)
{
    if (fd_ < 0)
        return 0;
    if (!has_error_counts_)
        return 0;
    std::lock_guard l(data_lock_);
    tty::ErrorCounts now;
    bool supported = false;
    if (tty::error_counts(fd_, now, supported) != 0 || !supported)
        return 0;
    int32_t bits = 0;
    if (now.buf_overrun != last_counts_.buf_overrun)
        bits |= leOverflow;
    if (now.overrun != last_counts_.overrun)
        bits |= leOverrun;
    if (now.parity != last_counts_.parity)
        bits |= leParity;
    if (now.frame != last_counts_.frame)
        bits |= leFraming;
    if (now.brk != last_counts_.brk)
        bits |= leBreak;
    last_counts_ = now;
    return bits;
}

int32_t TPkPosixDispatcher::GetComState(LineState& state)
{
    std::lock_guard l(data_lock_);
    state = line_;
    if (fd_ < 0)
        return -1;
    tty::LineSettings s;
    if (tty::get_line(fd_, s) != 0)
        return -1;
    if (s.baud)
        state.BaudRate = s.baud;
    state.ByteSize = s.data_bits;
    state.Parity = uint8_t(s.parity);
    if (state.ByteSize == 5)
        state.StopBits = LineState::One5StopBits;
    else
        state.StopBits = s.stop_bits == 2 ? LineState::TwoStopBits : LineState::OneStopBit;
    state.Flags &= ~(LineState::fOutX | LineState::fInX);
    state.Flags |= (s.xon_output ? uint32_t(LineState::fOutX) : 0u) | (s.xon_input ? uint32_t(LineState::fInX) : 0u);
    state.XonChar = s.xon_char;
    state.XoffChar = s.xoff_char;
    return 0;
}

int32_t TPkPosixDispatcher::SetComState(const LineState& state)
{
    if (fd_ < 0)
        return ecNotOpen;
    if (!tty::baud_supported(state.BaudRate))
        return ecBaudRate;
    tty::LineSettings s;
    s.baud = state.BaudRate;
    s.data_bits = state.ByteSize;
    s.parity = tty::Parity(std::min<uint8_t>(state.Parity, 4));
    s.stop_bits = state.StopBits == LineState::OneStopBit ? 1 : 2;
    // Linux has no DSR/DTR output flow; RTS/CTS covers the hardware handshake.
    s.rts_cts = state.RtsControl() == LineState::ControlHandshake || (state.Flags & LineState::fOutxCtsFlow);
    s.xon_output = (state.Flags & LineState::fOutX) != 0;
    s.xon_input = (state.Flags & LineState::fInX) != 0;
    s.xon_char = state.XonChar;
    s.xoff_char = state.XoffChar;
    const int err = tty::set_line(fd_, s);
    if (err) {
        last_system_error_ = err;
        return PortCodeFromErrno(err);
    }
    return 0;
}

int32_t TPkPosixDispatcher::WriteCom(const uint8_t* buffer, uint32_t size)
{
    if (DeviceLost() || fd_ < 0)
        return 0;
    bool for_writer = false;
    {
        std::lock_guard o(output_lock_);
        const uint32_t ring = uint32_t(out_ring_.size());
        if (ring == 0)
            return 0;
        // With nothing before them, the bytes go to the line at once: a request
        // waits for no other thread to send it. The writer, running, takes the rest.
        uint32_t at = 0;
        if (writer_running_ && !out_full_ && out_head_ == out_tail_ && writer_held_ == 0)
            at = WriteNow(buffer, size);
        for (uint32_t i = at; i < size; ++i) {
            out_ring_[out_head_] = buffer[i];
            out_head_ = (out_head_ + 1) % ring;
        }
        if (at < size && out_head_ == out_tail_)
            out_full_ = true;
        for_writer = at < size;
    }
    if (!for_writer) {
        // What the driver still holds is watched by the writer, which tells when it has gone.
        uint32_t queued = 0;
        bool supported = false;
        if (tty::output_queued(fd_, queued, supported) != 0 || queued == 0)
            return int32_t(size);
        drain_watch_ = true;
    }
    output_ready_.signal();
    return int32_t(size);
}

uint32_t TPkPosixDispatcher::WriteNow(const uint8_t* buffer, uint32_t size)
{
    uint32_t done = 0;
    while (done < size) {
        int err = 0;
        const ssize_t n = tty::write_some(fd_, buffer + done, size - done, err);
        if (n <= 0)
            break; // full for now, or failing: the writer finds out which
        done += uint32_t(n);
    }
    return done;
}

uint32_t TPkPosixDispatcher::OutBufUsed()
{
    uint32_t used;
    {
        std::lock_guard o(output_lock_);
        const uint32_t ring = uint32_t(out_ring_.size());
        if (out_full_)
            used = ring;
        else if (out_head_ >= out_tail_)
            used = out_head_ - out_tail_;
        else
            used = ring - out_tail_ + out_head_;
        // After a device loss only the ring is left: the rest can never be sent.
        if (DeviceLost())
            return used;
        used += writer_held_;
    }
    uint32_t queued = 0;
    bool supported = false;
    if (fd_ >= 0)
        tty::output_queued(fd_, queued, supported);
    return used + queued;
}

int32_t TPkPosixDispatcher::ProcessCommunications()
{
    uint32_t hold_ms = 0;
    ReadHere(hold_ms);
    RunDispatchStep();
    return 0;
}

uint8_t TPkPosixDispatcher::ReadModemLines()
{
    if (fd_ < 0 || !has_modem_lines_)
        return 0;
    unsigned lines = 0;
    bool supported = false;
    tty::modem_lines(fd_, lines, supported);
    return uint8_t(lines);
}

// ---- threads ----

void TPkPosixDispatcher::StartThread(std::thread& t, void (TPkPosixDispatcher::*loop)())
{
    ThreadStarted();
    t = std::thread([this, loop] { (this->*loop)(); });
}

void TPkPosixDispatcher::StartDispatcher()
{
    std::lock_guard l(data_lock_);
    if (ThreadsActive())
        throw EGeneral("Dispatcher already started.", 0);
    stop_.clear();
    output_ready_.clear();
    output_flush_.clear();
    writer_running_ = true;
    StartThread(reader_, &TPkPosixDispatcher::ReaderLoop);
    StartEventThread();
    StartThread(writer_, &TPkPosixDispatcher::WriterLoop);
    StartThread(status_thread_, &TPkPosixDispatcher::StatusLoop);
}

void TPkPosixDispatcher::WakeIoThreads() { stop_.signal(); }

void TPkPosixDispatcher::WakeReader() { reader_wake_.signal(); }

void TPkPosixDispatcher::ReaderLoop()
{
    int32_t result = 0;
    try {
        auto block = std::make_unique<LnsQueue::TDataBuffer>(kReadBlockSize);
        uint64_t held_ns = 0; // the reader's last sleep past bytes on the way
        // While a waiting thread takes the input itself this thread keeps off
        // the line: two threads woken by every reply make the waiting one later.
        // It wakes when input comes, leaves it to that thread for a while, and
        // takes only what that thread left meanwhile (it may be busy); a silent
        // line wakes it no more. A failing line is this thread's to report at once.
        bool leaving = false;   // input came for a waiting thread: this one sleeps past it
        uint64_t taken_here = 0; // the waiting thread's reads when the sleep began
        while (!Killed() && !DeviceLost() && result == 0) {
            const bool sleeping = leaving && InputWaited();
            pollfd fds[3] = {{stop_.fd(), POLLIN, 0}, {reader_wake_.fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
            if (poll_retry(fds, sleeping ? 2 : 3, sleeping ? look_behind_ms_ : -1) < 0 ||
                (sleeping && poll_retry(&fds[2], 1, 0) < 0)) {
                last_system_error_ = errno;
                result = ecDeviceRead;
                break;
            }
            if (fds[0].revents)
                break;
            if (fds[1].revents)
                reader_wake_.clear();
            leaving = false;
            if (!fds[2].revents)
                continue;
            if (InputWaited() && !(fds[2].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                const uint64_t here = here_reads_.load();
                if (!sleeping || here != taken_here) {
                    taken_here = here;
                    leaving = true;
                    continue;
                }
            }
            uint32_t got = 0;
            {
                std::lock_guard r(read_mutex_);
                result = ReadIntoQueue(block, got);
                ReaderHoldsLine();
            }
            // A waiting thread refused the line meanwhile stopped watching it:
            // it looks again now, or the next reply would wait for this thread's next look.
            if (here_refused_.exchange(false))
                WakeInputWaiter();
            ReaderLeftLine();
            const bool got_any = got > 0;
            if (result == 0 && !got_any && (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                last_system_error_ = EIO;
                result = ecDeviceRead;
            }
            // Bytes that trickle in one at a time reach the application together.
            held_ns = got_any && result == 0 ? ReadHoldNs(got, held_ns) : 0;
            if (held_ns != 0) {
                const timespec t{time_t(held_ns / 1000000000u), long(held_ns % 1000000000u)};
                pollfd stop{stop_.fd(), POLLIN, 0};
                if (ppoll(&stop, 1, &t, nullptr) > 0)
                    break;
            }
        }
    } catch (...) {
        result = ecDeviceRead;
    }
    ThreadGone(result);
}

int32_t TPkPosixDispatcher::ReadIntoQueue(std::unique_ptr<LnsQueue::TDataBuffer>& block, uint32_t& got,
                                          uint32_t most)
{
    while (got < most) {
        int err = 0;
        const ssize_t n = tty::read_some(fd_, block->Data.data(), kReadBlockSize, err);
        if (n > 0) {
            got += uint32_t(n);
            block->BytesUsed = uint32_t(n);
            block->Size = uint32_t(n);
            in_queue_.Push(std::move(block));
            block = std::make_unique<LnsQueue::TDataBuffer>(kReadBlockSize);
            if (uint32_t(n) < kReadBlockSize)
                return 0; // a short read took all the line held
            continue;
        }
        // Nothing more for now (a raw tty answers 0 or EAGAIN).
        if (n == 0 || err == EAGAIN)
            return 0;
        last_system_error_ = err;
        return ecDeviceRead;
    }
    return 0;
}

bool TPkPosixDispatcher::ReadHere(uint32_t& hold_ms)
{
    hold_ms = 0;
    if (fd_ < 0 || Killed() || DeviceLost())
        return false;
    std::unique_lock r(read_mutex_, std::try_to_lock);
    if (!r.owns_lock()) {
        HereRefused();
        // Said before a second try: a reader that lets go after it hears of the
        // refusal; one that let go before it has left the line to this thread.
        here_refused_ = true;
        if (!r.try_lock())
            return false;
        here_refused_ = false;
    }
    // The block a read did not fill is kept for the next one (one allocation a reply less).
    auto block = spare_block_ ? std::move(spare_block_) : std::make_unique<LnsQueue::TDataBuffer>(kReadBlockSize);
    uint32_t got = 0;
    const int32_t result = ReadIntoQueue(block, got, kHereReadBytes);
    spare_block_ = std::move(block);
    // A failing line is the reader's to report: this thread stops watching it
    // and has the reader look at once.
    const auto failing = [this] {
        WakeReader();
        return false;
    };
    if (result != 0)
        return failing();
    // Bytes that trickle in are gathered as the reader gathers them: this
    // thread leaves the line alone until the last it waits for can come.
    using steady = std::chrono::steady_clock;
    const steady::time_point now = steady::now(), hold_from = here_hold_from_;
    here_hold_from_ = {};
    if (got > 0) {
        ++here_reads_;
        const uint64_t held_ns =
            hold_from == steady::time_point{}
                ? 0
                : uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - hold_from).count());
        if (got < kHereReadBytes)
            hold_ms = uint32_t(ReadHoldNs(got, held_ns) / 1'000'000);
        if (hold_ms > 0)
            here_hold_from_ = now;
        return true;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll_retry(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return failing();
    return true;
}

uint64_t TPkPosixDispatcher::ReadHoldNs(uint32_t just_read, uint64_t held_ns)
{
    const uint64_t char_ns = CharTimeNs();
    // More than the line could have carried: a sender that does not keep to
    // the line's pace (a pseudo-terminal), whose bytes are taken as they come.
    if (just_read > kTrickleBytes + held_ns / char_ns)
        return 0;
    // The last awaited byte wakes the reader itself, so it is handled the moment it comes.
    const uint32_t awaited = BytesAwaited();
    const uint64_t until_last = awaited > 1 ? uint64_t(awaited - 1) * char_ns : 0;
    if (until_last <= kReadHoldMarginNs)
        return 0;
    return std::min(until_last - kReadHoldMarginNs, kMaxReadHoldNs);
}

void TPkPosixDispatcher::AckFlush()
{
    output_flush_.clear();
    {
        std::lock_guard f(flush_mutex_);
        flush_done_ = flush_requested_;
    }
    flush_acked_.notify_all();
}

bool TPkPosixDispatcher::WriteAll(const std::vector<uint8_t>& block)
{
    size_t done = 0;
    // What is not written when this ends (flush, close, failure) is dropped.
    auto drop_rest = [&] {
        std::lock_guard o(output_lock_);
        writer_held_ = 0;
    };
    while (done < block.size()) {
        int err = 0;
        const ssize_t n = tty::write_some(fd_, block.data() + done, block.size() - done, err);
        if (n > 0) {
            done += size_t(n);
            std::lock_guard o(output_lock_);
            writer_held_ -= std::min<uint32_t>(writer_held_, uint32_t(n));
            continue;
        }
        if (n < 0 && err != EAGAIN) {
            last_system_error_ = err;
            drop_rest();
            return false;
        }
        pollfd fds[3] = {{fd_, POLLOUT, 0}, {output_flush_.fd(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
        if (poll_retry(fds, 3, -1) < 0) {
            last_system_error_ = errno;
            drop_rest();
            return false;
        }
        if (fds[2].revents) {
            drop_rest(); // closing
            return true;
        }
        if (fds[1].revents) {
            drop_rest();
            AckFlush();
            return true;
        }
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLOUT)) {
            last_system_error_ = EIO;
            drop_rest();
            return false;
        }
    }
    return true;
}

bool TPkPosixDispatcher::DrainRing(bool& sent)
{
    for (;;) {
        std::vector<uint8_t> block;
        {
            std::lock_guard o(output_lock_);
            const uint32_t ring = uint32_t(out_ring_.size());
            if (ring == 0 || (!out_full_ && out_head_ == out_tail_))
                return true;
            uint32_t i = out_tail_;
            do {
                block.push_back(out_ring_[i]);
                i = (i + 1) % ring;
            } while (i != out_head_);
            out_head_ = out_tail_ = 0;
            out_full_ = false;
            // Still counted as unsent until written.
            writer_held_ = uint32_t(block.size());
        }
        sent = true;
        if (!WriteAll(block))
            return false;
        Wake(); // output triggers may now hold
    }
}

int TPkPosixDispatcher::DrainCheckMs()
{
    {
        std::lock_guard o(output_lock_);
        if (out_full_ || out_head_ != out_tail_)
            return -1; // more to send: the output-ready event comes
    }
    uint32_t queued = 0;
    bool supported = false;
    if (tty::output_queued(fd_, queued, supported) != 0 || queued == 0)
        return 0;
    // About the time the driver needs for what it holds, within bounds that
    // neither spin nor leave a waiter hanging.
    tty::LineSettings line;
    const uint32_t baud = tty::get_line(fd_, line) == 0 && line.baud ? line.baud : 9600;
    const uint64_t ms = uint64_t(queued) * 10 * 1000 / baud;
    return int(std::clamp<uint64_t>(ms, 2, 100));
}

void TPkPosixDispatcher::WriterLoop()
{
    int32_t result = 0;
    bool undrained = false; // output was sent and its end not yet announced
    try {
        while (!Killed() && !DeviceLost()) {
            int timeout = -1;
            if (undrained) {
                timeout = DrainCheckMs();
                if (timeout == 0) {
                    undrained = false;
                    timeout = -1;
                    // Whoever waits on the GUI thread for the output to drain looks again now.
                    NotifyOutputDrained();
                }
            }
            pollfd fds[3] = {{output_ready_.fd(), POLLIN, 0}, {output_flush_.fd(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
            if (poll_retry(fds, 3, timeout) < 0) {
                last_system_error_ = errno;
                result = ecDeviceWrite;
                break;
            }
            if (fds[2].revents)
                break;
            if (fds[1].revents)
                AckFlush();
            if (fds[0].revents) {
                output_ready_.clear();
                bool sent = false;
                const bool ok = DrainRing(sent);
                undrained = undrained || sent || drain_watch_.exchange(false);
                if (!ok) {
                    result = ecDeviceWrite;
                    break;
                }
            }
        }
    } catch (...) {
        result = ecDeviceWrite;
    }
    {
        std::lock_guard f(flush_mutex_);
        writer_running_ = false;
    }
    flush_acked_.notify_all();
    ThreadGone(result);
}

void TPkPosixDispatcher::StatusLoop()
{
    int32_t result = 0;
    try {
        SampleStatus();
    } catch (...) {
        result = ecDeviceRead; // nothing may leave the thread
    }
    ThreadGone(result);
}

void TPkPosixDispatcher::SampleStatus()
{
    unsigned lines = 0;
    bool lines_supported = false, counts_supported = false;
    tty::ErrorCounts counts;
    tty::modem_lines(fd_, lines, lines_supported);
    tty::error_counts(fd_, counts, counts_supported);
    // A device without modem lines or counters (a pseudo-terminal) has nothing
    // to sample: the thread then just waits for the end.
    const int period = (lines_supported || counts_supported) ? kStatusSampleMs : -1;
    while (!Killed() && !DeviceLost()) {
        pollfd stop{stop_.fd(), POLLIN, 0};
        if (poll_retry(&stop, 1, period) != 0)
            break;
        uint32_t word = 0;
        if (lines_supported) {
            unsigned now = 0;
            bool ok = false;
            tty::modem_lines(fd_, now, ok);
            const unsigned changed = now ^ lines;
            word |= (changed & tty::kLineCts) ? evCts : 0;
            word |= (changed & tty::kLineDsr) ? evDsr : 0;
            word |= (changed & tty::kLineDcd) ? evRlsd : 0;
            if (changed & tty::kLineRing)
                word |= (now & tty::kLineRing) ? evRing : evRingTrailingEdge;
            lines = now;
        }
        if (counts_supported) {
            tty::ErrorCounts now;
            bool ok = false;
            tty::error_counts(fd_, now, ok);
            if (now.frame != counts.frame || now.parity != counts.parity || now.overrun != counts.overrun ||
                now.buf_overrun != counts.buf_overrun)
                word |= evErr;
            if (now.brk != counts.brk)
                word |= evBreak;
            counts = now;
        }
        if (word)
            in_queue_.Push(std::make_unique<LnsQueue::TStatusBuffer>(word));
    }
}

int32_t TPkPosixDispatcher::CloseCom()
{
    {
        std::lock_guard l(data_lock_);
        if (closing_)
            return 0;
        closing_ = true;
    }
    KillThreads();
    for (std::thread* t : {&reader_, &writer_, &status_thread_})
        if (t->joinable())
            t->join();
    JoinEventThread();
    int32_t result = 0;
    // The descriptor goes only after the last thread that used it.
    if (fd_ >= 0) {
        const int err = adopted_flags_ >= 0 ? tty::release_adopted(fd_, adopted_flags_) : tty::close_port(fd_);
        result = err == 0 ? 0 : -1;
        fd_ = -1;
        adopted_flags_ = -1;
        DeviceHandle = -1;
    }
    std::lock_guard l(data_lock_);
    closing_ = false;
    return result;
}

void TPkPosixDispatcher::StopDispatcher()
{
    if (ThreadsActive())
        CloseCom();
}

} // namespace LnsPosix

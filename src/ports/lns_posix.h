#pragma once
// The dispatcher of a serial device on a POSIX tty: beside the event thread it
// runs a reader (poll → input blocks), a writer (drains the output ring) and a
// status thread (modem lines and error counters, where the device has them).

#include "platform/tty_device.h"
#include "platform/wake_fd.h"
#include "ports/pk_user.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace LnsPosix {

class TPkPosixDispatcher : public PkUser::TPkBaseDispatcher {
public:
    explicit TPkPosixDispatcher(void* owner = nullptr);
    ~TPkPosixDispatcher() override;

    int32_t EscapeComFunction(int32_t func) override;
    int32_t FlushCom(int32_t queue) override;
    int32_t GetComError(PkUser::ComStatus& status) override;
    int32_t GetComState(PkUser::LineState& state) override;
    int32_t SetComState(const PkUser::LineState& state) override;
    int32_t WriteCom(const uint8_t* buffer, uint32_t size) override;
    bool SetupCom(uint32_t in_size, uint32_t out_size) override;
    void StartDispatcher() override;
    void StopDispatcher() override;
    // Bytes accepted and not yet sent: the output ring, the block the writer
    // thread still holds and the driver's output queue.
    uint32_t OutBufUsed() override;
    int32_t OpenCom(const std::string& name, uint32_t in_queue, uint32_t out_queue) override;
    int32_t CloseCom() override;
    // On the GUI thread: reads what the line holds and runs the dispatch step there.
    int32_t ProcessCommunications() override;
    uint8_t ReadModemLines() override;
    int InputFd() const override { return fd_; }
    bool ReadHere(uint32_t& hold_ms) override;

    static constexpr uint32_t kReadBlockSize = 256;
    // A read that finds no more than this, beyond what the line could carry
    // while the reader slept on purpose, shows bytes coming at the line's pace.
    static constexpr uint32_t kTrickleBytes = 4;
    // The longest the reader sleeps past bytes it knows are on the way.
    static constexpr uint64_t kMaxReadHoldNs = 10'000'000;
    // How much sooner than the line allows such a sleep ends: the read before
    // it may have come late, and the last bytes then are already there.
    static constexpr uint64_t kReadHoldMarginNs = 1'000'000;
    // How long the reader leaves input that has come to a thread that waits for
    // it and reads it itself, before it takes what that thread left (it may be
    // busy): the driver holds well over a second of input at the fastest rate.
    static constexpr int kLookBehindWaiterMs = 1000;
    // The most a waiting thread reads at one turn of its loop: a flood must not hold it.
    static constexpr uint32_t kHereReadBytes = 16 * kReadBlockSize;
    static constexpr int kStatusSampleMs = 100;
    static constexpr int kFlushAckMs = 5000;

protected:
    void WakeIoThreads() override;
    void WakeReader() override;
    // Called by the reader after each read, while it still holds the line.
    virtual void ReaderHoldsLine() {}
    // Called by the reader once it has let go of the line and told a waiter refused meanwhile.
    virtual void ReaderLeftLine() {}
    // Called on a waiting thread the reader has just refused the line, before the reader learns of it.
    virtual void HereRefused() {}
    int fd_ = -1;
    int look_behind_ms_ = kLookBehindWaiterMs;
    // The status flags of a line adopted from its owner, given back at close; -1 for a line opened here.
    int adopted_flags_ = -1;

private:
    void ReaderLoop();
    // Reads what the line holds, up to about `most` bytes, into the input queue, under the read
    // lock. 0, or the read failure (the system error recorded); `got` counts the bytes.
    int32_t ReadIntoQueue(std::unique_ptr<LnsQueue::TDataBuffer>& block, uint32_t& got,
                          uint32_t most = UINT32_MAX);
    // Writes what it can at once from the caller's thread; the rest is the writer's. Under the
    // output lock, with nothing in the ring and nothing held by the writer.
    uint32_t WriteNow(const uint8_t* buffer, uint32_t size);
    // How long the reader may sleep after taking `just_read` bytes (after a
    // sleep of `held_ns`) without delaying anything the application waits for:
    // while it waits for more bytes than have come and they come at the line's
    // pace, the last of them cannot arrive before the line has carried the
    // others. 0: look again at once.
    uint64_t ReadHoldNs(uint32_t just_read, uint64_t held_ns);
    void WriterLoop();
    void StatusLoop();
    void SampleStatus(); // until the end; may throw
    // Sends the ring's content; false when the device failed. `sent` tells whether there was any.
    bool DrainRing(bool& sent);
    bool WriteAll(const std::vector<uint8_t>& block);
    // How long the writer waits before it looks again at output the driver still holds (-1: no need).
    int DrainCheckMs();
    void AckFlush();
    void StartThread(std::thread& t, void (TPkPosixDispatcher::*loop)());

    bool closing_ = false;
    // Set at open: false where the device refuses the question.
    std::atomic<bool> has_modem_lines_{true}, has_error_counts_{true};
    platform::WakeFd stop_;        // kill or device lost: every I/O thread ends
    platform::WakeFd reader_wake_; // the reader looks at the line again
    platform::WakeFd output_ready_;
    platform::WakeFd output_flush_;
    std::thread reader_, writer_, status_thread_;
    std::atomic<bool> writer_running_{false};
    std::atomic<bool> drain_watch_{false}; // written at once, and the driver still holds some
    // Reads and their pushes, by the reader or a waiting thread, keep their order.
    std::mutex read_mutex_;
    std::unique_ptr<LnsQueue::TDataBuffer> spare_block_; // under the read mutex: a waiting thread's next read
    std::atomic<uint64_t> here_reads_{0}; // reads by a waiting thread
    std::atomic<bool> here_refused_{false}; // a waiting thread found the line held by the reader
    // Under the read mutex: when the waiting thread's last hold began (0: it holds none).
    std::chrono::steady_clock::time_point here_hold_from_{};
    uint32_t writer_held_ = 0; // under the output lock

    std::mutex flush_mutex_;
    std::condition_variable flush_acked_;
    uint64_t flush_requested_ = 0, flush_done_ = 0;

    platform::tty::ErrorCounts last_counts_; // under the data lock
};

// The same dispatcher on a descriptor that a modem call hands over instead of
// one it opens itself.
class TPkTapiDispatcher final : public TPkPosixDispatcher {
public:
    TPkTapiDispatcher(void* owner, int handed_fd) : TPkPosixDispatcher(owner), handed_fd_(handed_fd) {}
    // Works on a duplicate of the handed-over descriptor, which stays its owner's.
    int32_t OpenCom(const std::string& name, uint32_t in_queue, uint32_t out_queue) override;

private:
    int handed_fd_;
};

} // namespace LnsPosix

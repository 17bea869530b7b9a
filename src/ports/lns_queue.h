#pragma once
// Buffers between a device's worker threads and the dispatcher: received data
// blocks and event words, in arrival order.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace LnsQueue {

class TDataBuffer;
class TStatusBuffer;

class TIOBuffer {
public:
    virtual ~TIOBuffer() = default;
    bool InUse = false;
    uint32_t Size = 0; // bytes it accounts for in a queue

    // What the buffer is, or nullptr; every reply is looked at this way, so
    // by a tag rather than a cast through the type information.
    TDataBuffer* AsData();
    TStatusBuffer* AsStatus();

protected:
    enum class Kind { data, status };
    explicit TIOBuffer(Kind kind) : kind_(kind) {}

private:
    Kind kind_;
};

class TDataBuffer final : public TIOBuffer {
public:
    explicit TDataBuffer(uint32_t size); // throws EGeneral when it cannot allocate
    std::vector<uint8_t> Data;
    uint32_t BytesUsed = 0;
    uint32_t BytesRead = 0;
    uint32_t Unread() const { return BytesUsed - BytesRead; }
};

class TStatusBuffer final : public TIOBuffer {
public:
    explicit TStatusBuffer(uint32_t status) : TIOBuffer(Kind::status), Status(status) {}
    uint32_t Status;
};

inline TDataBuffer* TIOBuffer::AsData() { return kind_ == Kind::data ? static_cast<TDataBuffer*>(this) : nullptr; }
inline TStatusBuffer* TIOBuffer::AsStatus()
{
    return kind_ == Kind::status ? static_cast<TStatusBuffer*>(this) : nullptr;
}

class TIOQueue {
public:
    // `on_push` wakes whoever waits for input (the event thread).
    void SetOnPush(std::function<void()> on_push);
    void Push(std::unique_ptr<TIOBuffer> buffer);
    // The first buffer, marked in use, or nullptr when empty or already in use.
    TIOBuffer* Peek();
    void Release(TIOBuffer* buffer); // clears the in-use mark
    std::unique_ptr<TIOBuffer> Pop();
    void Clear();                     // frees every buffer not in use
    bool Empty() const;
    uint32_t BytesQueued() const;

    // Copies unread data from the head blocks; stops at a status block.
    uint32_t ReadData(uint8_t* out, uint32_t size);
    // Unread bytes of the first block when it is data, else 0.
    uint32_t HeadDataBytes() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<TIOBuffer>> buffers_;
    uint32_t bytes_queued_ = 0;
    std::function<void()> on_push_;
};

} // namespace LnsQueue

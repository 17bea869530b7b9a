/*
 * Implements the queue that passes data blocks and status words between a device's worker threads
 * and the dispatcher, with every operation under one mutex. A producer pushes buffers, and the
 * stored push callback runs after the lock is released. A consumer can mark the head in use with
 * Peek and then clear the mark with Release or take it with Pop, or it can copy bytes through
 * ReadData, which drops each data block once it is fully read. Clear keeps any buffer still marked
 * in use, so a pointer returned by Peek is not freed under its holder.
 */
#include "ports/lns_queue.h"

#include "ports/pk_except.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace LnsQueue {

TDataBuffer::TDataBuffer(uint32_t size) : TIOBuffer(Kind::data)
{
    try {
        // Size is set only after the allocation succeeds; a failed resize surfaces as the
        // library's EGeneral rather than std::bad_alloc.
        Data.resize(size);
    } catch (const std::bad_alloc&) {
        throw PkExcept::EGeneral("Insufficient memory to allocate I/O buffer.", 0);
    }
    Size = size;
}

void TIOQueue::SetOnPush(std::function<void()> on_push)
{
    std::lock_guard lock(mutex_);
    on_push_ = std::move(on_push);
}

void TIOQueue::Push(std::unique_ptr<TIOBuffer> buffer)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        bytes_queued_ += buffer->Size;
        buffers_.push_back(std::move(buffer));
        // The callback is copied under the lock and called outside it, so a callback that touches
        // the queue again does not block on the non-recursive mutex.
        wake = on_push_;
    }
    if (wake)
        wake();
}

TIOBuffer* TIOQueue::Peek()
{
    std::lock_guard lock(mutex_);
    // A head already handed out by an earlier Peek gives nullptr, so only one consumer works on it
    // at a time.
    if (buffers_.empty() || buffers_.front()->InUse)
        return nullptr;
    buffers_.front()->InUse = true;
    return buffers_.front().get();
}

void TIOQueue::Release(TIOBuffer* buffer)
{
    std::lock_guard lock(mutex_);
    buffer->InUse = false;
}

std::unique_ptr<TIOBuffer> TIOQueue::Pop()
{
    std::lock_guard lock(mutex_);
    if (buffers_.empty())
        return nullptr;
    auto b = std::move(buffers_.front());
    buffers_.pop_front();
    bytes_queued_ -= b->Size;
    return b;
}

void TIOQueue::Clear()
{
    std::lock_guard lock(mutex_);
    std::deque<std::unique_ptr<TIOBuffer>> kept;
    for (auto& b : buffers_) {
        if (b->InUse)
            kept.push_back(std::move(b));
        else
            bytes_queued_ -= b->Size;
    }
    buffers_.swap(kept);
}

bool TIOQueue::Empty() const
{
    std::lock_guard lock(mutex_);
    return buffers_.empty();
}

uint32_t TIOQueue::BytesQueued() const
{
    std::lock_guard lock(mutex_);
    return bytes_queued_;
}

uint32_t TIOQueue::ReadData(uint8_t* out, uint32_t size)
{
    std::lock_guard lock(mutex_);
    uint32_t copied = 0;
    while (copied < size && !buffers_.empty()) {
        auto* data = buffers_.front()->AsData();
        if (!data)
            break;
        // Example: size 10 with a head block holding 4 unread bytes copies 4, pops that block,
        // then takes up to 6 from the next block.
        const uint32_t n = std::min(size - copied, data->Unread());
        std::memcpy(out + copied, data->Data.data() + data->BytesRead, n);
        data->BytesRead += n;
        copied += n;
        if (data->Unread() == 0) {
            bytes_queued_ -= data->Size;
            buffers_.pop_front();
        } else {
            // Reaching here means copied equals size and the loop ends; clearing the mark lets a
            // later Peek hand the partly read block out again.
            data->InUse = false;
        }
    }
    return copied;
}

uint32_t TIOQueue::HeadDataBytes() const
{
    std::lock_guard lock(mutex_);
    if (buffers_.empty())
        return 0;
    auto* data = buffers_.front()->AsData();
    return data ? data->Unread() : 0;
}

} // namespace LnsQueue

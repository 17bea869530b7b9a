/*
 * Keeps a process-wide table of live dispatchers, each entry pairing a dispatcher with a
 * generation number handed out by Enter. A caller keeps the index and generation it was given and
 * later reaches the dispatcher through WithDispatcher, which refuses a slot that was freed or
 * refilled since. Every function takes the same lock.
 */
#include "ports/pk_user.h"

namespace PkUser::PortList {

namespace {

struct Entry {
    TPkBaseDispatcher* dispatcher = nullptr;
    uint32_t generation = 0;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

// Read and bumped only under PortListLock; the first generation handed out is 1.
uint32_t next_generation = 0;

} // namespace

std::recursive_mutex& PortListLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Enters a dispatcher at the lowest free index.
void Enter(TPkBaseDispatcher* d, int32_t& index, uint32_t& generation)
{
    std::lock_guard lock(PortListLock());
    auto& list = entries();
    size_t i = 0;
    // The first empty slot is reused, and the table grows only when there is none: slots {A,
    // empty, B} give the newcomer index 1.
    while (i < list.size() && list[i].dispatcher)
        ++i;
    if (i == list.size())
        list.emplace_back();
    list[i] = {d, ++next_generation};
    index = int32_t(i);
    generation = list[i].generation;
}

void Leave(int32_t index)
{
    std::lock_guard lock(PortListLock());
    auto& list = entries();
    if (index < 0 || size_t(index) >= list.size())
        return;
    list[size_t(index)].dispatcher = nullptr;
    // Trailing empty slots are trimmed, so after a Leave the table never ends with an empty entry.
    while (!list.empty() && !list.back().dispatcher)
        list.pop_back();
}

bool WithDispatcher(int32_t index, uint32_t generation, const std::function<void(TPkBaseDispatcher&)>& fn)
{
    std::lock_guard lock(PortListLock());
    auto& list = entries();
    if (index < 0 || size_t(index) >= list.size())
        return false;
    const Entry e = list[size_t(index)];
    if (!e.dispatcher || e.generation != generation)
        return false;
    // fn runs with the lock still held, so the entry cannot be freed meanwhile; the lock is
    // recursive, so fn may call back into this list.
    fn(*e.dispatcher);
    return true;
}

TPkBaseDispatcher* FindDispatcher(int32_t device_handle)
{
    std::lock_guard lock(PortListLock());
    for (const Entry& e : entries())
        if (e.dispatcher && e.dispatcher->DeviceHandle == device_handle)
            return e.dispatcher;
    return nullptr;
}

} // namespace PkUser::PortList

// The dispatcher's trace and dispatch log: recording points and file output.
#include "ports/pk_user.h"

#include "ports/pk_except.h"

namespace PkUser {

// Records only while the log is enabled, each entry stamped with PkMisc::MilliTime(). Bytes are
// copied only when both the pointer and the count are set.
void TPkBaseDispatcher::AddDispatchEntry(uint8_t type, uint16_t subtype, uint32_t data, const uint8_t* bytes,
                                         uint32_t count, uint32_t other)
{
    std::lock_guard l(data_lock_);
    if (!log_.Enabled())
        return;
    PkTrace::LogEntry e;
    e.Type = type;
    e.Subtype = subtype;
    e.Data = data;
    e.OtherData = other;
    if (bytes && count)
        e.Bytes.assign(bytes, bytes + count);
    log_.Add(std::move(e), PkMisc::MilliTime());
}

void TPkBaseDispatcher::AddTraceBytes(char kind, const uint8_t* bytes, uint32_t count)
{
    std::lock_guard l(data_lock_);
    if (!trace_.Enabled())
        return;
    // Each byte becomes its own entry tagged with kind, so a count of n adds n entries.
    for (uint32_t i = 0; i < count; ++i)
        trace_.Add(kind, bytes[i]);
}

int32_t TPkBaseDispatcher::InitTracing(uint32_t entries)
{
    std::lock_guard l(data_lock_);
    return trace_.Init(entries);
}

void TPkBaseDispatcher::StartTracing()
{
    std::lock_guard l(data_lock_);
    // Starting needs a buffer from InitTracing; without one this does nothing.
    if (trace_.Exists())
        trace_.Start();
}

void TPkBaseDispatcher::StopTracing()
{
    std::lock_guard l(data_lock_);
    trace_.Stop();
}

void TPkBaseDispatcher::ClearTracing()
{
    std::lock_guard l(data_lock_);
    trace_.Clear();
}

void TPkBaseDispatcher::AbortTracing()
{
    std::lock_guard l(data_lock_);
    trace_.Abort();
}

int32_t TPkBaseDispatcher::DumpTrace(const std::string& file, bool in_hex, bool all_hex)
{
    std::lock_guard l(data_lock_);
    if (!trace_.Exists())
        return -3008; // "Tracing not enabled"
    // Writes a new file (append false) resolved in the data folder and then aborts tracing.
    // AppendTrace instead appends and then only clears.
    const int32_t r = trace_.Write(PkTrace::ResolveInDataFolder(file), false, in_hex, all_hex);
    trace_.Abort();
    return r;
}

int32_t TPkBaseDispatcher::AppendTrace(const std::string& file, bool in_hex, bool all_hex)
{
    std::lock_guard l(data_lock_);
    if (!trace_.Exists())
        return -3008;
    const int32_t r = trace_.Write(PkTrace::ResolveInDataFolder(file), true, in_hex, all_hex);
    trace_.Clear();
    return r;
}

int32_t TPkBaseDispatcher::InitLogging(uint32_t size_bytes)
{
    std::lock_guard l(data_lock_);
    // The result of Init is not passed on, so this always returns 0.
    log_.Init(size_bytes);
    return 0;
}

void TPkBaseDispatcher::StartLogging()
{
    std::lock_guard l(data_lock_);
    log_.Start();
}

void TPkBaseDispatcher::StopLogging()
{
    std::lock_guard l(data_lock_);
    log_.Stop();
}

void TPkBaseDispatcher::ClearLogging()
{
    std::lock_guard l(data_lock_);
    log_.Clear();
}

void TPkBaseDispatcher::AbortLogging()
{
    std::lock_guard l(data_lock_);
    log_.Abort();
}

int32_t TPkBaseDispatcher::DumpLog(const std::string& file, bool in_hex, bool all_hex)
{
    std::lock_guard l(data_lock_);
    // Unlike the trace, the log is written without a check that it exists, and DeviceName is
    // passed to the writer.
    const int32_t r = log_.Write(PkTrace::ResolveInDataFolder(file), false, DeviceName, in_hex, all_hex);
    log_.Abort();
    return r;
}

int32_t TPkBaseDispatcher::AppendLog(const std::string& file, bool in_hex, bool all_hex)
{
    std::lock_guard l(data_lock_);
    const int32_t r = log_.Write(PkTrace::ResolveInDataFolder(file), true, DeviceName, in_hex, all_hex);
    log_.Clear();
    return r;
}

bool TPkBaseDispatcher::Tracing()
{
    std::lock_guard l(data_lock_);
    return trace_.Enabled();
}

bool TPkBaseDispatcher::Logging()
{
    std::lock_guard l(data_lock_);
    return log_.Enabled();
}

std::vector<std::pair<char, uint8_t>> TPkBaseDispatcher::TraceEntries()
{
    std::lock_guard l(data_lock_);
    return trace_.Entries();
}

std::vector<PkTrace::LogEntry> TPkBaseDispatcher::LogEntries()
{
    std::lock_guard l(data_lock_);
    // The entries are copied into a new vector under the lock, so the caller's copy doesn't follow
    // later changes to the log.
    return {log_.Entries().begin(), log_.Entries().end()};
}

} // namespace PkUser

// The Tracing and Logging properties and their file operations.
#include "ports/pk_port.h"

#include "ports/pk_trace.h"

#include <algorithm>

namespace PkPort {

using namespace PkUser;

// The dispatcher operations behind the Tracing or the Logging property.
struct TPkCustomComPort::TraceLogOps {
    // Pointers to members, so one routine drives either tracing or logging; TraceOps and LogOps
    // fill them in this declaration order.
    int32_t (TPkBaseDispatcher::*init)(uint32_t);
    void (TPkBaseDispatcher::*start)();
    void (TPkBaseDispatcher::*stop)();
    void (TPkBaseDispatcher::*clear)();
    void (TPkBaseDispatcher::*abort)();
    int32_t (TPkBaseDispatcher::*dump)(const std::string&, bool, bool);
    int32_t (TPkBaseDispatcher::*append)(const std::string&, bool, bool);
};

void TPkCustomComPort::ApplyTraceLog(TraceLogSide& side, const TraceLogOps& ops, TTraceLogState v)
{
    if (!Applies(v != side.state))
        return;
    // A closed port only remembers whether recording should start: tlOn is kept, and every other
    // request, pause and dump included, is stored as tlOff.
    if (port_state_ != psOpen) {
        side.state = (v == tlOn) ? tlOn : tlOff;
        return;
    }
    TPkBaseDispatcher& d = *dispatcher_;
    // Paused counts as running: it still holds a recording that can be cleared, dumped or
    // appended.
    const bool running = side.state == tlOn || side.state == tlPause;
    switch (v) {
    case tlOff:
        if (running) {
            (d.*ops.abort)();
            side.state = tlOff;
        }
        break;
    case tlOn:
        // From a pause, start resumes the kept recording; from off, init begins a fresh one of
        // side.size.
        if (side.state == tlPause)
            (d.*ops.start)();
        else
            (d.*ops.init)(side.size);
        side.state = tlOn;
        break;
    case tlDump:
        // Writing needs an active recording, so start comes first; after the dump only the state
        // is set to tlOff, and unlike tlAppend no abort is sent.
        if (running) {
            (d.*ops.start)();
            (d.*ops.dump)(side.name, side.hex, side.all_hex);
            side.state = tlOff;
        }
        break;
    case tlAppend:
        if (running) {
            (d.*ops.start)();
            (d.*ops.append)(side.name, side.hex, side.all_hex);
            (d.*ops.abort)();
            side.state = tlOff;
        }
        break;
    case tlClear:
        // Clear empties the recording but leaves the state as it was.
        if (running)
            (d.*ops.clear)();
        break;
    case tlPause:
        if (side.state == tlOn) {
            (d.*ops.stop)();
            side.state = tlPause;
        }
        break;
    case tlAppendAndContinue:
        if (running) {
            // The recording goes on after the append; a paused one is stopped again, so the state
            // stays tlPause.
            const TTraceLogState keep = side.state;
            (d.*ops.start)();
            (d.*ops.append)(side.name, side.hex, side.all_hex);
            if (keep == tlPause)
                (d.*ops.stop)();
        }
        break;
    }
}

namespace {

const TPkCustomComPort::TraceLogOps& TraceOps()
{
    // Initializers follow the member order of TraceLogOps: init, start, stop, clear, abort, dump,
    // append.
    static const TPkCustomComPort::TraceLogOps ops{
        &TPkBaseDispatcher::InitTracing, &TPkBaseDispatcher::StartTracing, &TPkBaseDispatcher::StopTracing,
        &TPkBaseDispatcher::ClearTracing, &TPkBaseDispatcher::AbortTracing, &TPkBaseDispatcher::DumpTrace,
        &TPkBaseDispatcher::AppendTrace};
    return ops;
}

const TPkCustomComPort::TraceLogOps& LogOps()
{
    static const TPkCustomComPort::TraceLogOps ops{
        &TPkBaseDispatcher::InitLogging, &TPkBaseDispatcher::StartLogging, &TPkBaseDispatcher::StopLogging,
        &TPkBaseDispatcher::ClearLogging, &TPkBaseDispatcher::AbortLogging, &TPkBaseDispatcher::DumpLog,
        &TPkBaseDispatcher::AppendLog};
    return ops;
}

} // namespace

void TPkCustomComPort::SetTracing(TTraceLogState v) { ApplyTraceLog(trace_, TraceOps(), v); }
void TPkCustomComPort::SetLogging(TTraceLogState v) { ApplyTraceLog(log_, LogOps(), v); }

void TPkCustomComPort::ResizeTraceLog(TraceLogSide& side, const TraceLogOps& ops, uint32_t v, uint32_t limit)
{
    if (v == side.size)
        return;
    // The size is capped at the limit, so a request above kMaxTraceEntries stores
    // kMaxTraceEntries.
    side.size = std::min(v, limit);
    if (port_state_ == psOpen && (side.state == tlOn || side.state == tlPause)) {
        // A live recording restarts at the new size: it is aborted and marked off so that tlOn
        // takes the init path with side.size, then it is paused again if it was paused.
        const TTraceLogState keep = side.state;
        (dispatcher_.get()->*ops.abort)();
        side.state = tlOff;
        ApplyTraceLog(side, ops, tlOn);
        if (keep == tlPause)
            ApplyTraceLog(side, ops, tlPause);
    }
}

void TPkCustomComPort::SetTraceSize(uint32_t v) { ResizeTraceLog(trace_, TraceOps(), v, PkTrace::kMaxTraceEntries); }
void TPkCustomComPort::SetLogSize(uint32_t v) { ResizeTraceLog(log_, LogOps(), v, PkTrace::kMaxLogBytes); }

void TPkCustomComPort::InitTracing(uint32_t size)
{
    if (Closing())
        return;
    // A size of 0 keeps the current size.
    if (size != 0)
        trace_.size = size;
    SetTracing(tlOn);
}
void TPkCustomComPort::WriteTraceLog(TraceLogSide& side, const TraceLogOps& ops, const std::string& file,
                                     bool in_hex, bool append, TTraceLogState new_state)
{
    // Nothing is written unless the port is open and a recording is on or paused.
    if (port_state_ != psOpen || (side.state != tlOn && side.state != tlPause))
        return;
    TPkBaseDispatcher& d = *dispatcher_;
    (d.*ops.start)();
    // in_hex comes from the caller; all_hex is the side's own setting.
    if (append) {
        (d.*ops.append)(file, in_hex, side.all_hex);
        // the record goes on, pauses or ends as asked
        if (new_state == tlPause) {
            (d.*ops.stop)();
            side.state = tlPause;
        } else if (new_state == tlOn) {
            side.state = tlOn;
        } else {
            (d.*ops.abort)();
            // Any new_state other than tlOn or tlPause, tlOff or tlDump alike, aborts the
            // recording.
            side.state = tlOff;
        }
    } else {
        (d.*ops.dump)(file, in_hex, side.all_hex);
        // A dump always leaves the side off, whatever new_state was passed.
        side.state = tlOff;
    }
}

void TPkCustomComPort::DumpTrace(const std::string& file, bool in_hex)
{
    // Every public trace and log operation does nothing while Closing() reports true.
    if (!Closing())
        WriteTraceLog(trace_, TraceOps(), file, in_hex, false, tlOff);
}
void TPkCustomComPort::AppendTrace(const std::string& file, bool in_hex, TTraceLogState new_state)
{
    if (!Closing())
        WriteTraceLog(trace_, TraceOps(), file, in_hex, true, new_state);
}
void TPkCustomComPort::ClearTracing()
{
    if (!Closing())
        SetTracing(tlClear);
}
void TPkCustomComPort::AbortTracing()
{
    if (!Closing())
        SetTracing(tlOff);
}
void TPkCustomComPort::StartTracing()
{
    if (!Closing())
        SetTracing(tlOn);
}
void TPkCustomComPort::StopTracing()
{
    if (!Closing())
        SetTracing(tlPause);
}
void TPkCustomComPort::InitLogging(uint32_t size)
{
    if (Closing())
        return;
    if (size != 0)
        log_.size = size;
    SetLogging(tlOn);
}
void TPkCustomComPort::DumpLog(const std::string& file, bool in_hex)
{
    if (!Closing())
        WriteTraceLog(log_, LogOps(), file, in_hex, false, tlOff);
}
void TPkCustomComPort::AppendLog(const std::string& file, bool in_hex, TTraceLogState new_state)
{
    if (!Closing())
        WriteTraceLog(log_, LogOps(), file, in_hex, true, new_state);
}
void TPkCustomComPort::ClearLogging()
{
    if (!Closing())
        SetLogging(tlClear);
}
void TPkCustomComPort::AbortLogging()
{
    if (!Closing())
        SetLogging(tlOff);
}
void TPkCustomComPort::StartLogging()
{
    if (!Closing())
        SetLogging(tlOn);
}
void TPkCustomComPort::StopLogging()
{
    if (!Closing())
        SetLogging(tlPause);
}

} // namespace PkPort

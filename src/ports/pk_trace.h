#pragma once
// The two diagnostic records of a port: the trace ring of transmitted and
// received bytes, and the dispatch log of time-stamped events. Neither locks:
// the dispatcher guards both with its data lock.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace PkTrace {

constexpr uint32_t kMaxTraceEntries = 4000000;
constexpr uint32_t kMaxLogBytes = 16000000;

// Renders bytes as the trace and log files show them.
std::string FormatBytes(const uint8_t* bytes, size_t count, bool in_hex, bool all_hex);

class TraceRing {
public:
    // -1002 above the size limit; a ring that exists is emptied.
    int32_t Init(uint32_t entries);
    void Start() { enabled_ = true; }
    void Stop() { enabled_ = false; }
    void Clear();
    void Abort();                         // off and freed
    bool Enabled() const { return enabled_; }
    bool Exists() const { return !ring_.empty(); }
    void Add(char kind, uint8_t byte);

    // The entries from the oldest, as (kind, byte).
    std::vector<std::pair<char, uint8_t>> Entries() const;
    std::string Text(bool in_hex, bool all_hex) const;
    // Writes a new file (append: adds to it, creating it when missing). 0 or -errno.
    int32_t Write(const std::string& path, bool append, bool in_hex, bool all_hex) const;

private:
    std::vector<std::pair<char, uint8_t>> ring_;
    size_t index_ = 0;
    bool wrapped_ = false;
    bool enabled_ = false;
};

struct LogEntry {
    uint8_t Type = 0;
    uint16_t Subtype = 0;
    uint32_t TimeMs = 0;
    uint32_t Data = 0;
    uint32_t OtherData = 0;
    std::vector<uint8_t> Bytes;
    std::string Text; // an entry that carries a text instead of bytes
};

class DispatchLog {
public:
    void Init(uint32_t size_bytes);
    void Start() { enabled_ = true; }
    void Stop() { enabled_ = false; }
    void Clear();
    void Abort();
    bool Enabled() const { return enabled_; }
    void SetTimeBase(uint32_t now_ms) { time_base_ = now_ms; }
    // Drops the oldest entries while the limit is set and the queued bytes,
    // counting this entry's, would exceed it.
    void Add(LogEntry entry, uint32_t now_ms);
    const std::deque<LogEntry>& Entries() const { return entries_; }

    std::string Text(const std::string& device_name, bool in_hex, bool all_hex) const;
    int32_t Write(const std::string& path, bool append, const std::string& device_name, bool in_hex,
                  bool all_hex) const;

private:
    static size_t Weight(const LogEntry& e);
    std::deque<LogEntry> entries_;
    size_t bytes_ = 0;
    uint32_t limit_ = 0;
    uint32_t time_base_ = 0;
    bool enabled_ = false;
};

// A file name without a folder lands in the data folder.
std::string ResolveInDataFolder(const std::string& name);

} // namespace PkTrace

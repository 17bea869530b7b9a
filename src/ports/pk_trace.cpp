/*
 * Formats and saves two diagnostic records. TraceRing keeps a fixed-size circular buffer of (kind,
 * byte) pairs and overwrites the oldest pair once it is full. DispatchLog keeps a queue of entries
 * stamped relative to a time base and bounded by a byte budget. Both render text through byte_text
 * and save through write_file. Init sizes and enables a record, Add records only while it is
 * enabled, and Abort disables and empties it.
 */
#include "ports/pk_trace.h"

#include "platform/data_folder.h"
#include "ports/pk_misc.h"
#include "ports/pk_str_map.h"
#include "util/quor_utils_save.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace PkTrace {

namespace {

constexpr size_t kLineWidth = 78;

// Appends the text form of one byte.
std::string byte_text(uint8_t b, bool in_hex, bool all_hex)
{
    // A space counts as printable only in decimal mode, so hex output shows it as "[20]". A CR
    // byte shows as "[13]" in decimal and as "[0D]" in hex, and all_hex brackets every byte,
    // letters included.
    const bool printable = (b >= 33 && b <= 126) || (b == 32 && !in_hex);
    if (printable && !all_hex)
        return std::string(1, char(b));
    char buf[8];
    if (in_hex || all_hex)
        std::snprintf(buf, sizeof buf, "[%02X]", b);
    else
        std::snprintf(buf, sizeof buf, "[%u]", b);
    return buf;
}

// Writes `text` to `path` as a whole-file save; with `append` the old content
// is kept in front of it. 0, or -EIO when the file could not be written.
int32_t write_file(const std::string& path, const std::string& text, bool append)
{
    std::string old;
    // To append, the old content is read and prepended, and the whole file is saved again. A
    // missing file just leaves old empty, so the file is created.
    if (append) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream s;
            s << in.rdbuf();
            old = s.str();
        }
    }
    return QuorUtils::save_file(path, QuorUtils::Named::by_program, old + text) ? 0 : -EIO;
}

std::string log_time_text(uint32_t ms)
{
    char buf[32];
    // Milliseconds become seconds with three decimals: 12345 gives "12.345".
    std::snprintf(buf, sizeof buf, "%u.%03u", ms / 1000, ms % 1000);
    return buf;
}

std::string status_kind_text(uint32_t kind)
{
    static const char* const names[] = {"(Not active)",        "(Modem status)",        "(Line status)",
                                        "(Output buffer free)", "(Output buffer used)", "(Output sent)"};
    // A kind past the five named ones shows as "(Not active)".
    return kind < 6 ? names[kind] : names[0];
}

} // namespace

std::string FormatBytes(const uint8_t* bytes, size_t count, bool in_hex, bool all_hex)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += byte_text(bytes[i], in_hex, all_hex);
    return out;
}

std::string ResolveInDataFolder(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    return platform::data_path(name);
}

// ---- trace ----

int32_t TraceRing::Init(uint32_t entries)
{
    if (entries > kMaxTraceEntries)
        return -1002;
    // Only an empty ring is sized, so a later Init keeps the existing size and only resets the
    // position. A request for 0 entries still gets one slot.
    if (ring_.empty())
        ring_.assign(entries ? entries : 1, {0, 0});
    Clear();
    enabled_ = true;
    return 0;
}

void TraceRing::Clear()
{
    index_ = 0;
    wrapped_ = false;
}

void TraceRing::Abort()
{
    enabled_ = false;
    ring_.clear();
    ring_.shrink_to_fit();
    Clear();
}

void TraceRing::Add(char kind, uint8_t byte)
{
    if (!enabled_ || ring_.empty())
        return;
    ring_[index_] = {kind, byte};
    // Reaching the end sends the next write back to slot 0 and marks the ring as full from then
    // on.
    if (++index_ == ring_.size()) {
        index_ = 0;
        wrapped_ = true;
    }
}

std::vector<std::pair<char, uint8_t>> TraceRing::Entries() const
{
    std::vector<std::pair<char, uint8_t>> out;
    // Once the ring has wrapped, the oldest pair sits at index_. For a 4-slot ring after 6 adds,
    // index_ is 2 and the order is slots 2, 3, 0, 1.
    if (wrapped_)
        out.insert(out.end(), ring_.begin() + long(index_), ring_.end());
    out.insert(out.end(), ring_.begin(), ring_.begin() + long(index_));
    return out;
}

std::string TraceRing::Text(bool in_hex, bool all_hex) const
{
    std::string out, line;
    char kind = 0;
    for (const auto& [k, b] : Entries()) {
        // Consecutive pairs of one kind form a block under a single heading, and a change of kind
        // closes the block with a blank line.
        if (k != kind) {
            if (kind != 0)
                out += line + "\n\n";
            kind = k;
            line = k == 'T' ? "Transmit: " : k == 'R' ? "Receive: " : std::string("Special-") + k + ": ";
        }
        const std::string piece = byte_text(b, in_hex, all_hex);
        // A line is broken before any byte text that would take it past 78 characters, so a
        // bracketed byte is never split.
        if (line.size() + piece.size() > kLineWidth) {
            out += line + "\n";
            line.clear();
        }
        line += piece;
    }
    if (kind != 0)
        out += line + "\n";
    return out;
}

int32_t TraceRing::Write(const std::string& path, bool append, bool in_hex, bool all_hex) const
{
    return write_file(path, Text(in_hex, all_hex), append);
}

// ---- dispatch log ----

size_t DispatchLog::Weight(const LogEntry& e) { return 1 + e.Bytes.size(); }

void DispatchLog::Init(uint32_t size_bytes)
{
    Clear();
    limit_ = size_bytes;
    enabled_ = true;
}

void DispatchLog::Clear()
{
    entries_.clear();
    bytes_ = 0;
}

void DispatchLog::Abort()
{
    enabled_ = false;
    Clear();
}

void DispatchLog::Add(LogEntry entry, uint32_t now_ms)
{
    if (!enabled_)
        return;
    entry.TimeMs = now_ms - time_base_;
    // Each entry costs one plus its byte count. With a limit of 10, queued weights 4 and 4, and a
    // new weight of 5, the first entry is dropped (13 > 10), which leaves 9. A limit of 0 never
    // drops anything, and an entry heavier than the limit is kept once the queue is empty.
    const size_t weight = Weight(entry);
    while (limit_ != 0 && !entries_.empty() && bytes_ + weight > limit_) {
        bytes_ -= Weight(entries_.front());
        entries_.pop_front();
    }
    bytes_ += weight;
    entries_.push_back(std::move(entry));
}

std::string DispatchLog::Text(const std::string& device_name, bool in_hex, bool all_hex) const
{
    std::ostringstream out;
    out << "PKIT " << PkMisc::kLibraryVersion << "\n";
    out << "Compiler : GNU C++ " << __VERSION__ << "\n";
    utsname u{};
    uname(&u);
    out << "Operating System : " << u.sysname << " " << u.release << " " << u.version << "\n";
    out << "Device: " << device_name << "\n";
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d/%m/%y, %H:%M:%S", &tm);
    out << "Date/time: " << stamp << "\n\n";
    const std::string heading = "Time      Type      SubType       Data      OtherData";
    out << heading << "\n" << std::string(heading.size(), '-') << "\n";
    for (const LogEntry& e : entries_) {
        char line[128];
        std::snprintf(line, sizeof line, "%8s  %-8s  %-12s  %8.8x  ", log_time_text(e.TimeMs).c_str(),
                      PkStrMap::LookupMessageText(15001 + e.Type).c_str(),
                      PkStrMap::LookupMessageText(15100 + e.Subtype).c_str(), e.Data);
        out << line;
        // Type 2 with subtype 8 carries a status kind in OtherData, which is named instead of
        // dumping bytes.
        if (e.Type == 2 && e.Subtype == 8)
            out << status_kind_text(e.OtherData);
        else
            out << FormatBytes(e.Bytes.data(), e.Bytes.size(), in_hex, all_hex);
        out << "\n";
    }
    return out.str();
}

int32_t DispatchLog::Write(const std::string& path, bool append, const std::string& device_name, bool in_hex,
                           bool all_hex) const
{
    return write_file(path, Text(device_name, in_hex, all_hex), append);
}

} // namespace PkTrace

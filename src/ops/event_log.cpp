#include "ops/event_log.h"

#include "config/working_config.h"
#include "link/device_operation.h"
#include "platform/prompts.h"
#include "util/quor_utils_file.h"
#include "util/quor_utils_save.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <optional>

namespace event_log {

using qdeck::DeviceOperation;

namespace {

uint32_t be16(const Bytes& b, size_t at) { return at + 1 < b.size() ? uint32_t(b[at]) << 8 | b[at + 1] : 0; }
uint32_t be32(const Bytes& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

// The device-log file, closed on every way out. A link at its name is not
// opened: `refusal` says why. Anything else that is not a regular file (a
// folder, a FIFO) fails to open as any unopenable file does.
class LogFile {
public:
    explicit LogFile(const std::string& name)
        : handle_(QuorUtils::open_for_append(name, QuorUtils::Named::by_program, refusal_))
    {
        std::error_code ec; // a name that cannot even be looked at is no link
        if (!handle_ && !std::filesystem::is_symlink(name, ec))
            refusal_.clear();
    }
    ~LogFile() { QuorUtils::file_close(handle_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    explicit operator bool() const { return bool(handle_); }
    const std::string& refusal() const { return refusal_; }
    QuorUtils::FileHandle handle() const { return handle_; }
    // False (errno set) unless every byte reached the file.
    bool append(std::string_view text)
    {
        return text.empty() || QuorUtils::file_write_string(handle_, text, 0, QuorUtils::from_end);
    }
    int64_t size() const { return QuorUtils::file_size(handle_); }
    // Flushes and closes; false (errno set) when what was written may be lost.
    bool close() { return QuorUtils::file_close(handle_); }

    // The marker at the file's end, if any.
    std::optional<FoundMarker> marker() const
    {
        const int64_t size = QuorUtils::file_size(handle_);
        const size_t tail = marker_tail_length(size);
        if (tail == 0)
            return std::nullopt;
        return find_marker(QuorUtils::file_read_string(handle_, int64_t(tail), -int64_t(tail), QuorUtils::from_end),
                           size);
    }
    // False (errno set) when the file could not be cut there.
    bool cut_at(int64_t offset) { return QuorUtils::file_truncate(handle_, offset, QuorUtils::from_start) == offset; }

private:
    std::string refusal_;
    QuorUtils::FileHandle handle_;
};

// The log file that cannot be opened: the reason when it is a refused link, else the usual text.
Outcome cannot_open(const LogFile& file)
{
    platform::show_message(file.refusal().empty() ? std::string(text::kFileError) : file.refusal());
    return Outcome::file_error;
}

// How the end of the file was left after a write that did not reach it.
struct FileEnd {
    bool cut_short = false;   // the cut back to the last whole record failed
    bool marker_lost = false; // the marker could not be written again
};

// A write that did not reach the file ends the download.
void report_write_failure(const std::string& name, int err, FileEnd end)
{
    std::string said = text::kWriteFailed;
    if (end.cut_short)
        said += std::string("\n") + text::kCutShortLeft;
    said += std::string("\n") + (end.marker_lost ? text::kMarkerLost : text::kNextTakesTheRest);
    platform::inform(text::kFailedTitle, said + "\n\n" + QuorUtils::save_error_text(name, err));
}

// The marker of the file, read without changing it (the file may be absent).
std::optional<FoundMarker> marker_of(const std::string& name)
{
    QuorUtils::FileHandle h = QuorUtils::file_open(name, QuorUtils::access_read, QuorUtils::share_read_write);
    if (!h)
        return std::nullopt;
    const int64_t size = QuorUtils::file_size(h);
    const size_t tail = marker_tail_length(size);
    std::optional<FoundMarker> m;
    if (tail > 0)
        m = find_marker(QuorUtils::file_read_string(h, int64_t(tail), -int64_t(tail), QuorUtils::from_end), size);
    QuorUtils::file_close(h);
    return m;
}

// The link's own error text, else `fallback`.
std::string link_text(const qdeck::DeviceLink& link, const char* fallback)
{
    std::string text = coms::error_text(link.state.last_result, link.state);
    return text.empty() ? fallback : text;
}

void report(const qdeck::DeviceLink& link, const char* title, const char* fallback)
{
    platform::inform(title, link_text(link, fallback));
}

// Records at the end that never came: the operator must know the log has a gap
// that the next download fills.
void report_not_complete(const qdeck::DeviceLink& link, int received, uint32_t expected)
{
    platform::inform(text::kFailedTitle, link_text(link, text::kRecordsFailed) + "\n\n" + text::kNotComplete +
                                             ": only " + std::to_string(received) + " of the " +
                                             std::to_string(expected) +
                                             " records were received.\nThe next download asks for the others again.");
}

// The first query of a download got no answer: ABORT's, or the device's.
Outcome first_query_failed(const qdeck::DeviceLink& link, const DeviceOperation& op, const char* fallback)
{
    if (op.aborted()) {
        platform::show_message(text::kAborted);
        return Outcome::aborted;
    }
    report(link, text::kFailedTitle, fallback);
    return Outcome::failed;
}

} // namespace

// One download: the steps of both roads over one device operation.
class EventLog::Download {
public:
    Download(qdeck::DeviceLink& link, DeviceOperation& op, const DownloadRequest& request)
        : link_(link), op_(op), request_(request)
    {
    }

    Outcome text_road();
    Outcome record_road();

private:
    Bytes query(uint32_t command, const Bytes& payload, int32_t min_result)
    {
        const int kind = link_.state.binary_protocol ? 0 : -1;
        return link_.transact(coms::build_frame(command, payload, 0, kind), 1, min_result, 0);
    }
    Bytes index_query(uint32_t command, uint32_t index, int32_t min_result)
    {
        const Bytes payload{uint8_t(index >> 8), uint8_t(index)};
        return query(command, payload, min_result);
    }
    bool tcp_down() const { return link_.state.tcp_link && !link_.tcp_connected(); }
    // A TCP link that went down is opened again before the next record is asked.
    bool link_up()
    {
        if (!tcp_down())
            return true;
        link_.state.user_cancel = false;
        return link_.open_com_tcp(link_.settings.ip_text, link_.settings.tcp_port, int32_t(qdeck::kTcpConnectMs));
    }
    // One record. When the TCP link drops before its reply, the same record is
    // asked once more on a new connection; nothing when the link cannot be
    // brought back or drops again: the download stops before that record.
    std::optional<Bytes> ask(uint32_t command, uint32_t index, int32_t min_result)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!link_up())
                return std::nullopt;
            Bytes reply = index_query(command, index, min_result);
            if (!reply.empty() || !tcp_down() || op_.aborted())
                return reply;
        }
        return std::nullopt;
    }

    qdeck::DeviceLink& link_;
    DeviceOperation& op_;
    const DownloadRequest& request_;
};

Outcome EventLog::Download::text_road()
{
    const std::optional<LogFilter> filter = filter_of(request_.filter_item);
    const std::optional<FoundMarker> old_marker = marker_of(request_.log_file);
    uint32_t pending_stamp = old_marker ? old_marker->stamp : 0;
    const bool narrowed = pending_stamp != 0 || filter;

    const Bytes first_reply = query(coms::CMD_LOG_QUERY, query_payload(pending_stamp, filter), 1);
    if (first_reply.size() < 4)
        return first_query_failed(link_, op_, text::kQueryFailed);
    uint32_t count = be16(first_reply, 0);
    uint32_t first = 1;
    if (count > 0 && first_reply.size() >= 8 && narrowed)
        first = std::max<uint32_t>(be16(first_reply, 6), 1);
    if (count < 1 || first >= count) {
        platform::show_message(std::string(text::kNoNewLogs) + (filter ? text::kNoNewFiltered : ""));
        return Outcome::no_new;
    }
    op_.set_progress_maximum(int(count));

    LogFile file(request_.log_file);
    if (!file)
        return cannot_open(file);
    // The marker that counts is the one at the end of the file now.
    const std::optional<FoundMarker> cut = file.marker();
    if (cut && !file.cut_at(cut->offset)) // else the records would follow the old marker
        return cannot_open(file);

    // Where the last record that is wholly in the file ends, and which it was:
    // a failed write cuts the file back there and marks it.
    int64_t whole_end = file.size();
    uint32_t whole_index = 0, whole_stamp = 0;
    int write_error = 0;
    const tBoardInfo& info = config::working_config().board_info.rec;
    if (!file.append(text_road_header({request_.now(), filter, count - first, info.main_version, info.nic_version})))
        write_error = errno;
    else
        whole_end = file.size();

    uint32_t index = first, last_stamp = 0;
    int failures = 0, good = 0;
    bool aborted = false, lost = false;
    while (!write_error && index < count) {
        const std::optional<Bytes> asked = ask(coms::CMD_LOG_TEXT, index, 1);
        if (!asked) {
            lost = true; // the record is fetched by the next download
            report(link_, text::kFailedTitle, text::kRecordsFailed);
            break;
        }
        const Bytes& reply = *asked;
        ++index;
        if (reply.size() < 12) {
            if (++failures >= kFailuresInARow) {
                report(link_, text::kFailedTitle, text::kRecordsFailed);
                break;
            }
        } else {
            failures = 0;
            const uint32_t length = be16(reply, 0), type = be16(reply, 2), stamp = be32(reply, 4);
            const bool repeat = pending_stamp != 0 && pending_stamp == stamp;
            const bool wanted = !filter || (type >= filter->lowest && type <= filter->highest);
            if (!repeat && wanted) {
                // The text is what both the head and the bytes received allow.
                const size_t text_length = length < 8 ? 0 : std::min<size_t>(length - 8, reply.size() - 8);
                if (!file.append(separator() +
                                 std::string(reinterpret_cast<const char*>(reply.data()) + 8, text_length))) {
                    write_error = errno;
                    break;
                }
            }
            ++good;
            last_stamp = stamp;
            pending_stamp = 0;
            whole_end = file.size();
            whole_index = index - 1;
            whole_stamp = stamp;
            op_.progress_to(int(index));
        }
        if (op_.aborted()) {
            aborted = true;
            break;
        }
        if (!filter)
            continue;
        const Bytes next = query(coms::CMD_LOG_QUERY, next_query_payload(uint16_t(index), *filter), 1);
        if (next.size() < 8)
            continue;
        const uint32_t n = be16(next, 0);
        if (n > 0 && n <= 10920) {
            if (n < count)
                break;
            if (n > count) {
                count = n;
                op_.set_progress_maximum(int(n));
            }
        }
        index = std::max(index, be16(next, 6));
    }

    // The next download must neither repeat nor skip: without a good record
    // the old marker stands again, else the marker names the last one taken.
    // After a lost link or a failed write it names the last record wholly
    // in the file, so that the next download starts right after it.
    FileEnd left;
    if (write_error || lost) {
        if (!file.cut_at(whole_end)) {
            left.cut_short = true;
            write_error = write_error ? write_error : errno;
        }
        index = whole_index + 1;
        last_stamp = whole_stamp;
    }
    std::string end;
    if (good == 0 || (whole_stamp == 0 && (write_error || lost))) {
        if (cut)
            end = cut->text;
    } else if (index > 1 && count > 1 && last_stamp > kFirstStamp) {
        end = marker_line(index - 1, last_stamp);
    }
    if (!write_error && !file.append(end))
        write_error = errno;
    if (write_error) {
        if (!file.cut_at(whole_end))
            left.cut_short = true;
        left.marker_lost = !file.append(end); // space the cut gave back may take it
    }
    if (!file.close() && !write_error)
        write_error = errno ? errno : EIO;
    if (write_error) {
        report_write_failure(request_.log_file, write_error, left);
        return Outcome::file_error;
    }
    if (aborted) {
        platform::show_message(text::kAborted);
        return Outcome::aborted;
    }
    if (failures >= kFailuresInARow || lost)
        return Outcome::failed;
    if (failures > 0) {
        report_not_complete(link_, good, count - first);
        return Outcome::failed;
    }
    return Outcome::done;
}

Outcome EventLog::Download::record_road()
{
    const Bytes first_reply = query(coms::CMD_LOG_QUERY, {}, 1);
    if (first_reply.size() < 4)
        return first_query_failed(link_, op_, text::kRecordRoadFailed);
    const uint32_t count = be16(first_reply, 0);
    op_.set_progress_maximum(int(count));
    LogFile file(request_.log_file);
    if (!file)
        return cannot_open(file);
    int64_t whole_end = file.size();
    int write_error = 0;
    if (!file.append(record_road_header(request_.now(), count)))
        write_error = errno;
    const int32_t min_result = link_.state.binary_protocol ? 1 : 0;
    uint32_t error_index = 0;
    bool lost = false;
    Outcome outcome = Outcome::done;
    for (uint32_t i = 1; !write_error && i <= count; ++i) {
        whole_end = file.size();
        const std::optional<Bytes> reply = ask(coms::CMD_LOG_RECORD, i, min_result);
        if (!reply) {
            lost = true;
            break;
        }
        const std::string_view line(reinterpret_cast<const char*>(reply->data()), reply->size());
        endec_log::MemoryLogSink entry; // one record, written in one piece
        const bool decoded = decode_record_line(line, entry);
        if (!file.append(entry.text())) {
            write_error = errno;
            break;
        }
        op_.step();
        if (op_.aborted()) {
            platform::inform(text::kAbortedTitle, std::string(text::kAborted) + ".");
            outcome = Outcome::aborted;
            break;
        }
        if (decoded) {
            error_index = 0;
        } else if (error_index != 0) {
            break; // two in a row
        } else {
            error_index = i;
        }
    }
    FileEnd left;
    if (write_error)
        left.cut_short = !file.cut_at(whole_end);
    if (!file.close() && !write_error)
        write_error = errno ? errno : EIO;
    if (write_error) {
        report_write_failure(request_.log_file, write_error, left);
        return Outcome::file_error;
    }
    if (outcome == Outcome::aborted)
        return outcome;
    if (error_index != 0 || lost) {
        report(link_, text::kFailedTitle, text::kRecordRoadFailed);
        return Outcome::failed;
    }
    return Outcome::done;
}

Outcome EventLog::download(const DownloadRequest& request)
{
    qdeck::OperationPlan plan;
    plan.title = text::kFailedTitle;
    plan.wait_text = text::kDownloadWait;
    DeviceOperation op(link_, view_, plan);
    if (!op.start())
        return Outcome::not_run;
    link_.read_board_info(false);
    op.show_progress(text::kDownloadWait, 4);
    view_.clear_terminal();
    Download d(link_, op, request);
    if (config::working_config().board_info.rec.main_version <= kTextRoadAbove)
        return d.record_road();
    return d.text_road();
}

bool EventLog::erase()
{
    if (!platform::ask_ok_cancel(text::kEraseWarningTitle, text::kEraseWarning, platform::PromptIcon::warning))
        return false;
    DeviceOperation op(link_, view_, {text::kEraseFailedTitle, text::kEraseFailed, qdeck::Logon::always});
    if (!op.start())
        return false;
    const Bytes frame = coms::build_frame(coms::CMD_ERASE_LOG, {}, op.session(), 0);
    if (link_.transact(frame, 0, 1, 0).empty()) {
        op.fail();
        return false;
    }
    return true;
}

} // namespace event_log

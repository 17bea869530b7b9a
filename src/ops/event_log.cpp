#include "ops/event_log.h"

#include "config/working_config.h"
#include "link/device_operation.h"
#include "platform/prompts.h"
#include "util/quor_utils_file.h"

#include <algorithm>

namespace event_log {

using qdeck::DeviceOperation;

namespace {

uint32_t be16(const Bytes& b, size_t at) { return at + 1 < b.size() ? uint32_t(b[at]) << 8 | b[at + 1] : 0; }
uint32_t be32(const Bytes& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

// The device-log file, closed on every way out.
class LogFile {
public:
    explicit LogFile(const std::string& name)
        : handle_(QuorUtils::file_open(name, QuorUtils::access_read_write, QuorUtils::share_read))
    {
    }
    ~LogFile() { QuorUtils::file_close(handle_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    explicit operator bool() const { return bool(handle_); }
    QuorUtils::FileHandle handle() const { return handle_; }
    void append(std::string_view text) { QuorUtils::file_write_string(handle_, text, 0, QuorUtils::from_end); }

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
    void cut_at(int64_t offset) { QuorUtils::file_truncate(handle_, offset, QuorUtils::from_start); }

private:
    QuorUtils::FileHandle handle_;
};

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
void report(const qdeck::DeviceLink& link, const char* title, const char* fallback)
{
    std::string text = coms::error_text(link.state.last_result, link.state);
    platform::inform(title, text.empty() ? fallback : text);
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
    if (first_reply.size() < 4) {
        report(link_, text::kFailedTitle, text::kQueryFailed);
        return Outcome::failed;
    }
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
    if (!file) {
        platform::show_message(text::kFileError);
        return Outcome::file_error;
    }
    // The marker that counts is the one at the end of the file now.
    const std::optional<FoundMarker> cut = file.marker();
    if (cut)
        file.cut_at(cut->offset);

    const tBoardInfo& info = config::working_config().board_info.rec;
    file.append(text_road_header({request_.now(), filter, count - first, info.main_version, info.nic_version}));

    uint32_t index = first, last_stamp = 0;
    int failures = 0, good = 0;
    bool aborted = false;
    while (index < count) {
        const Bytes reply = index_query(coms::CMD_LOG_TEXT, index, 1);
        ++index;
        if (reply.size() < 12) {
            if (++failures >= kFailuresInARow) {
                report(link_, text::kFailedTitle, text::kRecordsFailed);
                break;
            }
        } else {
            failures = 0;
            ++good;
            const uint32_t length = be16(reply, 0), type = be16(reply, 2), stamp = be32(reply, 4);
            last_stamp = stamp;
            const bool repeat = pending_stamp != 0 && pending_stamp == stamp;
            pending_stamp = 0;
            const bool wanted = !filter || (type >= filter->lowest && type <= filter->highest);
            if (!repeat && wanted) {
                // The text is what both the head and the bytes received allow.
                const size_t text_length = length < 8 ? 0 : std::min<size_t>(length - 8, reply.size() - 8);
                file.append(separator());
                file.append(std::string_view(reinterpret_cast<const char*>(reply.data()) + 8, text_length));
            }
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
    if (good == 0) {
        if (cut)
            file.append(cut->text);
    } else if (index > 1 && count > 1 && last_stamp > kFirstStamp) {
        file.append(marker_line(index - 1, last_stamp));
    }
    if (aborted) {
        platform::show_message(text::kAborted);
        return Outcome::aborted;
    }
    return failures >= kFailuresInARow ? Outcome::failed : Outcome::done;
}

Outcome EventLog::Download::record_road()
{
    const Bytes first_reply = query(coms::CMD_LOG_QUERY, {}, 1);
    if (first_reply.size() < 4) {
        report(link_, text::kFailedTitle, text::kRecordRoadFailed);
        return Outcome::failed;
    }
    const uint32_t count = be16(first_reply, 0);
    op_.set_progress_maximum(int(count));
    LogFile file(request_.log_file);
    if (!file) {
        platform::show_message(text::kFileError);
        return Outcome::file_error;
    }
    file.append(record_road_header(request_.now(), count));
    endec_log::FileLogSink sink(file.handle());
    const int32_t min_result = link_.state.binary_protocol ? 1 : 0;
    uint32_t error_index = 0;
    for (uint32_t i = 1; i <= count; ++i) {
        const Bytes reply = index_query(coms::CMD_LOG_RECORD, i, min_result);
        const std::string_view line(reinterpret_cast<const char*>(reply.data()), reply.size());
        const bool decoded = decode_record_line(line, sink);
        op_.step();
        if (op_.aborted()) {
            platform::inform(text::kAbortedTitle, std::string(text::kAborted) + ".");
            return Outcome::aborted;
        }
        if (decoded) {
            error_index = 0;
        } else if (error_index != 0) {
            break; // two in a row
        } else {
            error_index = i;
        }
    }
    if (error_index != 0) {
        report(link_, text::kFailedTitle, text::kRecordRoadFailed);
        return Outcome::failed;
    }
    return Outcome::done;
}

Outcome EventLog::download(const DownloadRequest& request)
{
    qdeck::OperationPlan plan;
    plan.title = text::kFailedTitle;
    plan.wait_text.clear(); // the progress panel instead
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

// The event-log download against the simulated device, without a window.

#include "link/link_fixture.h"
#include "ops/event_log.h"
#include "util/quor_utils_text.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace {

using linktest::Via;
using platform::PromptAnswer;
using simdevice::LogRecord;

constexpr uint32_t kStamp = 800000000; // 2025, inside the marker's bounds

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file; it is used to plant an earlier log that ends in a marker.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The download always runs over TCP, by default against the current device profile.
class EventLogDownload : public linktest::LinkTest {
public:
    explicit EventLogDownload(simdevice::Profile profile = simdevice::Profile::current) : LinkTest(profile)
    {
        log_file = home.file("Logs/site.log");
        std::filesystem::create_directories(home.file("Logs"));
    }

    void set_records(std::vector<LogRecord> records)
    {
        device.model().with_state([&](simdevice::DeviceState& s) { s.event_log.records = std::move(records); });
    }
    // Record i gets the stamp first_stamp + i and the text "record i", so record i's stamp with
    // the default first_stamp is kStamp + i, which is what the marker checks below expect.
    static std::vector<LogRecord> records(int n, uint32_t first_stamp = kStamp, uint16_t type = 51)
    {
        std::vector<LogRecord> r;
        for (int i = 1; i <= n; ++i)
            r.push_back({type, first_stamp + uint32_t(i), "record " + std::to_string(i), {}});
        return r;
    }

    // Filter 0 asks for every type; now is fixed so the header line is predictable.
    event_log::Outcome download(int filter = 0)
    {
        select(Via::tcp);
        event_log::DownloadRequest request;
        request.log_file = log_file;
        request.filter_item = filter;
        request.now = [] { return std::string("2026-12-12 10:00:00"); };
        return event_log::EventLog(link, window).download(request);
    }

    std::vector<simdevice::Request> requests_for(uint32_t command)
    {
        std::vector<simdevice::Request> out;
        for (const auto& r : device.model().requests())
            if (r.command == command)
                out.push_back(r);
        return out;
    }
    // Each text request's index, taken from the first two payload bytes read big-endian, in the
    // order the requests were sent.
    std::vector<uint32_t> fetched()
    {
        std::vector<uint32_t> out;
        for (const auto& r : requests_for(coms::CMD_LOG_TEXT))
            out.push_back(simdevice::get_be(r.payload, 0, 2));
        return out;
    }

    std::string log_file;
};

const std::string kStars(80, '*');

TEST_F(EventLogDownload, AllWithoutMarkerWritesTheGoldenFile)
{
    set_records(records(3));
    EXPECT_EQ(download(), event_log::Outcome::done);
    const auto queries = requests_for(coms::CMD_LOG_QUERY);
    ASSERT_EQ(queries.size(), 1u);
    // Without a marker the query goes out with an empty payload, and each record is then fetched
    // once, in order.
    EXPECT_TRUE(queries[0].payload.empty());
    EXPECT_EQ(fetched(), (std::vector<uint32_t>{1, 2, 3}));
    // The header holds the record count and three version lines. Each record follows CR LF, stars
    // and CR LF, and the marker ends the file with the last index as four hex digits and the last
    // stamp as eight.
    const std::string golden = "\r\n" + kStars + "\r\n2026-12-12 10:00:00 Download Encoder/Decoder Log, 3 Records\r\n"
                               "Configuration Software Version 8.09\r\n"
                               "EAS Encoder/Decoder Firmware Version 6.97\r\n"
                               "QuorLAN Firmware Version 3.16\r\n"
                               "\r\n" + kStars + "\r\nrecord 1" + "\r\n" + kStars + "\r\nrecord 2" + "\r\n" + kStars +
                               "\r\nrecord 3\r\n<<LAST LOG = 0003, " + QuorUtils::int_to_hex(kStamp + 3, 8) + ">>";
    EXPECT_EQ(read_file(log_file), golden);
    EXPECT_FALSE(window.panel) << "the progress panel is gone";
    EXPECT_TRUE(window.pages);
}

TEST_F(EventLogDownload, RerunAsksFromTheMarkerAndDropsOnlyTheRepeatedRecord)
{
    auto r = records(3);
    // Record 4 shares record 3's stamp, kStamp + 3.
    r.push_back({51, kStamp + 3, "same second, new", {}});
    set_records(r);
    write_file(log_file, "old text\r\n<<LAST LOG = 0003, " + QuorUtils::int_to_hex(kStamp + 3, 8) + ">>");
    EXPECT_EQ(download(), event_log::Outcome::done);
    const auto queries = requests_for(coms::CMD_LOG_QUERY);
    ASSERT_EQ(queries.size(), 1u);
    // The query carries the marker's stamp big-endian: kStamp + 3 = 800000003 = 0x2FAF0803.
    EXPECT_EQ(queries[0].payload, (simdevice::Bytes{0x2F, 0xAF, 0x08, 0x03}));
    // Fetching restarts at the marker's index 3. Record 3 is then dropped but record 4 is kept,
    // although it has the same stamp, so a stamp alone does not mark a repeat.
    EXPECT_EQ(fetched(), (std::vector<uint32_t>{3, 4}));
    const std::string text = read_file(log_file);
    EXPECT_EQ(text.find("<<LAST LOG = 0003"), std::string::npos) << "the old marker was cut";
    EXPECT_EQ(text.find("record 3"), std::string::npos) << "the repeated record";
    EXPECT_NE(text.find("same second, new"), std::string::npos);
    // The old text is kept up to where the marker stood, and the new block starts with CR LF and
    // the stars.
    EXPECT_TRUE(text.starts_with("old text\r\n\r\n" + kStars));
    // The new marker takes index 4 with record 4's stamp, which equals the old one.
    EXPECT_TRUE(text.ends_with("<<LAST LOG = 0004, " + QuorUtils::int_to_hex(kStamp + 3, 8) + ">>"));
}

TEST_F(EventLogDownload, MarkerStampsOutsideTheirBoundsAreIgnored)
{
    // Each stamp lies outside the bounds a marker stamp must fall in, so the marker is
    // disregarded: the query is empty and fetching starts from 1.
    for (uint32_t stamp : {144392399u, 1577941200u}) {
        SCOPED_TRACE(stamp);
        device.model().clear_requests();
        set_records(records(2));
        write_file(log_file, "\r\n<<LAST LOG = 0001, " + QuorUtils::int_to_hex(stamp, 8) + ">>");
        EXPECT_EQ(download(), event_log::Outcome::done);
        const auto queries = requests_for(coms::CMD_LOG_QUERY);
        ASSERT_FALSE(queries.empty());
        EXPECT_TRUE(queries[0].payload.empty());
        EXPECT_EQ(fetched(), (std::vector<uint32_t>{1, 2}));
    }
}

TEST_F(EventLogDownload, FilterTakesOnlyItsTypesAndAShrinkingCountEndsTheLoop)
{
    // Types are set to 64 at index 2, 69 at index 4 and 65 at index 6. After record 4 the count
    // falls to 4, below record 6's index, so record 6 is never fetched although it matches.
    std::vector<LogRecord> r = records(6, kStamp, 51);
    r[1].type = 64;
    r[3].type = 69;
    r[5].type = 65;
    set_records(r);
    // After the second matching record the device reports fewer records.
    int next_queries = 0;
    // Replaces the device's reply to command 0x50006. Payload bytes 4-5 give the start index, 0 on
    // the first query. Reply bytes 6-7 give the first record at or after it with type 64..69, or
    // one past the end if none. Bytes 0-1 give a count that is records + 1 until the second
    // follow-up query, when it drops to 4.
    device.model().add(simdevice::CommandRow{
        0x50006, simdevice::CommandRow::Access::open, simdevice::Mode::application,
        [&](simdevice::DeviceState& s, const simdevice::Request& q) {
            simdevice::Bytes b(8, 0);
            const uint32_t start = simdevice::get_be(q.payload, 4, 2);
            uint32_t first = uint32_t(s.event_log.records.size() + 1);
            for (uint32_t i = std::max(start, 1u); i <= s.event_log.records.size(); ++i)
                if (s.event_log.records[i - 1].type >= 64 && s.event_log.records[i - 1].type <= 69) {
                    first = i;
                    break;
                }
            const bool next = start > 0;
            next_queries += next;
            simdevice::put_be(b, 0, 2, next_queries >= 2 ? 4 : uint32_t(s.event_log.records.size() + 1));
            simdevice::put_be(b, 6, 2, first);
            return simdevice::Reply::ok(b);
        }});
    EXPECT_EQ(download(2), event_log::Outcome::done);
    const auto queries = requests_for(coms::CMD_LOG_QUERY);
    ASSERT_GE(queries.size(), 2u);
    // Filter 2 sends 64 in byte 7 and 69 in byte 9 of a ten-byte body, padded to twelve bytes.
    EXPECT_EQ(queries[0].payload.size(), 12u) << "ten bytes in whole words";
    EXPECT_EQ(simdevice::Bytes(queries[0].payload.begin(), queries[0].payload.begin() + 10),
              (simdevice::Bytes{0, 0, 0, 0, 0, 0, 0, 64, 0, 69}));
    EXPECT_EQ(fetched(), (std::vector<uint32_t>{2, 4}));
    const std::string text = read_file(log_file);
    // The file names the filter that was used.
    EXPECT_NE(text.find("Receive and Transmit Alert Information Only"), std::string::npos);
    EXPECT_NE(text.find("record 2"), std::string::npos);
    EXPECT_NE(text.find("record 4"), std::string::npos);
    EXPECT_EQ(text.find("record 6"), std::string::npos);
}

TEST_F(EventLogDownload, HundredFailuresInARowEndWithTheBoxAndTheOldMarkerBack)
{
    // With 150 bad records, the download stops after 100 failed fetches in a row, so the last 50
    // are never asked for.
    std::vector<LogRecord> r(150, LogRecord{51, kStamp, "", {}}); // 8 bytes each: too short
    set_records(r);
    const std::string old = "\r\n<<LAST LOG = 0001, 00000000>>";
    write_file(log_file, "before" + old);
    prompts.expect_message(PromptAnswer::ok, event_log::text::kFailedTitle, event_log::text::kRecordsFailed);
    EXPECT_EQ(download(), event_log::Outcome::failed);
    EXPECT_EQ(fetched().size(), 100u);
    const std::string text = read_file(log_file);
    // The old marker must again be the end of the file; the file's tail is printed when this
    // fails.
    EXPECT_TRUE(text.ends_with(old.substr(2))) << text.substr(text.size() - 40);
}

TEST_F(EventLogDownload, AbortAfterTheSecondRecordKeepsTheFileAndItsMarker)
{
    set_records(records(5));
    // Position 3 is reported once two records are written, so setting abort there stops the
    // download before record 3 is fetched.
    window.on_progress = [&](int position) {
        if (position == 3)
            window.abort = 1;
    };
    prompts.expect_message(PromptAnswer::ok, {}, event_log::text::kAborted);
    EXPECT_EQ(download(), event_log::Outcome::aborted);
    EXPECT_EQ(fetched(), (std::vector<uint32_t>{1, 2}));
    const std::string text = read_file(log_file);
    // The marker is written for the last whole record, index 2.
    EXPECT_TRUE(text.ends_with("<<LAST LOG = 0002, " + QuorUtils::int_to_hex(kStamp + 2, 8) + ">>"));
    // The file was closed: it opens again exclusively.
    auto h = QuorUtils::file_open(log_file, QuorUtils::access_read_write, QuorUtils::share_none);
    EXPECT_TRUE(bool(h));
    QuorUtils::file_close(h);
}

TEST_F(EventLogDownload, NoNewRecordsSaysSoAndLeavesTheFile)
{
    set_records({});
    // With nothing on the device only the message is shown, and the log file is never created.
    prompts.expect_message(PromptAnswer::ok, {}, event_log::text::kNoNewLogs);
    EXPECT_EQ(download(), event_log::Outcome::no_new);
    EXPECT_FALSE(std::filesystem::exists(log_file));
}

// On Cancel no erase command is sent. On OK a single erase goes out, with an argument of at least
// kFirstSession; it empties the device's log, and exactly one logoff closes the logon.
TEST_F(EventLogDownload, EraseAsksFirstAndRunsInsideALogOn)
{
    set_records(records(2));
    select(Via::tcp);
    prompts.expect_message(PromptAnswer::cancel, event_log::text::kEraseWarningTitle);
    EXPECT_FALSE(event_log::EventLog(link, window).erase());
    EXPECT_TRUE(requests_for(coms::CMD_ERASE_LOG).empty());
    prompts.expect_message(PromptAnswer::ok, event_log::text::kEraseWarningTitle);
    EXPECT_TRUE(event_log::EventLog(link, window).erase());
    const auto erase = requests_for(coms::CMD_ERASE_LOG);
    ASSERT_EQ(erase.size(), 1u);
    EXPECT_GE(erase[0].argument, qdeck::kFirstSession);
    EXPECT_TRUE(device.model().with_state([](simdevice::DeviceState& s) { return s.event_log.records.empty(); }));
    EXPECT_EQ(requests_of(coms::CMD_LOGOFF), 1u);
}

// The marker is looked for in the last 37 bytes (29 for a shorter file).
TEST(EventLogMarker, IsFoundOnlyAtTheEndOfTheFile)
{
    // This marker is 29 characters long, and its stamp 0x2FAF0802 is kStamp + 2.
    const std::string marker = "<<LAST LOG = 0002, 2FAF0802>>";
    struct Case {
        const char* name;
        std::string file;
        bool found;
        int64_t offset;
    };
    // In "trailing bytes" the file is 3 + 29 + 8 = 40 bytes, so the 37-byte tail begins at offset
    // 3, where the marker starts. One more trailing byte makes 41 bytes, and the tail then begins
    // at 4, cutting the marker's first character.
    const Case cases[] = {
        {"29 bytes", marker, true, 0},
        {"28 bytes", marker.substr(1), false, 0},
        {"after CR LF", "text\r\n" + marker, true, 6},
        {"trailing bytes", "x\r\n" + marker + "abcdefgh", true, 3},
        {"too far back", "x\r\n" + marker + "abcdefghi", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t size = int64_t(c.file.size());
        // A tail length of 0 means the file is too short to search. find_marker sees only the
        // tail, plus the whole size so that the offset it returns counts from the start of the
        // file.
        const size_t tail = event_log::marker_tail_length(size);
        const auto m = tail ? event_log::find_marker(std::string_view(c.file).substr(c.file.size() - tail), size)
                            : std::nullopt;
        ASSERT_EQ(m.has_value(), c.found);
        if (m) {
            EXPECT_EQ(m->offset, c.offset);
            EXPECT_EQ(m->stamp, 0x2FAF0802u);
        }
    }
}

TEST(EventLogSaveName, IsCutAtTheFirstPointOfTheFileName)
{
    // Only the file name's first point counts, so "my.log.txt" becomes "my" plus ".txt". A point
    // in a folder name is kept, and a name with no point also gets ".txt".
    EXPECT_EQ(event_log::save_name("/tmp/my.log.txt"), "/tmp/my.txt");
    EXPECT_EQ(event_log::save_name("/tmp/a.b/log"), "/tmp/a.b/log.txt");
    EXPECT_EQ(event_log::save_name("/tmp/a.b/log.x"), "/tmp/a.b/log.txt");
}

} // namespace

// The download under faults: drops of the link, a file that cannot take the
// records, a log file that is a link out of the data folder, and ABORT
// against a device that stopped answering.
class EventLogFaults : public EventLogDownload {
public:
    // Each record's text, in the order the file holds them.
    std::vector<std::string> records_in_file()
    {
        std::vector<std::string> out;
        const std::string text = read_file(log_file);
        // Matches "record " followed by digits; the header's capitalised "Records" does not match.
        for (size_t at = text.find("record "); at != std::string::npos; at = text.find("record ", at + 1)) {
            size_t end = at + 7;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            out.push_back(text.substr(at, end - at));
        }
        return out;
    }
    static std::vector<std::string> record_names(int from, int to)
    {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i)
            out.push_back("record " + std::to_string(i));
        return out;
    }
};

TEST_F(EventLogFaults, ADropAtAnyRecordLosesNothing)
{
    // Records 1..8 are fetched; the link drops once, at the request for each index in turn.
    for (int drop_at = 0; drop_at < 8; ++drop_at) {
        SCOPED_TRACE(drop_at);
        // Each case removes the file so that it starts with no marker.
        std::filesystem::remove(log_file);
        device.model().clear_requests();
        set_records(records(8));
        // The link is cut with no reply bytes (cut_after 0) after drop_at text requests have
        // passed. The download must still end done, with records 1..8 each present once and a
        // marker on 8.
        simdevice::Fault drop;
        drop.kind = simdevice::Fault::Kind::disconnect;
        drop.command = coms::CMD_LOG_TEXT;
        drop.skip = drop_at;
        drop.cut_after = 0;
        device.model().inject(drop);
        EXPECT_EQ(download(), event_log::Outcome::done);
        EXPECT_EQ(records_in_file(), record_names(1, 8));
        const std::string text = read_file(log_file);
        EXPECT_TRUE(text.ends_with("<<LAST LOG = 0008, " + QuorUtils::int_to_hex(kStamp + 8, 8) + ">>"))
            << text.substr(text.size() - 40);
    }
}

TEST_F(EventLogFaults, ALinkThatStaysDownStopsBeforeTheRecordAndTheNextDownloadTakesIt)
{
    set_records(records(8));
    simdevice::Fault drop;
    drop.kind = simdevice::Fault::Kind::disconnect;
    drop.command = coms::CMD_LOG_TEXT;
    drop.skip = 3; // records 1..3 come, then every ask of record 4 loses the link
    drop.times = 2;
    drop.cut_after = 0;
    device.model().inject(drop);
    prompts.expect_message(PromptAnswer::ok, event_log::text::kFailedTitle);
    // The download fails after three records, but the file ends on a marker for record 3; the main
    // pages are back and no dialog is left open.
    EXPECT_EQ(download(), event_log::Outcome::failed);
    EXPECT_EQ(records_in_file(), record_names(1, 3));
    EXPECT_TRUE(read_file(log_file).ends_with("<<LAST LOG = 0003, " + QuorUtils::int_to_hex(kStamp + 3, 8) + ">>"));
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.dialog);

    // The next download resumes from that marker and writes records 4..8, with nothing repeated.
    EXPECT_EQ(download(), event_log::Outcome::done);
    EXPECT_EQ(records_in_file(), record_names(1, 8));
}

TEST_F(EventLogFaults, AFullFileSystemStopsTheDownloadAtTheLastWholeRecord)
{
    // The header and two records fit, the third does not.
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered);
        std::filesystem::remove(log_file);
        set_records(records(6));
        prompts.expect_message(PromptAnswer::ok, event_log::text::kFailedTitle, "No space left on device");
        {
            int writes = 0;
            // The cut back to the last whole record gives room again for the marker.
            QuorUtils::ScopedFileFaults full([&](QuorUtils::FileOp op) {
                // Writes are counted across the header and the records, and only the fourth write
                // fails with ENOSPC.
                return op == QuorUtils::FileOp::write && ++writes == 4 ? ENOSPC : 0;
            });
            // Filter 4 runs the same fault through the filtered path.
            EXPECT_EQ(download(filtered ? 4 : 0), event_log::Outcome::file_error);
        }
        // The half-written record 3 is cut away, leaving records 1 and 2.
        EXPECT_EQ(records_in_file(), record_names(1, 2));
        EXPECT_TRUE(read_file(log_file).ends_with("<<LAST LOG = 0002, " + QuorUtils::int_to_hex(kStamp + 2, 8) + ">>"));
        // Room again: the next download takes the rest, nothing twice.
        EXPECT_EQ(download(filtered ? 4 : 0), event_log::Outcome::done);
        EXPECT_EQ(records_in_file(), record_names(1, 6));
    }
}

TEST_F(EventLogFaults, AFullFileSystemOnTheRecordRoadKeepsOnlyWholeRecords)
{
    std::filesystem::remove(log_file);
    // This main version sends the download down the record road, whose records of type 0x1A it
    // decodes.
    device.model().with_state([](simdevice::DeviceState& s) { s.board.main_version = 0x6005F; });
    set_records(records(4, kStamp, 0x1A)); // records the road decodes
    prompts.expect_message(PromptAnswer::ok, event_log::text::kFailedTitle, "No space left on device");
    {
        int writes = 0;
        QuorUtils::ScopedFileFaults full(
            [&](QuorUtils::FileOp op) { return op == QuorUtils::FileOp::write && ++writes > 2 ? ENOSPC : 0; });
        EXPECT_EQ(download(), event_log::Outcome::file_error);
    }
    const std::string text = read_file(log_file);
    // Every LF is paired with a CR and the file ends on CR LF, so no part of a line is left
    // behind.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
    EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << text;
}

// A cut of the file or a write of its marker that fails is told, never taken for success.
TEST_F(EventLogFaults, AnEndOfTheFileThatCannotBePutRightIsTold)
{
    struct Case {
        const char* what;
        bool record_road, earlier_download;
        int writes_fit;      // writes that succeed before every later one fails
        int writes_failing;  // how many fail then (0: all)
        bool cuts_fail;
        std::optional<std::string> title; // none: the program's title
        std::string box_has;
    };
    // In the second case three writes fit, the fourth alone fails with ENOSPC, and every truncate
    // fails with EIO. The file therefore cannot be cut back to the last whole record, and the box
    // says it was cut short.
    const Case cases[] = {
        {"the old marker cannot be cut off", false, true, 1000, 0, true, std::nullopt, event_log::text::kFileError},
        {"the cut back to the last whole record fails", false, false, 3, 1, true, event_log::text::kFailedTitle,
         "cut short"},
        {"the marker cannot be written again", false, false, 3, 0, false, event_log::text::kFailedTitle,
         "every record again"},
        {"the record road's cut back fails", true, false, 2, 0, true, event_log::text::kFailedTitle, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log_file);
        device.model().with_state([&](simdevice::DeviceState& s) {
            // 0x6005F takes the record road and 0x70000 does not.
            s.board.main_version = c.record_road ? 0x6005F : 0x70000;
            return 0;
        });
        set_records(records(3, kStamp, c.record_road ? 0x1A : 51));
        // The earlier download leaves a file that ends in a marker; six records then give the
        // second run new ones to fetch.
        if (c.earlier_download) {
            ASSERT_EQ(download(), event_log::Outcome::done);
            set_records(records(6));
        }
        const std::string before = read_file(log_file);
        prompts.expect_message(PromptAnswer::ok, c.title, c.box_has);
        {
            int writes = 0;
            // A truncate fails with EIO when cuts_fail is set. Writes past writes_fit fail with
            // ENOSPC, for writes_failing writes or for every later write when that is 0.
            QuorUtils::ScopedFileFaults faults([&](QuorUtils::FileOp op) {
                if (op == QuorUtils::FileOp::truncate && c.cuts_fail)
                    return EIO;
                if (op != QuorUtils::FileOp::write || ++writes <= c.writes_fit)
                    return 0;
                return c.writes_failing == 0 || writes <= c.writes_fit + c.writes_failing ? ENOSPC : 0;
            });
            EXPECT_EQ(download(), event_log::Outcome::file_error);
        }
        if (c.earlier_download) {
            EXPECT_EQ(read_file(log_file), before) << "nothing is written behind the old marker";
        }
        EXPECT_TRUE(window.pages);
        EXPECT_FALSE(window.dialog);
    }
}

// A folder or a FIFO stands at the log's name, so opening it fails: the last prompt must be
// kFileError, and no regular file appears there.
TEST_F(EventLogFaults, ALogFileThatCannotBeOpenedEndsWithTheOpenFailure)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& f) { std::filesystem::create_directory(f); }},
        {"a FIFO", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all is used because the previous case may have left a folder at the path.
        std::filesystem::remove_all(log_file);
        c.make(log_file);
        set_records(records(3));
        prompts.clear_calls();
        prompts.expect_message(PromptAnswer::ok, {}, event_log::text::kFileError);
        EXPECT_EQ(download(), event_log::Outcome::file_error);
        ASSERT_FALSE(prompts.calls().empty());
        EXPECT_EQ(prompts.calls().back().message.text, event_log::text::kFileError);
        EXPECT_FALSE(std::filesystem::is_regular_file(log_file));
    }
    // The path is left clear once both cases are done.
    std::filesystem::remove_all(log_file);
}

// The log's name is the program's own: a link there is not followed,
// wherever it leads, and the operator is told.
TEST_F(EventLogFaults, ALinkAtTheLogsNameIsNotFollowedWhereverItLeads)
{
    testsupport::TempDataFolder elsewhere_home; // not the data folder: a folder outside it
    // TempDataFolder points the data folder at itself: put it back.
    setenv("QUORDECK_HOME", home.path().c_str(), 1);
    std::filesystem::create_directories(home.file("Configs"));
    // One target lies outside the data folder and the other inside it, under Configs.
    for (const std::string& target : {elsewhere_home.file("precious.txt"), home.file("Configs/site.cfg")}) {
        SCOPED_TRACE(target);
        write_file(target, "precious");
        std::filesystem::remove(log_file);
        // The log's name becomes a symlink to the target. The download refuses it and the prompt
        // mentions "link", while the target keeps "precious" and the link stays in place.
        std::filesystem::create_symlink(target, log_file);
        set_records(records(3));
        prompts.expect_message(PromptAnswer::ok, {}, "link");
        EXPECT_EQ(download(), event_log::Outcome::file_error);
        EXPECT_EQ(read_file(target), "precious");
        EXPECT_TRUE(std::filesystem::is_symlink(log_file));
    }
}

// A Logs folder moved to another disk and linked back is followed; a new log
// gets the usual mode (0666 less the umask).
TEST_F(EventLogFaults, ALinkedLogsFolderIsFollowedAndANewLogGetsTheUsualMode)
{
    testsupport::TempDataFolder other_disk;
    setenv("QUORDECK_HOME", home.path().c_str(), 1);
    std::filesystem::remove_all(home.file("Logs"));
    std::filesystem::create_symlink(other_disk.path(), home.file("Logs"));
    // Under umask 027 the new log gets 0666 & ~027 = 0640. The old mask is restored right after
    // the download, so only the log's creation sees the new one.
    const mode_t kept = ::umask(027);
    set_records(records(3));
    const event_log::Outcome outcome = download();
    ::umask(kept);
    EXPECT_EQ(outcome, event_log::Outcome::done);
    EXPECT_EQ(records_in_file(), record_names(1, 3));
    struct stat st {};
    ASSERT_EQ(::stat(other_disk.file("site.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(EventLogFaults, AbortEndsTheWaitForASilentDeviceAtOnce)
{
    for (const bool record_road : {false, true}) {
        SCOPED_TRACE(record_road);
        device.model().with_state([&](simdevice::DeviceState& s) {
            s.board.main_version = record_road ? 0x6005F : 0x70000;
            return 0;
        });
        set_records(records(5, kStamp, record_road ? 0x1A : 51));
        simdevice::Fault silent;
        // The first request of the command is answered, and every later one (times -1) gets no
        // reply at all.
        silent.kind = simdevice::Fault::Kind::silence;
        silent.command = record_road ? coms::CMD_LOG_RECORD : coms::CMD_LOG_TEXT;
        silent.skip = 1;
        silent.times = -1;
        device.model().inject(silent);
        // Pressed while the device keeps silent about the second record.
        std::chrono::steady_clock::time_point pressed{};
        bool armed = false;
        // The abort is armed only once, on reaching position 2, and pressed 300 ms later; the
        // download must return within a second of the press.
        window.on_progress = [&](int position) {
            if (position < 2 || armed)
                return;
            armed = true;
            later(300, [&] {
                pressed = std::chrono::steady_clock::now();
                window.abort = 1;
            });
        };
        // The record road shows a box titled kAbortedTitle, while the other path shows the
        // kAborted message.
        if (record_road)
            prompts.expect_message(PromptAnswer::ok, event_log::text::kAbortedTitle);
        else
            prompts.expect_message(PromptAnswer::ok, {}, event_log::text::kAborted);
        EXPECT_EQ(download(), event_log::Outcome::aborted);
        const auto took = std::chrono::steady_clock::now() - pressed;
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_TRUE(window.pages);
        EXPECT_FALSE(window.dialog);
        // The link ends disconnected, and each logon is matched by a logoff.
        EXPECT_FALSE(link.state.connected);
        EXPECT_EQ(requests_of(coms::CMD_LOGON), requests_of(coms::CMD_LOGOFF));
        // The fault, the callback and the abort flag are reset so the next case starts clean.
        device.model().clear_faults();
        window.on_progress = {};
        window.abort = 0;
    }
}

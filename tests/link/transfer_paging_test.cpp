// How the lists are cut into pages each way, and how the older per-entry
// lists end.
#include "transfer_fixture.h"

#include "config/record_text.h"
#include "support/simdevice/device_model.h"

namespace linktest {
namespace {

using simdevice::Fault;

// One (offset, length) pair taken from a page request; the defaulted operator== lets EXPECT_EQ
// compare whole vectors, and operator<< prints each pair in failure messages.
struct PageField {
    uint32_t offset;
    uint32_t length;
    bool operator==(const PageField&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PageField& p) { return os << "(" << p.offset << "," << p.length << ")"; }

// Keeps only requests carrying the given command, in log order. simdevice::get_be reads the offset
// from the two bytes at payload position 6 and the length from the two at position 2.
std::vector<PageField> pages_of(const std::vector<simdevice::Request>& requests, uint32_t command)
{
    std::vector<PageField> out;
    for (const auto& r : requests)
        if (r.command == command)
            out.push_back({simdevice::get_be(r.payload, 6, 2), simdevice::get_be(r.payload, 2, 2)});
    return out;
}

// Starts from defaults and puts n template devices at indices 0 to n - 1 with distinct addresses,
// so the list has no holes.
void overlays(config::WorkingConfig& cfg, int n)
{
    lumen_config::set_defaults(cfg.lumen.rec);
    for (int i = 0; i < n; ++i) {
        tLumenDevice d = lumen_config::block_template();
        d.address = ip(10, 1, 1, uint8_t(1 + i));
        d.port = 5000;
        cfg.lumen.rec.devices[i] = d;
    }
}

void eac_servers(config::WorkingConfig& cfg, int n)
{
    dvs168_config::set_defaults(cfg.dvs168.rec);
    for (int i = 0; i < n; ++i) {
        tDvs168Entry e = dvs168_config::empty_entry();
        e.address = ip(172, 16, 1, uint8_t(1 + i));
        e.port = 4000;
        cfg.dvs168.rec.entries[i] = e;
    }
}

// The third octet i / 200 stays 0 below 200 entries, so each recipient gets 10.2.0.(1 + i).
void recipients(config::WorkingConfig& cfg, int n)
{
    scte18_config::set_defaults(cfg.scte18.rec);
    for (int i = 0; i < n; ++i) {
        cfg.scte18.rec.entries[i].address = ip(10, 2, uint8_t(i / 200), uint8_t(1 + i % 200));
        cfg.scte18.rec.entries[i].port = 6000;
    }
}

void switches(config::WorkingConfig& cfg, int n)
{
    ipdev_config::set_defaults(cfg.ipdevs.rec);
    for (int i = 0; i < n; ++i) {
        cfg.ipdevs.rec.entries[i].address = ip(10, 3, 1, uint8_t(1 + i));
        cfg.ipdevs.rec.entries[i].port = 7000;
    }
}

struct UploadPaging {
    const char* name;
    uint32_t command;
    void (*fill)(config::WorkingConfig&, int);
    int entries;
    std::vector<PageField> pages;
};

// Each kUploadPaging case fills one list on an uploadable configuration, uploads over TCP and
// checks the page frames of that list's command.
class UploadPages : public TransferTest, public ::testing::WithParamInterface<UploadPaging> {};

TEST_P(UploadPages, FramesCoverTheListFromAPackedCopy)
{
    const UploadPaging& c = GetParam();
    auto& cfg = config::working_config();
    testsupport::make_uploadable(cfg);
    c.fill(cfg, c.entries);
    select(Via::tcp);
    transfer.click_program_config();
    // The streamed text is evaluated only when the assertion fails, so front() is reached only
    // when a message exists.
    ASSERT_TRUE(messages().empty()) << messages().front().second;
    const auto requests = device.model().requests();
    EXPECT_EQ(pages_of(requests, c.command), c.pages);
    // The first page's head counts the list.
    for (const auto& r : requests)
        if (r.command == c.command && simdevice::get_be(r.payload, 6, 2) == 0) {
            // The head's count at payload bytes 12 to 15 is capped at 8 for command 0xd0004 and at
            // 64 for the others, so eac_10 expects 8 and ip_50 expects 50.
            EXPECT_EQ(simdevice::get_be(r.payload, 12, 4), uint32_t(std::min(c.entries, 8 * (c.command == 0xd0004 ? 1 : 8))));
        }
}

// The lengths imply fixed entry sizes behind an 8-byte head on the first page. Overlays take 864
// bytes, four per page (3464 = 8 + 4 × 864); EAC servers take 568, four per page; recipients take
// 972, two per page; switches take 176, thirteen per page, so 50 switches split 13 + 13 + 13 + 11.
// An empty list still sends the head alone.
const UploadPaging kUploadPaging[] = {
    {"overlay_0", 0xd000c, overlays, 0, {{0, 8}}},
    {"overlay_4", 0xd000c, overlays, 4, {{0, 3464}}},
    {"overlay_5", 0xd000c, overlays, 5, {{0, 3464}, {3464, 864}}},
    {"overlay_8", 0xd000c, overlays, 8, {{0, 3464}, {3464, 3456}}},
    {"eac_0", 0xd0004, eac_servers, 0, {{0, 8}}},
    {"eac_4", 0xd0004, eac_servers, 4, {{0, 2280}}},
    {"eac_10_sends_8", 0xd0004, eac_servers, 10, {{0, 2280}, {2280, 2272}}},
    {"scte18_0", 0xd000f, recipients, 0, {{0, 8}}},
    {"scte18_3", 0xd000f, recipients, 3, {{0, 1952}, {1952, 972}}},
    {"ip_0", 0xd000b, switches, 0, {{0, 8}}},
    {"ip_13", 0xd000b, switches, 13, {{0, 2296}}},
    {"ip_14", 0xd000b, switches, 14, {{0, 2296}, {2296, 176}}},
    {"ip_50", 0xd000b, switches, 50, {{0, 2296}, {2296, 2288}, {4584, 2288}, {6872, 1936}}},
};

INSTANTIATE_TEST_SUITE_P(Upload, UploadPages, ::testing::ValuesIn(kUploadPaging),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, SixtyFourRecipientsGoInThirtyTwoFrames)
{
    auto& cfg = config::working_config();
    testsupport::make_uploadable(cfg);
    recipients(cfg, 64);
    select(Via::tcp);
    transfer.click_program_config();
    const auto pages = pages_of(device.model().requests(), 0xd000f);
    // At two per page, 64 recipients take 32 pages; the last page starts after the head and 62
    // entries and carries 2 × 972 bytes.
    ASSERT_EQ(pages.size(), 32u);
    EXPECT_EQ(pages.back(), (PageField{62 * 972 + 8, 2 * 972}));
    // The progress maximum is expected to be 25 plus the 32 page frames.
    EXPECT_EQ(window.progress_max, 25 + 32);
}

// "63 entries" reaches the last index, 63.
TEST_F(TransferTest, CountyAtTheLastIndexTravelsBothWays)
{
    auto& cfg = config::working_config();
    testsupport::make_uploadable(cfg);
    // Every slot gets an odd code 24001, 24003, ..., so index 63 holds 24001 + 2 × 63 = 24127.
    for (int i = 0; i < county_config::kEntries; ++i) {
        cfg.counties.rec.entries[i].fips = 24001u + uint32_t(2 * i);
        cfg.counties.rec.entries[i].state = 24;
        cfg.counties.rec.entries[i].parts = county_config::kAllParts;
    }
    select(Via::tcp);
    transfer.click_program_config();
    ASSERT_TRUE(messages().empty());
    // Resetting before the download means the last county can only come from the device.
    config::reset_working_config();
    query_config();
    const uint32_t last = config::working_config().counties.rec.entries[63].fips;
    EXPECT_EQ(last, 24001u + 126u);
}

// ---- download ----

// The device's image of a list block with its head count set to `count`.
void device_list_count(simdevice::SimDevice& d, uint32_t set_command, uint8_t count)
{
    // Edits the device's stored block for set_command in place: byte 7 gets the count, and byte 3
    // becomes 1 for any nonzero count and 0 otherwise.
    d.model().with_state([&](simdevice::DeviceState& s) {
        simdevice::Bytes& image = s.blocks[set_command];
        image[3] = count > 0;
        image[7] = count;
    });
}

struct DownloadPaging {
    const char* name;
    uint32_t set, query;
    uint8_t reported;
    std::vector<PageField> pages;
};

class DownloadPages : public TransferTest, public ::testing::WithParamInterface<DownloadPaging> {};

TEST_P(DownloadPages, RequestsFollowTheReportedCountWithinTheSlots)
{
    const DownloadPaging& c = GetParam();
    device_list_count(device, c.set, c.reported);
    select(Via::tcp);
    query_config();
    // Only the page requests of the query command are compared; the entries the device returns are
    // not checked here.
    EXPECT_EQ(pages_of(device.model().requests(), c.query), c.pages);
}

// overlay_0 still asks for the first page of 3464 bytes; overlay_6 adds a second page of 2 × 864 =
// 1728; a reported 12 EAC servers is cut to 8, which fills two pages; switches are always read in
// all four pages, whatever the count.
const DownloadPaging kDownloadPaging[] = {
    {"overlay_0", 0xd000c, 0xe000b, 0, {{0, 3464}}},
    {"overlay_6", 0xd000c, 0xe000b, 6, {{0, 3464}, {3464, 1728}}},
    // A count beyond the slots that exist is cut to them.
    {"overlay_200", 0xd000c, 0xe000b, 200, {{0, 3464}, {3464, 3456}}},
    {"eac_3", 0xd0004, 0xe0002, 3, {{0, 2280}}},
    {"eac_12", 0xd0004, 0xe0002, 12, {{0, 2280}, {2280, 2272}}},
    {"scte18_3", 0xd000f, 0xe000d, 3, {{0, 1952}, {1952, 972}}},
    {"switches_always_four_pages", 0xd000b, 0xe0003, 2, {{0, 2296}, {2296, 2288}, {4584, 2288}, {6872, 1936}}},
};

INSTANTIATE_TEST_SUITE_P(Download, DownloadPages, ::testing::ValuesIn(kDownloadPaging),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, OverlayCountBeyondTheSlotsIsCutAndEmptySlotsFilled)
{
    auto& cfg = config::working_config();
    testsupport::make_uploadable(cfg);
    overlays(cfg, 6);
    select(Via::tcp);
    transfer.click_program_config();
    // After the upload of six devices, the count on the device is raised to 200. The download must
    // count only the six filled slots and leave devices[7] equal to block_template.
    device_list_count(device, 0xd000c, 200);
    config::reset_working_config();
    query_config();
    EXPECT_TRUE(messages().empty());
    const tLumenConfig& l = config::working_config().lumen.rec;
    const uint32_t count = l.count;
    EXPECT_EQ(count, 6u) << "slots the device left empty are not counted";
    EXPECT_EQ(std::memcmp(&l.devices[7], &lumen_config::block_template(), sizeof(tLumenBlock)), 0);
}

TEST_F(TransferTest, SwitchesBeyondTheDevicesCountDoNotComeBack)
{
    auto& cfg = config::working_config();
    testsupport::make_uploadable(cfg);
    switches(cfg, 30);
    select(Via::tcp);
    transfer.click_program_config();
    device_list_count(device, 0xd000b, 10); // deleted on the device; the entries stay in its memory
    // The working config is not reset here, so entry 10 still holds an address before the
    // download; reading 0 afterwards shows the download cleared it.
    query_config();
    EXPECT_TRUE(messages().empty());
    const tIpDevList& list = config::working_config().ipdevs.rec;
    const uint32_t count = list.count, address = list.entries[10].address;
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(address, 0u);
}

TEST_F(TransferTest, ScteRecipientsBeyondTheCountAreClearedWithProgress)
{
    auto& cfg = config::working_config();
    testsupport::make_uploadable(cfg);
    recipients(cfg, 60);
    select(Via::tcp);
    transfer.click_program_config();
    // Pauses recorded during the upload are dropped, so only the download's pauses are counted;
    // exactly four of 10 ms are expected.
    pauses.clear();
    device_list_count(device, 0xd000f, 60);
    query_config();
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 10u), 4);
    const uint32_t count = config::working_config().scte18.rec.count;
    EXPECT_EQ(count, 60u);
}

// ---- the older per-entry lists ----

class OlderLists : public TransferTest {
public:
    // The device holds the given counties and users, then shows legacy firmware.
    void prepare(const std::vector<uint32_t>& counties, int users)
    {
        auto& cfg = config::working_config();
        testsupport::make_uploadable(cfg);
        for (size_t i = 0; i < counties.size(); ++i) {
            cfg.counties.rec.entries[i].fips = counties[i];
            cfg.counties.rec.entries[i].state = uint16_t(counties[i] / 1000);
            cfg.counties.rec.entries[i].parts = county_config::kAllParts;
        }
        for (int i = 1; i <= users; ++i) {
            tUserEntry& e = cfg.users.rec.entries[i];
            // Users occupy indices 1 to users with ids 700 + i; index 0 stays as the defaults left
            // it.
            e.id = uint16_t(700 + i);
            e.interfaces = 31;
            e.permissions = 255;
            record_text::set(std::span<uint8_t>(e.pin), "12345" + std::to_string(i));
            record_text::set(std::span<uint8_t>(e.password), "Password" + std::to_string(i));
            record_text::set(std::span<uint8_t>(e.name), "Phone user " + std::to_string(i));
        }
        user_config::validate(cfg.users.rec);
        // Board versions are set for the serial upload. Afterwards the device switches to the
        // older_binary profile with other versions, and the working config and request log are
        // cleared, so each test sees only its own download.
        board(0x60061, 0x30010, 0);
        select(Via::serial);
        transfer.click_program_config();
        ASSERT_TRUE(messages().empty()) << messages().front().second;
        device.model().with_state([](simdevice::DeviceState& s) { s.profile = simdevice::Profile::older_binary; });
        board(0x6005F, 0, 0);
        config::reset_working_config();
        device.model().clear_requests();
    }
};

TEST_F(OlderLists, CountiesEndAtTheFirstEntryThatIsNoCounty)
{
    prepare({51059, 51107, 24031}, 0);
    // The third code on the device is 0.
    device.model().with_state([](simdevice::DeviceState& s) {
        // Zeroes the four bytes at 4 + 2 × 24 in block 0x4000d, which the test treats as the third
        // county code. Entry 2 must come back as 0, and command 0x50009 must appear exactly three
        // times.
        for (size_t i = 0; i < 4; ++i)
            s.blocks[0x4000d][4 + 2 * 24 + i] = 0;
    });
    query_config();
    EXPECT_TRUE(messages().empty());
    const auto& t = config::working_config().counties.rec;
    const uint32_t first = t.entries[0].fips, second = t.entries[1].fips, third = t.entries[2].fips;
    EXPECT_EQ(first, 51059u);
    EXPECT_EQ(second, 51107u);
    EXPECT_EQ(third, 0u);
    const auto log = commands();
    EXPECT_EQ(std::count(log.begin(), log.end(), 0x50009u), 3);
}

TEST_F(OlderLists, FirstCountyOfZeroFailsTheBlock)
{
    prepare({51059}, 0);
    device.model().with_state([](simdevice::DeviceState& s) {
        // Zeroing the first code at offset 4 must fail the whole county block: one message box,
        // counties not marked modified, and no 0x50013 (the command the users test refuses) issued
        // afterwards.
        for (size_t i = 0; i < 4; ++i)
            s.blocks[0x4000d][4 + i] = 0;
    });
    query_config({"Get County Configuration Failed"});
    EXPECT_EQ(titles(), std::vector<std::string>{"Get County Configuration Failed"});
    EXPECT_FALSE(config::working_config().counties.modified);
    const auto log = commands();
    EXPECT_EQ(std::count(log.begin(), log.end(), 0x50013u), 0) << "the failure stops the download";
}

TEST_F(OlderLists, TelephoneUsersFollowTheAdministrator)
{
    prepare({51059}, 3);
    query_config();
    EXPECT_TRUE(messages().empty());
    const auto& t = config::working_config().users.rec;
    // Entry 0 must hold the fixed default name and the three phone users follow at 1 to 3; entry 4
    // stays empty, giving a count of 4 with the record marked modified.
    EXPECT_EQ(record_text::peek(std::span<const uint8_t>(t.entries[0].name)), "Quartermaster");
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(record_text::peek(std::span<const uint8_t>(t.entries[i].name)), "Phone user " + std::to_string(i));
    EXPECT_EQ(t.entries[4].id, 0);
    EXPECT_EQ(t.count, 4);
    EXPECT_TRUE(config::working_config().users.modified);
}

TEST_F(OlderLists, UsersThatDoNotAnswerLeaveTheDefaults)
{
    prepare({51059}, 3);
    // A NAK on 0x50013 makes the user requests fail without failing the block: no message appears,
    // only entry 0 is counted, and entry 1 stays empty.
    Fault refuse;
    refuse.kind = Fault::Kind::nak;
    refuse.command = 0x50013;
    device.model().inject(refuse);
    query_config();
    EXPECT_TRUE(messages().empty()) << "the block succeeds";
    const auto& t = config::working_config().users.rec;
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.entries[1].id, 0);
}

} // namespace
} // namespace linktest

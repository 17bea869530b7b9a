// A download from a freshly started device: every configuration query,
// current and older, answers at full length from the device's default image.
// Spoken through the device's own codec only.

#include "peer_client.h"
#include "support/simdevice/sim_device.h"

#include <gtest/gtest.h>

using simdevice::Bytes;
using simdevice::Profile;
using simdevice::SimDevice;

namespace {

// The two links every FreshDevice test runs over.
enum class Link { tcp, serial };

PeerClient connect(SimDevice& device, Link link)
{
    return link == Link::tcp ? PeerClient::tcp(device.listen_tcp()) : PeerClient::serial(device.open_serial());
}

// Names each instance Tcp or Serial after its link.
std::string link_name(const ::testing::TestParamInfo<Link>& i) { return i.param == Link::tcp ? "Tcp" : "Serial"; }

// A page request: the length asked and the byte offset within the list.
Bytes page(uint16_t length, uint16_t offset)
{
    // Length goes big-endian into bytes 2 and 3 and offset into bytes 6 and 7; page(3464, 0) is
    // {0, 0, 0x0D, 0x88, 0, 0, 0, 0}.
    return Bytes{0, 0, uint8_t(length >> 8), uint8_t(length), 0, 0, uint8_t(offset >> 8), uint8_t(offset)};
}

// Bytes asked for count entries of size entry, plus the 8-byte list header when the page starts at
// entry 0: list_page(0, 4, 864) = 3464, list_page(4, 4, 864) = 3456.
constexpr uint16_t list_page(size_t first, size_t count, size_t entry)
{
    return uint16_t(count * entry + (first == 0 ? 8 : 0));
}
// Entries after the first sit behind the 8-byte header, so entry 4 of 864-byte entries starts at 4
// * 864 + 8 = 3464; a page from entry 0 starts at 0, header included.
constexpr uint16_t list_offset(size_t first, size_t entry) { return uint16_t(first == 0 ? 0 : first * entry + 8); }

Bytes paged(size_t first, size_t count, size_t entry)
{
    return page(list_page(first, count, entry), list_offset(first, entry));
}

// Rounds up to a multiple of four: 103 becomes 104, 5 becomes 8.
size_t padded(size_t n) { return (n + 3) / 4 * 4; }

// One query, sent as is, and the unpadded data length its answer must have.
struct Query {
    const char* name;
    uint32_t command;
    Bytes payload;
    size_t length; // of the answer's data
    // Passed to transact; set only for the users queries.
    bool scrambled = false;
    const char* ascii = nullptr; // the ASCII form, where older firmware has one
};

const std::vector<Query>& current_queries()
{
    // The second users page lacks the 4-byte header of the first; each paged query expects exactly
    // the length its request asked for.
    static const std::vector<Query> t{
        {"system", 0x5000d, {}, 176},
        {"audio", 0x5000c, {}, 64},
        {"devices", 0x5000e, {}, 176},
        {"events", 0x5000f, {}, 1536},
        {"counties", 0x50010, {}, 1540},
        {"users 0-15", 0x50011, {0, 0, 0, 16}, 4 + 16 * 128, true},
        {"users 16-31", 0x50011, {0, 16, 0, 16}, 16 * 128, true},
        {"network", 0xe0008, {}, 156},
        {"communications", 0xe0009, {}, 244},
        {"sntp", 0xe000a, {}, 24},
        {"digital audio", 0xe0007, {}, 12},
        {"overlay 0-3", 0xe000b, paged(0, 4, 864), list_page(0, 4, 864)},
        {"overlay 4-7", 0xe000b, paged(4, 4, 864), list_page(4, 4, 864)},
        {"eac 0-3", 0xe0002, paged(0, 4, 568), list_page(0, 4, 568)},
        {"eac 4-7", 0xe0002, paged(4, 4, 568), list_page(4, 4, 568)},
        {"dcm 0-3", 0xe0010, paged(0, 4, 624), list_page(0, 4, 624)},
        {"middleware", 0xe000f, paged(0, 8, 180), list_page(0, 8, 180)},
        {"scte-18 0-1", 0xe000d, paged(0, 2, 972), list_page(0, 2, 972)},
        {"scte-18 62-63", 0xe000d, paged(62, 2, 972), list_page(62, 2, 972)},
        {"snmp", 0xe0004, {}, 112},
        {"ip switches 0-12", 0xe0003, paged(0, 13, 176), list_page(0, 13, 176)},
        {"ip switches 39-49", 0xe0003, paged(39, 11, 176), list_page(39, 11, 176)},
        {"device information", 0x50002, {}, 60},
    };
    return t;
}

const std::vector<Query>& older_queries()
{
    // County 0 carries 7 bytes ahead of its 96-byte entry; entries with no ASCII form are skipped
    // by the ASCII test.
    static const std::vector<Query> t{
        {"version", 0x50004, {}, 12, false, "SQRY|XVERSYS|"},
        {"system first part", 0x5000b, {}, 20, false, "SQRY|SYSQRY|"},
        {"system second part", 0x5000a, {}, 32, false, "SQRY|EFSKQRY|"},
        {"audio", 0x5000c, {}, 18, false, "SQRY|AUDIOQRY|"},
        {"receivers", 0x5000d, {}, 16, false, "SQRY|AXPQRY|"},
        {"character generator", 0x5000f, {}, 5, false, "SQRY|CGRECQRY|"},
        {"telephone", 0x50011, {}, 10, false, "SQRY|QTELQRY|"},
        {"event 0", 0x50008, {0, 0}, 84, false, "SQRY|EVTQRY|"},
        {"event 61", 0x50008, {0, 61}, 84, false, "SQRY|EVTQRY|"},
        {"county 0", 0x50009, {0, 0}, 7 + 96, false, "SQRY|SCOQRY|"},
        {"county 63", 0x50009, {0, 63}, 96, false, "SQRY|SCOQRY|"},
        {"telephone user 23", 0x50013, {0, 23}, 72, false, "SQRY|TUSERQRY|"},
        {"older network", 0xe0004, {0, 0, 0, 0}, 26},
        {"network-board version", 0xe0006, {}, 4},
    };
    return t;
}

class FreshDevice : public ::testing::TestWithParam<Link> {};

} // namespace

// Each TEST_P on FreshDevice runs once over TCP and once over serial.
INSTANTIATE_TEST_SUITE_P(Links, FreshDevice, ::testing::Values(Link::tcp, Link::serial), link_name);

TEST_P(FreshDevice, CurrentFirmwareAnswersEveryQueryAtFullLength)
{
    SimDevice device;
    PeerClient client = connect(device, GetParam());
    const int32_t session = client.logon("Quartermaster");
    // Current queries are sent with a session, so the logon must succeed.
    ASSERT_GE(session, 1000);
    for (const Query& q : current_queries()) {
        const auto r = client.transact({q.command, q.payload, session, q.scrambled});
        ASSERT_TRUE(r) << q.name;
        EXPECT_GE(r->result, 0) << q.name;
        // Binary replies pad the data to a multiple of four.
        EXPECT_EQ(r->payload.size(), padded(q.length)) << q.name;
    }
}

TEST_P(FreshDevice, OlderFirmwareAnswersEveryOlderQueryAtFullLengthWithoutSession)
{
    SimDevice device(Profile::older_binary);
    PeerClient client = connect(device, GetParam());
    for (const Query& q : older_queries()) {
        // Session 0 and no scrambling: the older profile answers without a logon.
        const auto r = client.transact({q.command, q.payload, 0, false});
        ASSERT_TRUE(r) << q.name;
        EXPECT_GE(r->result, 0) << q.name;
        EXPECT_EQ(r->payload.size(), padded(q.length)) << q.name;
    }
}

TEST(FreshAsciiDevice, AnswersEveryOlderQueryInItsAsciiForm)
{
    SimDevice device(Profile::ascii_only);
    PeerClient client = PeerClient::serial(device.open_serial());
    for (const Query& q : older_queries()) {
        if (!q.ascii)
            continue;
        // Sends the ASCII command with the query's payload over serial and takes the reply text.
        const std::string reply = client.ascii(q.ascii, q.payload);
        ASSERT_FALSE(reply.empty()) << q.name;
        // A complete answer ends with the byte \x06.
        EXPECT_EQ(reply.back(), '\x06') << q.name;
        // The ASCII data is compared unpadded, unlike the binary replies above.
        EXPECT_EQ(ascii_reply_data(reply).size(), q.length) << q.name;
    }
}

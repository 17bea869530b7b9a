// The device answering as the real one does, one behaviour per test, spoken
// through the device's own codec only.

#include "peer_client.h"
#include "support/simdevice/sim_device.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstring>

using simdevice::Bytes;
using simdevice::DeviceState;
using simdevice::Mode;
using simdevice::Profile;
using simdevice::SimDevice;

namespace {

// Command codes given names because the tests refer to them by role; other codes appear as
// literals in the tables that use them.
constexpr uint32_t CMD_PING = 0x00000, CMD_RESET = 0x10003, CMD_BOOT_CONTROL = 0xC0001, CMD_SET_TIME = 0x40006,
                   CMD_SYNC = 0x40011, CMD_QUERY_BOARD_INFO = 0x50002;

// Builds n deterministic bytes, byte i being seed + 3 * i taken modulo 256, so pattern(4, 10) is
// {10, 13, 16, 19}; a different seed gives contents that can be told apart from an earlier write.
Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 3);
    return b;
}

// Prefixes the 8-byte header a part write expects, whose fourth byte names the part length; only
// the low byte of the size is kept, so parts must stay under 256 bytes, e.g. a 24-byte part gets
// {0, 0, 0, 24, 0, 0, 0, 0} in front.
Bytes with_part_header(const Bytes& part)
{
    // GCC 12 takes the inlined append to a vector made from an initialiser list for a copy past its end (GCC bug 107852).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    Bytes b{0, 0, 0, uint8_t(part.size()), 0, 0, 0, 0};
    b.insert(b.end(), part.begin(), part.end());
#pragma GCC diagnostic pop
    return b;
}

// Copies n bytes from offset from with no bounds check; each caller keeps from + n within b by
// asserting the size first or by reading a reply of known length.
Bytes slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + n)); }

// A device with one client link open to it; device is declared before client because members are
// built in declaration order and the client's initialiser opens the serial or TCP link on device.
struct Connected {
    SimDevice device;
    PeerClient client;
    explicit Connected(bool serial = false, Profile profile = Profile::current)
        : device(profile),
          client(serial ? PeerClient::serial(device.open_serial()) : PeerClient::tcp(device.listen_tcp()))
    {
    }
};

} // namespace

TEST(DeviceBehaviour, NetworkPartsAndSnmpAreReadBackWithoutTheSetHeader)
{
    struct Part {
        const char* name;
        uint32_t set, query;
        size_t size;
    };
    const Part parts[] = {
        {"communications", 0xd000d, 0xe0009, 244}, {"network", 0xd0009, 0xe0008, 156},
        {"sntp", 0xd0008, 0xe000a, 24},            {"digital audio", 0xd0006, 0xe0007, 12},
        {"snmp", 0xd0007, 0xe0004, 112},
    };
    Connected s;
    for (const Part& p : parts) {
        // Seeding with the size gives each part its own contents.
        const Bytes part = pattern(p.size, uint8_t(p.size));
        const auto stored = s.client.transact({p.set, with_part_header(part)});
        ASSERT_TRUE(stored) << p.name;
        // A result of 1 or more is the device's acceptance.
        EXPECT_GE(stored->result, 1) << p.name;
        const auto read = s.client.transact({p.query});
        ASSERT_TRUE(read) << p.name;
        // The query answers with the bare part, not with the header it was written with.
        EXPECT_EQ(read->payload, part) << p.name;

        // A header that names another length is refused and changes nothing.
        Bytes wrong = with_part_header(pattern(p.size, 7));
        // Byte 3 is the header's length; for sntp it becomes 20 while 24 bytes follow.
        wrong[3] = uint8_t(p.size - 4);
        const auto refused = s.client.transact({p.set, wrong});
        ASSERT_TRUE(refused) << p.name;
        EXPECT_EQ(refused->result, -2) << p.name;
        // The refused data was seeded with 7, so had any of it been stored the read-back would
        // differ from part.
        EXPECT_EQ(s.client.transact({p.query})->payload, part) << p.name;
    }
}

TEST(DeviceBehaviour, AudioMarkersLeaveTheirPartUnchanged)
{
    struct Case {
        const char* name;
        bool keep_audio, keep_receivers;
    };
    // A 255 in the first byte of a 32-byte half asks the device to keep that half: byte 0 for
    // audio, byte 32 for receivers.
    const Case cases[] = {
        {"both parts", false, false},
        {"receivers only", true, false},
        {"audio only", false, true},
        {"neither", true, true},
    };
    for (const Case& c : cases) {
        Connected s;
        // The audio write and read need a session; Quartermaster is the administrator password a
        // fresh device accepts.
        const int32_t session = s.client.logon("Quartermaster");
        // The device's current 64 bytes, which a kept half must still match afterwards.
        const Bytes before = s.client.transact({0x5000c, {}, session})->payload;
        // Seed 0x40 makes byte 0 equal 0x40 and byte 32 equal 0x40 + 96 = 0xA0, so neither half
        // carries the marker unless a case sets it.
        Bytes sent = pattern(64, 0x40);
        if (c.keep_audio)
            sent[0] = 255;
        if (c.keep_receivers)
            sent[32] = 255;
        const auto stored = s.client.transact({0x40009, sent, session});
        ASSERT_TRUE(stored) << c.name;
        EXPECT_GE(stored->result, 1) << c.name;
        const Bytes after = s.client.transact({0x5000c, {}, session})->payload;
        // Each half equals the earlier contents when it was marked, otherwise the bytes sent.
        EXPECT_EQ(slice(after, 0, 32), slice(c.keep_audio ? before : sent, 0, 32)) << c.name;
        EXPECT_EQ(slice(after, 32, 32), slice(c.keep_receivers ? before : sent, 32, 32)) << c.name;
    }
}

TEST(DeviceBehaviour, DeviceInformationCarriesTheMakerPrefixAndTheRunningClock)
{
    Connected s;
    const int32_t session = s.client.logon("Quartermaster");
    const uint32_t set_seconds = 700000000;
    const Bytes clock{0x29, 0xB9, 0x27, 0x00, 0x00, 0x05, 0x00, 0x00}; // 700000000 s, zone 5
    // Guards the literal: its first four bytes read big-endian must equal set_seconds.
    ASSERT_EQ(simdevice::get_be(clock, 0, 4), set_seconds);
    // The seconds that may have passed between the set and the query, however
    // slow a busy machine made them.
    const auto before_set = std::chrono::steady_clock::now();
    const auto set = s.client.transact({CMD_SET_TIME, clock, session});
    ASSERT_TRUE(set);
    EXPECT_GE(set->result, 1);

    const auto info = s.client.transact({CMD_QUERY_BOARD_INFO});
    // Rounded up to whole seconds, so even a few milliseconds widen the allowed range by one
    // second.
    const auto passed = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - before_set);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->payload.size(), 60u);
    // Bytes 52 to 54 carry the maker prefix.
    EXPECT_EQ(slice(info->payload, 52, 3), (Bytes{0x00, 0x1B, 0xC5}));
    // Byte 27 reports the zone sent in byte 5 of the clock.
    EXPECT_EQ(info->payload[27], 5);
    // Bytes 28 to 31 hold the running seconds, big-endian; they must lie between the set value and
    // the set value plus the elapsed whole seconds.
    const uint32_t reported = simdevice::get_be(info->payload, 28, 4);
    EXPECT_GE(reported, set_seconds);
    EXPECT_LE(reported, set_seconds + uint32_t(passed.count()));

    // The clock runs on from the moment it was set.
    s.device.model().with_state([](DeviceState& st) { st.clock.set_at -= std::chrono::seconds(3600); });
    const uint32_t later = simdevice::get_be(s.client.transact({CMD_QUERY_BOARD_INFO})->payload, 28, 4);
    // Measured from before_set again, so the bound covers every second since the set, the first
    // query included.
    const auto passed_since = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - before_set);
    EXPECT_GE(later, set_seconds + 3600);
    EXPECT_LE(later, set_seconds + 3600 + uint32_t(passed_since.count()));

    // A zone beyond the 17 known ones is refused.
    Bytes bad = clock;
    bad[5] = 17;
    EXPECT_EQ(s.client.transact({CMD_SET_TIME, bad, session})->result, -2);
}

TEST(DeviceBehaviour, ResetRestartsTheApplicationUnlessTheBootLoaderIsHeld)
{
    struct Case {
        const char* name;
        bool serial;
        std::string input; // sent within the start window, empty: nothing
        Mode after;
    };
    // Payloads of the boot-control command: one holds the boot loader, the other is its ping, as
    // the case names say.
    const Bytes hold{0, 0, 0x55, 0xAA}, boot_ping{0, 0, 'P', 'I'};
    // Builds a binary frame with sequence 0x0042, as the SOH test's reply_to shows for that
    // argument, and returns its bytes as the string write takes here.
    const auto frame = [](uint32_t command, const Bytes& payload) {
        const Bytes f = simdevice::request_frame(command, payload, 0, 0x0042, false);
        return std::string(f.begin(), f.end());
    };
    // Over TCP only a boot-control frame holds the boot loader; over serial spaces, an ASCII ping
    // or a reset line also do, while an application ping or silence lets the application restart.
    const Case cases[] = {
        {"nothing over tcp", false, "", Mode::application},
        {"nothing over serial", true, "", Mode::application},
        {"hold over tcp", false, frame(CMD_BOOT_CONTROL, hold), Mode::boot_loader},
        {"boot-loader ping over tcp", false, frame(CMD_BOOT_CONTROL, boot_ping), Mode::boot_loader},
        {"spaces", true, "    ", Mode::boot_loader},
        {"ascii ping", true, simdevice::ascii_request("PING"), Mode::boot_loader},
        {"reset line", true, simdevice::ascii_request("QDK+|RESET|"), Mode::boot_loader},
        {"application ping", false, frame(CMD_PING, {}), Mode::application},
    };
    // The window is long, so that the reset's reply and the input surely fall in it
    // on a busy machine; its time is then made to pass at once.
    constexpr std::chrono::milliseconds window{60000};
    for (const Case& c : cases) {
        Connected s(c.serial);
        // Set before the reset, so the restart that the reset schedules uses this window.
        s.device.model().with_state([&](DeviceState& st) { st.start_window_ms = int(window.count()); });
        const auto reset = s.client.transact({CMD_RESET});
        ASSERT_TRUE(reset) << c.name;
        EXPECT_GE(reset->result, 0) << c.name;
        // Right after a reset the device sits in the boot loader until the window ends.
        EXPECT_EQ(s.device.model().mode(), Mode::boot_loader) << c.name;
        if (!c.input.empty()) {
            // Waiting for one more request than were seen makes sure the input was handled before
            // the window is forced to end; without it the mode check could run first.
            const size_t seen = s.device.model().requests().size();
            ASSERT_TRUE(s.client.write(c.input)) << c.name;
            ASSERT_TRUE(s.device.model().wait_for_requests(seen + 1, 1000)) << c.name;
        }
        s.device.model().with_state([&](DeviceState& st) {
            // Only a pending restart is moved; pulling it back by the whole window makes it due at
            // once.
            if (st.restart_at)
                *st.restart_at -= window;
        });
        EXPECT_EQ(s.device.model().mode(), c.after) << c.name;
        // An ASCII ping over serial gets its own text answer, read off here so it is not taken for
        // part of the final reply.
        if (c.serial && c.input.find("PING") != std::string::npos) {
            EXPECT_EQ(s.client.read_text_until("\x06\x15"), "\x06") << c.name; // the boot loader's own ASCII ping
        }
        // Drops bytes left from the input so the final ping's reply is parsed from fresh data.
        s.client.received.clear();
        // The closing ping must be one the reached mode answers: the application ping, or the
        // boot-control ping in the boot loader.
        const uint32_t ping = c.after == Mode::application ? CMD_PING : CMD_BOOT_CONTROL;
        EXPECT_TRUE(s.client.transact({ping, ping == CMD_PING ? Bytes{} : boot_ping})) << c.name;
    }
}

TEST(DeviceBehaviour, CommandsThatNeedNoSession)
{
    struct Case {
        const char* name;
        bool serial;
        uint32_t command;
        Bytes payload;
        bool with_session;
        int32_t result; // at least this, or exactly this when negative
    };
    // The user-defaults value the device accepts; the case sending 24 expects -2.
    const Bytes user_defaults{0, 0, 0, 25};
    // User defaults need a session over TCP (-7 without) but not over serial; sync and the IP
    // address command need none, while setting the clock over TCP does.
    const Case cases[] = {
        {"sync", false, CMD_SYNC, {'s', 'Y', 'n', 'C'}, false, 1},
        {"ip address", false, 0xd0002, Bytes(12, 1), false, 1},
        {"user defaults over serial", true, 0x40002, user_defaults, false, 1},
        {"user defaults over tcp", false, 0x40002, user_defaults, false, -7},
        {"user defaults over tcp with a session", false, 0x40002, user_defaults, true, 1},
        {"user defaults with another value", true, 0x40002, {0, 0, 0, 24}, false, -2},
        {"clock without a session", false, CMD_SET_TIME, Bytes(8, 0), false, -7},
    };
    for (const Case& c : cases) {
        Connected s(c.serial);
        // Session 0 is sent when the case does not log on.
        const int32_t session = c.with_session ? s.client.logon("Quartermaster") : 0;
        const auto r = s.client.transact({c.command, c.payload, session});
        ASSERT_TRUE(r) << c.name;
        // Negative results are error codes checked exactly; positive ones are minimums.
        if (c.result < 0)
            EXPECT_EQ(r->result, c.result) << c.name;
        else
            EXPECT_GE(r->result, c.result) << c.name;
    }
}

TEST(DeviceBehaviour, IpAddressCommandWritesAddressMaskAndGatewayOfTheNetworkPart)
{
    Connected s;
    const Bytes fields{192, 168, 5, 20, 255, 255, 0, 0, 192, 168, 5, 1};
    const Bytes before = s.client.transact({0xe0008})->payload;
    // 0xd0002 takes 12 bytes: address, mask and gateway, four bytes each.
    ASSERT_GE(s.client.transact({0xd0002, fields})->result, 1);
    const Bytes after = s.client.transact({0xe0008})->payload;
    ASSERT_EQ(after.size(), 156u);
    EXPECT_EQ(slice(after, 0, 12), fields);
    // The other 144 bytes of the 156-byte network part stay as they were.
    EXPECT_EQ(slice(after, 12, 144), slice(before, 12, 144));
}

TEST(DeviceBehaviour, UserDefaultsDeleteEveryUserAndResetTheAdministrator)
{
    Connected s;
    const int32_t session = s.client.logon("Quartermaster");
    // Sessions of 1000 or more mark a successful logon; failures are negative, as the -6 below.
    ASSERT_GE(session, 1000);
    // Two accounts: the administrator with a new password, and user 501.
    Bytes first{0, 0, 0, 16, 0, 2, 4, 4};
    // Room for 16 slots of 128 bytes after the 8-byte header: 8 + 2048 = 2056 bytes.
    first.resize(8 + 16 * 128, 0);
    // Puts a big-endian id at the slot start and the password from byte 18 on; id 500 becomes 0x01
    // 0xF4.
    const auto put_user = [&](size_t at, uint16_t id, const std::string& password) {
        first[at] = uint8_t(id >> 8), first[at + 1] = uint8_t(id);
        std::copy(password.begin(), password.end(), first.begin() + std::ptrdiff_t(at + 18));
    };
    put_user(8, 500, "Changed1");
    put_user(8 + 128, 501, "Second22");
    // The users block is sent with the fourth field, the scrambled flag, set, as the users queries
    // also are.
    ASSERT_GE(s.client.transact({0x4000f, first, session, true})->result, 1);
    EXPECT_GE(s.client.logon("Second22"), 1000);
    // The administrator's old password is refused with -6 once replaced.
    EXPECT_EQ(s.client.logon("Quartermaster"), -6);

    ASSERT_GE(s.client.transact({0x40002, {0, 0, 0, 25}, session})->result, 1);
    // Reads slots 0 to 15: a 4-byte header, then 16 slots of 128 bytes.
    const Bytes users = s.client.transact({0x50011, {0, 0, 0, 16}, session, true})->payload;
    ASSERT_EQ(users.size(), 4u + 16 * 128);
    EXPECT_EQ(users[1], 1); // one user
    EXPECT_EQ(slice(users, 4, 2), (Bytes{0x01, 0xF4}));
    // The administrator's password is back to Quartermaster, its 13 characters followed by a zero.
    EXPECT_EQ(slice(users, 4 + 18, 14), (Bytes{'Q', 'u', 'a', 'r', 't', 'e', 'r', 'm', 'a', 's', 't', 'e', 'r', 0}));
    // User 501's slot is cleared entirely.
    EXPECT_EQ(slice(users, 4 + 128, 128), Bytes(128, 0));
    EXPECT_EQ(s.client.logon("Second22"), -6);
    EXPECT_GE(s.client.logon("Quartermaster"), 1000);
}

TEST(DeviceBehaviour, OlderFirmwareAnswersItsOlderFormsFromTheImage)
{
    Connected s(false, Profile::older_binary);
    // Fields are written straight into the stored blocks, bypassing the set commands, so only the
    // older query forms are under test.
    s.device.model().with_state([](DeviceState& st) {
        Bytes& sys = st.blocks[0x4000a];
        sys[7] = 3;                            // time zone
        sys[8] = 0xFF, sys[9] = 0x9C;          // clock correction -100
        std::memcpy(sys.data() + 59, "42\0", 3); // tune-to channel
        std::memcpy(sys.data() + 72, "WQRC FM ", 8);
        // Weekly test window fields; the query reports bytes 21 and 22 swapped, as {2, 2, 8, 6,
        // 20}.
        sys[19] = 2, sys[20] = 2, sys[21] = 6, sys[22] = 8, sys[23] = 20;
        Bytes& audio = st.blocks[0x40009];
        audio[17] = 0x11;
        audio[32 + 16] = 2, audio[32 + 17] = 1, audio[32 + 18] = 5; // receiver 2: radio, FM, channel 5
        Bytes& dev = st.blocks[0x4000b];
        dev[64 + 3] = 7;                             // character generator text line
        dev[88] = 1, dev[88 + 2] = 90, dev[88 + 4] = 3; // telephone on, time-out 90, 3 rings
        Bytes& events = st.blocks[0x4000c];
        events[24 * 5 + 4] = 3, events[24 * 5 + 11] = 9; // AVA enabled, priority 9
        Bytes& counties = st.blocks[0x4000d];
        counties[4 + 24 * 2 + 2] = 0x9C, counties[4 + 24 * 2 + 3] = 0x3F; // FIPS 39999
        counties[4 + 24 * 2 + 8] = 0x00, counties[4 + 24 * 2 + 9] = 0x01;  // value 0x00012345
        counties[4 + 24 * 2 + 10] = 0x23, counties[4 + 24 * 2 + 11] = 0x45;
        Bytes& users = st.blocks[0x4000f];
        // Second users slot, after a 4-byte header; the older telephone user 0 is read from here.
        const size_t slot1 = 4 + 128;
        users[slot1] = 0x01, users[slot1 + 1] = 0xF5; // id 501
        std::memcpy(users.data() + slot1 + 8, "5678", 4);
        std::memcpy(users.data() + slot1 + 50, "Night Desk", 10);
        users[slot1 + 84] = 0x9C, users[slot1 + 85] = 0x3F; // first location
        Bytes& net = st.blocks[0xd0009];
        net[0] = 10, net[1] = 1, net[2] = 2, net[3] = 3;
    });
    struct Check {
        const char* name;
        uint32_t command;
        Bytes payload;
        size_t offset;
        Bytes expected;
    };
    // Audio levels, the 5 in the telephone answer and the older network port come from the default
    // image, not the edits above; county 2's value 0x00012345 comes back as 23 45 00 01.
    const Check checks[] = {
        {"tune-to channel", 0x5000b, {}, 5, {0, 42}},
        {"time zone and clock correction", 0x5000b, {}, 16, {3, 0xFF, 0x9C}},
        {"station identifier", 0x5000a, {}, 12, {'W', 'Q', 'R', 'C', ' ', 'F', 'M', ' '}},
        {"weekly test window", 0x5000a, {}, 27, {2, 2, 8, 6, 20}},
        {"audio levels", 0x5000c, {}, 8, {13, 9, 24}},
        {"audio byte 17", 0x5000c, {}, 17, {0x11}},
        {"receiver 2", 0x5000d, {}, 8, {2, 1, 5, 4}},
        {"character generator", 0x5000f, {}, 0, {1, 0, 3, 7, 1}},
        {"telephone", 0x50011, {}, 0, {0, 1, 90, 5, 0, 3}},
        {"event 5 code and mode", 0x50008, {0, 5}, 0, {'A', 'V', 'A'}},
        {"event 5 mode", 0x50008, {0, 5}, 46, {3}},
        {"event 5 priority", 0x50008, {0, 5}, 55, {9}},
        {"county 2", 0x50009, {0, 2}, 0, {0, 0, 0x9C, 0x3F}},
        {"county 2 value", 0x50009, {0, 2}, 54, {0x23, 0x45, 0x00, 0x01}},
        {"telephone user 0 pin", 0x50013, {0, 0}, 0, {'5', '6', '7', '8'}},
        {"telephone user 0 location", 0x50013, {0, 0}, 8, {0, 0, 0x9C, 0x3F}},
        {"telephone user 0 name", 0x50013, {0, 0}, 40, {'N', 'i', 'g', 'h', 't', ' ', 'D', 'e', 's', 'k', 0}},
        {"telephone user 1 is empty", 0x50013, {0, 1}, 0, {0, 0, 0, 0}},
        {"older network address", 0xe0004, {0, 0, 0, 0}, 0, {10, 1, 2, 3}},
        {"older network port and mask", 0xe0004, {0, 0, 0, 0}, 6, {0xEA, 0x07, 255, 255, 255, 0}},
        {"older network time to live", 0xe0004, {0, 0, 0, 0}, 24, {127, 32}},
    };
    for (const Check& c : checks) {
        const auto r = s.client.transact({c.command, c.payload});
        ASSERT_TRUE(r) << c.name;
        // The size is checked first so slice stays within the payload.
        ASSERT_GE(r->payload.size(), c.offset + c.expected.size()) << c.name;
        EXPECT_EQ(slice(r->payload, c.offset, c.expected.size()), c.expected) << c.name;
    }
}

TEST(DeviceBehaviour, SerialSohStartsACommandOnlyBeforePrintableText)
{
    struct Case {
        const char* name;
        std::string before;
    };
    // Each case puts bytes ahead of a binary ping; whatever the lead-in, the ping must still be
    // answered.
    const Case cases[] = {
        {"lone soh", "\x01"},
        {"two soh", "\x01\x01"},
        {"soh and a control byte", std::string("\x01\x00", 2)},
        {"soh, text, then a frame", "\x01QDK"},
        {"soh and eot", "\x01\x04"},
        {"a whole ascii ping", simdevice::ascii_request("PING")},
    };
    for (const Case& c : cases) {
        Connected s(true);
        // Sequence 0x0077 lets reply_to pick this ping's reply out of anything the lead-in
        // produced.
        const Bytes ping = simdevice::request_frame(CMD_PING, {}, 0, 0x0077, false);
        std::string bytes = c.before;
        bytes.append(ping.begin(), ping.end());
        ASSERT_TRUE(s.client.write(bytes)) << c.name;
        EXPECT_TRUE(s.client.reply_to(0x0077)) << c.name;
    }
}

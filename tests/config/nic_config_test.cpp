/*
 * Checks the NIC record's validation rules and its conversions to and from device payloads, older
 * firmware replies, older databases and the site file. Outgoing payloads start with an 8-byte
 * header whose first word is the body length. Numbers travel as big-endian words and addresses as
 * four bytes in dotted order. Replies are the body alone, so a reply offset is the payload offset
 * minus 8. Each test starts from defaults(), changes a few fields, and compares the result field
 * by field or byte for byte. Most parsers are also given one byte too few and must report failure,
 * and several tests check that the target is left untouched.
 */
#include "config/nic_config.h"
#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <gtest/gtest.h>

using fixture::Bytes;
using namespace nic_config;

namespace {

// An address as the record stores it: the first number in the lowest byte.
constexpr uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // Example: ip(192, 168, 1, 1) is 0x0101A8C0, so the value printed in hex reads backwards,
    // while its bytes in memory on a little-endian host are 192, 168, 1, 1.
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

// A fresh record filled by set_defaults: the baseline every test starts from and the reference for
// byte comparisons.
tNicConfig defaults()
{
    tNicConfig r;
    set_defaults(r);
    return r;
}

template <class T>
bool same(const T& a, const T& b)
{
    // Compares every byte of the two objects, reserved fields included, so a change to a field
    // that no check names still shows.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void be32(Bytes& b, size_t off, uint32_t v)
{
    // Writes v as a big-endian 32-bit number at off, the form the payloads use for numbers;
    // be32(b, 8, 9600) writes 00 00 25 80.
    b[off] = uint8_t(v >> 24), b[off + 1] = uint8_t(v >> 16), b[off + 2] = uint8_t(v >> 8), b[off + 3] = uint8_t(v);
}

void raw(Bytes& b, size_t off, uint8_t a, uint8_t c, uint8_t d, uint8_t e)
{
    // Writes four bytes as given, for addresses, which the payloads carry in dotted order rather
    // than as numbers.
    b[off] = a, b[off + 1] = c, b[off + 2] = d, b[off + 3] = e;
}

} // namespace

TEST(NicConfig, AcceptableAddresses)
{
    EXPECT_FALSE(is_acceptable_address(0));
    EXPECT_TRUE(is_acceptable_address(ip(1, 0, 0, 0)));
    EXPECT_TRUE(is_acceptable_address(ip(223, 0, 0, 0)));
    EXPECT_TRUE(is_acceptable_address(ip(223, 0, 0, 1)));
    EXPECT_TRUE(is_acceptable_address(ip(223, 255, 255, 255)));
    EXPECT_FALSE(is_acceptable_address(ip(224, 0, 0, 1)));
    EXPECT_FALSE(is_acceptable_address(0xFFFFFFFF));
}

TEST(NicConfig, HostAddresses)
{
    struct Case {
        uint32_t address, mask;
        bool valid;
    };
    const Case cases[] = {
        {ip(192, 168, 1, 1), ip(255, 255, 255, 0), true},
        {ip(192, 168, 1, 254), ip(255, 255, 255, 0), true},
        {ip(192, 168, 1, 0), ip(255, 255, 255, 0), false},   // the network itself
        {ip(192, 168, 1, 255), ip(255, 255, 255, 0), false}, // broadcast
        {ip(10, 1, 2, 3), ip(255, 0, 255, 0), false},        // mask with a hole
        {ip(10, 1, 2, 3), ip(255, 0, 0, 0), true},
        {ip(10, 0, 0, 1), 0, false},
        {0, ip(255, 255, 255, 0), false},
        {ip(255, 255, 255, 1), ip(255, 255, 255, 0), false}, // mask below the address
        {ip(192, 168, 1, 5), ip(255, 255, 255, 252), true},
        {ip(192, 168, 1, 7), ip(255, 255, 255, 252), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_valid_host_address(c.address, c.mask), c.valid) << std::hex << c.address << " " << c.mask;
}

TEST(NicConfig, DefaultsAreValid)
{
    tNicConfig r = defaults();
    EXPECT_EQ(uint32_t(r.comm.control_port), 59911u);
    EXPECT_EQ(uint32_t(r.network.mask), ip(255, 255, 255, 0));
    // The second argument is the zone validate puts in place of an out-of-range time zone; the
    // record must come out byte-identical, so validate changes no default field.
    validate(r, 1);
    EXPECT_TRUE(same(r, defaults()));
}

TEST(NicConfig, FieldRanges)
{
    struct Case {
        const char* what;
        void (*set)(tNicConfig&);
        bool (*check)(const tNicConfig&);
    };
    // Rejected values go back to their defaults rather than to the nearest bound: control port
    // 65536 becomes 59911, SNTP interval 3599 becomes 86400. Edges seen: control port up to 65535,
    // audio port 0 allowed, timeout 2 to 255, ttl 1 to 255, interval 3600 to 604800, volume up to
    // 512. Sample rate 8000 is kept while 5499 and 8001 become 5500. The ftp switches come back as
    // 1, reserved fields and texts are cleared, and a remote address is dropped when the host has
    // two or more characters or the address is multicast.
    const Case cases[] = {
        {"cap port 21 with flags", [](tNicConfig& r) { r.comm.cap_server = 0x80000000 | 21; }, [](const tNicConfig& r) { return r.comm.cap_server == 59901; }},
        {"cap port 22 keeps flags", [](tNicConfig& r) { r.comm.cap_server = 0xB0000000 | 22; }, [](const tNicConfig& r) { return r.comm.cap_server == (0xB0000000 | 22); }},
        {"baud", [](tNicConfig& r) { r.comm.baud_rate = 1200; }, [](const tNicConfig& r) { return r.comm.baud_rate == 9600; }},
        {"control 0", [](tNicConfig& r) { r.comm.control_port = 0; }, [](const tNicConfig& r) { return r.comm.control_port == 59911; }},
        {"control 65535", [](tNicConfig& r) { r.comm.control_port = 65535; }, [](const tNicConfig& r) { return r.comm.control_port == 65535; }},
        {"control 65536", [](tNicConfig& r) { r.comm.control_port = 65536; }, [](const tNicConfig& r) { return r.comm.control_port == 59911; }},
        {"audio 0", [](tNicConfig& r) { r.comm.audio_port = 0; }, [](const tNicConfig& r) { return r.comm.audio_port == 0; }},
        {"audio 65536", [](tNicConfig& r) { r.comm.audio_port = 65536; }, [](const tNicConfig& r) { return r.comm.audio_port == 59919; }},
        {"receiver 65536", [](tNicConfig& r) { r.comm.receiver_port = 65536; }, [](const tNicConfig& r) { return r.comm.receiver_port == 59912; }},
        {"ftp switch", [](tNicConfig& r) { r.comm.ftp_disabled = 7; r.comm.ftp_alert_files = 2; },
         [](const tNicConfig& r) { return r.comm.ftp_disabled == 1 && r.comm.ftp_alert_files == 1; }},
        {"timeout 1", [](tNicConfig& r) { r.comm.tcp_timeout = 1; }, [](const tNicConfig& r) { return r.comm.tcp_timeout == 30; }},
        {"timeout 2", [](tNicConfig& r) { r.comm.tcp_timeout = 2; }, [](const tNicConfig& r) { return r.comm.tcp_timeout == 2; }},
        {"timeout 256", [](tNicConfig& r) { r.comm.tcp_timeout = 256; }, [](const tNicConfig& r) { return r.comm.tcp_timeout == 30; }},
        {"ttl 0", [](tNicConfig& r) { r.comm.ttl = 0; }, [](const tNicConfig& r) { return r.comm.ttl == 127; }},
        {"ttl 255", [](tNicConfig& r) { r.comm.ttl = 255; }, [](const tNicConfig& r) { return r.comm.ttl == 255; }},
        {"multicast ttl 256", [](tNicConfig& r) { r.comm.multicast_ttl = 256; }, [](const tNicConfig& r) { return r.comm.multicast_ttl == 32; }},
        {"reserved texts", [](tNicConfig& r) { record_text::set(r.comm.reserved_text, "x"); record_text::set(r.network.reserved_text, "y"); r.comm.reserved36 = 1; },
         [](const tNicConfig& r) { return r.comm.reserved_text[0] == 0 && r.network.reserved_text[0] == 0 && r.comm.reserved36 == 0; }},
        {"remote address with host", [](tNicConfig& r) { r.comm.remote_address = ip(10, 0, 0, 1); record_text::set(r.comm.remote_host, "ab"); },
         [](const tNicConfig& r) { return r.comm.remote_address == 0; }},
        {"remote address, one-character host", [](tNicConfig& r) { r.comm.remote_address = ip(10, 0, 0, 1); record_text::set(r.comm.remote_host, "a"); },
         [](const tNicConfig& r) { return r.comm.remote_address == ip(10, 0, 0, 1); }},
        {"remote address multicast", [](tNicConfig& r) { r.comm.remote_address = ip(239, 0, 0, 1); },
         [](const tNicConfig& r) { return r.comm.remote_address == 0; }},
        {"static 223.0.0.1", [](tNicConfig& r) { r.network.address = ip(223, 0, 0, 1); },
         [](const tNicConfig& r) { return r.network.address == ip(223, 0, 0, 1); }},
        {"static 224.0.0.0", [](tNicConfig& r) { r.network.address = ip(224, 0, 0, 0); }, [](const tNicConfig& r) { return r.network.address == 0; }},
        {"mask 0", [](tNicConfig& r) { r.network.mask = 0; }, [](const tNicConfig& r) { return r.network.mask == ip(255, 255, 255, 0); }},
        {"gateway and dns", [](tNicConfig& r) { r.network.gateway = 0xFFFFFFFF; r.network.dns1 = ip(240, 1, 1, 1); r.network.dns2 = ip(8, 8, 8, 8); },
         [](const tNicConfig& r) { return r.network.gateway == 0 && r.network.dns1 == 0 && r.network.dns2 == ip(8, 8, 8, 8); }},
        {"network fixed and reserved", [](tNicConfig& r) { r.network.fixed12 = 0; r.network.reserved152 = 3; },
         [](const tNicConfig& r) { return r.network.fixed12 == 1 && r.network.reserved152 == 0; }},
        {"sntp 3599", [](tNicConfig& r) { r.sntp.interval = 3599; }, [](const tNicConfig& r) { return r.sntp.interval == 86400; }},
        {"sntp 3600", [](tNicConfig& r) { r.sntp.interval = 3600; }, [](const tNicConfig& r) { return r.sntp.interval == 3600; }},
        {"sntp 604800", [](tNicConfig& r) { r.sntp.interval = 604800; }, [](const tNicConfig& r) { return r.sntp.interval == 604800; }},
        {"sntp 604801", [](tNicConfig& r) { r.sntp.interval = 604801; }, [](const tNicConfig& r) { return r.sntp.interval == 86400; }},
        {"sntp enabled with a server", [](tNicConfig& r) { r.sntp.enabled = 5; r.sntp.secondary = ip(10, 0, 0, 9); },
         [](const tNicConfig& r) { return r.sntp.enabled == 1; }},
        {"sntp enabled without server", [](tNicConfig& r) { r.sntp.enabled = 1; },
         [](const tNicConfig& r) { return r.sntp.enabled == 0; }},
        {"sntp loopback servers only", [](tNicConfig& r) { r.sntp.enabled = 1; r.sntp.primary = ip(127, 0, 0, 1); r.sntp.secondary = ip(127, 0, 0, 0); },
         [](const tNicConfig& r) { return r.sntp.enabled == 0 && r.sntp.primary == 0 && r.sntp.secondary == 0; }},
        {"sntp broadcast server", [](tNicConfig& r) { r.sntp.enabled = 1; r.sntp.primary = 0xFFFFFFFF; r.sntp.secondary = ip(127, 0, 0, 2); },
         [](const tNicConfig& r) { return r.sntp.enabled == 1 && r.sntp.primary == 0 && r.sntp.secondary == ip(127, 0, 0, 2); }},
        {"sntp zone", [](tNicConfig& r) { r.sntp.time_zone = 99; }, [](const tNicConfig& r) { return r.sntp.time_zone == 7; }},
        {"wav rate 5499", [](tNicConfig& r) { r.wav.sample_rate = 5499; }, [](const tNicConfig& r) { return r.wav.sample_rate == 5500; }},
        {"wav rate 8000", [](tNicConfig& r) { r.wav.sample_rate = 8000; }, [](const tNicConfig& r) { return r.wav.sample_rate == 8000; }},
        {"wav rate 8001", [](tNicConfig& r) { r.wav.sample_rate = 8001; }, [](const tNicConfig& r) { return r.wav.sample_rate == 5500; }},
        {"wav size 3", [](tNicConfig& r) { r.wav.sample_size = 3; }, [](const tNicConfig& r) { return r.wav.sample_size == 1; }},
        {"wav size 2", [](tNicConfig& r) { r.wav.sample_size = 2; }, [](const tNicConfig& r) { return r.wav.sample_size == 2; }},
        {"volume 512", [](tNicConfig& r) { r.wav.volume = 512; }, [](const tNicConfig& r) { return r.wav.volume == 512; }},
        {"volume 513", [](tNicConfig& r) { r.wav.volume = 513; }, [](const tNicConfig& r) { return r.wav.volume == 410; }},
    };
    // Every case starts from its own defaults, so no earlier case can leak into a later one.
    for (const Case& c : cases) {
        tNicConfig r = defaults();
        c.set(r);
        // The zone 7 handed to validate is what the "sntp zone" case expects once 99 is rejected.
        validate(r, 7);
        EXPECT_TRUE(c.check(r)) << c.what;
    }
}

TEST(NicConfig, CommunicationsBlock)
{
    tNicConfig r = defaults();
    // cap_server keeps its high flag bits beside port 4000, and the one-character host below lets
    // the remote address stay in the payload.
    r.comm.cap_server = 0x80000000 | 4000;
    r.comm.ftp_disabled = 1;
    r.comm.remote_address = ip(10, 1, 2, 3);
    record_text::set(r.comm.remote_host, "h");
    // The 252-byte payload has header length 244 at byte 3. From byte 8 come big-endian words for
    // baud, cap server, control, audio and receiver ports, the ftp switch, timeout, ttl and
    // multicast ttl. The remote port is at 116, the address in dotted order at 120, and the host
    // text at 124 with no length byte. Every other byte is zero.
    const Bytes p = comm_to_device(r.comm);
    Bytes want(252, 0);
    want[3] = 244;
    be32(want, 8, 9600);
    be32(want, 12, 0x80000000 | 4000);
    be32(want, 16, 59911);
    be32(want, 20, 59919);
    be32(want, 24, 59912);
    be32(want, 28, 1);
    be32(want, 32, 30);
    be32(want, 36, 127);
    be32(want, 40, 32);
    be32(want, 116, 59909);
    raw(want, 120, 10, 1, 2, 3);
    want[124] = 'h';
    EXPECT_EQ(p, want);

    // Back from a reply, which has no header.
    Bytes reply(want.begin() + 8, want.end());
    // Reply offsets are payload offsets minus 8: text at 40 lands in the reserved text, which the
    // parser drops, and 116 is the host field at payload 124.
    fixture::put_text(reply, 40, "ignored");
    // The 0x01 byte ends the device text, so the host reads as xy, and two characters then make
    // the parser drop the remote address.
    fixture::put_text(reply, 116, "xy\x01z");
    tNicComm c{};
    ASSERT_TRUE(comm_from_device(c, reply));
    EXPECT_EQ(uint32_t(c.cap_server), 0x80000000 | 4000);
    EXPECT_EQ(uint32_t(c.multicast_ttl), 32u);
    EXPECT_EQ(c.reserved_text[0], 0);
    EXPECT_EQ(record_text::peek(c.remote_host), "xy");
    EXPECT_EQ(uint32_t(c.remote_address), 0u); // a host name of two characters wins

    const tNicComm before = c;
    // 243 bytes is one short of the 244-byte body, so parsing fails and c must stay
    // byte-identical.
    reply.resize(243);
    EXPECT_FALSE(comm_from_device(c, reply));
    EXPECT_TRUE(same(c, before));

    // reset_comm_tail puts the remote port back to 59909 and empties the host.
    reset_comm_tail(c);
    EXPECT_EQ(uint32_t(c.remote_port), 59909u);
    EXPECT_EQ(c.remote_host[0], 0);
}

TEST(NicConfig, NetworkBlocks)
{
    tNicNetwork n = defaults().network;
    n.address = ip(192, 168, 1, 20);
    n.gateway = ip(192, 168, 1, 1);
    n.dns1 = ip(8, 8, 4, 4);
    // The short address form is just address, mask and gateway: 12 bytes in dotted order with no
    // header.
    EXPECT_EQ(ip_address_to_device(n), (Bytes{192, 168, 1, 20, 255, 255, 255, 0, 192, 168, 1, 1}));
    // The full block has header length 156, address, mask and gateway at 8, 12 and 16, the fixed12
    // word 1 at 20, dns1 at 152, and zeros elsewhere.
    Bytes want(164, 0);
    want[3] = 156;
    raw(want, 8, 192, 168, 1, 20);
    raw(want, 12, 255, 255, 255, 0);
    raw(want, 16, 192, 168, 1, 1);
    be32(want, 20, 1);
    raw(want, 152, 8, 8, 4, 4);
    EXPECT_EQ(network_to_device(n), want);

    Bytes reply(want.begin() + 8, want.end());
    // Reply offset 148 is payload 156, dns2; a 5 written to the fixed12 word at reply offset 12
    // comes back as 1.
    raw(reply, 148, 9, 9, 9, 9);
    be32(reply, 12, 5);
    tNicNetwork back{};
    ASSERT_TRUE(network_from_device(back, reply));
    EXPECT_EQ(uint32_t(back.address), ip(192, 168, 1, 20));
    EXPECT_EQ(uint32_t(back.dns2), ip(9, 9, 9, 9));
    EXPECT_EQ(uint32_t(back.fixed12), 1u);
    // 155 bytes is one short of the 156-byte body.
    reply.resize(155);
    const tNicNetwork before = back;
    EXPECT_FALSE(network_from_device(back, reply));
    EXPECT_TRUE(same(back, before));
}

TEST(NicConfig, SntpBlock)
{
    tNicSntp s = defaults().sntp;
    s.enabled = 1;
    s.secondary = ip(10, 0, 0, 5);
    s.interval = 7200;
    // The 24-byte body holds enabled at 8, a zero word at 12, primary at 16, secondary at 20,
    // interval at 24 and the zone at 28.
    Bytes want(32, 0);
    want[3] = 24;
    be32(want, 8, 1);
    raw(want, 16, 10, 0, 0, 5);
    raw(want, 20, 10, 0, 0, 5);
    be32(want, 24, 7200);
    be32(want, 28, 3);
    // The zone written is the argument 3, not s.time_zone; with no primary set, the secondary goes
    // out in both server places.
    EXPECT_EQ(sntp_to_device(s, 3), want);
    EXPECT_EQ(uint32_t(s.primary), ip(10, 0, 0, 5)); // the record took the copy

    tNicSntp none = defaults().sntp;
    none.enabled = 1;
    // Enabled with no server goes out as 0; p[11] is the low byte of the big-endian word at 8.
    const Bytes p = sntp_to_device(none, 3);
    EXPECT_EQ(p[11], 0); // sent disabled

    Bytes reply(want.begin() + 8, want.end());
    // Reply offset 8 is payload 16, the primary. The loopback primary is cleared on read while the
    // secondary and the switch survive, and the zone comes from the argument 4.
    raw(reply, 8, 127, 0, 0, 1);
    tNicSntp back{};
    ASSERT_TRUE(sntp_from_device(back, reply, 4));
    EXPECT_EQ(uint32_t(back.primary), 0u);
    EXPECT_EQ(uint32_t(back.secondary), ip(10, 0, 0, 5));
    EXPECT_EQ(uint32_t(back.enabled), 1u);
    EXPECT_EQ(uint32_t(back.time_zone), 4u);
    // One byte short of the 24-byte body.
    reply.resize(23);
    EXPECT_FALSE(sntp_from_device(back, reply, 4));
}

TEST(NicConfig, AudioBlock)
{
    tNicWav w = defaults().wav;
    w.sample_rate = 8000;
    w.sample_size = 2;
    // The 12-byte body holds sample rate, sample size and volume as big-endian words; 410 is the
    // default volume left in w.
    Bytes want(20, 0);
    want[3] = 12;
    be32(want, 8, 8000);
    be32(want, 12, 2);
    be32(want, 16, 410);
    EXPECT_EQ(wav_to_device(w), want);
    // Reply words: 0x157C is 5500, the size is 1, and 0x0201 is 513.
    Bytes reply{0, 0, 0x15, 0x7C, 0, 0, 0, 1, 0, 0, 0x02, 0x01};
    tNicWav back{};
    ASSERT_TRUE(wav_from_device(back, reply));
    EXPECT_EQ(uint32_t(back.sample_rate), 5500u);
    EXPECT_EQ(uint32_t(back.sample_size), 1u);
    EXPECT_EQ(uint32_t(back.volume), 410u); // 513 is out of range
    // 11 bytes cannot hold the three words.
    reply.pop_back();
    EXPECT_FALSE(wav_from_device(back, reply));
}

TEST(NicConfig, OlderFirmwareReply)
{
    // The 26-byte layout holds the address at 0, a big-endian port at 6, the mask at 8, the
    // gateway at 12, ttl at 24 and multicast ttl at 25.
    Bytes reply(26, 0);
    raw(reply, 0, 172, 16, 0, 9);
    reply[6] = 0x23, reply[7] = 0x28;  // port 9000
    raw(reply, 8, 255, 255, 0, 0);
    raw(reply, 12, 172, 16, 0, 1);
    reply[24] = 64;
    reply[25] = 0;                     // out of range
    tNicConfig r = defaults();
    // The timeout, absent from this layout, comes back as 30 even though 99 is in range, while the
    // wav block keeps its volume of 100.
    r.comm.tcp_timeout = 99;
    r.wav.volume = 100;
    ASSERT_TRUE(from_device_legacy(r, reply));
    EXPECT_EQ(uint32_t(r.network.address), ip(172, 16, 0, 9));
    EXPECT_EQ(uint32_t(r.network.mask), ip(255, 255, 0, 0));
    EXPECT_EQ(uint32_t(r.network.gateway), ip(172, 16, 0, 1));
    EXPECT_EQ(uint32_t(r.comm.control_port), 9000u);
    EXPECT_EQ(uint32_t(r.comm.ttl), 64u);
    EXPECT_EQ(uint32_t(r.comm.multicast_ttl), 32u);
    EXPECT_EQ(uint32_t(r.comm.tcp_timeout), 30u);
    EXPECT_EQ(uint32_t(r.wav.volume), 100u); // other parts untouched
    // One byte short of 26; the whole record, not only its network part, must stay unchanged.
    reply.pop_back();
    const tNicConfig before = r;
    EXPECT_FALSE(from_device_legacy(r, reply));
    EXPECT_TRUE(same(r, before));
}

TEST(NicConfig, OlderDatabase)
{
    // The 32-byte older record holds the address at 0, the port at 6 in little-endian order
    // (unlike the older reply), the mask at 8, ttl at 24 and multicast ttl at 25.
    Bytes dig(32, 0);
    raw(dig, 0, 10, 0, 0, 7);
    dig[6] = 0x28, dig[7] = 0x23; // little-endian 9000
    raw(dig, 8, 255, 0, 0, 0);
    dig[24] = 9;
    dig[25] = 10;
    tNicConfig r{};
    // With this version and an empty image the record is built from dig, and the last argument
    // supplies the time zone.
    load_legacy(r, 0x00060050, {}, dig, 2);
    EXPECT_EQ(uint32_t(r.network.address), ip(10, 0, 0, 7));
    EXPECT_EQ(uint32_t(r.network.mask), ip(255, 0, 0, 0));
    EXPECT_EQ(uint32_t(r.comm.control_port), 9000u);
    EXPECT_EQ(uint32_t(r.comm.ttl), 9u);
    EXPECT_EQ(uint32_t(r.comm.multicast_ttl), 10u);
    EXPECT_EQ(uint32_t(r.sntp.time_zone), 2u);

    tNicConfig image = defaults();
    image.wav.volume = 77;
    image.comm.ttl = 0; // invalid, fixed on the way in
    Bytes qlan(436);
    std::memcpy(qlan.data(), &image, 436);
    // With the later version a 436-byte image is taken as the whole record and then validated, so
    // ttl 0 becomes 127 while volume 77 survives.
    load_legacy(r, 0x0006005A, qlan, dig, 2);
    EXPECT_EQ(uint32_t(r.wav.volume), 77u);
    EXPECT_EQ(uint32_t(r.comm.ttl), 127u);

    // A 435-byte image leaves the record exactly at the defaults; nothing from dig is used either.
    qlan.pop_back(); // short: the defaults stay
    load_legacy(r, 0x0006005A, qlan, dig, 2);
    EXPECT_TRUE(same(r, defaults()));
}

// Each test gets its own temporary folder and a working config reset to defaults, since the site
// file loader writes into the global working config.
class NicSiteFile : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir;
    std::string path = dir.file("site.cfg");
    void SetUp() override { config::reset_working_config(); }
    // The NIC record inside the global working config, which save and load read and write.
    tNicConfig& working() { return config::working_config().nic.rec; }
};

TEST_F(NicSiteFile, SaveAndLoadFollowTheSystemZone)
{
    // The system record's zone, not the NIC one, is what the saved section carries at byte 420 and
    // what load puts into sntp.time_zone.
    config::working_config().system.rec.time_zone = 5;
    working().network.address = ip(10, 9, 8, 7);
    config::working_config().nic.modified = true;
    // A successful save also clears the NIC modified flag.
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_FALSE(config::working_config().nic.modified);
    // section_data finds the section by its two magic words; it holds the raw 436-byte record,
    // with the address bytes at 244 in dotted order.
    const Bytes stored = fixture::section_data(fixture::read_file(path), 0x434F6E66, 0x514C616E);
    ASSERT_EQ(stored.size(), 436u);
    EXPECT_EQ(Bytes(stored.begin() + 244, stored.begin() + 248), (Bytes{10, 9, 8, 7}));
    EXPECT_EQ(stored[420], 5);

    // Reset first, so the checks below can only pass through the load.
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(uint32_t(working().network.address), ip(10, 9, 8, 7));
    EXPECT_EQ(uint32_t(working().sntp.time_zone), 5u);
}

TEST_F(NicSiteFile, StoredVersions)
{
    tNicConfig image = defaults();
    image.comm.audio_port = 4000;
    image.wav.volume = 5;
    Bytes data(436);
    std::memcpy(data.data(), &image, 436);
    struct Case {
        uint32_t version;
        uint32_t audio, volume;
    };
    // The same image under four versions: version 1 resets the audio port to 59919 but keeps
    // volume 5, versions 2 and 3 keep both, and version 4 returns both to defaults.
    const Case cases[] = {{1, 59919, 5}, {2, 4000, 5}, {3, 4000, 5}, {4, 59919, 410}};
    for (const Case& c : cases) {
        fixture::write_site_file(path, {fixture::section(0x434F6E66, 0x514C616E, c.version, data)});
        ASSERT_TRUE(qcall_config_file::load_site_file(path));
        EXPECT_EQ(uint32_t(working().comm.audio_port), c.audio) << c.version;
        EXPECT_EQ(uint32_t(working().wav.volume), c.volume) << c.version;
    }
}

// The program's frames read by the device's own codec, and the device's replies
// read by the program's parser: two independent implementations must agree.

#include "config/audio_config.h"
#include "config/device_config.h"
#include "config/eas_config.h"
#include "config/nic_config.h"
#include "config/snmp_config.h"
#include "config/system_config.h"
#include "device_client.h"
#include "link/coms.h"
#include "support/simdevice/sim_device.h"
#include "support/simdevice/sim_wire.h"
#include "util/quor_utils_text.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using coms::Bytes;

namespace {

// Passed to the sntp encoder, the sntp decoder and validate, so both directions use one zone.
constexpr uint16_t kZone = 3;

// The network board's parts and its SNMP record, each sent and read by the
// program's own encoders and decoders.
struct BoardRecords {
    tNicConfig nic{};
    tSnmpConfig snmp{};
};

// One exchange per part: its set and query command words, the program's encoder and decoder, and
// the raw record bytes to compare.
struct BoardPart {
    const char* name;
    uint32_t set, query;
    std::function<Bytes(BoardRecords&)> encode;
    std::function<bool(BoardRecords&, const Bytes&)> decode;
    std::function<Bytes(const BoardRecords&)> bytes; // the record bytes that must come back
};

// Copies an object's bytes verbatim, padding included, so records compare byte for byte.
template <class T>
Bytes raw(const T& part)
{
    Bytes b(sizeof part);
    std::memcpy(b.data(), &part, sizeof part);
    return b;
}

// Built once, on the first call, as a function-local static.
const std::vector<BoardPart>& board_parts()
{
    static const std::vector<BoardPart> t{
        {"communications", 0xd000d, 0xe0009, [](BoardRecords& r) { return nic_config::comm_to_device(r.nic.comm); },
         [](BoardRecords& r, const Bytes& b) { return nic_config::comm_from_device(r.nic.comm, b); },
         [](const BoardRecords& r) { return raw(r.nic.comm); }},
        {"network", 0xd0009, 0xe0008, [](BoardRecords& r) { return nic_config::network_to_device(r.nic.network); },
         [](BoardRecords& r, const Bytes& b) { return nic_config::network_from_device(r.nic.network, b); },
         [](const BoardRecords& r) { return raw(r.nic.network); }},
        {"sntp", 0xd0008, 0xe000a, [](BoardRecords& r) { return nic_config::sntp_to_device(r.nic.sntp, kZone); },
         [](BoardRecords& r, const Bytes& b) { return nic_config::sntp_from_device(r.nic.sntp, b, kZone); },
         [](const BoardRecords& r) { return raw(r.nic.sntp); }},
        {"digital audio", 0xd0006, 0xe0007, [](BoardRecords& r) { return nic_config::wav_to_device(r.nic.wav); },
         [](BoardRecords& r, const Bytes& b) { return nic_config::wav_from_device(r.nic.wav, b); },
         [](const BoardRecords& r) { return raw(r.nic.wav); }},
        {"snmp", 0xd0007, 0xe0004, [](BoardRecords& r) { return snmp_config::to_device(r.snmp); },
         [](BoardRecords& r, const Bytes& b) { return snmp_config::from_device(r.snmp, b); },
         [](const BoardRecords& r) { return raw(r.snmp); }},
    };
    return t;
}

// The defaults as the program would send them: set_defaults followed by validate, with kZone for
// the network parts.
BoardRecords default_records()
{
    BoardRecords r;
    nic_config::set_defaults(r.nic);
    nic_config::validate(r.nic, kZone);
    snmp_config::set_defaults(r.snmp);
    snmp_config::validate(r.snmp);
    return r;
}

// Garbage in every field a decoder writes, so that a field left alone shows.
BoardRecords scribbled_records()
{
    BoardRecords r;
    // A filled pattern rather than zeros means a field a decoder skipped cannot match a zero
    // default by chance.
    std::memset(&r.nic, 0xA5, sizeof r.nic);
    std::memset(&r.snmp, 0xA5, sizeof r.snmp);
    return r;
}

} // namespace

// Every command, payload size and frame kind is built by the program and read by the simulated
// device. The device must report no problem and return the same command, argument, scramble flag
// and payload.
TEST(CodecCrossCheck, EveryBuiltFrameIsReadBackByTheDeviceWithItsPayload)
{
    const uint32_t commands[] = {0x00000, 0x30001, 0x4000f, 0x8ffff, 0x90005, 0xc0004, 0xe0006};
    const size_t sizes[] = {0, 1, 5, 64, 8192};
    for (uint32_t command : commands) {
        for (size_t size : sizes) {
            for (int kind : {0, 1}) {
                Bytes payload(size);
                for (size_t i = 0; i < size; ++i)
                    payload[i] = uint8_t(i * 7 + command);
                const Bytes frame = coms::build_frame(command, payload, 1234, kind);
                simdevice::RequestReader reader(simdevice::Transport::tcp);
                reader.feed(frame.data(), frame.size());
                const auto r = reader.next();
                ASSERT_TRUE(r);
                EXPECT_EQ(r->problem, "") << command << " " << size << " " << kind;
                EXPECT_EQ(r->command, command);
                EXPECT_EQ(r->argument, 1234);
                EXPECT_EQ(r->scrambled, kind == 1);
                // The device's payload comes padded with zeros to a multiple of four. For example,
                // 5 bytes become (5+3)/4*4 = 8, and 0 stays 0.
                payload.resize((size + 3) / 4 * 4, 0);
                EXPECT_EQ(r->payload, payload);
            }
        }
    }
}

// Sequence numbers from both halves of the 16-bit range must parse when the parser expects that
// sequence.
TEST(CodecCrossCheck, DeviceRepliesAreAcceptedAndUnscrambled)
{
    for (uint32_t sequence : {0x0001u, 0x7FFFu, 0x8001u, 0xFFFFu}) {
        const Bytes payload{1, 2, 3, 4, 5, 6};
        Bytes buffer = simdevice::binary_reply(sequence, 0xe0001, -3, payload);
        coms::ReplyParser p;
        p.expected_sequence = sequence;
        const auto r = coms::parse_reply_frame(buffer, p);
        ASSERT_TRUE(r) << sequence;
        EXPECT_EQ(r->result, -3);
        // The parsed command is 0xA0002, not the 0xe0001 given to binary_reply.
        EXPECT_EQ(r->command, 0xA0002u);
        // The six payload bytes come back as eight, padded to a multiple of four.
        EXPECT_EQ(r->plain_payload(), (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
    }
}

TEST(CodecCrossCheck, AsciiCommandsAreReadBackByTheDevice)
{
    const Bytes payload{0x01, 0xFF, 0x10};
    // The text command carries a payload that includes 0xFF. On the serial reader it must come
    // back exact and unpadded.
    const std::string text = coms::build_ascii_command(0x40006, payload);
    simdevice::RequestReader reader(simdevice::Transport::serial);
    reader.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const auto r = reader.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->problem, "");
    EXPECT_EQ(r->command, 0x40006u);
    EXPECT_EQ(r->payload, payload);
    // The empty-payload commands check only that each command word survives the text form.
    for (uint32_t word : {0x00000u, 0x10001u, 0x10007u, 0x20002u, 0x30001u, 0x50005u, 0x50013u}) {
        const std::string t = coms::build_ascii_command(word, {});
        simdevice::RequestReader rd(simdevice::Transport::serial);
        rd.feed(reinterpret_cast<const uint8_t*>(t.data()), t.size());
        const auto req = rd.next();
        ASSERT_TRUE(req);
        EXPECT_EQ(req->command, word);
    }
}

TEST(CodecCrossCheck, NetworkBoardPartsAndSnmpOfAFreshDeviceDecodeToTheProgramDefaults)
{
    simdevice::SimDevice device;
    DeviceClient client = DeviceClient::tcp(device.listen_tcp());
    const BoardRecords defaults = default_records();
    BoardRecords read = scribbled_records();
    for (const BoardPart& p : board_parts()) {
        // Each query goes with an empty payload and argument 0.
        const auto reply = client.transact(coms::build_frame(p.query, {}, 0, 0));
        ASSERT_TRUE(reply) << p.name;
        ASSERT_TRUE(p.decode(read, reply->plain_payload())) << p.name;
        EXPECT_EQ(p.bytes(read), p.bytes(defaults)) << p.name;
    }
    EXPECT_EQ(QuorUtils::ip_to_text(read.nic.network.mask), "255.255.255.0");
    EXPECT_EQ(read.nic.network.address, 0u);
}

TEST(CodecCrossCheck, NetworkBoardPartsAndSnmpComeBackAsTheProgramSentThem)
{
    BoardRecords sent = default_records();
    sent.nic.network.address = QuorUtils::ip_from_text("192.168.1.50");
    sent.nic.network.mask = QuorUtils::ip_from_text("255.255.254.0");
    sent.nic.network.gateway = QuorUtils::ip_from_text("192.168.1.1");
    sent.nic.network.dns1 = QuorUtils::ip_from_text("8.8.8.8");
    sent.nic.comm.control_port = 60001;
    sent.nic.comm.tcp_timeout = 40;
    sent.nic.comm.ttl = 64;
    sent.nic.sntp.enabled = 1;
    sent.nic.sntp.primary = QuorUtils::ip_from_text("10.0.0.5");
    sent.nic.sntp.interval = 7200;
    sent.nic.wav = {8000, 2, 300};
    sent.snmp.enabled = 1;
    sent.snmp.permissions = 0x33;
    sent.snmp.destinations[0] = {0x2100, 0, QuorUtils::ip_from_text("10.0.0.9"), 1162, 0};
    // validate runs on the edited SNMP record, as it does before the program sends.
    snmp_config::validate(sent.snmp);

    simdevice::SimDevice device;
    DeviceClient client = DeviceClient::tcp(device.listen_tcp());
    BoardRecords read = scribbled_records();
    for (const BoardPart& p : board_parts()) {
        // Both frames carry argument 1000. The store must answer with a result of 1 or more before
        // the query reads it back.
        const auto stored = client.transact(coms::build_frame(p.set, p.encode(sent), 1000, 0));
        ASSERT_TRUE(stored) << p.name;
        EXPECT_GE(stored->result, 1) << p.name;
        const auto reply = client.transact(coms::build_frame(p.query, {}, 1000, 0));
        ASSERT_TRUE(reply) << p.name;
        ASSERT_TRUE(p.decode(read, reply->plain_payload())) << p.name;
        EXPECT_EQ(p.bytes(read), p.bytes(sent)) << p.name;
    }
    EXPECT_EQ(QuorUtils::ip_to_text(read.nic.network.address), "192.168.1.50");
    EXPECT_EQ(read.snmp.count, 1u);
}

TEST(CodecCrossCheck, MainBoardBlocksOfAFreshDeviceDecodeToTheProgramDefaults)
{
    struct Block {
        const char* name;
        uint32_t query;
        // Decodes the reply into a record and gives its bytes and those of the defaults as sent.
        std::function<std::pair<Bytes, Bytes>(const Bytes&)> decode;
    };
    // compare builds one decoder per block. It makes the defaults, fills the record with 0xA5,
    // decodes the reply into it, and returns both as raw bytes.
    const auto compare = [](auto record, auto set_defaults, auto from_device) {
        return [=](const Bytes& reply) mutable {
            decltype(record) defaults{};
            set_defaults(defaults);
            std::memset(&record, 0xA5, sizeof record);
            EXPECT_TRUE(from_device(record, reply));
            return std::make_pair(raw(record), raw(defaults));
        };
    };
    const Block blocks[] = {
        {"system", 0x5000d,
         compare(tSystemConfig{}, [](tSystemConfig& r) { system_config::set_defaults(r); },
                 [](tSystemConfig& r, const Bytes& b) { return system_config::from_device(r, b); })},
        {"audio", 0x5000c,
         compare(tAudioConfig{}, [](tAudioConfig& r) { audio_config::set_defaults(r); },
                 [](tAudioConfig& r, const Bytes& b) { return audio_config::from_device(r, b); })},
        {"devices", 0x5000e,
         compare(tDeviceConfig{}, [](tDeviceConfig& r) { device_config::set_defaults(r); },
                 [](tDeviceConfig& r, const Bytes& b) { return device_config::from_device(r, b); })},
        {"events", 0x5000f,
         compare(tEventTable{}, [](tEventTable& r) {
                     eas_config::set_defaults(r);
                     eas_config::validate(r); // what the program sends
                 },
                 [](tEventTable& r, const Bytes& b) { return eas_config::from_device(r, b); })},
    };
    simdevice::SimDevice device;
    DeviceClient client = DeviceClient::tcp(device.listen_tcp());
    // The logon goes as a scrambled frame, kind 1. Its result, at least 1000, becomes the argument
    // of every block query.
    const auto logon = client.transact(
        coms::build_frame(coms::CMD_LOGON, coms::build_login_block(2, "/nonexistent", "Quartermaster"), 0, 1));
    ASSERT_TRUE(logon);
    ASSERT_GE(logon->result, 1000);
    for (const Block& b : blocks) {
        const auto reply = client.transact(coms::build_frame(b.query, {}, logon->result, 0));
        ASSERT_TRUE(reply) << b.name;
        // Equal bytes mean every field the decoder writes matches the program's defaults.
        const auto [read, defaults] = b.decode(reply->plain_payload());
        EXPECT_EQ(read, defaults) << b.name;
    }
}

// ASCII commands, firmware profiles and the boot loader of the simulated device.

#include "device_client.h"
#include "firmware/boot_commands.h"
#include "support/simdevice/sim_device.h"

#include <gtest/gtest.h>
#include <thread>

using coms::Bytes;
using simdevice::Profile;
using simdevice::SimDevice;

namespace {

const std::string ack_or_nak = "\x06\x15";

// Builds the text form of a numbered command, as the program's own frame code writes it.
std::string ascii(uint32_t command, const Bytes& payload = {})
{
    return coms::build_ascii_command(command, payload);
}

// Hex digit pairs between SOH and ACK, as the reply carries its data.
Bytes hex_data(const std::string& reply)
{
    Bytes out;
    const size_t soh = reply.find('\x01');
    if (soh == std::string::npos)
        return out;
    // Reads two characters per byte from after SOH until ACK; an odd last character is left
    // unread.
    for (size_t i = soh + 1; i + 1 < reply.size() && reply[i] != '\x06'; i += 2)
        out.push_back(uint8_t(std::stoi(reply.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace

TEST(SimDeviceAscii, PingBaudAndQueriesInTheAsciiForm)
{
    // The ascii_only profile answers text commands only, as the last check of this test shows.
    SimDevice device(Profile::ascii_only);
    DeviceClient client = DeviceClient::serial(device.open_serial());

    ASSERT_TRUE(client.write(ascii(coms::CMD_PING)));
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x06");
    // A hand-written text command sets the baud code directly; the next line reads it back from
    // the device state to show it was applied.
    ASSERT_TRUE(client.write("\x01SCFG|BAUD|7\x04"));
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x06");
    EXPECT_EQ(device.model().with_state([](simdevice::DeviceState& s) { return s.baud_code; }), 7u);

    // Old firmware: no device information, but the version record.
    ASSERT_TRUE(client.write(ascii(coms::CMD_QUERY_BOARD_INFO)));
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x15");
    ASSERT_TRUE(client.write(ascii(coms::CMD_QUERY_VERSION)));
    const Bytes version = hex_data(client.read_text_until(ack_or_nak));
    // The version record must be exactly 12 bytes; only its first two are checked against fixed
    // values.
    ASSERT_EQ(version.size(), 12u);
    EXPECT_EQ(version[0], 6);
    EXPECT_EQ(version[1], 0x5A);

    // A binary frame gets no answer from ASCII-only firmware.
    EXPECT_FALSE(client.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0), 300));
}

TEST(SimDeviceAscii, PayloadChecksumIsCheckedAndUnknownNamesRefused)
{
    // The default profile still answers text commands, so this test needs no special profile.
    SimDevice device;
    DeviceClient client = DeviceClient::serial(device.open_serial());
    // A well-formed text command with a one-byte payload is accepted first, so the refusal that
    // follows comes from the checksum alone.
    ASSERT_TRUE(client.write(ascii(0x40001, Bytes{0x07})));
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x06");
    ASSERT_TRUE(client.write("\x01SCFG|BAUD|0700\x04")); // checksum should be F8
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x15");
    // Index 1 is the second request the device logged, the one with the wrong checksum.
    EXPECT_EQ(device.model().requests().at(1).problem, "ascii checksum");
    // A text query naming something the device does not know gets NAK rather than no answer.
    ASSERT_TRUE(client.write("\x01SQRY|NOSUCH|\x04"));
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x15");
}

TEST(SimDeviceProfiles, OlderBinaryFirmwareHasNoLogonAndAnswersWithoutSession)
{
    // The older_binary profile has no logon, yet the logon frame still gets a reply, only without
    // a session number of 1000 or above.
    SimDevice device(Profile::older_binary);
    DeviceClient client = DeviceClient::tcp(device.listen_tcp());
    const Bytes block = coms::build_login_block(0, "/nonexistent", "Quartermaster");
    const auto logon = client.transact(coms::build_frame(coms::CMD_LOGON, block, 0, 1));
    ASSERT_TRUE(logon);
    EXPECT_LT(logon->result, 1000);

    // A canned reply keyed by command number is sent back as its plain payload, unchanged.
    device.model().with_state([](simdevice::DeviceState& s) { s.canned[0x5000b] = Bytes{1, 2, 3, 4}; });
    const auto canned = client.transact(coms::build_frame(0x5000b, {}, 0, 0));
    ASSERT_TRUE(canned);
    EXPECT_EQ(canned->plain_payload(), (Bytes{1, 2, 3, 4}));

    // A block set with session 0 is read back in the older form.
    Bytes system(176, 0);
    system[68] = 'W', system[69] = 'X', system[70] = 'R';
    const auto stored = client.transact(coms::build_frame(0x4000a, system, 0, 0));
    ASSERT_TRUE(stored);
    EXPECT_GE(stored->result, 1);
    const auto second = client.transact(coms::build_frame(0x5000a, {}, 0, 0));
    ASSERT_TRUE(second);
    const Bytes part = second->plain_payload();
    ASSERT_EQ(part.size(), 32u);
    EXPECT_EQ((Bytes{part[8], part[9], part[10]}), (Bytes{'W', 'X', 'R'}));
}

TEST(SimDeviceBoot, BinaryBootLoaderOverTcp)
{
    SimDevice device;
    const uint16_t port = device.listen_tcp();
    {
        // The first client is scoped so its connection is closed before the next one is opened,
        // since the device serves one TCP connection at a time.
        DeviceClient first = DeviceClient::tcp(port);
        const auto to_boot = first.transact(coms::build_frame(coms::CMD_BTLDR, {}, 0, 0));
        ASSERT_TRUE(to_boot);
        EXPECT_GE(to_boot->result, 0);
        // The restart takes the link down.
        EXPECT_TRUE(first.closed_within(1000));
    }
    DeviceClient client = DeviceClient::tcp(port);

    // The boot loader answers its own ping, not the application's.
    EXPECT_FALSE(client.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0), 300));
    // The boot loader's ping travels inside CMD_BOOT_CONTROL with a boot-command payload.
    const auto ping = client.transact(coms::build_frame(coms::CMD_BOOT_CONTROL, boot_commands::build_ping(), 0, 0));
    ASSERT_TRUE(ping);
    EXPECT_GE(ping->result, 1);
    EXPECT_EQ(boot_commands::word_from_text(2, ping->plain_payload()), 1);

    const auto version =
        client.transact(coms::build_frame(coms::CMD_BOOT_READ, boot_commands::build_version_read(), 0, 0));
    ASSERT_TRUE(version);
    // The string is built from the payload up to its first zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(version->plain_payload().data())), "V02.10");

    const Bytes data{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
    // Erasing 0x10000 bytes from 0x10000 sets the whole range to 0xFF before programming, because
    // programming only clears bits.
    const auto erase = client.transact(
        coms::build_frame(coms::CMD_BOOT_ERASE, boot_commands::build_flash_erase(0x10000, 0x10000), 0, 0));
    ASSERT_TRUE(erase);
    EXPECT_GE(erase->result, 1);
    const auto program = client.transact(coms::build_frame(
        coms::CMD_BOOT_PROGRAM, boot_commands::build_flash_program(0x10002, int(data.size()), data), 0, 0));
    ASSERT_TRUE(program);
    EXPECT_GE(program->result, 1);
    const auto read = client.transact(
        coms::build_frame(coms::CMD_BOOT_READ, boot_commands::build_memory_read(0x10000, 10), 0, 0));
    ASSERT_TRUE(read);
    const Bytes got = read->plain_payload();
    // Ten bytes from 0x10000: two erased bytes, the six programmed at 0x10002, then two more
    // erased ones, 0x10008 and 0x10009.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), (Bytes{0xFF, 0xFF, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 0xFF, 0xFF}));
    const auto read32 = client.transact(
        coms::build_frame(coms::CMD_BOOT_READ32, boot_commands::build_memory_read32(0x10002, 2), 0, 0));
    ASSERT_TRUE(read32);
    EXPECT_EQ(read32->plain_payload(), (Bytes{0xDE, 0xAD, 0, 0}));

    // Hold, then reset: back in the application once the start window ran out.
    device.model().with_state([](simdevice::DeviceState& s) { s.start_window_ms = 30; });
    ASSERT_TRUE(client.transact(coms::build_frame(coms::CMD_BOOT_CONTROL, boot_commands::build_hold(), 0, 0)));
    ASSERT_TRUE(client.transact(coms::build_frame(coms::CMD_RESET, {}, 0, 0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(client.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0)));
}

TEST(SimDeviceBoot, SerialLinesAndS2Records)
{
    SimDevice device;
    DeviceClient client = DeviceClient::serial(device.open_serial());
    // The text command alone does not switch to the boot loader; the four spaces that follow are
    // part of the request.
    ASSERT_TRUE(client.write(boot_commands::line_btldr() + boot_commands::four_spaces));
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x06");

    ASSERT_TRUE(client.write(boot_commands::line_version()));
    // On the text link, the version comes back as text immediately followed by ACK.
    EXPECT_EQ(client.read_text_until(ack_or_nak), "V02.10\x06");
    ASSERT_TRUE(client.write(boot_commands::line_erase_sector(0x20000)));
    EXPECT_TRUE(boot_commands::line_accepted(client.read_text_until(ack_or_nak)));
    ASSERT_TRUE(client.write(boot_commands::line_program()));
    EXPECT_TRUE(boot_commands::line_accepted(client.read_text_until(ack_or_nak)));
    // 06 + 02 + 00 + 00 + 0A + 0B = 0x1D; the checksum is 255 - 0x1D = E2.
    ASSERT_TRUE(client.write("S2060200000A0BE3\r\n"));
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x15");
    // Under the S-record format, S2 carries a 24-bit address, so this record writes 0A 0B at
    // 0x020000, inside the sector erased above.
    ASSERT_TRUE(client.write("S2060200000A0BE2\r\n"));
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x06");
    ASSERT_TRUE(client.write(boot_commands::s9_end_record));
    EXPECT_EQ(client.read_text_until(ack_or_nak), "\x06");

    ASSERT_TRUE(client.write(boot_commands::line_dump(0x20000, 3)));
    const std::string dump = client.read_text_until(ack_or_nak);
    EXPECT_FALSE(boot_commands::dump_reply_failed(dump));
    // The third byte, 0x20002, was never programmed and still reads as erased.
    EXPECT_EQ(hex_data(dump), (Bytes{0x0A, 0x0B, 0xFF}));
}

TEST(SimDeviceFlash, SectorsEraseWholeAndProgrammingOnlyClearsBits)
{
    using simdevice::FlashOp;
    using simdevice::Memory;
    struct Sector {
        uint32_t address, start, size;
    };
    // Below 0x10000 the sectors are 0x2000 wide and above it 0x10000 wide, so 0x3FFF falls in the
    // sector starting at 0x2000 and 0x1C0010 in the one at 0x1C0000.
    const Sector sectors[] = {{0x0000, 0x0000, 0x2000}, {0x3FFF, 0x2000, 0x2000},  {0xE000, 0xE000, 0x2000},
                              {0xFFFF, 0xE000, 0x2000}, {0x10000, 0x10000, 0x10000}, {0x1C0010, 0x1C0000, 0x10000},
                              {0x1FFFFF, 0x1F0000, 0x10000}};
    for (const Sector& s : sectors) {
        EXPECT_EQ(Memory::sector_start(s.address), s.start) << std::hex << s.address;
        EXPECT_EQ(Memory::sector_size(s.address), s.size) << std::hex << s.address;
    }

    Memory m;
    // Flash is filled with zeros first, so any 0xFF read below can only come from an erase.
    m.flash.assign(Memory::flash_size, 0x00);
    // 0x1C0010 + 0x10000 - 1 = 0x1D000F, so the sectors at 0x1C0000 and 0x1D0000 are both wiped:
    // 0x20000 bytes.
    m.erase(0x1C0010, 0x10000); // touches two sectors
    EXPECT_EQ(m.at(0x1BFFFF), 0x00);
    EXPECT_EQ(m.at(0x1C0000), 0xFF);
    EXPECT_EQ(m.at(0x1DFFFF), 0xFF);
    EXPECT_EQ(m.at(0x1E0000), 0x00);
    // 0x3000 + 0x2001 - 1 = 0x5000, so whole sectors 0x2000 and 0x4000 are wiped, 0x4000 bytes
    // from 0x2000.
    m.erase(0x3000, 0x2001); // 0x2000..0x5FFF
    EXPECT_EQ(m.at(0x1FFF), 0x00);
    EXPECT_EQ(m.at(0x2000), 0xFF);
    EXPECT_EQ(m.at(0x5FFF), 0xFF);
    EXPECT_EQ(m.at(0x6000), 0x00);
    m.erase(0x8010, 0); // nothing touched
    EXPECT_EQ(m.at(0x8000), 0x00);
    // The zero-length erase still adds a log entry, the third, though it changes no byte.
    ASSERT_EQ(m.log.size(), 3u);
    EXPECT_EQ(m.log[0].address, 0x1C0000u);
    EXPECT_EQ(m.log[0].length, 0x20000u);
    EXPECT_EQ(m.log[1].address, 0x2000u);
    EXPECT_EQ(m.log[1].length, 0x4000u);

    // Programming F0 0F over freshly erased 0xFF bytes stores them as given and counts no error.
    m.program(0x2000, {0xF0, 0x0F});
    EXPECT_EQ(m.write_errors(), 0u);
    m.program(0x2000, {0x3C, 0xFF}); // over bytes not erased: bits only clear
    // Programming ANDs the new bits into the old: F0 & 3C = 30 and 0F & FF = 0F.
    EXPECT_EQ(m.read(0x2000, 2), (Bytes{0x30, 0x0F}));
    EXPECT_EQ(m.write_errors(), 1u);
    EXPECT_TRUE(m.log.back().over_unerased);
    EXPECT_EQ(m.log.back().kind, FlashOp::Kind::program);
}

TEST(SimDeviceSerial, KeepsAnsweringWhenThePortIsClosedAndOpenedAgain)
{
    SimDevice device;
    const std::string path = device.open_serial();
    for (int round = 0; round < 3; ++round) {
        // Each client opens the slave path afresh and closes it when the loop body ends, so the
        // device sees repeated close and reopen of one line.
        DeviceClient client = DeviceClient::serial(path);
        EXPECT_TRUE(client.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0))) << round;
    }
    // Without the spare slave nobody holds the line between two opens.
    device.pty()->release_spare_slave();
    for (int round = 0; round < 2; ++round) {
        DeviceClient client = DeviceClient::serial(path);
        EXPECT_TRUE(client.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0))) << round;
        client.closed_within(100); // the device sees the hang-up meanwhile
    }
}

TEST(SimDeviceSerial, AnswersOnANewLineAfterADisconnect)
{
    SimDevice device;
    simdevice::Fault cut{simdevice::Fault::Kind::disconnect};
    // The reply is cut off after its first 8 bytes and the line is dropped, so the ping below gets
    // no whole reply.
    cut.cut_after = 8;
    device.model().inject(cut);
    {
        DeviceClient client = DeviceClient::serial(device.open_serial());
        EXPECT_FALSE(client.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0), 1000));
        EXPECT_TRUE(client.closed_within(1000));
    }
    // A second open_serial call gives a new line, and the device answers on it although the
    // earlier one was dropped.
    DeviceClient client = DeviceClient::serial(device.open_serial());
    EXPECT_TRUE(client.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0)));
}

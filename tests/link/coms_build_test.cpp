/*
 * Checks how request frames, ASCII commands, logon blocks and error texts are built. A binary
 * frame is a 32-byte header of eight big-endian words (mark, kind, sequence, command, argument,
 * payload word count, payload checksum, header checksum) followed by the payload padded to whole
 * words. Each checksum is zero minus a byte sum, so adding it to that sum gives zero modulo 2^32.
 * The sequence comes from the clock tick, which the fixtures fix with a FakeClock installed by
 * ScopedClock; a nonzero kind scrambles the payload and a kind of -1 selects the ASCII form.
 */
#include "util/crypto_tables.h"
#include "util/simple_crypto.h"
#include "link/coms.h"
#include "platform/clock.h"
#include "support/temp_data_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>

using coms::Bytes;

namespace {

class FrameBuild : public ::testing::Test {
protected:
    // A scrambled frame adds bit 0x8000, giving 0xA345.
    platform::FakeClock clock{0x12345}; // sequence 0x2345
    // Installs the fake clock for the fixture's lifetime, so every frame built in a test reads the
    // same tick.
    platform::ScopedClock scoped{clock};
};

// Reads a big-endian word; off + 3 must lie inside b.
uint32_t be32(const Bytes& b, size_t off)
{
    return uint32_t(b[off]) << 24 | uint32_t(b[off + 1]) << 16 | uint32_t(b[off + 2]) << 8 | b[off + 3];
}

} // namespace

TEST_F(FrameBuild, OneBytePayloadGivesTheExactHeaderPaddingAndChecksums)
{
    const Bytes frame = coms::build_frame(0x40001, Bytes{0x07}, 1000, 0);
    // The header checksum covers bytes 24..27 too, so the payload checksum must be computed before
    // it.
    const Bytes expected{
        0x9A, 0x45, 0x7A, 0x1B, // mark
        0x11, 0x43, 0x45, 0x70, // kind below 0x90000
        0x00, 0x00, 0x23, 0x45, // sequence: tick AND 0x7FFF
        0x00, 0x04, 0x00, 0x01, // command
        0x00, 0x00, 0x03, 0xE8, // argument 1000
        0x00, 0x00, 0x00, 0x01, // one payload word
        0xFF, 0xFF, 0xFF, 0xF9, // 0 - 7
        0xFF, 0xFF, 0xF8, 0x34, // 0 - 0x7CC (sum of bytes 0..27)
        0x07, 0x00, 0x00, 0x00, // payload padded to a word
    };
    EXPECT_EQ(frame, expected);
}

TEST_F(FrameBuild, EmptyPayloadGivesAHeaderAloneWithZeroWordsAndChecksum)
{
    const Bytes frame = coms::build_frame(coms::CMD_PING, {}, 0, 0);
    // An empty payload adds no bytes, so the frame is the header alone.
    ASSERT_EQ(frame.size(), 32u);
    EXPECT_EQ(be32(frame, 20), 0u);
    EXPECT_EQ(be32(frame, 24), 0u);
    const uint32_t sum = std::accumulate(frame.begin(), frame.begin() + 28, uint32_t(0));
    EXPECT_EQ(be32(frame, 28), 0u - sum);
}

TEST_F(FrameBuild, PayloadIsPaddedToWholeWordsAndLimitedTo8192Bytes)
{
    const Bytes five{1, 2, 3, 4, 5};
    const Bytes frame = coms::build_frame(0x50002, five, 0, 0);
    // Five bytes round up to two words, giving 32 + 8 bytes.
    ASSERT_EQ(frame.size(), 40u);
    EXPECT_EQ(be32(frame, 20), 2u);
    EXPECT_EQ(Bytes(frame.begin() + 32, frame.end()), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
    // The payload checksum is zero minus 1+2+3+4+5 = 15.
    EXPECT_EQ(be32(frame, 24), 0u - 15u);

    // 8192 payload bytes is the largest size accepted; one byte more gives an empty frame whatever
    // the kind.
    EXPECT_EQ(coms::build_frame(0x40009, Bytes(8192, 0xAA), 0, 0).size(), 32u + 8192u);
    EXPECT_TRUE(coms::build_frame(0x40009, Bytes(8193, 0xAA), 0, 0).empty());
    EXPECT_TRUE(coms::build_frame(0x40009, Bytes(8193, 0xAA), 0, 1).empty());
}

// The kind word's last byte is 0x70 for every command below 0x90000 and 0x78 from there up, as the
// edge cases 0x8ffff and 0x90000 show.
TEST_F(FrameBuild, KindBytesChangeAtCommandWord0x90000)
{
    struct Case {
        uint32_t command;
        uint8_t last;
    };
    for (const Case c : {Case{0, 0x70}, Case{0x5ffff, 0x70}, Case{0x8ffff, 0x70}, Case{0x90000, 0x78},
                         Case{0x90005, 0x78}, Case{0xe0006, 0x78}, Case{0xffffffff, 0x78}}) {
        const Bytes frame = coms::build_frame(c.command, {}, 0, 0);
        EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 8), (Bytes{0x11, 0x43, 0x45, c.last})) << c.command;
    }
}

TEST_F(FrameBuild, ScrambledFrameSetsSequenceBitAndScramblesThePaddedPayload)
{
    const Bytes payload{'a', 'b', 'c', 'd', 'e'};
    const Bytes frame = coms::build_frame(coms::CMD_LOGON, payload, 0, 1);
    EXPECT_EQ(be32(frame, 8), 0xA345u);
    Bytes body(frame.begin() + 32, frame.end());
    const uint32_t sum = std::accumulate(body.begin(), body.end(), uint32_t(0));
    // The payload checksum is taken after scrambling, over the bytes actually sent.
    EXPECT_EQ(be32(frame, 24), 0u - sum); // over the scrambled bytes
    // Scrambling again with the same sequence restores the padded plain bytes, so the operation
    // undoes itself.
    simple_crypto::scramble(0xA345, body);
    EXPECT_EQ(body, (Bytes{'a', 'b', 'c', 'd', 'e', 0, 0, 0}));

    // Any nonzero kind, here 7, sets the sequence bit, and an empty payload stays a bare 32-byte
    // header.
    const Bytes empty = coms::build_frame(coms::CMD_PING, {}, 0, 7);
    EXPECT_EQ(be32(empty, 8), 0xA345u);
    EXPECT_EQ(empty.size(), 32u);
}

TEST_F(FrameBuild, SequenceIsNeverZero)
{
    // Sequence 0 would make the reply parser accept any reply.
    struct Case {
        uint32_t tick;
        int kind;
        uint32_t sequence;
    };
    // A masked tick of zero becomes 1: tick 0x8000 gives 1, and 0x10000 with kind 1 gives 1 |
    // 0x8000 = 0x8001, while 0x7FFF is kept as it is.
    for (const Case c : {Case{0, 0, 1}, Case{0x8000, 0, 1}, Case{0xFFFF8000, 0, 1}, Case{0x10000, 1, 0x8001},
                         Case{1, 0, 1}, Case{0x7FFF, 0, 0x7FFF}, Case{0x18001, 1, 0x8001}}) {
        clock.set(c.tick);
        const Bytes frame = coms::build_frame(coms::CMD_QUERY_VERSION, Bytes{1}, 0, c.kind);
        EXPECT_EQ(be32(frame, 8), c.sequence) << std::hex << c.tick;
        // request_sequence reads back the same word the frame carries.
        EXPECT_EQ(coms::request_sequence(frame), c.sequence);
    }
}

TEST_F(FrameBuild, IntCommandCarriesTheLowBytesMostSignificantFirst)
{
    struct Case {
        int width;
        Bytes payload;
    };
    // Width 0, 1, 2 or 4 carries that many low bytes of 0x1234, most significant first; the
    // argument 5 lands at offset 16.
    for (const Case& c : {Case{0, {}}, Case{1, {0x34}}, Case{2, {0x12, 0x34}}, Case{4, {0, 0, 0x12, 0x34}}}) {
        const Bytes frame = coms::build_int_command(0x40001, c.width, 0x1234, 0, 5);
        ASSERT_GE(frame.size(), 32u);
        Bytes body(frame.begin() + 32, frame.begin() + 32 + std::ptrdiff_t(c.payload.size()));
        EXPECT_EQ(body, c.payload) << c.width;
        EXPECT_EQ(be32(frame, 16), 5u);
    }
    // Widths outside 0..4, such as 5 or -1, build nothing.
    EXPECT_TRUE(coms::build_int_command(0x40001, 5, 0x1234, 0, 0).empty());
    EXPECT_TRUE(coms::build_int_command(0x40001, -1, 0x1234, 0, 0).empty());
    // Kind -1 yields the command's ASCII form instead of a binary frame.
    const Bytes ascii = coms::build_int_command(0x40001, 1, 7, -1, 0);
    EXPECT_EQ(std::string(ascii.begin(), ascii.end()), "\x01SCFG|BAUD|07F8\x04");
}

// Only listed commands have an ASCII form; every other command gives an empty text.
TEST(AsciiFrame, FormsAndRefusals)
{
    struct Case {
        uint32_t command;
        Bytes payload;
        std::string text; // empty: no ASCII form
    };
    const Case cases[] = {
        {0x00000, {}, "\x01PING\x04"},
        {0x00003, {}, ""}, // class 0 holds no other ASCII command
        {0x00004, {}, ""},
        {0x10001, {}, "\x01QDK+|BTLDR|\x04"},
        {0x10003, {}, "\x01QDK+|RESET|\x04"},
        {0x10007, {}, "\x01QDK+|PLYLAMSG|\x04"},
        {0x10005, {}, ""},
        {0x20002, {}, "\x01" "ADEV|ATTPLAY|\x04"},
        {0x30001, {}, "\x01" "DEVS|XFRQLAN|\x04"},
        {0x40001, {0x01, 0xFF}, "\x01SCFG|BAUD|01FFFF\x04"},
        {0x40006, {}, "\x01SCFG|XRTCTIME|\x04"},
        {0x40000, {}, ""},
        {0x40002, {}, ""},
        {0x40007, {}, ""},
        {0x50002, {}, "\x01SQRY|DSPVER|\x04"},
        {0x50005, {}, "\x01SQRY|TUSR VER|\x04"},
        {0x50013, {}, "\x01SQRY|TUSERQRY|\x04"},
        {0x50014, {}, ""},
        {0x5001E, {}, ""},
        {0x60001, {}, ""},
        {0xC0001, {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coms::build_ascii_command(c.command, c.payload), c.text) << std::hex << c.command;

    EXPECT_TRUE(coms::build_ascii_command(0x40001, Bytes(4097, 1)).empty());
    // 1 + 10 + 8192 + 2 + 1 counts the start byte, the ten command characters, two hex digits per
    // payload byte, two more characters and the end byte; 4096 payload bytes is the limit.
    EXPECT_EQ(coms::build_ascii_command(0x40001, Bytes(4096, 1)).size(), 1 + 10 + 8192 + 2 + 1u);
    // Through build_frame with kind -1 the argument 1234 does not appear in the text.
    const Bytes frame = coms::build_frame(0x50004, {}, 1234, -1);
    EXPECT_EQ(std::string(frame.begin(), frame.end()), "\x01SQRY|XVERSYS|\x04");
    EXPECT_TRUE(coms::build_frame(0xC0001, {}, 0, -1).empty());
    // The two service commands of the ping's class are never sent on an ASCII link.
    EXPECT_TRUE(coms::build_frame(0x00003, {}, 0, -1).empty());
    EXPECT_TRUE(coms::build_int_command(0x00004, 1, 1, -1, 0).empty());
}

class LogonBlock : public ::testing::Test {
protected:
    // Tick 10 is the offset into the filler file used below.
    platform::FakeClock clock{10};
    platform::ScopedClock scoped{clock};
    // A folder of its own: test programs of several builds run side by side.
    testsupport::TempDataFolder folder;
    std::string filler_path = folder.file("logon_filler.bin");
};

// For each slot 0..3 the block is 64 bytes, byte 0 holds the slot, and the password's characters
// plus a terminating zero stand at that slot's row of positions.
TEST_F(LogonBlock, PasswordStandsAtTheRowPositionsWithATerminatingZero)
{
    for (int slot = 0; slot < 4; ++slot) {
        const Bytes block = coms::build_login_block(slot, "/nonexistent/filler", "abcd");
        ASSERT_EQ(block.size(), 64u);
        const auto& row = crypto_tables::logon_positions()[size_t(slot)];
        EXPECT_EQ(block[0], slot);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(block[row[i]], "abcd"[i]);
        EXPECT_EQ(block[row[4]], 0);
    }
}

// Every position not taken by the slot byte, the six password characters or the terminator holds
// the filler file's byte at tick + k, here 0x80 + (10 + k) % 64.
TEST_F(LogonBlock, FillerComesFromTheFileAtTheTickOffset)
{
    {
        std::ofstream out(filler_path, std::ios::binary);
        for (int i = 0; i < 200; ++i)
            out.put(char(0x80 + i % 64));
    }
    const Bytes block = coms::build_login_block(2, filler_path, "secret");
    const auto& row = crypto_tables::logon_positions()[2];
    std::vector<bool> used(64, false);
    used[0] = true;
    for (size_t i = 0; i <= 6; ++i)
        used[row[i]] = true;
    for (size_t k = 0; k < 64; ++k) {
        if (!used[k]) {
            EXPECT_EQ(block[k], uint8_t(0x80 + (10 + k) % 64)) << k;
        }
    }

    // At tick 190 the 64 bytes needed run past the file's 200, so the filler becomes zeros; k
    // starts at 1 because byte 0 holds the slot.
    clock.set(190); // file too short at that offset: zero filler
    const Bytes zeroed = coms::build_login_block(2, filler_path, "secret");
    for (size_t k = 1; k < 64; ++k) {
        if (!used[k]) {
            EXPECT_EQ(zeroed[k], 0) << k;
        }
    }
}

TEST_F(LogonBlock, LongPasswordIsCutTo32WithoutTerminatorAndBadArgumentsBuildNothing)
{
    const std::string password(40, 'x');
    const Bytes block = coms::build_login_block(1, "/nonexistent", password);
    const auto& row = crypto_tables::logon_positions()[1];
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(block[row[i]], 'x');
    // Exactly 32 'x' bytes in the whole block shows that nothing past the cut was written
    // anywhere.
    EXPECT_EQ(std::count(block.begin(), block.end(), 'x'), 32);

    // Slots outside 0..3 build nothing, and so does an empty password with slot 0.
    EXPECT_TRUE(coms::build_login_block(0, "/nonexistent", "").empty());
    EXPECT_TRUE(coms::build_login_block(4, "/nonexistent", "abcd").empty());
    EXPECT_TRUE(coms::build_login_block(-1, "/nonexistent", "abcd").empty());
}

// Codes 0 and 1500 give no text, several negative codes share one processing text, -4 reads as -2,
// and the medium words follow the link flags.
TEST(ErrorText, CodesAndTheMediumWord)
{
    coms::LinkState serial, tcp, modem;
    tcp.tcp_link = true;
    modem.modem_link = true;
    EXPECT_EQ(coms::error_text(0, serial), "");
    EXPECT_EQ(coms::error_text(1500, serial), "");
    const std::string processing =
        "Command Processing Error\n\nEncoder/Decoder encountered an error while processing the command";
    for (int code : {-1, -5, -9, -12, -99, -102})
        EXPECT_EQ(coms::error_text(code, serial), processing) << code;
    EXPECT_EQ(coms::error_text(-4, serial), coms::error_text(-2, serial));
    const std::string tail = coms::error_text(-8, tcp);
    EXPECT_TRUE(tail.ends_with("not allowed from the TCP Port"));
    EXPECT_TRUE(coms::error_text(-8, modem).ends_with("from the MODEM interface"));
    EXPECT_TRUE(coms::error_text(-11, serial).ends_with("permission to use the serial port"));
    EXPECT_TRUE(coms::error_text(-100, tcp).starts_with("Error Connecting to the TCP Socket"));
    EXPECT_TRUE(coms::error_text(-100, modem).starts_with("Error Connecting to the MODEM Port"));
    EXPECT_TRUE(coms::error_text(-100, serial).starts_with("Error Connecting to the COM Port"));
    EXPECT_TRUE(coms::error_text(-101, serial).starts_with("No Reply from Encoder/Decoder Error"));
}

TEST(ErrorText, WholeTextsOfEveryCodeOnEachMedium)
{
    coms::LinkState serial, tcp, modem, both;
    tcp.tcp_link = true;
    modem.modem_link = true;
    both.tcp_link = both.modem_link = true; // TCP wins
    struct Case {
        int32_t code;
        const coms::LinkState* link;
        const char* text;
    };
    const Case cases[] = {
        {-2, &serial, "Command Payload Error\n\nCommand was rejected because of a bad parameter or checksum"},
        {-4, &tcp, "Command Payload Error\n\nCommand was rejected because of a bad parameter or checksum"},
        {-3, &serial, "Encoder/Decoder Busy Error\n\nThe Encoder/Decoder is busy processing an alert"},
        {-6, &serial,
         "User Password Error\n\nThe Encoder/Decoder rejected the user password\nEnter a valid user password and try "
         "again"},
        {-7, &serial, "User Permissions Error\n\nThe user does not have permission to perform the requested action"},
        {-8, &serial, "Interface Permissions Error\n\nThe requested command is not allowed from the serial port"},
        {-8, &tcp, "Interface Permissions Error\n\nThe requested command is not allowed from the TCP Port"},
        {-8, &modem, "Interface Permissions Error\n\nThe requested command is not allowed from the MODEM interface"},
        {-8, &both, "Interface Permissions Error\n\nThe requested command is not allowed from the TCP Port"},
        {-10, &serial,
         "Error - No User Sessions Avaliable\n\nThe maximum number of user sessions has been reached\nWait for a "
         "user to logoff and then try again"},
        {-11, &serial, "User Interface Error\n\nThe user does not have permission to use the serial port"},
        {-11, &tcp, "User Interface Error\n\nThe user does not have permission to use the TCP Port"},
        {-11, &modem, "User Interface Error\n\nThe user does not have permission to use the MODEM interface"},
        {-100, &tcp,
         "Error Connecting to the TCP Socket\n\nVerify the PC and Encoder/Decoder are connected to the network\nMake "
         "sure the Encoder/Decoder IP Address & TCP Port are correct"},
        {-100, &both,
         "Error Connecting to the TCP Socket\n\nVerify the PC and Encoder/Decoder are connected to the network\nMake "
         "sure the Encoder/Decoder IP Address & TCP Port are correct"},
        {-100, &modem,
         "Error Connecting to the MODEM Port\n\nVerify that the MODEM is not in use by another process and "
         "make\nsure it's connected to a telephone line and there's a dial tone"},
        {-100, &serial,
         "Error Connecting to the COM Port\n\nVerify the COM Port is not in use by another process and\nmake sure a "
         "NULL MODEM DB9 cable is connected between the\nPC's COM port and the Encoder/Decoder's COM1 serial port."},
        {-101, &tcp,
         "No Reply from Encoder/Decoder Error\n\nNo Reply was received from the Encoder/Decoder \nVerify that the "
         "communications interface is connected\nand that power is applied to the Encoder/Decoder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coms::error_text(c.code, *c.link), c.text) << c.code;
}

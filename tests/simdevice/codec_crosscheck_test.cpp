// The program's frames read by the device's own codec, and the device's replies
// read by the program's parser: two independent implementations must agree.

#include "link/coms.h"
#include "support/simdevice/sim_wire.h"

#include <gtest/gtest.h>

using coms::Bytes;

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
                payload.resize((size + 3) / 4 * 4, 0);
                EXPECT_EQ(r->payload, payload);
            }
        }
    }
}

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
        EXPECT_EQ(r->command, 0xA0002u);
        EXPECT_EQ(r->plain_payload(), (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
    }
}

TEST(CodecCrossCheck, AsciiCommandsAreReadBackByTheDevice)
{
    const Bytes payload{0x01, 0xFF, 0x10};
    const std::string text = coms::build_ascii_command(0x40006, payload);
    simdevice::RequestReader reader(simdevice::Transport::serial);
    reader.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const auto r = reader.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->problem, "");
    EXPECT_EQ(r->command, 0x40006u);
    EXPECT_EQ(r->payload, payload);
    for (uint32_t word : {0x00000u, 0x10001u, 0x10007u, 0x20002u, 0x30001u, 0x50005u, 0x50013u}) {
        const std::string t = coms::build_ascii_command(word, {});
        simdevice::RequestReader rd(simdevice::Transport::serial);
        rd.feed(reinterpret_cast<const uint8_t*>(t.data()), t.size());
        const auto req = rd.next();
        ASSERT_TRUE(req);
        EXPECT_EQ(req->command, word);
    }
}

// A reply that comes over the serial line a byte at a time reaches the link
// whole, not in an event per byte.
#include "link_fixture.h"

namespace linktest {
namespace {

TEST_F(LinkTest, AReplyTricklingInReachesTheLinkInOnePiece)
{
    device.set_serial_rate(9600);
    device.set_serial_piece(1);
    ASSERT_TRUE(connect(Via::serial));
    const int before = window.syncs;
    const Bytes reply = link.transact(query(coms::CMD_QUERY_BOARD_INFO), 0, 1, 2000);
    ASSERT_EQ(reply.size(), sizeof(tBoardInfo));
    // Its header, then its payload; ninety-two events before.
    EXPECT_LE(window.syncs - before, 3);
    EXPECT_EQ(link.com232.TriggerLength(), 1) << "after the exchange every byte is announced again";
}

} // namespace
} // namespace linktest

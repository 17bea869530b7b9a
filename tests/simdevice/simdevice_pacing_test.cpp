// A paced serial line: the device takes a request in at the line's pace and
// hands each piece of its reply over when the piece's last bit would have
// arrived, so nothing of a reply is there before the wire could have carried it.
#include "link/coms.h"
#include "raw_link.h"
#include "support/simdevice/sim_device.h"

#include <gtest/gtest.h>

namespace {

using steady = std::chrono::steady_clock;

// The slave side of the device's pseudo-terminal, with the arrival time of each read.
class TimedLink : public RawLink {
public:
    explicit TimedLink(const std::string& slave_path) : RawLink(open_serial(slave_path)) {}

    // Reads until `n` bytes have come; false when they did not within the time.
    bool read_timed(size_t n, steady::time_point& first, steady::time_point& last, int timeout_ms = 2000)
    {
        const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
        while (received.size() < n) {
            if (!read_some(ms_left(end)))
                return false;
            last = steady::now();
            if (first == steady::time_point{})
                first = last;
        }
        return true;
    }
};

double us_between(steady::time_point a, steady::time_point b)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count()) / 1000.0;
}

TEST(SimDevicePacing, EachPieceOfAReplyLeavesWhenItsLastBitWouldHaveArrived)
{
    constexpr uint32_t kBaud = 38400; // a pseudo-terminal's own rate
    const double char_us = 10.0 * 1e6 / kBaud;
    struct Case {
        size_t piece;       // set on the device; 0 its default
        size_t first_piece; // bytes of the reply's first piece
    } const cases[] = {{0, kBaud / 10 / 500}, {1, 1}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        simdevice::SimDevice device;
        device.set_serial_rate(kBaud);
        device.set_serial_piece(c.piece);
        TimedLink line(device.open_serial());
        const coms::Bytes ping = coms::build_frame(coms::CMD_PING, {}, 0, 0);
        const size_t reply_size = coms::frame_header_size;
        steady::time_point first{}, last{};
        const auto sent = steady::now();
        ASSERT_TRUE(line.write(ping));
        ASSERT_TRUE(line.read_timed(reply_size, first, last));
        EXPECT_EQ(line.received.size(), reply_size);
        // A few microseconds of slack for the device's whole-microsecond arithmetic.
        EXPECT_GE(us_between(sent, first), double(ping.size() + c.first_piece) * char_us - 5);
        EXPECT_GE(us_between(sent, last), double(ping.size() + reply_size) * char_us - 5);
    }
}

} // namespace

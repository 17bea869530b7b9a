// A device that floods the link instead of answering: every wait ends at its
// deadline, and the event loop keeps turning meanwhile.
#include "link_fixture.h"

#include <QTimer>
#include <chrono>
#include <ctime>

namespace linktest {
namespace {

using simdevice::Fault;
using std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

constexpr int32_t kWaitMs = 1000;
// Under ThreadSanitizer each byte the link takes from the port costs several
// watched locks: the same work, given room in proportion.
#ifdef __SANITIZE_THREAD__
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif

// What a wait may run past its deadline beyond the loop's longest stall (it
// looks at the deadline once a turn, so a turn that load delays delays it as
// well), and the most CPU time this thread may spend between two turns of its
// loop: a few milliseconds in a sanitizer build (a megabyte of marks read at
// one turn used to hold both for seconds).
constexpr milliseconds kLateness{250 * kSlowdown};
constexpr milliseconds kLongestWork{100 * kSlowdown};

Fault flood(uint32_t command, coms::Bytes pattern)
{
    Fault f;
    f.kind = Fault::Kind::flood;
    f.command = command;
    f.garbage = std::move(pattern);
    f.delay_ms = 2 * kWaitMs; // beyond the wait
    return f;
}

const coms::Bytes kMarks(coms::FRAME_MARK.begin(), coms::FRAME_MARK.end());

// The longest the event loop went without firing a 10 ms timer, in time and
// in the CPU time of the loop's thread (its own work, whatever the load).
class LoopWatch {
public:
    LoopWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = steady::now();
            const auto work = thread_cpu();
            longest_ = std::max(longest_, now - last_);
            longest_work_ = std::max(longest_work_, work - last_work_);
            last_ = now;
            last_work_ = work;
        });
        timer_.start(10);
    }
    milliseconds longest() const { return std::chrono::duration_cast<milliseconds>(longest_); }
    milliseconds longest_work() const { return std::chrono::duration_cast<milliseconds>(longest_work_); }
    // The wait's length and the loop's longest stall, kept in the test's report.
    void record(steady::duration took) const
    {
        ::testing::Test::RecordProperty("took_ms", int(std::chrono::duration_cast<milliseconds>(took).count()));
        ::testing::Test::RecordProperty("longest_stall_ms", int(longest().count()));
        ::testing::Test::RecordProperty("longest_work_ms", int(longest_work().count()));
    }

private:
    static std::chrono::nanoseconds thread_cpu()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }
    QTimer timer_;
    steady::time_point last_ = steady::now();
    steady::duration longest_{};
    std::chrono::nanoseconds last_work_ = thread_cpu();
    std::chrono::nanoseconds longest_work_{};
};

class FloodTest : public LinkTest, public ::testing::WithParamInterface<Via> {};

TEST_P(FloodTest, PingWaitEndsAtItsDeadline)
{
    ASSERT_TRUE(connect(GetParam()));
    device.model().inject(flood(coms::CMD_PING, kMarks));
    LoopWatch watch;
    const auto start = steady::now();
    EXPECT_TRUE(link.transact(ping(), 0, 0, kWaitMs).empty());
    const auto took = steady::now() - start;
    watch.record(took);
    EXPECT_EQ(link.state.last_result, coms::kNoReply);
    EXPECT_GE(took, milliseconds(kWaitMs));
    EXPECT_LT(took, milliseconds(kWaitMs) + watch.longest() + kLateness);
    EXPECT_LT(watch.longest_work(), kLongestWork);
}

INSTANTIATE_TEST_SUITE_P(Media, FloodTest, ::testing::Values(Via::tcp, Via::serial),
                         [](const auto& info) { return std::string(to_string(info.param)); });

class AsciiFloodTest : public LinkTest {
protected:
    AsciiFloodTest() : LinkTest(simdevice::Profile::ascii_only)
    {
        select(Via::serial);
        link.com232.SetBaud(9600);
        EXPECT_TRUE(link.open_com232());
        link.state.binary_protocol = false;
    }
};

// Text that never holds an ACK or a NAK, on a line without pacing.
TEST_F(AsciiFloodTest, PingWaitEndsAtItsDeadline)
{
    device.model().inject(flood(coms::CMD_PING, {'0', '1', 0x01, 0x04}));
    LoopWatch watch;
    const auto start = steady::now();
    EXPECT_TRUE(link.transact(coms::build_frame(coms::CMD_PING, {}, 0, -1), 0, 0, kWaitMs).empty());
    const auto took = steady::now() - start;
    watch.record(took);
    EXPECT_GE(took, milliseconds(kWaitMs));
    EXPECT_LT(took, milliseconds(kWaitMs) + watch.longest() + kLateness);
    EXPECT_LT(watch.longest_work(), kLongestWork);
}

} // namespace
} // namespace linktest

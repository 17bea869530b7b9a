// The modem device against a layer whose answers the test sets: the answers a
// real modem rarely gives.

#include "modem_bench.h"
#include "stub_telephony.h"
#include "support/pty_pair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::tapi;
using porttest::Events;
using porttest::ModemBench;
using porttest::StubTelephony;

// Binds a layer that refuses to hand over the call's device, then dials. The layer's own error
// becomes the device's failure code, and the port is never opened.
TEST(ModemDeviceFaults, ACallWithoutItsDeviceFailsAndNeverReachesThePort)
{
    ModemBench b;
    auto stub = std::make_unique<StubTelephony>();
    // The stub answers the request for the call's device with this error instead of a descriptor.
    stub->comm_handle_result = LINEERR_OPERATIONUNAVAIL;
    // BindTapi takes the stub by ownership, and each test here binds it before make_device builds
    // the device.
    PkTUtil::BindTapi(std::move(stub));
    auto& device = b.make_device();
    device.Dial("5551234");
    ASSERT_TRUE(b.wait_events(1));
    // Letting events run for another 100 ms means the comparison below also checks that no event
    // follows the single "fail".
    platform::pause_with_events(100);
    EXPECT_EQ(b.events, (Events{"fail"}));
    EXPECT_EQ(device.FailureCode(), LINEERR_OPERATIONUNAVAIL);
    EXPECT_FALSE(b.port.Open());
    // HandedOverHandle still holding -1 shows no descriptor was passed to the port.
    EXPECT_EQ(b.port.HandedOverHandle, -1);
    EXPECT_FALSE(device.CallActive());
}

TEST(ModemDeviceFaults, AConnectionReportedAsTheCallIsCancelledNeverReachesThePort)
{
    ModemBench b;
    testsupport::PtyPair line;
    // The pty's slave end is the descriptor the stub hands out as the call's device. O_NOCTTY
    // keeps it from becoming the test's controlling terminal.
    const int slave = ::open(line.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    auto stub = std::make_unique<StubTelephony>();
    // With connect_at_once off, the connection is reported only when the test posts it, so it can
    // be timed against the cancel.
    stub->connect_at_once = false;
    stub->comm_fd = slave;
    // The reference is taken before the move, so the test can still drive the layer that the
    // binding now owns.
    StubTelephony& layer = *stub;
    PkTUtil::BindTapi(std::move(stub));
    auto& device = b.make_device();
    device.Dial("5551234");
    // The modem connected just before the hang-up was asked: the state is on its way.
    layer.post_state(LINECALLSTATE_CONNECTED);
    device.CancelCall();
    ASSERT_TRUE(b.wait_events(1)) << b.story();
    platform::pause_with_events(100);
    EXPECT_EQ(b.events, (Events{"fail"}));
    EXPECT_FALSE(b.port.Open());
    EXPECT_EQ(b.port.HandedOverHandle, -1);
    EXPECT_FALSE(device.CallActive());
    // The device is destroyed before the slave descriptor it was given is closed.
    b.device.reset();
    ::close(slave);
}

// Each row fixes the stub's initialisation results in order. A first LINEERR_REINIT earns exactly
// one more attempt after PkTapi::kReinitRetryMs; any other failure earns none.
TEST(ModemDeviceFaults, ReinitialisationIsRetriedOnceAfterFiveSeconds)
{
    // On the fake clock, the retry wait can be measured as elapsed clock time.
    platform::FakeClock fake;
    struct Row {
        std::deque<int32_t> results;
        int initializations;
        bool initialised;
    };
    // Row one is REINIT then success: two attempts, initialised. Row two fails twice: two
    // attempts, no third. NODEVICE stops after one.
    const Row rows[] = {
        {{LINEERR_REINIT, 0}, 2, true},
        {{LINEERR_REINIT, LINEERR_REINIT}, 2, false},
        {{LINEERR_NODEVICE}, 1, false},
    };
    for (const Row& row : rows) {
        ModemBench b;
        platform::ScopedClock use_fake(fake);
        auto stub = std::make_unique<StubTelephony>();
        stub->init_results = row.results;
        StubTelephony& layer = *stub;
        PkTUtil::BindTapi(std::move(stub));
        const uint32_t before = fake.now_ms();
        auto& device = b.make_device();
        EXPECT_EQ(layer.initializations, row.initializations);
        // The elapsed time reaches kReinitRetryMs exactly for the rows starting with REINIT. The
        // NODEVICE row must stay under it.
        EXPECT_EQ(fake.now_ms() - before >= PkTapi::kReinitRetryMs, row.results.front() == LINEERR_REINIT);
        EXPECT_EQ(device.DeviceList().size(), row.initialised ? 1u : 0u);
        if (!row.initialised) {
            // Two copies of the row's last result mean an initialisation started by Dial meets
            // that error again, even if it retries once. The failure code must then equal it.
            layer.init_results = {row.results.back(), row.results.back()};
            device.Dial("5551234");
            ASSERT_TRUE(b.wait_events(1));
            EXPECT_EQ(device.FailureCode(), row.results.back());
        }
    }
}

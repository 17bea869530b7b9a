// The program's clock without Qt: fuzz targets do not wait, and a fixed tick
// keeps every run of one input the same.
#include "platform/clock.h"

namespace platform {

namespace {

class FixedClock final : public Clock {
public:
    uint32_t now_ms() override { return 0x12345; }
    void sleep_ms(uint32_t) override {}
    void wait_for_events(uint32_t) override {}
};

} // namespace

Clock& program_clock()
{
    static FixedClock clock;
    return clock;
}

} // namespace platform

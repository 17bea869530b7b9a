#include "util/quor_utils_ticks.h"

#include "platform/clock.h"

namespace QuorUtils {

uint32_t ticks_elapsed(uint32_t start)
{
    platform::Clock& clock = platform::program_clock();
    if (start == 0) {
        uint32_t now = clock.now_ms();
        if (now == 0) {
            clock.sleep_ms(1);
            now = clock.now_ms();
        }
        return now != 0 ? now : 1;
    }
    uint64_t now = clock.now_ms();
    if (start > now)
        now += 0xFFFFFFFFu;
    // Below 2^32 - 1 in every case, so the narrowing keeps the value.
    return uint32_t(now - start);
}

} // namespace QuorUtils

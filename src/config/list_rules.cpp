#include "config/list_rules.h"

namespace list_rules {

uint32_t recount_locations(std::span<uint32_t, kLocationSlots> codes)
{
    uint32_t count = 0;
    for (uint32_t code : codes)
        if (code >= 500 && code <= 99999)
            ++count;
    if (codes[0] == 0 || count == 0) {
        codes[0] = 0;
        count = 1;
    }
    return count;
}

} // namespace list_rules

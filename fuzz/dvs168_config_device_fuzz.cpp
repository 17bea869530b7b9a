// Server-list replies from a device: every decoder, short and full replies,
// then validation and the upload pages of what was decoded.
#include "config/dvs168_config.h"
#include "support/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace dvs168_config;
    fuzz::Input in(data, size);
    const int kind = in.take() % 3;
    const int first = in.take() % 20; // a few beyond the 16 slots
    const int entries = in.take() % 10;
    int write_slot = in.take() % 18;
    auto rec = std::make_unique<tDvs168List>();
    set_defaults(*rec);
    const auto reply = in.rest();
    for (const auto& r : {std::vector<uint8_t>(reply.begin(), reply.end()),
                          fuzz::padded(reply, 8 + size_t(entries) * kDcmEntrySize), fuzz::padded(reply, 1448)}) {
        switch (kind) {
        case 0:
            eac_servers_from_device(first, entries, r, *rec, write_slot);
            break;
        case 1:
            dcm_splicers_from_device(first, write_slot, entries, *rec, r);
            break;
        default:
            middleware_servers_from_device(write_slot, r, *rec);
            break;
        }
    }
    validate(*rec);
    eac_servers_to_device(first, entries, list_eac_servers(*rec), *rec);
    dcm_splicers_to_device(first, entries, list_dcm_splicers(*rec), *rec);
    middleware_servers_to_device(list_middleware_servers(*rec), *rec);
    return 0;
}

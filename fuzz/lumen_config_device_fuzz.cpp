// Video overlay replies from a device, then validation and the upload pages.
#include "config/lumen_config.h"
#include "support/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lumen_config;
    fuzz::Input in(data, size);
    // first falls in 0 to 9 and devices in 0 to 4; take() gives 0 once the input runs out.
    const int first = in.take() % 10;
    const int devices = in.take() % 5;
    const auto rest = in.rest();
    auto rec = std::make_unique<tLumenConfig>();
    set_defaults(*rec);
    from_device(first, devices, rest, *rec);
    // Padded to eight bytes plus one block, so even a short input decodes as a full reply for
    // device 0.
    from_device(0, 1, fuzz::padded(rest, 8 + kBlockSize), *rec);
    from_device(first, devices, fuzz::padded(rest, 8 + size_t(devices) * kBlockSize), *rec);
    validate(*rec);
    to_device(0, 4, *rec);
    to_device(first, devices, *rec);
    return 0;
}
